// The mixed sound stream: every sound device sampled on the scheduler's
// clock and mixed into one 16-bit mono stream at 48 kHz. Output sample n
// is the average of the devices over virtual time [n, n + 1) / 48,000 s
// since the machine booted, so the stream carries virtual time in its
// sample count. The devices call mixer_sync() before a write changes what
// they sound, which renders the stream up to now; a scheduled tick keeps
// it moving when nobody writes.
//
// The stream goes to the sound ring in the image (for the viewer, layout
// below) and, when the environment word PC_WAV names a file, to that WAV
// file; a chain of programs appends to the same file.
//
// The state of every sound device lives in the image's sound slot, so
// notes and transfers go on across an exec.
#pragma once
#include "pc/sound/adlib.h"
#include "pc/chipset/dma.h"
#include "pc/sound/lptdac.h"
#include "pc/sound/pas.h"
#include "pc/sound/sblaster.h"
#include "pc/sound/speaker.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr uint32_t kMixRateHz = 48000;
// Virtual time at which output sample n begins.
inline constexpr uint64_t mix_sample_ps(uint64_t n) {
    return uint64_t((unsigned __int128)n * 1'000'000'000'000ull / kMixRateHz);
}

// The sound ring, at rings() + kSoundRingOffset: one producer (the running
// program), one consumer (the viewer). The producer never waits: a consumer
// that fell more than the capacity behind finds write_count - read_count
// above kSoundRingCapacity and skips to the newest samples.
//   0   char[4]  "SND1"
//   4   u32      sample rate (48,000)
//   8   u32      capacity in samples (a power of two)
//   12  u32      channels (1)
//   16  u64      write_count: samples written since boot (atomic, producer)
//   24  u64      read_count: samples taken (atomic, consumer)
//   64  s16[capacity]  sample n at index n % capacity; its virtual time is
//                mix_sample_ps(n)
inline constexpr size_t kSoundRingOffset = 0x10000;
inline constexpr size_t kSoundRingSize = 0x80000;
inline constexpr uint32_t kSoundRingCapacity = 131072;

struct SoundRing {
    char magic[4];
    uint32_t rate;
    uint32_t capacity;
    uint32_t channels;
    std::atomic<uint64_t> write_count;
    std::atomic<uint64_t> read_count;
    uint64_t reserved[4];
    int16_t samples[kSoundRingCapacity];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(SoundRing) <= kSoundRingSize);

inline constexpr uint32_t kMixBufferSamples = 4096;

struct MixerState {
    uint64_t out_index;   // output samples completed since boot
    uint64_t pos_ps;      // rendered up to here (inside sample out_index)
    double acc;           // the devices' sum over [start of out_index, pos_ps)
    double acc_speaker;
    double dc_in, dc_out; // the speaker's DC blocker
    uint32_t buffered;    // samples in buf not yet handed on
    uint32_t reserved;
    int16_t buf[kMixBufferSamples];
};

struct SoundState {
    MixerState mixer;
    DmaState dma;
    AdlibState adlib;
    SbState sb;
    PasState pas;
    LptDacState lpt;
    SpeakerState speaker;
};

// Renders the stream up to the current virtual time.
void mixer_sync();
// A device changed what it sounds without a sync (the speaker's log): the
// stream goes out in short pieces again.
void mixer_soon();
// Renders up to now and hands every finished sample to the ring and the
// WAV file.
void mixer_flush();
// Output samples completed since boot.
uint64_t mixer_samples();

// The consumer's side of the ring: takes up to max samples; *first gets
// the index of the first one taken. Skips ahead after an overrun. The
// viewer passes the ring of the image it maps; the other form reads the
// attached machine's.
size_t sound_ring_read(SoundRing& ring, int16_t* out, size_t max, uint64_t* first);
size_t sound_ring_read(int16_t* out, size_t max, uint64_t* first);

namespace sound_internal {
void bind(SoundState* state);
void boot();        // a fresh machine: every device at power-on
void connect();     // every attach: ports, events, the WAV file
void reset_process_state();  // before another image is bound, or at shutdown
}

} // namespace pc
