/*
 * Pins down exact results of the fixed-point helpers: products and quotients, square roots,
 * distances, table trigonometry, vectors, headings and random numbers. Many checks are table rows
 * with a call, its expected value and a label, played through one loop; others compare against a
 * plain reference routine or go from an angle to a direction and back. Expected values include
 * wrap-around, saturation, truncation and table steps, so a more precise implementation would fail
 * too. The timed and random tests work on shared global state, which they reset or restore to get
 * a known sequence.
 */
#include "v32sim/world/fxmath.h"

#include "v32sim/world/random.h"
#include "v32sim/world/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Results are widened to int64_t, so signed and unsigned 16-bit returns stay apart: 0x8000
// compares as 32768 when unsigned and as -32768 when it is an int16_t. The expected column has to
// follow the return type of the function called.
struct Case {
    const char* label;
    std::function<int64_t()> call;
    int64_t expected;
};

void run(const Case* cases, size_t n) {
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(cases[k].call(), cases[k].expected) << cases[k].label;
}

TEST(FixedPoint, ProductsShiftsAndQuotients) {
    // 32767 * 32767 >> 10 is 1048512, or 0xFFFC0, whose low 16 bits 0xFFC0 read as -64. Division
    // truncates toward zero, so 7 / -2 is -3, while the right shift rounds down and turns -3 >> 1
    // into -2. clamp_delta limits the wrapped 16-bit difference of its first two arguments: 0x7000
    // + 0x7000 is 0xE000, read as -8192, which lies within the limit of 32767.
    const Case cases[] = {
        {"fx_mul(-300, 200)", [] { return fx_mul(-300, 200); }, -60000},
        {"fx_mul(-32768, -32768)", [] { return fx_mul(-32768, -32768); }, 1073741824},
        {"fx_mul32(0, 5)", [] { return fx_mul32(0, 5); }, 0},
        {"fx_mul32(7, -9)", [] { return fx_mul32(7, -9); }, -63},
        {"fx_mul_shr10(16384, 1024)", [] { return fx_mul_shr10(16384, 1024); }, 16384},
        {"fx_mul_shr10(-1, 1): bits of -1", [] { return fx_mul_shr10(-1, 1); }, -1},
        {"fx_mul_shr10(32767, 32767): low 16 bits kept", [] { return fx_mul_shr10(32767, 32767); }, -64},
        {"fx_mul_shr(-2, 3, 1): unsigned shift, low word", [] { return fx_mul_shr(-2, 3, 1); }, -3},
        {"fx_mul_shr(1000, 1000, 4)", [] { return fx_mul_shr(1000, 1000, 4); }, 62500 - 65536},
        {"fx_shr32(-1, 40)", [] { return fx_shr32(-1, 40); }, -1},
        {"fx_shr32(65536, 16)", [] { return fx_shr32(65536, 16); }, 1},
        {"fx_shr32(-3, 1)", [] { return fx_shr32(-3, 1); }, -2},
        {"fx_shr32(5, 32)", [] { return fx_shr32(5, 32); }, 0},
        {"fx_shr32(-5, 255)", [] { return fx_shr32(-5, 255); }, -1},
        {"fx_bit_length(0)", [] { return fx_bit_length(0); }, 0},
        {"fx_bit_length(1)", [] { return fx_bit_length(1); }, 1},
        {"fx_bit_length(0x10000)", [] { return fx_bit_length(0x10000); }, 17},
        {"fx_bit_length(0xFFFFFFFF): read unsigned", [] { return fx_bit_length(0xFFFFFFFFu); }, 32},
        {"bit_length32(0x7FFFFFFF)", [] { return bit_length32(0x7FFFFFFF); }, 31},
        {"bit_length32(100)", [] { return bit_length32(100); }, 7},
        {"fx_div32_sat(100000, 2)", [] { return fx_div32_sat(100000, 2); }, 32767},
        {"fx_div32_sat(-100000, 2)", [] { return fx_div32_sat(-100000, 2); }, -32768},
        {"fx_div32_sat(65534, 2)", [] { return fx_div32_sat(65534, 2); }, 32767},
        {"fx_div32_sat(65535, -2): saturates at -32768", [] { return fx_div32_sat(65535, -2); }, -32768},
        {"fx_div32_sat(65534, -2)", [] { return fx_div32_sat(65534, -2); }, -32767},
        {"fx_div32_sat(7, -2)", [] { return fx_div32_sat(7, -2); }, -3},
        {"fx_div32_sat(-7, -2)", [] { return fx_div32_sat(-7, -2); }, 3},
        {"fx_div32_sat(5, 0)", [] { return fx_div32_sat(5, 0); }, 32767},
        {"fx_div32_sat(-5, 0)", [] { return fx_div32_sat(-5, 0); }, -32768},
        {"fx_div32_sat(0, 0)", [] { return fx_div32_sat(0, 0); }, 0},
        {"fx_div32_sat(INT32_MIN, -32768)", [] { return fx_div32_sat(INT32_MIN, -32768); }, 32767},
        {"isqrt32(100, 4)", [] { return isqrt32(100, 4); }, 10},
        {"isqrt32(0, 4)", [] { return isqrt32(0, 4); }, 0},
        {"isqrt32(1, 4)", [] { return isqrt32(1, 4); }, 1},
        {"isqrt32(25, 4): the last quotient, tolerance 4", [] { return isqrt32(25, 4); }, 3},
        {"isqrt32(250000, 4)", [] { return isqrt32(250000, 4); }, 500},
        {"isqrt32(0x7FFFFFFF, 4)", [] { return isqrt32(0x7FFFFFFF, 4); }, 46340},
        {"isqrt32(-9, 4)", [] { return isqrt32(-9, 4); }, 0},
        {"clamp_range(5, 0, 3)", [] { return clamp_range(5, 0, 3); }, 3},
        {"clamp_range(-5, 0, 3)", [] { return clamp_range(-5, 0, 3); }, 0},
        {"clamp_range(2, 0, 3)", [] { return clamp_range(2, 0, 3); }, 2},
        {"clamp_delta(0x8000, 0, 0x7FFF)", [] { return clamp_delta(int16_t(0x8000), 0, 0x7FFF); }, -32767},
        {"clamp_delta(100, -100, 50)", [] { return clamp_delta(100, -100, 50); }, 50},
        {"clamp_delta(0x7000, -0x7000, 0x7FFF): wraps", [] { return clamp_delta(0x7000, -0x7000, 0x7FFF); },
         int16_t(0xE000)},
        {"clamp_delta(-100, 100, 50)", [] { return clamp_delta(-100, 100, 50); }, -50},
        {"interpolate_range(5, 0, 10, 0, 100)", [] { return interpolate_range(5, 0, 10, 0, 100); }, 50},
        {"interpolate_range(15, 0, 10, 0, 100): not clamped", [] { return interpolate_range(15, 0, 10, 0, 100); },
         150},
        {"interpolate_range(7, 0, 10, 100, 0)", [] { return interpolate_range(7, 0, 10, 100, 0); }, 30},
        {"interpolate_range(3, 3, 3, 7, 9): a1 = a0", [] { return interpolate_range(3, 3, 3, 7, 9); }, 7},
    };
    run(cases, std::size(cases));
}

