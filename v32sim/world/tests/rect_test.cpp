/*
 * The tests cover three rectangle helpers whose treatment of the far edge differs. rect_intersect
 * takes x + width as outside, so rectangles that only touch give a null pointer; rect_contains
 * counts that edge as inside; rect_from_corners includes both corners, so its sizes are one more
 * than the difference.
 */
#include "v32sim/world/rect.h"

#include <gtest/gtest.h>

namespace {

TEST(Rect, Intersect) {
    struct Row {
        const char* label;
        Rect a, b;
        bool empty;
        Rect expected;
    };
    const Row rows[] = {
        {"overlap", {0, 0, 10, 10}, {5, 6, 10, 10}, false, {5, 6, 5, 4}},
        {"inside", {0, 0, 320, 200}, {10, 20, 30, 40}, false, {10, 20, 30, 40}},
        {"touching at the right edge", {0, 0, 10, 10}, {10, 0, 10, 10}, true, {}},
        {"touching at the bottom edge", {0, 0, 10, 10}, {0, 10, 10, 10}, true, {}},
        {"apart", {0, 0, 10, 10}, {50, 50, 1, 1}, true, {}},
        {"zero width", {0, 0, 0, 10}, {0, 0, 10, 10}, true, {}},
        {"negative coordinates", {-20, -20, 30, 30}, {-5, -30, 100, 20}, false, {-5, -20, 15, 10}},
        {"overlap in x only", {0, 0, 10, 10}, {5, 20, 10, 10}, true, {}},
    };
    for (const Row& r : rows) {
        const Rect* got = rect_intersect(&r.a, &r.b);
        if (r.empty) {
            EXPECT_EQ(got, nullptr) << r.label;
            // There is no rectangle to read when the result is null, so the row ends here.
            continue;
        }
        ASSERT_NE(got, nullptr) << r.label;
        EXPECT_EQ(got->x, r.expected.x) << r.label;
        EXPECT_EQ(got->y, r.expected.y) << r.label;
        EXPECT_EQ(got->width, r.expected.width) << r.label;
        EXPECT_EQ(got->height, r.expected.height) << r.label;
        // The same either way round.
        const Rect* other = rect_intersect(&r.b, &r.a);
        ASSERT_NE(other, nullptr) << r.label;
        EXPECT_EQ(other->width, r.expected.width) << r.label;
    }
}

TEST(Rect, ContainsBothFarEdges) {
    // With x 10 and width 5, columns 10 to 15 are inside, six in all, and 16 is the first one out.
    const Rect r{10, 20, 5, 7};
    struct Row {
        int16_t x, y, inside;
    };
    const Row rows[] = {
        {10, 20, 1}, {15, 27, 1}, {15, 20, 1}, {10, 27, 1}, {12, 23, 1},
        {9, 20, 0},  {16, 20, 0}, {10, 19, 0}, {10, 28, 0}, {-10, -20, 0},
    };
    for (const Row& p : rows) EXPECT_EQ(rect_contains(&r, p.x, p.y), p.inside) << p.x << "," << p.y;
}

TEST(Rect, FromCorners) {
    struct Row {
        int16_t x0, y0, x1, y1;
        Rect expected;
    };
    const Row rows[] = {
        {2, 3, 5, 9, {2, 3, 4, 7}},
        {5, 9, 2, 3, {2, 3, 4, 7}},
        {5, 3, 2, 9, {2, 3, 4, 7}},
        {7, 7, 7, 7, {7, 7, 1, 1}},
        {-10, 0, 10, -1, {-10, -1, 21, 2}},
    };
    for (const Row& r : rows) {
        // The corners may come in any order. From -10 to 10 the width is 10 + 10 + 1 = 21, and one
        // repeated point gives a 1 by 1 rectangle, never an empty one.
        const Rect* got = rect_from_corners(r.x0, r.y0, r.x1, r.y1);
        EXPECT_EQ(got->x, r.expected.x) << r.x0 << " " << r.y0;
        EXPECT_EQ(got->y, r.expected.y) << r.x0 << " " << r.y0;
        EXPECT_EQ(got->width, r.expected.width) << r.x0 << " " << r.y0;
        EXPECT_EQ(got->height, r.expected.height) << r.x0 << " " << r.y0;
    }
}

} // namespace
