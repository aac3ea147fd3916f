// Camera, transform and projection: the view's window and centre, the
// projection's figures, the view rotation, the near depth and the
// precision modes, and the matrices against their definitions.
#include "shape_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace {

using v32test::ShapeTest;
// Adds nothing to ShapeTest; it gives these tests a suite name of their own. The `view` and
// `camera` they work on are the fixture's members.
class Camera : public ShapeTest {};

// The clip limits are inclusive, so the right edge is x + width - 1: 88 + 145 - 1 = 232. The
// centre is x plus half the width, rounded down: 88 + 72 = 160. A window of one pixel has its
// centre on that pixel.
TEST_F(Camera, TheWindowGivesTheClipWindowAndTheCentre) {
    struct Case {
        int16_t x, y, w, h;
        int16_t left, right, top, bottom, cx, cy;
    } cases[] = {
        {88, 15, 145, 90, 88, 232, 15, 104, 160, 60},
        {0, 0, 320, 200, 0, 319, 0, 199, 160, 100},
        {10, 20, 1, 1, 10, 10, 20, 20, 10, 20},
    };
    for (const Case& c : cases) {
        view->window_x = c.x, view->window_y = c.y, view->window_width = c.w, view->window_height = c.h;
        r3_set_view(view);
        EXPECT_EQ(draw_state.clip_x_min, c.left);
        EXPECT_EQ(draw_state.clip_x_max, c.right);
        EXPECT_EQ(draw_state.clip_y_min, c.top);
        EXPECT_EQ(draw_state.clip_y_max, c.bottom);
        EXPECT_EQ(r3_centre_x, c.cx);
        EXPECT_EQ(r3_centre_y, c.cy);
    }
}

TEST_F(Camera, ANewViewportHasTheDefaults) {
    EXPECT_EQ(view->zoom, 7);
    EXPECT_EQ(view->camera, sys_near_offset(camera));
    EXPECT_EQ(view->window_x, 0);
    EXPECT_EQ(view->window_width, 320);
    EXPECT_EQ(view->window_height, 200);
    EXPECT_EQ(view->shade_table, 0);
    EXPECT_EQ(view->colour_map, 0);
    // One viewport takes one heap block, so freeing it must lower the count by exactly one.
    const int blocks = sys_heap_blocks();
    ts_free_viewport(view);
    EXPECT_EQ(sys_heap_blocks(), blocks - 1);
    // `view` is the fixture's member, so a new viewport replaces the freed one before the test
    // ends.
    view = ts_new_viewport(camera);
}

// Projection multiplies x and z by n / depth, where n is 2 to the power of zoom and the depth is
// y. With zoom 4, n is 16, and 900 at depth 48 gives 900 * 16 / 48 = 300. Depths below n leave the
// point as it is, so nothing is magnified and a zero or negative depth is never a divisor.
TEST_F(Camera, ProjectionFigures) {
    struct Case {
        int16_t zoom;
        LVec3 p;
        int32_t x, z;
    } cases[] = {
        {7, {1000, 128, -50}, 1000, -50},   // at depth n unchanged
        {7, {1000, 256, 0}, 500, 0},
        {7, {-1000, 512, 300}, -250, 75},
        {7, {1000, 100, 40}, 1000, 40},     // nearer than n: unchanged
        {4, {900, 48, -48}, 300, -16},
        {7, {1000, 384, -1000}, 333, -333},  // truncated toward zero
    };
    for (const Case& c : cases) {
        view->zoom = c.zoom;
        r3_set_view(view);
        int32_t out[2];
        r3_project(&c.p, out);
        EXPECT_EQ(out[0], c.x) << c.p.x << "," << c.p.y;
        EXPECT_EQ(out[1], c.z) << c.p.x << "," << c.p.y;
    }
    int32_t s[2] = {10, 20};
    // Screen rows grow downward while z grows upward, so z is subtracted from the centre: with the
    // centre at 160, 100 the point 10, 20 lands on 170, 80.
    r3_to_screen(s);
    EXPECT_EQ(s[0], 170);
    EXPECT_EQ(s[1], 80);
}

