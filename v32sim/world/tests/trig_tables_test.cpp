// The four tables entry by entry against the exact values, computed here
// apart from the generator: the cosine directly, the inverse tables through
// the forward functions (entry t is the floor of f(x) exactly when
// f^-1(t) <= x < f^-1(t + 1) on the monotone range), and the points where
// the exact value is an integer by their known values.
#include "v32sim/world/fxmath.h"
#include "v32sim/world/tables/trig_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const long double kPi = 3.141592653589793238462643383279502884L;
long double step_angle(long double t) { return t * kPi / 2048.0L; }  // 4096 steps a turn

// floor(16384 cos(i pi / 2048)) for i of a whole turn, found as the sine
// a quarter turn on (the generator takes the cosine), the integer points by
// value.
int exact_cos(int i) {
    switch (i % 4096) {
    case 0: return 16384;
    case 1024: return 0;
    case 2048: return -16384;
    case 3072: return 0;
    }
    return int(std::floor(16384.0L * std::sin(step_angle(1024 - i % 4096))));
}

TEST(TrigTables, CosineEntryByEntry) {
    ASSERT_EQ(std::size(fx_cos_table), 2049u);
    for (int i = 0; i <= 2048; ++i) ASSERT_EQ(fx_cos_table[i], exact_cos(i)) << i;
    EXPECT_EQ(fx_cos_table[0], 16384);
    EXPECT_EQ(fx_cos_table[1024], 0);
    EXPECT_EQ(fx_cos_table[2048], -16384);
    EXPECT_EQ(fx_cos_table[1], 16383);
    // And through the arccosine: c <= 16384 cos(t) < c + 1 is
    // acos((c + 1) / 16384) < t <= acos(c / 16384).
    for (int i = 1; i < 2048; ++i) {
        if (i == 1024) continue;
        int c = fx_cos_table[i];
        long double t = step_angle(i);
        EXPECT_LE(t, std::acos(c / 16384.0L)) << i;
        EXPECT_LT(std::acos((c + 1) / 16384.0L), t) << i;
    }
}

TEST(TrigTables, ArctangentEntryByEntry) {
    ASSERT_EQ(std::size(fx_atan_tab), 512u);
    for (int i = 0; i < 512; ++i) {
        int t = fx_atan_tab[i];
        ASSERT_GE(t, 0) << i;
        ASSERT_LT(t, 512) << i;
        EXPECT_LE(512.0L * std::tan(step_angle(t)), i) << i;
        EXPECT_LT(i, 512.0L * std::tan(step_angle(t + 1))) << i;
    }
    EXPECT_EQ(fx_atan_tab[0], 0);
    EXPECT_EQ(fx_atan_tab[511], 511);
}

TEST(TrigTables, ArcsineEntryByEntry) {
    ASSERT_EQ(std::size(fx_asin_tab), 513u);
    EXPECT_EQ(fx_asin_tab[0], 0);
    EXPECT_EQ(fx_asin_tab[512], 1024);
    for (int i = 1; i < 512; ++i) {
        int t = fx_asin_tab[i];
        ASSERT_GE(t, 0) << i;
        ASSERT_LT(t, 1024) << i;
        EXPECT_LE(512.0L * std::sin(step_angle(t)), i) << i;
        EXPECT_LT(i, 512.0L * std::sin(step_angle(t + 1))) << i;
    }
}

TEST(TrigTables, ArccosineEntryByEntry) {
    ASSERT_EQ(std::size(fx_acos_tab), 513u);
    EXPECT_EQ(fx_acos_tab[0], 1024);
    EXPECT_EQ(fx_acos_tab[512], 0);
    for (int i = 1; i < 512; ++i) {
        int t = fx_acos_tab[i];
        ASSERT_GE(t, 0) << i;
        ASSERT_LT(t, 1024) << i;
        // acos falls: t <= acos(x) < t + 1 is cos(t) >= x > cos(t + 1).
        EXPECT_GE(512.0L * std::cos(step_angle(t)), i) << i;
        EXPECT_GT(i, 512.0L * std::cos(step_angle(t + 1))) << i;
    }
}

TEST(TrigTables, CosineAndSineOfEveryAngle) {
    // Each function is the floor of the exact value at its 16-unit step.
    for (int a = 0; a < 65536; ++a) {
        int step = a >> 4;
        ASSERT_EQ(fx_cos(uint16_t(a)), exact_cos(step)) << a;
        ASSERT_EQ(fx_sin(uint16_t(a)), exact_cos(step + 3072)) << a;  // sin x = cos(x - 90)
    }
}

TEST(TrigTables, InverseFunctionsAnswerMultiplesOf16) {
    for (int v = -16384; v <= 16384; ++v) {
        int16_t s = fx_asin(int16_t(v));
        ASSERT_EQ(s & 15, 0) << v;
        ASSERT_GE(s, -0x4000) << v;
        ASSERT_LE(s, 0x4000) << v;
        // Within a table step (plus the index step of 32 values) of the
        // exact arcsine.
        long double exact = std::asin(v / 16384.0L) * 32768.0L / kPi;
        ASSERT_LE(std::fabs(s - exact), 16 + 32768.0L / kPi * 0.0625L) << v;
    }
    for (int v = 0; v <= 16384; ++v) {
        int16_t c = fx_acos(int16_t(v));
        ASSERT_EQ(c & 15, 0) << v;
        ASSERT_GE(c, 0) << v;
        ASSERT_LE(c, 0x4000) << v;
    }
}

} // namespace
