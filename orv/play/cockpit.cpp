/*
 * Reads the mouse once a call and turns a press on the panel into a command in sv.command, a
 * change of the view's state, or a whole screen run on the spot. panel_pressed ties the calls
 * together: a latched press sets it, further presses are ignored while it is set, and the call
 * that finds the buttons up takes the pressed picture back from save slot 1 and clears the
 * command. Actions that block wait for the release themselves. Those that open a computer screen
 * free the view's surfaces first, and copy the radar and slider backgrounds from the redrawn
 * picture afterwards.
 */
#include "orv/play/cockpit.h"

#include "orv/engine3d/math3d.h"
#include "orv/engine3d/merge.h"
#include "orv/play/computer.h"
#include "orv/play/play.h"
#include "orv/play/recorder.h"
#include "orv/play/storage.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <cstring>
#include <initializer_list>

namespace {

StationView& sv = station_view;
PimState& S = pim_state;

void beep(int16_t pitch) {
    if (beep_enabled) snd_beep(pitch);
}

// The view's own models follow the first object_count entries: 0 is the laser bolt and 2 the
// shuttle, so the shuttle as a target has index object_count + 2. The object may not be null where
// a caller uses it.
Object3D* tool(int16_t k) { return sv.objects[sv.object_count + k]; }
int16_t shuttle_index() { return int16_t(sv.object_count + 2); }
bool active(int16_t i) { return sv.objects[i] && (sv.objects[i]->flags & OBJ3D_ACTIVE); }
// Null for an index outside the space objects and for a source outside 0..63, so callers must test
// the result before reading it.
const OrbitObject* orbit_object_of(int16_t i) {
    if (i < 0 || i >= sv.space_count) return nullptr;
    const int16_t s = sv.object_source[i];
    return s >= 0 && s < 64 ? &S.orbit_objects[s] : nullptr;
}

// Where the target selection may rest. The shuttle is accepted without looking at its flags, which
// also guarantees that a walk over the targets ends.
bool stop_here(int16_t t) {
    if (t == shuttle_index() || active(t)) return true;
    const OrbitObject* o = orbit_object_of(t);
    return o && sv.object_source[t] != STA_DEBRIS_SOURCE && o->kind == -1;
}

// The button's rectangle holds the point.
bool in(int16_t px, int16_t py, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return ui_point_in_rect(px, py, x1, y1, x2, y2) != 0;
}

// The slot keeps what the picture covers: 1 for a button held down, 3 and 5 for the laser sight, 4
// for a shot, 6 for the recorder. Pictures that are up together need different slots.
void sprite(int16_t n, int16_t x, int16_t y, int16_t slot) {
    ui_draw_sheet_sprite(n, panel_sheet, panel_rects, x, y, 0, gx_screen, slot);
}

// The cursor is hidden while drawing so that the pointer's own picture is not saved in the slot
// and put back later as a stain.
void show_pressed(int16_t n, int16_t x, int16_t y, int16_t slot) {
    mou_hide_cursor();
    sprite(n, x, y, slot);
    mou_show_cursor();
    panel_pressed = 1;
}

// Leaves the cursor hidden; the caller shows it again. The copied slider has no mark on it, so the
// blit wipes the old mark before the new one is drawn.
void redraw_slider() {
    mou_hide_in_rect(281, 154, 288, 198);
    gx_blit(zoom_slider, gx_screen, 0, 0, 7, 22, 281, 165, 0);
    sta_draw_zoom_mark();
}

// The view's surfaces and what the panel copies into them, after a
// computer screen drew over the panel.
void surfaces_up() {
    const int16_t type = lib_config.display_type;
    view_surface = gx_create_surface(type, 320, 92, 0);
    radar_background = gx_create_surface(type, 58, 44, GX_WITH_MASK);
    // Cleared first because the copy below fills columns 0 to 53 of the 58, and the rest would
    // stay undefined. The panel must already be on the screen, since the background is taken from
    // there.
    gx_clear(radar_background);
    radar_work = gx_create_surface(type, 58, 44, 0);
    // The panel's picture lies at row 145 of the screen.
    gx_blit(gx_screen, radar_background, 225, 154, 278, 197, 0, 0, 0);
}

// Nulls each pointer after freeing it. Nothing may draw into the view until the surfaces have been
// created again.
void surfaces_down() {
    for (GxSurface** s : {&view_surface, &radar_background, &radar_work}) {
        gx_free_surface(*s);
        *s = nullptr;
    }
}

// A vector of the given length along the pose's third matrix column. Matrix entries are fixed
// point with 16384 for 1, so length 300 and an entry of 8192 give 150.
void set_column(int32_t* out, const Pose3D* p, int32_t length) {
    for (int a = 0; a < 3; ++a) out[a] = length * p->matrix[3 * a + 2] / 16384;
}

// Switches the sight on or off. Refused while a shot is showing, because the shot's picture lies
// over the same part of the panel.
void laser_sight() {
    if (sv.laser_frames != 0) return;
    beep(4000);
    mou_hide_in_rect(292, 154, 305, 177);
    if (!sv.laser_armed) {
        sprite(18, 288, 154, 3);
        sprite(37, 294, 171, 5);
    } else {
        ui_restore_under(3);
        if (sv.laser_frames == 0) ui_restore_under(5);
    }
    mou_show_cursor();
    sv.laser_armed = uint8_t(!sv.laser_armed);
    // With STA_CMD_PANEL the release step leaves slot 1 alone: the sight's pictures are in slots 3
    // and 5 and must stay after the button is up.
    sv.command = STA_CMD_PANEL;
    panel_pressed = 1;
}

// Needs the sight armed and no shot still showing. The bolt copies the shuttle's matrix and
// angles, so it points the way the shuttle does.
void fire() {
    if (sv.laser_armed) {
        beep(3000);
        if (sv.laser_frames == 0) {
            if (sta_sound_configured()) {
                smp_stop(0);
                // Loaded once a visit: shots never grow the heap.
                if (!view_samples[0]) view_samples[0] = smp_load("LASER.SND");
                if (view_samples[0]) smp_play(view_samples[0], 1, 0);
            }
            mou_hide_in_rect(292, 170, 316, 177);
            sv.laser_frames = 10;
            sprite(26, 288, 170, 4);
            mou_show_cursor();
            sv.bolt_frames = 30;
            Object3D* bolt = tool(0);
            bolt->flags |= OBJ3D_ACTIVE;
            const Pose3D* shuttle = sta_shuttle_pose();
            // The shuttle's forward thrust is added so the bolt outruns it. It starts a third of a
            // step ahead: with a thrust of 30 the velocity is 330 long and the start 110 in front
            // of the shuttle.
            set_column(bolt_vel, shuttle, int32_t(sv.shuttle_thrust[STA_FORWARD]) + 300);
            for (int a = 0; a < 3; ++a) bolt_pos[a] = r3d_add32(sv.shuttle_pos[a], bolt_vel[a] / 3);
            memcpy(bolt->pose->matrix, shuttle->matrix, sizeof shuttle->matrix);
            memcpy(bolt->pose->angle, shuttle->angle, sizeof shuttle->angle);
            // The position is kept in 32 bits in bolt_pos; the object takes its low 16 bits.
            r3d_set_object_position16(bolt, r3d_low16(bolt_pos[0]), r3d_low16(bolt_pos[1]), r3d_low16(bolt_pos[2]));
            beep(5000);
            beep(400);
        }
    }
    // Reached with the sight off too, so such a press is latched and has no further effect until
    // the button is released.
    sv.command = STA_CMD_PANEL;
    panel_pressed = 1;
}

void next_target() {
    sv.command = STA_CMD_TARGET;
    show_pressed(39, 36, 191, 1);
    sta_next_target();
}

void previous_target() {
    sv.command = STA_CMD_TARGET;
    show_pressed(40, 63, 191, 1);
    sta_previous_target();
}

// Waits for the release, then asks the view to end through leave_request. The caller's copy of the
// buttons still reads as pressed, so slot 1 is not put back in this same call.
void leave(int16_t* x) {
    beep(1000);
    mou_hide_cursor();
    sprite(4, 224, 14, 1);
    mou_show_cursor();
    panel_pressed = 1;
    mou_wait_release();
    sv.command = STA_CMD_TARGET;
    sv.leave_request = 1;
    *x = 0;
}

// Shows the pressed picture for as long as the button is held, then puts the panel back and clears
// panel_pressed. The caller goes on with the button up, and the release step has nothing left to
// restore.
void press_and_wait(int16_t n, int16_t x, int16_t y) {
    show_pressed(n, x, y, 1);
    mou_wait_release();
    mou_hide_cursor();
    ui_restore_under(1);
    mou_show_cursor();
    panel_pressed = 0;
}

// The suit's own zoom mark on its slider.
void suit_zoom_mark() {
    // A mark of 2 x 2 pixels. Zoom 0 to 21 places its top at row 12 to 33, inside the 23 rows kept
    // in zoom_slider.
    const int16_t z = sv.zoom;
    gx_put_pixel(185, int16_t(12 + z), 3, gx_screen);
    gx_put_pixel(185, int16_t(13 + z), 3, gx_screen);
    gx_put_pixel(186, int16_t(13 + z), 3, gx_screen);
    gx_put_pixel(186, int16_t(12 + z), 15, gx_screen);
}

// Out of the hatch: SCAPH2.ANI over the view band, redrawing only what
// the frames touch.
void hatch_animation() {
    AniFile* ani = ani_load("SCAPH2.ANI");
    GxSurface* band = gx_create_surface(lib_config.display_type, 320, 92, 0);
    gx_blit(gx_screen, band, 0, 53, 319, 144, 0, 0, 0);
    // An empty box, its right side left of its left side: no earlier frame needs wiping yet.
    AniBox last{0, 53, -1, 52};
    mou_hide_cursor();
    for (int16_t f = 0; f < 150; ++f) {
        ani_frame_box(0, f, ani);
        // Copied because ani_box is shared and the next call overwrites it, while this box is
        // still needed as the next frame's last.
        const AniBox now = ani_box;
        AniBox u{now.left < last.left ? now.left : last.left, now.top < last.top ? now.top : last.top,
                 now.right > last.right ? now.right : last.right, now.bottom > last.bottom ? now.bottom : last.bottom};
        // The union is clipped to the view band, the only part the saved copy holds. Screen row 53
        // is row 0 of the copy and row 144 is row 91.
        if (u.top < 53) u.top = 53;
        if (u.bottom > 144) u.bottom = 144;
        if (u.left < 0) u.left = 0;
        if (u.right > 319) u.right = 319;
        if (u.left <= u.right && u.top <= u.bottom)
            gx_blit(band, gx_screen, u.left, int16_t(u.top - 53), u.right, int16_t(u.bottom - 53), u.left, u.top, 0);
        ani_draw_frame(0, f, gx_screen, ani);
        last = now;
        for (int k = 0; k < 3; ++k) gx_wait_retrace(lib_config.display_type);
    }
    gx_free_surface(band);
    ani_free(ani);
}

// Takes the item in the hold slot along and swaps the cockpit for the suit. The view's surfaces
// must be freed before the call. The suit's scene and sprites go into the same panel pointers, so
// later panel drawing uses them. The hatch animation leaves the cursor hidden until the last line
// here.
void go_outside(int16_t slot) {
    sv.in_shuttle = 0;
    sv.carried_item = item_entry(S.hold_items[slot]);
    dec_free(panel_scene);
    spr_release_set(panel_rects, panel_sheet);
    panel_scene = nullptr;
    panel_rects = nullptr;
    panel_sheet = nullptr;
    hatch_animation();
    panel_scene = dec_load("FAUT.DEC");
    spr_load_set("FAUT", &panel_rects, &panel_sheet);
    // The new picture is put together off the screen over a copy of the current one, so that the
    // dissolve can bring it in gradually.
    GxSurface* picture = gx_create_surface(lib_config.display_type, 320, 200, 0);
    gx_blit(gx_screen, picture, 0, 0, 319, 199, 0, 0, 0);
    dec_draw(0, panel_scene, picture);
    gx_dissolve16(picture, 64, play_palette);
    const int16_t type = lib_config.display_type;
    view_surface = gx_create_surface(type, 320, 92, 0);
    radar_background = gx_create_surface(type, 58, 44, GX_WITH_MASK);
    gx_clear(radar_background);
    radar_work = gx_create_surface(type, 58, 44, 0);
    gx_blit(picture, radar_background, 124, 56, 180, 99, 0, 0, 0);
    gx_free_surface(picture);
    sta_draw_instruments(1);
    // Copied before the mark is drawn, so that the copy holds the bare slider.
    gx_blit(gx_screen, zoom_slider, 183, 12, 190, 34, 0, 0, 0);
    suit_zoom_mark();
    sta_draw_target_label();
    // In front of the shuttle, facing it.
    Object3D* shuttle = tool(2);
    shuttle->flags |= OBJ3D_ACTIVE;
    const Pose3D* sp = shuttle->pose;
    int32_t ahead[3];
    // The astronaut starts 200 plus the shuttle's forward thrust ahead of it, along the shuttle's
    // third matrix column.
    set_column(ahead, sp, int32_t(sv.shuttle_thrust[STA_FORWARD]) + 200);
    Pose3D* a = sv.astronaut_pose;
    a->x = r3d_add16(sp->x, r3d_low16(ahead[0]));
    a->y = r3d_add16(sp->y, r3d_low16(ahead[1]));
    a->z = r3d_add16(sp->z, r3d_low16(ahead[2]));
    memcpy(a->angle, sp->angle, sizeof a->angle);
    memcpy(a->matrix, sp->matrix, sizeof a->matrix);
    // Two quarter turns about axis 0 and two about axis 2 are a half turn each. Together they make
    // a half turn about the remaining axis, so the astronaut looks back at the shuttle.
    r3d_rotate_pose(0, 90, a);
    r3d_rotate_pose(0, 90, a);
    r3d_rotate_pose(2, 90, a);
    r3d_rotate_pose(2, 90, a);
    sv.astronaut_thrust[STA_THRUST_X] = sv.astronaut_thrust[STA_THRUST_Y] = 0;
    sv.astronaut_thrust[STA_FORWARD] = -10;
    mou_show_cursor();
}

// Refused while recording and while the laser is armed or firing, and with a message while there
// is debris. The crew member must choose a spare part; without one the cockpit is rebuilt.
void spacesuit() {
    if (sv.recording || sv.laser_armed || sv.laser_frames != 0) return;
    press_and_wait(5, 272, 14);
    if (sv.debris_count > 0) {
        orb_message_box(20, 4);
        return;
    }
    orb_message_box(-1, 4);
    surfaces_down();
    const int16_t slot = cpt_computer_screen(ITEM_SPARE_PART, 0, 1, 0, 1, 1);
    if (slot < 0 || slot >= S.hold_count) {
        // No part chosen. The order matters: the panel is drawn first, the surfaces then copy
        // their backgrounds from it, and the slider is copied before its mark goes on.
        mou_hide_cursor();
        gx_fill_rect(gx_screen, 223, 152, 290, 199, 0);
        dec_draw(0, panel_scene, gx_screen);
        surfaces_up();
        gx_blit(gx_screen, zoom_slider, 281, 165, 288, 187, 0, 0, 0);
        sta_draw_zoom_mark();
        sta_draw_target_label();
        sta_draw_instruments(1);
        mou_show_cursor();
        return;
    }
    go_outside(slot);
}

// The hold satellite that lies in the slot, found from the slot itself.
int16_t hold_satellite_in(int16_t slot) {
    // Gives the index in the hold_sat arrays, or -1 when the slot has no satellite there. At most
    // 8 entries are looked at.
    for (int16_t j = 0; j < sv.hold_sat_count && j < 8; ++j)
        if (sv.hold_sat_slot[j] == slot) return j;
    return -1;
}

// Puts the satellite of the hold slot on orbit position i. Every refusal comes before the first
// change, so a refused choice leaves both hold and orbit as they were.
void launch_into(int16_t i, int16_t slot) {
    const int16_t n = item_entry(S.hold_items[slot]);
    const int16_t j = hold_satellite_in(slot);
    if (j < 0 || item_kind(S.hold_items[slot]) != ITEM_SATELLITE) return;
    // Entry 24 is the shuttle's. Satellite 5 fits orbit 3 - 5 % 4 = 2 and is turned down on any
    // other.
    if (S.orbit_of[24] != sta_orbit_for_satellite(n)) {
        orb_message_box(17, 4);
        return;
    }
    sv.launching = 1;
    sv.launch_frames = 0;
    OrbitObject& o = S.orbit_objects[i];
    o.kind = sv.hold_sat_model[j];
    o.sat = n;
    o.state = 3;
    o.launch_time = orb_elapsed_seconds();
    const Object3D* model = sv.objects[sv.hold_sat_object[j]];
    const Pose3D* shuttle = sta_shuttle_pose();
    for (int16_t k = 0; k < sv.space_count; ++k) {
        if (sv.object_source[k] != i) continue;
        // The hold's model is copied, so it stays where it is; the object that stood for the free
        // position is freed and the copy takes its place in the list.
        Object3D* copy = r3d_copy_object(model, 0, 0, 0, 0, 0, 0);
        r3d_free_object(sv.objects[k]);
        sv.objects[k] = copy;
        copy->flags |= OBJ3D_ACTIVE;
        sv.object_spin[k] = int16_t(o.kind == 1 ? 3 : 0);
        memcpy(copy->pose->matrix, shuttle->matrix, sizeof shuttle->matrix);
        memcpy(copy->pose->angle, shuttle->angle, sizeof shuttle->angle);
        r3d_set_object_position16(copy, shuttle->x, shuttle->y, shuttle->z);
        // Points into the copy, which the objects list owns: it is valid only as long as that
        // object is.
        sv.launch_pose = copy->pose;
    }
    const int16_t last = int16_t(S.hold_count - 1);
    // The code must be noted before the next line overwrites the slot with the last item.
    sta_note_used_item(S.hold_items[slot]);
    S.hold_items[slot] = S.hold_items[last];
    S.hold_count = last;
    // The item moved into the slot keeps its satellite's entry.
    for (int16_t k = 0; k < sv.hold_sat_count; ++k)
        if (sv.hold_sat_slot[k] == last) sv.hold_sat_slot[k] = slot;
    beep(5000);
    const int16_t end = int16_t(sv.hold_sat_count - 1);
    // The last entry fills the gap. Until now two entries could name the same slot, the launched
    // satellite's and the one just renumbered; this removes the launched one.
    sv.hold_sat_slot[j] = sv.hold_sat_slot[end];
    sv.hold_sat_model[j] = sv.hold_sat_model[end];
    sv.hold_sat_object[j] = sv.hold_sat_object[end];
    sv.hold_sat_count = end;
    sta_draw_target_label();
    orb_message_box(7, 4);
    if (sta_sound_configured()) {
        if (!view_samples[5]) view_samples[5] = smp_load("SAT.SND");
        if (view_samples[5]) smp_play(view_samples[5], 1, 0);
    }
}

// Looks for free positions on the shuttle's orbit less than 2 points from the launch point, and
// offers the hold's satellites for each. A refused or cancelled choice leaves launching at 0, so
// the search goes on with the next position.
void put_on_orbit() {
    if (sv.hold_sat_count <= 0 || sv.launching) return;
    if (sv.debris_count > 0) {
        orb_message_box(20, 4);
        return;
    }
    beep(1000);
    press_and_wait(2, 8, 14);
    const int16_t orbit = S.orbit_of[24];
    const int16_t p = sta_launch_point(S.orbit_pos[24], sv.shuttle_pos[2]);
    for (int16_t i = 0; i < PIM_ORBIT_USED && !sv.launching; ++i) {
        const OrbitObject& o = S.orbit_objects[i];
        if (o.kind != -1 || S.orbit_of[i] != orbit || sta_point_distance(S.orbit_pos[i], p) >= 2) continue;
        beep(4000);
        surfaces_down();
        const int16_t slot = cpt_computer_screen(ITEM_SATELLITE, 1, 1, 0, 1, 1);
        surfaces_up();
        gx_blit(gx_screen, zoom_slider, 281, 165, 288, 187, 0, 0, 0);
        sta_draw_target_label();
        if (slot >= 0 && slot < S.hold_count) launch_into(i, slot);
    }
}

// Docks when the shuttle is in its place by the station and its three rates are zero; otherwise a
// message says which condition failed. With the laser armed it just beeps. A running recording is
// ended first.
void dock() {
    beep(1000);
    if (sv.laser_armed) return;
    press_and_wait(3, 52, 14);
    if (sv.recording) {
        sv.recording = 0;
        mou_hide_in_rect(292, 190, 316, 198);
        ui_restore_under(6);
        mou_show_cursor();
    }
    // The rows first, then the messages' own text back.
    txt_load_str_file("3D_POS");
    static PositionRows rows;
    sta_read_position_rows("STATION", true, &rows);
    txt_load_str_file("ZEDODERI");
    int16_t station = -1;
    for (int16_t k = 0; k < sv.space_count && station < 0; ++k) {
        const OrbitObject* o = orbit_object_of(k);
        if (o && o->kind == 4) station = k;
    }
    if (station < 0) {
        orb_message_box(9, 4);
        return;
    }
    const Pose3D* sp = sv.objects[station]->pose;
    const Pose3D* cp = sta_shuttle_pose();
    const int16_t at[3] = {sp->x, sp->y, sp->z}, craft[3] = {cp->x, cp->y, cp->z};
    // The position depends on the level; a level outside the table uses row 0.
    const int16_t level = S.level >= 0 && S.level < STA_POSITION_ROWS ? S.level : 0;
    const uint16_t v[3] = {rows.x[level], rows.y[level], rows.z[level]};
    if (!sta_in_place(at, craft, v)) {
        orb_message_box(9, 4);
        return;
    }
    beep(7000);
    if (sv.shuttle_rate[0] || sv.shuttle_rate[1] || sv.shuttle_rate[2]) {
        orb_message_box(10, 4);
        return;
    }
    for (int16_t f = 1000; f <= 9000; f = int16_t(f + 1000)) beep(f);
    orb_message_box(11, 4);
    tmr_delay(1000);
    cpt_storage_screen();
    beep(5000);
}

// panel_pressed is 0 again at the end while the caller's buttons still read as pressed, so x is
// moved to 0, where no later rectangle can match.
void replay(int16_t* x) {
    beep(1000);
    show_pressed(48, 294, 181, 1);
    mou_wait_release();
    rec_replay_screen();
    mou_wait_release();
    mou_hide_cursor();
    ui_restore_under(1);
    mou_show_cursor();
    panel_pressed = 0;
    *x = 0;
}

// Starts or stops recording. The picture in slot 6 stays up while recording, so the command is
// STA_CMD_PANEL and the release leaves it.
void recorder(int16_t* x) {
    beep(1000);
    panel_pressed = 1;
    sv.command = STA_CMD_PANEL;
    mou_hide_in_rect(292, 190, 316, 198);
    if (!sv.recording) {
        sv.recording = 1;
        // The place of the press picks the interval: x below 300 gives 1, 300 to 307 gives 5, and
        // from 308 it is 9.
        rec_interval = int16_t(((*x - 292) / 8) * 4 + 1);
        sprite(49, 294, 191, 6);
    } else {
        sv.recording = 0;
        ui_restore_under(6);
    }
    mou_show_cursor();
    *x = 0;
}

// The steering area covers both lamps. Pressing the lamp of the mode already set does not latch
// the press, so x = 0 is what stops the same press from starting to steer.
void lamp(int16_t mode, int16_t* x) {
    if (sv.rotate_mode != mode) {
        sv.rotate_mode = uint8_t(mode);
        sv.command = STA_CMD_PANEL;
        panel_pressed = 1;
        indicator_cache = -1;
    }
    *x = 0;
}

// Takes the pointer off the screen and remembers where it was; the release puts it back there. A
// button value of 1 rotates, any other value does not.
void steer(int16_t x, int16_t y, int16_t buttons) {
    steer_centre_x = x;
    steer_centre_y = y;
    sv.command = STA_CMD_PANEL;
    sv.steer_by_mouse = 1;
    panel_pressed = 1;
    mou_free_cursor();
    sv.rotate_mode = buttons == 1 ? 1 : 0;
}

}  // namespace

