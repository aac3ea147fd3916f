// Writers of the simulation's sound files: .MDY songs (a 70-byte header,
// then events with delays in song ticks, the F8h overflows for long ones,
// running status, tempo changes), .TBR timbre banks and single-timbre
// files, and .SND samples. Used by the tests and the sample disc; mksong
// for the shell.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// An event and the ticks between it and the one before (for the first, the
// song's start). Its bytes are written as they are.
struct MdyEvent {
    uint32_t delay;
    Bytes bytes;
};

struct MdySong {
    uint8_t ticks_per_beat = 96;
    int8_t rhythm = 0;  // not 0: rhythm mode
    uint8_t bend_range = 1;
    uint16_t tempo = 120;
    std::vector<MdyEvent> events;
    uint32_t end_delay = 0;    // ticks from the last event to the end byte
    bool end_mark = true;      // the FCh that ends the events
    int64_t size_field = -1;   // the header's event size; -1: the real one
};

// The bytes of a delay that follows an event: a plain count below F8h (0:
// the next event in the same step), F8h and a count for 240 more, and a
// run of F8h for what is longer (each further F8h stands in the place of
// an event and adds 240 and its own count at the next step).
Bytes mdy_delay(uint32_t ticks);
// The first delay: a plain count of 1 to 255 (0 counts as 1), with F8h
// waits in the place of events ahead of the first one for more.
Bytes mdy_first_delay(uint32_t ticks);
Bytes build_mdy(const MdySong& song);
// The header of song (its events left out) and then the event data as it
// is given, first delay included.
Bytes build_mdy_raw(const MdySong& song, const Bytes& events);

// Channel events (voice 0..15) and the tempo change (F0 7F 00 whole frac F7).
Bytes mdy_note_on(int voice, int note, int velocity);
Bytes mdy_note_off(int voice, int note = 0);
Bytes mdy_volume(int voice, int volume);
Bytes mdy_timbre(int voice, int timbre);
Bytes mdy_bend(int voice, int value);  // 0..16383, 8192 the centre
Bytes mdy_controller(int voice, int a, int b);
Bytes mdy_tempo(int whole, int frac);
// The event without its status byte: running status.
Bytes mdy_running(const Bytes& event);

// A timbre's 28 words: the modulator's parameters 0-12, the carrier's,
// the two waveforms.
using TimbreWords = std::array<int16_t, 28>;
using OperatorParams = std::array<uint8_t, 13>;
TimbreWords make_timbre(const OperatorParams& modulator, const OperatorParams& carrier, uint8_t modulator_wave = 0,
                        uint8_t carrier_wave = 0);
// A family of instruments to build banks from (n picks one).
TimbreWords sample_timbre(int n);
// The timbres at offset (6 right after the head); count_field -1 writes
// their number.
Bytes build_tbr(const std::vector<TimbreWords>& timbres, int count_field = -1, uint16_t offset = 6);
Bytes build_timbre_file(const TimbreWords& timbre);

// .SND: the threshold byte, the length (u24) and rate (u16) big-endian,
// the signed bytes. length_field -1 writes the real length.
Bytes build_snd(uint8_t threshold, uint16_t rate, const Bytes& data, int64_t length_field = -1);
// count signed bytes of a sine at hz, sampled at rate.
Bytes snd_sine(double hz, uint16_t rate, uint32_t count, int amplitude = 100);

// A short tune on three voices with a bank of three timbres, for the tests
// and the sample disc: a bar of chords at 120 beats a minute, 48 ticks a
// beat, note 69 (440 Hz) among them.
struct SongFiles {
    Bytes mdy, tbr;
};
SongFiles sample_tune();

} // namespace tools