TEST_F(Camera, AViewRotationTurnsTheCameraAndIsStoredCombined) {
    // A heading of 0x4000 is a quarter of the 65536 units in a turn. It is set before look_from so
    // that r3_camera_angles comes out as the camera's attitude and this rotation together.
    view->view_rotation = Angles{0, 0, 0x4000};
    look_from({5000, 6000, 700});
    const Angles a = r3_camera_angles;
    EXPECT_EQ(a.pitch, 0);
    EXPECT_EQ(a.roll, 0);
    EXPECT_EQ(uint16_t(a.heading), 0x4000);
    struct Case {
        LVec3 d;  // from the eye
        int32_t x, y, z;
    } cases[] = {
        {{-1000, 0, 0}, 0, 1000, 0},   // straight ahead is -x
        {{0, 1000, 0}, 1000, 0, 0},    // +y on the right
        {{1000, 0, 0}, 0, -1000, 0},   // behind
        {{0, 0, 300}, 0, 0, 300},
    };
    for (const Case& c : cases) {
        ObjectDrawRecord o{};
        // The eye lies away from the origin, so the cases also fail if the position is not
        // subtracted before the rotation.
        o.position = LVec3{5000 + c.d.x, 6000 + c.d.y, 700 + c.d.z};
        r3_to_camera(&o);
        const LVec3 cam = r3_obj_camera;
        EXPECT_NEAR(cam.x, c.x, 1);
        EXPECT_NEAR(cam.y, c.y, 1);
        EXPECT_NEAR(cam.z, c.z, 1);
    }
    // Looking left from a camera pitched up: level, turned a quarter, the
    // camera's pitch become a roll.
    look_from({0, 0, 0}, Angles{0x1000, 0, 0});
    const Angles b = r3_camera_angles;
    EXPECT_NEAR(b.pitch, 0, 16);
    // Only the size of the roll is checked, not its sign.
    EXPECT_NEAR(std::abs(b.roll), 0x1000, 32);
    EXPECT_NEAR(uint16_t(b.heading), 0x4000, 32);
}

// In camera space y is the depth, and the default zoom 7 makes n = 128. The near depth is the
// larger of the two, so objects closer than n or behind the eye both give 128.
TEST_F(Camera, TheNearDepthIsAtLeastN) {
    look_from({0, 0, 0});
    struct Case {
        int32_t depth, near;
    } cases[] = {{50, 128}, {-400, 128}, {128, 128}, {129, 129}, {100000, 100000}};
    for (const Case& c : cases) {
        ObjectDrawRecord o{};
        o.position = {0, c.depth, 0};
        r3_to_camera(&o);
        EXPECT_EQ(r3_obj_near_depth, c.near) << c.depth;
    }
}

// Coordinates too large for 16 bits are worked on shifted right by r3_work_shift, and r3_rel_shift
// is what remains of the shape's own shift: a shape shift of 0 with a work shift of 2 leaves -2.
// The cases differ in whether the object reaches across the near plane and in whether that
// remainder is zero.
TEST_F(Camera, PrecisionModesAndTheWorkingShift) {
    look_from({0, 0, 0});
    struct Case {
        const char* label;
        int16_t shift;
        int32_t radius;
        LVec3 at;
        int16_t w, mode;
    } cases[] = {
        {"small and near: full values", 0, 100, {0, 1000, 0}, 0, 0},
        {"m + r = 40,000 beyond the near plane", 0, 1000, {0, 39000, 0}, 2, 3},
        {"m + r = 40,000 across the near plane", 0, 1000, {39000, 100, 0}, 2, 1},
        {"a large object across the near plane", 0, 20000, {0, 100, 0}, 1, 2},
        {"scaled, beyond, no relative shift", 2, 400, {0, 30000, 0}, 2, 0},
        {"scaled and across", 2, 400, {0, 200, 0}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ObjectDrawRecord o{};
        o.position = c.at;
        // The shape's shift and radius are globals here, set by hand before the transform, the
        // setup and the choice of mode run in that order.
        r3_shape_shift = c.shift;
        r3_obj_radius = c.radius;
        r3_to_camera(&o);
        r3_object_setup();
        const int16_t box[6] = {};
        // Flag 0x20 takes the near test from the radius, so the empty box has no part in it.
        EXPECT_EQ(r3_choose_mode(0x20, box), c.mode);
        EXPECT_EQ(r3_work_shift, c.w);
        EXPECT_EQ(r3_rel_shift, c.shift - c.w);
        if (c.mode == 3) {
            // In mode 3 the origin is kept in shifted units too: 39000 >> 2 = 9750.
            const LVec3 origin = r3_origin;
            EXPECT_EQ(origin.y, c.at.y >> c.w);
            EXPECT_EQ(r3_origin_near, c.at.y >> c.w);
        }
    }
}

TEST_F(Camera, TheBoxGivesTheNearestDepth) {
    look_from({0, 0, 0});
    ObjectDrawRecord o{};
    o.position = {0, 1000, 0};
    o.angles = {0, 0, 0x4000};  // turned: its x axis points along +y
    r3_shape_shift = 1;
    r3_obj_radius = 600;
    r3_to_camera(&o);
    r3_object_setup();
    const int16_t box[6] = {-100, -20, -5, 300, 20, 5};
    // Along the camera's depth the turned box reaches from -100 to 300
    // shape units, twice that in world units.
    EXPECT_NEAR(r3_object_range(0, box), 1000 - 200, 2);
    // With flag 0x20 the radius replaces the box. It is in world units already, so the shape shift
    // of 1 does not double it, and no matrix rounding enters: exactly 400.
    EXPECT_EQ(r3_object_range(0x20, box), 1000 - 600);
}

// The full product by its definition.
Matrix product(const Matrix& a, const Matrix& b) {
    Matrix p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Entries are at most 16384 in size, so three products sum to at most 3 * 2^28, which
            // fits 32 bits. The shift comes once, after the sum; shifting each product would round
            // three times and could differ in the last bit.
            int32_t s = 0;
            for (int k = 0; k < 3; ++k) s += int32_t(a.m[i][k]) * b.m[k][j];
            p.m[i][j] = int16_t(s >> 14);
        }
    return p;
}

