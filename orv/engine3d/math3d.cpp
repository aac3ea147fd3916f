/*
 * Creates, places and turns poses, and carries points from model to camera to screen in Q14
 * arithmetic. Both turning operations share one prologue, which renormalises, checks the kind and
 * updates the stored angle; only a full pose goes on to have its matrix changed. Rounded products
 * make a matrix drift, so a countdown in the pose decides when its rows are made orthogonal again.
 * Projection and the triple-product sign choose their method by r3d_cpu_class.
 */
#include "orv/engine3d/math3d.h"

#include "orv/engine3d/objects.h"
#include "orv/engine3d/variant.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"

#include <cstring>

int16_t r3d_cpu_class = 0;

namespace {

// Each size runs to the end of the last field its kind uses, so moving a field in Pose3D changes
// these entries and trips the assertion below.
constexpr int16_t kPoseSizes[5] = {
    int16_t(offsetof(Pose3D, matrix) + sizeof(Pose3D::matrix)),  // POSE_FULL
    int16_t(offsetof(Pose3D, yaw)),                              // POSE_FIXED
    int16_t(offsetof(Pose3D, yaw) + sizeof(Pose3D::yaw)),        // POSE_YAW
    int16_t(offsetof(Pose3D, z_high) + 1),                       // POSE_COMPACT
    0,                                                            // POSE_NONE
};
static_assert(kPoseSizes[0] == 46 && kPoseSizes[1] == 20 && kPoseSizes[2] == 22 && kPoseSizes[3] == 10);

int table_index(int16_t a) {
    // The remainder takes the sign of the dividend, so -450 leaves -90, which moves up to entry
    // 270.
    int i = a % 360;
    return i < 0 ? i + 360 : i;
}

// One step of "adding or subtracting" the period: a value that one step
// does not bring into range stays outside it, as the stored angles did.
int32_t reduce_once(int32_t v, int32_t period) {
    // With period 360, 370 becomes 10 and -20 becomes 340, but 730 becomes 370 and stays there.
    if (v < 0) return v + period;
    if (v >= period) return v - period;
    return v;
}

void identity(int16_t* m) {
    for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? R3D_ONE : 0;
}

int16_t saturate(int32_t v) { return v > 32767 ? int16_t(32767) : v < -32768 ? int16_t(-32768) : int16_t(v); }

// Steps 1 to 5 of a turn, common to both operations: false when the turn
// stops there (angle 0, a fatal error that returned, kinds 1 to 3 done).
bool turn_prologue(int16_t axis, int16_t angle, Pose3D* pose) {
    // A zero angle leaves before the renormalisation, so it uses up no step of the countdown.
    if (angle == 0) return false;
    r3d_renormalise_pose(pose);
    // A pose that cannot turn, as an object without one (POSE_NONE).
    if (!pose || pose->kind == POSE_FIXED || ((pose->kind == POSE_YAW || pose->kind == POSE_COMPACT) && axis != 1)) {
        System_Err(-8, nullptr);
        return false;
    }
    if (pose->kind == POSE_YAW) {
        // Here the sum is reduced fully, whatever the size of angle: 350 + 740 = 1090 leaves 10.
        int32_t yaw = (int32_t(pose->yaw) + angle) % 360;
        pose->yaw = int16_t(yaw < 0 ? yaw + 360 : yaw);
        return false;
    }
    if (pose->kind == POSE_COMPACT) {
        // The division truncates toward zero, so a turn of 1 or -1 degree changes nothing and 5
        // degrees count as 4.
        pose->yaw_steps = uint8_t(reduce_once(int32_t(pose->yaw_steps) + angle / 2, 180));
        return false;
    }
    if (pose->kind != POSE_FULL || axis < 0 || axis > 2) {
        System_Err(-8, nullptr);
        return false;
    }
    // r3d_rotate_pose only keeps this sum current, while r3d_set_pose_angle builds its matrix from
    // it.
    pose->angle[axis] = r3d_low16(reduce_once(int32_t(pose->angle[axis]) + angle, 360));
    return true;
}

void post_multiply(int16_t* m, const int16_t* r) {
    // The product needs its own array because r3d_rotation_product still reads m while it writes
    // the result.
    int16_t out[9];
    r3d_rotation_product(m, r, out);
    memcpy(m, out, sizeof out);
}

}  // namespace

