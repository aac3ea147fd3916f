/*
 * Checks a step that moves a 16-bit value toward a target without passing it, and a controller
 * that reaches its target through a velocity and a limited acceleration. The controller's limits
 * are derived from max_velocity and shift by a setup call, which has to come before the first
 * step. A plain model in ints runs beside it and must agree on value, velocity and acceleration
 * after every step. The scaled variants depend on the shared clock, so the tests that change its
 * rate reset it before and after.
 */
#include "v32sim/game/approach.h"

#include "v32sim/world/random.h"
#include "v32sim/world/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(Approach, MovesWithoutPassing) {
    struct Row {
        const char* label;
        int16_t value, target, step;
        // left is the distance still to go, without a sign: 10 to 3 by 2 and 3 to 10 by 2 both
        // leave 5.
        int16_t after, left;
    };
    const Row rows[] = {
        {"10 to 3 by 10 stops at 3", 10, 3, 10, 3, 0},
        {"10 to 3 by 2", 10, 3, 2, 8, 5},
        {"3 to 10 by 2", 3, 10, 2, 5, 5},
        {"3 to 10 by 7 reaches it", 3, 10, 7, 10, 0},
        {"at the target", 4, 4, 9, 4, 0},
        {"-32000 to -32768 by 2000: no wrap", -32000, -32768, 2000, -32768, 0},
        {"32000 to 32767 by 2000: no wrap", 32000, 32767, 2000, 32767, 0},
        {"-5 to 5 by 0 stays", -5, 5, 0, -5, 10},
    };
    for (const Row& r : rows) {
        int16_t v = r.value;
        EXPECT_EQ(acc_approach(&v, r.target, r.step), r.left) << r.label;
        EXPECT_EQ(v, r.after) << r.label;
    }
}

TEST(Approach, ScaledStep) {
    time_reset();
    time_set_rate(256);
    time_update(512);  // scale 2
    int16_t v = 10;
    // The step of 2 is doubled by the scale to 4: 10 goes to 6 with 3 left, and the next 4 is cut
    // short at the target.
    EXPECT_EQ(acc_approach_scaled(&v, 3, 2), 3);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(acc_approach_scaled(&v, 3, 2), 0);
    EXPECT_EQ(v, 3);
    time_reset();
}

TEST(AccelController, Setup) {
    struct Row {
        int16_t max_velocity, shift;
        int16_t limit, jerk, band;
    };
    const Row rows[] = {
        {128, 3, 16, 2, 1024},
        {5, 3, 1, 1, 40},        // both at least 1
        {0, 0, 1, 1, 0},
        {4096, 4, 256, 16, 0},   // 4096 << 4 wraps to 0 in 16 bits
        {1000, 1, 500, 250, 2000},
    };
    for (const Row& r : rows) {
        AccelController c{};
        c.max_velocity = r.max_velocity;
        c.shift = r.shift;
        // The limit is max_velocity >> shift and the jerk is the limit >> shift, each raised to 1
        // if it comes out as 0; the band is max_velocity << shift. For 128 and 3 that is 16, 2 and
        // 1024.
        acc_controller_setup(&c);
        EXPECT_EQ(c.accel_limit, r.limit) << r.max_velocity << " " << r.shift;
        EXPECT_EQ(c.jerk, r.jerk) << r.max_velocity << " " << r.shift;
        EXPECT_EQ(c.near_band, r.band) << r.max_velocity << " " << r.shift;
    }
}

// The steps written out plainly, in ints with the 16-bit wrap made explicit.
struct Plain {
    int limit, jerk, band, value, target, velocity, acceleration, vmax, shift;
};
int wrap16(int v) { return int16_t(uint16_t(unsigned(v) & 0xFFFFu)); }
void plain_approach(int& v, int target, int step) {
    if (v > target) v = std::max(v - step, target);
    else if (v < target) v = std::min(v + step, target);
}
int plain_step(Plain& c) {  // answers the branch taken
    // The wrap makes the controller take the short way round: from 0x7000 to 0x9000 d is +8192,
    // not -57344.
    int d = wrap16(c.target - c.value);
    int branch;
    if (d <= 0 && c.velocity <= 0) {
        branch = 1;
        if (wrap16(-d) < c.band) {
            // Shifting a negative d rounds down, so -1 >> 3 is still -1 and the value gets all the
            // way down to its target. From below, a d of 1 to 7 gives velocity 0 and the value
            // rests short of it.
            c.velocity = wrap16(d) >> c.shift;
            c.acceleration = 0;
        } else {
            plain_approach(c.acceleration, c.limit, c.jerk);
            plain_approach(c.velocity, -c.vmax, c.acceleration);
        }
    } else if (d >= 0 && c.velocity >= 0) {
        branch = 2;
        // This side compares as unsigned, the one above as signed. A band with its top bit set
        // counts as large here and as negative there.
        if ((d & 0xFFFF) < (c.band & 0xFFFF)) {
            c.velocity = d >> c.shift;
            c.acceleration = 0;
        } else {
            plain_approach(c.acceleration, c.limit, c.jerk);
            plain_approach(c.velocity, c.vmax, c.acceleration);
        }
    } else {
        // The velocity points away from the target. The acceleration turns it round, and d bounds
        // the result so that the value does not jump past the target.
        branch = 3;
        plain_approach(c.acceleration, c.limit, c.jerk);
        c.velocity = d > 0 ? std::min(c.velocity + c.acceleration, d) : std::max(c.velocity - c.acceleration, d);
    }
    c.value = wrap16(c.value + c.velocity);
    return branch;
}

