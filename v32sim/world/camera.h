// Camera, transform and projection: a viewport names a camera pose, a
// screen window, a zoom and two colour tables; r3_set_view readies the view
// once a frame, then every object is taken into camera space, its rotation
// combined with the camera's and a working shift chosen that brings its
// coordinates into 16 bits. Camera space: x right, y depth, z up.
#pragma once
#include "v32sim/files/volume.h"
#include "v32sim/world/fxmath.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Viewport {
    int16_t zoom;           // 2^zoom pixels per unit of depth
    uint16_t camera;        // near pointer to a CameraPose
    Angles view_rotation;   // applied in the camera's frame before its attitude
    int16_t window_x, window_y, window_width, window_height;
    uint16_t shade_table;   // near pointer: shade levels 1..8 of each colour; 0 none
    uint16_t colour_map;    // near pointer: every polygon and dot colour mapped; 0 none
};
// The camera pose; the same layout is the object draw record.
struct CameraPose {
    uint16_t shape;          // a camera's is not used
    LVec3 position;
    Angles angles;
    uint16_t anim_counters;  // near pointer, 0 none; a camera's is not used
};
using ObjectDrawRecord = CameraPose;
// Nine unit values by rows, then how much work the matrix needs: 0
// identity, 1 heading only, 2 roll without pitch, 3 general.
struct Matrix {
    int16_t m[3][3];
    uint8_t level;
};
#pragma pack(pop)
static_assert(sizeof(Viewport) == 22 && sizeof(CameraPose) == 22 && sizeof(Matrix) == 19);
static_assert(offsetof(Viewport, camera) == 2 && offsetof(Viewport, view_rotation) == 4 &&
              offsetof(Viewport, window_x) == 10 && offsetof(Viewport, window_width) == 14 &&
              offsetof(Viewport, shade_table) == 18 && offsetof(Viewport, colour_map) == 20);
static_assert(offsetof(CameraPose, position) == 2 && offsetof(CameraPose, angles) == 14 &&
              offsetof(CameraPose, anim_counters) == 20);
static_assert(offsetof(Matrix, level) == 18);

// A near pointer's bytes in the data segment; null for 0.
inline uint8_t* r3_near(uint16_t offset) { return offset ? &sys_data_segment[offset] : nullptr; }

// The view, from r3_set_view to the next.
extern LVec3 r3_eye;
extern Angles r3_camera_angles;
extern int16_t r3_zoom;
extern int16_t r3_near_dist;        // n = 2^zoom
extern int16_t r3_centre_x, r3_centre_y;
extern uint16_t r3_shade_table, r3_colour_map;
extern Matrix r3_view_matrix;       // V, world to camera

// The object, from r3_to_camera to the next.
extern Angles r3_obj_attitude;
extern LVec3 r3_obj_delta;          // position - eye, world axes
extern LVec3 r3_obj_camera;         // camera space, world units
extern int32_t r3_obj_near_depth;   // max(camera y, n)
extern Matrix r3_obj_matrix;        // K, object to camera
extern Matrix r3_obj_inverse;       // I, camera to object (the attitude transposed)
extern int16_t r3_shape_shift;      // the shape's scale shift (set by the caller)
extern int32_t r3_obj_radius;       // world radius (set by the caller)
extern int32_t r3_obj_extent;       // m, the largest camera-space component
extern int16_t r3_work_shift;       // w
extern int16_t r3_rel_shift;        // shape shift - w
extern Vec3 r3_obj_camera16;        // camera position >> w
extern int16_t r3_obj_near16;       // near depth >> w
extern Vec3 r3_obj_eye;             // E: the position relative to the eye in object axes, >> w
extern Vec3 r3_light;               // L, world axes (r3_set_light)
extern Vec3 r3_obj_light;           // L in object axes
// What the drawing uses after the precision mode is chosen: the mode, the
// object's origin in camera space in working units of 2^r3_unit_shift
// world units, its near depth in them and the shift from shape units to
// them (negative: a right shift).
extern int16_t r3_mode;
extern LVec3 r3_origin;
extern int32_t r3_origin_near;
extern int16_t r3_unit_shift;
extern int16_t r3_vertex_shift;

Viewport* ts_new_viewport(CameraPose* camera);
void ts_free_viewport(Viewport* viewport);
void r3_set_view(Viewport* viewport);
void r3_to_camera(const ObjectDrawRecord* object);
void r3_object_setup();
// The nearest depth of the shape's rotated box, or of its sphere with
// shape flag bit 5.
int32_t r3_object_range(uint8_t shape_flags, const int16_t* box);
// The precision mode for the object set up last, with r3_mode, r3_origin
// and the shifts set to match; the mode is answered.
int16_t r3_choose_mode(uint8_t shape_flags, const int16_t* box);

void r3_build_matrix(const Angles* angles, Matrix* out);
void r3_matrix_mul(const Matrix* a, const Matrix* b, Matrix* p);
void r3_transpose(Matrix* m);
void r3_matrix_angles(const Matrix* m, Angles* out);
void r3_rotate(const Vec3* v, const Matrix* m, Vec3* out);
// v * n / depth, truncated toward zero; v itself when depth is n or less.
void r3_project(const LVec3* point, int32_t* out);
void r3_to_screen(int32_t* point);
int32_t r3_project_depth(int32_t r, int32_t depth);