int16_t r3d_pose_size(uint8_t kind) { return kind < 5 ? kPoseSizes[kind] : int16_t(0); }

int16_t r3d_sin(int16_t degrees) { return r3d_sin_table.v[table_index(degrees)]; }
int16_t r3d_cos(int16_t degrees) { return r3d_cos_table[table_index(degrees)]; }

void r3d_set_cpu_class(int16_t cpu_class) { r3d_cpu_class = cpu_class; }

Pose3D* r3d_new_pose(uint8_t kind, int16_t x, int16_t y, int16_t z) {
    // POSE_NONE, and a kind that has no record, get no pose.
    if (r3d_pose_size(kind) == 0) return nullptr;
    Pose3D* pose = static_cast<Pose3D*>(mem_alloc(r3d_pose_size(kind)));
    if (pose) r3d_init_pose(pose, kind, x, y, z);
    return pose;
}

void r3d_init_pose(Pose3D* pose, uint8_t kind, int16_t x, int16_t y, int16_t z) {
    // A kind without a record returns before anything is written, the kind byte included.
    if (kind == POSE_NONE || kind > POSE_NONE) return;
    if (kind == POSE_COMPACT) {
        pose->yaw_steps = 0;
        pose->x_low = uint16_t(x);
        pose->z_low = uint16_t(z);
        // The high byte extends the sign: x = -5 is stored as low word 65531 and high byte -1, and
        // -65536 + 65531 reads back as -5.
        pose->x_high = x < 0 ? int8_t(-1) : int8_t(0);
        pose->z_high = z < 0 ? int8_t(-1) : int8_t(0);
        pose->compact_y = y;
    } else {
        if (kind == POSE_FULL) {
            identity(pose->matrix);
            pose->angle[0] = pose->angle[1] = pose->angle[2] = 0;
            // With both at 50, the first 50 turns count down to 0 and the next one renormalises
            // before it is applied.
            pose->renorm_period = 50;
            pose->renorm_countdown = 50;
        } else if (kind == POSE_YAW) {
            pose->yaw = 0;
        }
        pose->x = x;
        pose->y = y;
        pose->z = z;
        pose->world_x = x;
        pose->world_y = y;
        pose->world_z = z;
    }
    pose->kind = kind;
}

Pose3D* r3d_new_pose_at(uint8_t kind, int32_t x, int32_t y, int32_t z) {
    // The pose starts at zero because r3d_new_pose takes 16-bit coordinates. Outside POSE_COMPACT
    // the scene position stays 0 and only the world position is set afterwards.
    Pose3D* pose = r3d_new_pose(kind, 0, 0, 0);
    if (pose) r3d_set_pose_position(pose, x, y, z);
    return pose;
}

void r3d_set_pose_position(Pose3D* pose, int32_t x, int32_t y, int32_t z) {
    if (pose->kind == POSE_COMPACT) {
        // x and z keep their low 24 bits, y its low 16. For x = 70000 the low word is 4464 and the
        // high byte 1, since 65536 + 4464 = 70000.
        pose->compact_y = r3d_low16(y);
        pose->x_low = uint16_t(uint32_t(x));
        pose->x_high = int8_t(uint8_t(uint32_t(x) >> 16));
        pose->z_low = uint16_t(uint32_t(z));
        pose->z_high = int8_t(uint8_t(uint32_t(z) >> 16));
    } else if (pose->kind <= POSE_YAW) {
        pose->world_x = x;
        pose->world_y = y;
        pose->world_z = z;
    }
}

