#include "orvlib/gx/line.h"

#include "orvlib/gx/vga256.h"
#include "orvlib/system.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <cstdlib>
#include <utility>

namespace {

uint8_t outcode(int16_t x, int16_t y, int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax) {
    uint8_t c = 0;
    if (x < xmin) c |= GX_CLIP_LEFT;
    if (y < ymin) c |= GX_CLIP_TOP;
    if (x > xmax) c |= GX_CLIP_RIGHT;
    if (y > ymax) c |= GX_CLIP_BOTTOM;
    return c;
}

inline int16_t wrap16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// a + (b - a0) x (c - d) / (e - f), the product in 32 bits, the quotient
// truncated towards zero and kept in 16 bits.
inline int16_t interpolate(int16_t a, int16_t b, int16_t a0, int16_t c, int16_t d, int16_t e, int16_t f) {
    const int32_t num = int32_t(wrap16(b - a0)) * int32_t(wrap16(c - d));
    const int32_t den = wrap16(e - f);
    return wrap16(a + num / den);
}

// The walk of a line: long axis, steps and the number of points.
struct Walk {
    int32_t sx, sy;   // -1, 0 or +1
    int32_t lng, shr;
    bool x_major;
};
Walk walk_of(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int32_t dx = int32_t(x2) - x1, dy = int32_t(y2) - y1;
    Walk w;
    w.sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    w.sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    w.x_major = ax >= ay;
    w.lng = w.x_major ? ax : ay;
    w.shr = w.x_major ? ay : ax;
    return w;
}

// The introduction's walks leave out the second end point.
inline int32_t points_of(const Walk& w) { return gx_intro_variant ? w.lng : w.lng + 1; }

void ega_gc(uint8_t index, uint8_t value) {
    pc::outb(0x3CE, index);
    pc::outb(0x3CF, value);
}

}  // namespace

uint8_t gx_clip_line(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2, int16_t xmin, int16_t ymin,
                     int16_t xmax, int16_t ymax) {
    uint8_t c1 = outcode(x1, y1, xmin, ymin, xmax, ymax);
    uint8_t c2 = outcode(x2, y2, xmin, ymin, xmax, ymax);
    // Each move puts the end on a line of the rectangle; coordinates far
    // beyond the screen's can wrap in 16 bits, and such a segment is given
    // up after a bound instead of moving for ever.
    for (int moves = 0; moves < 16; ++moves) {
        if ((c1 | c2) == 0) return 255;
        if (c1 & c2) return 0;
        if (c1 == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
        }
        if (c1 & GX_CLIP_LEFT) {
            y1 = interpolate(y1, xmin, x1, y2, y1, x2, x1);
            x1 = xmin;
        } else if (c1 & GX_CLIP_TOP) {
            x1 = interpolate(x1, ymin, y1, x2, x1, y2, y1);
            y1 = ymin;
        } else if (c1 & GX_CLIP_RIGHT) {
            y1 = interpolate(y1, xmax, x1, y2, y1, x2, x1);
            x1 = xmax;
        } else {
            x1 = interpolate(x1, ymax, y1, x2, x1, y2, y1);
            y1 = ymax;
        }
        c1 = outcode(x1, y1, xmin, ymin, xmax, ymax);
    }
    return 0;
}

void gx_line_vga(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const Walk w = walk_of(x1, y1, x2, y2);
    const int32_t width = surface->width;
    const int32_t main_step = w.x_major ? w.sx : w.sy * width;
    const int32_t diagonal = w.sx + w.sy * width;
    int32_t at = int32_t(y1) * width + x1;
    int32_t error = w.lng / 2;
    const int32_t points = points_of(w);
    for (int32_t n = points; n > 0; --n) {
        surface->pixels[at] = colour;
        error += w.shr;
        if (error > w.lng) {
            error -= w.lng;
            at += diagonal;
        } else {
            at += main_step;
        }
    }
    vga_charge_walk(surface, uint32_t(points), uint32_t(points));
}

void gx_line_generic(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const Walk w = walk_of(x1, y1, x2, y2);
    int32_t x = x1, y = y1;
    int32_t error = w.lng / 2;
    const int32_t points = points_of(w);
    for (int32_t n = points; n > 0; --n) {
        gx_put_pixel(int16_t(x), int16_t(y), colour, surface);
        error += w.shr;
        if (error >= w.lng) {
            error -= w.lng;
            x += w.sx;
            y += w.sy;
        } else if (w.x_major) {
            x += w.sx;
        } else {
            y += w.sy;
        }
    }
    // The pixels go one by one through the surface's driver.
    pc::charge(pc::Work::PixelStep, uint32_t(points));
}

void gx_line_ega(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    const uint32_t base = pc::far_of(surface->pixels).linear();
    const uint32_t row = surface->width / 8u;
    // Write mode 2 (each plane takes its bit of the colour), no rotation,
    // no colour don't-care, all four planes.
    ega_gc(5, 2);
    ega_gc(3, 0);
    ega_gc(7, 0);
    pc::outb(0x3C4, 2);
    pc::outb(0x3C5, 0x0F);
    const Walk w = walk_of(x1, y1, x2, y2);
    int32_t x = x1, y = y1;
    int32_t error = w.lng / 2;
    for (int32_t n = w.lng + 1; n > 0; --n) {
        const uint32_t at = base + uint32_t(y) * row + uint32_t(x) / 8u;
        ega_gc(8, uint8_t(0x80u >> (uint32_t(x) & 7u)));
        pc::vga_read(at);  // loads the latches, so the other bits stay
        pc::vga_write(at, colour);
        error += w.shr;
        if (error >= w.lng) {
            error -= w.lng;
            x += w.sx;
            y += w.sy;
        } else if (w.x_major) {
            x += w.sx;
        } else {
            y += w.sy;
        }
    }
    // Each point a step, a read that loads the latches and a write; the
    // ports were charged as they went.
    vga_charge_walk(surface, uint32_t(w.lng + 1), 2 * uint64_t(w.lng + 1));
    ega_gc(8, 0xFF);
    ega_gc(5, 0);
    ega_gc(3, 0);
    ega_gc(1, 0);
}

