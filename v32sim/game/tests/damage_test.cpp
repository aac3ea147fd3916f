/*
 * Tests the damage to the player's aircraft in two halves: hits lower the percentages in
 * dmg_percent, and each frame's flight step is then made worse according to them. Most tests write
 * the percentages directly and run frames through fly(), which passes the controls to
 * dmg_degrade_and_fly() and returns them as altered. The losses also go into the aircraft's
 * parameters and into dmg_degradation, which last from frame to frame, so a case that needs a
 * healthy aircraft calls SetUp() again. The first hit after dmg_reset() does no damage, and tests
 * of later hits have to spend it first.
 */
#include "v32sim/game/damage.h"

#include "v32sim/files/exchange.h"
#include "v32sim/world/random.h"
#include "v32sim/world/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// Owns the parameters, display object and matrix that the global flight_state points to while a
// test runs.
class Damage : public ::testing::Test {
protected:
    // Also called by the tests themselves to start a case afresh, so it must restore everything a
    // frame can change, including the parameters that damage has reduced.
    void SetUp() override {
        time_reset();
        // The random table and both of its indices go back to their start, which makes the counts
        // and shares in the tests below the same on each run.
        std::memcpy(random_table, random_table_initial, sizeof random_table);
        random_i = 24;
        random_j = 55;
        sim_in = SimInRecord{};
        inp_keyboard_steering = 0;
        // Without gravity the level aircraft is not pulled down, so the controls and the damage
        // are what the frames show.
        flight_gravity = 0;
        flight_distance_scale = 1024;
        dmg_reset();
        wload_drop_unfit_hook = nullptr;
        params = AircraftParams{};
        params.stall_alpha = 0x1000;
        params.lift_coeff = 1000;
        params.max_thrust = 500;
        params.roll_accel_out = 100;
        params.roll_accel_back = 100;
        params.roll_rate_max = 300;
        params.pitch_rate_max = 256;
        params.gear_height = 67;
        params.rotation_speed = 200;
        object = DisplayObject{};
        object.position = LVec3{0, 0, 20000};
        flight_init(&flight_state, &object, &params, &matrix, 0);
        flight_state.body_velocity = Vec3{0, 1000, 0};
        flight_state.world_velocity = Vec3{0, 1000, 0};
    }
    void TearDown() override {
        // flight_state still points at this fixture's members, which are about to be destroyed, so
        // the pointers are cleared.
        flight_state = FlightState{};
        sim_in = SimInRecord{};
        dmg_reset();
    }
    // Fills from index 0 and leaves the rest as they were, 100 after a reset. The order is left
    // and right wing, the two engines, left and right tail, fuselage: {4, 100} touches the wings
    // only, and a tail needs four values in front of it.
    void set(std::initializer_list<int16_t> percents) {
        int i = 0;
        for (int16_t p : percents) dmg_percent[i++] = p;
    }
    // One frame with the controls given; answers the altered controls.
    ControlInput fly(ControlInput c, int16_t* result = nullptr) {
        // Kept in the air and level whatever the controls did before.
        object.position = LVec3{0, 0, 20000};
        object.attitude = Angles{0, 0, 0};
        r3_build_matrix(&object.attitude, &matrix);
        // Both velocities are put back as well, so no frame inherits a turn or a loss of speed
        // from the one before. What does carry over is the damage state and the roll rate.
        flight_state.body_velocity = flight_state.world_velocity = Vec3{0, 1000, 0};
        const int16_t r = dmg_degrade_and_fly(&flight_state, &c);
        if (result) *result = r;
        return c;
    }

    AircraftParams params{};
    DisplayObject object{};
    Matrix matrix{};
};

TEST_F(Damage, TheFirstHitOfAMissionOnlyCounts) {
    int refreshed = 0;
    static int* counter;
    // The hook cannot capture, so it reaches the local count through a static pointer, which is
    // set anew on each run.
    counter = &refreshed;
    wload_drop_unfit_hook = [] { ++*counter; };
    dmg_apply(0, DMG_FUSELAGE);
    for (int16_t p : dmg_percent) EXPECT_EQ(p, 100);
    EXPECT_EQ(dmg_hit_count, 1);
    // The free hit does not call the hook either. From the second on, a hit both lowers the
    // percentage and calls it.
    EXPECT_EQ(refreshed, 0);
    dmg_apply(0, DMG_FUSELAGE);
    EXPECT_EQ(dmg_percent[DMG_FUSELAGE], 63);
    EXPECT_EQ(refreshed, 1);

    // Every later hit counts, the 256th and the 257th too.
    for (int n = 3; n <= 300; ++n) {
        // Restored before each hit, so 63 is expected every time and the fuselage does not sink to
        // 0 after three.
        dmg_percent[DMG_FUSELAGE] = 100;
        dmg_apply(0, DMG_FUSELAGE);
        ASSERT_EQ(dmg_percent[DMG_FUSELAGE], 63) << "hit " << n;
    }
    // The count stops at 255. If it wrapped to 0, the 257th hit would look like the first of a
    // mission and do no damage.
    EXPECT_EQ(dmg_hit_count, 255);
    // The next mission's first hit only counts again.
    dmg_reset();
    dmg_apply(0, DMG_FUSELAGE);
    EXPECT_EQ(dmg_percent[DMG_FUSELAGE], 100);
}

