#include "pc/sound/speaker.h"

#include "pc/core/costs.h"
#include "pc/chipset/pit.h"

#include <cmath>

namespace pc {

namespace {

SpeakerState fallback{};
SpeakerState* st = &fallback;

constexpr double kCountsPerPs = double(kPitOscHz) / (double(kPitOscDivider) * double(kPsPerSecond));

// Time channel 2's output was high in the first x input clocks of a count.
double high_counts(double x, const SpeakerState& s) {
    if (x <= 0) return 0;
    double period = s.reload;
    switch (s.mode) {
    case 3: {
        // Square wave: high for the first half (the larger half of an odd count).
        double high = double((s.reload + 1) / 2);
        double whole = std::floor(x / period);
        double rest = x - whole * period;
        return whole * high + (rest < high ? rest : high);
    }
    case 0: return x > period ? x - period : 0;  // low until the count runs out
    default: return x;  // the other modes stay high but for one-clock pulses
    }
}

// Time the speaker was on over [a, b) with the inputs of the current entry.
double on_ps(uint64_t a, uint64_t b) {
    const SpeakerState& s = *st;
    if (b <= a || !(s.port61 & 2)) return 0;
    if (!(s.port61 & 1)) return s.mode == 0 ? 0 : double(b - a);  // gate low holds the output
    double xa = a > s.start_ps ? double(a - s.start_ps) * kCountsPerPs : 0;
    double xb = b > s.start_ps ? double(b - s.start_ps) * kCountsPerPs : 0;
    return (high_counts(xb, s) - high_counts(xa, s)) / kCountsPerPs;
}

void apply(const SpeakerEvent& e, bool last) {
    bool restart = e.mode2 != st->mode || e.reload2 != st->reload ||
                   ((e.port61 & 1) && !(st->port61 & 1));
    if (last)
        st->start_ps = pit_state().ch[2].start_ps;  // exact for the newest entry
    else if (restart)
        st->start_ps = e.at_ps;
    st->port61 = e.port61;
    st->mode = e.mode2;
    st->reload = e.reload2 ? e.reload2 : 65536;
}

} // namespace

namespace speaker_internal {

void bind(SpeakerState* state) { st = state ? state : &fallback; }

void boot() {
    const PitState& p = pit_state();
    *st = SpeakerState{};
    st->log_read = p.speaker_events;
    st->start_ps = p.ch[2].start_ps;
    st->reload = p.ch[2].reload ? p.ch[2].reload : 65536;
    st->port61 = uint8_t(p.port61 & 3);
    st->mode = p.ch[2].mode;
}

double integrate(uint64_t a, uint64_t b) {
    const PitState& p = pit_state();
    // Entries that the ring no longer holds are lost: start from the oldest.
    if (p.speaker_events - st->log_read > kSpeakerLogSize)
        st->log_read = p.speaker_events - kSpeakerLogSize;
    double sum = 0;
    uint64_t pos = a;
    while (pos < b) {
        uint64_t next = UINT64_MAX;
        const SpeakerEvent* e = nullptr;
        if (st->log_read < p.speaker_events) {
            e = &p.speaker_log[st->log_read % kSpeakerLogSize];
            next = e->at_ps > pos ? e->at_ps : pos;
        }
        uint64_t end = next < b ? next : b;
        sum += on_ps(pos, end);
        pos = end;
        if (e && pos == next) {
            st->log_read += 1;
            apply(*e, st->log_read == p.speaker_events);
        }
    }
    // Entries stamped at b itself take effect from b on.
    while (st->log_read < p.speaker_events &&
           p.speaker_log[st->log_read % kSpeakerLogSize].at_ps <= b) {
        const SpeakerEvent& e = p.speaker_log[st->log_read % kSpeakerLogSize];
        st->log_read += 1;
        apply(e, st->log_read == p.speaker_events);
    }
    return sum * kSpeakerLevel;
}

bool steady(double* level) {
    if (st->log_read != pit_state().speaker_events) return false;
    const SpeakerState& s = *st;
    bool on;
    if (!(s.port61 & 2))
        on = false;
    else if (!(s.port61 & 1))
        on = s.mode != 0;
    else if (s.mode == 3 || s.mode == 0)
        return false;
    else
        on = true;
    *level = on ? kSpeakerLevel : 0.0;
    return true;
}

} // namespace speaker_internal

} // namespace pc