void gx_draw_line(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    for (int pass = 0; pass < 2; ++pass) {
        if (x1 == x2 && y1 == y2) {
            gx_put_pixel(x1, y1, colour, surface);
            return;
        }
        if (x1 == x2) {
            gx_fill_rect(surface, x1, y1, x1, y2, colour);
            return;
        }
        if (y1 == y2) {
            gx_fill_rect(surface, x1, y1, x2, y1, colour);
            return;
        }
        if (pass == 0 && !gx_clip_line(x1, y1, x2, y2, 0, 0, int16_t(surface->width - 1),
                                       int16_t(surface->height - 1)))
            return;
    }
    if (lib_config.display_type == 19)
        gx_line_vga(surface, x1, y1, x2, y2, colour);
    else if (surface->type == 13)
        gx_line_ega(surface, x1, y1, x2, y2, colour);
    else
        gx_line_generic(surface, x1, y1, x2, y2, colour);
}

void gx_edge_crossings(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax, int16_t x1, int16_t y1,
                       int16_t x2, int16_t y2, int16_t& count, GxCrossing* crossings) {
    count = 0;
    // The crossing of the line u = at, for an edge from (u1, v1) to (u2,
    // v2); the other coordinate is kept to lo..hi, moved to a corner code.
    auto cross = [&](bool crosses, int16_t at, int16_t u1, int16_t v1, int16_t u2, int16_t v2,
                     int16_t lo, int16_t hi, int16_t code_lo, int16_t code_hi, bool u_is_x) {
        if (!crosses || u1 == u2 || u2 == at) return;
        const int32_t num = int32_t(uint32_t(int32_t(wrap16(at - u1))) << 16);
        const int32_t t = int32_t(uint32_t(int64_t(num) / wrap16(u2 - u1)));
        const uint32_t product = uint32_t(int64_t(t) * int64_t(wrap16(v2 - v1)));
        int16_t v = wrap16(v1 + int16_t(uint16_t(product >> 16)));
        int16_t code = 0;
        if (v < lo) {
            v = lo;
            code = code_lo;
        } else if (v > hi) {
            v = hi;
            code = code_hi;
        }
        GxCrossing& c = crossings[count++];
        c.x = u_is_x ? at : v;
        c.y = u_is_x ? v : at;
        c.t = t;
        c.code = code;
    };
    // The lines x = xmax and y = ymax take the tests of x = xmin mirrored
    // (>= and >), so that on every line the crossing at the first vertex
    // counts when the edge leaves the border inwards.
    cross((x1 <= xmin) != (x2 < xmin), xmin, x1, y1, x2, y2, ymin, ymax, 1, 4, true);
    cross((x1 >= xmax) != (x2 > xmax), xmax, x1, y1, x2, y2, ymin, ymax, 8, 5, true);
    cross((y1 <= ymin) != (y2 < ymin), ymin, y1, x1, y2, x2, xmin, xmax, 2, 7, false);
    cross((y1 >= ymax) != (y2 > ymax), ymax, y1, x1, y2, x2, xmin, xmax, 3, 6, false);
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (crossings[j].t < crossings[i].t) std::swap(crossings[i], crossings[j]);
}

int16_t gx_clip_polygon(int16_t n, GxPoint* points, int16_t xmin, int16_t ymin, int16_t xmax,
                        int16_t ymax) {
    // Beyond 20 vertices the list could overflow: such a polygon is refused.
    if (n <= 0 || n > GX_POLY_MAX_IN) return 0;
    struct Out {
        int16_t x, y, code;
    } out[GX_POLY_MAX_OUT];
    int count = 0;
    auto in = [&](const GxPoint& p) { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; };
    auto append = [&](int16_t x, int16_t y, int16_t code) {
        if (count < GX_POLY_MAX_OUT) out[count++] = {x, y, code};
    };
    for (int i = 0; i < n; ++i) {
        const GxPoint& a = points[i];
        const GxPoint& b = points[i + 1 < n ? i + 1 : 0];
        if (in(a)) {
            append(a.x, a.y, 0);
            if (in(b)) continue;
        }
        GxCrossing c[4];
        int16_t k = 0;
        gx_edge_crossings(xmin, ymin, xmax, ymax, a.x, a.y, b.x, b.y, k, c);
        for (int j = 0; j < k; ++j) {
            if (count == 0) {
                append(c[j].x, c[j].y, c[j].code);
                continue;
            }
            const Out& last = out[count - 1];
            if (c[j].code != 0 && c[j].code == last.code) {
                --count;
                continue;
            }
            if (c[j].x == last.x && c[j].y == last.y) continue;
            append(c[j].x, c[j].y, c[j].code);
        }
    }
    while (count > 1 && out[count - 1].x == out[0].x && out[count - 1].y == out[0].y) --count;
    for (int i = 0; i < count; ++i) points[i] = {out[i].x, out[i].y};
    return int16_t(count);
}
