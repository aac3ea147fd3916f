/*
 * Runs the laser, the bolt and the harpoon of the station view and brings the player back from the
 * suit into the shuttle. sta_update_tools advances each running tool by one frame per call, driven
 * by the frame counters in station_view; a counter of 0 means the tool is idle. When the harpoon
 * has pulled the astronaut in and returning is set, it calls sta_reenter_shuttle, which replaces
 * panel, surfaces and texts. The tool objects must already lie behind the scene objects.
 */
#include "orv/engine3d/math3d.h"
#include "orv/play/play.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <initializer_list>

GxSurface* view_surface;
GxSurface* zoom_slider;
GxSurface* noise_surface;
DecScene* panel_scene;
RxyRect* panel_rects;
GxSurface* panel_sheet;
Sample* thruster_sample;
Sample* view_samples[8];
// Nonzero while view_samples[6] and [7] are to be stopped and freed on the way back into the
// shuttle.
uint8_t breathing_loaded;
// The bolt's path is kept in 32 bits; its pose receives only the low 16 bits after each step.
int32_t bolt_pos[3], bolt_vel[3];
// One step of the harpoon, used forwards, backwards and for pulling the astronaut.
int16_t harpoon_vel[3];
uint8_t panel_pressed;
int16_t indicator_cache = -1;
int16_t virtual_key;
int16_t steer_centre_x, steer_centre_y;

namespace {

StationView& sv = station_view;

void beep(int16_t pitch) {
    if (beep_enabled) snd_beep(pitch);
}

// k follows the loading order: 0 BOLT, 1 VCR, 2 NAVET, 3 HARPON. It holds only while object_count
// is unchanged since the tools were loaded.
Object3D* tool(int16_t k) { return sv.objects[sv.object_count + k]; }

void move16(Pose3D* p, const int16_t* v, int16_t sign) {
    p->x = r3d_add16(p->x, int16_t(sign * v[0]));
    p->y = r3d_add16(p->y, int16_t(sign * v[1]));
    p->z = r3d_add16(p->z, int16_t(sign * v[2]));
}

}  // namespace

bool sta_sound_configured() {
    // SOUND_ADLIB is not in the mask, so a machine with that flag alone gets false, and the
    // laser's end then stops the music instead of a sample.
    return (lib_config.sound_flags & (SOUND_SPEAKER | SOUND_DAC | SOUND_BLASTER)) != 0;
}

void sta_draw_zoom_mark() {
    // The mark is two pixels square and moves down with the zoom. At zoom 21 it covers rows 186
    // and 187, the last row of the strip kept in zoom_slider.
    const int16_t z = sv.zoom;
    gx_put_pixel(283, int16_t(165 + z), 3, gx_screen);
    gx_put_pixel(283, int16_t(166 + z), 3, gx_screen);
    gx_put_pixel(284, int16_t(166 + z), 3, gx_screen);
    gx_put_pixel(284, int16_t(165 + z), 15, gx_screen);
}

