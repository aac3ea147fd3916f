// The tick counter: one count a timer interrupt (about 236.7 a second),
// advanced by a task of the timer scheduler; the interval timers and the
// frame time read it.
#pragma once
#include <cstdint>

extern uint32_t sys_tick_count;

// The timer task.
void sys_tick_isr();
// The 32-bit count, both words from one count.
uint32_t sys_ticks();
