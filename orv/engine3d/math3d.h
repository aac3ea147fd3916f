// The engine's fixed-point arithmetic and its poses: Q14 helpers with the
// 16-bit wraps of the machine, the sine and cosine tables, the Pose3D
// record of each kind with the operations that create, move and turn it,
// the renormalisation of a turned matrix, and the kernels the drawers rest
// on (matrix and vector products, projection, the triple-product sign of
// the back-face test, the bounding-sphere view test). Vectors are three
// int16_t (x, y, z), matrices nine, row by row (mRC at 3R + C).
#pragma once
#include <cstddef>
#include <cstdint>

#include "orv/engine3d/trig_table.h"

struct Object3D;

// Pose kinds.
inline constexpr uint8_t POSE_FULL = 0;
inline constexpr uint8_t POSE_FIXED = 1;
inline constexpr uint8_t POSE_YAW = 2;
inline constexpr uint8_t POSE_COMPACT = 3;
inline constexpr uint8_t POSE_NONE = 4;

inline constexpr int16_t R3D_ONE = 0x4000;  // +1.0 in Q14

// The first byte is the kind; a pose is allocated with its kind's size
// only, so a field of another kind may lie past its block. Records live in
// the heaps, whose blocks are aligned on 2 bytes only.
#pragma pack(push, 2)
struct Pose3D {
    uint8_t kind;
    uint8_t yaw_steps;  // POSE_COMPACT: the yaw in two-degree steps; unused by the others
    union {
        struct {  // POSE_COMPACT: x and z are 24-bit, high byte x 65536 + low word
            uint16_t x_low;
            uint16_t z_low;
            int16_t compact_y;
            int8_t x_high;
            int8_t z_high;
        };
        struct {  // POSE_FULL, POSE_FIXED, POSE_YAW
            int16_t x, y, z;                    // scene position
            int32_t world_x, world_y, world_z;  // world position
            union {
                int16_t yaw;  // POSE_YAW, degrees about the vertical axis
                struct {      // POSE_FULL
                    uint8_t renorm_period;
                    uint8_t renorm_countdown;
                    int16_t angle[3];   // degrees about x, y, z: the absolute-angle bookkeeping
                    int16_t matrix[9];  // Q14 orientation
                };
            };
        };
    };
};
#pragma pack(pop)

// The bytes a pose of each kind takes (0 for POSE_NONE and unknown kinds).
int16_t r3d_pose_size(uint8_t kind);

// Q14 and 16-bit arithmetic. Products of two 16-bit values always fit 32
// bits; sums of them may not, and wrap as the machine's did.
inline int32_t r3d_mul(int16_t a, int16_t b) { return int32_t(a) * int32_t(b); }
inline int32_t r3d_add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t r3d_sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int16_t r3d_low16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
// A 32-bit sum shifted right by 14 with sign (toward minus infinity), low 16 bits kept.
inline int16_t r3d_q14(int32_t sum) { return r3d_low16(sum >> 14); }
inline int16_t r3d_add16(int16_t a, int16_t b) { return int16_t(uint16_t(uint16_t(a) + uint16_t(b))); }
inline int16_t r3d_sub16(int16_t a, int16_t b) { return int16_t(uint16_t(uint16_t(a) - uint16_t(b))); }

// Lookups take the angle modulo 360 (within -360..719 the entry a + 360 or
// a - 360, as the tables were meant to be read; outside it still an entry).
int16_t r3d_sin(int16_t degrees);
int16_t r3d_cos(int16_t degrees);

// The engine's CPU class: 3 selects the 32-bit methods of r3d_project and
// r3d_triple_product_sign. 0 at start; the play module never sets it.
extern int16_t r3d_cpu_class;
void r3d_set_cpu_class(int16_t cpu_class);

// Poses.
Pose3D* r3d_new_pose(uint8_t kind, int16_t x, int16_t y, int16_t z);
void r3d_init_pose(Pose3D* pose, uint8_t kind, int16_t x, int16_t y, int16_t z);
Pose3D* r3d_new_pose_at(uint8_t kind, int32_t x, int32_t y, int32_t z);
void r3d_set_pose_position(Pose3D* pose, int32_t x, int32_t y, int32_t z);
void r3d_get_pose_position(const Pose3D* pose, int32_t* x, int32_t* y, int32_t* z);
void r3d_set_object_position16(Object3D* object, int16_t x, int16_t y, int16_t z);
void r3d_rotate_pose(int16_t axis, int16_t angle, Pose3D* pose);
void r3d_set_pose_angle(int16_t axis, int16_t angle, Pose3D* pose);
void r3d_renormalise_pose(Pose3D* pose);
void r3d_renormalise_matrix(Pose3D* pose);
void r3d_normalise_row(int16_t* v);
// The turn by angle about axis (0 x, 1 y, 2 z) from the tables.
void r3d_axis_rotation(int16_t axis, int16_t angle, int16_t* out);

// Kernels. Results may not overlap the inputs unless said.
void r3d_matrix_multiply(const int16_t* a, const int16_t* b, int16_t* out);  // transpose(A) x B
void r3d_rotation_product(const int16_t* a, const int16_t* b, int16_t* out);  // A x B
int16_t r3d_matrix_vector(const int16_t* m, const int16_t* v, int16_t* out);  // transpose(M) x v; 0
void r3d_transform_vertex(const int16_t* m, const int16_t* v, int16_t* out);  // M x v; out may be v
void r3d_transform_vertex_fast(const int16_t* m, const int16_t* v, int16_t* out);
bool r3d_is_yaw_only(const int16_t* m);
// out = (x d / z, y d / z): 1 when z is 0 (nothing written) or a stored
// coordinate is 32767 or -32768, else 0.
int16_t r3d_project(const int16_t* v, int16_t d, int16_t* out);
bool r3d_project_point(const int16_t* point, const Pose3D* camera, int16_t d, int16_t* out);
int32_t r3d_triple_product_sign(const int16_t* e, const int16_t* a, const int16_t* b);
int32_t r3d_dot3_safe(int32_t q2, int32_t q1, int32_t q0, int16_t e2, int16_t e1, int16_t e0);
// The introduction's back-face sum: x u + y v + z w once all three are
// within -32767..32767, divided by ten as often as needed (toward zero).
int32_t scn_dot3_scaled(int32_t x, int32_t y, int32_t z, int16_t u, int16_t v, int16_t w);
int16_t r3d_view_test(int16_t radius, const int16_t* view, int16_t d, int16_t width, int16_t height);
