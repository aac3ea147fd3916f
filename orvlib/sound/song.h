// The song sequencer: .MDY songs (a 70-byte header and a stream of
// MIDI-like events separated by delays in song ticks) played on the AdLib
// driver in the background. song_play puts the library's timer interrupt
// at one interrupt per song tick; its handler calls song_step, which does
// every event that is due and returns the ticks until the next one. The
// music glue is its user.
#pragma once
#include "orvlib/sound/adlib.h"
#include "pc/core/farptr.h"

#include <cstdint>

// The fields the sequencer reads; the rest is carried as it is.
struct __attribute__((packed)) SongHeader {
    uint8_t unused0[36];
    uint8_t ticks_per_beat;
    uint8_t unused1[5];
    uint32_t data_size;  // of the events; only the low 16 bits count
    uint8_t unused2[12];
    int8_t rhythm;       // not 0: the driver's rhythm mode
    uint8_t bend_range;  // semitones
    uint16_t base_tempo; // beats a minute; a start takes its low byte
    uint8_t unused3[8];
};
static_assert(sizeof(SongHeader) == 70);

// What song_load returns: the header, then the events in a block of their
// own (data_size is then the number of bytes that block holds).
struct __attribute__((packed)) Song {
    SongHeader header;
    uint32_t events;  // far pointer: offset low, segment high
};
static_assert(sizeof(Song) == 74);

// The sequencer's state, one song at a time.
struct SongState {
    const Song* song;
    const uint8_t* start;  // the events, and where the next step reads
    uint16_t size;
    uint16_t pos;
    const TimbreBank* bank;
    uint8_t loop;
    uint8_t status;        // the running status, 0 before the first
    uint8_t volume[OPL_VOICES];  // the last sent by a note-on
};
extern volatile uint8_t song_playing;
extern SongState song_state;

// A bad status byte met by the step, which runs in interrupt time: the
// report "Bad MIDI status byte: %d\n" waits here and goes to the standard
// output at the next song_play or song_stop made by the main program.
extern volatile int16_t song_bad_status;      // -1 when none waits
extern volatile uint16_t song_bad_status_count; // met since the program started

Song* song_load(const char* name);
void song_free(Song* song);
// level is accepted and has no effect.
void song_play(Song* song, const TimbreBank* bank, uint8_t loop, int16_t level);
void song_stop();
uint16_t song_step();
void song_set_tempo(uint8_t tempo, uint8_t ticks_per_beat);
