// The strategic map: the grid reference and screen mapping, the area
// clamp, the records built from the map entries, the selection by step,
// click and key, the symbols pixel by pixel, the range circles, the map
// target that passes along a group, and the missing own aircraft.
#include "unit_fixture.h"

#include "v32sim/engine/panel_look.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/input.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/smap.h"
#include "v32sim/world/pages.h"

#include <string>
#include <vector>

namespace {

using v32test::UnitTest;

// The three symbol colours differ from each other, from the ground and from the 9 and 0 that the
// tests clear to, so a count of one colour in the map window can only come from symbols or circles
// of that side.
constexpr uint8_t kGround = 2, kEnemy = 45, kFriend = 46, kOwnColour = 47;
// Keyboard scan codes, not characters: this is the form in which smap_frame takes its key
// argument.
constexpr int16_t kKeyS = 0x1F, kKeyP = 0x19, kKeyN = 0x31, kKeyM = 0x32;

class Map : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        // A fatal assertion in SetUp makes the framework skip the test body, so no case runs
        // against a half-started engine.
        ASSERT_EQ(start(), 8);
        start_up_fonts();
        ASSERT_EQ(font_load_all(), 1);
        page_src_front();
        page_dst_front();
        panel_colour_set[46] = kEnemy, panel_colour_set[47] = kFriend, panel_colour_set[48] = kOwnColour;
        campaign_info.ground_colour[1] = kGround;
        // The map state is global and outlives a case. With -1 here, a selection of 0 after
        // snario_build_map_units shows that the build itself chose the own aircraft.
        smap_selected = -1;
        smap_range_circles = 0;
        smap_viewport = nullptr;
        smap_kept = MapUnit{};
        snario_map_target = nullptr;
        snario_map_target_group = nullptr;
        flight_state.object = nullptr;
        sim_panel_full_draw = 0;
    }
    void TearDown() override {
        // Global pointers are dropped before the base class tears down, so that none is left set
        // for the next case.
        smap_viewport = nullptr;
        panel_regions = nullptr;
        panel_region_count = 0;
        UnitTest::TearDown();
    }
    // Units: 0 a friendly base, 1 the aircraft at the origin, 2 an enemy
    // tank, 3 an enemy SAM site (type 30: symbol 4), 4 and 5 a helicopter
    // group. Map entries: the tank, the site, the group and the base.
    static tools::MissionDesc battle() {
        // Units are known by their place in the list. The description from mission() has to bring
        // units 0 and 1, because the group list and the map entries below count on the four added
        // here being 2 to 5.
        tools::MissionDesc m = mission();
        auto add = [&](uint8_t kind, uint8_t type, int32_t x, int32_t y) {
            tools::MissionUnitDesc u;
            u.kind = kind, u.type = type, u.x = x, u.y = y;
            m.units.push_back(u);
        };
        add(0x10, 0, 12000, 12000);
        add(0x02, 30, -24000, 0);
        add(0x11, 10, 0, -36000);
        add(0x11, 10, 2000, -36000);
        m.groups.push_back({2, m.list({4, 5})});
        // The length is given because the text holds a zero byte: 5 + 1 + 5 = 11. Without it the
        // string would end after NORTH and the second route line would be lost.
        const uint16_t route = m.text(std::string("NORTH\0SOUTH", 11));
        // The first number is 1 for a single unit and 2 for a group, and the last is the index
        // among the units or the groups. The order matters to the tests: the own aircraft takes
        // record 0, so entry i becomes record i + 1.
        m.map_entries.push_back({1, 2, 1, 0, route, 2});
        m.map_entries.push_back({1, 0, 1, 0, 0, 3});
        m.map_entries.push_back({2, 0, 1, 0, 0, 0});
        m.map_entries.push_back({1, 0, 1, 0, 0, 0});
        return m;
    }
    // Counts the pixels of one colour inside the map window, both borders included. Anything drawn
    // outside the window is ignored.
    static int in_map(uint8_t c) {
        int n = 0;
        for (int y = SMAP_Y0; y <= SMAP_Y1; ++y)
            for (int x = SMAP_X0; x <= SMAP_X1; ++x) n += at(x, y) == c;
        return n;
    }
};

