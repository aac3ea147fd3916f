/*
 * Runs a whole visit to the space view, from loading its graphics to putting the results back in
 * the game state. sta_enter_station_view prepares fonts, stars and mouse limits and calls
 * sta_station_loop, where set_up, one pass per frame and wind_down follow in turn. During the
 * visit the two reserves live in station_view at 200 times their stored value. What set_up creates
 * is freed partly in wind_down and partly in sta_enter_station_view, so both must run.
 */
#include "orv/engine3d/math3d.h"
#include "orv/play/cockpit.h"
#include "orv/play/computer.h"
#include "orv/play/play.h"
#include "orv/play/recorder.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/memory.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

StationView& sv = station_view;
PimState& S = pim_state;

// The breathing: exhale, inhale, and back to the first pair.
constexpr int16_t kBreathing[6] = {6, 1, 7, 1, 6, 0};

// The siren's last start; none yet in this run.
bool siren_started;
int32_t siren_start_ms;
int16_t frame_counter;

}  // namespace

void sta_view_sound() {
    const bool sound = sta_sound_configured();
    const bool low = sv.life_reserve < 4000 || sv.approach_reserve < 4000;
    if (sv.in_shuttle) {
        if (sound) {
            if (breathing_loaded) {
                // The breathing must stop before its samples are freed. A breathing_loaded still
                // set here shows that the suit was in use before.
                smp_stop(0);
                smp_free(view_samples[6]);
                smp_free(view_samples[7]);
                view_samples[6] = view_samples[7] = nullptr;
                breathing_loaded = 0;
                tmr_delay(100);
            }
            return;
        }
        const int32_t now = tmr_now_ms();
        if (low) {
            // While a reserve is low, the siren starts at once the first time, is stopped after 20
            // seconds and may start again after 40. The flag covers the first time, when there is
            // no start time to compare.
            if (!siren_started || now - siren_start_ms > 40000) {
                mus_play("SIRENE1");
                siren_started = true;
                siren_start_ms = now;
            } else if (now - siren_start_ms > 20000 && mus_is_playing()) {
                mus_stop();
            }
        }
        if (!mus_is_playing()) {
            static const char* const kTracks[3] = {"ORV3_1", "ORV3_2", "ORV4_5"};
            const int16_t pick = sys_random(10);
            if (pick < 3) mus_play(kTracks[pick]);
        }
        return;
    }
    if (sound) {
        if (!breathing_loaded) {
            view_samples[6] = smp_load("EXPI.SND");
            view_samples[7] = smp_load("INSPI.SND");
            breathing_loaded = 1;
            smp_play_sequence(view_samples, kBreathing, 0);
        }
    } else if (!mus_is_playing()) {
        mus_play(low ? "RESPTEND" : "RESPLENT");
    }
}

// Acts on every eleventh call, as the counter runs from 10 down to 0 and is then reset. A crew of
// 3 costs 2 * 3 + 2 = 8 life reserve each time, with a message below 4000 and the end of the game
// below 0.
void sta_game_time() {
    if (frame_counter > 0) {
        --frame_counter;
        return;
    }
    frame_counter = 10;
    const int16_t style = sv.in_shuttle ? 4 : 3;
    orb_advance_calendar(0, 0, 1, 0, 0, 0, style);
    sv.life_reserve = r3d_low16(int32_t(sv.life_reserve) - (2 * int32_t(S.crew_count) + 2));
    if (sv.life_reserve < 4000) orb_message_box(3, style);
    if (sv.life_reserve < 0) play_game_over(0);
    orb_draw_clock(style);
}

// Moves round a ring of 400 points, one for each 1000 of z. Point 395 with z 12000 gives 407 and
// so 7; point 3 with z -5000 gives -2, which % keeps negative, so 400 is added for 398.
int16_t sta_orbit_point_after(int16_t point, int32_t z) {
    int32_t p = (int32_t(point) + z / 1000) % 400;
    if (p < 0) p += 400;
    return int16_t(p);
}

