/*
 * Serves the clock and the CMOS RAM through an index port and a data port, so the index must be
 * written before the data. The time is not counted: it is base_seconds plus the whole seconds of
 * the virtual clock, and writing a time register works out the date, changes that field and moves
 * base_seconds. The periodic interrupt keeps one event queued, placed on a grid that starts at
 * virtual time 0. Its id stays outside RtcState, so resume() must schedule it again after a bind.
 */
#include "pc/chipset/rtc.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/image.h"
#include "pc/chipset/pic.h"

namespace pc {

static_assert(fits_slot<RtcState>(Slot::Rtc));

namespace {

RtcState fallback{};
RtcState* st = &fallback;
EventId periodic_event = kNoEvent;

constexpr uint8_t kRegA = 0x0A, kRegB = 0x0B, kRegC = 0x0C, kRegD = 0x0D;
constexpr uint8_t kUip = 0x80;
constexpr uint8_t kPie = 0x40, kBinary = 0x04, k24h = 0x02;
constexpr uint8_t kIrqf = 0x80, kPf = 0x40;

// The update takes place at each whole second; the flag is up 244 us
// before it and for the 1,984 us it lasts.
constexpr uint64_t kUipBeforePs = 244 * kPsPerUs;
constexpr uint64_t kUipAfterPs = 1984 * kPsPerUs;

// Callers must test for 0, the stopped rate, before using r - 1 as a shift. Rate 6 gives 2^5 /
// 32,768 s, or 1,024 Hz.
int rate_bits() {
    int r = st->ram[kRegA] & 0x0F;
    if (r == 0) return 0;
    if (r < 3) r += 7;  // rates 1 and 2 give 256 and 128 Hz
    return r;
}

// Virtual time of the n-th periodic edge: n * 2^(rate-1) / 32,768 s.
uint64_t periodic_edge(uint64_t n, int r) {
    // The product needs 128 bits: at rate 6 it would outgrow 64 bits after some nine minutes of
    // edges.
    return uint64_t((unsigned __int128)n * kPsPerSecond * (uint64_t(1) << (r - 1)) / 32768u);
}

uint64_t edges_until(uint64_t t, int r) {
    return uint64_t((unsigned __int128)t * 32768u / ((unsigned __int128)kPsPerSecond << (r - 1)));
}

void periodic_fire(void*);

void schedule_periodic() {
    cancel(periodic_event);
    int r = rate_bits();
    if (!r || !(st->ram[kRegB] & kPie)) return;
    // Counting from time 0 keeps the phase when register A or B is written again: at rate 6 and
    // 1,000,000,000 ps one edge has passed, so edge 2 at 1,953,125,000 ps is next.
    uint64_t n = edges_until(now_ps(), r) + 1;
    periodic_event = schedule(periodic_edge(n, r), periodic_fire, nullptr);
}

void periodic_fire(void*) {
    periodic_event = kNoEvent;
    st->flags_c |= kPf;
    st->periodic_edges += 1;
    // IRQF stands for the line being held: until register C is read, later edges still set PF and
    // are counted, but raise no IRQ 8.
    if ((st->ram[kRegB] & kPie) && !(st->flags_c & kIrqf)) {
        st->flags_c |= kIrqf;
        irq_raise(8);
    }
    schedule_periodic();
}

uint8_t to_reg(int v) {
    if (st->ram[kRegB] & kBinary) return uint8_t(v);
    return uint8_t(((v / 10) << 4) | (v % 10));
}

int from_reg(uint8_t v) {
    if (st->ram[kRegB] & kBinary) return v;
    return (v >> 4) * 10 + (v & 0x0F);
}

int64_t seconds_now() { return st->base_seconds + int64_t(now_ps() / kPsPerSecond); }

// In 12-hour form bit 7 marks the afternoon and is added after the BCD conversion: hour 0 reads
// 12h, 12 reads 92h and 15 reads 83h.
uint8_t hour_reg(int h) {
    if (st->ram[kRegB] & k24h) return to_reg(h);
    int h12 = h % 12 == 0 ? 12 : h % 12;
    return uint8_t(to_reg(h12) | (h >= 12 ? 0x80 : 0));
}

uint8_t time_register(uint8_t i) {
    CalendarTime t = seconds_to_calendar(seconds_now());
    switch (i) {
    case 0x00: return to_reg(t.second);
    case 0x02: return to_reg(t.minute);
    case 0x04: return hour_reg(t.hour);
    case 0x06: return to_reg(t.weekday);
    case 0x07: return to_reg(t.day);
    case 0x08: return to_reg(t.month);
    case 0x09: return to_reg(t.year % 100);
    default: return st->ram[i];
    }
}

void write_time_register(uint8_t i, uint8_t v) {
    CalendarTime t = seconds_to_calendar(seconds_now());
    switch (i) {
    case 0x00: t.second = from_reg(v); break;
    case 0x02: t.minute = from_reg(v); break;
    case 0x04:
        if (st->ram[kRegB] & k24h) {
            t.hour = from_reg(v);
        } else {
            // The modulo turns 12 into 0 before the afternoon is added: in BCD, 12h gives hour 0,
            // 92h gives 12 and 81h gives 13.
            int h = from_reg(uint8_t(v & 0x7F)) % 12;
            t.hour = h + ((v & 0x80) ? 12 : 0);
        }
        break;
    case 0x07: t.day = from_reg(v); break;
    case 0x08: t.month = from_reg(v); break;
    case 0x09: {
        int century = from_reg(st->ram[0x32]);
        t.year = century * 100 + from_reg(v);
        break;
    }
    default: return;  // the weekday follows from the date
    }
    rtc_set(t);
}

bool update_in_progress() {
    uint64_t frac = now_ps() % kPsPerSecond;
    return frac >= kPsPerSecond - kUipBeforePs || frac < kUipAfterPs;
}

uint8_t rtc_read(void*, uint16_t port) {
    if (port == 0x70) return 0xFF;  // the index port is write-only
    uint8_t i = st->index;
    switch (i) {
    case kRegA: return uint8_t((st->ram[kRegA] & 0x7F) | (update_in_progress() ? kUip : 0));
    case kRegC: {
        // With PIE clear no event runs, so PF comes from comparing the edge counts at this read
        // and the last one. last_c_read_ps must move with each read, or the same edge would be
        // reported again.
        int r = rate_bits();
        // The periodic flag rises at every edge, enabled or not.
        if (r && edges_until(now_ps(), r) > edges_until(st->last_c_read_ps, r)) st->flags_c |= kPf;
        uint8_t v = st->flags_c;
        st->flags_c = 0;
        st->last_c_read_ps = now_ps();
        return v;
    }
    case kRegD: return 0x80;  // RAM and time valid
    default: return i < 0x0A ? time_register(i) : st->ram[i & 0x7F];
    }
}

void rtc_write(void*, uint16_t port, uint8_t v) {
    if (port == 0x70) {
        st->index = uint8_t(v & 0x7F);  // bit 7 masks the NMI
        return;
    }
    uint8_t i = st->index;
    switch (i) {
    case kRegA:
        st->ram[kRegA] = uint8_t(v & 0x7F);
        schedule_periodic();
        return;
    case kRegB:
        st->ram[kRegB] = v;
        schedule_periodic();
        return;
    case kRegC:
    case kRegD: return;  // read-only
    default:
        if (i < 0x0A)
            write_time_register(i, v);
        else
            st->ram[i] = v;
    }
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_days(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

} // namespace

// The weekday is ignored, and a year before 1980 adds no days for years. 1 March 1980 is 31 + 29 =
// 60 days, or 5,184,000 s.
int64_t calendar_to_seconds(const CalendarTime& t) {
    int64_t days = 0;
    for (int y = 1980; y < t.year; ++y) days += leap(y) ? 366 : 365;
    for (int m = 1; m < t.month; ++m) days += month_days(t.year, m);
    days += t.day - 1;
    return ((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
}

// Takes off whole years, then whole months; the days left count from 0, hence the + 1. Day 60
// loses January and February of 1980 and becomes 1 March. Negative input gives the start of 1980.
CalendarTime seconds_to_calendar(int64_t s) {
    if (s < 0) s = 0;
    CalendarTime t{};
    int64_t days = s / 86400;
    int64_t rem = s % 86400;
    t.hour = int(rem / 3600);
    t.minute = int(rem / 60 % 60);
    t.second = int(rem % 60);
    t.weekday = int((days + 2) % 7) + 1;  // 1 January 1980 was a Tuesday
    int y = 1980;
    while (days >= (leap(y) ? 366 : 365)) {
        days -= leap(y) ? 366 : 365;
        ++y;
    }
    int m = 1;
    while (days >= month_days(y, m)) {
        days -= month_days(y, m);
        ++m;
    }
    t.year = y;
    t.month = m;
    t.day = int(days) + 1;
    return t;
}

CalendarTime rtc_now() { return seconds_to_calendar(seconds_now()); }
uint64_t rtc_periodic_edges() { return st->periodic_edges; }

void rtc_set(const CalendarTime& t) {
    // Only whole seconds are subtracted, so the fraction of the running second stays and the next
    // update comes when it would have.
    st->base_seconds = calendar_to_seconds(t) - int64_t(now_ps() / kPsPerSecond);
}

namespace rtc_internal {

void bind(RtcState* state) { st = state ? state : &fallback; }

void boot(const CalendarTime& start, uint32_t base_kb, uint32_t ext_kb) {
    *st = RtcState{};
    st->ram[kRegA] = 0x26;  // 32.768 kHz time base, 1,024 Hz periodic rate
    st->ram[kRegB] = k24h;  // BCD, 24-hour
    st->ram[0x10] = 0x40;   // drive A: 1.44 MB
    st->ram[0x12] = 0xF0;   // a hard disk of an extended type
    st->ram[0x14] = 0x41;   // one diskette drive, an adapter with its own BIOS
    st->ram[0x15] = uint8_t(base_kb);
    st->ram[0x16] = uint8_t(base_kb >> 8);
    st->ram[0x17] = uint8_t(ext_kb);
    st->ram[0x18] = uint8_t(ext_kb >> 8);
    st->ram[0x30] = uint8_t(ext_kb);
    st->ram[0x31] = uint8_t(ext_kb >> 8);
    st->ram[0x32] = uint8_t(((start.year / 100 / 10) << 4) | (start.year / 100 % 10));
    // The checksum covers 10h to 2Dh, so those bytes must be final before it, while 30h to 32h lie
    // outside. Its high byte goes first, at 2Eh.
    uint16_t sum = 0;
    for (int i = 0x10; i <= 0x2D; ++i) sum = uint16_t(sum + st->ram[i]);
    st->ram[0x2E] = uint8_t(sum >> 8);
    st->ram[0x2F] = uint8_t(sum);
    rtc_set(start);
}

void register_ports() {
    pc::register_ports(0x70, 2, PortDevice{"rtc", rtc_read, rtc_write, nullptr, true});
}

void resume() { schedule_periodic(); }

// The id is dropped without a cancel, so the queued event must already be gone.
void reset_process_state() { periodic_event = kNoEvent; }

} // namespace rtc_internal

} // namespace pc
