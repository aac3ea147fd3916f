// The attack behaviour of units on builder missions: the target choice,
// the attack runs of tanks, helicopters and jets, the missile units'
// locks and the missile sites' missiles.
#include "unit_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tools::MissionDesc;
using v32test::UnitTest;

// These tests load a small mission with the attacker as unit 2 and its targets from unit 3 on.
// They then either call the atk_ functions directly on unit_current or let run() step the whole
// unit update frame by frame. Chance is controlled by draws(), which sets the next random numbers,
// and by drawn_since(), which counts the numbers used since a saved random_j. Missiles at the
// player go to a hook that notes frame_now in launches. Shots, movement and status are set after
// load(), on the live units.
std::vector<int> launches;  // frames of the missiles at the player
int frame_now;

class Attack : public UnitTest {
protected:
    // The recording hook goes in after atk_bind_hooks, so it stands whatever that call binds. Both
    // recorders are cleared here, as they outlive a single test.
    void reset() override {
        UnitTest::reset();
        atk_bind_hooks();
        launches.clear();
        frame_now = 0;
        npc_launch_at_player_hook = [](MissionObject*, uint8_t) -> int16_t {
            launches.push_back(frame_now);
            return 1;
        };
    }
    // Unit 2 the attacker with a route of no waypoints listing the
    // targets; the player at the point given.
    static MissionDesc attacker(uint8_t kind, uint8_t type, uint8_t status, int16_t cruise, LVec3 at,
                                const std::vector<uint16_t>& targets, LVec3 me = {900000, 0, 0}) {
        // The index in m.units is the unit number: 1 is the player, the attacker becomes 2, and
        // what a test pushes afterwards is 3, 4 and so on. The target list holds these same
        // numbers. The player is 900000 away by default and so plays no part unless a test moves
        // him.
        MissionDesc m = mission();
        m.units[1].x = me.x;
        m.units[1].y = me.y;
        m.units[1].z = me.z;
        m.units.push_back({kind, type, 0, status, 1, 0, 0, cruise, at.x, at.y, at.z});
        m.route_targets = targets;
        m.routes.push_back({0, 0, uint8_t(targets.size()), 0, 0});
        m.route_plans.push_back({1, 0, 0});
        return m;
    }
    // frame_now moves on after the update, so a launch in the very first update is noted as frame
    // 0.
    static void run(int n) {
        for (int i = 0; i < n; ++i) {
            unit_update_all();
            ++unit_frame_count;
            ++frame_now;
        }
    }
};

// Scale 256 is normal time and 512 doubles the distance covered in a frame: at speed 100 a missile
// then reaches 200, so 150 hits and 201 does not. A missile of speed 0 never hits, not even at
// distance 0. The last case leaves the scale at 256.
TEST_F(Attack, AMissileHitsWithinItsSpeedAndNeverFromFourTimesIt) {
    struct Case {
        int32_t distance;
        int16_t speed, scale, hit;
    } cases[] = {{400, 100, 256, 0}, {399, 100, 256, 0}, {100, 100, 256, 1}, {101, 100, 256, 0},
                 {150, 100, 512, 1}, {201, 100, 512, 0}, {0, 0, 256, 0}};
    for (const Case& c : cases) {
        time_set_scale(c.scale);
        EXPECT_EQ(atk_missile_hit(c.distance, c.speed), c.hit) << c.distance << " " << c.scale;
    }
}

// Reload times are in 256ths of a frame. Numbers past the end of a table, such as 12 or 99, give 0
// instead of reading beyond it.
TEST_F(Attack, TheTablesAreScaledOnceAndTheTimerCountsDown) {
    EXPECT_EQ(atk_reload(1), 24 * 256);
    EXPECT_EQ(atk_reload(11), 12 * 256);
    EXPECT_EQ(atk_reload(12), 0);
    EXPECT_EQ(atk_reload(99), 0);
    // A further call must change nothing, or the 48 frames read next would be scaled twice.
    atk_scale_table();
    EXPECT_EQ(atk_reload(4), 48 * 256);
    EXPECT_EQ(atk_range_max(9), 1639);
    EXPECT_EQ(atk_range_max(10), 0);
    EXPECT_EQ(atk_lock_initial(5), 18);
    EXPECT_EQ(atk_lock_initial(8), 0);
    MissionObject u{};
    unit_current = &u;
    atk_set_timer(3);
    // Counts the calls that answer "not yet": eighteen of them, and the nineteenth reports the
    // reload done.
    int ticks = 0;
    while (!atk_reload_tick()) ++ticks;
    EXPECT_EQ(ticks, 18);
}

