#include "pc/sound/mixer.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/image.h"
#include "pc/core/machine.h"
#include "pc/sound/wav.h"
#include "pc/video/render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pc {

static_assert(fits_slot<SoundState>(Slot::Sound));
static_assert(kSoundRingOffset + kSoundRingSize <= kRingsSize);

namespace {

SoundState fallback{};
SoundState* st = &fallback;
bool bound = false;
SoundRing* ring = nullptr;
EventId tick_event = kNoEvent;
WavWriter wav;
bool fresh_boot = false;  // this process booted the machine: the WAV file starts anew
bool rendering = false;

// How often the stream is handed on when no device is written; in real
// time while nobody hears it soon (no viewer, or only quiet), less often,
// so that a waiting program is not woken for it a hundred times a second.
// A device that is written brings the short period back at once.
constexpr uint64_t kTickPs = 10 * kPsPerMs;
constexpr uint64_t kUnheardTickPs = 250 * kPsPerMs;
uint64_t tick_at = 0;
// The speaker's DC blocker: a one-pole high-pass at about 4 Hz.
constexpr double kDcPole = 0.9995;

// The level of the last sound handed on while it stayed the same: the
// viewer is woken only for sound that is not quiet (and once as it ends).
int16_t quiet_level = 0;
bool quiet = true;

void hand_on() {
    MixerState& m = st->mixer;
    if (m.buffered == 0) return;
    bool same = true;
    for (uint32_t i = 0; i < m.buffered && same; ++i) same = m.buf[i] == quiet_level;
    bool wake = !(same && quiet);
    quiet = same;
    quiet_level = m.buf[m.buffered - 1];
    if (ring) {
        uint64_t w = ring->write_count.load(std::memory_order_relaxed);
        uint32_t at = uint32_t(w % kSoundRingCapacity);
        uint32_t first = std::min(m.buffered, kSoundRingCapacity - at);
        memcpy(ring->samples + at, m.buf, first * sizeof(int16_t));
        memcpy(ring->samples, m.buf + first, (m.buffered - first) * sizeof(int16_t));
        ring->write_count.store(w + m.buffered, std::memory_order_release);
        if (wake) viewer_bell();
    }
    if (wav.is_open() && !wav.append(m.buf, m.buffered)) {
        wav.close();
        PC_FAIL("cannot write the sound file named by PC_WAV");
    }
    m.buffered = 0;
}

void emit(double v) {
    MixerState& m = st->mixer;
    if (v > 32767.0) v = 32767.0;
    if (v < -32768.0) v = -32768.0;
    m.buf[m.buffered++] = int16_t(std::lround(v));
    if (m.buffered == kMixBufferSamples) hand_on();
}

// Output sample out_index is complete: its average, the speaker through
// the DC blocker.
void finish_sample(uint64_t span_ps) {
    MixerState& m = st->mixer;
    double span = double(span_ps);
    double spk = m.acc_speaker / span;
    double y = spk - m.dc_in + kDcPole * m.dc_out;
    m.dc_in = spk;
    m.dc_out = y;
    emit(m.acc / span + y);
    m.acc = 0;
    m.acc_speaker = 0;
    m.out_index += 1;
}

// Nothing sounds but steady levels: the stream is made without asking the
// devices sample by sample (hours of a silent machine cost little).
bool render_steady(uint64_t t) {
    double sb, pas, spk;
    if (!adlib_internal::silent() || !sblaster_internal::steady(&sb) ||
        !pas_internal::steady(&pas) || !speaker_internal::steady(&spk))
        return false;
    MixerState& m = st->mixer;
    // The devices' own counts move on as the integration would move them.
    adlib_internal::integrate(m.pos_ps, t);
    speaker_internal::integrate(m.pos_ps, t);
    double x = sb + pas + lptdac_internal::level();
    while (m.pos_ps < t) {
        uint64_t s0 = mix_sample_ps(m.out_index), s1 = mix_sample_ps(m.out_index + 1);
        bool settled = m.acc == 0 && m.acc_speaker == 0 && m.pos_ps == s0 && spk == m.dc_in &&
                       std::fabs(m.dc_out) < 0.25;
        if (settled && t >= s1) {
            // Whole samples of one value, as many as fit the buffer.
            uint64_t whole = uint64_t((unsigned __int128)t * kMixRateHz / kPsPerSecond) - m.out_index;
            // A boundary's time is rounded down, so t at the end of this
            // sample can count one sample short of it: this one is whole.
            if (whole == 0) whole = 1;
            uint32_t room = kMixBufferSamples - m.buffered;
            uint32_t n = whole < room ? uint32_t(whole) : room;
            double v = x + m.dc_out;
            int16_t level = int16_t(std::lround(v < -32768 ? -32768 : v > 32767 ? 32767 : v));
            std::fill_n(m.buf + m.buffered, n - 1, level);
            m.buffered += n - 1;
            m.dc_out *= std::pow(kDcPole, double(n - 1));
            m.out_index += n - 1;
            m.pos_ps = mix_sample_ps(m.out_index);
            emit(x + m.dc_out);
            m.dc_out *= kDcPole;
            m.out_index += 1;
            m.pos_ps = mix_sample_ps(m.out_index);
            continue;
        }
        uint64_t b = t < s1 ? t : s1;
        m.acc += x * double(b - m.pos_ps);
        m.acc_speaker += spk * double(b - m.pos_ps);
        m.pos_ps = b;
        if (b < s1) break;
        finish_sample(s1 - s0);
    }
    return true;
}

void render_to(uint64_t t) {
    if (!bound || rendering) return;
    rendering = true;
    MixerState& m = st->mixer;
    if (m.pos_ps < t && render_steady(t)) {
        rendering = false;
        return;
    }
    while (m.pos_ps < t) {
        uint64_t s0 = mix_sample_ps(m.out_index), s1 = mix_sample_ps(m.out_index + 1);
        uint64_t a = m.pos_ps, b = t < s1 ? t : s1;
        m.acc += adlib_internal::integrate(a, b) + sblaster_internal::integrate(a, b) +
                 pas_internal::integrate(a, b) + lptdac_internal::level() * double(b - a);
        m.acc_speaker += speaker_internal::integrate(a, b);
        m.pos_ps = b;
        if (b < s1) break;
        finish_sample(s1 - s0);
    }
    rendering = false;
}

uint64_t tick_period() {
    return real_time() && !wav.is_open() && (!frames_watched() || quiet) ? kUnheardTickPs : kTickPs;
}

void tick(void*) {
    tick_event = kNoEvent;
    mixer_flush();
    tick_at = now_ps() + tick_period();
    tick_event = schedule(tick_at, tick, nullptr);
}

void stop_hook() {
    if (bound) mixer_flush();
}

void bind_devices(SoundState* s) {
    dma_internal::bind(s ? &s->dma : nullptr);
    adlib_internal::bind(s ? &s->adlib : nullptr);
    sblaster_internal::bind(s ? &s->sb : nullptr);
    pas_internal::bind(s ? &s->pas : nullptr);
    lptdac_internal::bind(s ? &s->lpt : nullptr);
    speaker_internal::bind(s ? &s->speaker : nullptr);
}

} // namespace