void r3d_get_pose_position(const Pose3D* pose, int32_t* x, int32_t* y, int32_t* z) {
    if (pose->kind == POSE_COMPACT) {
        *x = int32_t(uint32_t(int32_t(pose->x_high)) * 65536u + pose->x_low);
        *z = int32_t(uint32_t(int32_t(pose->z_high)) * 65536u + pose->z_low);
        *y = pose->compact_y;
    } else {
        *x = pose->world_x;
        *y = pose->world_y;
        *z = pose->world_z;
    }
}

void r3d_set_object_position16(Object3D* object, int16_t x, int16_t y, int16_t z) {
    Pose3D* pose = object->pose;
    if (!pose) return;
    if (pose->kind == POSE_COMPACT) {
        pose->x_low = uint16_t(x);
        pose->z_low = uint16_t(z);
        pose->x_high = pose->z_high = 0;
        pose->compact_y = y;
    } else {
        // Only the scene position changes; r3d_get_pose_position, which reads the world position,
        // does not see this move.
        pose->x = x;
        pose->y = y;
        pose->z = z;
    }
}

// Each matrix expects a column vector on its right, as in r3d_transform_vertex: about z, x becomes
// co x - si y and y becomes si x + co y. An axis other than 0 or 1 is taken as z.
void r3d_axis_rotation(int16_t axis, int16_t angle, int16_t* r) {
    const int16_t co = r3d_cos(angle), si = r3d_sin(angle), ns = r3d_low16(-int32_t(si));
    const int16_t one = R3D_ONE;
    if (axis == 0) {
        const int16_t m[9] = {one, 0, 0, 0, co, ns, 0, si, co};
        memcpy(r, m, sizeof m);
    } else if (axis == 1) {
        const int16_t m[9] = {co, 0, si, 0, one, 0, ns, 0, co};
        memcpy(r, m, sizeof m);
    } else {
        const int16_t m[9] = {co, ns, 0, si, co, 0, 0, 0, one};
        memcpy(r, m, sizeof m);
    }
}

// The turn is multiplied on the right, so it acts about the pose's own, already turned axes. Once
// turns about different axes are mixed, the stored angles are plain sums that no longer fix the
// orientation.
void r3d_rotate_pose(int16_t axis, int16_t angle, Pose3D* pose) {
    if (!turn_prologue(axis, angle, pose)) return;
    int16_t r[9];
    r3d_axis_rotation(axis, angle, r);
    post_multiply(pose->matrix, r);
}

// The angle is added to the stored one, not put in its place. The matrix is then rebuilt from the
// three stored angles, which removes drift but also forgets the order of earlier r3d_rotate_pose
// calls.
void r3d_set_pose_angle(int16_t axis, int16_t angle, Pose3D* pose) {
    if (!turn_prologue(axis, angle, pose)) return;
    int16_t m[9], r[9];
    // The product is Ry x Rz x Rx, so a vertex turns about x first, then z, then y; another order
    // would give another orientation for the same angles.
    identity(m);
    r3d_axis_rotation(1, pose->angle[1], r);
    post_multiply(m, r);
    r3d_axis_rotation(2, pose->angle[2], r);
    post_multiply(m, r);
    r3d_axis_rotation(0, pose->angle[0], r);
    post_multiply(m, r);
    memcpy(pose->matrix, m, sizeof m);
}

void r3d_renormalise_pose(Pose3D* pose) {
    // A period of 0 switches the correction off for this pose.
    if (!pose || pose->kind != POSE_FULL || pose->renorm_period == 0) return;
    if (pose->renorm_countdown == 0)
        r3d_renormalise_matrix(pose);
    else
        --pose->renorm_countdown;
}