TEST_F(Attack, WeaponsHoldMeansNoAttackUntilStopped) {
    MissionDesc m = attacker(0x10, 0, 0x40, 10, {0, 0, 0}, {3});
    m.units.push_back({0x08, 28, 0, 0x40, 1, 0, 0, 0, 1000, 0, 0});
    load(m);
    unit(2)->shots = 5;
    unit(2)->movement = 4;  // moving, weapons hold (status bit 3 clear)
    unit_current = unit(2);
    EXPECT_EQ(atk_patrol(1), 0);
    unit(2)->status |= UNIT_WEAPONS_FREE;
    // The result 2 means an attack begun with a newly taken target, 1 an attack going on, 0 none.
    // Beginning replaces the moving bit 4 by the attack bit 8.
    EXPECT_EQ(atk_patrol(1), 2);
    EXPECT_EQ(unit(2)->movement, 8);
    EXPECT_EQ(atk_patrol(1), 1);
    unit(2)->status &= uint8_t(~UNIT_WEAPONS_FREE);
    // A stopped unit attacks even with weapons on hold, so the status bit is cleared again before
    // this.
    unit(2)->movement = 1;
    EXPECT_EQ(atk_patrol(0), 2);
    EXPECT_EQ(unit(2)->movement, 9);  // the stopped bit kept
    EXPECT_EQ(unit(2)->timer, 24 * 256);
    EXPECT_EQ(unit(2)->target, sys_near_offset(unit(3)));
    // Out of its kind's range (8000) or without shots: none.
    unit(2)->movement = 1;
    unit(3)->position.x = 8000;
    EXPECT_EQ(atk_patrol(1), 0);
    // Back inside the range by one, so that the missing shots are the only reason left for the 0.
    unit(3)->position.x = 7999;
    unit(2)->shots = 0;
    EXPECT_EQ(atk_patrol(1), 0);
}

// The list is walked forward from target_list_pos. Unit 3 is destroyed, so 4 is taken at position
// 1 and kept while it lives. A doomed unit counts as gone although it is not destroyed yet, which
// moves the choice on to 5.
TEST_F(Attack, TheTargetListSkipsTheDeadAndTheDoomed) {
    MissionDesc m = attacker(0x10, 0, 0x40, 10, {0, 0, 0}, {3, 4, 5, 77});
    for (int i = 0; i < 3; ++i) m.units.push_back({0x08, 28, 0, 0x40, 1, 0, 0, 0, 1000, 0, 0});
    load(m);
    unit_current = unit(2);
    unit(3)->status |= UNIT_DESTROYED;
    EXPECT_EQ(atk_next_target(), 2);
    EXPECT_EQ(unit(2)->target, sys_near_offset(unit(4)));
    EXPECT_EQ(unit(2)->target_list_pos, 1);
    EXPECT_EQ(atk_next_target(), 1);
    unit(4)->status |= UNIT_DOOMED;
    EXPECT_EQ(atk_next_target(), 2);
    EXPECT_EQ(unit(2)->target, sys_near_offset(unit(5)));
    unit(5)->status |= UNIT_DESTROYED;
    EXPECT_EQ(atk_next_target(), 0);  // 77 is no unit: none
}

TEST_F(Attack, ATankDrivesUpAndFiresItsGunEvery24Frames) {
    // The target a helicopter on the ground: the tank's gun never hits it.
    MissionDesc m = attacker(0x10, 0, 0x40, 20, {0, 0, 0}, {3});
    // The tank covers 20 a frame, so after three frames the distance has shrunk from 2520 to 2460,
    // still just out of the gun's reach.
    m.units.push_back({0x01, 47, 0, 0x40, 1, 0, 0, 0, 0, 2460 + 20 * 3, 0});
    load(m);
    unit(2)->shots = 3;
    std::vector<int> shots_at;
    int32_t fired_at_least = 1 << 30;
    for (int f = 0; f < 130; ++f) {
        // A shot is seen by its random number: each one rolls for a hit, and nothing else here
        // draws. The target can't be hit, so the attack goes on and the interval can be measured.
        const uint16_t j = random_j;
        run(1);
        if (drawn_since(j)) {
            shots_at.push_back(f);
            const LVec3 a = unit(2)->position, b = unit(3)->position;
            const int32_t d = fx_dist2d(&a, &b);
            if (d < fired_at_least) fired_at_least = d;
        }
        if (f == 2) {
            EXPECT_TRUE(shots_at.empty());  // still 2460 or more away
        }
    }
    ASSERT_GE(shots_at.size(), 4u);
    for (size_t i = 1; i < shots_at.size(); ++i) EXPECT_EQ(shots_at[i] - shots_at[i - 1], 24) << i;
    EXPECT_LT(fired_at_least, 2459);
    EXPECT_EQ(unit(2)->shots, 3);  // the gun uses up nothing
    EXPECT_EQ(unit(2)->movement & 8, 8);
}

