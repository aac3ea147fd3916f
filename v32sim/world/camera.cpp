/*
 * Carries objects from world space through camera space to screen pixels, in fixed point with
 * 16384 as 1. r3_set_view loads the eye, the view matrix, the clip window and the near distance
 * into globals. For an object, r3_to_camera, r3_object_setup and r3_choose_mode then run in that
 * order, since each reads what the one before left in the globals. Vectors are rows multiplied
 * from the left, so in a product the left matrix acts first. In camera space x is right, y is
 * depth and z is up.
 */
#include "v32sim/world/camera.h"

#include "v32sim/engine/video_driver.h"

#include <cstdlib>

LVec3 r3_eye;
Angles r3_camera_angles;
int16_t r3_zoom = 7;
// 1 << r3_zoom; it is both the near plane and the scale of the projection.
int16_t r3_near_dist = 128;
int16_t r3_centre_x, r3_centre_y;
uint16_t r3_shade_table, r3_colour_map;
Matrix r3_view_matrix;

Angles r3_obj_attitude;
LVec3 r3_obj_delta;
LVec3 r3_obj_camera;
int32_t r3_obj_near_depth;
Matrix r3_obj_matrix;
Matrix r3_obj_inverse;
int16_t r3_shape_shift;
int32_t r3_obj_radius;
int32_t r3_obj_extent;
// The shift that reduces distance plus radius to 16 bits; r3_rel_shift is the shape's shift minus
// this, so zero or negative.
int16_t r3_work_shift;
int16_t r3_rel_shift;
Vec3 r3_obj_camera16;
int16_t r3_obj_near16;
Vec3 r3_obj_eye;
Vec3 r3_light;
Vec3 r3_obj_light;
int16_t r3_mode;
LVec3 r3_origin;
int32_t r3_origin_near;
int16_t r3_unit_shift;
int16_t r3_vertex_shift;

namespace {

// Halves of the table values, so that a product of two trigonometric
// values is a sum of two of them.
int16_t half_cos(int32_t a) { return int16_t(fx_cos(uint16_t(a)) >> 1); }
int16_t half_sin(int32_t a) { return int16_t(fx_sin(uint16_t(a)) >> 1); }
int16_t mul14(int32_t a, int32_t b) { return int16_t((a * b) >> 14); }

// C++ leaves int32_t shifts of 32 or more undefined, so from 31 on the answer is just the sign.
int32_t shr(int32_t v, int16_t n) { return n >= 31 ? (v < 0 ? -1 : 0) : (v >> n); }

}  // namespace

// Null when the allocation fails; the result is released with ts_free_viewport.
Viewport* ts_new_viewport(CameraPose* camera) {
    auto* v = static_cast<Viewport*>(sys_malloc(sizeof(Viewport)));
    if (!v) return nullptr;
    *v = Viewport{};
    v->zoom = 7;
    v->camera = camera ? sys_near_offset(camera) : 0;
    v->window_width = 320;
    v->window_height = 200;
    return v;
}

void ts_free_viewport(Viewport* viewport) {
    if (viewport) sys_free(viewport);
}

void r3_set_view(Viewport* viewport) {
    const auto* camera = reinterpret_cast<const CameraPose*>(r3_near(viewport->camera));
    // Without a camera the eye and angles already in the globals stay in use.
    if (camera) {
        r3_eye = camera->position;
        r3_camera_angles = camera->angles;
    }
    r3_zoom = int16_t(viewport->zoom & 15);
    r3_near_dist = int16_t(1 << r3_zoom);
    r3_shade_table = viewport->shade_table;
    r3_colour_map = viewport->colour_map;
    draw_state.clip_x_min = viewport->window_x;
    // The clip edges are inclusive: a window at 0 that is 320 wide clips to 0..319, with its
    // centre at 160.
    draw_state.clip_x_max = int16_t(viewport->window_x + viewport->window_width - 1);
    draw_state.clip_y_min = viewport->window_y;
    draw_state.clip_y_max = int16_t(viewport->window_y + viewport->window_height - 1);
    r3_centre_x = int16_t(viewport->window_x + (viewport->window_width >> 1));
    r3_centre_y = int16_t(viewport->window_y + (viewport->window_height >> 1));
    Matrix b, c;
    const Angles rotation = viewport->view_rotation;
    const Angles angles = r3_camera_angles;
    r3_build_matrix(&rotation, &b);
    r3_build_matrix(&angles, &c);
    if (b.level == 0) {
        r3_view_matrix = c;
    } else {
        // The view rotation is on the left, so it turns about the camera's own axes. The global
        // angles are then replaced by those of the combined view.
        r3_matrix_mul(&b, &c, &r3_view_matrix);
        Angles combined;
        r3_matrix_angles(&r3_view_matrix, &combined);
        r3_camera_angles = combined;
    }
    // Up to here the matrix leads from camera to world; for a rotation the transpose is the
    // inverse. It must come last, because r3_matrix_angles needs the untransposed form.
    r3_transpose(&r3_view_matrix);
}

