/*
 * Speeds up interrupt 8 to n times the BIOS rate and shares it among up to 16 tasks, with every
 * n-th interrupt chained to the old handler. timer_install must run before task_add, and
 * timer_enable_mask tells the handler which slots are live. Interval timers compare sys_ticks with
 * a stored start.
 */
#include "v32sim/engine/timer.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/ticks.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"

TaskSlot timer_slots[TIMER_TASKS];
uint16_t timer_enable_mask = 0;
uint8_t timer_installed = 0;
uint16_t timer_countdown = 0;
uint16_t timer_divisor = 0;
uint16_t timer_rate = 0;
uint16_t timer_chain = 0;
pc::FarPtr timer_old_vector;
uint8_t timer_old_mask = 0;

namespace {

void set_pit(uint16_t divisor) {
    pc::outb(0x43, 0x36);
    pc::outb(0x40, uint8_t(divisor));
    pc::outb(0x40, uint8_t(divisor >> 8));
}

}  // namespace

int16_t timer_install(int16_t n) {
    if (timer_installed) return 0;
    timer_enable_mask = 0;
    is_tandy1000();
    timer_old_vector = pc::get_vector(8);
    if (n <= 0 || n > 255) return 0;
    timer_rate = uint16_t(n);
    timer_chain = uint16_t(n);
    // For n = 13 this is 65535 / 13 = 5041.
    timer_divisor = uint16_t(65535u / uint16_t(n));
    pc::cli();
    set_pit(timer_divisor);
    timer_old_mask = pc::inb(0x21);
    pc::outb(0x21, 0x28);
    pc::set_vector(8, pc::make_stub(timer_isr));
    pc::sti();
    timer_installed = 1;
    return 1;
}

int16_t timer_remove() {
    if (!timer_installed) return 0;
    pc::cli();
    // The timer chip takes a divisor of 0 as 65,536, the BIOS rate.
    set_pit(0);
    // The mask found at install goes back, not the fixed one install wrote.
    pc::outb(0x21, timer_old_mask);
    pc::set_vector(8, timer_old_vector);
    timer_installed = 0;
    pc::sti();
    return 1;
}

int16_t task_add(void (*fn)(), uint16_t period) {
    if (!timer_installed || timer_enable_mask == 0xFFFF) return 0;
    int k = 0;
    while (timer_enable_mask & (1u << k)) ++k;
    // The slot is filled before its mask bit is set, so the handler never meets a half-written
    // task.
    TaskSlot& s = timer_slots[k];
    s.counter = period;
    s.period = period;
    s.fn = fn;
    bool on = pc::save_interrupts();
    pc::cli();
    timer_enable_mask = uint16_t(timer_enable_mask | (1u << k));
    pc::restore_interrupts(on);
    return int16_t(k + 1);
}

int16_t task_remove(int16_t number) {
    if (number < 1 || number > TIMER_TASKS) return 0;
    bool on = pc::save_interrupts();
    pc::cli();
    timer_enable_mask = uint16_t(timer_enable_mask & ~(1u << (number - 1)));
    pc::restore_interrupts(on);
    return 1;
}

void timer_isr(pc::Regs& r) {
    if (timer_countdown != 0) timer_countdown = uint16_t(timer_countdown - 1u);
    // Works on a copy: a task added or removed by a called task counts from the next tick.
    uint16_t mask = timer_enable_mask;
    for (int k = 0; mask != 0; ++k, mask = uint16_t(mask >> 1)) {
        if (!(mask & 1)) continue;
        TaskSlot& s = timer_slots[k];
        // A period of 0 comes round after 65,536 ticks.
        s.counter = uint16_t(s.counter - 1u);
        if (s.counter == 0) {
            s.fn();
            s.counter = s.period;
        }
    }
    timer_chain = uint16_t(timer_chain - 1u);
    if (timer_chain != 0) {
        pc::outb(0x20, 0x20);
        return;
    }
    timer_chain = timer_rate;
    pc::chain(timer_old_vector, r);
}

void itimer_start(IntervalTimer* t, uint16_t ticks) {
    t->start = sys_ticks();
    t->length = ticks;
}

int16_t itimer_expired(const IntervalTimer* t) {
    if (!timer_installed) return 1;
    // Strictly more: length 5 started at 100 expires at 106. The unsigned difference survives a
    // wrap of the count.
    return uint32_t(sys_ticks() - t->start) > t->length ? 1 : 0;
}

void itimer_reset(IntervalTimer* t) {
    t->length = 0;
    // A start one tick back gives a difference of 1 against length 0, so the timer is expired at
    // once.
    t->start = uint32_t(sys_ticks() - 1u);
}
