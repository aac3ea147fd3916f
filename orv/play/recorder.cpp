/*
 * Takes timed snapshots of the shuttle and the active scene objects into a ring, and plays them
 * back on the view surface. While sv.recording is set, rec_feed fills the slot at rec_index and
 * moves on, so a full ring loses its oldest slot first. rec_replay_screen runs its own loop: it
 * steps an index, has rec_draw_recording rebuild six replay objects from that slot, and turns keys
 * and buttons into the camera offset and step held in replay_state. Models and the object count
 * come from the live station view, so a snapshot fits only the scene it was taken in. Until
 * rec_init has run, nothing is stored and the replay returns at once.
 */
#include "orv/play/recorder.h"

#include "orv/engine3d/draw.h"
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/objects.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"

#include <cstdio>
#include <cstring>

// Allocated by rec_init and freed by rec_release, which puts back the null that the storing
// functions and the replay test for.
Recording* recordings = nullptr;
// rec_index is the slot the next recording goes to, and rec_countdown is how many calls of
// rec_feed are still to be skipped. rec_init resets both but leaves rec_interval as it was set.
int16_t rec_index = 0, rec_countdown = 0, rec_interval = 1, rec_lamp = 4;
ReplayState replay_state;

namespace {

StationView& sv = station_view;
PimState& S = pim_state;

constexpr uint8_t kF9 = 0x43, kF10 = 0x44, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47, kPgUp = 0x49, kUp = 0x48,
                  kDown = 0x50;

void beep(int16_t pitch) {
    if (beep_enabled) snd_beep(pitch);
}

bool held(uint8_t scan) { return kbd_keys[scan] != 0; }

void wait_release(uint8_t scan) {
    while (held(scan)) pc::idle();
}

// A copy of the camera turned by the three angles.
void turned(const Pose3D* camera, int16_t a0, int16_t a1, int16_t a2, Pose3D* out) {
    // Trial turns work on this copy, so the real camera stays put. The order of the axes matters
    // once two angles are nonzero, because rotations do not commute.
    memcpy(out, camera, sizeof *out);
    if (a0) r3d_rotate_pose(0, a0, out);
    if (a1) r3d_rotate_pose(1, a1, out);
    if (a2) r3d_rotate_pose(2, a2, out);
}

}  // namespace

// An existing block is kept, so a second call just empties the ring. A count of 0 marks a slot as
// empty; its positions and matrices stay unset and are not drawn.
void rec_init() {
    if (!recordings) recordings = static_cast<Recording*>(mem_alloc(int32_t(sizeof(Recording)) * REC_COUNT));
    for (int16_t i = 0; i < REC_COUNT; ++i) {
        recordings[i].count = 0;
        // Six digits with no closing zero: readers must take exactly six characters.
        memcpy(recordings[i].time, "000000", 6);
    }
    rec_index = 0;
    rec_countdown = 0;
    rec_lamp = 4;
}

void rec_release() {
    if (recordings) mem_free(recordings);
    recordings = nullptr;
}

// Must come before rec_store_objects for the same slot, because it sets the count to 0 and so
// discards the objects stored there.
void rec_store_header(int16_t index) {
    if (!recordings || index < 0 || index >= REC_COUNT) return;
    Recording& r = recordings[index];
    for (int a = 0; a < 3; ++a) r.shuttle[a] = sv.shuttle_pos[a];
    r.count = 0;
    r.interval = rec_interval;
    memcpy(r.time, S.date_text, 6);
}

// Appends at the slot's count and silently drops a seventh object. The scene entry must exist and
// have a pose, as neither is tested here.
void rec_store_objects(int16_t scene_index, int16_t index) {
    if (!recordings || index < 0 || index >= REC_COUNT) return;
    Recording& r = recordings[index];
    if (r.count < 0 || r.count >= REC_OBJECTS) return;
    gx_put_pixel(295, 185, uint8_t(rec_lamp), gx_screen);
    // The colour swaps between 4 and 3 (7 - 4 = 3, 7 - 3 = 4) once per stored object, not once per
    // recording.
    rec_lamp = int16_t(7 - rec_lamp);
    const Pose3D* p = sv.objects[scene_index]->pose;
    const int16_t k = r.count;
    r.index[k] = scene_index;
    r.position[k][0] = p->x;
    r.position[k][1] = p->y;
    r.position[k][2] = p->z;
    memcpy(r.matrix[k], p->matrix, sizeof r.matrix[k]);
    r.count = int16_t(k + 1);
}

