// The engine's arithmetic: the tables, the projection, the kernels on a
// matrix that is not symmetric, the triple-product sign with its quick
// answer and its single-precision path, the view test at each edge, the
// poses of every kind, their turns and the renormalisation.
#include "orv/engine3d/tests/engine_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using enginetest::Engine3DTest;
using enginetest::Outcome;

using Matrix = std::array<int16_t, 9>;
constexpr int16_t kOne = 0x4000;
constexpr Matrix kIdentity = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};

Matrix matrix_of(const Pose3D& p) {
    Matrix m;
    memcpy(m.data(), p.matrix, sizeof p.matrix);
    return m;
}

TEST(Math3D, TablesHoldTheTruncatedCosinesAndTheEnginesOwnEntries) {
    // Every entry against the cosine: 16384 cos truncated toward zero, an
    // exact integer where the cosine is rational (no irrational entry lies
    // within 0.002 of an integer, far above long double's error).
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < 360; ++i) {
        if (i == 60 || i == 120 || i == 240) continue;
        const long double v = 16384.0L * cosl(pi * i / 180.0L);
        const long double whole = fabsl(v - roundl(v)) < 1e-6L ? roundl(v) : truncl(v);
        EXPECT_EQ(r3d_cos_table[i], int16_t(whole)) << i;
        EXPECT_EQ(r3d_sin_table.v[i], r3d_cos_table[(i + 270) % 360]) << i;
    }
    struct Case {
        int16_t angle;
        int16_t cos, sin;
    } cases[] = {
        {0, 16384, 0},      {60, 8191, 14188},    {90, 0, 16384},       {120, -8192, 14188},
        {180, -16384, 0},   {240, -8191, -14188}, {270, 0, -16384},     {300, 8192, -14188},
        {30, 14188, 8192},  {330, 14188, -8191},  {150, -14188, 8191},
        // Outside 0..359: the entry a + 360 or a - 360.
        {-30, 14188, -8191}, {400, 12550, 10531}, {-360, 16384, 0},     {719, 16381, -285},
        // Beyond -360..719 the angle is taken modulo 360.
        {1000, 2845, -16135}, {-1000, 2845, 16135}, {32767, 16261, 1996}, {-32768, 16224, -2280},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r3d_cos(c.angle), c.cos) << c.angle;
        EXPECT_EQ(r3d_sin(c.angle), c.sin) << c.angle;
    }
    for (int a = -360; a <= 719; ++a) {
        const int i = a < 0 ? a + 360 : a >= 360 ? a - 360 : a;
        ASSERT_EQ(r3d_cos(int16_t(a)), r3d_cos_table[i]) << a;
        ASSERT_EQ(r3d_sin(int16_t(a)), r3d_sin_table.v[i]) << a;
    }
}

