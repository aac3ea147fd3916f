// Cameras and view modes: the main 3D view looks through one of ten
// modes: the cockpit ahead, two cockpit side views, four outside views
// that follow the aircraft with lag (front, left, right, slot; the stick
// can take their camera over: free look), and three views that keep the
// aircraft and another object in the picture (victim, engagement, reverse
// engagement). This module owns the camera pose the main viewport uses in
// every mode but the first, each mode's camera step, the smoothing of the
// camera's angles and distance, and the views' names.
#pragma once
#include "v32sim/world/approach.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/fxmath.h"

#include <cstdint>

inline constexpr int16_t VIEW_MODES = 10;
inline constexpr int VIEW_PROFILES = 6;
inline constexpr int16_t VIEW_FREE_PROFILE = 5;
inline constexpr int16_t VIEW_TRACK_PROFILE = 4;
inline constexpr int16_t VIEW_DISTANCE_MIN = 400, VIEW_DISTANCE_MAX = 18000;
inline constexpr int16_t VIEW_FREE_STEP_MAX = 4000;    // pitch and heading offset change a frame
inline constexpr int16_t VIEW_PITCH_OFFSET_MAX = 16000;
inline constexpr int16_t VIEW_DISTANCE_FACTOR = 4, VIEW_ANGLE_FACTOR = 16;
inline constexpr uint8_t VIEW_FLAG_DISTANCE = 0x10;    // the stick's y moves the distance
inline constexpr int32_t VIEW_CAMERA_FLOOR = 125;      // the free camera stays this high
inline constexpr int16_t VIEW_FRAME_MIN = 800, VIEW_FRAME_MAX = 20000;
inline constexpr int16_t VIEW_RESET_DISTANCE = 500;

enum : int { VIEW_PITCH, VIEW_ROLL, VIEW_HEADING, VIEW_DISTANCE };

#pragma pack(push, 1)
struct CameraProfile {
    int16_t rates[4];    // the controllers' maximum velocities: pitch, roll, heading, distance
    uint16_t shifts[4];  // each in the low byte
    int16_t pitch_offset, roll_offset, heading_offset, distance;
};
#pragma pack(pop)
static_assert(sizeof(CameraProfile) == 24);

// Profiles 0 to 3 for modes 3 to 6, 4 for the tracking modes, 5 for free
// look. view_reset changes profile 2's distance for good.
extern CameraProfile view_profiles[VIEW_PROFILES];
// The modes' names for the label; mode 0 has none (null).
extern const char* const view_names[VIEW_MODES];

using ViewCallback = void (*)();

struct ViewState {
    int16_t mode;
    int16_t panel_mode;  // the mode the lower panel was last drawn for (the cockpit keeps it)
    int16_t view_class;  // 0 mode 0, 1 modes 1 and 2, 3 the outside modes
    uint8_t cockpit;     // 1 in modes 0 to 2
    uint8_t free_look;
    ViewCallback callback;    // the current mode's camera step, null in mode 0
    DisplayObject* own_object;
    CameraPose* own_pose;     // the main viewport's camera when mode 0 was left
    Viewport* viewport;       // the main viewport
    CameraPose* external;     // the camera of modes 1 to 9, in the near heap
    int16_t tracked_unit;
    uint8_t reverse;          // 1 in mode 9
    int16_t pitch_offset, roll_offset, heading_offset, distance;
    AccelController controllers[4];  // pitch, roll, heading, distance
};
extern ViewState view_state;

// What the units and the frame answer: the position of a unit, and that
// the next flight key step is to act as F1. Unset, the own object's
// position is tracked and nothing is told.
extern LVec3 (*unit_position_hook)(int16_t unit);
extern void (*sim_reset_view_hook)();

// 1 when the mode was (re)selected, 0 when nothing changed.
int16_t view_set_mode(int16_t mode, Viewport* viewport, DisplayObject* own, int16_t tracked_unit);
// The camera step of a frame, with the stick while the look action is on.
void view_update(uint8_t flags, int16_t x, int16_t y);
int16_t view_mode();
int16_t view_is_cockpit();
void view_stop_external();
void view_reset();
// The panel mode's name and " VIEW"; empty for mode 0.
const char* view_label();
void view_set_profile(int16_t profile);
void view_settle();
void view_settle_one(AccelController* c);
// The camera callbacks: each sets the controllers' targets.
void view_copy_eye();
void view_place_behind();
void view_place_fixed();
void view_free_step();
void view_track();
void view_free_start();
void view_free_input(uint8_t flags, int16_t x, int16_t y);
int16_t view_limit_pitch(int16_t pitch, int16_t distance);
// Frames the tracked position a and the own position b: the midpoint,
// the camera's angles from the side and its distance; 1 when the distance
// reached its limit (a pair more than 32,767 apart on an axis does).
int16_t cam_frame_two(const LVec3* a, const LVec3* b, const Viewport* viewport, uint8_t reverse, Angles* angles,
                      LVec3* position, int16_t* distance);