void r3_to_camera(const ObjectDrawRecord* object) {
    r3_obj_attitude = object->angles;
    const LVec3 p = object->position;
    const LVec3 eye = r3_eye;
    const int64_t d[3] = {int64_t(p.x) - eye.x, int64_t(p.y) - eye.y, int64_t(p.z) - eye.z};
    r3_obj_delta = {int32_t(d[0]), int32_t(d[1]), int32_t(d[2])};
    const int32_t dd[3] = {r3_obj_delta.x, r3_obj_delta.y, r3_obj_delta.z};
    int32_t out[3];
    for (int j = 0; j < 3; ++j) {
        // A 32-bit delta times a 14-bit fraction needs a 64-bit sum.
        int64_t sum = 0;
        for (int i = 0; i < 3; ++i) sum += int64_t(dd[i]) * r3_view_matrix.m[i][j];
        out[j] = int32_t(sum >> 14);
    }
    r3_obj_camera = {out[0], out[1], out[2]};
    r3_obj_near_depth = out[1] > r3_near_dist ? out[1] : r3_near_dist;
}

// Needs r3_shape_shift and r3_obj_radius set beforehand, besides the results of r3_to_camera.
void r3_object_setup() {
    Matrix a;
    const Angles attitude = r3_obj_attitude;
    r3_build_matrix(&attitude, &a);
    r3_matrix_mul(&a, &r3_view_matrix, &r3_obj_matrix);
    r3_obj_inverse = a;
    r3_transpose(&r3_obj_inverse);
    const LVec3 c = r3_obj_camera;
    int64_t m = std::llabs(int64_t(c.x));
    if (std::llabs(int64_t(c.y)) > m) m = std::llabs(int64_t(c.y));
    if (std::llabs(int64_t(c.z)) > m) m = std::llabs(int64_t(c.z));
    r3_obj_extent = int32_t(m > INT32_MAX ? INT32_MAX : m);
    const int16_t ss = int16_t(r3_shape_shift & 31);
    int64_t s = (m + r3_obj_radius) >> ss;
    int16_t w = ss;
    // Distance 100000 with radius 1000 and shape shift 0: 101000 halves to 50500, 25250 and 12625,
    // so the work shift is 3 and the relative shift -3.
    while (s >= 16300) {
        s >>= 1;
        ++w;
    }
    r3_work_shift = w;
    r3_rel_shift = int16_t(ss - w);
    r3_obj_camera16 = {int16_t(shr(c.x, w)), int16_t(shr(c.y, w)), int16_t(shr(c.z, w))};
    r3_obj_near16 = int16_t(shr(r3_obj_near_depth, w));
    const LVec3 d = r3_obj_delta;
    // A world component can exceed the largest camera component by a factor of about 1.73, so it
    // stays near 28200 at most and still fits.
    const Vec3 e{int16_t(shr(d.x, w)), int16_t(shr(d.y, w)), int16_t(shr(d.z, w))};
    Vec3 eo;
    r3_rotate(&e, &r3_obj_inverse, &eo);
    // Points from the eye to the object, along the object's axes.
    r3_obj_eye = eo;
    const Vec3 light = r3_light;
    Vec3 lo;
    r3_rotate(&light, &r3_obj_inverse, &lo);
    r3_obj_light = lo;
}

