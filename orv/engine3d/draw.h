// Scenes and objects turned into pixels, by a painter's algorithm: the
// scene drawer places every active object in view space, sorts them far to
// near and hands each to the object drawer, which transforms the model,
// sorts its parts, culls back faces in two passes, clips faces against the
// near plane, projects them once per vertex and sends each polygon to the
// polygon output (clipped to the view rectangle, then filled). On top of
// it the world drawer keeps a visible list of the objects within range of
// the camera and can adapt that range to a frame rate. The station view,
// the flight recorder and the landing draw through here; the
// introduction's scenes too, with the engine's variant settings.
#pragma once
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/objects.h"
#include "orvlib/gx/line.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// Limits of the object drawer: the vertices transformed, faces and parts
// of one model (models merged in memory may pass the files' 200 faces and
// 50 parts: the tables hold what a merge can make), the points of one
// face after clipping, and the active objects of a scene.
inline constexpr int16_t R3D_DRAW_MAX_VERTICES = 256;
inline constexpr int16_t R3D_DRAW_MAX_FACES = 256;
inline constexpr int16_t R3D_DRAW_MAX_PARTS = 256;
inline constexpr int16_t R3D_DRAW_MAX_OBJECTS = 256;
inline constexpr int16_t R3D_FAR_THRESHOLD_START = 25000;
// Bits an object loses when it is drawn.
inline constexpr uint16_t R3D_DRAWN_CLEARS = 0x0006;

// The view rectangle of the last scene: left, top, width, height, right
// and bottom edges.
struct R3dView {
    int16_t x0, y0, w, h, right, bottom;
};
extern R3dView r3d_view;
extern int16_t r3d_far_threshold;
// Set while an object beyond the far threshold is drawn: the fill then
// takes every second row only.
extern uint8_t r3d_far_flag;

// The hooks: sprite objects go to the first (the play module's does
// nothing); the second sees each object's transformed vertices when the
// scene asks for it (c non-zero) and stops the scene by answering non-zero.
extern void (*r3d_sprite_object_hook)(GxSurface* target, int16_t entry, Object3D* object, int16_t cx,
                                      int16_t cy);
extern uint8_t (*r3d_vertex_hook)(const int16_t* vertices, int16_t x, int16_t y, int16_t z);
// The camera and focal distance of the scene being drawn, for the hooks.
extern Pose3D* r3d_scene_camera;
extern int16_t r3d_scene_focal;

// rect: (x1, y1, x2, y2) or null for the whole target; b shifts the
// vertical centre (128: down by half the height).
void r3d_draw_scene(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                    const int16_t* rect, int16_t b, uint8_t c);
// 1 when the vertex hook asked to stop, else 0.
uint8_t r3d_draw_object(Model3D* model, Pose3D* view_pose, GxSurface* target, int16_t x0, int16_t y0,
                        int16_t w, int16_t h, int16_t d, int16_t b, uint8_t object_flags, uint8_t c);
// With needs_clip the points are clipped in place: they need room for the
// clipper's result (GX_POLY_MAX_OUT points).
void r3d_emit_polygon(int16_t n, GxPoint* points, uint8_t colour, GxSurface* target, uint8_t object_flags,
                      uint8_t needs_clip);

// The world drawer's state.
struct R3dVisibleEntry {
    int16_t slot;  // the object's index in the caller's array
    Object3D* object;
};
inline constexpr int16_t R3D_VISIBLE_MAX = 256;
extern int32_t r3d_depth_bias;
extern R3dVisibleEntry r3d_visible[R3D_VISIBLE_MAX];
extern int16_t r3d_visible_count;
// The camera's position at the last rebuild, and the rebuild request.
extern int32_t r3d_world_camera[3];
extern uint8_t r3d_world_rebuild;
// The adaptive range: its settings (target 0: off) and its memory.
struct R3dRangeController {
    int16_t target_ms;
    int16_t upper, lower_moving, lower_still;
    int16_t counter;       // 0 to 5, for the method without the real-time clock
    int32_t last_ms;       // the time of the last measurement
    int32_t ring_ms[4];    // the last four times, oldest first (real-time clock)
};
extern R3dRangeController r3d_range;

void r3d_draw_world(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                    const int16_t* rect, int16_t b, uint8_t c);
void r3d_draw_world_scene(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                          const int16_t* rect, int16_t b, uint8_t c);
// The range test of a rebuild for the object in slot n, appended when it
// passes: true then.
bool r3d_world_consider_object(Object3D* object, int16_t slot, const Pose3D* camera);
void r3d_world_refresh_object(Object3DSlot* objects, Pose3D* camera, int16_t slot);
bool r3d_world_is_visible(int16_t slot);
void r3d_world_force_rebuild();
void r3d_set_depth_bias(int16_t bias);
void r3d_set_frame_rate(int16_t fps, int16_t lower_moving, int16_t lower_still, int16_t upper);
// The controller's step after a drawn frame (the world drawer calls it);
// moved: the camera moved since the last rebuild.
void r3d_adapt_range(bool moved);