// Row 0 keeps its direction, row 1 loses its component along row 0, and row 2 becomes their cross
// product. The order matters: each later step assumes that the rows before it already have unit
// length.
void r3d_renormalise_matrix(Pose3D* pose) {
    int16_t* r0 = pose->matrix;
    int16_t* r1 = pose->matrix + 3;
    int16_t* r2 = pose->matrix + 6;
    r3d_normalise_row(r0);
    int32_t dot = 0;
    for (int i = 0; i < 3; ++i) dot = r3d_add32(dot, r3d_mul(r0[i], r1[i]));
    const int16_t d = r3d_q14(dot);
    for (int i = 0; i < 3; ++i) r1[i] = r3d_sub16(r1[i], r3d_q14(r3d_mul(r0[i], d)));
    r3d_normalise_row(r1);
    r2[0] = r3d_q14(r3d_sub32(r3d_mul(r0[1], r1[2]), r3d_mul(r0[2], r1[1])));
    r2[1] = r3d_q14(r3d_sub32(r3d_mul(r0[2], r1[0]), r3d_mul(r0[0], r1[2])));
    r2[2] = r3d_q14(r3d_sub32(r3d_mul(r0[0], r1[1]), r3d_mul(r0[1], r1[0])));
    pose->renorm_countdown = pose->renorm_period;
}

void r3d_normalise_row(int16_t* v) {
    bool grew = false, shrank = false;
    while (!(grew && shrank)) {
        // A sum of three squares is never negative: it is compared unsigned.
        uint32_t len = 0;
        for (int i = 0; i < 3; ++i) len += uint32_t(r3d_mul(v[i], v[i]));
        // 1 << 28 is the square of R3D_ONE. The largest sum, 3 x 2^30, still fits 32 unsigned
        // bits.
        const bool grow = len < (1u << 28);
        bool changed = false;
        for (int i = 0; i < 3; ++i) {
            // The shift rounds toward minus infinity: a positive element below 8192 gets step 0,
            // while a negative one gets -1 or lower and still moves.
            const int16_t step = int16_t(v[i] >> 13);
            const int16_t next = grow ? r3d_add16(v[i], step) : r3d_sub16(v[i], step);
            changed = changed || next != v[i];
            v[i] = next;
        }
        // A row far from unit length (all zeros, or too small for a step
        // to move it) would otherwise turn here for ever: it is left as it is.
        if (!changed) return;
        (grow ? grew : shrank) = true;
    }
}

void r3d_matrix_multiply(const int16_t* a, const int16_t* b, int16_t* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            int32_t s = 0;
            for (int k = 0; k < 3; ++k) s = r3d_add32(s, r3d_mul(a[k * 3 + r], b[k * 3 + c]));
            out[r * 3 + c] = r3d_q14(s);
        }
}

void r3d_rotation_product(const int16_t* a, const int16_t* b, int16_t* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            int32_t s = 0;
            for (int k = 0; k < 3; ++k) s = r3d_add32(s, r3d_mul(a[r * 3 + k], b[k * 3 + c]));
            out[r * 3 + c] = r3d_q14(s);
        }
}

// For an orientation matrix the transpose is the inverse turn, which is how r3d_project_point
// takes an offset into camera axes.
int16_t r3d_matrix_vector(const int16_t* m, const int16_t* v, int16_t* out) {
    for (int r = 0; r < 3; ++r) {
        int32_t s = 0;
        for (int k = 0; k < 3; ++k) s = r3d_add32(s, r3d_mul(m[k * 3 + r], v[k]));
        out[r] = r3d_q14(s);
    }
    return 0;
}

void r3d_transform_vertex(const int16_t* m, const int16_t* v, int16_t* out) {
    int16_t res[3];
    for (int r = 0; r < 3; ++r) {
        int32_t s = 0;
        for (int k = 0; k < 3; ++k)
            if (m[r * 3 + k] != 0) s = r3d_add32(s, r3d_mul(m[r * 3 + k], v[k]));
        res[r] = r3d_q14(s);
    }
    memcpy(out, res, sizeof res);
}

