// A value that approaches its target with limited speed and acceleration:
// camera smoothing, the engine spool, unit attitudes.
#pragma once
#include <cstdint>

// The user sets the maximum velocity and the shift and calls
// acc_controller_setup; value, target, velocity and acceleration start as
// the user leaves them (usually 0).
struct AccelController {
    int16_t accel_limit;   // largest velocity change a step
    int16_t jerk;          // largest acceleration change a step
    int16_t near_band;     // closer than this the velocity is set directly
    int16_t value;
    int16_t target;
    int16_t velocity;
    int16_t acceleration;
    int16_t max_velocity;
    int16_t shift;
};
static_assert(sizeof(AccelController) == 18);

// Moves *value toward the target by step without passing it; answers the
// distance still left, never negative (0 when reached).
int16_t acc_approach(int16_t* value, int16_t target, int16_t step);
// The same with the step scaled by the frame time.
int16_t acc_approach_scaled(int16_t* value, int16_t target, int16_t step);

// Limit := max velocity >> shift, jerk := limit >> shift (each at least 1),
// near band := max velocity << shift.
void acc_controller_setup(AccelController* c);
// One step toward the target; answers the new value. The scaled step adds
// the velocity scaled by the frame time.
int16_t acc_controller_step(AccelController* c);
int16_t acc_controller_step_scaled(AccelController* c);
