/*
 * Moves 16-bit values toward a target in limited steps. acc_approach clamps a plain step, while
 * the controller far from its target ramps the velocity with a growing acceleration, then near it
 * takes a fraction of the distance. Both controller steps share controller_velocity and rely on
 * the limits acc_controller_setup derives.
 */
#include "v32sim/world/approach.h"

#include "v32sim/world/time.h"

int16_t acc_approach(int16_t* value, int16_t target, int16_t step) {
    // Held in 32 bits so that a step past the int16_t range clamps instead of wrapping.
    int32_t v = *value;
    if (v > target) {
        v -= step;
        if (v < target) v = target;
    } else if (v < target) {
        v += step;
        if (v > target) v = target;
    }
    *value = int16_t(v);
    int32_t left = v - int32_t(target);
    return int16_t(left < 0 ? -left : left);
}

int16_t acc_approach_scaled(int16_t* value, int16_t target, int16_t step) {
    return acc_approach(value, target, time_scale_dither(step));
}

void acc_controller_setup(AccelController* c) {
    int16_t limit = int16_t(c->max_velocity >> c->shift);
    c->accel_limit = limit < 1 ? 1 : limit;
    int16_t jerk = int16_t(c->accel_limit >> c->shift);
    c->jerk = jerk < 1 ? 1 : jerk;
    // With max velocity 512 and shift 3: limit 64, jerk 8, band 4096. At the band's edge distance
    // >> 3 is about 512, so the velocity does not jump there.
    c->near_band = int16_t(uint16_t(uint32_t(uint16_t(c->max_velocity)) << c->shift));
}

namespace {

// Steps 1 to 3: the new velocity (and acceleration).
void controller_velocity(AccelController* c) {
    // The difference wraps, so angles turn the short way: from 32000 to -32000 is 1536.
    int16_t d = int16_t(uint16_t(c->target) - uint16_t(c->value));
    if (d <= 0 && c->velocity <= 0) {
        int16_t away = int16_t(-uint16_t(d));
        if (away < c->near_band) {
            c->velocity = int16_t(d >> c->shift);
            c->acceleration = 0;
        } else {
            acc_approach(&c->acceleration, c->accel_limit, c->jerk);
            acc_approach(&c->velocity, int16_t(-c->max_velocity), c->acceleration);
        }
    } else if (d >= 0 && c->velocity >= 0) {
        // Here the band is compared unsigned.
        if (uint16_t(d) < uint16_t(c->near_band)) {
            // Rounds down: with shift 3 a remaining distance of 7 gives velocity 0.
            c->velocity = int16_t(d >> c->shift);
            c->acceleration = 0;
        } else {
            acc_approach(&c->acceleration, c->accel_limit, c->jerk);
            acc_approach(&c->velocity, c->max_velocity, c->acceleration);
        }
    } else {
        // Moving away from the target: turn round, never overshooting d.
        acc_approach(&c->acceleration, c->accel_limit, c->jerk);
        int32_t v = c->velocity;
        if (d > 0) {
            v += c->acceleration;
            if (v > d) v = d;
        } else {
            v -= c->acceleration;
            if (v < d) v = d;
        }
        c->velocity = int16_t(v);
    }
}

} // namespace

int16_t acc_controller_step(AccelController* c) {
    controller_velocity(c);
    c->value = int16_t(uint16_t(c->value) + uint16_t(c->velocity));
    return c->value;
}

int16_t acc_controller_step_scaled(AccelController* c) {
    controller_velocity(c);
    // Only the movement is scaled; the stored velocity stays per full step.
    c->value = int16_t(uint16_t(c->value) + uint16_t(time_scale_dither(c->velocity)));
    return c->value;
}
