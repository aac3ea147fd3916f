// The timer task scheduler: interrupt 8 at n times the BIOS rate, every
// n-th interrupt passed on to the BIOS, up to 16 tasks each called every
// so many ticks, a countdown word, and interval timers measured against
// the tick counter (sys_ticks).
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <cstdint>

inline constexpr int TIMER_TASKS = 16;

struct TaskSlot {
    void (*fn)();
    uint16_t counter;  // ticks left until the next call
    uint16_t period;
};

struct IntervalTimer {
    uint32_t start;
    uint16_t length;
};

extern TaskSlot timer_slots[TIMER_TASKS];
extern uint16_t timer_enable_mask;  // bit k: slot k holds a live task
extern uint8_t timer_installed;
extern uint16_t timer_countdown;    // lowered once a tick down to 0
extern uint16_t timer_divisor;
extern uint16_t timer_rate;         // the multiplier n
extern uint16_t timer_chain;        // ticks left until the next BIOS pass-on
extern pc::FarPtr timer_old_vector;
extern uint8_t timer_old_mask;      // the interrupt mask found at install

int16_t timer_install(int16_t n);
int16_t timer_remove();
// Slot number + 1, or 0 when not installed or full.
int16_t task_add(void (*fn)(), uint16_t period);
int16_t task_remove(int16_t number);
void timer_isr(pc::Regs& r);

void itimer_start(IntervalTimer* t, uint16_t ticks);
int16_t itimer_expired(const IntervalTimer* t);
void itimer_reset(IntervalTimer* t);
