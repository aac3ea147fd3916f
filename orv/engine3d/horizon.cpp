/*
 * Paints ground and sky as two areas split by one straight line. The camera's matrix and height
 * give a point on either side of its heading, their projections give the line's slope, and the
 * line is extended to two opposite edges of the target to bound two four-sided areas. These are
 * clipped by a routine that falls back on the general polygon clipper when an edge or the result
 * grows too complicated, and then filled. Steep views skip all this and get one colour.
 */
#include "orv/engine3d/horizon.h"

#include "orv/engine3d/polyfill.h"
#include "orv/engine3d/scene_draw.h"
#include "orvlib/system.h"

#include <algorithm>

namespace {

// Multiplying and shifting as unsigned makes large or negative values wrap instead of overflowing
// as signed ones.
inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t shl32(int32_t a, int s) { return int32_t(uint32_t(a) << s); }

// A point where an edge meets one of the rectangle's four lines. Code 0 is a true crossing; 1 to 8
// mark one moved to a corner, with two codes per corner depending on which line was crossed.
struct Crossing {
    GxPoint p;
    uint8_t code;
    // Where along the edge it lies: num / den of the way from P to Q (den > 0).
    int32_t num, den;
};

// x on the line through a and b at y = at: 16-bit operands, a 32-bit
// product, the quotient in 16 bits.
int16_t cross_at(int16_t a0, int16_t a1, int16_t b0, int16_t b1, int16_t at) {
    // From (0, 0) to (10, 20), the line y = 10 gives 10 * 10 / 20 = 5. The caller must have
    // checked with crosses() that the ends differ, or this divides by zero.
    const int32_t q = mul32(int32_t(at) - a1, int32_t(b0) - a0) / (int32_t(b1) - a1);
    return r3d_add16(a0, r3d_low16(q));
}

// The edge's coordinate c to c' crosses the line at v.
bool crosses(int16_t c, int16_t c2, int16_t v) {
    // An edge ending on the line does not count, and one starting there counts when it goes up:
    // for v = 0, 0 to 5 crosses, but 5 to 0 and 0 to -5 do not.
    return c2 != c && c2 != v && ((c > v && v > c2) || (c <= v && v < c2));
}

}  // namespace

