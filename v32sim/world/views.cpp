/*
 * Switches between the cockpit and the outside views and moves the outside camera, with all state
 * in view_state. view_set_mode picks a callback and hands the viewport an external camera pose;
 * each view_update runs that callback, which sets controller targets or copies a pose, then steps
 * the controllers and backs the camera away. A null callback means the cockpit camera is in use.
 * own_pose remembers that camera, so it must be taken before the viewport is switched.
 */
#include "v32sim/world/views.h"

#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/time.h"

#include <cstring>

// Modes 3 to 6 use entries 0 to 3. The table is writable because view_reset changes a distance in
// it.
CameraProfile view_profiles[VIEW_PROFILES] = {
    {{500, 500, 500, 30}, {2, 2, 2, 2}, -1000, 0, 32000, 400},
    {{500, 500, 5000, 30}, {2, 2, 2, 2}, -1000, 0, -16000, 400},
    {{500, 500, 5000, 30}, {2, 2, 2, 2}, -1000, 0, 16000, 400},
    {{4000, 4000, 4000, 4000}, {2, 2, 2, 2}, -1000, 0, 0, 400},
    {{4000, 4000, 4000, 4000}, {2, 2, 2, 1}, -1000, 0, 0, 400},
    {{8000, 8000, 8000, 8000}, {2, 2, 2, 2}, -1000, 0, 0, 400},
};

const char* const view_names[VIEW_MODES] = {nullptr,  "LEFT SIDE", "RIGHT SIDE", "FRONT",      "LEFT SIDE",
                                            "RIGHT SIDE", "SLOT",  "VICTIM",     "ENGAGEMENT", "REVERSE ENGAGEMENT"};

ViewState view_state;
LVec3 (*unit_position_hook)(int16_t unit) = nullptr;
void (*sim_reset_view_hook)() = nullptr;

namespace {

ViewState& v = view_state;

int16_t clamp16(int32_t value, int32_t lo, int32_t hi) {
    return int16_t(value < lo ? lo : value > hi ? hi : value);
}

// Sets targets only: the angles get there through the controller steps in view_update, or at once
// through view_settle.
void targets(int16_t pitch, int16_t roll, int16_t heading, int16_t distance) {
    v.controllers[VIEW_PITCH].target = pitch;
    v.controllers[VIEW_ROLL].target = roll;
    v.controllers[VIEW_HEADING].target = heading;
    v.controllers[VIEW_DISTANCE].target = distance;
}

Angles own_angles() { return v.own_pose ? v.own_pose->angles : Angles{0, 0, 0}; }

}  // namespace

// Answers 0 and changes nothing when the mode equals panel_mode and free look is off, else 1.
int16_t view_set_mode(int16_t mode, Viewport* viewport, DisplayObject* own, int16_t tracked_unit) {
    if (mode == v.panel_mode && !v.free_look) return 0;
    v.free_look = 0;
    v.mode = mode;
    v.own_object = own;
    // Done only when coming from the cockpit. In an outside view the viewport's camera is the
    // external pose, and taking it as own_pose would lose the way back.
    if (!v.callback) {
        v.own_pose = reinterpret_cast<CameraPose*>(r3_near(viewport->camera));
        v.viewport = viewport;
        for (int k : {VIEW_HEADING, VIEW_PITCH, VIEW_ROLL}) std::memset(&v.controllers[k], 0, sizeof(AccelController));
    }
    switch (mode) {
    case 0:
        v.view_class = 0;
        if (v.callback) view_stop_external();
        v.cockpit = 1;
        return 1;
    case 1:
    case 2:
        v.view_class = 1;
        v.callback = view_copy_eye;
        break;
    case 3:
    case 6:
    case 4:
    case 5:
        v.view_class = 3;
        view_set_profile(int16_t(mode - 3));
        // Modes 3 and 6 add the own pitch to the offset; 4 and 5 keep a fixed pitch.
        v.callback = mode == 3 || mode == 6 ? view_place_behind : view_place_fixed;
        break;
    default:
        v.reverse = mode == 9 ? 1 : 0;
        v.tracked_unit = tracked_unit;
        v.view_class = 3;
        view_set_profile(VIEW_TRACK_PROFILE);
        v.callback = view_track;
        break;
    }
    // Allocated once and kept for later views. If that fails, the viewport keeps its camera and
    // view_update does nothing.
    if (!v.external) v.external = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    // The callbacks write the camera; the viewport takes it below.
    if (v.external) {
        v.callback();
        // The callback has just set the targets; jumping to them makes the new view start in place
        // instead of swinging there.
        if (mode >= 3) view_settle();
        viewport->camera = sys_near_offset(v.external);
    }
    v.cockpit = mode <= 2 ? 1 : 0;
    gr_flash_colour(0);
    return 1;
}

