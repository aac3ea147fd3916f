// The player's stations: the lock and its tests, the bomb solution, the
// release, the flights of missiles, bombs and the Durandal, the blast and
// its test in the unit update, and the station's name.
#include "arms_fixture.h"

#include "v32sim/game/playerw.h"
#include "tools/v32sim/font_writer.h"
#include "v32sim/engine/font.h"
#include "v32sim/world/views.h"

#include <gtest/gtest.h>

namespace {

using v32test::ArmsTest;
using v32test::store_stock;

// Follows the player's weapons from the choice of a station through lock, release, flight and
// blast, and then the view that rides a weapon and the station's name on the screen. A test places
// one target with range, locks it with lock_on or by setting the globals, launches, and steps
// wpn_update_all until the slot in wpn_table is free. The lock, the blast, the bomb solution and
// the markers are globals, so the loops call again() before each case. Random draws are fixed with
// draws(), which has to come before the call that rolls.
MissionObject* shown_target;
int sound_of_release;

// Unit type numbers, passed to range together with a kind byte.
constexpr uint8_t TANK = 0, HELICOPTER = 10, AIRSTRIP = 58, RUNWAY = 78, BASE = 76;

// Base of the tests below, with the target display and the sound player replaced by hooks: the
// lock takes whatever shown_target points at, and null means that nothing is displayed.
class PlayerWeapons : public ArmsTest {
protected:
    void reset() override {
        ArmsTest::reset();
        pw_reset();
        pw_bind_hooks();
        shown_target = nullptr;
        sound_of_release = 0;
        // Both hooks are set after pw_bind_hooks, so whatever that call binds, these are the ones
        // in force during a test.
        tad_target_hook = [] { return shown_target; };
        sfx_play_hook = [](int16_t effect, const LVec3* at) -> int16_t {
            // Only a sound without a position is kept. The release is such a sound; one played at
            // a point in the world does not overwrite it.
            if (!at) sound_of_release = effect;
            return 1;
        };
        view_state.callback = nullptr;
    }
    // Takes out the hook and the view callback before the base class shuts down.
    void halt() override {
        tad_target_hook = nullptr;
        view_state.callback = nullptr;
        ArmsTest::halt();
    }
    // The tests choose the view by the callback alone: null is the cockpit, and a set callback is
    // an outside view.
    static void outside() { view_state.callback = view_copy_eye; }
    static void cockpit() { view_state.callback = nullptr; }
    // The aircraft at me flying v a frame; unit 2 of the type at the
    // target point, shown on the target display.
    MissionObject* range(uint8_t kind, uint8_t type, LVec3 at, LVec3 me, Vec3 v) {
        load_with(kind, type, at, me);
        // Entries 3 to 5 are the aircraft's velocity per frame as x, y and z. The bomb solution
        // divides the distance by the horizontal part, so this must be set before the lock is
        // tested.
        flight_state.scaled[3] = v.x;
        flight_state.scaled[4] = v.y;
        flight_state.scaled[5] = v.z;
        shown_target = unit(2);
        // Everything is emptied first, so that the stations alone have stock, three each; a test
        // that wants an empty station clears it after range.
        for (int16_t& s : store_stock) s = 0;
        for (int s = 0; s < PW_STATIONS; ++s) store_stock[s] = 3;
        return unit(2);
    }
    void lock_on(uint8_t station) {
        // The cockpit view comes first because pw_select_station refuses in any other. Selecting
        // drops the old lock, and the update then takes the target from the display.
        cockpit();
        pw_select_station(station);
        pw_update_lock();
    }
    // Frames of the weapons until the slot is free (at most n); how many.
    static int fly(const WeaponSlot* s, int n) {
        // A result equal to n means the limit was reached, not that the slot came free, so callers
        // compare it with their limit or check WPN_IN_USE.
        int f = 0;
        while ((s->flags & WPN_IN_USE) && f < n) {
            wpn_update_all();
            ++f;
        }
        return f;
    }
};

TEST_F(PlayerWeapons, AStationIsChosenOnlyInTheCockpitView) {
    range(0x10, TANK, {0, 5000, 0}, {0, 0, 1000}, {0, 300, 0});
    pw_station = 0;
    pw_lock_timer = 100;
    pw_target = unit(2);
    outside();
    EXPECT_EQ(pw_select_station(2), 0);
    EXPECT_EQ(pw_station, 0);
    cockpit();
    // Choosing the station already in use is refused too and leaves the timer at 100. Only a real
    // change clears the timer and the target.
    EXPECT_EQ(pw_select_station(0), 0);
    EXPECT_EQ(pw_lock_timer, 100);
    EXPECT_EQ(pw_select_station(2), 1);
    EXPECT_EQ(pw_station, 2);
    EXPECT_EQ(pw_lock_timer, 0);
    EXPECT_EQ(pw_target, nullptr);
}

// Station and target are set directly, so pw_can_lock is asked without regard to view or stock.
// The aircraft is 1000 up throughout, yet 19 is too near and 20 is not: the range is measured over
// the ground. Both ends of the Maverick's range, 20 and 50000, are allowed.
TEST_F(PlayerWeapons, WhatEachStationLocks) {
    struct Case {
        const char* what;
        uint8_t station, kind, type;
        LVec3 at;
        int16_t lockable;
    } cases[] = {
        {"Sidewinder, helicopter on the ground", PW_SIDEWINDER, 0x11, HELICOPTER, {0, 5000, 0}, 0},
        {"Sidewinder, helicopter flying", PW_SIDEWINDER, 0x11, HELICOPTER, {0, 5000, 400}, 1},
        {"Maverick, helicopter on the ground", PW_MAVERICK, 0x11, HELICOPTER, {0, 5000, 0}, 1},
        {"Maverick, helicopter flying", PW_MAVERICK, 0x11, HELICOPTER, {0, 5000, 400}, 0},
        {"Maverick, tank", PW_MAVERICK, 0x10, TANK, {0, 5000, 0}, 1},
        {"Maverick, too near", PW_MAVERICK, 0x10, TANK, {0, 19, 0}, 0},
        {"Maverick, at the least", PW_MAVERICK, 0x10, TANK, {0, 20, 0}, 1},
        {"Maverick, at the most", PW_MAVERICK, 0x10, TANK, {0, 50000, 0}, 1},
        {"Maverick, too far", PW_MAVERICK, 0x10, TANK, {0, 50001, 0}, 0},
        {"Durandal, runway", PW_DURANDAL, 0x07, RUNWAY, {0, 5000, 0}, 1},
        {"Durandal, airstrip", PW_DURANDAL, 0x17, AIRSTRIP, {0, 5000, 0}, 1},
        {"Durandal, runway too near", PW_DURANDAL, 0x07, RUNWAY, {0, 99, 0}, 0},
        {"Durandal, building", PW_DURANDAL, 0x07, BASE, {0, 5000, 0}, 0},
        {"Durandal, tank", PW_DURANDAL, 0x10, TANK, {0, 5000, 0}, 0},
        {"LGB, building", PW_LGB, 0x07, BASE, {0, 5000, 0}, 1},
        {"LGB, tank", PW_LGB, 0x10, TANK, {0, 5000, 0}, 0},
    };
    for (const Case& c : cases) {
        again();
        range(c.kind, c.type, c.at, {0, 0, 1000}, {0, 300, 0});
        pw_station = c.station;
        pw_target = unit(2);
        EXPECT_EQ(pw_can_lock(), c.lockable) << c.what;
    }
}

// A bomb that gains g each frame falls g x t(t - 1) / 2 in t frames. With t = 10000 / 500 = 20 and
// a height of 300 that asks for 600 / 380, kept as the whole part 1 with 220 over 380. When there
// is no usable answer the solution is 3 and 0 / 100, and the lock is refused.
TEST_F(PlayerWeapons, TheBombSolution) {
    struct Case {
        const char* what;
        int32_t height;
        int16_t speed;
        int16_t lockable, gravity;
        int32_t numerator, denominator;
    } cases[] = {
        // t = 20: 2 x 300 / (20 x 19) = 1 remainder 220.
        {"300 up", 300, 500, 1, 1, 220, 380},
        {"on the ground", 0, 500, 0, 3, 0, 100},
        // t = 200: 2 x 40 / 39800: less than a quarter unit.
        {"too low for the speed", 40, 50, 0, 3, 0, 100},
        // No horizontal speed: the longest fall, not lockable.
        {"standing still", 300, 0, 0, 3, 0, 100},
    };
    for (const Case& c : cases) {
        again();
        range(0x10, TANK, {0, 10000, 0}, {0, 0, c.height}, {0, c.speed, 0});
        pw_station = PW_ROCKEYE;
        pw_target = unit(2);
        // Filled with 9s so that a case which leaves the solution unwritten fails, the refused
        // ones included.
        pw_bomb = PwBombSolution{9, 9, 9};
        EXPECT_EQ(pw_can_lock(), c.lockable) << c.what;
        EXPECT_EQ(pw_bomb.gravity, c.gravity) << c.what;
        EXPECT_EQ(pw_bomb.numerator, c.numerator) << c.what;
        EXPECT_EQ(pw_bomb.denominator, c.denominator) << c.what;
    }
}

TEST_F(PlayerWeapons, OutsideTheCockpitTheLockLastsItsTime) {
    struct Case {
        uint8_t station, kind, type;
        int frames;
    } cases[] = {{PW_MAVERICK, 0x10, TANK, 20}, {PW_LGB, 0x07, BASE, 12}};
    for (const Case& c : cases) {
        again();
        range(c.kind, c.type, {0, 10000, 0}, {0, 0, 1000}, {0, 400, 0});
        // Starts from some other station: selecting the current one does nothing and would leave
        // the old target and timer in place.
        pw_station = uint8_t(c.station == 0 ? 1 : 0);
        lock_on(c.station);
        ASSERT_EQ(pw_locked, 1);
        EXPECT_EQ(pw_lock_timer, pw_stations[c.station].lock_time);
        outside();
        // The count includes the frame of the loss: a Maverick lock lasts through 19 updates and
        // is gone at the 20th, a laser-guided one at the 12th.
        for (int f = 1; f <= c.frames; ++f) {
            pw_update_lock();
            EXPECT_EQ(pw_locked, f < c.frames ? 1 : 0) << f;
        }
        EXPECT_EQ(pw_target, nullptr);
    }
    // Outside, a target that no longer passes is dropped at once.
    again();
    range(0x11, HELICOPTER, {0, 10000, 0}, {0, 0, 1000}, {0, 400, 0});
    lock_on(PW_MAVERICK);
    ASSERT_EQ(pw_locked, 1);
    outside();
    unit(2)->position.z = 300;  // it took off
    pw_update_lock();
    EXPECT_EQ(pw_locked, 0);
    EXPECT_EQ(pw_target, nullptr);
    // An empty station never locks.
    again();
    range(0x10, TANK, {0, 10000, 0}, {0, 0, 1000}, {0, 400, 0});
    // Has to follow range, which fills every station. The target itself is a good one, so the
    // missing stock alone prevents the lock.
    store_stock[PW_MAVERICK] = 0;
    lock_on(PW_MAVERICK);
    EXPECT_EQ(pw_locked, 0);
    EXPECT_EQ(pw_available, 0);
}

// A refused release must leave everything as it was: stock, free slots and sound. wpn_counters[2]
// counts the slots still free for this kind, so it goes down by one with a launch.
TEST_F(PlayerWeapons, AReleaseNeedsTheStockAndTheLockAndTakesOne) {
    struct Case {
        const char* what;
        int16_t stock;
        bool target;
        int16_t released;
    } cases[] = {{"locked", 3, true, 1}, {"empty station", 0, true, 0}, {"no lock", 3, false, 0}};
    for (const Case& c : cases) {
        again();
        range(0x10, TANK, {0, 10000, 0}, {0, 0, 1000}, {0, 400, 0});
        sound_of_release = 0;
        // Cleared after range, which has just put the unit on the display; lock_on then finds
        // nothing to lock.
        if (!c.target) shown_target = nullptr;
        store_stock[PW_MAVERICK] = c.stock;
        lock_on(PW_MAVERICK);
        EXPECT_EQ(pw_release(), c.released) << c.what;
        EXPECT_EQ(store_stock[PW_MAVERICK], c.stock - c.released) << c.what;
        EXPECT_EQ(wpn_counters[2], WPN_PER_KIND - c.released) << c.what;
        EXPECT_EQ(sound_of_release, c.released ? 2 : 0) << c.what;
    }
    // The bombs' sound.
    again();
    range(0x07, BASE, {0, 10000, 0}, {0, 0, 1000}, {0, 400, 0});
    lock_on(PW_LGB);
    EXPECT_EQ(pw_release(), 1);
    EXPECT_EQ(sound_of_release, 13);
}

TEST_F(PlayerWeapons, AHitMaverickDestroysItsTarget) {
    MissionObject* t = range(0x10, TANK, {0, 6000, 0}, {0, 0, 1000}, {0, 400, 0});
    lock_on(PW_MAVERICK);
    // The Maverick's roll is made at the launch, so the draw is fixed before pw_release. A draw of
    // 0 hits at any chance above zero.
    draws({0});  // the kill roll
    ASSERT_EQ(pw_release(), 1);
    const WeaponSlot* s = &wpn_table[0];
    EXPECT_TRUE(s->flags & WPN_WILL_HIT);
    // A missile that will hit aims at the target itself; one that will miss is given a point above
    // it.
    EXPECT_EQ(s->offset, 0);
    const int f = fly(s, 200);
    EXPECT_LT(f, 200);
    EXPECT_TRUE(t->status & UNIT_DESTROYED);
    EXPECT_EQ(pw_blast.radius, 5);
    EXPECT_EQ(pw_blast.row, 11);
}

TEST_F(PlayerWeapons, AMissedMaverickGoesAboveItsTargetAndFallsWithItsBlast) {
    MissionObject* t = range(0x10, TANK, {0, 6000, 0}, {0, 0, 1000}, {0, 400, 0});
    lock_on(PW_MAVERICK);
    // A chance of p per cent hits on draws below p x 41. For 80 that is 3280, the lowest draw that
    // misses.
    draws({80 * 41});  // the kill roll misses (80 % at a tank)
    ASSERT_EQ(pw_release(), 1);
    WeaponSlot* s = &wpn_table[0];
    EXPECT_FALSE(s->flags & WPN_WILL_HIT);
    EXPECT_EQ(s->offset, 150);
    int f = 0;
    // Stops at the change of state and not at the end of the slot, so that the missile's place can
    // be read where it gives up the chase.
    while (s->state == PW_FLYING && f < 200) {
        wpn_update_all();
        ++f;
    }
    ASSERT_EQ(s->state, PW_FALLING);
    LVec3 above = t->position;
    above.z += 150;
    const LVec3 at = s->object->position;
    // It must have reached the point 150 above the target, give or take about one frame's flight.
    EXPECT_LE(fx_dist3d(&at, &above), 416 + 20);
    EXPECT_FALSE(t->status & UNIT_DESTROYED);
    fly(s, 300);
    ASSERT_FALSE(s->flags & WPN_IN_USE);
    ASSERT_TRUE(pw_blast.active);
    EXPECT_EQ(int(pw_blast.position.z), 0);
    EXPECT_EQ(pw_blast.radius, 5);
    // The next unit update: a tank 3 units off the blast, p = 80 x 2 / 5.
    t->position = LVec3{pw_blast.position.x + 3, pw_blast.position.y, 0};
    const int16_t slot = dobj_new_projectile(1000, &t->position);
    t->display_object = uint8_t(slot);
    // The limit is 32 x 41 = 1312: that draw misses and 1311 hits. The miss comes first, because a
    // hit destroys the tank and it could not be tried again. The blast serves both tests, since it
    // stays active until the next weapon update.
    draws({32 * 41});
    EXPECT_EQ(pw_blast_test(t), 0);
    draws({32 * 41 - 1});
    EXPECT_EQ(pw_blast_test(t), 1);
    EXPECT_TRUE(t->status & UNIT_DESTROYED);
    // The next weapon update clears it.
    wpn_update_all();
    EXPECT_FALSE(pw_blast.active);
}

TEST_F(PlayerWeapons, TheBlastChanceFallsWithTheDistance) {
    struct Case {
        int32_t d;
        uint16_t draw;
        int16_t destroyed;
    } cases[] = {
        // Rockeye (1600) at a tank (35 %): 35 x (1600 - d) / 1600.
        {800, 17 * 41 - 1, 1}, {800, 17 * 41, 0}, {0, 35 * 41 - 1, 1}, {1600, 0, 0}, {1599, 0, 0},
    };
    for (const Case& c : cases) {
        again();
        MissionObject* t = range(0x10, TANK, {c.d, 0, 0}, {0, 0, 1000}, {0, 400, 0});
        const LVec3 p = t->position;
        t->display_object = uint8_t(dobj_new_projectile(1000, &p));
        // Active, at the origin, radius 1600; row 13 selects the Rockeye's chances. The unit is d
        // away along x. At 800 the chance is 17.5, cut to 17, so 696 destroys and 697 does not. At
        // 1599 it is 35 x 1 / 1600, cut to 0, and even a draw of 0 misses.
        pw_blast = PwBlast{1, {0, 0, 0}, 1600, 13};
        draws({c.draw});
        EXPECT_EQ(pw_blast_test(t), c.destroyed) << c.d << " " << c.draw;
    }
}

TEST_F(PlayerWeapons, ATargetedBombLandsOnItsTarget) {
    MissionObject* t = range(0x07, BASE, {0, 10000, 0}, {0, 0, 300}, {0, 500, 0});
    lock_on(PW_LGB);
    ASSERT_EQ(pw_locked, 1);
    // The same flight time of 20 frames as in the bomb solution test, and so the same gravity.
    EXPECT_EQ(pw_bomb.gravity, 1);
    ASSERT_EQ(pw_release(), 1);
    const WeaponSlot* s = &wpn_table[0];
    // A bomb takes a marker at its release, which holds the fall time, and pw_marker_next moves on
    // to the next one.
    EXPECT_EQ(s->marker, 0);
    EXPECT_EQ(pw_marker_next, 1);
    EXPECT_GT(pw_markers[0].fall_time, 0);
    // Set after the release, because a bomb rolls when it lands and not when it is dropped as a
    // missile does.
    draws({0xFFF});  // the kill roll at impact misses
    const int f = fly(s, 300);
    // Fall times count 256 to a frame, so the bomb must burst on exactly the frame that was worked
    // out at the release.
    EXPECT_EQ(f * 256, pw_markers[0].fall_time);
    ASSERT_TRUE(pw_blast.active);
    const LVec3 b = pw_blast.position, to = t->position;
    EXPECT_LT(fx_dist2d(&b, &to), 60);
    EXPECT_LT(int(b.z), 100);
    EXPECT_EQ(pw_blast.radius, 200);
}

TEST_F(PlayerWeapons, ADurandalOpensItsChuteNearItsTargetAndEndsAtItsHeight) {
    MissionObject* t = range(0x07, RUNWAY, {0, 8000, 0}, {0, 0, 600}, {0, 300, 0});
    lock_on(PW_DURANDAL);
    ASSERT_EQ(pw_release(), 1);
    WeaponSlot* s = &wpn_table[0];
    EXPECT_EQ(s->state, PW_FLYING);
    EXPECT_EQ(s->offset, 560);
    int f = 0;
    int32_t before = 0;
    int16_t speed_before = 0;
    while (s->state == PW_FLYING && f < 300) {
        // Measured before each update, so that when the loop ends the values are those of the very
        // frame in which the chute opened.
        LVec3 aim = t->position;
        aim.z = 560;
        const LVec3 at = s->object->position;
        before = fx_dist3d(&at, &aim);
        speed_before = s->speed;
        wpn_update_all();
        ++f;
    }
    ASSERT_EQ(s->state, PW_CHUTE);
    // The chute opens when the aim point is nearer than 8.5 frames of flight; a speed of 300 would
    // give 2550. The next line sets the lower bound, so that it does not open much too late
    // either.
    EXPECT_LT(before, int32_t(s->speed) * 17 / 2 + 1);
    EXPECT_GE(before + 1, int32_t(speed_before - 10) * 17 / 2 - 400);
    EXPECT_EQ(int(s->object->shape), unit_shape_base + 73);
    while (s->state == PW_CHUTE && f < 600) {
        wpn_update_all();
        ++f;
    }
    ASSERT_EQ(s->state, PW_ROCKET);
    // In 16-bit angles 0x4000 is a quarter turn, so the rocket points straight down.
    EXPECT_EQ(int(s->object->attitude.pitch), -0x4000);
    draws({0});  // the kill roll: 100 % at a runway anyway
    fly(s, 300);
    ASSERT_FALSE(s->flags & WPN_IN_USE);
    EXPECT_TRUE(pw_blast.active);
    // The flight ends at or below the target's height; the lower limit allows for the long last
    // step of a fast rocket.
    EXPECT_LE(int(pw_blast.position.z), int(t->position.z));
    EXPECT_GT(int(pw_blast.position.z), -3000);
    EXPECT_TRUE(t->status & UNIT_DESTROYED);
}

TEST_F(PlayerWeapons, ADurandalWithoutATargetFallsAsABomb) {
    range(0x07, RUNWAY, {0, 8000, 0}, {0, 0, 600}, {0, 300, 0});
    pw_target = nullptr;
    // pw_launch is called directly, since pw_release would refuse without a lock. With no target
    // there is no aim point and no chute, and the slot starts in the falling state with its fall
    // time in the timer.
    ASSERT_EQ(pw_launch(PW_DURANDAL), 1);
    WeaponSlot* s = &wpn_table[0];
    EXPECT_EQ(s->state, PW_FALLING);
    const int16_t fall = s->timer;
    EXPECT_GT(fall, 0);
    const int32_t z0 = s->object->position.z;
    int32_t z = z0;
    int f = 0;
    while ((s->flags & WPN_IN_USE) && f < 200) {
        wpn_update_all();
        ++f;
        // The object belongs to the slot, so its position is read only while the slot is in use; z
        // keeps the last height before the burst.
        if (s->flags & WPN_IN_USE) {
            EXPECT_LE(int(s->object->position.z), z) << f;
            z = s->object->position.z;
        }
    }
    EXPECT_LT(z, z0 - 300);
    EXPECT_EQ(f * 256, fall);
    EXPECT_TRUE(pw_blast.active);
    EXPECT_EQ(pw_blast.row, 14);
}

// The lock goes before the stock: a locked station reads LOCKED even with nothing available, and
// <NONE> needs both at 0.
TEST_F(PlayerWeapons, TheNameOfTheStation) {
    struct Case {
        uint8_t station, locked, available;
        const char* text;
    } cases[] = {
        {PW_MAVERICK, 1, 1, "MAVERICK LOCKED"}, {PW_LGB, 0, 0, "LGB <NONE>"},
        {PW_ROCKEYE, 0, 1, "ROCKEYE"},          {PW_DURANDAL, 1, 0, "DURANDAL LOCKED"},
        {PW_SIDEWINDER, 0, 1, "SIDEWIND"},
    };
    for (const Case& c : cases) {
        pw_station = c.station;
        pw_locked = c.locked;
        pw_available = c.available;
        EXPECT_STREQ(pw_name_text(), c.text);
    }
}

}  // namespace