TEST_F(Attack, AHitEndsTheTanksAttack) {
    MissionDesc m = attacker(0x10, 0, 0x40, 20, {0, 0, 0}, {3});
    m.units.push_back({0x08, 28, 0, 0x40, 1, 0, 0, 0, 0, 2000, 0});
    load(m);
    unit(2)->shots = 1;
    // A draw of 0 is the lowest roll and makes the first shot a hit. The target is in range from
    // the start, so two frames are enough.
    draws({0});
    // The hit only dooms the truck at first; the destroyed bit follows within the next twenty
    // frames.
    run(2);
    EXPECT_TRUE(unit(3)->status & UNIT_DOOMED);
    EXPECT_EQ(unit(2)->movement, 1);  // back to its (empty) route: stopped
    run(20);
    EXPECT_TRUE(unit(3)->status & UNIT_DESTROYED);
}

TEST_F(Attack, AnSA6LocksInTwoFramesAndFiresWhenItsReloadRunsOut) {
    struct Case {
        int32_t height;
        bool ecm;
        int lock_frames;  // -1 never
    } cases[] = {{800, false, 2}, {800, true, 24}, {500, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height * 10 + c.ecm);
        launches.clear();
        frame_now = 0;
        unit_frame_count = 0;
        ecm_pod_hook = nullptr;
        // The hook outlasts a case, so it is cleared above before each one and set only where
        // wanted. The last case leaves it null.
        if (c.ecm) ecm_pod_hook = []() -> int16_t { return 1; };
        MissionDesc m = attacker(0x16, 6, 0x42, 0, {10000, 0, 0}, {}, {0, 0, c.height});
        load(m);
        int locked = -1;
        for (int f = 0; f < 100; ++f) {
            run(1);
            ASSERT_NE(unit(2)->display_object, UNIT_NO_OBJECT);
            // The countdown is kept by display object, not by unit number, which is why the unit
            // must have an object before it is read. The first frame with 0 is kept, counted from
            // 1.
            if (locked < 0 && unit_lock_countdown[unit(2)->display_object] == 0) locked = f + 1;
        }
        EXPECT_EQ(locked, c.lock_frames);
        if (c.lock_frames < 0) {
            EXPECT_TRUE(launches.empty());
        } else {
            // The first reload (48 frames), then the weapon's own (24).
            ASSERT_GE(launches.size(), 3u);
            // Both lock times, 2 and 24 frames, are shorter than the first reload, so the jammer
            // does not delay this launch.
            EXPECT_EQ(launches[0], 48);
            EXPECT_EQ(launches[1], 48 + 25);
        }
        snario_free();
    }
}

TEST_F(Attack, AMissileUnitAttacksTheNearestUnitOfTheOtherSide) {
    MissionDesc m = attacker(0x16, 6, 0x42, 0, {0, 0, 0}, {});
    m.units.push_back({0x04, 33, 0, 0x40, 1, 0, 0, 0, 5000, 0, 500});  // an A-6, in range
    m.units.push_back({0x04, 33, 0, 0x40, 1, 0, 0, 0, 3000, 0, 500});  // nearer
    m.units.push_back({0x04, 33, 0, 0x40, 1, 0, 0, 0, 1000, 0, 500});  // nearer still, not a target
    // Unit 5 would win by distance, 1000 against 3000 and 5000, but the flag takes it out of the
    // choice. The 99 in the list below is no unit and is passed over.
    m.units[5].mission_flags = UNIT_NOT_TARGET;
    m.friendly_targets = {3, 4, 5, 99};
    load(m);
    draws({0, 0});  // the off-screen chance, then the hit
    unit_current = unit(2);
    atk_missile_unit();
    EXPECT_TRUE(unit(4)->status & UNIT_DOOMED);
    EXPECT_FALSE(unit(3)->status & UNIT_DOOMED);
    EXPECT_EQ(npc_hit_count, 1);
    // Not a missile class: nothing at all.
    unit(2)->type = 0;
    // With type 0 the function must return before it rolls anything, so not one random number may
    // be used.
    const uint16_t j = random_j;
    atk_missile_unit();
    EXPECT_EQ(drawn_since(j), 0);
}