TEST_F(Map, GridReference) {
    struct Case {
        int32_t x, y;
        const char* ref;
    } cases[] = {
        {0, 0, "K7"},        {6000, 0, "L7"},     {-6000, 0, "J7"},       {5999, 0, "K7"},
        {-5999, 0, "K7"},    {0, 72000, "K1"},    {0, -72000, "K13"},     {0, -66000, "K13"},
        {-120000, 0, "A7"},  {120000, 0, "U7"},   {18000, 30000, "M4"},
    };
    // Squares are 12000 wide and centred on the origin's K7, and a half step rounds away from
    // zero: 5999 is still K, 6000 is L and -6000 is J. Rows count down northwards: for (18000,
    // 30000), x gives two columns past K, which is M, and y gives 7 - 3 = 4.
    for (const Case& c : cases) EXPECT_STREQ(smap_grid_ref(c.x, c.y), c.ref) << c.x << "," << c.y;
}

TEST_F(Map, ClampToTheArea) {
    struct Case {
        LVec3 in, out;
    } cases[] = {
        {{0, 0, 5}, {0, 0, 5}},
        {{200000, 100000, 7}, {129254, 82000, 7}},
        {{-200000, -100000, 0}, {-129254, -82000, 0}},
        {{129254, -82000, 0}, {129254, -82000, 0}},
        {{-129255, 82001, 0}, {-129254, 82000, 0}},
    };
    for (const Case& c : cases) {
        LVec3 p = c.in;
        smap_clamp_position(&p);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
        EXPECT_EQ(p.z, c.out.z) << "height kept";
    }
}

// The low four bits of the kind choose the symbol; the 0x10 bit, which marks the enemy side in
// battle(), does not matter, as 0x0F and 0x1F show. Type 30 overrides the kind: kind 0 gives
// symbol 2, but 4 with that type.
TEST_F(Map, SymbolsOfKinds) {
    struct Case {
        uint8_t kind, type, symbol;
    } cases[] = {
        {0x00, 0, 2},  {0x11, 0, 3},  {0x02, 0, 2},  {0x13, 0, 2},  {0x04, 0, 3}, {0x15, 0, 4},
        {0x06, 0, 4},  {0x07, 0, 1},  {0x18, 0, 5},  {0x09, 0, 4},  {0x0A, 0, 2}, {0x0B, 0, 2},
        {0x0C, 0, 5},  {0x0D, 0, 2},  {0x0E, 0, 2},  {0x0F, 0, 2},  {0x1F, 0, 2}, {0x00, 30, 4},
    };
    for (const Case& c : cases) {
        MissionObject u{};
        u.kind = c.kind, u.type = c.type;
        EXPECT_EQ(smap_symbol_of(&u), c.symbol) << int(c.kind) << "/" << int(c.type);
    }
}

TEST_F(Map, RecordsFromTheEntries) {
    load(battle());
    mission_objects[1].attitude.heading = 0x4000;
    // With unit 4 gone before the build, the group's record has to fall to unit 5, whose x of 2000
    // is checked below.
    mission_objects[4].status |= UNIT_DESTROYED;
    snario_build_map_units();
    // One record for the own aircraft and one for each of the four entries.
    ASSERT_EQ(smap_unit_count, 5);
    const MapUnit* m = smap_units;
    EXPECT_EQ(smap_own, &smap_units[0]);
    EXPECT_EQ(m[0].symbol, 0);
    EXPECT_EQ(m[0].heading, 0x4000);
    EXPECT_STREQ(m[1].name, "T-72");
    EXPECT_EQ(m[1].symbol, 2);
    EXPECT_EQ(m[1].flags, 0);
    EXPECT_EQ(m[1].position.x, 12000);
    EXPECT_EQ(m[1].route_lines, 2);
    EXPECT_STREQ(m[1].route_text, "NORTH");
    EXPECT_EQ(m[2].symbol, 4) << "type 30";
    EXPECT_EQ(m[2].flags, SMAP_FRIENDLY);
    EXPECT_EQ(m[2].range, atk_range_max(type_threat_class(&mission_objects[3])));
    EXPECT_STREQ(m[3].name, "PATROL");
    EXPECT_EQ(m[3].unit, &mission_objects[5]) << "the first member alive";
    EXPECT_EQ(m[3].group, &snario_groups[0]);
    EXPECT_EQ(m[3].position.x, 2000);
    EXPECT_EQ(m[4].symbol, 1);
    EXPECT_EQ(m[4].flags, SMAP_FRIENDLY) << "shown";
    EXPECT_EQ(smap_selected, 0);
}