void view_update(uint8_t flags, int16_t x, int16_t y) {
    if (!v.callback || !v.external) return;
    if ((x || y) && !v.free_look && v.mode >= 3 && v.mode <= 6) {
        v.free_look = 1;
        // Must come before the input and the callback below: it loads the offsets that the input
        // changes and installs view_free_step.
        view_free_start();
    }
    if (v.free_look) view_free_input(flags, x, y);
    // Starts again from the own position on each call, since the move back at the end would
    // otherwise add up.
    if (v.own_pose) v.external->position = v.own_pose->position;
    v.callback();
    // This callback writes the whole pose itself, so neither the controllers nor the distance
    // apply.
    if (v.callback == view_copy_eye) return;
    Angles a;
    a.pitch = acc_controller_step_scaled(&v.controllers[VIEW_PITCH]);
    a.roll = acc_controller_step_scaled(&v.controllers[VIEW_ROLL]);
    a.heading = acc_controller_step_scaled(&v.controllers[VIEW_HEADING]);
    v.external->angles = a;
    LVec3 p = v.external->position;
    // Backs off along the line of view by the distance target, not the controller's value, so a
    // new distance takes effect at once.
    lvec3_move(&p, &a, int16_t(-v.controllers[VIEW_DISTANCE].target));
    v.external->position = p;
}

int16_t view_mode() { return v.mode; }

// Modes 1 and 2 have a callback, so they answer 0 here although they set v.cockpit.
int16_t view_is_cockpit() { return v.callback ? 0 : 1; }

void view_stop_external() {
    v.callback = nullptr;
    if (v.viewport && v.own_pose) v.viewport->camera = sys_near_offset(v.own_pose);
}

// Also changes the profile of mode 5, so selecting that view later keeps the distance.
void view_reset() {
    v.distance = VIEW_RESET_DISTANCE;
    view_profiles[2].distance = VIEW_RESET_DISTANCE;
}

// The text is in a static buffer that the next call overwrites; mode 0 gives an empty string.
const char* view_label() {
    static char label[32];
    const int16_t m = v.panel_mode;
    label[0] = 0;
    if (m > 0 && m < VIEW_MODES) {
        std::strcpy(label, view_names[m]);
        std::strcat(label, " VIEW");
    }
    return label;
}

// The index is not checked. The offsets and distance take effect when a callback next reads them.
void view_set_profile(int16_t profile) {
    const CameraProfile& p = view_profiles[profile];
    for (int k = 0; k < 4; ++k) {
        AccelController& c = v.controllers[k];
        c.max_velocity = p.rates[k];
        c.shift = int16_t(p.shifts[k] & 0xFF);
        acc_controller_setup(&c);
    }
    v.pitch_offset = p.pitch_offset;
    v.roll_offset = p.roll_offset;
    v.heading_offset = p.heading_offset;
    v.distance = p.distance;
}

void view_settle() {
    for (AccelController& c : v.controllers) view_settle_one(&c);
}

void view_settle_one(AccelController* c) {
    c->value = c->target;
    c->velocity = 0;
    c->acceleration = 0;
}

void view_copy_eye() {
    if (!v.own_object || !v.external) return;
    v.external->position = v.own_object->position;
    v.external->angles = v.own_object->attitude;
}

void view_place_behind() {
    const Angles a = own_angles();
    // The heading sum wraps at 16 bits, as angles do: 20,000 + 32,000 becomes -13,536.
    targets(int16_t(a.pitch + v.pitch_offset), 0, int16_t(a.heading + v.heading_offset), v.distance);
}

void view_place_fixed() {
    const Angles a = own_angles();
    targets(v.pitch_offset, 0, int16_t(a.heading + v.heading_offset), v.distance);
}

void view_free_step() {
    // Limited on each step, because the limit depends on the object's present height; the lowered
    // offset is stored.
    v.pitch_offset = view_limit_pitch(v.pitch_offset, v.distance);
    const Angles a = own_angles();
    targets(v.pitch_offset, 0, int16_t(a.heading + v.heading_offset), v.distance);
}

void view_track() {
    if (!v.own_object || !v.external) return;
    const LVec3 own = v.own_object->position;
    // Without the hook both points are the own position.
    const LVec3 tracked = unit_position_hook ? unit_position_hook(v.tracked_unit) : own;
    Angles a{0, 0, 0};
    LVec3 at{0, 0, 0};
    int16_t distance = 0;
    const int16_t far = cam_frame_two(&tracked, &own, v.viewport, v.reverse, &a, &at, &distance);
    // Replaces the own position set in view_update with the midpoint, from which the camera is
    // then backed away.
    v.external->position = at;
    targets(a.pitch, a.roll, a.heading, distance);
    if (far && sim_reset_view_hook) sim_reset_view_hook();
}

// The profile's pitch and heading offsets are replaced by those of the current camera, so free
// look goes on from the direction already shown. The heading is stored relative to the own
// object's.
void view_free_start() {
    view_set_profile(VIEW_FREE_PROFILE);
    view_settle();
    v.callback = view_free_step;
    if (!v.external) return;
    Angles a = v.external->angles;
    v.pitch_offset = a.pitch;
    a.roll = 0;
    v.external->angles = a;
    v.heading_offset = int16_t(a.heading - (v.own_object ? v.own_object->attitude.heading : 0));
}