// The depth of the object's nearest point. Flag 0x20 uses the radius; otherwise the smaller depth
// of the two box faces is taken on each axis. With only y along the depth, box y from -50 to 80,
// shape shift 2 and centre depth 1000, the answer is 1000 - 200 = 800.
int32_t r3_object_range(uint8_t shape_flags, const int16_t* box) {
    const int64_t y = r3_obj_camera.y;
    if (shape_flags & 0x20) return int32_t(y - r3_obj_radius);
    int64_t sum = 0;
    for (int k = 0; k < 3; ++k) {
        const int32_t lo = (int32_t(box[k]) * r3_obj_matrix.m[k][1]) >> 14;
        const int32_t hi = (int32_t(box[k + 3]) * r3_obj_matrix.m[k][1]) >> 14;
        sum += lo < hi ? lo : hi;
    }
    return int32_t(y + (sum << (r3_shape_shift & 31)));
}

int16_t r3_choose_mode(uint8_t shape_flags, const int16_t* box) {
    const int16_t ss = r3_shape_shift;
    const LVec3 c = r3_obj_camera;
    // Full-scale coordinates fit in 16 bits here, so no reduction is needed.
    if (ss == 0 && r3_obj_radius <= 16300 && int64_t(r3_obj_extent) + r3_obj_radius <= 32000) {
        r3_mode = 0;
    } else if (shr(r3_object_range(shape_flags, box), r3_work_shift) > r3_near_dist) {
        // Wholly beyond the near plane: the reduced values.
        r3_mode = r3_rel_shift != 0 ? 3 : 0;
        r3_origin = {r3_obj_camera16.x, r3_obj_camera16.y, r3_obj_camera16.z};
        r3_origin_near = r3_obj_near16;
        r3_unit_shift = r3_work_shift;
        r3_vertex_shift = r3_rel_shift;
        return r3_mode;
    } else {
        // The object may cross the near plane, so the origin stays at full scale and the vertices
        // are shifted up to it.
        r3_mode = r3_obj_radius < 16300 ? 1 : 2;
    }
    r3_origin = c;
    r3_origin_near = r3_obj_near_depth;
    r3_unit_shift = 0;
    r3_vertex_shift = ss;
    return r3_mode;
}

void r3_build_matrix(const Angles* angles, Matrix* out) {
    const int32_t p = uint16_t(angles->pitch), r = uint16_t(angles->roll), h = uint16_t(angles->heading);
    Matrix& M = *out;
    M = Matrix{};
    // The level names the most general turn: 0 identity, 1 heading only, 2 roll without pitch, 3
    // pitch. Other functions use 0 and 1 for shortcuts.
    M.level = p ? 3 : r ? 2 : h ? 1 : 0;
    if (M.level == 0) {
        M.m[0][0] = M.m[1][1] = M.m[2][2] = 16384;
        return;
    }
    if (M.level == 1) {
        M.m[0][0] = fx_cos(uint16_t(h));
        M.m[0][1] = fx_sin(uint16_t(h));
        M.m[1][0] = int16_t(-fx_sin(uint16_t(h)));
        M.m[1][1] = fx_cos(uint16_t(h));
        M.m[2][2] = 16384;
        return;
    }
    const int32_t sp = fx_sin(uint16_t(p));
    // cos r * cos h is half of cos(r - h) + cos(r + h); the lines below use the same kind of
    // identity. Angle sums wrap at 65536, a full circle.
    const int32_t cr_ch = half_cos(r - h) + half_cos(r + h);
    const int32_t sr_sh = half_cos(r - h) - half_cos(r + h);
    const int32_t sh_cr = half_sin(h + r) + half_sin(h - r);
    const int32_t sr_ch = half_sin(r + h) + half_sin(r - h);
    M.m[0][0] = int16_t(cr_ch - mul14(sp, sr_sh));
    M.m[0][1] = int16_t(sh_cr + mul14(sp, sr_ch));
    M.m[0][2] = int16_t(-(half_sin(r + p) + half_sin(r - p)));
    M.m[1][0] = int16_t(-(half_sin(h + p) + half_sin(h - p)));
    M.m[1][1] = int16_t(half_cos(p - h) + half_cos(p + h));
    M.m[1][2] = int16_t(sp);
    M.m[2][0] = int16_t(sr_ch + mul14(sp, sh_cr));
    M.m[2][1] = int16_t(sr_sh - mul14(sp, cr_ch));
    M.m[2][2] = int16_t(half_cos(p - r) + half_cos(p + r));
}