TEST_F(Map, HiddenEntries) {
    tools::MissionDesc d = battle();
    d.map_entries[0].shown = 0;   // not yet shown
    d.map_entries[1].hidden = 1;  // hidden by an action
    d.map_entries[3].shown = 0;
    load(d);
    mission_objects[4].status |= UNIT_DESTROYED;
    mission_objects[5].status |= UNIT_DESTROYED;  // no member alive
    snario_build_map_units();
    // Record 0 is left out, as the own aircraft stays visible. The mask lets a record carry other
    // flags, such as the friendly one, beside the hidden one.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(smap_units[i].flags & SMAP_HIDDEN, SMAP_HIDDEN) << i;
    EXPECT_EQ(smap_select(0), 0) << "only the own aircraft";
    // A step in either direction passes the four hidden records and comes round to 0 again, so the
    // search has to end even when nothing else can be selected.
    EXPECT_EQ(smap_select(1), 0);
    EXPECT_EQ(smap_select(-1), 0);
    clear(9);
    smap_draw();
    EXPECT_EQ(in_map(kOwnColour), 11) << "the own aircraft's pattern";
    // At the origin: centred on the screen point (113, 83), heading 0.
    EXPECT_EQ(at(113, 83), kOwnColour);
    EXPECT_EQ(at(111, 83), kOwnColour);
    EXPECT_EQ(at(115, 83), kOwnColour);
    EXPECT_EQ(at(113, 81), kOwnColour);
    EXPECT_EQ(at(112, 85), kOwnColour);
    // The tail row is three pixels wide, 112 to 114, so the corner of the 5 by 5 pattern stays
    // clear. This tells the pattern from a filled block.
    EXPECT_NE(at(111, 85), kOwnColour);
    EXPECT_EQ(in_map(kEnemy) + in_map(kFriend), 0);
}

TEST_F(Map, StepsThroughTheShownOnly) {
    tools::MissionDesc d = battle();
    // Entry 1 is record 2, the number missing from both sequences below. The fourth step in each
    // direction tests the wrap at the end of the list.
    d.map_entries[1].shown = 0;
    load(d);
    snario_build_map_units();
    ASSERT_EQ(smap_selected, 0);
    std::vector<int16_t> seen;
    for (int i = 0; i < 4; ++i) {
        smap_frame(0, 0, 0, kKeyN);
        seen.push_back(smap_selected);
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{1, 3, 4, 0}));
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        smap_frame(0, 0, 0, kKeyP);
        seen.push_back(smap_selected);
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{4, 3, 1, 0}));
}

TEST_F(Map, ClicksPickTheNearest) {
    load(battle());
    snario_build_map_units();
    // The tank at (12000, 12000): screen (121, 75).
    ASSERT_EQ(smap_scale(12000), 8);
    struct Case {
        int16_t x, y;
        int16_t selected;
    } cases[] = {
        {15, 50, 0},    // outside the window: nothing changes
        {121, 75, 1},   // on the tank
        {113, 83, 0},   // on the own aircraft
        {127, 78, 1},   // |dx| + |dy| = 9
        {128, 78, 0},   // 10: too far
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from the own aircraft, so an expected 0 also covers a click that leaves
        // the selection as it was.
        smap_selected = 0;
        smap_frame(c.x, c.y, 1, 0);
        // The selection needs a frame with the button down and then one with it up at the same
        // point. The limit is on |dx| + |dy|: from the tank at (121, 75), the point (127, 78)
        // gives 6 + 3 = 9 and is taken, while (128, 78) gives 7 + 3 = 10 and is not.
        smap_frame(c.x, c.y, 0, 0);
        EXPECT_EQ(smap_selected, c.selected) << c.x << "," << c.y;
    }
    smap_selected = 0;
    smap_frame(121, 75, 0, 0);
    EXPECT_EQ(smap_selected, 0) << "no release without a press";
}