namespace {

int resets;

// Adds a camera and a count of the calls that ask for the cockpit view again, made through
// sim_reset_view_hook.
class WeaponCamera : public PlayerWeapons {
protected:
    void reset() override {
        PlayerWeapons::reset();
        view_state = ViewState{};
        resets = 0;
        sim_reset_view_hook = [] { ++resets; };
    }
    void start() {
        // A failed ASSERT returns only from this helper; the test that called it goes on.
        ASSERT_NE(view, nullptr);
        view->zoom = 7;
        view->window_width = 320, view->window_height = 105;
        // The view holds its camera as a near offset and not as a pointer, hence the conversion.
        view->camera = sys_near_offset(camera);
        camera->position = LVec3{0, 0, 1000};
    }
    void halt() override {
        view_state = ViewState{};
        sim_reset_view_hook = nullptr;
        PlayerWeapons::halt();
    }
};

TEST_F(WeaponCamera, OnlyAWeaponFlyingAtTheTargetIsFollowed) {
    start();
    MissionObject* t = range(0x10, TANK, {0, 20000, 0}, {0, 0, 1000}, {0, 400, 0});
    // An outside view and back: the views know the viewport.
    ASSERT_EQ(view_set_mode(3, view, &aircraft, 0), 1);
    view_stop_external();
    // Nothing in the air: nothing changes.
    EXPECT_EQ(pw_follow_view(), 0);
    // Leaving an outside view does not change the mode number, so view_is_cockpit and not the mode
    // tells which view is up.
    EXPECT_EQ(view_mode(), 3);  // as it was
    EXPECT_EQ(view_is_cockpit(), 1);
    // A bomb without a target, then a Maverick at the target.
    pw_target = nullptr;
    ASSERT_EQ(pw_launch(PW_ROCKEYE), 1);
    EXPECT_EQ(pw_follow_view(), 0);
    EXPECT_EQ(view_mode(), 3);  // as it was
    pw_target = t;
    draws({0});
    ASSERT_EQ(pw_launch(PW_MAVERICK), 1);
    ASSERT_EQ(pw_launch(PW_MAVERICK), 1);
    EXPECT_EQ(pw_follow_view(), 1);
    EXPECT_EQ(view_mode(), PW_WEAPON_VIEW);
    // The launches fill slots 0 to 2 in order. The bomb in slot 0 has no target and is passed
    // over, and of the two Mavericks the one launched first is taken.
    EXPECT_FALSE(wpn_table[0].flags & WPN_FOLLOWED);
    EXPECT_TRUE(wpn_table[1].flags & WPN_FOLLOWED);
    EXPECT_FALSE(wpn_table[2].flags & WPN_FOLLOWED);
    // In the weapon view the key does nothing more.
    EXPECT_EQ(pw_follow_view(), 0);
    // The camera rides the weapon, never below 100.
    wpn_update_all();
    view_update(0, 0, 0);
    const DisplayObject* m = wpn_table[1].object;
    EXPECT_EQ(int(view_state.external->position.x), int(m->position.x));
    EXPECT_EQ(int(view_state.external->position.y), int(m->position.y));
    EXPECT_EQ(int(view_state.external->angles.heading), int(m->attitude.heading));
    // Put at 20 by hand to reach the lower limit: the camera stays at 100 while the weapon goes on
    // below it.
    wpn_table[1].object->position.z = 20;
    view_update(0, 0, 0);
    EXPECT_EQ(int(view_state.external->position.z), 100);
    // When it resolves the view goes back to the cockpit.
    EXPECT_EQ(resets, 0);
    // Each step moves all weapons, but the loop waits for slot 1, the one followed; it is the end
    // of this one that brings the single reset.
    fly(&wpn_table[1], 300);
    EXPECT_FALSE(wpn_table[1].flags & WPN_IN_USE);
    EXPECT_EQ(resets, 1);
    view_update(0, 0, 0);  // reads no freed slot
}

}  // namespace

