// The units' frame on builder missions: the visibility check, the
// alternation of the checks, the dispatch by movement state, the display
// objects of air units and the links to world objects.
#include "unit_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tools::MissionDesc;
using v32test::UnitTest;

class Actor : public UnitTest {};

TEST_F(Actor, AUnitIsShownInsideItsKindsRangeAndHiddenBeyondIt) {
    struct Case {
        uint8_t kind, type;
        int32_t gets, loses;  // a distance that gives the object, one that takes it
    } cases[] = {
        {0x10, 0, 24605, 24607},    // tank
        {0x18, 16, 24605, 24607},   // truck
        {0x14, 26, 34447, 34449},   // jet
        {0x16, 6, 68896, 68898},    // missile site
        {0x15, 8, 68896, 68898},    // mobile missile vehicle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        MissionDesc m = mission();
        // A unit row gives kind and type first, status fourth, movement fifth, the site bits
        // seventh and x, y, z last. mission() already holds the player's aircraft as unit 1, so
        // the first row pushed is unit 2.
        m.units.push_back({c.kind, c.type, 0, 0x40, 1, 0, 0, 0, c.gets, 0, 0});
        load(m);
        std::memset(dobj_projectiles, 0, sizeof dobj_projectiles);
        dobj_active_count = dobj_draw_count = 0;
        // The three positions tried are R-1, R and R+1. For the tank R is 24606: at 24605 it gains
        // an object, at 24606 it keeps it, at 24607 it loses it.
        check(2);
        ASSERT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
        const DisplayObject75& o = dobj_projectiles[unit(2)->display_object];
        EXPECT_EQ(+o.obj.shape, unit_shape_number(unit(2)));
        EXPECT_EQ(o.obj.state_flags & 0x08, 0x08);  // enemy
        EXPECT_TRUE(o.obj.draw_flags & DOBJ_WANTS_BOX);
        // Just inside the range (at R itself) it stays.
        // The distance is to the object, which the display update moves.
        DisplayObject75& moved = dobj_projectiles[unit(2)->display_object];
        // The unit itself stays at c.gets for the rest of the case. Losing the object at c.loses
        // therefore proves that a shown unit is measured by its object's position.
        moved.obj.position.x = c.gets + 1;
        check(2);
        EXPECT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
        moved.obj.position.x = c.loses;
        check(2);
        EXPECT_EQ(unit(2)->display_object, UNIT_NO_OBJECT);
        EXPECT_EQ(dobj_active_count, 0);
        snario_free();
    }
}

TEST_F(Actor, AMissileOnItsWayKeepsTheObjectAndHoldGivesItUp) {
    MissionDesc m = mission();
    m.units.push_back({0x00, 27, 0, 0x40, 1, 0, 0, 0, 24000, 0, 0});
    load(m);
    check(2);
    const uint8_t slot = unit(2)->display_object;
    ASSERT_NE(slot, UNIT_NO_OBJECT);
    EXPECT_EQ(dobj_projectiles[slot].obj.state_flags & 0x08, 0);  // friendly: no enemy bit
    dobj_projectiles[slot].obj.state_flags |= UNIT_MISSILE_INCOMING;
    dobj_projectiles[slot].obj.position.x = 30000;
    check(2);
    EXPECT_EQ(unit(2)->display_object, slot);
    unit(2)->mission_flags |= UNIT_HOLD;
    check(2);
    EXPECT_EQ(unit(2)->display_object, slot);  // even with hold while the missile flies
    // Clearing the flag alone would leave distance as a possible cause of the loss, since the
    // object stands at 30000. Object and unit are both brought to 100, so that only the hold can
    // take the object away.
    dobj_projectiles[slot].obj.state_flags &= uint8_t(~UNIT_MISSILE_INCOMING);
    dobj_projectiles[slot].obj.position.x = 100;
    unit(2)->position.x = 100;
    check(2);
    EXPECT_EQ(unit(2)->display_object, UNIT_NO_OBJECT);
    check(2);
    EXPECT_EQ(unit(2)->display_object, UNIT_NO_OBJECT);  // hold: never again
    unit(2)->mission_flags = 0;
    check(2);
    EXPECT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
}