void rec_feed() {
    if (!sv.recording) return;
    if (rec_countdown > 0) {
        --rec_countdown;
        return;
    }
    // With an interval of 5, the call that stores sets 5, the next five calls count down to 0, and
    // the sixth stores again.
    rec_countdown = rec_interval;
    rec_store_header(rec_index);
    mou_hide_in_rect(285, 180, 305, 190);
    // In list order, a place kept for the shuttle until it is stored.
    const int16_t shuttle = int16_t(sv.object_count + 2);
    bool shuttle_stored = false;
    for (int16_t i = 0; i < sv.object_count + 4; ++i) {
        const Object3D* o = sv.objects[i];
        if (i == shuttle) {
            rec_store_objects(i, rec_index);
            shuttle_stored = true;
        } else if (o && (o->flags & OBJ3D_ACTIVE)) {
            const int16_t n = recordings ? recordings[rec_index].count : 0;
            // Objects ahead of the shuttle may fill places 0 to 4 only. With eight active ones
            // before it, the first five and the shuttle are kept; after the shuttle, any place
            // left is free for use.
            if (shuttle_stored || n < REC_OBJECTS - 1) rec_store_objects(i, rec_index);
        }
    }
    rec_index = int16_t(rec_index + 1 >= REC_COUNT ? 0 : rec_index + 1);
}

// Matrix entries are fixed point with 16384 as 1, and the third column is the viewing direction.
// An entry of 8192 puts the aim point 500 units from the camera along that axis.
int32_t rec_camera_distance(int16_t a0, int16_t a1, int16_t a2) {
    Pose3D copy;
    turned(replay_state.camera, a0, a1, a2, &copy);
    int32_t d = 0;
    for (int a = 0; a < 3; ++a) {
        const int32_t at = [&] {
            const int16_t c = copy.matrix[3 * a + 2];
            const int16_t base = a == 0 ? copy.x : a == 1 ? copy.y : copy.z;
            return int32_t(base) + 1000 * int32_t(c) / 16384;
        }();
        const int32_t e = at - replay_state.target[a];
        // The product is formed unsigned because a large error would overflow a signed
        // multiplication, which C++ leaves undefined.
        d = r3d_add32(d, int32_t(uint32_t(e) * uint32_t(e)));
    }
    return d;
}

namespace {

// The deck's buttons: the picture, where it lies, its pressed picture and
// the step it sets.
struct DeckButton {
    int16_t x1, x2, sprite_x, pressed, step;
};
// From left to right: wind back five, hold still, play one at a time, wind forward five.
constexpr DeckButton kDeck[4] = {{81, 92, 83, 53, -5}, {94, 105, 96, 55, 0}, {107, 118, 109, 57, 1},
                                 {120, 131, 122, 54, 5}};

// Takes a random number of rows from the top of the noise picture and puts them at a random
// height, so the band jumps about from frame to frame.
void noise_band(int16_t rows) {
    const int16_t t = sys_random(rows);
    const int16_t o = sys_random(72);
    gx_blit(noise_surface, view_surface, 0, 0, 319, t, 0, o, 0);
}

}  // namespace

// Passing an end lands on the opposite end whatever is left of the step: 2 with step -5 gives 99,
// not 97, and 98 with step 5 gives 0, not 3.
int16_t rec_step_index(int16_t index, int16_t step) {
    int16_t i = int16_t(index + step);
    if (i < 0) i = REC_COUNT - 1;
    if (i >= REC_COUNT) i = 0;
    return i;
}

// Tries one degree each way on each axis and keeps a turn only if it brings the aim point nearer.
// The camera is turned in place, so later axes are judged from the new attitude. A large error is
// worked off over several frames.
void rec_aim_camera() {
    ReplayState& R = replay_state;
    for (int16_t axis = 0; axis < 3; ++axis) {
        int16_t plus[3] = {0, 0, 0}, minus[3] = {0, 0, 0};
        plus[axis] = 1;
        minus[axis] = -1;
        const int32_t d0 = rec_camera_distance(0, 0, 0);
        const int32_t dp = rec_camera_distance(plus[0], plus[1], plus[2]);
        const int32_t dm = rec_camera_distance(minus[0], minus[1], minus[2]);
        if (dp < d0)
            r3d_rotate_pose(axis, 1, R.camera);
        else if (dm < d0)
            r3d_rotate_pose(axis, -1, R.camera);
    }
}

