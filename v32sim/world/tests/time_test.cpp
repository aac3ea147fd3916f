/*
 * Checks the frame time arithmetic: how elapsed ticks become a scale in 256ths, and how values,
 * counters and velocities are stepped by that scale. The scale is state shared by the whole
 * program, so the tests run tables of rows and put each row's scale in place through set_scale
 * before the call under test. Dithered results also depend on the random generator, whose state is
 * saved and restored where a test has to predict a draw. Every test leaves through time_reset,
 * which puts the scale back to 256 for the next one.
 */
#include "v32sim/world/time.h"

#include "v32sim/world/random.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes a copy of the generator's whole state where it is declared: the table and both indices.
// After restore the next random16 repeats the draw made since then.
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

// At rate 256 the formula ticks * 256 / rate gives the ticks themselves, so s ticks make scale s.
// This holds only for 32 to 512, the clamps. A failed ASSERT_EQ leaves this helper alone, not the
// calling test.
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
    const Row rows[] = {{300, 1}, {384, 1}, {38, 5}, {511, 77}, {300, -1}, {33, -1000}, {512, 32767}};
    for (const Row& r : rows) {
        set_scale(r.scale);
        for (int k = 0; k < 200; ++k) {
            SavedRandom before;
            // The byte is drawn ahead and the state put back, so time_scale_dither meets the same
            // one. For 300 * 1 the low byte is 44: a drawn byte of 0 to 43 gives 2, any other
            // gives 1.
            uint8_t byte = uint8_t(random16() & 0xFF);
            before.restore();
            // The rounding works on the magnitude and the sign returns at the end, so -1 at scale
            // 300 gives -1 or -2, rounding away from zero.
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
        // With 20000 draws the standard deviation is at most 0.0035, at a chance of one half, so
        // 0.02 leaves more than five of them.
        EXPECT_NEAR(double(up) / n, r.chance, 0.02) << r.scale;
    }
    time_reset();
}