TEST_F(Attack, AJetAttackingThePlayerBreaksAwayAndComesBack) {
    MissionDesc m = attacker(0x14, 26, 0x48, 400, {0, 15000, 1000}, {1}, {0, 0, 1000});
    load(m);
    unit(2)->shots = 100;
    // Angles are 16 bits for the full circle, so 0x8000 is half a turn.
    unit(2)->attitude.heading = int16_t(0x8000);  // toward the player
    std::vector<uint8_t> phases;
    std::vector<int32_t> at;
    for (int f = 0; f < 300; ++f) {
        run(1);
        const uint8_t p = atk_phase(unit(2));
        // Only changes of phase are kept, each with the horizontal distance at that moment. Phase
        // 8 is the run in and 9 the break away: the jet turns off below 3279 and comes back beyond
        // 13119. The gap between the two keeps it from switching to and fro.
        if (phases.empty() || phases.back() != p) {
            phases.push_back(p);
            at.push_back(route_horizontal);
        }
    }
    ASSERT_GE(phases.size(), 4u);
    // An attack on the player sets bit 16, one on another unit bit 8.
    EXPECT_EQ(unit(2)->movement & 16, 16);
    EXPECT_EQ(phases[0], 8);
    for (size_t i = 1; i < phases.size(); ++i) {
        if (phases[i] == 9) {
            EXPECT_LT(at[i], 3279) << i;
        } else {
            EXPECT_GT(at[i], 13119) << i;
        }
    }
    EXPECT_FALSE(launches.empty());
}

TEST_F(Attack, AGroundedHelicopterTakesOffFirst) {
    MissionDesc m = attacker(0x11, 10, 0x40, 80, {0, 0, 0}, {3});
    m.units.push_back({0x08, 28, 0, 0x40, 1, 0, 0, 0, 0, 5000, 0});
    load(m);
    unit(2)->shots = 4;
    std::vector<int32_t> heights;
    // It climbs 10 a frame and leaves phase 3 at 66 or higher, so 60 is not enough and 70 is. The
    // limit of 12 frames ends the loop if it never rises.
    for (int f = 0; f < 12 && unit(2)->position.z < 66; ++f) {
        run(1);
        EXPECT_EQ(atk_phase(unit(2)), unit(2)->position.z >= 66 ? 0 : 3);
        heights.push_back(unit(2)->position.z);
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70}));
    run(1);
    EXPECT_EQ(atk_phase(unit(2)), 2);  // up and far: the missile run
    // Against an air target it stays in phases 4 and 5.
    MissionDesc a = attacker(0x11, 10, 0x40, 80, {0, 0, 100}, {3});
    a.units.push_back({0x04, 33, 0, 0x40, 1, 0, 0, 0, 0, 5000, 100});
    snario_free();
    load(a);
    unit(2)->shots = 4;
    run(100);
    EXPECT_EQ(atk_phase(unit(2)), 5);
    EXPECT_EQ(unit(2)->shots, 4);
    EXPECT_EQ(unit(2)->movement & 8, 8);
}

TEST_F(Attack, ASiteMissileKillsAtLaunchClimbsAndHomes) {
    struct Case {
        // The ceiling is 2000 for 8000, a quarter of the distance; a quarter of 200000 would be
        // 50000, but it is held at 30000.
        int32_t distance, ceiling;
    } cases[] = {{8000, 2000}, {200000, 30000}};
    for (const Case& c : cases) {
        MissionDesc m = attacker(0x16, 6, 0x40, 0, {0, 0, 0}, {3});
        m.units[2].mission_flags = UNIT_SITE_MISSILE;
        m.units.push_back({0x04, 33, 0, 0x40, 1, 0, 0, 0, 0, c.distance, 0});
        load(m);
        unit_current = unit(2);
        // The target is destroyed at the launch itself; the missile's flight afterwards is only
        // shown.
        atk_launch_missile();
        EXPECT_TRUE(unit(3)->status & UNIT_DESTROYED);
        const EnemyMissile& e = atk_missiles[0];
        ASSERT_TRUE(e.obj.state_flags & DOBJ_IN_USE);
        EXPECT_EQ(e.ceiling, c.ceiling);
        EXPECT_EQ(+e.obj.shape, 1075);
        // A second launch finds no living target.
        atk_launch_missile();
        EXPECT_FALSE(atk_missiles[1].obj.state_flags & DOBJ_IN_USE);
        atk_update_missiles();
        EXPECT_EQ(+e.obj.attitude.pitch, fx_acos(0x2000));  // 60 degrees at the start
        int f = 0;
        // State 1 is the climb, 2 the homing and 0 the end, when the record is free again. The
        // frame limits keep a missile that never arrives from hanging the test; f runs on through
        // both loops.
        while (e.state == 1 && f < 400) {
            atk_update_missiles();
            ++f;
        }
        EXPECT_EQ(e.state, 2);
        EXPECT_GE(e.obj.position.z, c.ceiling * 99 / 100);
        while (e.state == 2 && f < 1000) {
            atk_update_missiles();
            ++f;
        }
        EXPECT_EQ(e.state, 0);
        EXPECT_FALSE(e.obj.state_flags & DOBJ_IN_USE);
        EXPECT_EQ(unit_destroy(unit(3)), 0);  // already counted
        snario_free();
        wpn_reset();
    }
}

}  // namespace
