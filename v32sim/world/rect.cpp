/*
 * Intersects rectangles, tests points and builds rectangles from corners in 16-bit arithmetic that
 * wraps. The two functions that return a rectangle each hand out their own static one, so a result
 * holds only until the next call of the same function and must be copied to be kept.
 */
#include "v32sim/world/rect.h"

namespace {
Rect intersection;
Rect from_corners;

// The sums are 16-bit, as the rest of the screen arithmetic.
int16_t add16(int16_t a, int16_t b) { return int16_t(uint16_t(a) + uint16_t(b)); }
int16_t sub16(int16_t a, int16_t b) { return int16_t(uint16_t(a) - uint16_t(b)); }
} // namespace

Rect* rect_intersect(const Rect* a, const Rect* b) {
    int16_t left = a->x > b->x ? a->x : b->x;
    int16_t ar = add16(a->x, a->width), br = add16(b->x, b->width);
    int16_t right = ar < br ? ar : br;
    if (left >= right) return nullptr;
    int16_t top = a->y > b->y ? a->y : b->y;
    int16_t ab = add16(a->y, a->height), bb = add16(b->y, b->height);
    int16_t bottom = ab < bb ? ab : bb;
    if (top >= bottom) return nullptr;
    intersection = {left, top, sub16(right, left), sub16(bottom, top)};
    return &intersection;
}

int16_t rect_contains(const Rect* r, int16_t x, int16_t y) {
    return x >= r->x && x <= add16(r->x, r->width) && y >= r->y && y <= add16(r->y, r->height) ? 1 : 0;
}

Rect* rect_from_corners(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    int16_t dx = sub16(x1, x0), dy = sub16(y1, y0);
    from_corners.x = x0 < x1 ? x0 : x1;
    from_corners.y = y0 < y1 ? y0 : y1;
    // Both corners belong to the rectangle, hence the 1: x0 = 10 and x1 = 7 give dx = -3, x = 7
    // and width 4.
    from_corners.width = add16(dx < 0 ? int16_t(-dx) : dx, 1);
    from_corners.height = add16(dy < 0 ? int16_t(-dy) : dy, 1);
    return &from_corners;
}
