/*
 * Connects the loaded flight model, the engine sound and the song. enh_load_model must run before
 * enh_apply_model, which starts the flight state from the loaded values and resets the engine
 * controller. enh_engine_update then steers that controller each time it is called and turns its
 * value into a pitch. One flag, enh_music, governs both the engine sound and the song's volume.
 */
#include "v32sim/game/enhance.h"

#include "v32sim/files/exchange.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/sound.h"
#include "v32sim/world/fxmath.h"

#include <cstdio>
#include <cstring>

ModelFile enh_model;
EngineSpool enh_engine;
uint8_t enh_music = 0;
Voice* enh_song = nullptr;
uint8_t enh_song_playing = 0;

namespace {

constexpr const char* kModule = "enhance";

int16_t distance(int16_t a, int16_t b) {
    // The difference is saturated: 32767 against -32768 would otherwise wrap to -1 in 16 bits and
    // pass for a settled controller.
    const int32_t d = int32_t(a) - b;
    return int16_t(d < 0 ? (-d > 32767 ? 32767 : -d) : (d > 32767 ? 32767 : d));
}

}  // namespace

void enh_load_model() {
    FileHandle h = my_fopen("MODEL.DAT", "rb");
    if (!h) system_error_exit(kModule, 54, nullptr);
    // The block is read as raw bytes, so the layout of AircraftParams is the file's format and its
    // fields cannot be moved freely.
    vol_fread(&enh_model.params, sizeof(AircraftParams), 1, h);
    vol_fread(&enh_model.gravity, 2, 1, h);
    vol_fread(&enh_model.distance_scale, 2, 1, h);
    vol_fclose(h);
}

void enh_apply_model(int16_t throttle) {
    flight_params = enh_model.params;
    flight_gravity = enh_model.gravity;
    flight_distance_scale = enh_model.distance_scale;
    // The flight state must already have its object and matrix, since flight_init uses both. It
    // also computes top_speed, which the engine reset below reads, so the order matters.
    flight_init(&flight_state, flight_state.object, &flight_params, flight_state.matrix, throttle);
    enh_engine_reset();
}

void enh_engine_reset() {
    enh_engine.constant = flight_params.top_speed;
    enh_engine.controller = AccelController{};
    enh_engine.controller.shift = 3;
    enh_engine.controller.max_velocity = 128;
    acc_controller_setup(&enh_engine.controller);
    enh_engine.target = 0;
    // The first sounding update runs the controller up to its target at once; later ones take a
    // single step and glide.
    enh_engine.settling = 1;
}

int16_t enh_engine_settle(AccelController* c, int16_t tolerance) {
    int16_t v = acc_controller_step(c);
    // A controller that never comes within the tolerance would hold the
    // frame for ever: the settling ends after a bound of steps.
    for (int16_t n = 0; enh_engine.settling && n < ENH_SETTLE_STEPS && distance(c->target, c->value) > tolerance; ++n)
        v = acc_controller_step(c);
    return v;
}

int16_t enh_engine_pitch(int16_t v) {
    // 0 gives 2000, 2048 gives 8000 and the full 4096 gives 14000.
    return int16_t(ENH_PITCH_LOW + ((int32_t(v) * (ENH_PITCH_HIGH - ENH_PITCH_LOW)) >> 12));
}

void enh_engine_update(int16_t throttle, DisplayObject* object, int16_t no_sound) {
    const int16_t base = interpolate_range(flight_state.body_velocity.y, 0, enh_engine.constant, 0, ENH_FULL);
    const int16_t demand = int16_t(throttle * 16);
    if (no_sound) {
        // A silent call leaves the controller where it is and ends the settling, so the sound
        // later glides from the old value.
        enh_engine.settling = 0;
        return;
    }
    // The engine leads the airspeed by three quarters of the missing demand and lags by 5/16 of
    // the excess: base 2000 with demand 4000 gives 3500, base 4000 with demand 2000 gives 2625.
    const int32_t target = demand > base ? base + 3 * (int32_t(demand) - base) / 4
                                         : demand + 5 * (int32_t(base) - demand) / 16;
    enh_engine.target = int16_t(target);
    enh_engine.controller.target = enh_engine.target;
    const int16_t pitch = enh_engine_pitch(enh_engine_settle(&enh_engine.controller, 20));
    // The controller has stepped even with the flag off, so the pitch is current when sound
    // returns.
    if (enh_music) sfx_play_pitch(SFX_ENGINE, object ? &object->position : nullptr, pitch, nullptr, 0);
    enh_engine.settling = 0;
}

void enh_set_music(int16_t flag) { enh_music = flag ? 1 : 0; }

int16_t enh_toggle_music() {
    enh_music = enh_music ? 0 : 1;
    // A playing song is muted, not stopped, so it can be heard again without a restart.
    if (enh_song && enh_song_playing) music_set_volume(enh_song, 0, enh_music ? 127 : 0);
    return enh_music;
}

void enh_load_song(const char* name) {
    // Only one song may be loaded; enh_free_song must come before the next load.
    if (enh_song) system_error_exit(kModule, 320, name);
    enh_song = music_load_song_list(name);
    if (!enh_song) system_error_exit(kModule, 322, name);
}

void enh_free_song() {
    if (enh_song) music_free_song_list(enh_song);
    enh_song = nullptr;
    enh_song_playing = 0;
}

void enh_start_song() {
    if (enh_song) music_play(enh_song, 0, enh_music ? 127 : 0);
    enh_song_playing = 1;
}

void enh_stop_song() {
    if (enh_song) music_stop(enh_song, 0);
    enh_song_playing = 0;
}

namespace {
void song_start(const char* name) {
    enh_load_song(name);
    enh_start_song();
}
void song_stop() {
    // Stopping comes first, because freeing clears the pointer that enh_stop_song needs.
    enh_stop_song();
    enh_free_song();
}
}  // namespace

void enh_bind_hooks() {
    music_song_start_hook = song_start;
    music_song_stop_hook = song_stop;
}
