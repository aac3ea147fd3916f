#include "orvlib/timer.h"

#include "orvlib/system.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dosc.h"

TimerState tmr_state;
uint16_t (*tmr_step_hook)() = nullptr;
int16_t frame_ms = 0;
int32_t frame_start = 0;

namespace {

uint16_t tick_count = 0;
pc::FarPtr tick_saved;
bool tick_installed = false;

volatile int32_t rtc_count = 0;
pc::FarPtr rtc_saved;
bool rtc_on = false;
bool handler_in = false;

uint8_t cmos_read(uint8_t index) {
    pc::outb(0x70, index);
    return pc::inb(0x71);
}
void cmos_write(uint8_t index, uint8_t v) {
    pc::outb(0x70, index);
    pc::outb(0x71, v);
}

void unmask_rtc_lines() {
    pc::outb(0x21, uint8_t(pc::inb(0x21) & ~0x04));
    pc::outb(0xA1, uint8_t(pc::inb(0xA1) & ~0x01));
}

void cursor_to(uint8_t column, uint8_t row) {
    pc::Regs r;
    r.ah = 2;
    r.dl = uint8_t(column - 1);
    r.dh = uint8_t(row - 1);
    pc::int86(0x10, r);
}

void tmr_isr(pc::Regs& r) {
    TimerState& t = tmr_state;
    // Beneath a sample's handler the calls come at the BIOS's rate: each
    // is a BIOS tick, or the time of day would slow down by the song's
    // rate for as long as the sample plays.
    if (tmr_sample_link) {
        pc::chain(t.old_vector, r);
    } else {
        uint32_t sum = uint32_t(t.accumulator) + t.divisor;
        t.accumulator = uint16_t(sum);
        // The BIOS sees one tick per 65,536 timer counts, whatever the rate.
        if (t.standard_rate == 1 || sum > 0xFFFFu)
            pc::chain(t.old_vector, r);
        else
            pc::outb(0x20, 0x20);
    }
    t.countdown = uint16_t(t.countdown - 1u);
    if (t.countdown != 0 || t.busy == 1) return;
    for (;;) {
        t.busy = 1;
        // Interrupts on during the step: ticks that come meanwhile count
        // the countdown down, and the step's result is reduced by them.
        pc::sti();
        uint16_t n = tmr_step_hook ? tmr_step_hook() : 0;
        pc::cli();
        t.busy = 0;
        uint16_t elapsed = uint16_t(0u - t.countdown);
        if (tmr_step_hook == nullptr) {  // no sequencer: nothing to step
            t.countdown = 0;
            return;
        }
        if (elapsed >= n) {
            t.countdown = 0;
            continue;
        }
        t.countdown = uint16_t(t.countdown + n);
        return;
    }
}

void tick_isr(pc::Regs& r) {
    pc::cli();
    tick_count = uint16_t(tick_count + 1u);
    pc::chain(tick_saved, r);
}

void rtc_isr(pc::Regs& r) {
    rtc_count = int32_t(uint32_t(rtc_count) + 1u);
    pc::chain(rtc_saved, r);
}

}  // namespace

pc::FarPtr* tmr_sample_link = nullptr;

bool tmr_installed() { return handler_in; }

void tmr_unhook(pc::FarPtr mine, pc::FarPtr below) {
    bool on = pc::save_interrupts();
    pc::cli();
    if (pc::get_vector(8) == mine) {
        pc::set_vector(8, below);
    } else {
        if (handler_in && tmr_state.old_vector == mine) tmr_state.old_vector = below;
        if (tmr_sample_link && *tmr_sample_link == mine) *tmr_sample_link = below;
        if (tick_installed && tick_saved == mine) tick_saved = below;
    }
    pc::restore_interrupts(on);
}

void tmr_install() {
    // Installed twice, the handler would save itself as the one to chain to.
    if (handler_in) return;
    bool on = pc::save_interrupts();
    pc::cli();
    tmr_state.standard_rate = 1;
    tmr_state.divisor = 0;
    tmr_state.accumulator = 0;
    tmr_state.busy = 0;
    pc::FarPtr mine = pc::make_stub(tmr_isr);
    if (tmr_sample_link) {
        // A sample plays: in beneath its handler, which keeps the rate.
        tmr_state.old_vector = *tmr_sample_link;
        *tmr_sample_link = mine;
    } else {
        tmr_state.old_vector = pc::get_vector(8);
        pc::set_vector(8, mine);
    }
    handler_in = true;
    pc::restore_interrupts(on);
}

void tmr_remove() {
    if (!handler_in) return;
    tmr_set_rate(0);
    tmr_unhook(pc::make_stub(tmr_isr), tmr_state.old_vector);
    handler_in = false;
}

void tmr_set_pit(uint16_t divisor) {
    pc::outb(0x43, 0x36);
    pc::outb(0x40, uint8_t(divisor));
    pc::outb(0x40, uint8_t(divisor >> 8));
}

void tmr_set_rate(uint16_t divisor) {
    bool on = pc::save_interrupts();
    pc::cli();
    tmr_state.divisor = divisor;
    tmr_state.standard_rate = divisor == 0 ? 1 : 0;
    // While a sample plays the timer runs at its rate; this one is
    // programmed when the sample ends.
    if (!tmr_sample_link) tmr_set_pit(divisor);
    pc::restore_interrupts(on);
}

void tmr_set_countdown(uint16_t ticks) {
    bool on = pc::save_interrupts();
    pc::cli();
    tmr_state.countdown = ticks;
    pc::restore_interrupts(on);
}

