// The millisecond clock: the program's own timer interrupt handler, with
// channel 0 at divisor 04A9h (about 1,000.15 interrupts a second). Each
// interrupt counts tick_period_us microseconds: whole milliseconds go to
// the 32-bit counter (the per-millisecond callback, the AdLib player,
// runs for each), and the BIOS clock handler is called once every 54,925
// counted microseconds, so the time of day keeps its rate. At those calls
// the clock also watches a running DMA transfer and ends one whose count
// stood still for six of them. The sample output (dig_output.h) takes the
// interrupt over at the sample rate and chains here.
//
// tick_ms and tick_delay_ms fall back on the DOS clock and the run-time
// library's delay while the handler is not installed (debug mode).
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <cstdint>

extern uint8_t tick_installed;
extern uint16_t tick_period_us;
// The DOS time in whole seconds of the day when the start-up began.
extern int32_t tick_start_seconds;

inline constexpr uint16_t TICK_DIVISOR = 0x04A9;
inline constexpr int32_t TICK_BIOS_US = 54925;

// The handler itself (the sample output chains to it).
void tick_irq(pc::Regs& r);

void tick_start();
void tick_stop();
// Interrupt 8 to the clock handler, or back to the vector tick_start saved,
// without touching the timer.
void tick_vector_own();
void tick_vector_restore();

uint32_t tick_counter_get();
void tick_counter_set(uint32_t value);
void tick_counter_add(uint16_t amount);
// A segment of 0 removes the callback.
void tick_set_callback(pc::FarPtr routine);
// 0xFF switches the watchdog off.
void tick_set_dma_port(uint8_t port);

// Milliseconds: the counter while the handler is installed, else the DOS
// time since tick_start_seconds.
uint32_t tick_ms();
// Nothing for 0.
void tick_delay_ms(uint16_t n);
