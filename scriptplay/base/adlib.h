// The AdLib music: an FM layer that maps eleven voices (nine melodic, or
// six melodic and five percussion in rhythm mode), their notes, volumes,
// pitch bends and instruments onto the OPL2's registers, and the .ADL
// player that the clock calls once a millisecond. A song holds its mode,
// its instruments (28 words each) and a stream of events with delays in
// milliseconds. Music plays only with the AdLib music bit of sound_flags
// and outside debug mode. The sound slots (scriptplay/script/sound.h)
// start and stop songs; the start-up and the shutdown reach the player
// through adl_stop_hook and adl_reset_hook (pending.h).
#pragma once
#include <cstdint>

// Chip layout: the 18 operator slots' register offsets, which of them are
// carriers, their channels, and the two slots of each melodic voice.
inline constexpr int ADL_SLOTS = 18;
inline constexpr int ADL_VOICES = 11;
extern const uint8_t adl_slot_offset[ADL_SLOTS];
extern const uint8_t adl_slot_carrier[ADL_SLOTS];
extern const uint8_t adl_slot_channel[ADL_SLOTS];
extern const uint8_t adl_voice_slots[9][2];

// Operator parameters, in this order.
enum : uint8_t {
    ADL_KSL, ADL_MULTI, ADL_FEEDBACK, ADL_ATTACK, ADL_SUSTAIN, ADL_SUSTAINING, ADL_DECAY,
    ADL_RELEASE, ADL_LEVEL, ADL_AM, ADL_VIB, ADL_KSR, ADL_CONNECTION, ADL_PARAMS
};
// The defaults every mode change writes.
extern const uint8_t adl_melodic_modulator[ADL_PARAMS];
extern const uint8_t adl_melodic_carrier[ADL_PARAMS];
extern const uint8_t adl_bass_modulator[ADL_PARAMS];
extern const uint8_t adl_bass_carrier[ADL_PARAMS];
extern const uint8_t adl_snare_params[ADL_PARAMS];
extern const uint8_t adl_tom_params[ADL_PARAMS];
extern const uint8_t adl_cymbal_params[ADL_PARAMS];
extern const uint8_t adl_hihat_params[ADL_PARAMS];

// A song in memory; the event stream follows the instruments.
struct AdlSong {
    uint8_t rhythm;       // 0 melodic, else rhythm
    uint8_t count_minus_1;
    uint8_t unused;
    // count x 28 words of instruments: the modulator's 13 parameters, the
    // carrier's, the modulator's wave select, the carrier's.
} __attribute__((packed));
static_assert(sizeof(AdlSong) == 3);
inline constexpr int ADL_INSTRUMENT_WORDS = 28;
inline constexpr int ADL_INSTRUMENT_BYTES = 56;

// The F-numbers: 25 rows (a half-tone in steps of 4/100) of 12.
inline constexpr int ADL_ROWS = 25;
extern uint16_t adl_fnums[ADL_ROWS][12];
// The F-number of C raised by num/den of a half-tone, times 8.
int32_t adl_calc_fnum(int32_t num, int32_t den);

extern int16_t adl_master_volume;  // 0-256, 256 full
extern uint8_t music_state;        // 0 none, 2 playing
extern uint16_t adl_end_pause;     // ms in front of the end event (2,000 at start)

// The FM layer. Voices outside the mode's set are ignored.
void adl_warm_init();
void adl_reset();  // adl_warm_init with the music bit of sound_flags
void adl_set_mode(uint8_t rhythm);
// instrument: 28 little-endian words.
void adl_set_voice_timbre(int16_t voice, const uint8_t* instrument);
void adl_note_volume(int16_t voice, int16_t volume);
void adl_set_voice_pitch(int16_t voice, uint16_t bend);
void adl_note_on(int16_t voice, int16_t note);
void adl_note_off(int16_t voice);
void adl_set_freq(int16_t voice, int16_t note, uint8_t key_on);
void adl_voice_off(int16_t voice);
void adl_set_pitch_range(int16_t range);
void adl_set_global(uint8_t amplitude_depth, uint8_t vibrato_depth, uint8_t note_select);
void adl_set_wave_select(uint8_t state);
void adl_set_master_volume(int16_t volume);

// The player. song points into the memory manager's blocks (the loaded
// file or the script that holds it): the block's end is the song's end.
// loops 0 repeats for ever; fade_in ticks of 0 start at full volume.
void adl_music_start(const uint8_t* song, int16_t loops, uint16_t fade_in);
// ticks > 0 fades out over them; 0 stops at once.
void adl_music_stop(int16_t ticks);
// The song playing, null when none.
const uint8_t* adl_music_song();
// The clock's per-millisecond callback.
void adl_music_tick();
