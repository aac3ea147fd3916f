// The sample player: digitised sounds (.SND) played in the background
// through the printer-port converter (or the one at 3E0h), the speaker
// one bit at a time, or the Sound Blaster's DSP in direct mode. While a
// sample plays, timer channel 0 interrupts once a sample and the player's
// own interrupt-8 handler puts one byte out each time, passing control to
// the handler below it about 18.2 times a second so that the time of day
// runs on. Samples play a number of times, fade in and out; a sequence
// plays several one after another. Also the Sound Blaster search, the
// speaker tone of the beeps and key clicks, and a tone-list player.
#pragma once
#include <cstdint>

#include "pc/core/farptr.h"

// What smp_load returns (16 bytes, as a block of the main heap holds it).
struct __attribute__((packed)) Sample {
    uint32_t data;      // far pointer (offset low, segment high): the file plus 6
    uint32_t length;    // bytes
    uint16_t divisor;   // 1193180 / rate
    uint16_t ratio;     // interrupts a BIOS tick: rate x 10 / 182
    uint16_t rate;      // Hz
    uint16_t threshold; // of the speaker
};
static_assert(sizeof(Sample) == 16);

// The player's engine, one per program. The handlers and the main
// program share it; the main program changes it only with interrupts off
// or while nothing plays.
struct SmpEngine {
    const uint8_t* start;   // the data of the sample playing
    const uint8_t* pos;     // the next byte
    uint16_t length;        // low 16 bits, as the position count
    uint16_t count;         // bytes of this pass fetched
    uint16_t repeat;
    uint8_t envelope;       // SmpEnvelope
    uint8_t mode;           // SmpMode
    int16_t level, step;
    int16_t volume;         // of the scaled converter: 32767 full
    uint16_t ratio, accumulator;
    uint16_t dac_port;      // 0: the converter's port is no printer port
    uint8_t threshold, threshold_high, threshold_low;  // t, 128 + t, 128 - t
    uint8_t sequence;       // 1 in sequence mode
    Sample* const* table;
    const int16_t* pairs;
    int16_t pair;
    pc::FarPtr below;       // the interrupt-8 handler this one passes control to
    pc::FarPtr stub;        // the handler installed
    uint32_t calls;         // interrupts taken since the start
    uint8_t stop_due;       // the end came with this byte: stop once it is out
    // The tone list.
    const uint16_t* tone;
    uint32_t tone_frequency;  // 8 fraction bits
    uint16_t tone_left;
};
enum SmpMode : uint8_t { SMP_CONVERTER, SMP_CONVERTER_SCALED, SMP_SPEAKER, SMP_BLASTER, SMP_TONES };
enum SmpEnvelope : uint8_t { SMP_PLAIN, SMP_FADE_IN, SMP_FADE_IN_SEQUENCE, SMP_FADED_IN, SMP_FADE_OUT };

extern volatile uint8_t smp_playing;
extern volatile uint16_t smp_passes;  // ends of passes since the last start
extern uint16_t smp_rate;             // of the last start, for the fades
extern uint16_t smp_standard_divisor;  // start-up's calibration, kept as given
extern SmpEngine smp_engine;

extern uint16_t snd_blaster_base;  // 0 until the search found a card
extern uint16_t smp_blaster_port;  // the DSP write port, 0 without a card

void smp_install_hooks();
void smp_set_standard_divisor(uint16_t divisor);
Sample* smp_load(const char* name);
void smp_free(Sample* sample);
// repeat 0 plays 32,767 passes; rate 0 the sample's own, below 0 its own
// with a fade-in of -rate tenths of a second. No sample: the playing one
// changes to rate.
void smp_play(Sample* sample, int16_t repeat, int16_t rate);
void smp_stop(int16_t tenths);
// Pairs of (index into table, count); count 0 goes back to the first
// pair, -1 ends.
void smp_play_sequence(Sample* const* table, const int16_t* sequence, int16_t tenths);
void smp_set_volume(int16_t volume);
uint8_t* smp_position();
void smp_wait_tick();

void snd_detect_blaster();
void smp_set_blaster_port(uint16_t port);
void snd_speaker_tone(int16_t frequency);
void snd_speaker_off();
// Entries of (Hz, milliseconds, sweep in 1/256 Hz a millisecond); a
// frequency of FFFFh past the first entry ends the list.
void smp_play_tones(const uint16_t* list);
