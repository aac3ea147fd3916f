/*
 * Checks the frame scale worked out from rate and ticks, and the dithered scaling of values by it,
 * where 256 means one. set_scale brings the shared time state to a chosen scale, and time_reset
 * puts it back to 256 at the end of each test. The dither draws from the shared random generator,
 * so SavedRandom lets a test look at the coming draw and then rewind.
 */
#include "v32sim/game/time.h"

#include "v32sim/game/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The table and both indices are saved together, because the next draw depends on all of them.
struct SavedRandom {
    uint16_t table[56];
    uint16_t i, j;
    SavedRandom() {
        std::memcpy(table, random_table, sizeof table);
        i = random_i;
        j = random_j;
    }
    void restore() const {
        std::memcpy(random_table, table, sizeof table);
        random_i = i;
        random_j = j;
    }
};

// At a rate of 256 the ticks are the scale itself: 300 * 256 / 256 = 300. This holds from 32 to
// 512; beyond that the clamps would fail the assertion.
void set_scale(int16_t s) {
    time_reset();
    time_set_rate(256);
    time_update(s);
    ASSERT_EQ(time_scale(), s);
}

TEST(FrameTime, ComputeScale) {
    struct Row {
        int16_t rate, ticks, scale;
    };
    const Row rows[] = {
        {40, 6, 38},     // 6 * 256 / 40 = 38.4
        {40, 2, 32},     // the lower clamp
        {40, 100, 512},  // the upper clamp
        {40, 10, 64},
        {1, 1, 256},
        {0, 3, 512},     // a rate of 0 saturates, then clamps
        {40, 0, 32},
        {40, -5, 32},
    };
    for (const Row& r : rows) EXPECT_EQ(time_compute_scale(r.rate, r.ticks), r.scale) << r.rate << " " << r.ticks;
    time_reset();
    EXPECT_EQ(time_scale(), 256);
    time_set_rate(40);
    time_update(6);
    EXPECT_EQ(time_scale(), 38);
    time_reset();
    EXPECT_EQ(time_scale(), 256);
}

TEST(FrameTime, DitherRoundsWithTheDrawnByte) {
    // Each result is the product / 256, plus 1 exactly when the low byte of
    // the random16 drawn is below the product's low byte.
    struct Row {
        int16_t scale, v;
    };
    // For 300 and 1 the product is 300: quotient 1, low byte 44. The last row gives 65534, which
    // must stop at 32767.
    const Row rows[] = {{300, 1}, {384, 1}, {38, 5}, {511, 77}, {300, -1}, {33, -1000}, {512, 32767}};
    for (const Row& r : rows) {
        set_scale(r.scale);
        for (int k = 0; k < 200; ++k) {
            SavedRandom before;
            uint8_t byte = uint8_t(random16() & 0xFF);
            before.restore();
            uint32_t p = uint32_t(r.v < 0 ? -r.v : r.v) * uint32_t(r.scale);
            uint32_t want = (p >> 8) + ((p & 0xFF) != 0 && byte < (p & 0xFF) ? 1 : 0);
            if (want > 32767) want = 32767;
            int16_t got = time_scale_dither(r.v);
            ASSERT_EQ(got, r.v < 0 ? -int32_t(want) : int32_t(want)) << r.scale << " " << r.v << " " << k;
        }
    }
    time_reset();
}

TEST(FrameTime, DitherRoundsUpWithTheFractionsProbability) {
    struct Row {
        int16_t scale;
        double chance;  // of rounding 1 * scale / 256 up
    };
    const Row rows[] = {{300, 44 / 256.0}, {384, 0.5}, {500, 244 / 256.0}, {257, 1 / 256.0}};
    for (const Row& r : rows) {
        set_scale(r.scale);
        const int n = 20000;
        int up = 0;
        for (int k = 0; k < n; ++k) {
            int16_t d = time_scale_dither(1);
            ASSERT_TRUE(d == r.scale / 256 || d == r.scale / 256 + 1) << d;
            up += d == r.scale / 256 + 1;
        }
        // With 20,000 draws the standard deviation is at most about 0.0035, so 0.02 leaves ample
        // room.
        EXPECT_NEAR(double(up) / n, r.chance, 0.02) << r.scale;
    }
    time_reset();
}

TEST(FrameTime, DitherWithoutAFractionDrawsNothing) {
    set_scale(256);
    // An unchanged index proves that no random number was drawn when the product's low byte is 0.
    uint16_t j = random_j;
    EXPECT_EQ(time_scale_dither(-300), -300);
    EXPECT_EQ(time_scale_dither(32767), 32767);
    EXPECT_EQ(random_j, j);
    set_scale(512);
    EXPECT_EQ(time_scale_dither(100), 200);
    EXPECT_EQ(time_scale_dither(20000), 32767);    // saturated
    EXPECT_EQ(time_scale_dither(-32768), -32767);  // saturated, sign restored
    EXPECT_EQ(random_j, j);
    time_reset();
}

} // namespace