// The square root's steps written out plainly: a bit count by halving,
// then q = a / d until q + tol is no longer below d.
int32_t plain_isqrt(int32_t a, int32_t tol) {
    int n = 0;
    // Expects a of 0 or more: shifting a negative value right ends at -1, and this loop would not
    // finish.
    for (int32_t v = a; v; v >>= 1) ++n;
    int k = (n >> 1) + 1;
    // The first divisor comes from the bit length: 100 has 7 bits, so k = 4 and d = 15. For a = 0
    // it is still 1, which keeps the first division valid.
    int32_t d = (1 << k) - 1;
    for (;;) {
        int32_t q = a / d;
        // With a = 100 and tol = 4, q = 6 and 10 < 15, so d becomes 10; then q = 10 ends the
        // search. The answer is the last quotient, not the divisor, so a small input can stop
        // early: 25 starts at d = 7, gets q = 3, and 3 + 4 is not below 7.
        if (q + tol < d)
            d = (d + q) >> 1;
        else
            return q;
    }
}

TEST(FixedPoint, Isqrt32AsWritten) {
    for (int32_t a = 0; a < (1 << 18); ++a) ASSERT_EQ(isqrt32(a, 4), plain_isqrt(a, 4)) << a;
    // The counter is 64 bits wide because the last step goes past 0x7FFFFFFF, where a 32-bit one
    // would overflow.
    for (int64_t a = 1 << 18; a <= 0x7FFFFFFF; a += 4099) ASSERT_EQ(isqrt32(int32_t(a), 4), plain_isqrt(int32_t(a), 4)) << a;
    // The bit length changes at powers of two and the starting divisor depends on it, so the
    // neighbours on both sides are compared as well. k stops at 30 to keep 1 << k within int32_t.
    for (int32_t k = 1; k < 31; ++k) {
        for (int32_t a : {(1 << k) - 1, 1 << k, (1 << k) + 1})
            ASSERT_EQ(isqrt32(a, 4), plain_isqrt(a, 4)) << a;
    }
    ASSERT_EQ(isqrt32(0x7FFFFFFF, 4), plain_isqrt(0x7FFFFFFF, 4));
    // Tolerance 0 runs until the quotient is no longer below the divisor. The result can exceed
    // the root: for 99 the divisors go 15, 10, 9, and 99 / 9 returns 11.
    for (int32_t a : {99, 1000, 65535, 1 << 30}) EXPECT_EQ(isqrt32(a, 0), plain_isqrt(a, 0)) << a;
}