namespace {

void set_up() {
    sv.in_shuttle = 1;
    indicator_cache = -1;
    sv.leave_request = 0;
    sv.command = 0;
    sv.rotate_mode = 1;
    // With device 1 the flight keys are on from the start, and sta_controls leaves them on, as it
    // reads F9 and F10 only for device 0.
    sv.flight_keys = lib_config.input_device == 1 ? 1 : 0;
    mou_set_cursor(pointer_sprite, 4, 1);
    mou_hide_cursor();
    memcpy(play_palette->rgb, pack_load_palette("TAB2.PAL"), 768);
    sta_load_shuttle_objects();
    // This is the shuttle's slot, counted from object_count, so the objects must be loaded first.
    sv.target = int16_t(sv.object_count + 2);
    mou_set_pos(144, 175);
    zoom_slider = gx_create_surface(lib_config.display_type, 8, 23, 0);
    if (sta_sound_configured()) thruster_sample = smp_load("CHH.SND");
    view_surface = gx_create_surface(lib_config.display_type, 320, 92, 0);
    radar_background = gx_create_surface(lib_config.display_type, 58, 44, GX_WITH_MASK);
    // The later copy from the panel fills only 55 of the 58 columns, so the surface is cleared
    // beforehand.
    gx_clear(radar_background);
    radar_work = gx_create_surface(lib_config.display_type, 58, 44, 0);
    kbd_flush();
    for (int a = 0; a < 3; ++a) {
        sv.shuttle_rate[a] = sv.astronaut_rate[a] = 0;
        sv.shuttle_thrust[a] = sv.astronaut_thrust[a] = 0;
        sv.shuttle_vel[a] = sv.astronaut_vel[a] = 0;
    }
    sv.approach_reserve = r3d_low16(int32_t(S.approach_energy) * 200);
    sv.life_reserve = r3d_low16(int32_t(S.life_support) * 200);
    panel_scene = dec_load("TAB2.DEC");
    spr_load_set("TAB2", &panel_rects, &panel_sheet);
    gx_fade_to(nullptr, 0, 0);
    orb_message_box(-1, 4);
    gx_clear(gx_screen);
    dec_draw(0, panel_scene, gx_screen);
    // The panel's picture lies at row 145 of the screen.
    gx_blit(gx_screen, radar_background, 224, 154, 278, 197, 0, 0, 0);
    // Both patches are taken before the readouts and marks are drawn, so they hold the bare panel.
    gx_blit(gx_screen, zoom_slider, 281, 165, 288, 187, 0, 0, 0);
    gx_fade_to(play_palette, 0, 0);
    panel_pressed = 0;
    sta_draw_zoom_mark();
    sta_draw_instruments(1);
    sta_draw_target_label();
    if (sv.debris_count > 0) orb_message_box(13, 4);
    mou_set_pos(144, 175);
    mou_show_cursor();
    tmr_set_fps(12);
    frame_counter = 10;
    rec_init();
    // The computer screens opened from the panel take it down and put it up.
    cpt_view_panel_down_hook = sta_panel_down;
    cpt_view_panel_up_hook = sta_panel_up;
}

void wind_down() {
    if (sv.recording) {
        mou_hide_in_rect(292, 190, 316, 198);
        ui_restore_under(6);
        sv.recording = 0;
    }
    if (sv.laser_armed) {
        ui_restore_under(3);
        if (sv.laser_frames == 0) ui_restore_under(5);
        sv.laser_armed = 0;
    }
    smp_free(view_samples[5]);
    view_samples[5] = nullptr;
    if (view_samples[0]) {
        smp_stop(0);
        smp_free(view_samples[0]);
        view_samples[0] = nullptr;
    }
    rec_release();
    cpt_view_panel_down_hook = nullptr;
    cpt_view_panel_up_hook = nullptr;
    if (panel_pressed) {
        ui_restore_under(1);
        panel_pressed = 0;
    }
    mou_free_cursor();
    sta_draw_counters(1);
    S.orbit_pos[24] = sta_orbit_point_after(S.orbit_pos[24], sv.shuttle_pos[2]);
    sta_free_objects();
    // The division drops the remainder, so a reserve of 4199 goes back as 20.
    S.approach_energy = int16_t(sv.approach_reserve / 200);
    S.life_support = int16_t(sv.life_reserve / 200);
    orb_message_box(-1, 4);
    orb_message_box(29, 4);
    smp_free(thruster_sample);
    thruster_sample = nullptr;
}

// A leave request waits for these to finish, so wind_down does not cut off a launch, harpoon or
// laser.
bool under_way() { return sv.launching || sv.harpoon_frames > 0 || sv.laser_frames > 0; }

}  // namespace

// Four slots are the base, plus one for each module in service whose part has rect 0 or 4. Nine
// such modules give 13; thirteen give 17, cut to 16. If the scene did not load or the level lies
// outside it, the base stands.
void sta_recount_cargo_slots() {
    DecScene* scene = dec_load("STAT1.DEC");
    int16_t slots = 4;
    if (scene && S.level >= 0 && uint16_t(S.level) < scene->count) {
        const uint8_t* head = scene->objects[S.level];
        uint16_t parts = 0;
        // The records are copied out because their place in the loaded bytes need not be aligned.
        memcpy(&parts, head + offsetof(DecObject, parts), 2);
        for (uint16_t i = 0; i < parts && i < 32; ++i) {
            // The -1 end mark is no module.
            if (S.modules[i] == -1) break;
            DecPart part;
            memcpy(&part, head + DEC_OBJECT + DEC_PART * i, sizeof part);
            if (S.modules[i] != 0 && (part.rect == 0 || part.rect == 4)) ++slots;
        }
    }
    dec_free(scene);
    S.cargo_slots = slots > 16 ? 16 : slots;
}

