#include "pc/sound/adlib.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/machine.h"
#include "pc/sound/mixer.h"

namespace pc {

namespace {

AdlibState fallback{};
AdlibState* st = &fallback;

// Chip sample k covers [chip_ps(k), chip_ps(k + 1)).
uint64_t chip_ps(uint64_t k) {
    return uint64_t((unsigned __int128)k * kPsPerSecond / kOplRateHz);
}
uint64_t chip_sample_at(uint64_t t) {
    return uint64_t((unsigned __int128)t * kOplRateHz / kPsPerSecond);
}

uint64_t timer1_period() { return uint64_t(256 - st->opl.regs[0x02]) * 80 * kPsPerUs; }
uint64_t timer2_period() { return uint64_t(256 - st->opl.regs[0x03]) * 320 * kPsPerUs; }

// Runs a timer up to now: each overflow sets its flag unless masked, and
// the timer reloads and counts on.
void run_timer(uint64_t& next, uint64_t period, uint8_t start_bit, uint8_t mask_bit,
               uint8_t flag) {
    uint8_t ctl = st->opl.regs[0x04];
    if (!(ctl & start_bit)) return;
    uint64_t now = now_ps();
    if (now < next) return;
    if (!(ctl & mask_bit)) st->flags = uint8_t(st->flags | flag | 0x80);
    next += ((now - next) / period + 1) * period;
}

void run_timers() {
    run_timer(st->t1_next_ps, timer1_period(), 0x01, 0x40, 0x40);
    run_timer(st->t2_next_ps, timer2_period(), 0x02, 0x20, 0x20);
}

void timer_control(uint8_t v) {
    run_timers();
    if (v & 0x80) {  // resets the flags; the other bits do nothing then
        st->flags = 0;
        return;
    }
    uint8_t old = st->opl.regs[0x04];
    uint64_t now = now_ps();
    if ((v & 0x01) && !(old & 0x01)) st->t1_next_ps = now + timer1_period();
    if ((v & 0x02) && !(old & 0x02)) st->t2_next_ps = now + timer2_period();
    st->opl.regs[0x04] = v;
}

uint8_t adlib_read(void*, uint16_t port) {
    if (port != kAdlibPort) return 0xFF;
    run_timers();
    return uint8_t(st->flags | 0x06);  // bits 1 and 2 read as set on this chip
}

void adlib_write(void*, uint16_t port, uint8_t v) {
    if (port == kAdlibPort) {
        st->index = v;
        return;
    }
    uint8_t reg = st->index;
    if (reg == 0x04) {
        timer_control(v);
        return;
    }
    if (reg == 0x02 || reg == 0x03) {
        st->opl.regs[reg] = v;
        return;
    }
    mixer_sync();
    opl_write(st->opl, reg, v);
}

} // namespace

namespace adlib_internal {

void bind(AdlibState* state) { st = state ? state : &fallback; }

void boot() {
    *st = AdlibState{};
    opl_reset(st->opl);
}

void register_ports() {
    if (!profile().adlib) return;
    pc::register_ports(kAdlibPort, 2, PortDevice{"adlib", adlib_read, adlib_write, nullptr, true});
}

double integrate(uint64_t a, uint64_t b) {
    if (b <= a) return 0;
    if (st->fm_last == 0 && !opl_active(st->opl)) {
        // Silent: nothing to make, only the sample count moves on.
        uint64_t need = chip_sample_at(b - 1) + 1;
        if (need > st->fm_samples) st->fm_samples = need;
        return 0;
    }
    double sum = 0;
    uint64_t pos = a;
    while (pos < b) {
        uint64_t end = chip_ps(st->fm_samples);  // end of the newest sample
        if (end <= pos) {
            int32_t v;
            opl_generate(st->opl, &v, 1);
            st->fm_last = v;
            st->fm_samples += 1;
            continue;
        }
        uint64_t seg = end < b ? end : b;
        sum += double(st->fm_last) * double(seg - pos);
        pos = seg;
    }
    return sum * kFmGain;
}

bool silent() { return st->fm_last == 0 && !opl_active(st->opl); }

} // namespace adlib_internal

} // namespace pc