TEST(AccelController, StepsAsWritten) {
    // From rest toward 5000: acceleration 2, 4, 6, 8 (jerk 2), velocity 2, 6, 12, 20.
    AccelController c{};
    c.max_velocity = 128;
    c.shift = 3;
    acc_controller_setup(&c);
    c.target = 5000;
    const int16_t values[] = {2, 8, 20, 40};
    for (int16_t v : values) EXPECT_EQ(acc_controller_step(&c), v);
    EXPECT_EQ(c.acceleration, 8);
    EXPECT_EQ(c.velocity, 20);
    // Inside the near band the velocity is d >> shift at once.
    AccelController n{};
    n.max_velocity = 128;
    n.shift = 3;
    acc_controller_setup(&n);
    n.target = 100;
    // 100 >> 3 gives 12, then the remaining 88 >> 3 gives 11, which makes 23.
    EXPECT_EQ(acc_controller_step(&n), 12);
    EXPECT_EQ(acc_controller_step(&n), 23);
    n.target = -100;  // d = -123, velocity 11 points away: turn round, not below d
    EXPECT_EQ(acc_controller_step(&n), 23 + 11 - 2);
    EXPECT_EQ(n.acceleration, 2);
}

TEST(AccelController, SequencesThroughTheThreeBranches) {
    struct Scenario {
        const char* label;
        int16_t max_velocity, shift, value;
        int16_t targets[4];  // a new target every 40 steps
    };
    const Scenario scenarios[] = {
        {"engine spool up and back", 128, 3, 0, {4096, 0, 2000, 2100}},
        {"camera heading across the wrap", 2000, 2, int16_t(0x7000), {int16_t(0x9000), 0x1000, -0x7000, 0}},
        {"slow shift 1", 300, 1, -3000, {3000, -3000, 50, -50}},
        {"big band", 64, 5, 100, {-100, 30000, -30000, 7}},
    };
    int visited[4] = {};
    for (const Scenario& s : scenarios) {
        AccelController c{};
        c.max_velocity = s.max_velocity;
        c.shift = s.shift;
        c.value = s.value;
        acc_controller_setup(&c);
        // The model takes its limits from the controller's own setup, so only the stepping is
        // compared here.
        Plain p{c.accel_limit, c.jerk, c.near_band, c.value, 0, 0, 0, c.max_velocity, c.shift};
        for (int k = 0; k < 160; ++k) {
            // The velocity is kept when the target changes, which is how a scenario gets into the
            // third branch.
            if (k % 40 == 0) c.target = p.target = s.targets[k / 40];
            visited[plain_step(p)]++;
            int16_t v = acc_controller_step(&c);
            ASSERT_EQ(v, p.value) << s.label << " step " << k;
            ASSERT_EQ(c.velocity, p.velocity) << s.label << " step " << k;
            ASSERT_EQ(c.acceleration, p.acceleration) << s.label << " step " << k;
        }
    }
    EXPECT_GT(visited[1], 0);
    EXPECT_GT(visited[2], 0);
    EXPECT_GT(visited[3], 0);
}

TEST(AccelController, ScaledStepAddsTheScaledVelocity) {
    // At scale 256 the scaled step is the plain one and draws nothing.
    time_reset();
    AccelController a{}, b{};
    a.max_velocity = b.max_velocity = 128;
    a.shift = b.shift = 3;
    acc_controller_setup(&a);
    acc_controller_setup(&b);
    a.target = b.target = 3000;
    uint16_t j = random_j;
    for (int k = 0; k < 50; ++k) ASSERT_EQ(acc_controller_step_scaled(&a), acc_controller_step(&b)) << k;
    EXPECT_EQ(random_j, j);
    // At scale 512 the value moves by twice the velocity, which itself
    // follows the plain steps.
    time_set_rate(256);
    time_update(512);
    AccelController c{};
    c.max_velocity = 128;
    c.shift = 3;
    acc_controller_setup(&c);
    c.target = 3000;
    int16_t before = c.value;
    acc_controller_step_scaled(&c);
    EXPECT_EQ(c.velocity, 2);
    // The velocity of 2 is added twice at this scale, hence 4.
    EXPECT_EQ(c.value, before + 4);
    time_reset();
}

} // namespace
