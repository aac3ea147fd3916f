// Four small services of the flight: the campaign folder of data files,
// MODEL.DAT with the aircraft's flight-model constants, the engine's spool
// and the engine sound it drives, and the music flag with the one song
// loaded at a time (the title and briefing music).
#pragma once
#include "v32sim/engine/music.h"
#include "v32sim/game/campaign.h"  // enh_campaign_path
#include "v32sim/game/flight.h"
#include "v32sim/world/approach.h"
#include "v32sim/world/dobj.h"

#include <cstdint>

// MODEL.DAT as read: the parameter block, then gravity and distance scale.
struct ModelFile {
    AircraftParams params;
    int16_t gravity;
    int16_t distance_scale;
};
extern ModelFile enh_model;

// The engine: its controller, the settling flag and the constant that
// bounds the engine reference (the top speed of the flight model).
struct EngineSpool {
    AccelController controller;
    int16_t target;
    uint8_t settling;
    int16_t constant;
};
extern EngineSpool enh_engine;
inline constexpr int16_t ENH_PITCH_LOW = 2000, ENH_PITCH_HIGH = 14000;
inline constexpr int16_t ENH_FULL = 4096;      // the engine's scale
inline constexpr int16_t ENH_SETTLE_STEPS = 256;  // a controller that never settles stops here

extern uint8_t enh_music;
extern Voice* enh_song;  // the loaded song list, null none
extern uint8_t enh_song_playing;

void enh_load_model();
void enh_apply_model(int16_t throttle);
void enh_engine_reset();
int16_t enh_engine_settle(AccelController* c, int16_t tolerance);
int16_t enh_engine_pitch(int16_t v);
void enh_engine_update(int16_t throttle, DisplayObject* object, int16_t no_sound);
void enh_set_music(int16_t flag);
int16_t enh_toggle_music();
void enh_load_song(const char* name);
void enh_free_song();
void enh_start_song();
void enh_stop_song();
// Binds the debriefing's song hooks.
void enh_bind_hooks();
