// The tick counter: one count a timer interrupt (about 236.7 a second),
// advanced by a task of the timer scheduler. The frame-time scale: 8.8
// fixed point (256 is one nominal frame), set from the ticks the last frame
// took, and the dither that scales a per-frame change by it. Every
// per-frame change of the simulator goes through the scale.
#pragma once
#include <cstdint>

extern uint32_t sys_tick_count;

// The timer task.
void sys_tick_isr();
// The 32-bit count, both words from one count.
uint32_t sys_ticks();

// Scale 256, rate 1.
void time_reset();
void time_set_rate(int16_t rate);
int16_t time_scale();
// scale := time_compute_scale(rate, ticks); the ticks are kept.
void time_update(int16_t ticks);
// ticks * 256 / rate (saturating), clamped to 32..512.
int16_t time_compute_scale(int16_t rate, int16_t ticks);
// |v| * scale / 256, plus 1 when the low byte of a random16 is below the
// product's low byte (the fraction rounds up with its own probability; a
// zero fraction draws nothing), saturated to 32767; v's sign restored.
int16_t time_scale_dither(int16_t v);
