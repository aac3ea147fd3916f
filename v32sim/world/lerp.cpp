/*
 * Sets up and walks a straight line one index at a time, keeping the current index and its 16.16
 * value in the stepper so that the next evaluation starts from there.
 */
#include "v32sim/world/lerp.h"

namespace {
uint32_t as32(Fixed16 v) { return (uint32_t(uint16_t(v.whole)) << 16) | v.fraction; }
Fixed16 from32(uint32_t v) { return {uint16_t(v & 0xFFFFu), int16_t(uint16_t(v >> 16))}; }
} // namespace

int16_t lerp_setup_step(Fixed16* value, int32_t* step, int16_t count) {
    if (count <= 0) {
        *step = 0;
        value->fraction = 0;
        return 0;
    }
    value->fraction = 0;
    // The difference is a 16-bit word placed in the high word.
    uint16_t diff = uint16_t(uint16_t(*step >> 16) - uint16_t(value->whole));
    int32_t s = int32_t(uint32_t(diff) << 16) / count;
    *step = s;
    uint32_t magnitude = s < 0 ? 0u - uint32_t(s) : uint32_t(s);
    // From 0 to 1 in 4 steps the step is 0x4000 and the start 0x8000, so the values are 0, 0, 1,
    // 1, 1. The step's size without its sign is used, so falling lines follow the same rule.
    value->fraction = magnitude >= 0x8000u ? uint16_t(magnitude & 0xFFFFu) : uint16_t(0x8000);
    return 1;
}

int16_t lerp_eval(LerpStepper* s, int16_t index) {
    if (index < s->first) index = s->first;
    if (index > s->last) index = s->last;
    uint32_t v = as32(s->value);
    // The work grows with the distance from the last index asked for.
    while (s->current < index) {
        v += uint32_t(s->step);
        ++s->current;
    }
    while (s->current > index) {
        v -= uint32_t(s->step);
        --s->current;
    }
    s->value = from32(v);
    return s->value.whole;
}

int16_t lerp_setup(LerpStepper* s, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    int16_t start, end;
    if (x1 >= x0) {
        s->first = s->current = x0;
        s->last = x1;
        start = y0;
        end = y1;
    } else {
        // The ends are swapped so that the count is not negative; lerp_eval then walks from x1 up
        // to x0. Equal x values give step 0 and the answer y0.
        s->first = s->current = x1;
        s->last = x0;
        start = y1;
        end = y0;
    }
    s->value.whole = start;
    s->step = int32_t(uint32_t(uint16_t(end)) << 16);
    lerp_setup_step(&s->value, &s->step, int16_t(uint16_t(s->last) - uint16_t(s->first)));
    return lerp_eval(s, x0);
}