TEST_F(Damage, AHitRemovesStrengthTimes100OverArmourNeverBelow0) {
    struct Case {
        const char* label;
        int16_t weapon, system, hits, left;
    } cases[] = {
        {"strength 3 on the fuselage (armour 8): 37", 0, DMG_FUSELAGE, 1, 63},
        {"strength 3 on a wing (armour 5): 60", 3, DMG_LEFT_WING, 1, 40},
        {"strength 4 on a wing: 80", 1, DMG_RIGHT_WING, 1, 20},
        {"the gun, strength 2, on an engine (armour 3): 66", 5, DMG_RIGHT_ENGINE, 1, 34},
        {"strength 2 on a tail: 66", 2, DMG_LEFT_TAIL, 1, 34},
        {"two strength-4 hits on a wing: 0, not -60", 1, DMG_LEFT_WING, 2, 0},
        {"three: still 0", 1, DMG_LEFT_WING, 3, 0},
    };
    for (const Case& c : cases) {
        dmg_reset();
        // Spends the hit that only counts, so that all of c.hits take effect.
        dmg_apply(0, 0);
        for (int i = 0; i < c.hits; ++i) dmg_apply(c.weapon, c.system);
        // The quotient is cut to a whole number before it is subtracted: 200 / 3 gives 66 and
        // leaves 34. The other six systems must stay at 100.
        for (int s = 0; s < DMG_SYSTEMS; ++s) EXPECT_EQ(dmg_percent[s], s == c.system ? c.left : 100) << c.label;
    }
}

TEST_F(Damage, InvulnerableIsSimInsInvulnerableWordNotThePlayMode) {
    // Spends the free first hit, so the two hits after it are stopped by the invulnerable word
    // alone.
    dmg_apply(0, DMG_FUSELAGE);
    sim_in.invulnerable = 1;
    dmg_apply(0, DMG_FUSELAGE);
    dmg_apply(1, DMG_LEFT_WING);
    for (int16_t p : dmg_percent) EXPECT_EQ(p, 100);
    sim_in.invulnerable = 0;
    sim_in.play_mode = 1;
    dmg_apply(0, DMG_FUSELAGE);
    // 63 also shows that the hits taken while invulnerable were dropped and not saved up.
    EXPECT_EQ(dmg_percent[DMG_FUSELAGE], 63);
}

TEST_F(Damage, RandomSystemsNeverRepeatAndTheFuselageIsHitMost) {
    int count[DMG_SYSTEMS] = {};
    // Starts from the stored system, so even the first draw is checked against its predecessor.
    int16_t last = dmg_last_system;
    for (int i = 0; i < 10000; ++i) {
        const int16_t s = dmg_random_system();
        ASSERT_GE(s, 0);
        ASSERT_LT(s, DMG_SYSTEMS);
        ASSERT_NE(s, last) << "draw " << i;
        EXPECT_EQ(dmg_last_system, s);
        last = s;
        ++count[s];
    }
    for (int s = 0; s < DMG_FUSELAGE; ++s) {
        // An even spread over seven systems would give about 1430 each. 500 is a loose floor that
        // only catches a system that is hardly ever chosen.
        EXPECT_GT(count[s], 500) << "system " << s;
        EXPECT_GT(count[DMG_FUSELAGE], count[s]) << "system " << s;
    }
}

