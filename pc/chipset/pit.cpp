/*
 * Answers the timer ports and port 61h from the virtual clock without ticking: a running counter
 * is a start time and a reload, and its count and output are worked out from the counts elapsed
 * since. Port writes reach load_count through control_word and write_counter. Channel 0 alone has
 * an event queued, which raises IRQ 0 and schedules its successor. The edge number lives in the
 * bound PitState but the event id does not, so resume() has to schedule again after a bind.
 */
#include "pc/chipset/pit.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/image.h"
#include "pc/chipset/pic.h"
#include "pc/sound/mixer.h"

namespace pc {

static_assert(fits_slot<PitState>(Slot::Pit));

namespace {

PitState fallback{};
PitState* st = &fallback;
EventId ch0_event = kNoEvent;

// Refresh requests toggle port 61h bit 4 every 15.085 microseconds.
constexpr uint64_t kRefreshHalfPeriodPs = 15'085'000;

uint64_t edge_time(const PitChannel& c, uint64_t n) {
    return c.start_ps + pit_counts_to_ps(n * uint64_t(c.reload));
}

void ch0_edge(void*);

// Cancels the pending event first, so the old edge cannot fire beside the new one. Modes 0, 1, 4
// and 5 give one edge per loaded count, which edges == 0 checks; modes 2 and 3 go on.
void schedule_ch0() {
    cancel(ch0_event);
    PitChannel& c = st->ch[0];
    if (!c.counting) return;
    if (c.mode == 0 || c.mode == 1 || c.mode == 4 || c.mode == 5) {
        if (c.edges == 0) ch0_event = schedule(edge_time(c, 1), ch0_edge, nullptr);
        return;
    }
    ch0_event = schedule(edge_time(c, c.edges + 1), ch0_edge, nullptr);
}

void ch0_edge(void*) {
    ch0_event = kNoEvent;
    PitChannel& c = st->ch[0];
    // The computed edge time, not now_ps(), becomes the start of a pending count, so the new
    // period joins the old one without a gap. It must be taken before edges goes up.
    uint64_t at = edge_time(c, c.edges + 1);
    c.edges += 1;
    irq_raise(0);
    if (c.has_pending && (c.mode == 2 || c.mode == 3)) {
        // A count written while running takes effect at the end of the period.
        c.reload = c.pending;
        c.has_pending = 0;
        c.start_ps = at;
        c.edges = 0;
    }
    schedule_ch0();
}

uint64_t elapsed_counts(const PitChannel& c) {
    uint64_t now = now_ps();
    return now > c.start_ps ? pit_ps_to_counts(now - c.start_ps) : 0;
}

// Mode 2 runs from reload down to 1: with reload 18, 17 elapsed counts give 1 and 18 give 18
// again. Mode 3 with reload 10 gives 10, 8, 6, 4, 2 and starts over halfway through the period. A
// reload of 65,536 reads as 0 in 16 bits. Returning early when stopped also keeps a zeroed
// channel's reload of 0 out of the modulo.
uint16_t count_now(const PitChannel& c) {
    if (!c.counting) return uint16_t(c.reload);
    uint64_t e = elapsed_counts(c);
    switch (c.mode) {
    case 2: return uint16_t(c.reload - (e % c.reload));
    case 3: {
        // Counts down by two, twice a period.
        uint64_t p = (2 * e) % c.reload;
        return uint16_t((c.reload - p) & 0xFFFEu);
    }
    default: return uint16_t(uint64_t(c.reload) - e);  // wraps past zero as the chip does
    }
}

bool gate2() { return st->port61 & 0x01; }

// Mode 2 is low only for the last count of a period, so reload 18 is low at count 17. Mode 3 gives
// an odd reload its extra count in the high half: 5 is high for 3 counts and low for 2.
bool out_now(const PitChannel& c) {
    if (!c.counting) return c.mode != 0;
    uint64_t e = elapsed_counts(c);
    switch (c.mode) {
    case 0: return e >= c.reload;
    case 2: return (e % c.reload) != c.reload - 1;
    case 3: return (e % c.reload) < (c.reload + 1) / 2;
    default: return true;
    }
}

// Records the state as it stands, so callers change port61 or the channel first. speaker_events is
// a running total, not an index: event number 512 lands in slot 0 again and replaces the oldest.
void log_speaker() {
    SpeakerEvent& e = st->speaker_log[st->speaker_events % kSpeakerLogSize];
    e.at_ps = now_ps();
    e.port61 = uint8_t(st->port61 & 0x03);
    e.mode2 = st->ch[2].mode;
    e.reserved = 0;
    e.reload2 = st->ch[2].reload;
    st->speaker_events += 1;
    mixer_soon();
}

void load_count(int n, uint32_t value, bool after_control) {
    PitChannel& c = st->ch[n];
    // A written 0 means 65,536, so the reload loaded here is at least 1 and the modulos in
    // count_now and out_now have a divisor.
    uint32_t reload = value ? value : 65536u;
    bool periodic = c.mode == 2 || c.mode == 3;
    if (c.counting && periodic && !after_control) {
        c.pending = reload;
        c.has_pending = 1;
    } else {
        c.reload = reload;
        c.start_ps = now_ps();
        c.edges = 0;
        c.counting = 1;
        c.has_pending = 0;
    }
    if (n == 0) schedule_ch0();
    if (n == 2) log_speaker();
}

// Set by a control word until its count is complete: the count starts anew.
uint8_t restart_on_load = 0;

void write_counter(int n, uint8_t v) {
    PitChannel& c = st->ch[n];
    bool fresh = restart_on_load & (1u << n);
    switch (c.access) {
    case 1:
        restart_on_load = uint8_t(restart_on_load & ~(1u << n));
        load_count(n, v, fresh);
        break;
    case 2:
        restart_on_load = uint8_t(restart_on_load & ~(1u << n));
        load_count(n, uint32_t(v) << 8, fresh);
        break;
    default:
        // The low byte waits in low_written and the count is untouched until the high byte comes:
        // A9h then 04h loads 04A9h, or 1,193.
        if (!c.write_high) {
            c.low_written = v;
            c.write_high = 1;
        } else {
            c.write_high = 0;
            restart_on_load = uint8_t(restart_on_load & ~(1u << n));
            load_count(n, c.low_written | (uint32_t(v) << 8), fresh);
        }
        break;
    }
}

uint8_t read_counter(int n) {
    PitChannel& c = st->ch[n];
    // Without a latch each byte read takes its own count, so the two halves can come from
    // different moments. With low-then-high access a latched value holds until its high byte is
    // read.
    uint16_t v = c.latched ? c.latch_value : count_now(c);
    uint8_t out;
    switch (c.access) {
    case 1: out = uint8_t(v); c.latched = 0; break;
    case 2: out = uint8_t(v >> 8); c.latched = 0; break;
    default:
        if (!c.read_high) {
            out = uint8_t(v);
            c.read_high = 1;
        } else {
            out = uint8_t(v >> 8);
            c.read_high = 0;
            c.latched = 0;
        }
        break;
    }
    return out;
}

void control_word(uint8_t v) {
    int n = v >> 6;
    if (n == 3) {  // read-back: latch the counts named
        if (!(v & 0x20))
            for (int i = 0; i < 3; ++i)
                if (v & (2u << i)) {
                    st->ch[i].latch_value = count_now(st->ch[i]);
                    st->ch[i].latched = 1;
                    st->ch[i].read_high = 0;
                }
        return;
    }
    PitChannel& c = st->ch[n];
    uint8_t access = (v >> 4) & 3;
    if (access == 0) {  // counter latch
        if (!c.latched) {
            c.latch_value = count_now(c);
            c.latched = 1;
            c.read_high = 0;
        }
        return;
    }
    c.access = access;
    uint8_t mode = (v >> 1) & 7;
    if (mode > 5) mode = uint8_t(mode - 4);  // 6 and 7 are 2 and 3
    c.mode = mode;
    c.bcd = v & 1;
    c.write_high = 0;
    c.read_high = 0;
    c.latched = 0;
    c.has_pending = 0;
    c.counting = 0;  // stops until the count is written
    restart_on_load = uint8_t(restart_on_load | (1u << n));
    if (n == 0) cancel(ch0_event);
    if (n == 2) log_speaker();
}

uint8_t pit_read(void*, uint16_t port) {
    int n = port & 3;
    if (n == 3) return 0xFF;
    return read_counter(n);
}

void pit_write(void*, uint16_t port, uint8_t v) {
    int n = port & 3;
    if (n == 3)
        control_word(v);
    else
        write_counter(n, v);
}

uint8_t port61_read(void*, uint16_t) {
    uint8_t v = uint8_t(st->port61 & 0x0F);
    if ((now_ps() / kRefreshHalfPeriodPs) & 1) v |= 0x10;
    if (pit_out2()) v |= 0x20;
    return v;
}

void port61_write(void*, uint16_t, uint8_t v) {
    uint8_t old = st->port61;
    st->port61 = uint8_t(v & 0x8F);  // bit 7 is the keyboard acknowledge strobe
    if (!(old & 1) && (v & 1) && st->ch[2].counting) {
        // The gate rising starts channel 2's count again.
        st->ch[2].start_ps = now_ps();
        st->ch[2].edges = 0;
    }
    if ((old ^ v) & 0x03) log_speaker();
}

} // namespace

uint16_t pit_count(int channel) { return count_now(st->ch[channel]); }

bool pit_out2() {
    const PitChannel& c = st->ch[2];
    if (!gate2()) return c.mode != 0 || !c.counting;
    return out_now(c);
}

uint32_t pit_reload(int channel) { return st->ch[channel].reload; }
uint8_t pit_mode(int channel) { return st->ch[channel].mode; }
uint8_t port61_bits() { return st->port61; }
const PitState& pit_state() { return *st; }

namespace pit_internal {

void bind(PitState* state) { st = state ? state : &fallback; }

// Schedules nothing: channel 0 counts from now, but its IRQ 0 waits for schedule_ch0, which
// resume() calls. Channel 2 gets a mode and a reload but does not run until a count is written.
void boot() {
    *st = PitState{};
    for (auto& c : st->ch) {
        c.mode = 3;
        c.access = 3;
        c.reload = 65536;
    }
    st->ch[1].reload = 18;  // memory refresh
    st->ch[1].mode = 2;
    st->ch[0].counting = 1;
    st->ch[0].start_ps = now_ps();
    st->ch[1].counting = 1;
    st->ch[1].start_ps = now_ps();
}

void register_ports() {
    pc::register_ports(0x40, 4, PortDevice{"pit", pit_read, pit_write, nullptr, true});
    pc::register_ports(0x61, 1, PortDevice{"port61", port61_read, port61_write, nullptr, true});
}

void resume() { schedule_ch0(); }

// Forgets the event id without cancelling it, so it fits only once the queued event is gone;
// otherwise ch0_edge would still run.
void reset_process_state() {
    ch0_event = kNoEvent;
    restart_on_load = 0;
}

} // namespace pit_internal

} // namespace pc