uint16_t tmr_tick_counter(int16_t op) {
    if (op == 0) {
        tick_count = 0;
        tick_saved = pc::get_vector(8);
        pc::set_vector(8, pc::make_stub(tick_isr));
        tick_installed = true;
    } else if (op == 1) {
        // Only a vector that was saved is put back.
        if (tick_installed) tmr_unhook(pc::make_stub(tick_isr), tick_saved);
        tick_installed = false;
    }
    return tick_count;
}

void rtc_start() {
    bool on = pc::save_interrupts();
    pc::cli();
    rtc_saved = pc::get_vector(0x70);
    pc::set_vector(0x70, pc::make_stub(rtc_isr));
    rtc_on = true;
    cmos_write(0x0B, uint8_t(cmos_read(0x0B) | 0x40));
    unmask_rtc_lines();
    pc::restore_interrupts(on);
    pc::sti();
}

void rtc_stop() {
    if (!rtc_on) return;
    bool on = pc::save_interrupts();
    pc::cli();
    cmos_write(0x0B, uint8_t(cmos_read(0x0B) & ~0x40));
    pc::set_vector(0x70, rtc_saved);
    rtc_on = false;
    pc::restore_interrupts(on);
}

bool rtc_started() { return rtc_on; }

int32_t rtc_ticks() {
    bool on = pc::save_interrupts();
    pc::cli();
    int32_t t = rtc_count;
    pc::restore_interrupts(on);
    return t;
}

int32_t tmr_now_ms() {
    LibConfig& c = lib_config;
    if (c.rtc_clock_on) {
        bool on = pc::save_interrupts();
        pc::cli();
        uint8_t b = uint8_t(cmos_read(0x0B) & 0x70);
        uint8_t a = cmos_read(0x0A);
        pc::restore_interrupts(on);
        bool b_ok = b == 0x40;
        bool a_ok = (a & 0x80) || (a & 0x7F) == 0x26;
        if (!(b_ok && a_ok) && c.break_mode) {
            cursor_to(1, 2);
            // " Timer 70 bousillé !!!!! : %d %d " after six bells
            pc::dosc::printf("\a\a\a\a\a\a Timer 70 bousill\x82 !!!!! : %d %d ", int(b),
                             int(a & 0x7F));
        }
        if (b_ok && !a_ok) {
            c.rtc_clock_on = 0;
        } else {
            // Register B wrong, and also when the check passed: the chip is
            // set again every time (the square-wave bit comes on with it).
            while (cmos_read(0x0A) & 0x80) {
            }
            pc::cli();
            cmos_write(0x0A, 0x26);
            cmos_write(0x0B, uint8_t(cmos_read(0x0B) | 0x48));
            unmask_rtc_lines();
            pc::sti();
            uint32_t ticks = uint32_t(rtc_ticks());
            return int32_t((ticks * 125u) >> 7);
        }
    }
    pc::dosc::timeb tb;
    pc::dosc::ftime(&tb);
    return int32_t(uint32_t(int32_t(tb.time) - c.start_time) * 1000u + tb.millitm);
}

void tmr_spin(uint32_t n) { pc::spend(n); }

void tmr_delay(int16_t ms) {
    pc::sti();
    if (ms == 0) return;
    LibConfig& c = lib_config;
    if (c.rtc_clock_on) {
        int32_t t0 = tmr_now_ms();
        uint32_t guard = uint32_t(int32_t(ms)) * c.loops_per_ms;
        for (;;) {
            int32_t t = tmr_now_ms();
            if (guard == 0) {
                if (c.break_mode) {
                    cursor_to(1, 1);
                    // "Problème de timer70 dans un Delay" after a bell
                    pc::dosc::printf("\aProbl\x8Ame de timer70 dans un Delay");
                }
                c.rtc_clock_on = 0;
                return;
            }
            --guard;
            if (!(int32_t(uint32_t(t) - uint32_t(t0)) < ms)) return;
        }
    }
    tmr_spin(uint32_t(int32_t(ms)) * c.loops_per_ms);
}

void tmr_set_fps(int16_t fps) {
    if (fps == 0) fps = 1;
    frame_ms = int16_t(1000 / fps);
    frame_start = tmr_now_ms();
}

void tmr_wait_frame() {
    pc::sti();
    LibConfig& c = lib_config;
    int32_t now = tmr_now_ms();
    if (c.rtc_clock_on) {
        int32_t d = int32_t(uint32_t(now) - uint32_t(frame_start));
        if (d > 1000 || d <= 0) {
            frame_start = now;
            return;
        }
        uint32_t guard = uint32_t(int32_t(frame_ms)) * c.loops_per_ms;
        int32_t t = now;
        for (;;) {
            t = tmr_now_ms();
            if (guard == 0) {
                if (c.break_mode) {
                    cursor_to(1, 1);
                    // "Problème de timer70", the è here as byte E8h
                    pc::dosc::printf("Probl\xE8me de timer70");
                }
                c.rtc_clock_on = 0;
                break;
            }
            --guard;
            if (!(int32_t(uint32_t(t) - uint32_t(frame_start)) < frame_ms)) break;
        }
        frame_start = t;
        return;
    }
    int32_t rest = frame_ms - int32_t(uint32_t(now) - uint32_t(frame_start));
    if (rest > 0 && rest < 2000) tmr_delay(int16_t(rest));
    frame_start = tmr_now_ms();
}