TEST_F(Actor, MissileSitesStartTheirLockAndReloadAndDestroyedAircraftStayUnshown) {
    MissionDesc m = mission();
    m.units.push_back({0x16, 6, 0, 0x40, 1, 0, 0, 0, 1000, 0, 0});  // SA-6: class 4
    m.units.push_back({0x15, 8, 0, 0x40, 1, 0, 0, 0, 2000, 0, 0});  // SA-9: class 6
    m.units.push_back({0x11, 10, 0, 0x41, 1, 0, 0, 0, 3000, 0, 0}); // a destroyed Hind
    m.units.push_back({0x10, 0, 0, 0x41, 1, 0, 0, 0, 3000, 0, 0});  // a destroyed tank
    load(m);
    for (int n = 2; n <= 5; ++n) check(n);
    ASSERT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
    ASSERT_NE(unit(3)->display_object, UNIT_NO_OBJECT);
    // Both arrays are indexed by the display object's slot, not by the unit number, so the asserts
    // above must come first. The countdown depends on the unit, 24 for type 6 and 2 for type 8,
    // while both reload timers start at 48 * 256 = 12288.
    EXPECT_EQ(unit_lock_countdown[unit(2)->display_object], 24);
    EXPECT_EQ(unit_reload_timer[unit(2)->display_object], 48 * 256);
    EXPECT_EQ(unit_lock_countdown[unit(3)->display_object], 2);
    EXPECT_EQ(unit_reload_timer[unit(3)->display_object], 48 * 256);
    // Bit 0 of status 0x41 marks the unit destroyed. For the aircraft that means no object at all,
    // while the tank, at the same distance, still gets one.
    EXPECT_EQ(unit(4)->display_object, UNIT_NO_OBJECT);
    ASSERT_NE(unit(5)->display_object, UNIT_NO_OBJECT);
    EXPECT_EQ(+dobj_projectiles[unit(5)->display_object].obj.shape, 1055);  // the wreck
}

TEST_F(Actor, AFullPoolLeavesTheUnitWithoutAnObjectUntilALaterCheck) {
    MissionDesc m = mission();
    m.units.push_back({0x10, 0, 0, 0x40, 1, 0, 0, 0, 1000, 0, 0});
    load(m);
    // Only the flags are set here, not the counts. The refusal must therefore come from finding no
    // slot free by its state_flags, and clearing those of slot 17 makes it the one slot the next
    // check can take.
    for (auto& o : dobj_projectiles) o.obj.state_flags = DOBJ_IN_USE;
    check(2);
    EXPECT_EQ(unit(2)->display_object, UNIT_NO_OBJECT);
    dobj_projectiles[17].obj.state_flags = 0;
    check(2);
    EXPECT_EQ(unit(2)->display_object, 17);
}

TEST_F(Actor, AFixedTargetShowsItsLinkedWorldObject) {
    MissionDesc m = mission();
    m.units.push_back({0x17, 49, 0, 0x40, 1, 0, 0, 0, 98424, 0, 0});
    m.units.push_back({0x17, 49, 0, 0x40, 1, 0, 0, 0, 500, 0, 0});  // no world object
    load(m);
    auto* world = static_cast<DisplayObject50*>(sys_calloc(1, sizeof(DisplayObject50)));
    world->obj.position = unit(2)->position;
    unit(2)->target = sys_near_offset(world);
    unit_draw_callback = 0x12345678;
    check(2);
    check(3);
    // For a linked unit display_object is a mark of being shown, not a pool slot. The effect is
    // seen on the world object instead, which gets the box flag and the value of
    // unit_draw_callback; losing sight must undo all three.
    EXPECT_EQ(unit(2)->display_object, 1);
    EXPECT_TRUE(world->obj.draw_flags & DOBJ_WANTS_BOX);
    EXPECT_EQ(+world->obj.draw_callback, 0x12345678u);
    EXPECT_EQ(unit(3)->display_object, UNIT_NO_OBJECT);
    EXPECT_EQ(dobj_active_count, 0);  // no pool object for either
    world->obj.position.x = 98426;
    check(2);
    EXPECT_EQ(unit(2)->display_object, UNIT_NO_OBJECT);
    EXPECT_FALSE(world->obj.draw_flags & DOBJ_WANTS_BOX);
    EXPECT_EQ(+world->obj.draw_callback, 0u);
}