// A wing counts as damaged below 50. One damaged wing gives pulses of a fixed sign, +120 for the
// right and -120 for the left, and with both damaged each pulse is weaker and may go either way or
// be 0.
TEST_F(Damage, RollPulsesFollowTheDamagedWing) {
    struct Case {
        const char* label;
        int16_t left, right;
        std::set<int16_t> values;
    } cases[] = {
        {"only the right wing below 50", 100, 49, {120}},
        {"only the left wing", 49, 60, {-120}},
        {"both wings", 40, 45, {-60, 0, 60}},
    };
    for (const Case& c : cases) {
        SetUp();
        set({c.left, c.right});
        std::set<int16_t> values, sticks;
        int pulses = 0;
        for (int i = 0; i < 600; ++i) {
            const ControlInput out = fly({0, 0, 0, 0});
            if (dmg_degradation.roll.on) values.insert(dmg_degradation.roll.value);
            // With the stick centred, replacing it and adding to it give the same value, so what
            // comes out must be one of the pulse values. A pulse of 0 cannot be seen here and is
            // not counted.
            if (out.stick_x != 0) {
                sticks.insert(out.stick_x);
                ++pulses;
            }
        }
        EXPECT_EQ(values, c.values) << c.label;
        for (int16_t s : sticks) EXPECT_TRUE(c.values.count(s)) << c.label << ": stick " << s;
        // The count is of frames, not of separate pulses, since a pulse may last for several.
        EXPECT_GT(pulses, 50) << c.label;
        EXPECT_EQ(dmg_degradation.pitch.on, 0) << c.label;
    }

    // Without wing damage below 50 nothing changes.
    SetUp();
    set({50, 50});
    // 50 itself is still healthy: the stick passes unchanged and no countdown to a pulse is
    // started.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(fly({30, -20, 1, 200}).stick_x, 30);
    EXPECT_EQ(dmg_degradation.roll.on, 0);
    EXPECT_EQ(dmg_degradation.roll.countdown, 0);
}

TEST_F(Damage, ThePulseReplacesTheStickWithTheHealthyAveragesChance) {
    // Right wing at 49, left at 100: the average 74 replaces the stick in
    // about 74 % of the pulse frames, and otherwise adds 120 to it.
    set({100, 49});
    int replaced = 0, added = 0;
    for (int i = 0; i < 3000; ++i) {
        const int16_t s = fly({-200, 0, 0, 0}).stick_x;
        if (s == 120) ++replaced;
        else if (s == -80) ++added;
        else {
            EXPECT_EQ(s, -200);
        }
    }
    // Frames without a pulse are left out, as the chance applies only while one is on. The bounds
    // leave 8 points on either side of 74 %.
    const double share = double(replaced) / (replaced + added);
    EXPECT_GT(share, 0.66);
    EXPECT_LT(share, 0.82);
    // A sum past full stick is limited.
    SetUp();
    set({100, 49});
    for (int i = 0; i < 300; ++i) {
        const int16_t s = fly({200, 0, 0, 0}).stick_x;
        // 200 + 120 would be 320, beyond the full deflection of 256, so the added case reads 256.
        EXPECT_TRUE(s == 200 || s == 120 || s == 256) << s;
    }
}

TEST_F(Damage, PitchPulsesBelow30OnATail) {
    set({100, 100, 100, 100, 29, 100});
    std::set<int16_t> values;
    for (int i = 0; i < 600; ++i) {
        const ControlInput out = fly({0, 0, 0, 0});
        if (dmg_degradation.pitch.on) values.insert(dmg_degradation.pitch.value);
        EXPECT_TRUE(out.stick_y == 0 || out.stick_y == 60 || out.stick_y == -60) << out.stick_y;
        EXPECT_EQ(out.stick_x, 0);
    }
    EXPECT_EQ(values, (std::set<int16_t>{-60, 0, 60}));
    SetUp();
    set({100, 100, 100, 100, 30, 30});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(fly({0, 0, 0, 0}).stick_y, 0);
}