void r3_matrix_mul(const Matrix* a, const Matrix* b, Matrix* p) {
    // Built apart, so p may be the same matrix as a or b.
    Matrix out{};
    if (a->level == 0) {
        out = *b;
    } else if (b->level == 0) {
        out = *a;
    } else if (a->level == 1 && b->level == 1) {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                out.m[i][j] = int16_t((int32_t(a->m[i][0]) * b->m[0][j] + int32_t(a->m[i][1]) * b->m[1][j]) >> 14);
        out.m[2][2] = 16384;
        out.level = 1;
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                int32_t sum = 0;
                for (int k = 0; k < 3; ++k) sum += int32_t(a->m[i][k]) * b->m[k][j];
                out.m[i][j] = int16_t(sum >> 14);
            }
        // Marked general even if the product happens to be simpler, which costs only speed.
        out.level = 3;
    }
    *p = out;
}

// The level stays valid: a transposed identity or heading turn is still one.
void r3_transpose(Matrix* m) {
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const int16_t t = m->m[i][j];
            m->m[i][j] = m->m[j][i];
            m->m[j][i] = t;
        }
}

void r3_matrix_angles(const Matrix* m, Angles* out) {
    const int16_t pitch = fx_asin(m->m[1][2]);
    Angles a{pitch, 0, 0};
    // Looking straight up or down, roll and heading turn about the same axis, so roll is set to 0
    // and the heading takes the whole turn.
    if (pitch == 0x4000 || pitch == -0x4000) {
        a.heading = int16_t(fx_atan2(m->m[0][0], m->m[0][1]));
    } else {
        a.roll = int16_t(fx_atan2(m->m[2][2], int16_t(-m->m[0][2])));
        // Both arguments carry the factor cos(pitch), which cancels in the arctangent.
        a.heading = int16_t(fx_atan2(m->m[1][1], int16_t(-m->m[1][0])));
    }
    *out = a;
}

void r3_rotate(const Vec3* v, const Matrix* m, Vec3* out) {
    const int32_t x = v->x, y = v->y, z = v->z;
    if (m->level == 0) {
        *out = *v;
    } else if (m->level == 1) {
        const Vec3 r{int16_t((x * m->m[0][0] + y * m->m[1][0]) >> 14), int16_t((x * m->m[0][1] + y * m->m[1][1]) >> 14),
                     int16_t(z)};
        *out = r;
    } else {
        int16_t r[3];
        for (int j = 0; j < 3; ++j) r[j] = int16_t((x * m->m[0][j] + y * m->m[1][j] + z * m->m[2][j]) >> 14);
        *out = Vec3{r[0], r[1], r[2]};
    }
}

int32_t r3_project_depth(int32_t r, int32_t depth) {
    const int32_t n = r3_near_dist;
    // At or before the near plane the value passes unscaled. Beyond it, 1000 at depth 256 with
    // near distance 128 becomes 500.
    if (depth == n || n > depth) return r;
    // Exact, truncated toward zero: the quotient is below |r| since depth > n.
    return int32_t(int64_t(r) * n / depth);
}

void r3_project(const LVec3* point, int32_t* out) {
    const int32_t x = point->x, y = point->y, z = point->z;
    out[0] = r3_project_depth(x, y);
    out[1] = r3_project_depth(z, y);
}

void r3_to_screen(int32_t* point) {
    point[0] = r3_centre_x + point[0];
    // Screen y grows downward: with centre (160, 100) the point (20, 30) lands on (180, 70).
    point[1] = r3_centre_y - point[1];
}