// Reads the rows in one pass, a character at a time. "3:1200,900,1000,2" and a line end fill row 3
// and go on to row 4; without a label, rows follow one another. Characters with no meaning here,
// line feeds and spaces among them, are skipped. A section that is not found leaves 1000
// everywhere and still gives true.
bool sta_read_position_rows(const char* section, bool four, PositionRows* rows) {
    for (int16_t r = 0; r < STA_POSITION_ROWS; ++r) rows->x[r] = rows->y[r] = rows->z[r] = rows->w[r] = 1000;
    const char* body = txt_find_section(2, section, -1);
    // A row beyond the table is a damaged file: it reads as missing rows
    // rather than the number list's fatal error.
    int16_t row = 0, column = 0;
    const int16_t columns = four ? 4 : 3;
    int32_t value = 0;
    bool digits = false, negative = false, ok = true;
    uint16_t* a[4] = {rows->x, rows->y, rows->z, rows->w};
    int16_t label = 0;
    bool labelling = false;
    for (const char* p = body; p && *p && *p != ']'; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            // Stops growing at six digits, which keeps the multiplication within 32 bits.
            if (value < 100000) value = value * 10 + (c - '0');
            digits = true;
        } else if (c == '-' && !digits) {
            negative = true;
        } else if (c == ':') {
            label = int16_t(value > 32767 ? 32767 : value);
            labelling = true;
            value = 0;
            digits = negative = false;
            row = label;
            column = 0;
        } else if (c == 13 && !digits && column == 0) {
            // An empty line holds no row (the one before the close).
        } else if (c == ',' || c == 13) {
            if (row < 0 || row >= STA_POSITION_ROWS) {
                ok = false;
            } else if (column < columns) {
                // An empty field stores 0, not 1000. A negative number is kept as its 16-bit
                // pattern: -200 becomes 65336, and sta_in_place casts it back.
                a[column][row] = uint16_t(negative ? -value : value);
            }
            value = 0;
            digits = negative = false;
            // A comma after the last column ends the row as well; the line end that follows then
            // counts as an empty line and does not skip a row.
            if (c == ',' && ++column < columns) continue;
            ++row;
            column = 0;
        }
    }
    (void)labelling;
    // A last row without its line end counts too.
    if (digits && row >= 0 && row < STA_POSITION_ROWS && column < columns)
        a[column][row] = uint16_t(negative ? -value : value);
    if (!ok)
        for (int16_t r = 0; r < STA_POSITION_ROWS; ++r) rows->x[r] = rows->y[r] = rows->z[r] = rows->w[r] = 1000;
    return ok;
}

