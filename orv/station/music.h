// The music glue: the one place where the simulation's programs ask for
// music, by track name. A track NAME is the song NAME.MDY with its timbre
// bank NAME.TBR (the first 8 characters of the name), played looping on
// the library's AdLib song player. The external music back-end, which a
// program would use with its hard-disk flag clear, is never used in this
// system: its operations do nothing. Also the processor speed test every
// program runs at its start, and the fatal-error routine's hook that
// silences the music. Linked by the four programs of the simulation.
#pragma once
#include "orvlib/sound/song.h"

#include <cstdint>

// 1: the library's AdLib player; 0: the external back-end. DVOX4, go and
// intro set it first thing (play_set_hard_disk_flag); DVOX1 starts with it
// set.
using HardDiskFlag = uint8_t;
extern HardDiskFlag hard_disk_flag;

struct MusicState {
    char track[32];     // the current track's name; empty: none loaded
    TimbreBank* bank;   // the loaded .TBR, or none
    Song* song;         // the loaded song, or none
    int32_t poll_stamp; // milliseconds at the last ask of the back-end
};
extern MusicState mus_state;

extern const char* const mus_ambience_tracks[8];
extern const char* const mus_theme_tracks[2];

// 1 fast, 0 slow: 10,000 passes of 32-bit arithmetic timed on DOS's time
// of day.
uint8_t play_cpu_speed_test();
// Its verdict on the milliseconds the passes took: at most 3,585 is fast
// (a negative time, across midnight, too).
uint8_t play_speed_verdict(int32_t elapsed_ms);
void play_set_hard_disk_flag();

void mus_start();
void mus_shutdown();
void mus_play(const char* name);
uint8_t mus_is_playing();
void mus_stop();
// 1 when a key ended the wait, else 0; a negative time-out waits for ever.
uint8_t mus_wait_end(uint8_t key_aborts, int32_t timeout_ms);
void mus_play_ambience();
void mus_play_theme();
// mus_error_hook (orvlib/fatal.h) is here too: the music shut down.

// The external back-end: nothing happens; it never plays.
void extmus_set_drive(const char* drive);
void extmus_init();
void extmus_open(int16_t count);
void extmus_set_directory(const char* name);
void extmus_set_list(const char* name);
void extmus_start(int16_t level);
void extmus_play(const char* track);
void extmus_stop();
void extmus_shutdown();
uint8_t extmus_is_playing();
void extmus_play_animation(const char* film, int16_t a, int16_t b, int16_t c, int16_t d, int16_t x, int16_t y,
                           int16_t (*abort)());
