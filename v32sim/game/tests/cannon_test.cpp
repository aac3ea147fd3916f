// The cannon: heat and jams, the shells of a burst along the muzzle's
// path, their flight, impact flash and puff, the ring's reuse, and the
// units' shell test.
#include "arms_fixture.h"

#include "v32sim/game/cannon.h"

#include <gtest/gtest.h>

namespace {

using v32test::ArmsTest;
using v32test::radio_texts;
using v32test::store_stock;

// The tests play the gun's frame by hand: gun_fire_step handles trigger, heat and new shells,
// gun_update_shells moves the shells on, and gun_jammed decides on a jam. Heat, the jam flag, the
// rounds and the ring of display records are shared state that a test may set directly. A burst
// needs a gun_fire_step with the trigger off first, because new shells are spread between the
// muzzle's last place and its present one.
int sounds19;

class Cannon : public ArmsTest {
protected:
    // The ring is emptied and its cursor set to 0. The cursor moves on before a record is taken,
    // so the first burst lies in records 1 to 4.
    void reset() override {
        ArmsTest::reset();
        std::memset(dobj_ring, 0, sizeof dobj_ring);
        dobj_ring_cursor = 0;
        gun_reset();
        sim_in.unlimited_stores = 0;
        sounds19 = 0;
        sfx_play_hook = [](int16_t effect, const LVec3*) -> int16_t {
            if (effect == GUN_SOUND) ++sounds19;
            return 1;
        };
    }
    // A mission with the aircraft 1000 up, plenty of rounds.
    void start() {
        // The mission's other unit is 900000 away, far from any shell.
        load_with(0x16, 6, {0, 900000, 0}, {0, 0, 1000});
        store_stock[STORE_ROUNDS] = 10000;
    }
    // Both switches are simulation inputs that would otherwise carry over into the next test.
    void halt() override {
        sim_in.unlimited_stores = 0;
        sim_in.invulnerable = 0;
        ArmsTest::halt();
    }
    static int shells_in_use() {
        int n = 0;
        for (const DisplayObject52& r : dobj_ring) n += (r.obj.state_flags & DOBJ_IN_USE) != 0;
        return n;
    }
    // A ground or air unit of the mission with a shown object at p.
    MissionObject* shown_unit(int n, LVec3 p) {
        // The shell test works on the unit's display object, so the unit gets one of radius 50 at
        // its own position. The slot is checked with EXPECT because ASSERT can't be used in a
        // function that returns a value.
        MissionObject* u = unit(n);
        u->position = p;
        const int16_t slot = dobj_new_projectile(1000, &p);
        EXPECT_GE(slot, 0);
        dobj_projectiles[slot].obj.radius = 50;
        u->display_object = uint8_t(slot);
        return u;
    }
};

// Up to 700 an unjammed gun is not tested at all. From 701 to 1199 each call rolls, and 409 jams
// while 410 does not, about one in ten of 4096. Above 1200 it jams without a roll; at exactly 1200
// neither happens. A jam holds at 700 and clears at 699, so the gun must cool below the band in
// which it can jam.
TEST_F(Cannon, TheJamTestByHeat) {
    start();
    struct Case {
        int16_t heat;
        uint8_t jammed;
        uint16_t draw;
        int16_t result;
        int draws;
    } cases[] = {
        {690, 0, 0, 0, 0},     {700, 0, 0, 0, 0},     {701, 0, 0, 1, 1},    {720, 0, 409, 1, 1},
        {720, 0, 410, 0, 1},   {1199, 0, 409, 1, 1},  {1200, 0, 0, 0, 0},   {1201, 0, 0xFFF, 1, 0},
        {1230, 0, 0xFFF, 1, 0}, {700, 1, 0, 1, 0},    {699, 1, 0, 0, 0},    {0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gun_heat_value = c.heat;
        gun_jammed_flag = c.jammed;
        radio_texts.clear();
        draws({c.draw});
        // Saved after draws() has set the sequence, so only the numbers gun_jammed uses are
        // counted.
        const uint16_t j = random_j;
        EXPECT_EQ(gun_jammed(), c.result) << c.heat << " " << int(c.jammed) << " " << c.draw;
        EXPECT_EQ(drawn_since(j), c.draws) << c.heat;
        // The message only when it jams now.
        EXPECT_EQ(radio_texts.size(), size_t(c.result && !c.jammed)) << c.heat;
        if (!radio_texts.empty()) {
            EXPECT_EQ(radio_texts[0], "The Avenger has overheated and jammed!");
        }
    }
}

TEST_F(Cannon, UnlimitedStoresOrInvulnerableNeverJam) {
    start();
    for (int which = 0; which < 2; ++which) {
        sim_in.unlimited_stores = int16_t(which == 0);
        sim_in.invulnerable = int16_t(which == 1);
        // A heat of 1500 would jam for certain, so the 0 can only come from the switch. It also
        // overrides a jam flag already set.
        gun_heat_value = 1500;
        gun_jammed_flag = 1;
        EXPECT_EQ(gun_jammed(), 0) << which;
        gun_jammed_flag = 0;
        EXPECT_EQ(gun_jammed(), 0) << which;
    }
}

TEST_F(Cannon, TwentyFourFramesBringTheHeatTo720AndFortyOneJamForCertain) {
    start();
    // Each firing frame adds 30, and 24 times 30 is 720. The jam test looks at the heat before the
    // frame's own 30 are added: the last of these frames is tested at 690 and so does not roll.
    // Sound and rounds count once a frame, although a frame gives four shells.
    for (int f = 0; f < 24; ++f) {
        const uint16_t j = random_j;
        gun_fire_step(1, 1);
        gun_update_shells();
        ASSERT_EQ(drawn_since(j), 0) << f;  // below the risky band: no roll
    }
    EXPECT_EQ(gun_heat(), 720);
    EXPECT_EQ(sounds19, 24);
    EXPECT_EQ(store_stock[STORE_ROUNDS], 10000 - 24);
    // Every roll above the chance: it fires on to 41 frames (1230) ...
    for (int f = 24; f < 41; ++f) {
        // The highest roll never jams. Seventeen more frames add 510 and end at 1230.
        draws({0xFFF});
        gun_fire_step(1, 1);
        gun_update_shells();
        ASSERT_EQ(gun_jammed_flag, 0) << f;
    }
    EXPECT_EQ(gun_heat(), 1230);
    // ... and then jams for certain, and cools instead of firing.
    gun_fire_step(1, 1);
    EXPECT_EQ(gun_jammed_flag, 1);
    // The jammed frame takes off 2 instead of adding 30, and the count of sounds stays at 41.
    EXPECT_EQ(gun_heat(), 1228);
    EXPECT_EQ(sounds19, 41);
}

TEST_F(Cannon, JammedAt800FiftyOneFramesOfCoolingClearIt) {
    start();
    struct Case {
        int frames;
        // Cooling takes 2 a frame: 50 frames bring 800 to 700, which still holds the jam, and the
        // 51st to 698, which clears it.
        uint8_t jammed;
    } cases[] = {{50, 1}, {51, 0}};
    for (const Case& c : cases) {
        gun_heat_value = 800;
        gun_jammed_flag = 1;
        for (int f = 0; f < c.frames; ++f) gun_fire_step(0, 1);
        EXPECT_EQ(gun_jammed(), c.jammed) << c.frames;
    }
}

TEST_F(Cannon, NoRoundsNotFlyingOrNoTriggerCools) {
    start();
    struct Case {
        int16_t trigger, flying, rounds;
        int16_t heat;
    } cases[] = {{1, 1, 1, 130}, {1, 1, 0, 98}, {1, 0, 1, 98}, {0, 1, 1, 98}};
    // A frame that fires goes from 100 to 130, one that does not to 98. All three conditions are
    // needed, and a single round is enough.
    for (const Case& c : cases) {
        gun_heat_value = 100;
        gun_jammed_flag = 0;
        store_stock[STORE_ROUNDS] = c.rounds;
        gun_fire_step(c.trigger, c.flying);
        EXPECT_EQ(gun_heat(), c.heat) << c.trigger << c.flying << c.rounds;
    }
    // The step is 2 while the heat is above zero and the result is not cut off at 0, so 1 becomes
    // -1 and stays there.
    gun_heat_value = 1;
    gun_cool();
    EXPECT_EQ(gun_heat(), -1);
    gun_cool();
    EXPECT_EQ(gun_heat(), -1);
}

TEST_F(Cannon, FourShellsAFrameSpreadAlongTheMuzzlesPath) {
    start();
    aircraft.position = LVec3{0, 0, 1000};
    gun_fire_step(0, 1);  // the muzzle of the last frame
    aircraft.position = LVec3{0, 400, 1000};
    gun_fire_step(1, 1);
    // The four shells start at different points of the 400 the muzzle moved. The first, for
    // example, starts at 245 and flies the full 2048, to 2293; the last starts at 545 and has only
    // a quarter of the frame left, 512.
    ASSERT_EQ(shells_in_use(), 4);
    // Level along +y: velocity 2048 a frame, the muzzle 145 ahead and 8
    // down; shell i at the muzzle (i + 1) / 4 of the way, then the rest
    // of the frame's flight, (4 - i) / 4 of 2048.
    const int32_t want[4] = {145 + 100 + 2048, 145 + 200 + 1536, 145 + 300 + 1024, 145 + 400 + 512};
    for (int i = 0; i < 4; ++i) {
        const DisplayObject52& r = dobj_ring[1 + i];
        const ShellState s = gun_shell(&r);
        EXPECT_EQ(int(r.obj.shape), unit_shape_base + 87);
        EXPECT_EQ(int(r.obj.position.y), want[i]) << i;
        EXPECT_EQ(int(r.obj.position.z), 992);
        EXPECT_EQ(int(s.velocity.y), 2048);
        EXPECT_EQ(int(s.state), GUN_FLYING);
        EXPECT_EQ(int(s.impact.z), GUN_NO_IMPACT) << "level: nothing met";
    }
}

TEST_F(Cannon, AShellAtTheSkyVanishesNeverAnImpact) {
    start();
    aircraft.attitude = Angles{0x1555, 0, 0};  // 30 degrees up
    gun_fire_step(0, 1);
    gun_fire_step(1, 1);
    // f counts the updates until the ring is empty: 16384 at 2048 a frame is eight frames of
    // flight, and the ninth update frees the records.
    int f = 0;
    for (; f < 20 && shells_in_use(); ++f) {
        gun_update_shells();
        EXPECT_EQ(gun_impact_count, 0) << f;
    }
    EXPECT_EQ(shells_in_use(), 0);
    EXPECT_EQ(f, 9);  // 16384 along the line: 8 frames, gone in the ninth
}

TEST_F(Cannon, AnImpactShowsTheFlashTwoFramesAndThePuffTwo) {
    start();
    // From 1000 up at 45 degrees the ground is about 1414 along the line, less than one frame's
    // 2048. The point of impact is therefore known at firing, with no whole frame of life left.
    aircraft.attitude = Angles{int16_t(-0x2000), 0, 0};  // 45 degrees down from 1000 up
    gun_fire_step(0, 1);
    gun_fire_step(1, 1);
    const DisplayObject52& r = dobj_ring[1];
    const ShellState s0 = gun_shell(&r);
    ASSERT_NE(int(s0.impact.z), GUN_NO_IMPACT);
    EXPECT_EQ(int(s0.impact.z), 0);
    EXPECT_EQ(int(s0.life), 0);  // about 1410 along the line, under a frame
    struct Step {
        uint8_t state;
        int shape;  // above the base
        bool in_impacts;
    } steps[] = {{GUN_FLASH, 85, true}, {GUN_FLASH, 85, false}, {GUN_PUFF, 86, false}, {GUN_PUFF, 86, false}};
    // The flash is in the impact list only on its first frame, so one shell counts against ground
    // units once, although it stays visible for four frames. The record is pinned to the ground
    // meanwhile, and the fifth update frees it.
    for (const Step& st : steps) {
        gun_update_shells();
        const ShellState s = gun_shell(&r);
        EXPECT_EQ(int(s.state), st.state);
        EXPECT_EQ(int(r.obj.shape), unit_shape_base + st.shape);
        bool listed = false;
        // Only the first gun_impact_count entries of the list are valid.
        for (int16_t i = 0; i < gun_impact_count; ++i) listed |= gun_shell_list[i] == &r;
        EXPECT_EQ(listed, st.in_impacts);
        EXPECT_EQ(int(r.obj.position.z), 0);
    }
    gun_update_shells();
    EXPECT_FALSE(r.obj.state_flags & DOBJ_IN_USE);
}

// With no free record the gun does not wait or drop shells but overwrites the ones after the
// cursor, 11 to 14. The step with the trigger off takes none, and record 15 stays untouched.
TEST_F(Cannon, AFullRingGivesTheOldestRecord) {
    start();
    for (DisplayObject52& r : dobj_ring) r.obj.state_flags |= DOBJ_IN_USE;
    dobj_ring_cursor = 10;
    gun_fire_step(0, 1);
    gun_fire_step(1, 1);
    for (int i = 11; i < 15; ++i) EXPECT_EQ(int(gun_shell(&dobj_ring[i]).state), GUN_FLYING) << i;
    EXPECT_EQ(int(gun_shell(&dobj_ring[15]).state), 0);
    EXPECT_EQ(dobj_ring_cursor, 14);
}

// Ground units fall only to impacts and air units only to shells in flight, so each kind is also
// tried with the wrong sort. Against the radius of 50 a shell 30 or 40 away hits and one 60 away
// misses.
TEST_F(Cannon, GroundUnitsByImpactsAirUnitsByFlyingShells) {
    start();
    struct Case {
        bool air;
        LVec3 unit_at;
        LVec3 shell_at;
        bool impact;
        int destroyed;
    } cases[] = {
        {false, {5000, 5000, 0}, {5030, 5000, 0}, true, 1},
        {false, {5000, 5000, 0}, {5030, 5000, 0}, false, 0},
        {false, {5000, 5000, 0}, {5060, 5000, 0}, true, 0},
        {true, {5000, 5000, 800}, {5000, 5040, 800}, false, 1},
        {true, {5000, 5000, 800}, {5000, 5040, 800}, true, 0},
    };
    for (const Case& c : cases) {
        // Each case loads a new mission, so the fixture is started again, the ring emptied and the
        // hooks bound before the shell is placed.
        again();
        load_with(c.air ? 0x11 : 0x10, c.air ? 10 : 0, c.unit_at, {0, 0, 1000});
        std::memset(dobj_ring, 0, sizeof dobj_ring);
        gun_bind_hooks();
        MissionObject* u = shown_unit(2, c.unit_at);
        DisplayObject52* r = &dobj_ring[5];
        r->obj.position = c.shell_at;
        gun_shell_list[0] = r;
        // The same list serves impacts and flying shells, and the two counts tell which sort the
        // record at its start is.
        gun_impact_count = c.impact ? 1 : 0;
        gun_flying_count = c.impact ? 0 : 1;
        const int16_t kills_before = sim_out.kills[type_category(u)];
        EXPECT_EQ(gun_shell_test_hook(u, c.air ? 0 : 1), c.destroyed) << c.air << c.impact;
        EXPECT_EQ((u->status & UNIT_DESTROYED) != 0, c.destroyed != 0);
        // The kill is compared as a difference, since the counter need not start at 0.
        EXPECT_EQ(sim_out.kills[type_category(u)] - kills_before, c.destroyed);
    }
}

}  // namespace