// The level tells which angles are in the matrix: 0 for none, 1 for heading alone, 2 for a roll
// without pitch whatever the heading, 3 as soon as there is pitch.
TEST_F(Camera, BuildMatrixLevelsAndForwardRow) {
    struct Level {
        Angles a;
        uint8_t level;
    } levels[] = {{{0, 0, 0}, 0}, {{0, 0, 0x1234}, 1}, {{0, 0x100, 0x1234}, 2}, {{0, 0x100, 0}, 2},
                  {{0x10, 0, 0}, 3}, {{-0x2000, 0x3000, 0x5000}, 3}};
    for (const Level& c : levels) {
        Matrix m;
        r3_build_matrix(&c.a, &m);
        EXPECT_EQ(m.level, c.level);
    }
    Matrix id;
    const Angles zero{0, 0, 0};
    r3_build_matrix(&zero, &id);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(id.m[i][j], i == j ? 16384 : 0);
    // Subtracting 0x10000 writes an angle above half a turn as the negative 16-bit value with the
    // same bits: 0xA000 becomes -0x6000.
    const Angles attitudes[] = {{0, 0, 0x4000},       {0x2000, 0, 0},        {0x2000, 0x1000, 0x6000},
                                {-0x3000, 0x7000, 0xA000 - 0x10000}, {0x3F00, -0x2000, 0x1110}, {0x0800, 0x8000 - 0x10000, 0x2220},
                                {-0x4000, 0, 0x3000}};
    for (const Angles& a : attitudes) {
        Matrix m;
        r3_build_matrix(&a, &m);
        Vec3 f;
        vec3_from_angles(&f, &a);
        EXPECT_NEAR(m.m[1][0], f.x, 2) << a.pitch << " " << a.roll << " " << a.heading;
        EXPECT_NEAR(m.m[1][1], f.y, 2);
        EXPECT_NEAR(m.m[1][2], f.z, 2);
        // A rotation: every row of unit length, within the tables' steps.
        for (int i = 0; i < 3; ++i) {
            // Summed in 64 bits because three squares of arbitrary 16-bit entries can pass the
            // 32-bit limit, and a wrong matrix should fail the check rather than overflow.
            const int64_t len = int64_t(m.m[i][0]) * m.m[i][0] + int64_t(m.m[i][1]) * m.m[i][1] +
                                int64_t(m.m[i][2]) * m.m[i][2];
            EXPECT_NEAR(double(len) / (16384.0 * 16384.0), 1.0, 0.002);
        }
    }
}

