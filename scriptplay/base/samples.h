// Digitised samples (.SND files) and the speaker tone. A sample is loaded
// whole; with a Sound Blaster or a Pro Audio Spectrum it may be prepared
// for DMA (made unsigned, its physical address taken, and kept in the
// extended-memory store when asked and there is room), and it plays by
// DMA (dma_play.h) or through the timer-driven output (dig_output.h) on
// whichever device sound_flags names. Lists play one sample after
// another.
#pragma once
#include "scriptplay/base/dig_output.h"

#include "pc/core/farptr.h"

#include <cstdint>

// The first 6 bytes of a .SND file; signed 8-bit samples follow.
struct SndHeader {
    uint8_t threshold;  // bits 0-6, 0 stands for 8
    uint8_t count[3];   // 24-bit big-endian
    uint8_t rate[2];    // big-endian Hz
} __attribute__((packed));
static_assert(sizeof(SndHeader) == 6);

struct SampleRecord {
    // data: the first sample byte, or the store id (high word 0); the
    // divisor: 1,193,180 / rate, or the low 16 bits of a DMA-prepared
    // sample's physical address.
    DigSampleRecord dig;
    uint16_t page;       // the physical address's bits 16 and up (16 or more: extended memory)
    int16_t rate;        // Hz; minus the rate (at least 4,700) when DMA-prepared
    uint16_t threshold;  // the speaker's
} __attribute__((packed));
static_assert(sizeof(SampleRecord) == 16);

inline constexpr uint16_t PCM_PREPARE_DMA = 1;
inline constexpr uint16_t PCM_KEEP_HIGH = 2;  // implies PCM_PREPARE_DMA
inline constexpr int32_t PCM_TIMER_CLOCK = 1193180;
inline constexpr int32_t PCM_DMA_LOWEST_RATE = 4700;

// Null without a sample device, when memory is short, when the file is
// missing or shorter than its header, or for a rate of 0.
SampleRecord* pcm_load(const char* name, uint16_t flags);
// repeat 0 is 32,767 plays (endless by DMA); rate > 0 that rate, 0 the
// record's, -n the record's with a fade-in over n tenths of a second. A
// null record changes the rate of the output running.
void pcm_play(SampleRecord* record, uint16_t repeat, int16_t rate);
// A fade of n > 0 tenths of a second where the method allows it.
void pcm_stop(int16_t fade);
// table: far pointers to records; list: the 4-byte entries (dig_output.h).
void pcm_play_list(pc::FarPtr table, pc::FarPtr list, int16_t fade);
void pcm_free(SampleRecord* record);
void pcm_wait_end();
void pcm_wait_repeat();

void spk_tone(int16_t frequency);
void spk_off();

// The card's interrupt: the vector's handler is saved only when none is
// saved yet; the unhook puts it back and forgets it.
void pcm_irq_hook(uint8_t vector, pc::FarPtr handler);
void pcm_irq_unhook(uint8_t vector);