namespace {

// The text at (x, y) read back in the 4x6 font: each 4 x 6 cell the
// character whose glyph it shows, colour 15 on 0; '?' for none.
std::string read_4x6(int x, int y, int n) {
    // Parsed on the first call and kept for the later ones.
    static tools::FontPicture font;
    if (font.glyphs.empty()) {
        std::string error;
        EXPECT_TRUE(tools::parse_font_picture(tools::start_up_font_picture("4x6.fnt"), &font, &error)) << error;
        EXPECT_FALSE(font.proportional);
    }
    const uint8_t* screen = pc::mem_at(0xA0000u);
    std::string out;
    for (int k = 0; k < n; ++k) {
        char found = '?';
        // The first glyph that fits wins, so a cell left at 0 reads as the first blank glyph,
        // which the cases below expect to be the space.
        for (size_t g = 0; g < font.glyphs.size() && found == '?'; ++g) {
            bool same = true;
            for (int r = 0; r < font.height && same; ++r)
                for (int c = 0; c < font.width && same; ++c) {
                    const uint8_t v = screen[size_t((y + r) * 320 + x + font.width * k + c)];
                    // Exact both ways: a set pixel must be 15 and a clear one 0, so text in
                    // another colour or over a background reads as '?'.
                    same = (font.glyphs[g][size_t(r)][size_t(c)] == '#') ? v == 15 : v == 0;
                }
            if (same) found = char(font.first + g);
        }
        out += found;
    }
    return out;
}

class StationName : public PlayerWeapons {};

TEST_F(StationName, DrawnInTheCockpitOnly) {
    ASSERT_GT(start(), 0);
    start_up_fonts();
    ASSERT_EQ(font_load_all(), 1);
    // Drawing goes straight to the front page, the one read_4x6 reads.
    draw_state.drawing_page = draw_state.front_page;
    struct Case {
        uint8_t station, locked, available;
        bool cockpit;
        const char* name;
        const char* state;  // at 171
    } cases[] = {
        {PW_MAVERICK, 1, 1, true, "MAV", "LOCKED"}, {PW_LGB, 0, 0, true, "LGB", "<NONE>"},
        {PW_ROCKEYE, 0, 1, true, "ROC", "      "}, {PW_SIDEWINDER, 1, 0, true, "SID", "LOCKED"},
        {PW_DURANDAL, 1, 1, false, "   ", "      "},
    };
    for (const Case& c : cases) {
        clear();
        pw_station = c.station;
        pw_locked = c.locked;
        pw_available = c.available;
        if (c.cockpit) cockpit();
        else outside();
        // Outside the cockpit the call must draw nothing at all: both fields read blank and the
        // count below stays 0.
        pw_draw_name();
        EXPECT_EQ(read_4x6(124, 72, 3), c.name) << int(c.station);
        EXPECT_EQ(read_4x6(171, 72, 6), c.state) << int(c.station);
        // Nothing else on the screen.
        int lit = 0;
        // Leaves out the two text fields: three letters of 4 from 124 end before 136, six from 171
        // end before 195, and the lines are 72 to 77.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (at(x, y) && !(y >= 72 && y < 78 && ((x >= 124 && x < 136) || (x >= 171 && x < 195)))) ++lit;
        EXPECT_EQ(lit, 0) << int(c.station);
    }
}

}  // namespace