TEST(FixedPoint, CountDown) {
    struct Row {
        int16_t counter, answer, after;
    };
    // The answer is 1 while the lowered counter is still above 0. A counter at 0 or below ends at
    // 0, so -32768 is raised; lowering it would wrap to 32767.
    const Row rows[] = {{2, 1, 1}, {1, 0, 0}, {0, 0, 0}, {-5, 0, 0}, {-32768, 0, 0}, {32767, 1, 32766}};
    for (const Row& r : rows) {
        int16_t c = r.counter;
        EXPECT_EQ(count_down(&c), r.answer) << r.counter;
        EXPECT_EQ(c, r.after) << r.counter;
    }
}

TEST(FixedPoint, Distances) {
    const LVec3 o{0, 0, 0}, p{-300, 400, 0}, q{1000, -1000, 1000}, far{INT32_MIN, 0, 0};
    const Vec3 v{3, 4, 12}, big{-32768, -32768, -32768};
    // The approximate lengths equal the larger side plus a quarter and an eighth of the smaller,
    // both cut to whole numbers: 400 + 75 + 37 = 512, where the true length is 500. In three
    // dimensions the step is applied twice: 1000 + 250 + 125 = 1375, then 1375 + 250 + 125 = 1750.
    // vec2_length takes a real root, but of a sum capped at 0x7FFFFFFF: 2 * 32768 * 32768 is 2^31,
    // so 46340 comes out.
    const Case cases[] = {
        {"fx_approx_len2(3, 4): small terms shift to 0", [] { return fx_approx_len2(3, 4); }, 4},
        {"fx_approx_len2(300, 400)", [] { return fx_approx_len2(300, 400); }, 512},
        {"fx_approx_len2(400, 300)", [] { return fx_approx_len2(400, 300); }, 512},
        {"fx_approx_len2(0, 77)", [] { return fx_approx_len2(0, 77); }, 77},
        {"fx_dist2d((-300, 400), 0)", [&] { return fx_dist2d(&p, &o); }, 512},
        {"fx_dist3d(q, 0)", [&] { return fx_dist3d(&q, &o); }, 1750},
        {"fx_dist2d(INT32_MIN x, 0): magnitude unsigned", [&] { return fx_dist2d(&far, &o); }, INT32_MIN},
        {"vec2_length(300, 400)", [] { return vec2_length(300, 400); }, 500},
        {"vec2_length(-32768, -32768): sum saturates", [] { return vec2_length(-32768, -32768); }, 46340},
        {"vec3_length(3, 4, 12)", [&] { return vec3_length(&v); }, 13},
        {"vec3_length(-32768 x3): sum saturates", [&] { return vec3_length(&big); }, 46340},
    };
    run(cases, std::size(cases));
}