// The average decides and not the weaker tail: 30 and 50 make 40 and still steer, although one of
// them is below the limit.
TEST_F(Damage, TheRudderDiesWhenTheTailsAverageBelow40) {
    // The rule, not the old note that 35 % on both tails still steers.
    struct Case {
        const char* label;
        int16_t left, right, rudder;
    } cases[] = {
        {"average 39", 39, 39, 0},
        {"average 39 from 38 and 40", 38, 40, 0},
        {"both at 35", 35, 35, 0},
        {"average 40", 40, 40, 1},
        {"average 40 from 30 and 50", 30, 50, 1},
        {"healthy", 100, 100, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        set({100, 100, 100, 100, c.left, c.right});
        EXPECT_EQ(fly({0, 0, 1, 0}).rudder, c.rudder) << c.label;
    }
}

// The limit lies between 4 and 5. A wing at 4 is enough with the other at 100, while 5 on both
// engines, on a wing or on the fuselage still flies.
TEST_F(Damage, CriticalDamageDepartsTheAircraftEveryFrame) {
    struct Case {
        const char* label;
        std::initializer_list<int16_t> percents;
        int16_t result;
    } cases[] = {
        {"engines at 4 % each", {100, 100, 4, 4}, 2},
        {"engines 5 + 5", {100, 100, 5, 5}, 0},
        {"engines 9 + 0", {100, 100, 9, 0}, 2},
        {"fuselage at 4", {100, 100, 100, 100, 100, 100, 4}, 2},
        {"fuselage at 5", {100, 100, 100, 100, 100, 100, 5}, 0},
        {"left wing at 4", {4, 100}, 2},
        {"right wing at 5", {100, 5}, 0},
        {"tails 4 + 5", {100, 100, 100, 100, 4, 5}, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        // One step a frame: the step sees the departure set before it (of
        // two steps, the second flies again unless the aircraft is stalled).
        time_set_scale(200);
        set(c.percents);
        for (int i = 0; i < 5; ++i) {
            // A value that no case expects, so a result that was never written would show.
            int16_t result = -1;
            fly({256, 0, 0, 256}, &result);
            EXPECT_EQ(result, c.result) << c.label << ", frame " << i;
        }
        // Still 3000 after five frames, so the value is set and not added or multiplied again each
        // frame.
        EXPECT_EQ(+params.roll_accel_out, c.result ? 3000 : 100) << c.label;
        if (c.result) {
            // The stick is held fully over in all five frames, so a rate of 0 means that the
            // controls no longer reach the roll.
            EXPECT_EQ(flight_state.roll_rate, 0) << c.label << ": departed before the step";
        } else {
            EXPECT_GT(flight_state.roll_rate, 0) << c.label;
        }
    }
}

// A new low of the average multiplies what is left, not the healthy value: lift goes 1000 * 80 % =
// 800 and then 800 * 60 % = 480, not 600. Thrust goes 450 and then 450 * 80 % = 360. The steps run
// without a SetUp() between them, since each builds on the last.
TEST_F(Damage, LiftAndThrustLossesCompound) {
    struct Step {
        int16_t left, right, engine;
        int16_t lift, thrust;
    } steps[] = {
        {100, 100, 100, 1000, 500},
        {80, 80, 90, 800, 450},
        {60, 60, 90, 480, 450},
        {70, 70, 100, 480, 450},   // a rise changes nothing
        {50, 70, 80, 480, 360},    // the same wing average
    };
    for (const Step& s : steps) {
        set({s.left, s.right, s.engine, s.engine});
        fly({0, 0, 0, 0});
        EXPECT_EQ(+params.lift_coeff, s.lift) << s.left;
        EXPECT_EQ(+params.max_thrust, s.thrust) << s.left;
    }
    // The lowest average applied so far is kept for each pair. Only a value below it costs
    // anything more, so holding the same damage over many frames does not drain the lift.
    EXPECT_EQ(dmg_degradation.wing_applied, 60);
    EXPECT_EQ(dmg_degradation.engine_applied, 80);
}

TEST_F(Damage, StateBytesSelectTheDamagedLooks) {
    // The aircraft's counters in the data segment.
    constexpr uint16_t at = 0x0300;
    object.anim_counters = at;
    // The filler shows which bytes are written: seven, one for each system, with the eighth left
    // at 0xEE.
    std::memset(&sys_data_segment[at], 0xEE, 8);
    set({65, 33, 32, 66, 49, 50, 0});
    dmg_update_states();
    // Wings and engines have three looks: 0 from 66 up, 1 from 33 to 65 and 2 below 33. Tails and
    // fuselage change once, below 50, so a fuselage at 0 still gives 1.
    const uint8_t expected[8] = {1, 1, 2, 0, 1, 0, 1, 0xEE};
    EXPECT_EQ(std::memcmp(&sys_data_segment[at], expected, 8), 0);

    // A hit updates them.
    dmg_reset();
    dmg_apply(0, 0);
    dmg_apply(1, DMG_LEFT_WING);
    // Strength 4 leaves the wing at 20, which is below 33, without a call of dmg_update_states()
    // here.
    EXPECT_EQ(sys_data_segment[at], 2);
    EXPECT_EQ(sys_data_segment[at + 1], 0);
    // The data segment is global and SetUp() does not clear it, so the bytes are put back for the
    // tests that follow.
    std::memset(&sys_data_segment[at], 0, 8);
}

TEST_F(Damage, HitVectorsInWorldAxesInOneSharedVector) {
    // Angles are 16-bit with a full circle of 0x10000, so 0x4000 is a quarter turn.
    object.attitude = Angles{0, 0, 0x4000};
    r3_build_matrix(&object.attitude, &matrix);
    Vec3* left = dmg_vector(DMG_LEFT_WING);
    EXPECT_EQ(+left->x, 0);
    EXPECT_EQ(+left->y, -125) << "heading 90 degrees: the left wing points along -y";
    EXPECT_EQ(+left->z, 0);
    // This call overwrites what left points to, which is why the wing's values were checked first.
    // A caller that needs two vectors has to copy one.
    Vec3* engine = dmg_vector(DMG_RIGHT_ENGINE);
    EXPECT_EQ(engine, left) << "one shared vector";
    EXPECT_EQ(+engine->x, 25);
    EXPECT_EQ(+engine->y, 25);
    EXPECT_EQ(+engine->z, 25);
    EXPECT_EQ(+dmg_vector(DMG_FUSELAGE)->y, 0);
}

}  // namespace
