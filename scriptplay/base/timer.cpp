/*
 * Keeps a millisecond count by taking over interrupt 8 and speeding up timer channel 0, while
 * still passing the old handler its calls at close to the usual rate. The interrupt handler turns
 * counted microseconds into milliseconds, runs the callback and decides when to chain; the other
 * functions install it, swap the vector or reach its state from outside. The counter and callback
 * are shared with the interrupt, so outside access to them runs with interrupts off. tick_start
 * has to come before the vector functions, since it saves the old vector they may put back.
 */
#include "scriptplay/base/timer.h"

#include "scriptplay/base/dig_output.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

uint8_t tick_installed = 0;
uint16_t tick_period_us = 1000;
int32_t tick_start_seconds = 0;

namespace {

uint32_t tick_counter = 0;
// Microseconds not yet making up a millisecond, below 1,000 between interrupts.
uint16_t tick_remainder_us = 0;
int32_t tick_bios_countdown = TICK_BIOS_US;
pc::FarPtr tick_callback;
pc::FarPtr tick_saved;
uint8_t tick_dma_port = 0xFF;
uint16_t tick_dma_last = 0;
uint16_t tick_dma_repeat = 0;

// The command byte makes the channel expect the low byte, then the high. Both callers hold
// interrupts off, so the sequence is not broken up.
void program_channel0(uint16_t divisor) {
    pc::outb(0x43, 0x36);
    pc::outb(0x40, uint8_t(divisor));
    pc::outb(0x40, uint8_t(divisor >> 8));
}

void watch_dma() {
    uint8_t lo = pc::inb(tick_dma_port);
    uint8_t hi = pc::inb(tick_dma_port);
    uint16_t count = uint16_t(lo | (hi << 8));
    // A changed count means the transfer is moving. Six equal readings in a row after it, about
    // 330 ms, end the transfer.
    if (count != tick_dma_last) {
        tick_dma_last = count;
        tick_dma_repeat = 0;
        return;
    }
    tick_dma_repeat = uint16_t(tick_dma_repeat + 1u);
    if (tick_dma_repeat == 6) {
        // Counted afresh: the next transfer may stall at this same count.
        tick_dma_repeat = 0;
        pcm_dma_stalled = 1;
        pcm_dma_running = 0;
        pcm_state = 0;
    }
}

// The run-time library's delay: a busy loop of so many iterations a
// millisecond, measured once against the BIOS tick.
uint32_t delay_loops_per_ms = 0;
constexpr uint32_t kDelayChunk = 16;

void delay_calibrate() {
    // Waiting for a tick to change first makes the measured stretch one whole tick and not the
    // rest of one.
    uint32_t t = pc::peekd(pc::bda(0x6C));
    while (pc::peekd(pc::bda(0x6C)) == t) pc::spend(kDelayChunk);
    t = pc::peekd(pc::bda(0x6C));
    uint64_t n = 0;
    while (pc::peekd(pc::bda(0x6C)) == t) {
        pc::spend(kDelayChunk);
        n += kDelayChunk;
    }
    // A count of 549,250 over 54,925 microseconds gives 10,000 a millisecond. The result is at
    // least 1, because 0 means not yet measured.
    uint64_t per_ms = n * 1000u / uint64_t(TICK_BIOS_US);
    delay_loops_per_ms = uint32_t(per_ms ? per_ms : 1);
}

void rt_delay(uint16_t ms) {
    if (delay_loops_per_ms == 0) delay_calibrate();
    pc::spend(uint64_t(ms) * delay_loops_per_ms);
}

}  // namespace