void rec_draw_recording(int16_t index, Object3D** replay) {
    ReplayState& R = replay_state;
    Object3DSlot slots[REC_OBJECTS];
    for (int16_t j = 0; j < REC_OBJECTS; ++j) slots[j] = replay[j];
    gx_fill_rect(view_surface, 0, 0, 319, 91, 0);
    const Recording& r = recordings[index];
    const int16_t n = r.count < 0 ? 0 : r.count > REC_OBJECTS ? REC_OBJECTS : r.count;
    Object3D* shuttle = nullptr;
    for (int16_t j = 0; j < REC_OBJECTS; ++j) {
        if (j >= n) {
            replay[j]->flags &= uint16_t(~OBJ3D_ACTIVE);
            continue;
        }
        const int16_t idx = r.index[j];
        // A recording holds scene indexes, not models, so the model and flags are taken from the
        // live scene. An index that no longer leads to an object leaves the replay object
        // inactive.
        const Object3D* from = idx >= 0 && idx < sv.object_count + 4 ? sv.objects[idx] : nullptr;
        replay[j]->model = from ? from->model : nullptr;
        replay[j]->flags = uint16_t((from ? from->flags : 0) | OBJ3D_ACTIVE);
        if (!from) replay[j]->flags &= uint16_t(~OBJ3D_ACTIVE);
        Pose3D* p = replay[j]->pose;
        p->x = r.position[j][0];
        p->y = r.position[j][1];
        p->z = r.position[j][2];
        memcpy(p->matrix, r.matrix[j], sizeof p->matrix);
        if (idx == sv.object_count + 2) shuttle = replay[j];
    }
    if (n > 0) {
        // Target and camera position must both be set before rec_aim_camera, which measures the
        // distance between them.
        for (int a = 0; a < 3; ++a) R.target[a] = r.shuttle[a];
        R.camera->x = r3d_low16(r.shuttle[0] + R.offset[0]);
        R.camera->y = r3d_low16(r.shuttle[1] + R.offset[1]);
        R.camera->z = r3d_low16(r.shuttle[2] + R.offset[2]);
        rec_aim_camera();
        if (shuttle) {
            // The shuttle is turned for the drawing only. Afterwards the opposite turns are
            // applied in reverse order, which is what brings the pose back.
            r3d_rotate_pose(1, 90, shuttle->pose);
            r3d_rotate_pose(0, 90, shuttle->pose);
            r3d_rotate_pose(0, 90, shuttle->pose);
        }
        r3d_draw_scene(n, slots, R.camera, view_surface, sv.view_distance, nullptr, 0, 0);
        if (shuttle) {
            r3d_rotate_pose(0, -90, shuttle->pose);
            r3d_rotate_pose(0, -90, shuttle->pose);
            r3d_rotate_pose(1, -90, shuttle->pose);
        }
        // Normal play at step 1 shows no snow. Holding still passes 1 and winding at 5 or -5
        // passes 6, so the band can be thicker while winding.
        if (R.step != 1) noise_band(int16_t((R.step < 0 ? -R.step : R.step) + 1));
        static const int16_t kTimeX[6] = {126, 136, 152, 162, 178, 188};
        // The digit's character code less 42 picks the sprite: '0' is 48 and gives sprite 6, '9'
        // gives sprite 15.
        for (int c = 0; c < 6; ++c)
            ui_draw_sheet_sprite(int16_t(uint8_t(r.time[c]) - 42), panel_sheet, panel_rects, kTimeX[c], 71, 1,
                                 view_surface, 0);
    } else {
        gx_blit(noise_surface, view_surface, 0, 0, 319, 91, 0, 0, 0);
    }
}