TEST_F(Map, OwnAircraftByQuadrant) {
    struct Case {
        uint16_t heading;
        std::vector<std::string> rows;
    } cases[] = {
        {0x0000, {"..#..", "..#..", "#####", "..#..", ".###."}},
        {0x1FFF, {"..#..", "..#..", "#####", "..#..", ".###."}},
        {0x2000, {"..#..", "..#.#", "#####", "..#.#", "..#.."}},
        {0x4000, {"..#..", "..#.#", "#####", "..#.#", "..#.."}},
        {0x8000, {".###.", "..#..", "#####", "..#..", "..#.."}},
        {0xC000, {"..#..", "#.#..", "#####", "#.#..", "..#.."}},
        {0xE000, {"..#..", "..#..", "#####", "..#..", ".###."}},
    };
    // Each pattern serves a quarter turn, 0x4000, centred on its axis, so the change comes at
    // 0x2000: 0x1FFF still points up and 0x2000 points left. At 0xE000 the sum with 0x2000 wraps
    // to 0, which brings back the first pattern.
    for (const Case& c : cases) {
        clear(0);
        // The heading is passed as signed, so values from 0x8000 up arrive negative, 0xC000 as
        // -0x4000. The quadrant must come out right for these too.
        smap_draw_symbol(0, int16_t(c.heading), 113, 83, 7);
        std::vector<std::string> got = picture(111, 81, 5, 5);
        for (auto& r : got)
            for (char& ch : r) ch = ch == '7' ? '#' : '.';
        EXPECT_EQ(got, c.rows) << std::hex << c.heading;
        EXPECT_EQ(count(7), [&] {
            int n = 0;
            for (auto& r : c.rows)
                for (char ch : r) n += ch == '#';
            return n;
        }()) << "nothing outside";
    }
}

TEST_F(Map, OtherSymbols) {
    struct Case {
        uint8_t symbol;
        std::vector<std::string> rows;
    } cases[] = {
        {1, {"###", "#.#", "###"}}, {2, {"#.#", ".#.", "#.#"}}, {6, {"#.#", ".#.", "#.#"}},
        {3, {"..#", "###", "..#"}}, {4, {".#.", ".#.", "###"}}, {7, {".#.", ".#.", "###"}},
        {5, {".#.", "###", ".#."}},
    };
    for (const Case& c : cases) {
        clear(0);
        smap_draw_symbol(c.symbol, 0, 100, 60, 7);
        std::vector<std::string> got = picture(99, 59, 3, 3);
        for (auto& r : got)
            for (char& ch : r) ch = ch == '7' ? '#' : '.';
        EXPECT_EQ(got, c.rows) << int(c.symbol);
    }
    clear(0);
    // Centred on the window's top left corner, the cross loses its left and upper pixels. The
    // centre, the right and the lower one remain.
    smap_draw_symbol(5, 0, SMAP_X0, SMAP_Y0, 7);
    EXPECT_EQ(count(7), 3) << "cut to the map window";
}

