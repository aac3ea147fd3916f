/*
 * The tests check straight-line interpolation in 16.16 fixed point, where a whole part and a
 * 16-bit fraction form one running value. lerp_setup takes two end points and returns the value at
 * the first one given; lerp_eval moves the stepper to an index, clamped to the ends, and returns
 * the whole part. The stepper keeps its position between calls, so the tests also walk it
 * backwards.
 */
#include "v32sim/world/lerp.h"

#include <gtest/gtest.h>

namespace {

TEST(Lerp, SliderToLevel) {
    LerpStepper s{};
    EXPECT_EQ(lerp_setup(&s, 0, 0, 62, 255), 0);
    EXPECT_EQ(s.step, 269543);
    EXPECT_EQ(s.value.fraction, 7399);  // the low word of the step
    EXPECT_EQ(s.first, 0);
    EXPECT_EQ(s.last, 62);
    EXPECT_EQ(lerp_eval(&s, 31), 127);
    // 62 * 269543 is 16711666, 14 short of 255 * 65536 because the step is truncated. The starting
    // fraction of 7399 covers the gap; without it the end would read 254.
    EXPECT_EQ(lerp_eval(&s, 62), 255);
    EXPECT_EQ(lerp_eval(&s, 100), 255);  // clamped to 62
    EXPECT_EQ(s.current, 62);
    EXPECT_EQ(lerp_eval(&s, 0), 0);      // back again, exactly
    EXPECT_EQ(s.value.fraction, 7399);
    EXPECT_EQ(lerp_eval(&s, -4), 0);
}

TEST(Lerp, EveryIndexOnTheLine) {
    // The value at index x is start + (fraction0 + (x - first) * step) >> 16,
    // whatever order the indices are visited in.
    struct Row {
        const char* label;
        int16_t x0, y0, x1, y1;
        uint16_t fraction;
    };
    const Row rows[] = {
        {"slider 0..62 to 0..255", 0, 0, 62, 255, 7399},
        {"message wait 0..62 to 13..45", 0, 13, 62, 45, 33825},
        {"falling line", 10, 245, 245, 10, 0},
        {"reversed ends: a small step starts at one half", 215, 90, 10, 30, 0x8000},
        {"negative values", -50, -1000, 50, 1001, 655},
    };
    for (const Row& r : rows) {
        LerpStepper s{};
        int16_t at_x0 = lerp_setup(&s, r.x0, r.y0, r.x1, r.y1);
        EXPECT_EQ(at_x0, r.y0) << r.label;
        int16_t first = r.x0 < r.x1 ? r.x0 : r.x1, last = r.x0 < r.x1 ? r.x1 : r.x0;
        int16_t start = r.x0 < r.x1 ? r.y0 : r.y1, end = r.x0 < r.x1 ? r.y1 : r.y0;
        int64_t step = (int64_t(end - start) << 16) / (last - first);
        EXPECT_EQ(s.step, step) << r.label;
        // Walk every index up, then down, against the formula.
        LerpStepper w{};
        lerp_setup(&w, r.x0, r.y0, r.x1, r.y1);
        // Reversed ends still count from the lower index, so the stepper is moved there before its
        // starting fraction is read.
        lerp_eval(&w, first);
        uint16_t frac0 = w.value.fraction;
        EXPECT_EQ(frac0, r.fraction) << r.label;
        for (int pass = 0; pass < 2; ++pass) {
            for (int k = 0; k <= last - first; ++k) {
                int x = pass == 0 ? first + k : last - k;
                // start may be negative, hence a multiplication instead of a left shift, in 64
                // bits so that no row can overflow.
                int64_t exact = (int64_t(start) * 65536 + frac0 + int64_t(x - first) * step) >> 16;
                ASSERT_EQ(lerp_eval(&w, int16_t(x)), int16_t(exact)) << r.label << " at " << x;
            }
        }
    }
}

TEST(Lerp, ZeroCountLine) {
    LerpStepper s{};
    // Both ends share index 5, so there is nothing to divide by: the first value, 7, holds
    // everywhere and 100 is ignored.
    EXPECT_EQ(lerp_setup(&s, 5, 7, 5, 100), 7);
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.value.fraction, 0);
    EXPECT_EQ(lerp_eval(&s, 9), 7);
    EXPECT_EQ(lerp_eval(&s, -9), 7);
}

TEST(Lerp, SetupStep) {
    struct Row {
        int16_t start, end, count;
        int16_t answer;
        int32_t step;
        uint16_t fraction;
    };
    const Row rows[] = {
        {0, 255, 62, 1, 269543, 7399},
        {0, 3, 10, 1, 19660, 0x8000},       // below one half: starts at one half
        {0, 1, 2, 1, 0x8000, 0x8000},       // exactly one half: its own low word
        {100, 0, 4, 1, -25 * 65536, 0},     // |step| low word 0
        {0, -3, 2, 1, -98304, 0x8000},      // |step| = 1.5: low word of |step|
        {5, 9, 0, 0, 0, 0},
        {5, 9, -3, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // The junk fraction 0x1234 shows that setup overwrites it, even when the count is zero or
        // negative.
        Fixed16 v{0x1234, r.start};
        // On entry step carries the end value in its high word; on return it holds the step. For 0
        // to -3 in 2 counts, -196608 goes in and -98304 comes out.
        int32_t step = int32_t(uint32_t(uint16_t(r.end)) << 16);
        EXPECT_EQ(lerp_setup_step(&v, &step, r.count), r.answer) << r.start << " " << r.end << " " << r.count;
        EXPECT_EQ(step, r.step) << r.start << " " << r.end << " " << r.count;
        EXPECT_EQ(v.fraction, r.fraction) << r.start << " " << r.end << " " << r.count;
        EXPECT_EQ(v.whole, r.start);
    }
}

} // namespace