void sta_reenter_shuttle() {
    if (breathing_loaded && sta_sound_configured()) {
        // Playback ends before the samples are freed, as it would otherwise read released memory.
        smp_stop(0);
        smp_free(view_samples[6]);
        smp_free(view_samples[7]);
        view_samples[6] = view_samples[7] = nullptr;
        breathing_loaded = 0;
        tmr_delay(100);
    }
    orb_message_box(-1, 3);
    if (panel_pressed) {
        // This tests the old command, so it has to come before command is reset below.
        if (sv.command != 1 && sv.command != 100) ui_restore_under(1);
        panel_pressed = 0;
    }
    sv.command = 0;
    sv.returning = 0;
    sv.in_shuttle = 1;
    // The suit's panel out, the cockpit's in.
    dec_free(panel_scene);
    spr_release_set(panel_rects, panel_sheet);
    // The old surfaces are released and cleared before new ones are made under the same names
    // further down.
    for (GxSurface** s : {&view_surface, &radar_background, &radar_work}) {
        gx_free_surface(*s);
        *s = nullptr;
    }
    txt_free_str_file();
    panel_scene = dec_load("TAB2.DEC");
    spr_load_set("TAB2", &panel_rects, &panel_sheet);
    // The cursor is hidden while the panel is drawn, so that it is neither painted over nor left
    // in the picture.
    mou_hide_cursor();
    dec_draw(0, panel_scene, gx_screen);
    mou_show_cursor();
    sta_draw_instruments(1);
    tool(2)->flags &= uint16_t(~OBJ3D_ACTIVE);
    view_surface = gx_create_surface(lib_config.display_type, 320, 92, 0);
    radar_background = gx_create_surface(lib_config.display_type, 58, 44, GX_WITH_MASK);
    radar_work = gx_create_surface(lib_config.display_type, 58, 44, 0);
    // The copy below is 54 columns wide (225 to 278) on a surface of 58, so the last four columns
    // keep what this clearing gives them.
    gx_clear(radar_background);
    // The panel's picture lies at row 145 of the screen.
    gx_blit(gx_screen, radar_background, 225, 154, 278, 197, 0, 0, 0);
    // The strip is saved before the mark is drawn, which keeps a copy without the mark.
    gx_blit(gx_screen, zoom_slider, 281, 165, 288, 187, 0, 0, 0);
    sta_draw_zoom_mark();
    txt_load_str_file("ZEDODERI");
}

void sta_update_tools() {
    if (sv.laser_frames > 0 && --sv.laser_frames == 0) {
        if (sv.bolt_frames > 0) {
            // The laser cannot end while a bolt is flying. The counter goes back to 1, so the
            // ending is tried again on the next call.
            sv.laser_frames = 1;
        } else {
            if (sta_sound_configured())
                smp_stop(0);
            else
                mus_stop();
            ui_restore_under(4);
            beep(2000);
            if (!sv.laser_armed) ui_restore_under(5);
        }
    }
    if (sv.bolt_frames > 0) {
        Object3D* bolt = tool(0);
        // On its last frame the bolt is switched off but still takes its final step.
        if (--sv.bolt_frames == 0) bolt->flags &= uint16_t(~OBJ3D_ACTIVE);
        for (int a = 0; a < 3; ++a) bolt_pos[a] = r3d_add32(bolt_pos[a], bolt_vel[a]);
        r3d_set_object_position16(bolt, r3d_low16(bolt_pos[0]), r3d_low16(bolt_pos[1]), r3d_low16(bolt_pos[2]));
        r3d_rotate_pose(2, 30, bolt->pose);
    }
    if (sv.harpoon_frames > 0) {
        Object3D* harpoon = tool(3);
        if (--sv.harpoon_frames == 0) {
            harpoon->flags &= uint16_t(~OBJ3D_ACTIVE);
            beep(1000);
            beep(7000);
        }
        if (sv.harpoon_out) {
            // The harpoon flies out while the counter is at least 20 and comes back below that.
            // Started at 40, it makes 20 steps out (39 to 20) and 20 back (19 to 0), ending where
            // it began.
            if (sv.harpoon_frames >= 20) {
                move16(harpoon->pose, harpoon_vel, 1);
                ++sv.harpoon_steps;
            } else {
                move16(harpoon->pose, harpoon_vel, -1);
            }
        } else {
            // Hooked: the line pulls the astronaut back along its way.
            if (sv.harpoon_steps > 0) {
                // The astronaut follows with the same step the harpoon took, once for each step
                // counted on the way out: hooked after 7 steps, the pull lasts 7 calls.
                move16(sv.astronaut_pose, harpoon_vel, 1);
                --sv.harpoon_steps;
            }
            if (sv.harpoon_steps <= 0) {
                sv.harpoon_steps = 0;
                // The counter is cleared before the possible re-entry, so the next call finds the
                // harpoon idle. The return leaves out the rotation of a tool that is already off.
                sv.harpoon_frames = 0;
                beep(3000);
                harpoon->flags &= uint16_t(~OBJ3D_ACTIVE);
                if (sv.returning) sta_reenter_shuttle();
                return;
            }
        }
        r3d_rotate_pose(2, 30, harpoon->pose);
    }
}