// With v = 1400 the offset is 1000, so for an object at 5000 a craft at 3000 gives d = 1000 and is
// in place; 2951 to 3049 would pass. With v = 1000 the craft must be within 49 of the object
// itself.
bool sta_in_place(const int16_t* object, const int16_t* craft, const uint16_t* v) {
    for (int a = 0; a < 3; ++a) {
        const int32_t off = (int32_t(int16_t(v[a])) - 1000) * 5 / 2;
        const int32_t d = int32_t(object[a]) - off - craft[a];
        if (!(off - 50 < d && d < off + 50)) return false;
    }
    return true;
}

int16_t sta_launch_point(int16_t orbit_pos, int32_t z) { return sta_orbit_point_after(orbit_pos, z); }

// The orbit is a ring of 400 points, so the short way round counts: 398 and 1 differ by 397, which
// becomes 3. Both points must be in 0..399.
int16_t sta_point_distance(int16_t a, int16_t b) {
    int16_t d = int16_t(a > b ? a - b : b - a);
    if (d > 200) d = int16_t(400 - d);
    return d;
}

void sta_note_used_item(int16_t code) {
    if (S.used_count < 0 || S.used_count >= 128) return;
    for (int16_t k = 0; k < S.used_count; ++k)
        if (S.used_items[k] == code) return;
    S.used_items[S.used_count++] = code;
}