// Valid only for a matrix that r3d_is_yaw_only accepts: it relies on m[6] = -m[2] and m[8] = m[0],
// so four products replace nine.
void r3d_transform_vertex_fast(const int16_t* m, const int16_t* v, int16_t* out) {
    const int16_t x = v[0], y = v[1], z = v[2];
    out[0] = r3d_q14(r3d_add32(r3d_mul(m[0], x), r3d_mul(m[2], z)));
    out[1] = y;
    out[2] = r3d_q14(r3d_sub32(r3d_mul(m[0], z), r3d_mul(m[2], x)));
}

// The comparison is exact: a middle element of 16383, one unit short of 1.0, does not count.
bool r3d_is_yaw_only(const int16_t* m) { return m[1] == 0 && m[5] == 0 && m[4] == R3D_ONE; }

int16_t r3d_project(const int16_t* v, int16_t d, int16_t* out) {
    const int16_t z = v[2];
    if (z == 0) return 1;
    if (r3d_cpu_class == 3) {
        const int16_t x = saturate(r3d_mul(v[0], d) / z);
        const int16_t y = saturate(r3d_mul(v[1], d) / z);
        out[0] = x;
        out[1] = y;
        return (x == 32767 || x == -32768 || y == 32767 || y == -32768) ? 1 : 0;
    }
    const uint16_t zabs = z < 0 ? uint16_t(-int32_t(z)) : uint16_t(z);
    // Half of |z| against the product's high word tells beforehand whether the quotient fits 16
    // bits. With x = 1000, d = 256 and z = 4, the product 256000 has high word 3, not below 2, so
    // 32767 is stored for a true 64000.
    const uint16_t zh = uint16_t(zabs >> 1);
    for (int i = 0; i < 2; ++i) {
        const int32_t p = r3d_mul(v[i], d);
        const int16_t h = int16_t(uint16_t(uint32_t(p) >> 16));
        const uint16_t habs = h < 0 ? uint16_t(-int32_t(h)) : uint16_t(h);
        // |z| of 2 or 3 halves to 1, too coarse for the high word, so the product itself must fit
        // 16 bits. For |z| = 1 the half is 0 and a limit is stored without dividing.
        const bool divide = zh == 1 ? (p >= -32768 && p <= 32767) : habs < zh;
        int16_t c;
        if (divide)
            c = r3d_low16(p / z);
        else
            c = (h < 0) == (z < 0) ? int16_t(32767) : int16_t(-32768);
        out[i] = c;
        // A limit in x returns at once and leaves out[1] as it was.
        if (c == 32767 || c == -32768) return 1;
    }
    return 0;
}

// Needs a POSE_FULL camera, since it reads the matrix, and works from the scene position. The
// return value tells whether the point lies in front of the camera.
bool r3d_project_point(const int16_t* point, const Pose3D* camera, int16_t d, int16_t* out) {
    const int16_t rel[3] = {r3d_sub16(point[0], camera->x), r3d_sub16(point[1], camera->y),
                            r3d_sub16(point[2], camera->z)};
    int16_t view[3];
    r3d_matrix_vector(camera->matrix, rel, view);
    r3d_project(view, d, out);
    for (int i = 0; i < 2; ++i) out[i] = out[i] > 32000 ? int16_t(32000) : out[i] < -32000 ? int16_t(-32000) : out[i];
    return view[2] > 0;
}

