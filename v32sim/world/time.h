// The frame-time scale: 8.8 fixed point (256 is one nominal frame), set
// from the ticks the last frame took (engine/ticks.h), and the dither that
// scales a per-frame change by it. Every per-frame change of the simulator
// goes through the scale.
#pragma once
#include <cstdint>

// Scale 256, rate 1.
void time_reset();
void time_set_rate(int16_t rate);
int16_t time_scale();
// The scale set directly: the flight model halves it for the two steps of
// a long frame and puts it back.
void time_set_scale(int16_t scale);
// scale := time_compute_scale(rate, ticks); the ticks are kept.
void time_update(int16_t ticks);
// ticks * 256 / rate (saturating), clamped to 32..512.
int16_t time_compute_scale(int16_t rate, int16_t ticks);
// |v| * scale / 256, plus 1 when the low byte of a random16 is below the
// product's low byte (the fraction rounds up with its own probability; a
// zero fraction draws nothing), saturated to 32767; v's sign restored.
int16_t time_scale_dither(int16_t v);

// v * scale >> 8 (an arithmetic shift: -1 at scale 38 gives -1), saturated
// to -32767..32767.
int16_t time_scale_value(int16_t v);
// |v| below 16000 as time_scale_dither; above, |v| * scale / 256 saturated
// to 2^31 - 1. v's sign restored.
int32_t time_scale_long(int32_t v);

// The counter lowered by the scale, not below 0; answers the new value.
int16_t time_count_down(int16_t* counter);
void time_count_up(int16_t* counter);  // + scale, wrapping
// The counter lowered by the scale; at 0 or below it is set to 0 and the
// answer is 1, else 0.
int16_t time_count_down_long(int32_t* counter);
void time_count_up_long(int32_t* counter);

// p = value * scale: value := p >> 8 (arithmetic), fraction := 4 times the
// low byte of |p| with p's sign (1/1024 units). Beyond +-32767 the value is
// held at the bound and the fraction is +-1023.
void time_scale_velocity(int16_t* value, int16_t* fraction);