TEST_F(Actor, NeighbouringUnitsAlternateTheTwoChecks) {
    // Units far out of sight: a shown object shows the visibility check ran.
    MissionDesc m = mission();
    for (int i = 0; i < 3; ++i) m.units.push_back({0x10, 0, 0, 0x40, 1, 0, 0, 0, 1000 * (i + 1), 0, 0});
    load(m);
    frames(1);  // F = 0: units with an even count after them (4: 0, 2: 2)
    EXPECT_EQ(unit(2)->display_object != UNIT_NO_OBJECT, true);
    EXPECT_EQ(unit(3)->display_object, UNIT_NO_OBJECT);
    EXPECT_NE(unit(4)->display_object, UNIT_NO_OBJECT);
    // The next frame turns the parity round. Unit 3 has one unit after it, an odd count, so it was
    // passed over in frame 0 and has its turn in frame 1.
    frames(1);
    EXPECT_NE(unit(3)->display_object, UNIT_NO_OBJECT);
}

TEST_F(Actor, AnUnknownMovementStateEndsWithTheActorReport) {
    MissionDesc m = mission();
    m.units.push_back({0x10, 0, 0, 0x40, 32, 0, 0, 0, 100000, 0, 0});
    load(m);
    clear_screen();
    // The report ends the run with status 0, so the frame goes through exit_status, which hands
    // that status back and lets the test go on. The screen is cleared first, so that the words
    // found belong to this report.
    EXPECT_EQ(exit_status([] { frames(1); }), 0);
    const std::string s = screen_text();
    EXPECT_NE(s.find("ACTOR"), std::string::npos) << s;
    EXPECT_NE(s.find("412"), std::string::npos) << s;
    // State 3 (bits 0 and 1) follows the route; the empty route stops it.
    unit(2)->movement = 3;
    frames(1);
    EXPECT_EQ(unit(2)->movement, 1);
    // A destroyed unit does not move.
    unit(2)->movement = 32;
    // Movement 32 ended the run above. With the destroyed bit set the same value brings no report
    // and stays as it is, because the dispatch is not reached.
    unit(2)->status |= UNIT_DESTROYED;
    frames(1);
    EXPECT_EQ(unit(2)->movement, 32);
}

TEST_F(Actor, APassiveUnitOnlyChecksItsVisibility) {
    MissionDesc m = mission();
    m.units.push_back({0x10, 0, 0, 0x20, 0, 0, 0, 0, 1000, 0, 0});  // passive, state 0
    m.units.push_back({0x10, 0, 0, 0x00, 0, 0, 0, 0, 1000, 0, 0});  // neither: skipped
    load(m);
    int patrols = 0;
    static int* counter;
    counter = &patrols;
    atk_patrol_hook = [](int16_t) -> int16_t { ++*counter; return 0; };
    // Two frames, because the visibility check comes to a unit only every other frame. Unit 3
    // stands at the same spot as unit 2, so its status of 0x00 is what keeps it unshown.
    frames(2);
    EXPECT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
    EXPECT_EQ(unit(2)->movement, 0);
    EXPECT_EQ(unit(3)->display_object, UNIT_NO_OBJECT);
    EXPECT_EQ(unit(3)->movement, 0);
    EXPECT_EQ(patrols, 0);
    unit(2)->status = UNIT_ACTIVE;
    frames(1);
    EXPECT_EQ(patrols, 1);
    EXPECT_EQ(unit(2)->movement, 1);  // no route: stopped
}

TEST_F(Actor, TheBehaviourFollowsTheStatusAndTheSiteType) {
    // Status decides first. With bit 1 set (0x42) the type counts: 6 and 8 act as missile units, 0
    // and 26 do nothing, 26 not even with site bit 4. With 0x40 the site bits choose: 4 launches,
    // 8 is a gun, 12 = 4 + 8 launches because 4 goes before 8, and 0 patrols. The kind stays 0x10
    // throughout, so the differences come from these three fields.
    struct Case {
        uint8_t type, status, site;
        char expected;  // m missile unit, l launch, g gun, p patrol, 0 none
    } cases[] = {
        {6, 0x42, 0, 'm'},  {0, 0x42, 0, '0'},    // a tank flagged a missile unit: none
        {26, 0x42, 4, '0'}, {8, 0x42, 8, 'm'},    // class 8 never; the bit before the site
        {0, 0x40, 4, 'l'},  {0, 0x40, 8, 'g'},
        {0, 0x40, 12, 'l'}, {0, 0x40, 0, 'p'},   // both site bits: a missile site
        {0, 0x41, 0, '0'},
    };
    static std::string seen;
    atk_missile_unit_hook = [] { seen += 'm'; };
    atk_launch_missile_hook = [] { seen += 'l'; };
    aa_gun_hook = [] { seen += 'g'; };
    atk_patrol_hook = [](int16_t immediate) -> int16_t {
        seen += immediate ? 'p' : 'P';
        return 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type) * 1000 + c.site);
        MissionDesc m = mission();
        m.units.push_back({0x10, c.type, 0, c.status, 1, 0, c.site, 0, 200000, 0, 0});
        load(m);
        seen.clear();
        frames(1);
        // The whole string is compared, so a second hook call fails the case too, and so does a
        // patrol called with 0, which would leave a capital P.
        EXPECT_EQ(seen, c.expected == '0' ? std::string() : std::string(1, c.expected));
        snario_free();
    }
}