TEST(FixedPoint, Trigonometry) {
    // The tables advance in steps of 16, so 4096 steps make a turn; 30 degrees is 341.33 steps and
    // is cut to 341. fx_atan2 counts from the positive axis of its first argument, fx_atan2_long
    // from that of its second, with a positive first argument at 0xC000. For (-2^30, 2^30 - 1) the
    // ratio index is 511; entry 511 taken from 1024 leaves 513 steps, and 513 * 16 is 0x2010.
    const Case cases[] = {
        {"fx_cos(0)", [] { return fx_cos(0); }, 16384},
        {"fx_cos(0x4000)", [] { return fx_cos(0x4000); }, 0},
        {"fx_cos(0x8000)", [] { return fx_cos(0x8000); }, -16384},
        {"fx_cos(0xC000)", [] { return fx_cos(0xC000); }, 0},
        {"fx_sin(0x4000)", [] { return fx_sin(0x4000); }, 16384},
        {"fx_sin(0xC000)", [] { return fx_sin(0xC000); }, -16384},
        {"fx_cos(16): floor of the table value", [] { return fx_cos(16); }, 16383},
        {"fx_cos(15): steps of 16, no interpolation", [] { return fx_cos(15); }, 16384},
        {"fx_cos(-16) folds onto fx_cos(16)", [] { return fx_cos(uint16_t(-16)); }, 16383},
        {"mul_cos(1000, 0x8000)", [] { return mul_cos(1000, 0x8000); }, -1000},
        {"mul_sin(-1000, 0x4000)", [] { return mul_sin(-1000, 0x4000); }, -1000},
        {"mul_sin(1, 0xC000): arithmetic shift", [] { return mul_sin(1, 0xC000); }, -1},
        {"fx_asin(16384)", [] { return fx_asin(16384); }, 0x4000},
        {"fx_asin(-16384)", [] { return fx_asin(-16384); }, -0x4000},
        {"fx_asin(0)", [] { return fx_asin(0); }, 0},
        {"fx_asin(-1): 4096 - 0 wraps to 0", [] { return fx_asin(-1); }, 0},
        {"fx_asin(8192): 30 degrees", [] { return fx_asin(8192); }, 341 * 16},
        {"fx_asin(32767): end of the table", [] { return fx_asin(32767); }, 0x4000},
        {"fx_acos(0)", [] { return fx_acos(0); }, 0x4000},
        {"fx_acos(16384)", [] { return fx_acos(16384); }, 0},
        {"fx_acos(-16384)", [] { return fx_acos(-16384); }, int16_t(0x8000)},
        {"fx_acos(8192): 60 degrees", [] { return fx_acos(8192); }, 682 * 16},
        {"fx_atan2(0, 0)", [] { return fx_atan2(0, 0); }, 0},
        {"fx_atan2(5, 5)", [] { return fx_atan2(5, 5); }, 0x2000},
        {"fx_atan2(0, 5)", [] { return fx_atan2(0, 5); }, 0x4000},
        {"fx_atan2(-5, 0)", [] { return fx_atan2(-5, 0); }, 0x8000},
        {"fx_atan2(0, -5)", [] { return fx_atan2(0, -5); }, 0xC000},
        {"fx_atan2(-5, -5)", [] { return fx_atan2(-5, -5); }, 0xA000},
        {"fx_atan2(5, -5)", [] { return fx_atan2(5, -5); }, 0xE000},
        {"fx_atan2(512, 1): table entry 1", [] { return fx_atan2(512, 1); }, 16},
        {"fx_atan2(1, 512): 0x400 - entry 1", [] { return fx_atan2(1, 512); }, (0x400 - 1) * 16},
        {"fx_atan2(-32768, 1)", [] { return fx_atan2(-32768, 1); }, 0x8000},
        {"fx_atan2(32767, -1): 0x1000 wraps to 0", [] { return fx_atan2(32767, -1); }, 0},
        {"fx_atan_table(511)", [] { return fx_atan_table(511); }, 511},
        {"fx_atan2_long(0, 0)", [] { return fx_atan2_long(0, 0); }, 0},
        {"fx_atan2_long(0, 9): heading 0 along +y", [] { return fx_atan2_long(0, 9); }, 0},
        {"fx_atan2_long(9, 0): +x is 0xC000", [] { return fx_atan2_long(9, 0); }, 0xC000},
        {"fx_atan2_long(0, -9)", [] { return fx_atan2_long(0, -9); }, 0x8000},
        {"fx_atan2_long(-7, 0): -x is 0x4000", [] { return fx_atan2_long(-7, 0); }, 0x4000},
        {"fx_atan2_long(-9, 9)", [] { return fx_atan2_long(-9, 9); }, 0x2000},
        {"fx_atan2_long(INT32_MIN, 0)", [] { return fx_atan2_long(INT32_MIN, 0); }, 0x4000},
        // The index (2^22 << 9) / 2^23 = 256 needs more than 32 bits on the way.
        {"fx_atan2_long(2^22, 2^23): wide index", [] { return fx_atan2_long(1 << 22, 1 << 23); },
         65536 - 302 * 16},
        {"fx_atan2_long(-2^30, 2^30 - 1)", [] { return fx_atan2_long(-(1 << 30), (1 << 30) - 1); }, 0x2000 + 16},
    };
    run(cases, std::size(cases));
}