TEST(FrameTime, DitherWithoutAFractionDrawsNothing) {
    set_scale(256);
    // The index tells whether a number was drawn. A scale of 256 or 512 makes every product a
    // multiple of 256, so there is no fraction to round and the random sequence must not move.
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

TEST(FrameTime, ScaledValues) {
    struct Row {
        int16_t scale, v, want;
    };
    const Row rows[] = {
        {512, 200, 400},
        {512, 32000, 32767},    // saturated
        {512, -32000, -32767},
        {256, -32768, -32767},
        {38, 100, 14},          // 3800 / 256 = 14.8
        {38, -100, -15},        // an arithmetic shift: toward minus infinity
        {38, -1, -1},
        {32, 7, 0},
        {256, 1234, 1234},
    };
    for (const Row& r : rows) {
        set_scale(r.scale);
        EXPECT_EQ(time_scale_value(r.v), r.want) << r.scale << " " << r.v;
    }
    time_reset();
}

TEST(FrameTime, ScaledLongValues) {
    // From 16000 up the product is taken whole, with no draw.
    struct Row {
        int16_t scale;
        int32_t v, want;
    };
    // The bounds are symmetric: 0x3FFFFFFF doubled still fits, 0x40000000 doubled is 0x80000000
    // and is held at 0x7FFFFFFF. INT32_MIN has a magnitude of 2^31, which no int32_t holds, yet at
    // scale 32 it must come out as exactly an eighth.
    const Row rows[] = {
        {512, 16000, 32000},
        {512, -16000, -32000},
        {300, 16001, 18751},             // 4,800,300 / 256 = 18,751.2: no rounding up
        {300, -16001, -18751},           // toward zero, the sign restored
        {38, 100000, 14843},
        {512, 0x7FFFFFFF, 0x7FFFFFFF},   // saturated
        {512, 0x40000000, 0x7FFFFFFF},
        {512, 0x3FFFFFFF, 0x7FFFFFFE},
        {512, INT32_MIN, -0x7FFFFFFF},
        {32, INT32_MIN, -0x10000000},
    };
    for (const Row& r : rows) {
        set_scale(r.scale);
        uint16_t j = random_j;
        EXPECT_EQ(time_scale_long(r.v), r.want) << r.scale << " " << r.v;
        EXPECT_EQ(random_j, j) << "drew at " << r.v;
    }
    // Below 16000 it is the dither itself: the same answer from the same
    // random state, and the same draw.
    const Row small[] = {{300, 15999, 0}, {300, -15999, 0}, {38, 7, 0}, {511, -1, 0}, {256, 100, 0}};
    for (const Row& r : small) {
        set_scale(r.scale);
        for (int k = 0; k < 50; ++k) {
            SavedRandom before;
            // The dither runs first and its end state is kept; then the start state is restored
            // for time_scale_long. Equal indices at the end mean equally many draws, which is none
            // for 100 at scale 256.
            int16_t want = time_scale_dither(int16_t(r.v));
            SavedRandom after;
            before.restore();
            EXPECT_EQ(time_scale_long(r.v), want) << r.scale << " " << r.v;
            EXPECT_EQ(random_j, after.j);
        }
    }
    time_reset();
}

TEST(FrameTime, Counters) {
    struct Row {
        const char* label;
        int16_t scale;
        int16_t start, want, answer;
    };
    // The scale itself is the step: 100 - 38 = 62. From -32768 a plain 16-bit subtraction of 512
    // would wrap to 32256, so the 0 expected there shows that the counter cannot jump back up.
    const Row down[] = {
        {"lowered", 38, 100, 62, 62},
        {"held at 0", 38, 20, 0, 0},
        {"at 0", 38, 0, 0, 0},
        {"below 0 at the start", 512, -5, 0, 0},
        {"the least", 512, -32768, 0, 0},
    };
    for (const Row& r : down) {
        set_scale(r.scale);
        int16_t c = r.start;
        EXPECT_EQ(time_count_down(&c), r.answer) << r.label;
        EXPECT_EQ(c, r.want) << r.label;
    }
    const Row up[] = {
        {"raised", 38, 100, 138, 0},
        {"wraps at 16 bits", 512, 32767, -32257, 0},
    };
    for (const Row& r : up) {
        set_scale(r.scale);
        int16_t c = r.start;
        time_count_up(&c);
        EXPECT_EQ(c, r.want) << r.label;
    }
    struct LongRow {
        const char* label;
        int16_t scale;
        int32_t start, want;
        int16_t answer;
    };
    // Unlike the 16-bit form, which answers with the new count, this one answers 1 once the
    // counter is at 0, and again on a call that finds it there already.
    const LongRow down_long[] = {
        {"lowered", 512, 13000, 12488, 0},
        {"lowered to 1", 38, 39, 1, 0},
        {"reaches 0", 38, 38, 0, 1},
        {"passes 0", 38, 10, 0, 1},
        {"at 0", 38, 0, 0, 1},
        {"the least", 512, INT32_MIN, 0, 1},
        {"above 16 bits", 256, 100000, 99744, 0},
    };
    for (const LongRow& r : down_long) {
        set_scale(r.scale);
        int32_t c = r.start;
        EXPECT_EQ(time_count_down_long(&c), r.answer) << r.label;
        EXPECT_EQ(c, r.want) << r.label;
    }
    const LongRow up_long[] = {
        {"raised past 16 bits", 512, 65400, 65912, 0},
        {"wraps at 32 bits", 256, 0x7FFFFFFF, INT32_MIN + 255, 0},
    };
    for (const LongRow& r : up_long) {
        set_scale(r.scale);
        int32_t c = r.start;
        time_count_up_long(&c);
        EXPECT_EQ(c, r.want) << r.label;
    }
    time_reset();
}

TEST(FrameTime, VelocityAndItsFraction) {
    struct Row {
        int16_t scale, value;
        int16_t want_value, want_fraction;
    };
    // The fraction is four times the low byte of |p|, at most 1020, so 1023 appears only with a
    // value held at the bound. At scale 300, -1 gives p = -300: the shift makes -2, and 4 * 44
    // makes -176.
    const Row rows[] = {
        {38, 100, 14, 864},       // 3800 = 14 * 256 + 216; 4 * 216
        {38, -100, -15, -864},    // the shift rounds down, the fraction is |p|'s
        {256, 1000, 1000, 0},
        {256, -1, -1, 0},
        {300, 1, 1, 176},
        {300, -1, -2, -176},
        {512, 16383, 32766, 0},
        {512, 16384, 32767, 1023},    // 32768: held at the bound
        {512, 32767, 32767, 1023},
        {512, -16384, -32767, -1023},  // -32768 is past -32767 too
        {512, -32768, -32767, -1023},
        {32, 0, 0, 0},
    };
    for (const Row& r : rows) {
        set_scale(r.scale);
        // The odd start value of f shows that the fraction is written even when it is 0.
        int16_t v = r.value, f = 12345;
        time_scale_velocity(&v, &f);
        EXPECT_EQ(v, r.want_value) << r.scale << " " << r.value;
        EXPECT_EQ(f, r.want_fraction) << r.scale << " " << r.value;
    }
    time_reset();
}

} // namespace