std::vector<int16_t> sound_ids;

TEST_F(Actor, AirObjectsBankOnTurnsAndStayAboveTheGround) {
    struct Case {
        uint8_t kind, type;
        int16_t bank, rate, sound;
    } cases[] = {{0x11, 10, 8192, 256, 11}, {0x14, 26, 0x3000, 1024, 15}};
    sfx_play_hook = [](int16_t effect, const LVec3*) -> int16_t {
        sound_ids.push_back(effect);
        return 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        MissionDesc m = mission();
        m.units.push_back({c.kind, c.type, 0, 0x40, 1, 0, 0, 0, 1000, 0, 20});
        load(m);
        check(2);
        ASSERT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
        DisplayObject75& o = dobj_projectiles[unit(2)->display_object];
        sound_ids.clear();
        unit_current = unit(2);
        // A change of 256 either way counts as a turn; 255 does not and lets the roll go back
        // toward level. With rate 256 the roll runs -256, -512, -256, 0, 256, so a reversed turn
        // passes through level at the same pace.
        struct Step {
            int16_t heading_change, roll;
        } steps[] = {{256, int16_t(-c.rate)}, {256, int16_t(-2 * c.rate)}, {255, int16_t(-c.rate)},
                     {-256, 0},               {-256, c.rate}};
        for (const Step& s : steps) {
            route_heading_change = s.heading_change;
            unit_wanted_pitch = 0;
            unit_update_object();
            EXPECT_EQ(+o.obj.attitude.roll, s.roll) << s.heading_change;
        }
        // Enough updates to reach the limit from the other side. The helicopter goes from 256 to
        // -8192 in 33 steps of 256, the jet from 1024 to -12288 in 13 steps of 1024; the remaining
        // updates show that the roll stops there.
        for (int i = 0; i < 40; ++i) {
            route_heading_change = 300;
            unit_update_object();
        }
        EXPECT_EQ(+o.obj.attitude.roll, -c.bank);
        // The pitch follows the wanted pitch by the same rate.
        unit_wanted_pitch = 5000;
        unit_update_object();
        EXPECT_EQ(+o.obj.attitude.pitch, c.rate);
        // Over flat ground at least 67 up.
        EXPECT_EQ(+o.obj.position.z, 67);
        unit(2)->position.z = 500;
        unit_update_object();
        EXPECT_EQ(+o.obj.position.z, 500);
        // Each update plays one sound: 5 steps, 40 for the bank, one for the pitch and one for the
        // height make 47.
        EXPECT_EQ(sound_ids.size(), 47u);
        EXPECT_EQ(sound_ids.back(), c.sound);
        snario_free();
    }
}

TEST_F(Actor, AirObjectsOverAGroundAreaStay300AboveIt) {
    std::vector<tools::TerrainShape> t = tools::test_terrain();
    put("GAME/ter.dat", tools::terrain_table_file(t));
    ASSERT_EQ(ts_load_set(0, "ter.dat"), 0);
    ter_load("ter.dat");
    MissionDesc m = mission();
    m.units.push_back({0x11, 10, 0, 0x40, 1, 0, 0, 0, 0, 0, 10});
    load(m);
    // A plateau (shape 2) under the helicopter.
    auto* carrier = static_cast<DisplayObject*>(sys_calloc(1, sizeof(DisplayObject)));
    carrier->draw_flags = DOBJ_WORLD_SHAPE;
    carrier->shape = 2;
    world_solid_list[0] = carrier;
    world_solid_count = 1;
    check(2);
    ASSERT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
    DisplayObject75& o = dobj_projectiles[unit(2)->display_object];
    unit_current = unit(2);
    unit_update_object();
    // A nonzero descriptor means that a ground area was found, which the height below depends on.
    // The unit's own z is 10, so the object is lifted, and by 300 above the area instead of the 67
    // used over flat ground.
    ASSERT_NE(+o.ground_contact.descriptor, 0u);
    EXPECT_EQ(+o.obj.position.z, o.ground_contact.height + 300);
    EXPECT_GT(+o.ground_contact.height, 0);
    world_solid_count = 0;
    ter_free();
}