void tick_irq(pc::Regs& r) {
    uint32_t rest = uint32_t(tick_remainder_us) + tick_period_us;
    // A loop, since one interrupt can span several milliseconds: a period of 2,500 from a
    // remainder of 0 counts two, runs the callback twice and keeps 500.
    while (rest >= 1000u) {
        rest -= 1000u;
        tick_counter = tick_counter + 1u;
        if (tick_callback.seg != 0) {
            pc::Regs c;
            pc::call_far(tick_callback, c);
        }
    }
    tick_remainder_us = uint16_t(rest);
    tick_bios_countdown -= int32_t(tick_period_us);
    // At 1,000 a time the countdown first falls below 0 on the 55th interrupt, at -75, and the
    // overshoot is carried into the next round. Until then the interrupt is acknowledged here; on
    // the chained path the BIOS handler does that.
    if (tick_bios_countdown >= 0) {
        pc::outb(0x20, 0x20);
        return;
    }
    tick_bios_countdown += TICK_BIOS_US;
    if (pcm_state == 2 && tick_dma_port != 0xFF) watch_dma();
    pc::chain(tick_saved, r);
}

void tick_start() {
    // A second start would save this handler as the old vector, and chaining would then call
    // itself.
    if (tick_installed) return;
    tick_period_us = 1000;
    tick_saved = pc::get_vector(8);
    pc::set_vector(8, pc::make_stub(tick_irq));
    tick_installed = 1;
    bool on = pc::save_interrupts();
    pc::cli();
    // The rate goes up only after the vector is set, so the old handler never runs at the fast
    // rate.
    program_channel0(TICK_DIVISOR);
    pc::restore_interrupts(on);
}

void tick_stop() {
    if (!tick_installed) return;
    bool on = pc::save_interrupts();
    pc::cli();
    pc::set_vector(8, tick_saved);
    // 0FFFFh, not the BIOS's 0: the time of day runs a hair fast until
    // the next program sets the timer.
    program_channel0(0xFFFF);
    tick_installed = 0;
    pc::restore_interrupts(on);
}

void tick_vector_own() {
    bool on = pc::save_interrupts();
    pc::cli();
    pc::set_vector(8, pc::make_stub(tick_irq));
    pc::restore_interrupts(on);
}

void tick_vector_restore() {
    bool on = pc::save_interrupts();
    pc::cli();
    pc::set_vector(8, tick_saved);
    pc::restore_interrupts(on);
}

uint32_t tick_counter_get() {
    // Interrupts go back to the caller's state afterwards, so this may be called with them already
    // off.
    bool on = pc::save_interrupts();
    pc::cli();
    uint32_t v = tick_counter;
    pc::restore_interrupts(on);
    return v;
}

void tick_counter_set(uint32_t value) {
    bool on = pc::save_interrupts();
    pc::cli();
    tick_counter = value;
    pc::restore_interrupts(on);
}

void tick_counter_add(uint16_t amount) {
    // An interrupt between the read and the write of the sum would lose its tick.
    bool on = pc::save_interrupts();
    pc::cli();
    tick_counter = tick_counter + amount;
    pc::restore_interrupts(on);
}

void tick_set_callback(pc::FarPtr routine) {
    bool on = pc::save_interrupts();
    pc::cli();
    tick_callback = routine;
    pc::restore_interrupts(on);
}

void tick_set_dma_port(uint8_t port) {
    tick_dma_port = port;
    tick_dma_repeat = 0;
}

uint32_t tick_ms() {
    if (tick_installed) return tick_counter_get();
    pc::Regs r;
    r.ah = 0x2C;
    pc::int86(0x21, r);
    int32_t seconds = int32_t(r.ch) * 3600 + int32_t(r.cl) * 60 + int32_t(r.dh);
    // DOS gives hours, minutes, seconds and hundredths, so this moves in steps of 10 ms at best.
    // At 10:00:05.25 with a start of 36,000 seconds the result is 5,250.
    return uint32_t(seconds - tick_start_seconds) * 1000u + uint32_t(r.dl) * 10u;
}

void tick_delay_ms(uint16_t n) {
    if (n == 0) return;
    if (!tick_installed) {
        rt_delay(n);
        return;
    }
    uint32_t t0 = tick_ms();
    while (tick_ms() - t0 < n) pc::idle();
}