void mixer_sync() {
    render_to(now_ps());
    mixer_soon();
}

void mixer_soon() {
    // A device about to change its sound: the stream goes out in short
    // pieces again.
    if (tick_event != kNoEvent && tick_at > now_ps() + kTickPs) {
        cancel(tick_event);
        tick_at = now_ps() + kTickPs;
        tick_event = schedule(tick_at, tick, nullptr);
    }
}

void mixer_flush() {
    mixer_sync();
    hand_on();
}

uint64_t mixer_samples() { return st->mixer.out_index; }

size_t sound_ring_read(SoundRing& rg, int16_t* out, size_t max, uint64_t* first) {
    uint64_t w = rg.write_count.load(std::memory_order_acquire);
    uint64_t r = rg.read_count.load(std::memory_order_relaxed);
    if (w - r > kSoundRingCapacity) r = w - kSoundRingCapacity;  // overrun: skip ahead
    size_t n = size_t(w - r) < max ? size_t(w - r) : max;
    for (size_t i = 0; i < n; ++i) out[i] = rg.samples[(r + i) % kSoundRingCapacity];
    *first = r;
    rg.read_count.store(r + n, std::memory_order_release);
    return n;
}

size_t sound_ring_read(int16_t* out, size_t max, uint64_t* first) {
    if (!ring) {
        *first = 0;
        return 0;
    }
    return sound_ring_read(*ring, out, max, first);
}

namespace sound_internal {

void bind(SoundState* s) {
    st = s ? s : &fallback;
    bound = s != nullptr;
    ring = s && attached() ? reinterpret_cast<SoundRing*>(image().rings() + kSoundRingOffset)
                           : nullptr;
    bind_devices(s);
}

void boot() {
    uint64_t now = now_ps();
    MixerState& m = st->mixer;
    m = MixerState{};
    m.out_index = uint64_t((unsigned __int128)now * kMixRateHz / kPsPerSecond);
    m.pos_ps = mix_sample_ps(m.out_index);
    dma_internal::boot();
    adlib_internal::boot();
    st->adlib.fm_samples = uint64_t((unsigned __int128)now * kOplRateHz / kPsPerSecond);
    sblaster_internal::boot();
    pas_internal::boot();
    lptdac_internal::boot();
    speaker_internal::boot();
    if (ring) {
        memcpy(ring->magic, "SND1", 4);
        ring->rate = kMixRateHz;
        ring->capacity = kSoundRingCapacity;
        ring->channels = 1;
        ring->write_count.store(m.out_index);
        ring->read_count.store(m.out_index);
    }
    fresh_boot = true;
}

void connect() {
    static bool hooked = false;
    if (!hooked) {
        add_stop_hook(stop_hook);
        hooked = true;
    }
    dma_internal::register_ports();
    adlib_internal::register_ports();
    sblaster_internal::register_ports();
    pas_internal::register_ports();
    lptdac_internal::register_ports();
    sblaster_internal::resume();
    pas_internal::resume();
    if (const char* path = getenv("PC_WAV"); path && *path) {
        std::string error;
        if (!wav.open(path, kMixRateHz, fresh_boot, &error)) PC_FAIL("%s", error.c_str());
    }
    fresh_boot = false;
    tick_at = now_ps() + tick_period();
    tick_event = schedule(tick_at, tick, nullptr);
}

void reset_process_state() {
    if (bound) mixer_flush();
    wav.close();
    tick_event = kNoEvent;
    rendering = false;
    sblaster_internal::reset_process_state();
    pas_internal::reset_process_state();
}

} // namespace sound_internal

} // namespace pc
