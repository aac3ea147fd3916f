// Line steppers: a straight line between two points walked in 16.16 fixed
// point (sliders onto levels, muzzle sub-steps, detail ranges).
#pragma once
#include <cstdint>

// A 16.16 value: fraction word, then the integer part.
struct Fixed16 {
    uint16_t fraction;
    int16_t whole;
};

struct LerpStepper {
    int16_t first, last, current;
    Fixed16 value;
    int32_t step;
};

// On entry value->whole holds the start and the high word of *step the
// end. Sets the step for count steps and the starting fraction (one half
// for steps below one half, so that the integer part changes in the middle
// of a run; else the step's own fraction); answers 1. A count of 0 or
// less sets fraction and step to 0 and answers 0.
int16_t lerp_setup_step(Fixed16* value, int32_t* step, int16_t count);
// The integer part at the index, clamped to first..last; walking back and
// forth is exact.
int16_t lerp_eval(LerpStepper* s, int16_t index);
// The line from (x0, y0) to (x1, y1); answers its value at x0.
int16_t lerp_setup(LerpStepper* s, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