TEST(FixedPoint, VectorsInPlace) {
    Vec3 v{32767, -32768, 100};
    const Vec3 one{1, 1, -1};
    EXPECT_EQ(vec3_add(&v, &one), &v);
    EXPECT_EQ(v.x, -32768);  // wraps
    EXPECT_EQ(v.y, -32767);
    EXPECT_EQ(v.z, 99);
    vec3_sub(&v, &one);
    EXPECT_EQ(v.x, 32767);
    EXPECT_EQ(v.y, -32768);
    EXPECT_EQ(v.z, 100);
    vec3_negate(&v);
    EXPECT_EQ(v.x, -32767);
    EXPECT_EQ(v.y, -32768);  // -(-32768) wraps to itself
    EXPECT_EQ(v.z, -100);

    Vec3 s{16384, -16384, 3};
    // 16384 is the unit, so 3 * 8192 >> 14 is 1.5 cut to 1.
    vec3_scale(&s, 8192);  // one half
    EXPECT_EQ(s.x, 8192);
    EXPECT_EQ(s.y, -8192);
    EXPECT_EQ(s.z, 1);

    Vec3 m{0, 5, -5};
    vec3_muldiv(&m, 3, 0);  // by 0: saturated, 0 for 0
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 32767);
    EXPECT_EQ(m.z, -32768);
    Vec3 m2{100, -100, 7};
    vec3_muldiv(&m2, 3, 7);
    EXPECT_EQ(m2.x, 42);
    EXPECT_EQ(m2.y, -42);
    EXPECT_EQ(m2.z, 3);

    const LVec3 big{0x12345678, -1, 0x00018000};
    Vec3 low{};
    // The conversion keeps the low 16 bits and does not saturate, so 0x00018000 even changes sign.
    // Callers need values that already fit.
    vec3_from_lvec3(&low, &big);
    EXPECT_EQ(low.x, 0x5678);
    EXPECT_EQ(low.y, -1);
    EXPECT_EQ(low.z, int16_t(0x8000));

    const Vec3 a{100, 200, 300}, b{-7, 8, 9};
    EXPECT_EQ(r3_dot3(&a, &b), -700 + 1600 + 2700);
    const Vec3 c{-32768, -32768, -32768};
    EXPECT_EQ(r3_dot3(&c, &c), int32_t(uint32_t(3u) << 30));  // wraps in 32 bits

    Vec3 r{16384, 0, 7};
    EXPECT_EQ(vec2_rotate(&r, 0x4000), &r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 16384);
    EXPECT_EQ(r.z, 7);
    Vec3 r2{30000, 30000, 0};
    // In y both products are 30000 * 11585; their sum 695100000 shifted right by 14 is 42425,
    // which reads as -23111 in 16 bits. In x the two products cancel.
    vec2_rotate(&r2, 0x2000);  // the two products summed in 32 bits
    EXPECT_EQ(r2.x, 0);
    EXPECT_EQ(r2.y, 42425 - 65536);  // 16-bit result of the 32-bit sum
}

