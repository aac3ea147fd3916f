/*
 * Keeps a 32-bit tick count raised by the timer task and read with interrupts off.
 */
#include "v32sim/engine/ticks.h"

#include "pc/core/cpu.h"

uint32_t sys_tick_count = 0;

void sys_tick_isr() { sys_tick_count = uint32_t(sys_tick_count + 1u); }

uint32_t sys_ticks() {
    bool on = pc::save_interrupts();
    pc::cli();
    uint32_t t = sys_tick_count;
    pc::restore_interrupts(on);
    return t;
}
