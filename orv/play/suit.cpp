/*
 * Turns one poll of the mouse a frame into the astronaut's commands. sta_eva_actions tests the
 * pointer against the panel's rectangles, sets sv.command and draws the pressed picture;
 * panel_pressed then blocks further hits until the buttons are let go, when the command goes back
 * to 0. The action button passes through repair_or_capture, which checks the place first and the
 * turning second, and then sta_work_on, which changes the satellite, the hold and the capital.
 * Messages need ZEDODERI loaded, so a switch to another text file has to be undone before one is
 * shown.
 */
#include "orv/play/suit.h"

#include "orv/engine3d/math3d.h"
#include "orv/play/cockpit.h"
#include "orv/play/computer.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"

#include <cstring>

namespace {

StationView& sv = station_view;
PimState& S = pim_state;

constexpr uint8_t kCtrl = 0x1D, kAlt = 0x38, kLeftShift = 0x2A;

void beep(int16_t pitch) {
    if (beep_enabled) snd_beep(pitch);
}

// Extra objects stand behind the object_count listed ones, so their index moves with the scene; 3
// is the harpoon.
Object3D* tool(int16_t k) { return sv.objects[sv.object_count + k]; }

bool in(int16_t px, int16_t py, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return ui_point_in_rect(px, py, x1, y1, x2, y2) != 0;
}

// Leaves panel_pressed set, which stops further hits until the release branch of sta_eva_actions
// takes the picture away again.
void show_pressed(int16_t n, int16_t x, int16_t y) {
    mou_hide_cursor();
    ui_draw_sheet_sprite(n, panel_sheet, panel_rects, x, y, 0, gx_screen, 1);
    mou_show_cursor();
    panel_pressed = 1;
}

// Goes from scene index to orbit table entry through object_source; null for an index outside the
// space objects or a source outside 0..63.
const OrbitObject* orbit_object_of(int16_t i) {
    if (i < 0 || i >= sv.space_count) return nullptr;
    const int16_t s = sv.object_source[i];
    return s >= 0 && s < 64 ? &S.orbit_objects[s] : nullptr;
}

void harpoon(bool visible) {
    if (sv.harpoon_frames != 0) return;
    sv.harpoon_frames = 60;
    sv.harpoon_out = 1;
    sv.harpoon_steps = 0;
    if (visible)
        show_pressed(16, 40, 147);
    else
        show_pressed(37, 26, 148);
    Object3D* h = tool(3);
    if (visible)
        h->flags |= OBJ3D_ACTIVE;
    else
        h->flags &= uint16_t(~OBJ3D_ACTIVE);
    const Pose3D* a = sv.astronaut_pose;
    const int32_t speed = int32_t(sv.astronaut_thrust[STA_FORWARD]) + 70;
    // The third column of the matrix is the astronaut's forward axis, with 16384 as 1: without
    // thrust, an element of 16384 gives 70 a step and one of 8192 gives 35.
    for (int k = 0; k < 3; ++k) harpoon_vel[k] = r3d_low16(speed * a->matrix[3 * k + 2] / 16384);
    memcpy(h->pose->matrix, a->matrix, sizeof a->matrix);
    memcpy(h->pose->angle, a->angle, sizeof a->angle);
    r3d_set_object_position16(h, r3d_add16(a->x, harpoon_vel[0]), r3d_add16(a->y, harpoon_vel[1]),
                              r3d_add16(a->z, harpoon_vel[2]));
}

// The plain slider goes down first to wipe the old mark; zoom 5 then marks rows 17 and 18.
void redraw_slider() {
    mou_hide_in_rect(183, 1, 190, 45);
    gx_blit(zoom_slider, gx_screen, 0, 0, 7, 22, 183, 12, 0);
    const int16_t z = sv.zoom;
    gx_put_pixel(185, int16_t(12 + z), 3, gx_screen);
    gx_put_pixel(185, int16_t(13 + z), 3, gx_screen);
    gx_put_pixel(186, int16_t(13 + z), 3, gx_screen);
    gx_put_pixel(186, int16_t(12 + z), 15, gx_screen);
    mou_show_cursor();
}

void repair_or_capture() {
    sv.command = STA_CMD_TARGET;
    show_pressed(2, 41, 148);
    // The rows first, then the messages' own text back.
    txt_load_str_file("3D_POS");
    static PositionRows rows;
    sta_read_position_rows("SATEL", false, &rows);
    txt_load_str_file("ZEDODERI");
    // The first active satellite in scene order decides the click, since each outcome below
    // returns.
    for (int16_t i = 0; i < sv.space_count; ++i) {
        const Object3D* o = sv.objects[i];
        const OrbitObject* oo = orbit_object_of(i);
        if (!o || !(o->flags & OBJ3D_ACTIVE) || !oo || sta_satel_row(oo->kind) < 0) continue;
        const int16_t row = sta_satel_row(oo->kind);
        const uint16_t v[3] = {rows.x[row], rows.y[row], rows.z[row]};
        const int16_t at[3] = {o->pose->x, o->pose->y, o->pose->z};
        const Pose3D* a = sv.astronaut_pose;
        const int16_t craft[3] = {a->x, a->y, a->z};
        if (!sta_in_place(at, craft, v)) {
            orb_message_box(27, 3);
            return;
        }
        beep(7000);
        if (!sta_turns_with(sv.astronaut_rate, sv.object_spin[i])) {
            orb_message_box(4, 3);
            return;
        }
        for (int16_t f = 1000; f <= 9000; f = int16_t(f + 1000)) beep(f);
        sta_work_on(i);
        return;
    }
}

void lamp(int16_t mode, int16_t* x) {
    if (sv.rotate_mode != mode) {
        sv.rotate_mode = uint8_t(mode);
        sv.command = STA_CMD_MOUSE;
        panel_pressed = 1;
        indicator_cache = -1;
    }
    *x = 0;
}

}  // namespace

