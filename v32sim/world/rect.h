// Rectangle arithmetic of the screen (dirty rectangles, clipping).
#pragma once
#include <cstdint>

struct Rect {
    int16_t x, y, width, height;
};

// The intersection in a static rectangle, or null when it is empty (two
// rectangles that only touch at an edge do not intersect).
Rect* rect_intersect(const Rect* a, const Rect* b);
// 1 when x..x+width and y..y+height hold the point, both far edges
// included; else 0.
int16_t rect_contains(const Rect* r, int16_t x, int16_t y);
// A static rectangle from the smaller corner, |x1 - x0| + 1 wide and
// |y1 - y0| + 1 high.
Rect* rect_from_corners(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