TEST_F(Map, RangeCircles) {
    load(battle());
    snario_build_map_units();
    const MapUnit& site = smap_units[2];
    ASSERT_EQ(site.symbol, 4);
    // The pixel bound further down is worked from this radius, so the circle has to be clearly
    // larger than the 3 by 3 symbol.
    ASSERT_GT(smap_scale(site.range), 3);
    clear(9);
    smap_draw();
    const int plain = in_map(kFriend);
    EXPECT_EQ(plain, 5 + 8) << "the site's symbol and the base's";
    smap_frame(0, 0, 0, kKeyS);
    EXPECT_EQ(smap_range_circles, 1);
    EXPECT_EQ(sim_panel_full_draw, 1) << "redrawn next frame";
    // Both pages are selected again before the second drawing, so that the clear, the drawing and
    // the count work on the front page whatever smap_frame left selected.
    page_src_front();
    page_dst_front();
    clear(9);
    smap_draw();
    // A closed ring of radius r takes about 5.7 r pixels, so 4 r is a lower bound that does not
    // depend on the exact way the circle is drawn.
    EXPECT_GT(in_map(kFriend), plain + 4 * smap_scale(site.range)) << "a circle around the site";
    smap_frame(0, 0, 0, kKeyS);
    EXPECT_EQ(smap_range_circles, 0);
}

TEST_F(Map, LeavingKeepsTheSelectionAndTheTargetPassesAlong) {
    load(battle());
    snario_build_map_units();
    smap_selected = 3;  // the group
    EXPECT_EQ(smap_frame(0, 0, 0, 0), 1);
    // The return value tells the caller whether the map stays open: 1 goes on, 0 means this key
    // has left it.
    EXPECT_EQ(smap_frame(0, 0, 0, kKeyM), 0);
    EXPECT_EQ(smap_selected_unit()->unit, &mission_objects[4]);
    snario_take_map_selection();
    ASSERT_EQ(snario_map_target, &mission_objects[4]);
    EXPECT_EQ(snario_selected_target_pos()->x, 0);
    mission_objects[4].status |= UNIT_DESTROYED;
    // Asking for the position is not a plain read: when the target is destroyed, the call moves
    // snario_map_target to a living member of the group. With no member left it returns null, so
    // callers have to check.
    const LVec3* p = snario_selected_target_pos();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 2000);
    EXPECT_EQ(snario_map_target, &mission_objects[5]) << "the living member is the target now";
    mission_objects[5].status |= UNIT_DESTROYED;
    EXPECT_EQ(snario_selected_target_pos(), nullptr);
    // A single unit destroyed: no position.
    smap_kept = smap_units[1];
    // The kept record is set directly here, in place of a selection made on the map. The tank
    // belongs to no group, so there is nobody to pass the target to.
    snario_take_map_selection();
    mission_objects[2].status |= UNIT_DESTROYED;
    EXPECT_EQ(snario_selected_target_pos(), nullptr);
    // The own aircraft is no target.
    smap_kept = smap_units[0];
    snario_take_map_selection();
    EXPECT_EQ(snario_map_target, nullptr);
}

TEST_F(Map, FortyFourEntriesAndTheOwnAircraft) {
    tools::MissionDesc d = battle();
    d.map_entries.clear();
    // The entries go round units 2 to 5. With the own aircraft in record 0, 44 entries fill the
    // table exactly to SMAP_MAX_UNITS.
    for (int i = 0; i < 44; ++i) d.map_entries.push_back({1, 0, 1, 0, 0, uint16_t(2 + i % 4)});
    load(d);
    snario_build_map_units();
    EXPECT_EQ(smap_unit_count, SMAP_MAX_UNITS);
    // The last record comes from entry 43: 43 % 4 = 3, so it must point to unit 5.
    EXPECT_EQ(smap_units[44].unit, &mission_objects[2 + 43 % 4]);
}

TEST_F(Map, NoOwnAircraft) {
    MapUnit list[2] = {};
    // Symbol 0 stands for the own aircraft, and a zeroed record would have it. Both records
    // therefore need another symbol for the list to lack one.
    list[0].symbol = 2, list[1].symbol = 3;
    // The whole screen text is compared below, so nothing from earlier output may remain.
    clear_screen();
    EXPECT_EQ(exit_status([&] { smap_open(nullptr, 0, list, 2); }), 0);
    EXPECT_EQ(screen_text(),
              "A system error has occured.  Please write down the\n"
              "following data and contact Sovrel Customer Support:\nSMAP:853 ( )\n");
}

}  // namespace
