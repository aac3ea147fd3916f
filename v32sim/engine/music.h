// The music player and its sound driver: up to 16 songs (voices) played at
// once by priority on the driver's 16 channels and its budget of device
// voices, stepped by a timer task every 4 ticks; the driver loaded from
// "sxcode.ovl", song files of "SNG:" chunks, the song lists of the music
// control and the 7 voices of the effect manager. Our driver file and
// drivers: sound_design.md.
#pragma once
#include "chunk/services.h"
#include "v32sim/engine/sound_driver.h"

#include <cstdint>

inline constexpr int MUSIC_SLOTS = 16;
inline constexpr int MUSIC_TRACKS = 16;
inline constexpr int MUSIC_CHANNELS = 16;
inline constexpr int MUSIC_EFFECT_VOICES = 7;
inline constexpr int MUSIC_MAX_SONGS = 200;
inline constexpr uint16_t MUSIC_MAX_BLOCK = 0xFFFF;

struct Voice {
    Voice* next;
    Voice* prev;
    uint8_t** song_ref;  // the song-data pointer this voice was given, or null
    uint16_t pos[MUSIC_TRACKS];  // in the song data; 0 = ended
    uint16_t loop_pos[MUSIC_TRACKS];
    uint16_t wait[MUSIC_TRACKS];  // bit 15: an F8h delay is running
    uint16_t loop_wait[MUSIC_TRACKS];
    uint8_t channel[MUSIC_TRACKS];  // FFh no more tracks, FEh disabled
    uint8_t status[MUSIC_TRACKS];
    uint8_t loop_status[MUSIC_TRACKS];
    uint16_t bend[MUSIC_CHANNELS];  // bit 15: the sustain pedal down
    uint8_t voices[15];             // high nibble steal priority, low the device voices
    uint8_t modulation[15];
    uint8_t pan[15];
    uint8_t ch_volume[15];
    uint8_t program[15];
    uint8_t key[15];    // the sounding key, 0 none
    uint8_t flags[15];  // bit 0 fixed, bit 1 direct
    uint8_t mute[15];
    uint16_t beats;
    uint16_t ticks, loop_ticks;
    uint8_t marker;      // FFh: stopped
    uint8_t start_mode;  // 1, or 2: every channel fixed
    uint8_t section;
    uint8_t priority_lock;
    uint8_t priority;    // higher plays first
    uint8_t loop;
    uint8_t volume;      // 0 to 127
    uint8_t global;      // 7Fh: none
    uint8_t fade_target; // bit 7: stop when reached
    uint8_t fade_interval, fade_countdown, fade_step;  // step 0: no fade
    uint8_t pause;
    uint8_t effect;      // 1 to 16, bit 7 started
    uint8_t* block;      // the song block
    uint8_t* data;       // its song data
    uint16_t data_length;  // the bytes from data to the block's end
};

struct MusicChannel {
    Voice* owner;     // null: free
    uint8_t track_channel;
    uint8_t voices;   // device voices used
    uint8_t steal;    // steal priority (higher goes first)
    uint8_t fixed;
    uint8_t pending_volume;  // FFh: none
};

struct MusicPlayer {
    Voice* slots[MUSIC_SLOTS];
    Voice* effect_slot;
    MusicChannel channels[MUSIC_CHANNELS];
    uint8_t global;
    uint8_t pause;
    uint8_t* driver_block;      // the driver's far entry is its start
    SoundEntry entry;           // null: no driver
    int32_t init[4];            // function 0: data number, voices, device id, effects
    int32_t channel_range[2];   // function 1: first and last usable channel
    uint8_t reallocate;
    uint8_t loaded;
    uint8_t next_pending;       // where the pending volumes go on
    uint8_t replay;             // non-zero: messages are not sent
};

extern MusicPlayer music;
// The effect manager's answer that no device may sound (the silent
// driver is loaded then); bound by the game.
extern int (*music_no_device_hook)();
extern Voice* music_effect_voices;  // the 7, once allocated

// ---- Loading and lists ----
int16_t music_load_driver(int16_t code, const void* file);
int16_t music_set_driver(uint8_t* block);
void music_driver_data(const void* data);
int16_t music_load_device_data(FileHandle file, uint16_t n);
uint8_t* music_load_chunk(FileHandle file, const char* path);
// The chunk at the file's position, decoded into a new DOS block.
uint8_t* music_read_block(FileHandle file, uint32_t length);
uint8_t** music_load_songs(const void* file);
uint8_t* music_next_song(FileHandle file);
void music_free_songs(uint8_t** songs);
Voice* music_alloc_voices();
void music_free_voice(Voice* v);
Voice* music_load_song_list(const void* file);
void music_free_song_list(Voice* list);
Voice* music_list_nth(Voice* list, int16_t n);
void music_play(Voice* list, int16_t n, uint8_t volume);
void music_stop(Voice* list, int16_t n);
void music_set_volume(Voice* list, int16_t n, uint8_t volume);
void music_fade_out(Voice* list, int16_t n);
int16_t music_list_length(const Voice* list);
void music_driver_stop();
// The bytes of a block music_read_block made, 0 for any other.
uint16_t music_block_bytes(const void* block);

// ---- The player ----
void music_start_voice(Voice* v, int16_t mode);
void music_stop_voice(Voice* v);
void music_voice_fade(Voice* v, uint8_t target, uint8_t interval, uint8_t step);
void music_voice_volume(Voice* v, uint8_t volume);
void music_voice_priority(Voice* v, uint8_t priority);
void music_voice_pitch(Voice* v, uint8_t channel, uint16_t value);
void music_tick();

// Offered: pauses, the section selector, mute counts, the marker, the beat
// counter, the play time, a controller from outside, functions 11 to 13,
// and the silent replay up to the voice's tick count.
void music_pause_voice(Voice* v);
void music_resume_voice(Voice* v);
void music_pause_all();
void music_resume_all();
void music_set_section(Voice* v, uint8_t section);
void music_mute_channel(Voice* v, uint8_t channel, int16_t raise);
uint8_t music_marker(const Voice* v);
uint16_t music_beats(const Voice* v);
void music_play_time(const Voice* v, uint16_t* minutes, uint16_t* seconds);
void music_set_controller(Voice* v, uint8_t channel, uint8_t controller, uint8_t value);
int32_t music_global(uint8_t value);
int32_t music_device_level(uint8_t level);
int32_t music_device_word(uint16_t word);
void music_replay(Voice* v);

// The player at its load state, no driver (for a new run and the tests).
void music_reset();
// A call of the loaded driver; 0 without one.
int32_t music_call(SoundCall& c);
void music_reallocate();
