// The sound-effect manager: effects asked for by number, once or renewed
// every frame (an engine), measured against the listener once a frame,
// dropped out of reach, ordered by priority and loudness and given the 7
// voices the manager owns on the music player; each effect is a song of
// the effect song file. Also the set-up and shutdown of the sound side:
// the driver, the effect songs, the timer scheduler and the per-device
// tuning.
#pragma once
#include "v32sim/engine/music.h"
#include "v32sim/engine/timer.h"
#include "v32sim/world/fxmath.h"

#include <cstdint>

// A request (the host layout; the voice is an index into the 7, FFh none).
struct SoundRequest {
    const LVec3* position;  // null: at the listener
    const Vec3* velocity;   // the source's motion a frame, for the pitch
    int16_t volume;         // 0..127; 0 when asked: from the distance
    int16_t pitch;          // 8192 unless given
    uint8_t effect;
    uint8_t priority;
    uint8_t voice;
    uint8_t flags;
};
inline constexpr uint8_t SFX_CONTINUOUS = 0x01;
inline constexpr uint8_t SFX_SEEN = 0x02;

inline constexpr int SFX_EFFECTS = 22;
inline constexpr int SFX_VOICES = MUSIC_EFFECT_VOICES;
inline constexpr int SFX_ONE_SHOTS = 10;
inline constexpr int SFX_CONTINUOUS_REQUESTS = 50;
inline constexpr int SFX_PLAY_LIST = SFX_ONE_SHOTS + SFX_CONTINUOUS_REQUESTS;
inline constexpr int16_t SFX_BASE_PITCH = 8192;
inline constexpr int16_t SFX_PITCH_MIN = 100, SFX_PITCH_MAX = 16000, SFX_SHIFT_MAX = 1000;
inline constexpr int32_t SFX_REACH = 200000;
inline constexpr uint8_t SFX_NO_VOICE = 0xFF;

// Effect ids the other modules ask for.
inline constexpr int16_t SFX_ENGINE = 0, SFX_CLICK = 9, SFX_JET = 15;

struct SoundEffect {
    uint8_t continuous;
    uint8_t priority;
    uint8_t kept_free;   // a request must stand below 7 minus this to hold a voice
    int8_t substitute;   // in the outside views, -1 none
};
extern const SoundEffect sfx_effects[SFX_EFFECTS];

struct SoundProfile {
    uint16_t after_one_shot, after_stop;  // start delays in timer ticks
    uint16_t pitch_channel;
};
const SoundProfile& sfx_profile(int16_t device);

extern uint16_t sfx_ranges[SFX_EFFECTS];  // snd.dat: silent from here, in 8 world units
extern SoundRequest sfx_one_shots[SFX_ONE_SHOTS];
extern int16_t sfx_one_shot_count;
extern SoundRequest sfx_continuous[SFX_CONTINUOUS_REQUESTS];
extern int16_t sfx_continuous_count;
extern SoundRequest* sfx_play_list[SFX_PLAY_LIST];
extern int32_t sfx_play_distance[SFX_PLAY_LIST];
extern int16_t sfx_play_count;
extern Voice* sfx_voices;  // the 7, null without a driver
// The voices' own two fields: the position of the request that started
// each and its effect.
extern const LVec3* sfx_voice_position[SFX_VOICES];
extern uint8_t sfx_voice_effect[SFX_VOICES];
extern uint8_t** sfx_songs;
extern uint8_t sfx_enabled, sfx_initialised, sfx_device3;
extern LVec3 sfx_listener;
extern IntervalTimer sfx_delay;
extern SoundProfile sfx_tuning;

SoundRequest* sfx_request(int16_t effect, const LVec3* position, uint8_t flags);
int16_t sfx_play(int16_t effect, const LVec3* position);
int16_t sfx_play_pitch(int16_t effect, const LVec3* position, int16_t pitch, const Vec3* velocity, uint8_t flags);

void sfx_frame(const LVec3* listener, int16_t outside);
void sfx_clear_positional();

void sfx_enable();
void sfx_disable();
int16_t sfx_is_enabled();
int16_t sfx_set_enabled(int16_t on);
void sfx_stop_voices();
void sfx_stop_all();
void sfx_stop_voice(int16_t voice);
int16_t sfx_valid_id(int16_t id);
int16_t sfx_init(const char* driver, const char* songs, int16_t device, int16_t skip);
void sfx_shutdown(int16_t stop_driver);
int16_t sfx_no_device();
uint16_t sfx_countdown();
void sfx_wait10();
// Binds the mission code's sound hook and the player's no-device answer.
void sfx_bind_hooks();
