// The fixture of the weapon tests: a builder mission with the player's
// aircraft as unit 1 and the units given, the weapon modules' hooks bound,
// stores that hold what the test gives them, and the radio's texts kept.
#pragma once
#include "unit_fixture.h"

#include "v32sim/game/damage.h"
#include "v32sim/game/decoys.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/input.h"
#include "v32sim/game/missiles.h"

#include <string>
#include <vector>

namespace v32test {

inline std::vector<std::string> radio_texts;
inline int16_t store_stock[10];
inline int shakes;

class ArmsTest : public UnitTest {
protected:
    DisplayObject aircraft{};

    void reset() override {
        UnitTest::reset();
        std::memset(&decoy_flares, 0, sizeof decoy_flares);
        std::memset(&decoy_chaff, 0, sizeof decoy_chaff);
        radio_texts.clear();
        std::memset(store_stock, 0, sizeof store_stock);
        shakes = 0;
        msg_queue_hook = [](const char* text, int16_t lines, int16_t, int16_t) -> int16_t {
            std::string s;
            const char* p = text;
            for (int16_t i = 0; i < lines; ++i, p += std::strlen(p) + 1) s += (i ? "/" : "") + std::string(p);
            radio_texts.push_back(s);
            return 1;
        };
        stores_stock_hook = [](int16_t store) -> int16_t { return store_stock[store]; };
        stores_take_hook = [](int16_t store) -> int16_t {
            if (store_stock[store] <= 0) return 0;
            --store_stock[store];
            return 1;
        };
        sim_shake_hook = [] { ++shakes; };
        aircraft = DisplayObject{};
        flight_state = FlightState{};
        flight_state.object = &aircraft;
        dmg_reset();
        sim_in.invulnerable = 0;
        npcw_bind_hooks();
    }
    void halt() override {
        stores_stock_hook = nullptr;
        stores_take_hook = nullptr;
        sim_shake_hook = nullptr;
        inp_flare_hook = nullptr;
        inp_chaff_hook = nullptr;
        flight_state = FlightState{};
        UnitTest::halt();
    }
    // The next case of a table: the mission, the pools and the weapons
    // cleared, the machine kept.
    void again() {
        snario_free();
        wpn_reset();
        std::memset(dobj_projectiles, 0, sizeof dobj_projectiles);
        dobj_active_count = dobj_draw_count = 0;
        std::memset(&decoy_flares, 0, sizeof decoy_flares);
        std::memset(&decoy_chaff, 0, sizeof decoy_chaff);
        radio_texts.clear();
        std::memset(store_stock, 0, sizeof store_stock);
        shakes = 0;
        dmg_reset();
        pyro_init();
        time_reset();
        std::memcpy(random_table, random_table_initial, sizeof random_table);
        random_i = 24;
        random_j = 55;
    }
    // The player at me, unit 2 of the kind and type at the site.
    void load_with(uint8_t kind, uint8_t type, LVec3 site, LVec3 me) {
        tools::MissionDesc m = mission();
        m.units[1].x = me.x;
        m.units[1].y = me.y;
        m.units[1].z = me.z;
        m.units.push_back({kind, type, 0, 0x40, 1, 0, 0, 0, site.x, site.y, site.z});
        load(m);
        place_player(me);
    }
    void place_player(LVec3 me) {
        unit(1)->position = me;
        aircraft.position = me;
    }
};

}  // namespace v32test