// Products with simple matrices may skip work but must match the full product bit for bit, hence
// EXPECT_EQ. A product with the identity can match exactly, since (v * 16384) >> 14 is v again.
// The level of the product is not just the higher of the two: a roll of level 2 times a heading of
// level 1 gives 3.
TEST_F(Camera, MatrixProductShortCutsEqualTheFullProduct) {
    const Angles general{0x1800, -0x0900, 0x3456}, heading{0, 0, 0x2000}, heading2{0, 0, -0x1100},
        roll{0, 0x0C00, 0x4000}, zero{0, 0, 0};
    struct Case {
        Angles a, b;
        uint8_t level;
    } cases[] = {{zero, general, 3}, {general, zero, 3}, {heading, heading2, 1}, {heading, general, 3},
                 {roll, heading, 3}, {zero, heading, 1}, {heading, zero, 1}};
    for (const Case& c : cases) {
        Matrix a, b, p;
        r3_build_matrix(&c.a, &a);
        r3_build_matrix(&c.b, &b);
        r3_matrix_mul(&a, &b, &p);
        const Matrix full = product(a, b);
        EXPECT_EQ(p.level, c.level);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(p.m[i][j], full.m[i][j]) << i << j;
    }
}

TEST_F(Camera, MatrixAnglesGiveTheAnglesBack) {
    // Over a grid of attitudes away from the vertical. The inverse tables
    // step in 32 units of the sine (fx_asin) and 16 angle units (fx_atan2),
    // so the pitch comes back within three table steps, roll and heading
    // within two.
    int worst[3] = {0, 0, 0};
    for (int p = -0x3000; p <= 0x3000; p += 0x310)
        for (int r = -0x7000; r <= 0x7000; r += 0x730)
            for (int h = -0x8000; h < 0x8000; h += 0x1230) {
                const Angles a{int16_t(p), int16_t(r), int16_t(h)};
                Matrix m;
                r3_build_matrix(&a, &m);
                Angles b;
                r3_matrix_angles(&m, &b);
                // The cast to 16 bits wraps the difference round the turn: 0x7FF0 against -0x8000
                // is 65520 apart as integers but -16 after the cast, the true distance.
                const int e[3] = {std::abs(int16_t(b.pitch - a.pitch)), std::abs(int16_t(b.roll - a.roll)),
                                  std::abs(int16_t(b.heading - a.heading))};
                for (int k = 0; k < 3; ++k) worst[k] = std::max(worst[k], e[k]);
            }
    EXPECT_LE(worst[0], 48);
    EXPECT_LE(worst[1], 32);
    EXPECT_LE(worst[2], 32);
    // Near level the pitch is within one step.
    const Angles level{0x0100, 0x2000, 0x3000};
    Matrix lm;
    r3_build_matrix(&level, &lm);
    Angles lb;
    r3_matrix_angles(&lm, &lb);
    EXPECT_LE(std::abs(lb.pitch - level.pitch), 16);
    // Pointing straight up, roll and heading turn about the same axis and cannot be told apart.
    // The roll of 0x1000 put in therefore comes back as 0; the heading is left unchecked.
    const Angles up{0x4000, 0x1000, 0x2000};
    Matrix m;
    r3_build_matrix(&up, &m);
    Angles back;
    r3_matrix_angles(&m, &back);
    EXPECT_EQ(back.pitch, 0x4000);
    EXPECT_EQ(back.roll, 0);
}

TEST_F(Camera, RotateAndTranspose) {
    const Angles a{0x1000, 0x2000, 0x3000};
    Matrix m, t;
    r3_build_matrix(&a, &m);
    // r3_transpose works in place, so it gets a copy. For a rotation the transpose is the inverse,
    // which the way back below relies on.
    t = m;
    r3_transpose(&t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(t.m[i][j], m.m[j][i]);
    // Rotating forward and back returns the vector within rounding.
    const Vec3 v{1000, -2000, 3000};
    Vec3 r, back;
    r3_rotate(&v, &m, &r);
    r3_rotate(&r, &t, &back);
    EXPECT_NEAR(back.x, v.x, 3);
    EXPECT_NEAR(back.y, v.y, 3);
    EXPECT_NEAR(back.z, v.z, 3);
    // The unit y axis goes to row 1.
    const Vec3 y{0, 16384, 0};
    // Vectors multiply from the left, so a unit axis picks out a row of the matrix, not a column.
    r3_rotate(&y, &m, &r);
    EXPECT_EQ(r.x, m.m[1][0]);
    EXPECT_EQ(r.z, m.m[1][2]);
}

}  // namespace