TEST(Math3D, ProjectionSaturatesAndStopsAsThe16BitMethodDoes) {
    constexpr int16_t kUntouched = 0x5555;
    struct Case {
        const char* label;
        int16_t cpu_class;
        std::array<int16_t, 3> v;
        int16_t d;
        int16_t x, y;  // kUntouched: not written
        int16_t result;
    } cases[] = {
        {"|z| = 1 saturates, y not computed", 0, {0, 5, 1}, 256, 32767, kUntouched, 1},
        {"plain", 0, {100, -50, 200}, 256, 128, -64, 0},
        {"an exact 32767 also stops", 0, {32767, 9, 4}, 4, 32767, kUntouched, 1},
        {"a saturated y stops too", 0, {0, -32768, 4}, 4, 0, -32768, 1},
        {"z = 0 writes nothing", 0, {10, 10, 0}, 256, kUntouched, kUntouched, 1},
        {"|z| = 2: a product in 16 bits divides", 0, {100, -7, 2}, 300, 15000, -1050, 0},
        {"|z| = 2: one beyond saturates", 0, {200, 0, 2}, 200, 32767, kUntouched, 1},
        {"|z| = 3: a negative one beyond", 0, {-200, 0, 3}, 200, -32768, kUntouched, 1},
        {"|z| = 3 behind: signs differ", 0, {200, 0, -3}, 200, -32768, kUntouched, 1},
        {"|z| = 4 takes the high word test", 0, {200, 0, 4}, 200, 10000, 0, 0},
        {"the quotient truncates toward zero", 0, {-7, 7, 2}, 1, -3, 3, 0},
        {"y saturates after x", 0, {10, 30000, 4}, 8, 20, 32767, 1},
        {"class 3 stores both", 3, {200, 5, 1}, 256, 32767, 1280, 1},
        {"class 3 divides exactly", 3, {200, 0, 2}, 200, 20000, 0, 0},
        {"class 3 clamps below", 3, {-200, 3, 1}, 200, -32768, 600, 1},
        {"class 3 with z = 0", 3, {1, 1, 0}, 200, kUntouched, kUntouched, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        r3d_set_cpu_class(c.cpu_class);
        int16_t out[2] = {kUntouched, kUntouched};
        EXPECT_EQ(r3d_project(c.v.data(), c.d, out), c.result);
        EXPECT_EQ(out[0], c.x);
        EXPECT_EQ(out[1], c.y);
    }
    r3d_set_cpu_class(0);
}

TEST(Math3D, ProjectPointTurnsIntoTheCameraClampsAndTellsWhatIsInFront) {
    Pose3D camera{};
    r3d_init_pose(&camera, POSE_FULL, 10, 20, 30);
    // Turned 90 degrees about y; the camera's matrix is applied transposed,
    // so a point at relative (x, y, z) lies at view (-z, y, x).
    const Matrix yaw90 = {0, 0, kOne, 0, kOne, 0, int16_t(-kOne), 0, 0};
    memcpy(camera.matrix, yaw90.data(), sizeof camera.matrix);
    struct Case {
        const char* label;
        std::array<int16_t, 3> point;
        int16_t x, y;
        bool in_front;
    } cases[] = {
        {"ahead of the turned camera", {110, 20, 80}, -128, 0, true},
        {"behind it, still projected", {-90, 20, 80}, 128, 0, false},
        // |z| = 1 saturates x (y is not computed): clamped to 32000.
        {"clamped to 32000", {11, 20, -29970}, 32000, 0, true},
        {"clamped to -32000", {11, 20, 30030}, -32000, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int16_t out[2] = {0, 0};
        EXPECT_EQ(r3d_project_point(c.point.data(), &camera, 256, out), c.in_front);
        EXPECT_EQ(out[0], c.x);
        EXPECT_EQ(out[1], c.y);
    }
}

TEST(Math3D, KernelsOnAMatrixThatIsNotSymmetric) {
    // A = (1, .5, 0; 0, 1, -.25; .25, 0, 1), B = (0, 1, 0; -1, 0, 0; 0, 0, 1).
    const Matrix a = {kOne, 8192, 0, 0, kOne, -4096, 4096, 0, kOne};
    const Matrix b = {0, kOne, 0, int16_t(-kOne), 0, 0, 0, 0, kOne};
    Matrix out{};
    r3d_rotation_product(a.data(), b.data(), out.data());
    EXPECT_EQ(out, (Matrix{-8192, kOne, 0, int16_t(-kOne), 0, -4096, 0, 4096, kOne}));
    r3d_matrix_multiply(a.data(), b.data(), out.data());
    EXPECT_EQ(out, (Matrix{0, kOne, 4096, int16_t(-kOne), 8192, 0, 4096, 0, kOne}));

    const std::array<int16_t, 3> v = {100, 200, 400};
    std::array<int16_t, 3> r{};
    EXPECT_EQ(r3d_matrix_vector(a.data(), v.data(), r.data()), 0);
    EXPECT_EQ(r, (std::array<int16_t, 3>{200, 250, 350}));
    r3d_transform_vertex(a.data(), v.data(), r.data());
    EXPECT_EQ(r, (std::array<int16_t, 3>{200, 100, 425}));
    // In place.
    std::array<int16_t, 3> w = v;
    r3d_transform_vertex(a.data(), w.data(), w.data());
    EXPECT_EQ(w, (std::array<int16_t, 3>{200, 100, 425}));

    // Shifts go toward minus infinity: -0.5 is -1, not 0.
    const Matrix half = {-8192, 0, 0, 0, -8192, 0, 0, 0, 8192};
    const std::array<int16_t, 3> one = {1, 1, 1};
    r3d_matrix_vector(half.data(), one.data(), r.data());
    EXPECT_EQ(r, (std::array<int16_t, 3>{-1, -1, 0}));
    r3d_transform_vertex(half.data(), one.data(), r.data());
    EXPECT_EQ(r, (std::array<int16_t, 3>{-1, -1, 0}));

    // Results keep their low 16 bits: 60000 is -5536.
    const Matrix sum = {kOne, kOne, 0, 0, kOne, 0, 0, 0, kOne};
    const std::array<int16_t, 3> big = {30000, 30000, -32768};
    r3d_transform_vertex(sum.data(), big.data(), r.data());
    EXPECT_EQ(r, (std::array<int16_t, 3>{-5536, 30000, -32768}));
    r3d_rotation_product(sum.data(), sum.data(), out.data());
    EXPECT_EQ(out[1], -32768);  // 1 + 1 = 2.0 wraps to -2.0

    // The yaw-only transform agrees with the full one on a turn about y.
    const Matrix yaw = {r3d_cos(30), 0, r3d_sin(30), 0, kOne, 0, int16_t(-r3d_sin(30)), 0, r3d_cos(30)};
    const std::array<int16_t, 3> p = {1000, -7, 500};
    std::array<int16_t, 3> fast{};
    r3d_transform_vertex_fast(yaw.data(), p.data(), fast.data());
    r3d_transform_vertex(yaw.data(), p.data(), r.data());
    EXPECT_EQ(fast, r);
    EXPECT_EQ(fast, (std::array<int16_t, 3>{1115, -7, -68}));
}

TEST(Math3D, YawOnlyLooksAtM01M12AndM11Alone) {
    struct Case {
        const char* label;
        int index;
        int16_t value;
        bool yaw_only;
    } cases[] = {
        {"identity", 0, kOne, true},        {"m10 is ignored", 3, 5, true}, {"m21 is ignored", 7, 9, true},
        {"m01 set", 1, 1, false},           {"m12 set", 5, -1, false},      {"m11 not one", 4, 16383, false},
    };
    for (const Case& c : cases) {
        Matrix m = kIdentity;
        m[size_t(c.index)] = c.value;
        EXPECT_EQ(r3d_is_yaw_only(m.data()), c.yaw_only) << c.label;
    }
}

TEST(Math3D, TripleProductSign) {
    struct Case {
        const char* label;
        int16_t cpu_class;
        std::array<int16_t, 3> e, a, b;
        int32_t result;
    } cases[] = {
        {"e = 0: quick answer", 0, {0, 0, 0}, {1, 2, 3}, {-3, 5, 1}, 1},
        {"no negative term: quick answer", 0, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, 1},
        // a x b = (0, 0, 5), but only q0 is computed (e1 = e2 = 0): every
        // term is 0, which counts as positive.
        {"zero terms count as positive", 0, {1, 0, 0}, {1, 0, 0}, {0, 5, 0}, 1},
        {"a negative term: the 32-bit sum", 0, {0, 0, 2}, {0, 3, 0}, {5, 0, 0}, -30},
        {"mixed terms in 16 bits", 0, {3, -1, 0}, {0, 2, 1}, {1, 1, 4}, 20},
        // q = (2^24 + 1, -2^24, -): single precision loses the 1.
        {"beyond 16 bits: single precision", 0, {1, 1, 0}, {4096, 4096, 1}, {0, -1, 4096}, 0},
        {"class 3: the exact sum", 3, {1, 1, 0}, {4096, 4096, 1}, {0, -1, 4096}, 1},
        {"class 3: negative", 3, {0, 0, 2}, {0, 3, 0}, {5, 0, 0}, -1},
        {"class 3: quick answer too", 3, {0, 0, 0}, {1, 2, 3}, {-3, 5, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        r3d_set_cpu_class(c.cpu_class);
        EXPECT_EQ(r3d_triple_product_sign(c.e.data(), c.a.data(), c.b.data()), c.result);
    }
    r3d_set_cpu_class(0);
}

TEST(Math3D, OverflowSafeDotProduct) {
    struct Case {
        const char* label;
        int32_t q2, q1, q0;
        int16_t e2, e1, e0;
        int32_t result;
    } cases[] = {
        {"in 16 bits: the sum itself", 1, 2, 3, 4, 5, 6, 32},
        // Three products of about -2^30 wrap past 32 bits, as they did.
        {"a sum that wraps 32 bits", 32767, 32767, 32767, -32768, -32768, -32768, 1073840128},
        {"single precision rounds 2^24 + 1", 0, -16777216, 16777217, 0, 1, 1, 0},
        {"a sign in single precision", 0, 0, 100000, 0, 0, -1, -1},
        {"a positive one", 40000, -1, 0, 1, 7, 0, 1},
        {"-32768 is outside the quick range", -32768, 0, 0, 1, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r3d_dot3_safe(c.q2, c.q1, c.q0, c.e2, c.e1, c.e0), c.result) << c.label;
}

TEST(Math3D, ViewTestAtEachEdgeExactly) {
    // r 10, d 100, a 320 x 200 view: half sizes 160 and 100; z 90, so
    // z + r = 100 and the edges lie at 16000 and 10000.
    struct Case {
        const char* label;
        int16_t x, y, z, w;
        int16_t result;
    } cases[] = {
        {"inside", 0, 0, 90, 320, 1},
        {"touching the left edge exactly", -170, 0, 90, 320, -3},
        {"one in from the left", -169, 0, 90, 320, 1},
        {"touching the right edge exactly", 170, 0, 90, 320, 1},
        {"one past the right", 171, 0, 90, 320, -4},
        {"touching the top edge exactly", 0, -110, 90, 320, -5},
        {"one below the top", 0, -109, 90, 320, 1},
        {"touching the bottom edge exactly", 0, 110, 90, 320, 1},
        {"one past the bottom", 0, 111, 90, 320, -6},
        {"left comes before above", -170, -110, 90, 320, -3},
        {"the 16-bit x + r wraps", 32767, 0, 90, 320, -3},
        {"the width is halved unsigned", 1000, 0, 90, -2, 1},
    };
    for (const Case& c : cases) {
        const int16_t view[3] = {c.x, c.y, c.z};
        EXPECT_EQ(r3d_view_test(10, view, 100, c.w, 200), c.result) << c.label;
    }
}

TEST_F(Engine3DTest, PosesOfEveryKind) {
    const auto before = blocks();
    EXPECT_EQ(r3d_new_pose(POSE_NONE, 1, 2, 3), nullptr);
    EXPECT_EQ(blocks(), before);  // nothing allocated

    Pose3D* full = r3d_new_pose(POSE_FULL, -5, 6, 7);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->kind, POSE_FULL);
    EXPECT_EQ(matrix_of(*full), kIdentity);
    EXPECT_EQ(full->renorm_period, 50);
    EXPECT_EQ(full->renorm_countdown, 50);
    EXPECT_EQ(full->angle[0] | full->angle[1] | full->angle[2], 0);
    EXPECT_EQ(full->x, -5);
    EXPECT_EQ(int32_t(full->world_x), -5);
    EXPECT_EQ(int32_t(full->world_z), 7);

    Pose3D* yaw = r3d_new_pose(POSE_YAW, 1, 2, 3);
    EXPECT_EQ(yaw->kind, POSE_YAW);
    EXPECT_EQ(yaw->yaw, 0);
    EXPECT_EQ(int32_t(yaw->world_y), 2);

    Pose3D* compact = r3d_new_pose(POSE_COMPACT, -5, 9, 300);
    EXPECT_EQ(compact->kind, POSE_COMPACT);
    EXPECT_EQ(compact->yaw_steps, 0);
    EXPECT_EQ(compact->x_low, 0xFFFB);
    EXPECT_EQ(compact->x_high, -1);
    EXPECT_EQ(compact->z_low, 300);
    EXPECT_EQ(compact->z_high, 0);
    EXPECT_EQ(compact->compact_y, 9);
    int32_t x, y, z;
    r3d_get_pose_position(compact, &x, &y, &z);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(z, 300);

    // Positions of 32 bits: 24 of x and z in the compact kind.
    r3d_set_pose_position(compact, 0x123456, -70000, -0x20000);
    EXPECT_EQ(compact->x_low, 0x3456);
    EXPECT_EQ(compact->x_high, 0x12);
    EXPECT_EQ(compact->z_low, 0);
    EXPECT_EQ(compact->z_high, -2);
    EXPECT_EQ(compact->compact_y, int16_t(uint16_t(-70000 & 0xFFFF)));
    r3d_get_pose_position(compact, &x, &y, &z);
    EXPECT_EQ(x, 0x123456);
    EXPECT_EQ(y, int16_t(uint16_t(-70000 & 0xFFFF)));
    EXPECT_EQ(z, -0x20000);

    Pose3D* at = r3d_new_pose_at(POSE_FULL, 100000, -2, 3);
    EXPECT_EQ(int32_t(at->world_x), 100000);
    EXPECT_EQ(at->x, 0);  // the scene position stays 0
    Pose3D* compact_at = r3d_new_pose_at(POSE_COMPACT, -1, 5, 0x7FFFFF);
    r3d_get_pose_position(compact_at, &x, &y, &z);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(z, 0x7FFFFF);

    // The 16-bit position of an object: the compact kind's high bytes go to 0.
    Object3D object{};
    object.pose = compact;
    r3d_set_object_position16(&object, -2, 4, -6);
    r3d_get_pose_position(compact, &x, &y, &z);
    EXPECT_EQ(x, 0xFFFE);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(z, 0xFFFA);
    object.pose = full;
    r3d_set_object_position16(&object, 11, 12, 13);
    EXPECT_EQ(full->x, 11);
    EXPECT_EQ(full->z, 13);
    EXPECT_EQ(int32_t(full->world_x), -5);  // untouched

    for (Pose3D* p : {full, yaw, compact, at, compact_at}) mem_free(p);
    EXPECT_EQ(blocks(), before);
}

TEST_F(Engine3DTest, TurnsOfEveryKind) {
    struct Refused {
        const char* label;
        uint8_t kind;
        int16_t axis;
    } refused[] = {
        {"kind 1", POSE_FIXED, 1},
        {"kind 2 about axis 0", POSE_YAW, 0},
        {"kind 3 about axis 2", POSE_COMPACT, 2},
    };
    for (const Refused& c : refused) {
        Pose3D p{};
        r3d_init_pose(&p, c.kind, 0, 0, 0);
        Outcome o = run([&] { r3d_rotate_pose(c.axis, 8, &p); });
        EXPECT_EQ(o.code, -8) << c.label;
        sys_fatal_nesting = 0;
        o = run([&] { r3d_set_pose_angle(c.axis, 8, &p); });
        EXPECT_EQ(o.code, -8) << c.label;
        sys_fatal_nesting = 0;
    }
    EXPECT_EQ(run([] { r3d_rotate_pose(1, 5, nullptr); }).code, -8);
    sys_fatal_nesting = 0;

    // Angle 0: nothing at all, not even a counter step, not even a refusal.
    Pose3D fixed{};
    r3d_init_pose(&fixed, POSE_FIXED, 0, 0, 0);
    EXPECT_FALSE(run([&] { r3d_rotate_pose(1, 0, &fixed); }).fatal());
    Pose3D full{};
    r3d_init_pose(&full, POSE_FULL, 0, 0, 0);
    r3d_rotate_pose(1, 0, &full);
    r3d_set_pose_angle(1, 0, &full);
    EXPECT_EQ(full.renorm_countdown, 50);
    EXPECT_EQ(matrix_of(full), kIdentity);

    // Kind 2: the yaw brought into 0..359 as often as needed.
    Pose3D yaw{};
    r3d_init_pose(&yaw, POSE_YAW, 0, 0, 0);
    r3d_rotate_pose(1, 350, &yaw);
    r3d_rotate_pose(1, 20, &yaw);
    EXPECT_EQ(yaw.yaw, 10);
    r3d_rotate_pose(1, -735, &yaw);
    EXPECT_EQ(yaw.yaw, 355);

    // Kind 3: half the angle in steps, truncated toward zero, brought into
    // 0..179.
    struct Step {
        uint8_t from;
        int16_t angle;
        uint8_t to;
    } steps[] = {{179, 4, 1}, {0, -3, 179}, {0, 91, 45}, {10, -1, 10}, {0, 360, 0}};
    for (const Step& s : steps) {
        Pose3D p{};
        r3d_init_pose(&p, POSE_COMPACT, 0, 0, 0);
        p.yaw_steps = s.from;
        r3d_rotate_pose(1, s.angle, &p);
        EXPECT_EQ(p.yaw_steps, s.to) << int(s.from) << " by " << s.angle;
    }

    // Kind 0: 90 about y from the identity, one counter step.
    r3d_rotate_pose(1, 90, &full);
    EXPECT_EQ(matrix_of(full), (Matrix{0, 0, kOne, 0, kOne, 0, int16_t(-kOne), 0, 0}));
    EXPECT_EQ(full.angle[1], 90);
    EXPECT_EQ(full.renorm_countdown, 49);
    // Then 90 about the pose's own x: M becomes M x Rx.
    r3d_rotate_pose(0, 90, &full);
    EXPECT_EQ(matrix_of(full), (Matrix{0, kOne, 0, 0, 0, int16_t(-kOne), int16_t(-kOne), 0, 0}));
    EXPECT_EQ(full.angle[0], 90);

    // The stored angle takes one step of 360 (-360..719 is the turns' range).
    full.angle[2] = 300;
    r3d_rotate_pose(2, 100, &full);
    EXPECT_EQ(full.angle[2], 40);
    full.angle[2] = 359;
    r3d_rotate_pose(2, 719, &full);
    EXPECT_EQ(full.angle[2], 718);
    full.angle[2] = 10;
    r3d_rotate_pose(2, -20, &full);
    EXPECT_EQ(full.angle[2], 350);

    // Turns past -360..719 look their sines up modulo 360: 1000 turns as
    // 280 does (the stored angle takes its one step, to 640).
    Pose3D far{}, near{};
    r3d_init_pose(&far, POSE_FULL, 0, 0, 0);
    r3d_init_pose(&near, POSE_FULL, 0, 0, 0);
    r3d_rotate_pose(1, 1000, &far);
    r3d_rotate_pose(1, 280, &near);
    EXPECT_EQ(matrix_of(far), matrix_of(near));
    EXPECT_EQ(far.angle[1], 640);
    r3d_set_pose_angle(0, 5, &far);
    r3d_set_pose_angle(0, 5, &near);
    EXPECT_EQ(matrix_of(far), matrix_of(near));
}

TEST_F(Engine3DTest, AbsoluteAnglesRebuildTheMatrixAsYThenZThenX) {
    Pose3D p{};
    r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
    r3d_set_pose_angle(1, 90, &p);
    EXPECT_EQ(matrix_of(p), (Matrix{0, 0, kOne, 0, kOne, 0, int16_t(-kOne), 0, 0}));
    r3d_set_pose_angle(0, 90, &p);
    EXPECT_EQ(matrix_of(p), (Matrix{0, kOne, 0, 0, 0, int16_t(-kOne), int16_t(-kOne), 0, 0}));
    r3d_set_pose_angle(2, 90, &p);
    EXPECT_EQ(matrix_of(p), (Matrix{0, kOne, 0, kOne, 0, 0, 0, 0, int16_t(-kOne)}));
    EXPECT_EQ(p.angle[0], 90);
    EXPECT_EQ(p.angle[1], 90);
    EXPECT_EQ(p.angle[2], 90);
    // Adding brings it back: the matrix is rebuilt from the angles, not turned.
    r3d_set_pose_angle(2, -90, &p);
    r3d_set_pose_angle(0, 270, &p);
    r3d_set_pose_angle(1, -90, &p);
    EXPECT_EQ(matrix_of(p), kIdentity);
    EXPECT_EQ(p.renorm_countdown, 44);  // six turns, each a counter step
}

TEST_F(Engine3DTest, RenormalisationBeforeThe51stTurn) {
    Pose3D p{};
    r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
    // Rows far enough from unit length and from each other for the
    // renormalisation to show; turns of 360 degrees leave the matrix as it is.
    const Matrix skewed = {17000, 0, 0, 3000, 16000, 0, 0, 0, 16384};
    memcpy(p.matrix, skewed.data(), sizeof p.matrix);
    for (int turn = 1; turn <= 50; ++turn) r3d_rotate_pose(2, 360, &p);
    EXPECT_EQ(matrix_of(p), skewed);
    EXPECT_EQ(p.renorm_countdown, 0);
    r3d_rotate_pose(2, 360, &p);  // the 51st
    // Row 0 to unit length, row 1 square to it and to unit length, row 2
    // their cross product.
    EXPECT_EQ(matrix_of(p), (Matrix{16383, 0, 0, 2, 16382, 0, 0, 0, 16381}));
    EXPECT_EQ(p.renorm_countdown, 50);
    // And then before every 51st.
    const Matrix once = matrix_of(p);
    memcpy(p.matrix, skewed.data(), sizeof p.matrix);
    for (int turn = 1; turn <= 50; ++turn) r3d_rotate_pose(2, 360, &p);
    EXPECT_EQ(matrix_of(p), skewed);
    r3d_rotate_pose(2, 360, &p);
    EXPECT_EQ(matrix_of(p), once);

    // A period of 0 never renormalises.
    p.renorm_period = 0;
    p.renorm_countdown = 0;
    memcpy(p.matrix, skewed.data(), sizeof p.matrix);
    for (int turn = 0; turn < 60; ++turn) r3d_rotate_pose(2, 360, &p);
    EXPECT_EQ(matrix_of(p), skewed);
}

TEST(Math3D, RenormalisationStepByStep) {
    // The identity: each row shrinks once (16384 - 2) and grows once (+ 1);
    // row 2 is the cross product of the other two.
    Pose3D p{};
    r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
    p.renorm_countdown = 7;
    r3d_renormalise_matrix(&p);
    EXPECT_EQ(matrix_of(p), (Matrix{16383, 0, 0, 0, 16383, 0, 0, 0, 16382}));
    EXPECT_EQ(p.renorm_countdown, 50);
    // The counter step does nothing to other kinds or to no pose at all.
    Pose3D yaw{};
    r3d_init_pose(&yaw, POSE_YAW, 0, 0, 0);
    r3d_renormalise_pose(&yaw);
    r3d_renormalise_pose(nullptr);
    EXPECT_EQ(yaw.yaw, 0);
}

TEST(Math3D, RowNormalisationStopsWhenAStepChangesNothing) {
    struct Case {
        const char* label;
        std::array<int16_t, 3> row, expected;
    } cases[] = {
        {"unit length", {16384, 0, 0}, {16383, 0, 0}},
        {"a little long", {0, 16400, 0}, {0, 16383, 0}},
        {"a little short", {0, 0, -16300}, {0, 0, -16382}},
        // Rows far from unit length, whose growing step is 0: left as they are.
        {"zeros", {0, 0, 0}, {0, 0, 0}},
        {"tiny", {1, 1, 1}, {1, 1, 1}},
        {"small", {8191, 0, 0}, {8191, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<int16_t, 3> r = c.row;
        r3d_normalise_row(r.data());
        EXPECT_EQ(r, c.expected) << c.label;
    }
}

}  // namespace