// Walks down from the current target and wraps. With 20 space objects and object_count 30, target
// 0 goes to the shuttle at 32 and the shuttle to 19, passing over the indexes between; without
// space objects it stays on the shuttle.
void sta_previous_target() {
    const int16_t n = sv.object_count;
    for (;;) {
        int16_t t = int16_t(sv.target - 1);
        if (t < 0) t = int16_t(n + 2);
        if (t == n + 1) t = int16_t(sv.space_count - 1);
        if (t < 0) t = int16_t(n + 2);
        sv.target = t;
        sta_draw_target_label();
        if (stop_here(t)) break;
    }
}

void sta_panel_down() {
    dec_free(panel_scene);
    spr_release_set(panel_rects, panel_sheet);
    panel_scene = nullptr;
    panel_rects = nullptr;
    panel_sheet = nullptr;
}

// Loads without drawing: the computer screen has already put the panel's picture back from its own
// save slot.
void sta_panel_up() {
    panel_scene = dec_load("TAB2.DEC");
    spr_load_set("TAB2", &panel_rects, &panel_sheet);
}

void sta_cockpit_panel() {
    int16_t x, y, buttons;
    mou_poll(&x, &y, &buttons);
    // Asked afresh by each test below, so once a press has been latched the remaining buttons in
    // this call are closed to it.
    auto ready = [&] { return buttons != 0 && !panel_pressed; };
    auto hit = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        // The pointer's tip is 4 right and 1 down of the mouse position, the same numbers given to
        // mou_set_cursor.
        return ready() && in(int16_t(x + 4), int16_t(y + 1), x1, y1, x2, y2);
    };
    struct Held {
        int16_t x1, y1, x2, y2, sprite, sx, sy, command;
    };
    // Buttons that work while held: the command stays in sv.command for the motion step until the
    // release clears it.
    static const Held kHeld[5] = {{192, 154, 204, 168, 19, 192, 154, 1},
                                  {208, 154, 220, 168, 20, 208, 154, 2},
                                  {192, 185, 204, 198, 21, 192, 185, 3},
                                  {208, 185, 220, 198, 22, 208, 185, 4},
                                  {192, 171, 220, 181, 17, 192, 171, 5}};
    for (const Held& h : kHeld)
        if (hit(h.x1, h.y1, h.x2, h.y2)) {
            sv.command = h.command;
            show_pressed(h.sprite, h.sx, h.sy, 1);
        }
    if (hit(155, 176, 164, 185)) {
        sv.command = STA_CMD_STOP_TURN;
        panel_pressed = 1;
    }
    // The zoom does not latch the press, so holding the button moves it a step a call, within 0
    // and 21. The radar scale goes from 1000 at zoom 0 over 500 at 1 down to 45 at 21.
    if (hit(281, 154, 288, 161) && sv.zoom > 0) {
        sv.zoom = int16_t(sv.zoom - 1);
        sv.radar_scale = int16_t(1000 / (sv.zoom + 1));
        redraw_slider();
        mou_show_cursor();
    }
    if (hit(281, 191, 288, 198) && sv.zoom < 21) {
        sv.zoom = int16_t(sv.zoom + 1);
        sv.radar_scale = int16_t(1000 / (sv.zoom + 1));
        redraw_slider();
        mou_show_cursor();
    }
    if (hit(292, 154, 305, 168)) laser_sight();
    if (hit(292, 170, 316, 177)) fire();
    if (hit(32, 190, 46, 198)) next_target();
    if (hit(59, 190, 79, 198)) previous_target();
    if (ready() && in(x, y, 226, 16, 262, 42)) leave(&x);
    if (ready() && in(x, y, 273, 16, 310, 42)) spacesuit();
    // Also stops here when the suit has just been put on above: the buttons below belong to a
    // panel that is no longer loaded.
    if (!sv.in_shuttle) return;
    if (hit(138, 153, 147, 161)) lamp(1, &x);
    if (hit(169, 153, 180, 162)) lamp(0, &x);
    // Must come after the lamps and the stop button, whose rectangles lie inside this one.
    if (lib_config.input_device == 1 && hit(137, 153, 181, 199)) steer(x, y, buttons);
    if (hit(10, 17, 46, 42)) put_on_orbit();
    if (hit(54, 16, 91, 42)) dock();
    if (hit(292, 180, 316, 189)) replay(&x);
    if (hit(292, 190, 316, 198)) recorder(&x);
    if (!buttons && panel_pressed) {
        panel_pressed = 0;
        if (sv.steer_by_mouse) {
            sv.steer_by_mouse = 0;
            mou_set_pos(steer_centre_x, steer_centre_y);
            mou_set_cursor(pointer_sprite, 4, 1);
        }
        const int16_t c = sv.command;
        // The controls may have cleared a command whose button left no
        // picture: only a picture kept goes back.
        if ((c == STA_CMD_TARGET || (c != STA_CMD_PANEL && (c < 6 || c > 10))) && ui_save_slots[1].picture)
            ui_restore_under(1);
        sv.command = 0;
    }
    // The pointer lives in the upper strip or on the lower panel and jumps over the view between.
    // It lands on row 49 or 151, one row outside the ranges that trigger a jump, so it does not
    // bounce straight back.
    if (y >= 101 && y <= 150) {
        mou_set_window(0, 0, 319, 52);
        mou_set_pos(x, 49);
    } else if (y >= 50 && y <= 99) {
        mou_set_window(0, 145, 319, 199);
        mou_set_pos(x, 151);
    }
}