// Clips in place and returns the new count, so points needs room for SCN_HORIZON_MAX_POINTS
// whatever the count given.
int16_t scn_clip_horizon(int16_t count, GxPoint* points, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    if (count <= 0) return 0;
    GxPoint out[SCN_HORIZON_MAX_POINTS];
    uint8_t codes[SCN_HORIZON_MAX_POINTS];
    int16_t n = 0;
    auto inside = [&](GxPoint p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
    bool give_up = false;
    auto append = [&](GxPoint p, uint8_t code) {
        if (n < SCN_HORIZON_MAX_POINTS) {
            out[n] = p;
            codes[n++] = code;
        } else {
            give_up = true;
        }
    };
    for (int16_t i = 0; i < count && !give_up; ++i) {
        const GxPoint p = points[i], q = points[i + 1 == count ? 0 : i + 1];
        if (inside(p)) {
            append(p, 0);
            // With both ends inside, the edge adds its start alone; its end follows as the start
            // of the next edge.
            if (inside(q)) continue;
        }
        Crossing found[2];
        int k = 0;
        auto add = [&](GxPoint at, uint8_t code, int32_t num, int32_t den) {
            // A positive denominator keeps the cross-multiplied comparison below the right way
            // round.
            if (den < 0) {
                num = -num;
                den = -den;
            }
            // A long diagonal can cross more than two of the four lines; a third crossing hands
            // the polygon to the general clipper.
            if (k == 2) {
                give_up = true;
                return;
            }
            found[k++] = {at, code, num, den};
        };
        for (int side = 0; side < 2; ++side) {
            const int16_t v = side == 0 ? left : right;
            if (!crosses(p.x, q.x, v)) continue;
            // A crossing above or below the rectangle is pulled to the nearer corner, so the
            // outline follows the border instead of cutting across it.
            const int16_t yc = cross_at(p.y, p.x, q.y, q.x, v);
            if (yc < top)
                add({v, top}, side == 0 ? 1 : 8, int32_t(v) - p.x, int32_t(q.x) - p.x);
            else if (yc > bottom)
                add({v, bottom}, side == 0 ? 4 : 5, int32_t(v) - p.x, int32_t(q.x) - p.x);
            else
                add({v, yc}, 0, int32_t(v) - p.x, int32_t(q.x) - p.x);
        }
        for (int side = 0; side < 2 && !give_up; ++side) {
            const int16_t v = side == 0 ? top : bottom;
            if (!crosses(p.y, q.y, v)) continue;
            const int16_t xc = cross_at(p.x, p.y, q.x, q.y, v);
            if (xc < left)
                add({left, v}, side == 0 ? 2 : 3, int32_t(v) - p.y, int32_t(q.y) - p.y);
            else if (xc > right)
                add({right, v}, side == 0 ? 7 : 6, int32_t(v) - p.y, int32_t(q.y) - p.y);
            else
                add({xc, v}, 0, int32_t(v) - p.y, int32_t(q.y) - p.y);
        }
        if (give_up) break;
        // Puts the crossings in the order met from P to Q. For 3/10 found before 1/4, 1 * 10 < 3 *
        // 4, so they change places; 64 bits hold the products.
        if (k == 2 && int64_t(found[1].num) * found[0].den < int64_t(found[0].num) * found[1].den)
            std::swap(found[0], found[1]);
        for (int j = 0; j < k; ++j) {
            const Crossing& c = found[j];
            // Passing the same corner twice in a row across the same line cancels out: the stored
            // point goes and the new one is not added.
            if (n > 0 && c.code != 0 && c.code == codes[n - 1]) {
                --n;
                continue;
            }
            if (n > 0 && out[n - 1].x == c.p.x && out[n - 1].y == c.p.y) continue;
            append(c.p, c.code);
        }
    }
    // The result was built in out, so points still holds the original polygon here.
    if (give_up) {
        // The general clipper, on the polygon as it was given.
        GxPoint all[GX_POLY_MAX_OUT];
        const int16_t m = std::min<int16_t>(count, GX_POLY_MAX_OUT);
        std::copy(points, points + m, all);
        int16_t r = gx_clip_polygon(m, all, left, top, right, bottom);
        r = std::min<int16_t>(r, SCN_HORIZON_MAX_POINTS);
        std::copy(all, all + std::max<int16_t>(r, 0), points);
        return r;
    }
    while (n > 1 && out[n - 1].x == out[0].x && out[n - 1].y == out[0].y) --n;
    std::copy(out, out + n, points);
    return n;
}

void scn_draw_horizon(const Pose3D* camera, GxSurface* target, int16_t d, uint8_t ground, uint8_t sky,
                      int16_t shift) {
    const int16_t w = int16_t(target->width), h = int16_t(target->height);
    if (w <= 0 || h <= 0) return;
    const int16_t hh = int16_t(h / 2);
    const int16_t cy = r3d_add16(hh, int16_t(r3d_low16(int32_t(shift) * hh) >> 7));
    const int16_t* m = camera->matrix;
    const int16_t fx = m[2], fy = m[5], fz = m[8];
    // The camera looks too far down or up for the line to matter: one colour fills the target.
    if (fy > SCN_HORIZON_STEEP) {
        gx_fill_rect(target, 0, 0, int16_t(w - 1), int16_t(h - 1), ground);
        return;
    }
    if (fy < -SCN_HORIZON_STEEP) {
        gx_fill_rect(target, 0, 0, int16_t(w - 1), int16_t(h - 1), sky);
        return;
    }
    int32_t cam[3];
    r3d_get_pose_position(camera, &cam[0], &cam[1], &cam[2]);
    // The camera's height negated, which puts both points at world height zero as seen from the
    // camera.
    const int16_t down = r3d_low16(-int32_t(r3d_low16(cam[1])));
    // The heading plus and minus a quarter of itself turned sideways: with fx = 0 and fz = 16000
    // the points lie at x = -4000 and x = 4000, both at z = 16000.
    const int16_t p1[3] = {r3d_sub16(fx, int16_t(fz >> 2)), down, r3d_add16(fz, int16_t(fx >> 2))};
    const int16_t p2[3] = {r3d_add16(fx, int16_t(fz >> 2)), down, r3d_sub16(fz, int16_t(fx >> 2))};
    int16_t v1[3], v2[3], s1[2] = {0, 0}, s2[2] = {0, 0};
    r3d_matrix_vector(m, p1, v1);
    r3d_matrix_vector(m, p2, v2);
    const bool failed = scn_project(v1, d, s1) != 0 || scn_project(v2, d, s2) != 0;
    const int32_t x1 = int32_t(s1[0]) + w / 2, y1 = int32_t(s1[1]) + cy;
    const int32_t x2 = int32_t(s2[0]) + w / 2, y2 = int32_t(s2[1]) + cy;
    const int32_t dx = x2 - x1, dy = y2 - y1;
    if (failed || (dx == 0 && dy == 0)) {
        // No line to draw: the side the camera looks to.
        gx_fill_rect(target, 0, 0, int16_t(w - 1), int16_t(h - 1), fy < 0 ? sky : ground);
        return;
    }
    // Four corners go in, but clipping in place can return more, hence the larger arrays.
    GxPoint first[SCN_HORIZON_MAX_POINTS], second[SCN_HORIZON_MAX_POINTS];
    uint8_t first_colour, second_colour;
    const int16_t wl = int16_t(w - 1), hl = int16_t(h - 1);
    // The line is nearer vertical, so x is computed from y; dividing by the larger difference
    // keeps the slope within one and the divisor away from zero.
    if ((dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx)) {
        // The slope has 10 fraction bits. With dx = 50 and dy = 100 it is 512; from x1 = 100, y1 =
        // 40 the line meets the top at 100 - 20 = 80.
        const int32_t s = shl32(dx, 10) / dy;
        const int16_t a = r3d_low16(x1 - (mul32(y1, s) >> 10));
        const int16_t b = r3d_add16(a, r3d_low16(mul32(s, hl) >> 10));
        first_colour = ground;
        second_colour = sky;
        // The first area lies right of the line and is ground unless the second point is lower on
        // the screen than the first.
        if (y2 > y1) std::swap(first_colour, second_colour);
        first[0] = {a, 0};
        first[1] = {b, hl};
        // Reaches the right edge, or the line itself where that lies farther out, so the area
        // never folds over the line.
        first[2] = {std::max(b, wl), hl};
        first[3] = {std::max(a, wl), 0};
        second[0] = {a, 0};
        second[1] = {b, hl};
        second[2] = {std::min<int16_t>(b, 0), hl};
        second[3] = {std::min<int16_t>(a, 0), 0};
    } else {
        const int32_t s = shl32(dy, 10) / dx;
        const int16_t a = r3d_low16(y1 - (mul32(x1, s) >> 10));
        const int16_t b = r3d_add16(a, r3d_low16(mul32(s, wl) >> 10));
        first_colour = ground;
        second_colour = sky;
        // The first area lies below the line; a negative m[4] means the view is upside down, so
        // sky goes there.
        if (m[4] < 0) std::swap(first_colour, second_colour);
        first[0] = {0, a};
        first[1] = {wl, b};
        first[2] = {wl, std::max(b, hl)};
        first[3] = {0, std::max(a, hl)};
        second[0] = {0, a};
        second[1] = {wl, b};
        second[2] = {wl, std::min<int16_t>(b, 0)};
        second[3] = {0, std::min<int16_t>(a, 0)};
    }
    if (lib_config.display_type == 19) {
        const int16_t n1 = scn_clip_horizon(4, first, 0, 0, wl, hl);
        r3d_fill_polygon(n1, first, first_colour, target);
        const int16_t n2 = scn_clip_horizon(4, second, 0, 0, wl, hl);
        r3d_fill_polygon(n2, second, second_colour, target);
    } else {
        // Fills everything with the second colour and paints the first area over it, so the second
        // area's corners are not needed here.
        gx_fill_rect(target, 0, 0, wl, hl, second_colour);
        const int16_t n1 = scn_clip_horizon(4, first, 0, 0, wl, hl);
        r3d_fill_polygon(n1, first, first_colour, target);
    }
}