// Takes the sign of e . (a x b). When no term is negative the result is 1 at once, even if all
// terms are 0; a sum of 0 gives 0 only after a negative term was seen.
int32_t r3d_triple_product_sign(const int16_t* e, const int16_t* a, const int16_t* b) {
    int32_t q[3] = {0, 0, 0};
    if (e[0]) q[0] = r3d_sub32(r3d_mul(a[1], b[2]), r3d_mul(a[2], b[1]));
    if (e[1]) q[1] = r3d_sub32(r3d_mul(a[2], b[0]), r3d_mul(a[0], b[2]));
    if (e[2]) q[2] = r3d_sub32(r3d_mul(a[0], b[1]), r3d_mul(a[1], b[0]));
    bool negative = false;
    for (int k = 0; k < 3; ++k)
        if (q[k] != 0 && e[k] != 0 && (q[k] < 0) != (e[k] < 0)) negative = true;
    if (!negative) return 1;
    if (r3d_cpu_class == 3) {
        int64_t s = 0;
        for (int k = 0; k < 3; ++k) s += int64_t(q[k]) * e[k];
        return s > 0 ? 1 : s < 0 ? -1 : 0;
    }
    // Both helpers can return the sum itself instead of 1 or -1, so only the sign of the result
    // has a meaning.
    if (r3d_variant.scaled_back_face_sum) return scn_dot3_scaled(q[2], q[1], q[0], e[2], e[1], e[0]);
    return r3d_dot3_safe(q[2], q[1], q[0], e[2], e[1], e[0]);
}

// All three are divided together to keep their proportions, at the cost of small ones: 400000, 5
// and -9 become 40000, 0, 0 and then 4000, 0, 0.
int32_t scn_dot3_scaled(int32_t x, int32_t y, int32_t z, int16_t u, int16_t v, int16_t w) {
    auto outside = [](int32_t q) { return q < -32767 || q > 32767; };
    while (outside(x) || outside(y) || outside(z)) {
        x /= 10;
        y /= 10;
        z /= 10;
    }
    return r3d_add32(r3d_add32(r3d_mul(int16_t(x), u), r3d_mul(int16_t(y), v)), r3d_mul(int16_t(z), w));
}

int32_t r3d_dot3_safe(int32_t q2, int32_t q1, int32_t q0, int16_t e2, int16_t e1, int16_t e0) {
    auto small = [](int32_t q) { return q >= -32767 && q <= 32767; };
    if (small(q0) && small(q1) && small(q2)) {
        // Each product fits; the sum of three may wrap, as it did.
        return r3d_add32(r3d_add32(r3d_mul(int16_t(q2), e2), r3d_mul(int16_t(q1), e1)), r3d_mul(int16_t(q0), e0));
    }
    // Single precision, each operation rounded (the engine is built
    // without contracted multiply-adds).
    const float p0 = float(q0) * float(e0);
    const float p1 = float(q1) * float(e1);
    const float p2 = float(q2) * float(e2);
    const float s = (p0 + p1) + p2;
    return s > 0.0f ? 1 : s < 0.0f ? -1 : 0;
}

// Multiplying out x d / z against half the width avoids a division. With d = 256, width 320,
// radius 10 and view (-100, 0, 50), zr is 60 and -90 x 256 = -23040 lies below -160 x 60 = -9600,
// so the result is -3.
int16_t r3d_view_test(int16_t radius, const int16_t* view, int16_t d, int16_t width, int16_t height) {
    const int16_t hw = int16_t(uint16_t(width) >> 1), hh = int16_t(uint16_t(height) >> 1);
    const int16_t x = view[0], y = view[1];
    const int16_t zr = r3d_add16(view[2], radius);
    const int16_t nhw = r3d_low16(-int32_t(hw)), nhh = r3d_low16(-int32_t(hh));
    if (r3d_mul(r3d_add16(x, radius), d) <= r3d_mul(nhw, zr)) return -3;
    if (r3d_mul(r3d_sub16(x, radius), d) > r3d_mul(hw, zr)) return -4;
    if (r3d_mul(r3d_add16(y, radius), d) <= r3d_mul(nhh, zr)) return -5;
    if (r3d_mul(r3d_sub16(y, radius), d) > r3d_mul(hh, zr)) return -6;
    return 1;
}