void sta_steer() {
    // The controls run first, so a rate they have just changed is cleared as well.
    sta_controls();
    // Too little energy left to turn: the flying craft stops turning.
    if (sv.approach_reserve < 10) {
        int16_t* rate = sv.in_shuttle ? sv.shuttle_rate : sv.astronaut_rate;
        for (int a = 0; a < 3; ++a) rate[a] = 0;
    }
}

void sta_scatter_stars() {
    sv.star_count = fast_cpu ? 20 : 10;
    for (int16_t k = 0; k < sv.star_count; ++k) {
        sv.star_x[k] = sys_random(320);
        sv.star_y[k] = sys_random(92);
    }
}

void sta_station_loop() {
    set_up();
    for (;;) {
        sta_view_sound();
        orb_poll_pause_keys(4);
        sta_game_time();
        // Steering comes before the mouse is read, so a key code from the mouse acts on the next
        // pass.
        sta_steer();
        sta_mouse_to_keys();
        sta_update_tools();
        sta_update_motion();
        sta_update_proximity();
        sta_update_rotations();
        sta_draw_instruments(0);
        sta_draw_radar();
        sta_draw_counters(0);
        sta_draw_view();
        orb_message_refresh();
        if (sv.leave_request && !under_way()) break;
    }
    wind_down();
}

namespace {

// The noise surface's own 8 x 8 pixels while it looks at the ROM.
uint8_t* noise_own_pixels;

}  // namespace

void sta_open_noise_surface() {
    // The replay's snow: a window on the ROM's bytes, not a copy.
    noise_surface = gx_create_surface(lib_config.display_type, 8, 8, 0);
    noise_own_pixels = noise_surface->pixels;
    // From here the surface describes 64000 bytes it does not own, so it must not be freed in this
    // state.
    noise_surface->width = 320;
    noise_surface->height = 200;
    noise_surface->pixels = pc::mem_at(pc::FarPtr{pc::kRomSeg, 0});
}

void sta_close_noise_surface() {
    noise_surface->width = 8;
    noise_surface->height = 8;
    // Its own pixels must be back before the free, or gx_free_surface would be handed the ROM's
    // address.
    noise_surface->pixels = noise_own_pixels;
    gx_free_surface(noise_surface);
    noise_surface = nullptr;
}

int16_t sta_enter_station_view() {
    gx_fade_to(nullptr, 0, 0);
    gx_clear(gx_screen);
    gx_draw_text("PLEASE  WAIT ...", 96, 96, 1, 0, 0, gx_screen, panel_font);
    gx_set_palette_entry(1, 63, 0, 0, 63, lib_config.display_type);
    sta_scatter_stars();
    ui_release_save_slots();
    ui_clear_save_slots();
    // The pointer is kept to the panel, rows 145 to 199, and gets the whole screen back after the
    // visit.
    mou_set_window(0, 145, 319, 199);
    mou_set_pos(160, 150);
    sta_recount_cargo_slots();
    if (lib_config.sound_flags & SOUND_ADLIB) mus_stop();
    // Both fonts must exist before the loop, as set_up already draws the readouts: surface 1 in
    // colour 15, surface 2 in 14.
    gx_font_to_surface(1, "MINIFNT.LET", 15, 92, 0);
    gx_font_to_surface(2, "MINIFNT.LET", 14, 92, 0);
    sta_open_noise_surface();
    sta_station_loop();
    dec_free(panel_scene);
    panel_scene = nullptr;
    spr_release_set(panel_rects, panel_sheet);
    panel_rects = nullptr;
    panel_sheet = nullptr;
    sta_close_noise_surface();
    gx_font_surface_free(1);
    gx_font_surface_free(2);
    // Counted again because a bolt hit on the station can set modules to 0 during the visit.
    sta_recount_cargo_slots();
    mou_set_window(0, 0, 319, 199);
    mou_set_pos(160, 100);
    for (GxSurface** s : {&zoom_slider, &radar_background, &radar_work, &view_surface}) {
        gx_free_surface(*s);
        *s = nullptr;
    }
    ui_release_save_slots();
    ui_clear_save_slots();
    return 2;
}