std::vector<int> asked;  // shell tests (low), blasts (100), symbols (200 + type)

TEST_F(Actor, TheBlastAndShellTestsComeBeforeTheObjectFollows) {
    // A blast hit ends the update at once, so {100} is all that is asked. A shell hit comes last
    // and stops only the move. The symbol is asked for between the two tests, here for the air
    // units alone, and the jet at 900 gives the shell test low = 0.
    struct Case {
        uint8_t kind, type;
        int32_t z;
        int16_t blast, shell;
        std::vector<int> asked;
        bool follows;
    } cases[] = {
        {0x10, 0, 0, 0, 0, {100, 1}, true},       {0x10, 0, 0, 1, 0, {100}, false},
        {0x10, 0, 0, 0, 1, {100, 1}, false},      {0x11, 10, 0, 0, 0, {100, 205, 1}, true},
        {0x14, 26, 900, 0, 0, {100, 203, 0}, true}, {0x14, 26, 900, 0, 1, {100, 203, 0}, false},
    };
    static int16_t blast, shell;
    pw_blast_test_hook = [](MissionObject*) -> int16_t {
        asked.push_back(100);
        return blast;
    };
    gun_shell_test_hook = [](MissionObject*, int16_t low) -> int16_t {
        asked.push_back(low);
        return shell;
    };
    rwr_symbol_hook = [](int16_t type, const DisplayObject*) { asked.push_back(200 + type); };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type) * 10 + c.blast * 2 + c.shell);
        MissionDesc m = mission();
        m.units.push_back({c.kind, c.type, 0, 0x40, 1, 0, 0, 0, 1000, 0, c.z});
        load(m);
        check(2);
        ASSERT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
        blast = c.blast;
        shell = c.shell;
        asked.clear();
        // The object was made at 1000. Moving only the unit lets the object's x tell whether the
        // update got as far as following: 1500 if it did.
        unit(2)->position.x = 1500;
        unit_current = unit(2);
        unit_update_object();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(dobj_projectiles[unit(2)->display_object].obj.position.x == 1500, c.follows);
        snario_free();
    }
}

TEST_F(Actor, OnlyWorldShapesOfTheFixedKindsAreLinked) {
    MissionDesc m = mission();
    m.units.push_back({0x10, 0, 0, 0x40, 1, 0, 0, 0, 500, 600, 0});  // a tank there: never
    m.units.push_back({0x17, 49, 0, 0x40, 1, 0, 0, 0, 500, 600, 0});
    m.units.push_back({0x17, 50, 0, 0x40, 1, 0, 0, 0, 500, 600, 0});  // the first one wins
    load(m);
    std::vector<tools::ShapeDesc> shapes;
    for (uint8_t k = 0; k < 10; ++k) {
        tools::ShapeDesc s = tools::shape_cube(10, 1);
        s.kind = k;
        shapes.push_back(s);
    }
    ShapeTest::load(0, shapes);
    const LVec3 at{500, 600, 0}, elsewhere{9000, 600, 0};
    for (uint8_t k = 0; k < 10; ++k) {
        const bool linkable = k == 2 || k == 4 || k == 5 || k == 7 || k == 8 || k == 9;
        EXPECT_EQ(unit_find_linked(k, &at), linkable ? 1 : 0) << int(k);
        EXPECT_EQ(unit_find_linked(k, &elsewhere), 0) << int(k);  // no ground area there either
    }
    // unit_link_object works on what the last search kept. The loop ended with a failed search, so
    // a successful one has to come directly before the link.
    ASSERT_EQ(unit_find_linked(2, &at), 1);
    auto* world = static_cast<DisplayObject*>(sys_calloc(1, sizeof(DisplayObject50)));
    unit_link_object(world);
    EXPECT_EQ(unit(3)->target, sys_near_offset(world));
    EXPECT_EQ(unit(4)->target, 0);
    EXPECT_EQ(unit(2)->target, 0);
    // A failed search links nothing.
    unit(3)->target = 0;
    // Shape 3 is of no linkable kind, so the search fails even at the right place and must drop
    // the earlier find. Had unit 3 been kept, the call below would fill its target again.
    EXPECT_EQ(unit_find_linked(3, &at), 0);
    unit_link_object(world);
    EXPECT_EQ(unit(3)->target, 0);
}

}  // namespace