TEST(FixedPoint, LongVectors) {
    LVec3 p{0x7FFFFFFF, -5, 10};
    const LVec3 one{1, 1, 1};
    lvec3_add(&p, &one);
    EXPECT_EQ(p.x, INT32_MIN);
    lvec3_sub(&p, &one);
    EXPECT_EQ(p.x, 0x7FFFFFFF);
    const Vec3 w{-1, 2, -32768};
    lvec3_add_vec3(&p, &w);  // sign-extended
    EXPECT_EQ(p.x, 0x7FFFFFFE);
    EXPECT_EQ(p.y, -3);
    EXPECT_EQ(p.z, 10 - 32768);
    lvec3_sub_vec3(&p, &w);
    EXPECT_EQ(p.z, 10);
    LVec3 e{};
    lvec3_from_vec3(&e, &w);
    EXPECT_EQ(e.x, -1);
    EXPECT_EQ(e.z, -32768);

    // Moving 1000 along heading 90 degrees: toward -x.
    LVec3 m{0, 0, 0};
    const Angles west{0, 0, 0x4000};
    lvec3_move(&m, &west, 1000);
    EXPECT_EQ(m.x, -1000);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.z, 0);
    const Angles up{0x4000, 0, 0};
    lvec3_move(&m, &up, 1000);
    EXPECT_EQ(m.z, 1000);
}

TEST(FixedPoint, TimedVectorsUseTheScale) {
    // The clock is global, so it is reset first to get a known scale, and again at the end to keep
    // the doubled one from later tests.
    time_reset();
    time_set_rate(256);
    time_update(512);  // scale 512: twice a nominal frame
    ASSERT_EQ(time_scale(), 512);
    LVec3 p{0, 0, 0};
    const Vec3 v{100, -100, 3};
    lvec3_add_timed(&p, &v);
    // A scale of 256 is one nominal frame, so 100 * 512 / 256 = 200. The subtraction under the
    // same scale brings the position back to 0 for the move below.
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, -200);
    EXPECT_EQ(p.z, 6);
    lvec3_sub_timed(&p, &v);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 0);
    const Angles north{0, 0, 0};
    lvec3_move_timed(&p, &north, 1000);
    EXPECT_EQ(p.y, 2000);
    time_reset();
}

TEST(FixedPoint, Directions) {
    struct Row {
        const char* label;
        Angles a;
        Vec3 expected;
    };
    // Angles are given as pitch, roll, heading. At 45 degrees the exact component is 11585.24:
    // rounding down gives 11585 upward but -11586 downward. At pitch 90 degrees the horizontal
    // share is 0, so the heading 0x1000 leaves no trace.
    const Row rows[] = {
        {"heading 0: +y", {0, 0, 0}, {0, 16384, 0}},
        {"heading 90: -x", {0, 0, 0x4000}, {-16384, 0, 0}},
        {"heading 180: -y", {0, 0, int16_t(0x8000)}, {0, -16384, 0}},
        {"heading 270: +x", {0, 0, int16_t(0xC000)}, {16384, 0, 0}},
        {"roll does not move the direction", {0, 0x1234, 0x4000}, {-16384, 0, 0}},
        {"pitch 45 at heading 90", {0x2000, 0, 0x4000}, {-11585, 0, 11585}},
        {"pitch 90: straight up", {0x4000, 0, 0x1000}, {0, 0, 16384}},
        {"pitch -45 at heading 0", {-0x2000, 0, 0}, {0, 11585, -11586}},
    };
    for (const Row& r : rows) {
        Vec3 out{};
        EXPECT_EQ(vec3_from_angles(&out, &r.a), &out) << r.label;
        EXPECT_EQ(out.x, r.expected.x) << r.label;
        EXPECT_EQ(out.y, r.expected.y) << r.label;
        EXPECT_EQ(out.z, r.expected.z) << r.label;
    }
}