int16_t sta_satel_row(int16_t kind) { return kind == 1 ? 1 : kind == 2 ? 3 : kind == 3 ? 2 : -1; }

// Half the roll rate plus three times the spin must lie within 1 of zero. For spin 2 that takes a
// rate from -15 to -10: -15 / 2 cuts to -7, and -7 + 6 is -1, while -16 gives -2 and fails.
bool sta_turns_with(const int16_t* rate, int16_t spin) {
    if (rate[STA_YAW] != 0 || rate[STA_PITCH] != 0) return false;
    int32_t m = int32_t(rate[STA_ROLL]) / 2 + 3 * int32_t(spin);
    if (m < 0) m = -m;
    return m < 2;
}

int16_t sta_work_on(int16_t i) {
    OrbitObject* o = const_cast<OrbitObject*>(orbit_object_of(i));
    if (!o) return -1;
    auto say = [](int16_t m) {
        orb_message_box(m, 3);
        return m;
    };
    if (o->state == 3) return say(18);
    if (o->state == 0) return say(6);
    if (o->state != 1 && o->state != 2) return -1;
    // A part the state does not know: no price, no work, no message.
    if (sv.carried_item < 0 || sv.carried_item > 2) return -1;
    // Charged before the outcome is known: a full hold (message 25) or the wrong part (14 to 16)
    // costs the same as success.
    S.capital = r3d_sub32(S.capital, 10 * int32_t(S.rep_cost[sv.carried_item]));
    if (o->state == 1) {
        if (S.hold_count >= 8) return say(25);
        sv.objects[i]->flags &= uint16_t(~OBJ3D_ACTIVE);
        const int16_t h = S.hold_count < 0 ? 0 : S.hold_count;
        S.hold_items[h] = int16_t(512 + o->sat);
        S.hold_count = int16_t(h + 1);
        // The captured satellite is no longer active, so the target moves to the entry at
        // object_count + 2.
        sv.target = int16_t(sv.object_count + 2);
        sta_draw_target_label();
        return say(23);
    }
    if (o->malfunction != sv.carried_item) {
        if (o->malfunction < 0 || o->malfunction > 2) return -1;
        return say(int16_t(14 + o->malfunction));
    }
    o->state = 3;
    o->launch_time = orb_elapsed_seconds();
    return say(5);
}