void view_free_input(uint8_t flags, int16_t x, int16_t y) {
    // With this flag the y movement changes the distance and the angles stay as they are.
    if (flags & VIEW_FLAG_DISTANCE) {
        const int32_t d = int32_t(v.distance) + time_scale_value(int16_t(y * VIEW_DISTANCE_FACTOR));
        v.distance = clamp16(d, VIEW_DISTANCE_MIN, VIEW_DISTANCE_MAX);
        return;
    }
    // Each step is limited before it is added, so one large movement cannot swing the view around.
    // The heading may then wrap, while the pitch is held within its bounds.
    const int16_t dh = clamp16(time_scale_value(int16_t(x * VIEW_ANGLE_FACTOR)), -VIEW_FREE_STEP_MAX,
                               VIEW_FREE_STEP_MAX);
    const int16_t dp = clamp16(time_scale_value(int16_t(y * VIEW_ANGLE_FACTOR)), -VIEW_FREE_STEP_MAX,
                               VIEW_FREE_STEP_MAX);
    v.heading_offset = int16_t(v.heading_offset + dh);
    v.pitch_offset = clamp16(int32_t(v.pitch_offset) + dp, -VIEW_PITCH_OFFSET_MAX, VIEW_PITCH_OFFSET_MAX);
}

// Keeps a camera backed off by distance above the floor, which needs sin(pitch) <= height /
// distance. 200 above the floor at distance 400, the ratio is 8,192 of 16,384, a limit of 30
// degrees. When the distance is no more than the height, no pitch can reach the floor.
int16_t view_limit_pitch(int16_t pitch, int16_t distance) {
    const int32_t h = (v.own_object ? v.own_object->position.z : 0) - VIEW_CAMERA_FLOOR;
    if (distance <= h) return pitch;
    if (-int32_t(distance) >= h) return int16_t(-VIEW_PITCH_OFFSET_MAX);
    const int16_t limit = fx_asin(fx_div32_sat(int32_t(uint32_t(h) << 14), distance));
    return pitch < limit ? pitch : limit;
}

int16_t cam_frame_two(const LVec3* a, const LVec3* b, const Viewport* viewport, uint8_t reverse, Angles* angles,
                      LVec3* position, int16_t* distance) {
    const LVec3 pa = *a, pb = *b;
    // Added as unsigned, since signed overflow would be undefined, then halved with the sign kept.
    const LVec3 m{int32_t(uint32_t(pa.x) + uint32_t(pb.x)) >> 1, int32_t(uint32_t(pa.y) + uint32_t(pb.y)) >> 1,
                  int32_t(uint32_t(pa.z) + uint32_t(pb.z)) >> 1};
    *position = m;
    const int64_t dx = int64_t(pa.x) - pb.x, dy = int64_t(pa.y) - pb.y, dz = int64_t(pa.z) - pb.z;
    int32_t d;
    // vec2_length takes 16-bit components, so a difference outside that range skips the
    // computation.
    auto wide = [](int64_t c) { return c < -32768 || c > 32767; };
    if (wide(dx) || wide(dy) || wide(dz)) {
        // Too far apart for the 16-bit length: the limit.
        d = VIEW_FRAME_MAX;
    } else {
        const int16_t zoom = int16_t(viewport->zoom & 15);
        const int32_t width = viewport->window_width > 0 ? viewport->window_width : 1;
        const int32_t height = viewport->window_height > 0 ? viewport->window_height : 1;
        const int32_t length = vec2_length(int16_t(dx), int16_t(dy));
        // The distance at which the pair fits the width: 3,200 apart at zoom 4 on 320 columns
        // gives 51,200 / 320 * 2 = 320. The larger of this and the height's value is used.
        const int32_t across = int32_t(uint32_t(length) << zoom) / width * 2;
        const int32_t up = int32_t(uint32_t(dz < 0 ? -dz : dz) << zoom) / height * 2;
        d = across > up ? across : up;
        if (d < VIEW_FRAME_MIN) d = VIEW_FRAME_MIN;
        if (d > VIEW_FRAME_MAX) d = VIEW_FRAME_MAX;
    }
    *distance = int16_t(d);
    Angles g{0, 0, 0};
    angles_between(&g, &pa, &pb);
    g.pitch = 0x400;
    g.roll = 0;
    // A quarter turn from the line between the two, so both are seen side by side; reverse looks
    // from the opposite side.
    g.heading = int16_t(g.heading + (reverse ? 0xC000 : 0x4000));
    // Tries pitches from 0x400 downward until line_of_sight answers 0. The pitch is lowered before
    // the test, so the one kept is a step below the one tested. Reaching -0x4000, straight down,
    // ends the search after at most 17 passes.
    for (;;) {
        LVec3 p = m;
        lvec3_move(&p, &g, int16_t(-d));
        g.pitch = int16_t(g.pitch - 0x400);
        if (!line_of_sight(&p, &m, nullptr)) break;
        const int32_t pitch = g.pitch == -0x8000 ? 0x7FFF : (g.pitch < 0 ? -g.pitch : g.pitch);
        if (pitch >= 0x4000) break;
    }
    *angles = g;
    return d >= VIEW_FRAME_MAX ? 1 : 0;
}