TEST(FixedPoint, HeadingConventionRoundTrips) {
    // The direction of an angle record and the angles of that direction
    // agree within the table steps, all round the turn and up and down.
    std::vector<int> headings = {0x4000, 0x8000, 0xC000};
    // The stride of 97 meets no quarter turn but 0, so the other three are listed by hand; without
    // them the tight pitch check below would run for heading 0 alone.
    for (int h = 0; h < 65536; h += 97) headings.push_back(h);
    for (int h : headings) {
        // The pitches stay short of 90 degrees (0x4000), where the horizontal part becomes 0 and
        // no heading could be read back.
        for (int p : {-0x3000, -0x1000, 0, 0x800, 0x2C00}) {
            const Angles a{int16_t(p), 0, int16_t(h)};
            Vec3 v{};
            vec3_from_angles(&v, &a);
            Angles back{0, 0x55, 0};
            angles_of_vector(&back, &v);
            // The difference is taken modulo a full turn: heading 65528 read back as 0 has to
            // count as 8 apart, not 65528. The allowance of 48 is three table steps of 16.
            EXPECT_LE(std::abs(int16_t(uint16_t(back.heading - h))), 48) << h << " " << p;
            // The pitch sees the approximate horizontal length (3 % under to
            // 7 % over the true one): tight where that is exact (along an
            // axis), else within the elevations of those two lengths.
            if (h % 0x4000 == 0) {
                EXPECT_LE(std::abs(int16_t(uint16_t(back.pitch - p))), 48) << h << " " << p;
            } else {
                // The factors lie a little outside the length error. A length taken too long
                // flattens the pitch, one taken too short steepens it; 32768 / pi turns radians
                // into angle units.
                long double flat = std::hypot((long double)v.x, (long double)v.y);
                long double lo = std::atan2((long double)v.z, flat * 1.08L) * 32768.0L / 3.14159265358979L;
                long double hi = std::atan2((long double)v.z, flat * 0.96L) * 32768.0L / 3.14159265358979L;
                // Below the horizon the longer length gives the less negative angle, so the bounds
                // change places.
                if (lo > hi) std::swap(lo, hi);
                EXPECT_GE(back.pitch, lo - 48) << h << " " << p;
                EXPECT_LE(back.pitch, hi + 48) << h << " " << p;
            }
            EXPECT_EQ(back.roll, 0x55);  // not written

            // The same from positions: origin to origin + direction.
            const LVec3 origin{100000, -200000, 5000};
            LVec3 target = origin;
            // The direction is added to the 32-bit position without loss, so target minus origin
            // is v again and the angles must match exactly, with no allowance.
            lvec3_add_vec3(&target, &v);
            Angles between{0, 0x66, 0};
            int32_t d = angles_between(&between, &target, &origin);
            EXPECT_EQ(between.heading, back.heading) << h;
            EXPECT_EQ(between.pitch, back.pitch) << h;
            EXPECT_EQ(between.roll, 0x66);
            EXPECT_EQ(d, int32_t(fx_approx_len2(uint32_t(std::abs(v.x)), uint32_t(std::abs(v.y)))));
            EXPECT_EQ(heading_between(&target, &origin), between.heading);
            EXPECT_EQ(pitch_between(&target, &origin), between.pitch);
        }
    }
}

TEST(FixedPoint, AnglesBetweenPositions) {
    // Height equals horizontal distance for above and below, hence 45 degrees, and the returned
    // 1000 leaves the height out. far_x needs more than 16 bits: its low word alone, 37856, would
    // read as negative and turn the heading round.
    const LVec3 origin{0, 0, 0}, above{0, 1000, 1000}, below{-1000, 0, -1000}, far_x{300000, 0, 0};
    Angles a{};
    EXPECT_EQ(angles_between(&a, &above, &origin), 1000);
    EXPECT_EQ(a.heading, 0);
    EXPECT_EQ(a.pitch, 0x2000);  // 45 degrees up
    EXPECT_EQ(angles_between(&a, &below, &origin), 1000);
    EXPECT_EQ(a.heading, 0x4000);
    EXPECT_EQ(a.pitch, -0x2000);
    EXPECT_EQ(heading_between(&far_x, &origin), int16_t(0xC000));
    EXPECT_EQ(pitch_between(&far_x, &origin), 0);
}

