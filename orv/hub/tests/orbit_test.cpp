// The station status screen's inventory figures over a cargo built here:
// what each row counts, what it leaves out, and counts from outside.
#include "orv/hub/orbit.h"

#include "orv/station/state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Inventory : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&pim_state, 0, sizeof pim_state);
        for (int i = 0; i < 32; ++i) pim_state.sat_price[i] = int16_t(1000 + i);
        for (int i = 0; i < 6; ++i) {
            pim_state.exp_price[i] = int16_t(500 + i);
            pim_state.exp_row2[i] = 150;
        }
        pim_state.exp_row2[5] = 299;
        for (int16_t& m : pim_state.modules) m = -1;
    }
    static void cargo(std::initializer_list<int16_t> codes) {
        int16_t n = 0;
        for (int16_t c : codes) pim_state.cargo[n++] = c;
        pim_state.cargo_slots = n;
    }
    static std::vector<int32_t> figures() {
        int32_t v[HUB_INVENTORY_VALUES];
        hub_inventory_figures(v);
        return std::vector<int32_t>(v, v + HUB_INVENTORY_VALUES);
    }
};

TEST_F(Inventory, RowsOfABuilderCargo) {
    // Two satellites, two experiments of 150, a spare part, a module item
    // and an empty slot; modules 0 and 2 in service, 1 out.
    cargo({0x203, 0x20A, 0x401, 0x404, 0x302, 0x502, 0});
    const int16_t modules[4] = {1, 0, 2, -1};
    memcpy(pim_state.modules, modules, sizeof modules);
    const std::vector<int32_t> want = {
        2, 0, 1003 + 1010,  // satellites
        2, 1 + 1, 501 + 504,  // experiments: each 150 / 100 before adding
        2, 0, 0,              // modules in service only
        3, 0, 0,              // spare parts and experiments
        1, 0, 0,              // spare parts
        0, 0, 0,
    };
    EXPECT_EQ(figures(), want);
}

TEST_F(Inventory, WhatIsLeftOut) {
    struct Case {
        const char* what;
        int16_t slots;
        int16_t modules0;
        std::vector<int32_t> want;
    } cases[] = {
        {"no cargo, no module", 0, -1, std::vector<int32_t>(18, 0)},
        {"count past the array: 16 slots read", 400, -1,
         {0, 0, 0, 1, 2, 505, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative count", -3, 0, std::vector<int32_t>(18, 0)},
        {"modules only: stored ones not counted", 0, 3,
         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        memset(pim_state.cargo, 0, sizeof pim_state.cargo);
        pim_state.cargo[15] = 0x405;  // 299 / 100 = 2
        pim_state.cargo[14] = 0x501;
        pim_state.cargo_slots = c.slots;
        pim_state.modules[0] = c.modules0;
        EXPECT_EQ(figures(), c.want) << c.what;
    }
}

}  // namespace
