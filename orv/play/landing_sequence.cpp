// The landing around the flight: the screen set up with the cockpit panel,
// the frame loop at 30 frames a second, the refresh with its one reveal,
// and the two endings (the fee and the music, or the failure screen and
// its losses).
#include "orv/engine3d/draw.h"
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/objects.h"
#include "orv/play/landing.h"
#include "orv/play/play.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <cstring>

namespace {

constexpr uint8_t kScanEsc = 0x01;

GxSurface* new_work() { return gx_create_surface(lib_config.display_type, 320, 200, GX_WITH_MASK); }

// The panel picture's rectangle onto the screen and onto work.
void panel_piece(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx, int16_t dy) {
    gx_blit(landing_state.panel_picture, gx_screen, x1, y1, x2, y2, dx, dy, 0);
    gx_blit(landing_state.panel_picture, landing_state.work, x1, y1, x2, y2, dx, dy, 0);
}
void fill_both(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    gx_fill_rect(gx_screen, x1, y1, x2, y2, colour);
    gx_fill_rect(landing_state.work, x1, y1, x2, y2, colour);
}

void set_up() {
    LandingState& s = landing_state;
    lnd_read_positions();
    memcpy(gx_palette->rgb, pack_load_palette("TABA.PAL"), 768);
    panel_font = font_load("MINIFNT.LET");
    s.base_speed = s.start_speed;
    if (!lib_config.started_by_module) gx_black_palette();
    lib_config.display_type = 13;
    // With a range of 30000 and a shift of 12, the dot drawer gets 30000 >> 12 = 7, halved to 3,
    // so it tries 7 by 7 points spaced 4096 units apart. Near and mid sizes are equal, which
    // leaves no band of two-pixel dots.
    lnd_set_ground_style(30000, 12, int16_t(s.blend_colour_base + 1), 8, 1, 5, 5);
    lib_config.display_type = 19;
    s.text_font = font_load("MINIFNT.let");
    gx_clear(gx_screen);
    s.work = new_work();
    s.panel_picture = gx_create_surface(lib_config.display_type, 320, 100, GX_WITH_MASK);
    gx_load_picture("taba.cmp", s.panel_picture);
    panel_piece(0, 0, 319, 53, 0, 146);
    panel_piece(288, 55, 319, 99, 144, 157);
    panel_piece(88, 55, 111, 68, 24, 186);
    panel_piece(64, 55, 86, 68, 48, 186);
    lnd_start_flight();
    r3d_set_depth_bias(30000);
    fill_both(0, 0, 319, 119, 0);
    fill_both(0, 100, 319, 145, s.fill_colour);
    kbd_flush();
    tmr_set_fps(30);
    if (lib_config.input_device != 0) mou_set_range(100, 100);
    mus_play("INTRO");
}

// The low word of the runway object's height: the centre shift of the
// background.
int16_t runway_shift() {
    const LandingState& s = landing_state;
    int32_t x, y, z;
    r3d_get_pose_position(s.world->objects[s.runway_object]->pose, &x, &y, &z);
    return r3d_low16(y);
}

void draw_background() {
    LandingState& s = landing_state;
    const int16_t c = runway_shift();
    // The drawers take both their clipping and their centre row from the surface height, so a
    // height of 146 for the moment keeps them above the panel. The 147 used for the world halves
    // to 73 as well. The full 200 must be back before work is used as a whole picture.
    s.work->height = 146;
    lnd_draw_horizon(s.viewer, s.work, s.projection_distance, s.ground_colour, s.sky_colour, c);
    lnd_draw_ground_dots(s.work, s.viewer, s.projection_distance, c);
    s.work->height = 200;
}

void failure_screen() {
    LandingState& s = landing_state;
    gx_clear(s.work);
    lnd_write_text("   ... LANDING FAILED ...", 48, 100);
    lnd_write_text("        COST : 10000", 48, 112);
    if (!s.gear_down) lnd_write_text("YOU FORGOT THE LANDING GEARS", 48, 124);
    gx_set_palette_now(gx_palette);
    gx_dissolve16(s.work, 64, gx_palette);
    // One shake is made per retrace, so the length of the effect follows the display's refresh.
    // The call with 0 afterwards ends it.
    for (int16_t i = 0; i < 100; ++i) {
        gx_wait_retrace(lib_config.display_type);
        gx_shake(1);
    }
    gx_shake(0);
    kbd_flush();
    tmr_delay(1500);
}

// Runs after the failure screen, which still draws on work. Each pointer is nulled once its object
// is freed, so the state keeps no dangling ones.
void free_all() {
    LandingState& s = landing_state;
    r3d_free_world(s.world);
    s.world = nullptr;
    mem_free(s.viewer);
    s.viewer = nullptr;
    gx_free_surface(s.work);
    gx_free_surface(s.panel_picture);
    s.work = s.panel_picture = nullptr;
    font_free(s.text_font);
    s.text_font = nullptr;
    font_free(panel_font);
    panel_font = nullptr;
}

}  // namespace

uint8_t lnd_landing_sequence() {
    LandingState& s = landing_state;
    set_up();
    uint8_t first_frame = 1, first_reveal = 1;
    // The loop body runs only if finished is still 0 once set-up is done. A pass draws the world
    // over the background that the pass before left in work, shows the result, then prepares the
    // next background and moves the viewer.
    while (!s.finished) {
        if (!mus_is_playing()) mus_play("INTRO");
        // Work is given up while the pause keys are polled. The new surface is filled from the
        // screen, so the next world is drawn over the last picture shown and not over an empty
        // surface.
        if (kbd_keys[kScanEsc]) {
            gx_free_surface(s.work);
            s.work = nullptr;
            orb_poll_pause_keys(0);
            s.work = new_work();
            gx_blit(gx_screen, s.work, 0, 0, 319, 199, 0, 0, 0);
        } else {
            orb_poll_pause_keys(0);
        }
        // While the brake is on, the normal speed step is left out and lnd_brake_step runs without
        // it.
        if (!s.brake_on) lnd_update_speed();
        lnd_draw_instruments();
        lnd_controls();
        lnd_brake_step();

        s.work->height = 147;
        r3d_draw_world(int16_t(s.world->object_count), s.world->objects, s.viewer, s.work, s.projection_distance,
                       nullptr, 0, 0);
        s.work->height = 200;
        lnd_touchdown_test();
        tmr_wait_frame();

        // On the first pass no background has been drawn under the world yet, so that picture is
        // not shown. The first reveal thus comes on the second pass.
        if (first_frame) {
            first_frame = 0;
        } else {
            gx_blit(s.work, gx_screen, 0, 0, 319, 145, 0, 0, 0);
            if (first_reveal) {
                first_reveal = 0;
                if (fast_cpu) {
                    gx_clear(gx_screen);
                    gx_iris_reveal(s.work, gx_palette);
                } else {
                    gx_set_palette_now(gx_palette);
                }
            }
        }
        draw_background();
        lnd_descent_step();
        lnd_move_viewer();
    }

    if (s.brake_lamp) ui_restore_under(1);
    if (s.landed) {
        pim_state.capital = r3d_add32(pim_state.capital, 10000);
    } else {
        failure_screen();
        lnd_failure_losses();
        // Tested after the losses are taken: a capital of 10000 falls to 0 and the game goes on,
        // while 9999 falls to -1 and ends it.
        if (pim_state.capital < 0) play_game_over(0);
    }
    free_all();
    if (s.landed) {
        mus_play("GAGNE");
        mus_wait_end(0, 8500);
    }
    return s.landed;
}