TEST(FixedPoint, ScaleAndInterpolation) {
    int16_t shift = 0;
    EXPECT_EQ(normalize_shift(100001, &shift), 25000);
    EXPECT_EQ(shift, 2);
    EXPECT_EQ(fx_norm_shift, 2);
    EXPECT_EQ(denormalize_shift(25000), 100000);
    // shift still holds 2 from the call above and receives 2 more, while fx_norm_shift starts
    // over, so a caller has to zero its own word first. The magnitude is what gets shifted:
    // -100001 >> 2 would give -25001.
    EXPECT_EQ(normalize_shift(-100001, &shift), -25000);
    EXPECT_EQ(shift, 4);  // counted into the word
    EXPECT_EQ(denormalize_shift(-25000), -100000);
    EXPECT_EQ(normalize_shift(0x7FFF, nullptr), 0x7FFF);
    EXPECT_EQ(fx_norm_shift, 0);
    // The magnitude 2^31 needs 17 shifts to reach 16384; after 16 it would be 32768, one too
    // large.
    EXPECT_EQ(normalize_shift(INT32_MIN, nullptr), -16384);
    EXPECT_EQ(fx_norm_shift, 17);

    // The difference is normalised before the division: 100001 becomes 25000 with shift 2, 25000 /
    // 3 is 8333, and 8333 << 2 is 33332. With n = 0 the quotient saturates at 32767 and is added
    // to the start.
    const Case cases[] = {
        {"lerp32(0, 100000, 1, 2)", [] { return lerp32(0, 100000, 1, 2); }, 50000},
        {"lerp32(0, 100001, 1, 3): low bits lost", [] { return lerp32(0, 100001, 1, 3); }, 33332},
        {"lerp32(10, 20, 3, 10)", [] { return lerp32(10, 20, 3, 10); }, 13},
        {"lerp32(20, 10, 3, 10)", [] { return lerp32(20, 10, 3, 10); }, 17},
        {"lerp32(5, 9, 2, 0): n = 0 saturates", [] { return lerp32(5, 9, 2, 0); }, 5 + 32767},
        {"lerp32(5, 5, 0, 0): 0 / 0", [] { return lerp32(5, 5, 0, 0); }, 5},
    };
    run(cases, std::size(cases));
}

TEST(FixedPoint, RandomBelowNeverNegative) {
    // The draw stays below 2^30, so for ranges above 0x40000000 the modulo changes nothing and the
    // upper part of the range does not come up.
    const int32_t ranges[] = {1, 2, 7, 41, 1000, 65536, 0x40000000, 0x40000001, 0x7FFFFFFF};
    for (int32_t n : ranges) {
        for (int k = 0; k < 500; ++k) {
            int32_t r = random_below(n);
            ASSERT_GE(r, 0) << n;
            ASSERT_LT(r, n) << n;
        }
    }
    // A range of 0 or less gives 0.
    for (int32_t n : {0, -1, -100, INT32_MIN}) EXPECT_EQ(random_below(n), 0) << n;
}

TEST(FixedPoint, Random32IsTwoDrawsLowFirst) {
    // The generator state is the table plus two indexes. All three are put back before a replay,
    // or random32 would continue with later draws.
    uint16_t saved[56];
    std::memcpy(saved, random_table, sizeof saved);
    uint16_t si = random_i, sj = random_j;
    uint32_t low = random16(), high = random16();
    std::memcpy(random_table, saved, sizeof saved);
    random_i = si;
    random_j = sj;
    EXPECT_EQ(random32(), (high << 16) | low);
    // random_below is that value with its top two bits cleared, modulo n.
    std::memcpy(random_table, saved, sizeof saved);
    random_i = si;
    random_j = sj;
    EXPECT_EQ(random_below(1000003), int32_t((((high << 16) | low) & 0x3FFFFFFFu) % 1000003u));
}

TEST(FixedPoint, SmallOperations) {
    uint8_t area[10];
    std::memset(area, 0xAB, sizeof area);
    zero_fill(area + 2, 5);
    EXPECT_EQ(area[1], 0xAB);
    for (int i = 2; i < 7; ++i) EXPECT_EQ(area[i], 0) << i;
    EXPECT_EQ(area[7], 0xAB);
    int16_t a = 3, b = -4;
    swap_words(&a, &b);
    EXPECT_EQ(a, -4);
    EXPECT_EQ(b, 3);
    struct Row {
        int16_t v;
        const char* text;
    };
    // -32768 has no positive counterpart in 16 bits, so this row fails if the sign is simply
    // flipped in an int16_t.
    const Row rows[] = {{0, "0"}, {7, "7"}, {12345, "12345"}, {-1, "-1"}, {32767, "32767"}, {-32768, "-32768"}};
    for (const Row& r : rows) EXPECT_STREQ(int_to_text(r.v), r.text) << r.v;
    const char* first = int_to_text(5);
    // Overwrites the text that first points to, so a caller must use or copy a result before
    // converting again.
    int_to_text(6);
    EXPECT_STREQ(first, "6");  // one static buffer
}

} // namespace