void sta_eva_actions() {
    int16_t x, y, buttons;
    mou_poll(&x, &y, &buttons);
    auto ready = [&] { return buttons != 0 && !panel_pressed; };
    auto at = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2) { return ready() && in(x, y, x1, y1, x2, y2); };
    // Some buttons are hit at the pointer's tip: a poll of (17, 2) is tested as (21, 3).
    auto tip = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        return ready() && in(int16_t(x + 4), int16_t(y + 1), x1, y1, x2, y2);
    };
    const bool secret = kbd_keys[kCtrl] && kbd_keys[kAlt] && kbd_keys[kLeftShift];
    if (secret && at(40, 147, 52, 160)) {
        if (sv.harpoon_frames == 0) beep(3000);
        harpoon(true);
        // The action button has the same rectangle. With a harpoon already out panel_pressed stays
        // 0, and clearing x is what keeps this click from repair_or_capture.
        x = 0;
    }
    if (at(25, 147, 37, 160)) {
        harpoon(false);
        x = 0;
    }
    struct Held {
        int16_t x1, y1, x2, y2, sprite, sx, sy, command;
    };
    static const Held kHeld[5] = {{288, 158, 300, 171, 6, 288, 158, STA_CMD_SUIT_FORWARD},
                                  {303, 158, 316, 171, 7, 304, 158, STA_CMD_SUIT_BACK},
                                  {288, 175, 300, 189, 4, 288, 175, STA_CMD_SUIT_ROLL_UP},
                                  {303, 175, 316, 189, 5, 304, 175, STA_CMD_SUIT_ROLL_DOWN},
                                  {31, 163, 52, 172, 8, 32, 163, STA_CMD_SUIT_BRAKE}};
    for (const Held& h : kHeld)
        if (at(h.x1, h.y1, h.x2, h.y2)) {
            sv.command = h.command;
            show_pressed(h.sprite, h.sx, h.sy);
            x = 0;
        }
    if (at(183, 1, 190, 8) && sv.zoom > 0) {
        sv.zoom = int16_t(sv.zoom - 1);
        // Held down, the button steps once a frame, as panel_pressed is not set. Zoom 4 gives 1000
        // / 5 = 200.
        sv.radar_scale = int16_t(1000 / (sv.zoom + 1));
        redraw_slider();
    }
    if (at(183, 38, 190, 45) && sv.zoom < 21) {
        sv.zoom = int16_t(sv.zoom + 1);
        sv.radar_scale = int16_t(1000 / (sv.zoom + 1));
        redraw_slider();
    }
    if (tip(21, 0, 32, 8)) {
        sv.command = STA_CMD_TARGET;
        show_pressed(3, 23, 1);
        sta_next_target();
    }
    if (tip(47, 0, 60, 8)) {
        sv.command = STA_CMD_TARGET;
        show_pressed(32, 50, 1);
        sta_previous_target();
    }
    if (tip(34, 0, 46, 8)) {
        sv.target = int16_t(sv.object_count + 2);
        sv.command = STA_CMD_ROLL_UP;
        panel_pressed = 1;
        sta_draw_target_label();
    }
    if (at(40, 147, 52, 160)) repair_or_capture();
    if (tip(289, 147, 299, 156)) lamp(1, &x);
    if (tip(304, 147, 316, 156)) lamp(0, &x);
    if (lib_config.input_device == 1 && tip(268, 148, 285, 166)) {
        steer_centre_x = x;
        steer_centre_y = y;
        sv.command = STA_CMD_MOUSE;
        sv.steer_by_mouse = 1;
        panel_pressed = 1;
        mou_free_cursor();
        sv.rotate_mode = buttons == 1 ? 1 : 0;
    }
    if (!buttons && panel_pressed) {
        panel_pressed = 0;
        mou_hide_cursor();
        if (sv.steer_by_mouse) {
            sv.steer_by_mouse = 0;
            mou_set_pos(steer_centre_x, steer_centre_y);
            mou_set_cursor(pointer_sprite, 4, 1);
        }
        // The two commands left out were set without show_pressed, so they have no pressed picture
        // to take back.
        if (sv.command != STA_CMD_ROLL_UP && sv.command != STA_CMD_MOUSE && ui_save_slots[1].picture)
            ui_restore_under(1);
        mou_show_cursor();
        sv.command = 0;
    }
    // The pointer jumps over the view between the top strip and the panel. It lands one row
    // inside, on 51 or 146, so the next poll does not send it straight back.
    if (y == 145) {
        mou_set_window(0, 0, 319, 52);
        mou_set_pos(x, 51);
    } else if (y == 52) {
        mou_set_window(0, 145, 319, 199);
        mou_set_pos(x, 146);
    }
}