void rec_replay_screen() {
    if (!recordings) return;
    static const int16_t kButtons[4][2] = {{50, 83}, {52, 96}, {56, 109}, {51, 122}};
    mou_hide_cursor();
    // Each button keeps what lies under it in a save slot, 10 to 13; slot 14 is left for the
    // pressed picture.
    for (int b = 0; b < 4; ++b)
        ui_draw_sheet_sprite(kButtons[b][0], panel_sheet, panel_rects, kButtons[b][1], 193, 0, gx_screen,
                             int16_t(10 + b));
    mou_show_cursor();
    int16_t index = 0;
    ReplayState& R = replay_state;
    R.camera = r3d_new_pose(POSE_FULL, 0, 0, 0);
    R.offset[0] = R.offset[1] = 0;
    R.offset[2] = -1000;
    R.step = 0;
    Object3D* replay[REC_OBJECTS];
    for (int16_t j = 0; j < REC_OBJECTS; ++j) {
        replay[j] = static_cast<Object3D*>(mem_alloc(int32_t(sizeof(Object3D))));
        replay[j]->model = nullptr;
        replay[j]->pose = r3d_new_pose(POSE_FULL, 0, 0, 0);
        replay[j]->flags = OBJ3D_ACTIVE;
        replay[j]->spare[0] = replay[j]->spare[1] = 0;
    }
    bool camera_keys = lib_config.input_device == 1;
    bool pressed = false;
    int16_t frame = 0;
    for (;;) {
        // The step is 0 at first, so the viewer stays on recording 0 until a deck button is
        // pressed.
        index = rec_step_index(index, R.step);
        rec_draw_recording(index, replay);
        if (++frame >= 10) {
            frame = 0;
            orb_draw_clock(2);
        }
        char text[8];
        const int16_t a = R.step < 0 ? int16_t(-R.step) : R.step;
        snprintf(text, sizeof text, "%02d%s", a % 100, R.step < 0 ? "-" : "+");
        gx_draw_text(text, 5, 81, 15, 0, 1, view_surface, panel_font);
        mou_update_cursor();
        // The replay runs at the view's pace, a frame a period.
        tmr_wait_frame();
        gx_blit(view_surface, gx_screen, 0, 0, 319, 91, 0, 53, 0);
        kbd_flush();
        if (lib_config.input_device == 0) {
            if (held(kF9)) {
                beep(3000);
                wait_release(kF9);
                camera_keys = true;
            }
            if (held(kF10)) {
                beep(3000);
                wait_release(kF10);
                camera_keys = false;
            }
        }
        if (camera_keys) {
            // Moves the camera along one of its own axes, a matrix column, by changing its offset
            // from the shuttle. The offset carries over to the next recordings, so the camera
            // keeps its place beside the shuttle.
            auto move = [&](int column, int16_t amount) {
                for (int k = 0; k < 3; ++k)
                    R.offset[k] = r3d_add16(R.offset[k], r3d_low16(int32_t(amount) * R.camera->matrix[3 * k + column] / 16384));
            };
            if (held(kLeft)) move(0, -100);
            if (held(kRight)) move(0, 100);
            if (held(kHome)) move(2, -100);
            if (held(kPgUp)) move(2, 100);
            if (held(kUp)) move(1, -100);
            if (held(kDown)) move(1, 100);
        }
        mou_poll(nullptr, nullptr, nullptr);
        // The pressed flag makes one press count once, however long the button is held.
        if (mou_buttons && !pressed) {
            if (ui_point_in_rect(mou_x, mou_y, 292, 180, 316, 189)) {
                beep(1000);
                mou_wait_release();
                break;
            }
            for (const DeckButton& b : kDeck) {
                if (!ui_point_in_rect(mou_x, mou_y, b.x1, 192, b.x2, 198)) continue;
                R.step = b.step;
                mou_hide_cursor();
                ui_draw_sheet_sprite(b.pressed, panel_sheet, panel_rects, b.sprite_x, 193, 0, gx_screen, 14);
                mou_show_cursor();
                pressed = true;
                break;
            }
        } else if (!mou_buttons && pressed) {
            mou_hide_cursor();
            ui_restore_under(14);
            mou_show_cursor();
            pressed = false;
            // Winding lasts while the button is held.
            if (R.step == 5 || R.step == -5) R.step = 0;
        }
    }
    if (pressed) ui_restore_under(14);
    for (int16_t j = 0; j < REC_OBJECTS; ++j) {
        // The pose goes first, since its pointer is inside the object.
        mem_free(replay[j]->pose);
        mem_free(replay[j]);
    }
    mem_free(R.camera);
    R.camera = nullptr;
    mou_hide_cursor();
    // Restored in the reverse of the order in which they were saved.
    for (int16_t b = 13; b >= 10; --b) ui_restore_under(b);
    mou_show_cursor();
}
