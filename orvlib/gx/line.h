// Lines on surfaces, the clipping of a line against a rectangle
// (Cohen-Sutherland) and of a polygon against a rectangle. Three walks draw
// lines: bytes of a 256-colour surface, the EGA screen through the
// graphics controller, and any surface through gx_put_pixel.
#pragma once
#include "orvlib/gx/surface.h"

#include <cstdint>

// Outcode bits of a point against the clip rectangle.
inline constexpr uint8_t GX_CLIP_LEFT = 1, GX_CLIP_TOP = 2, GX_CLIP_RIGHT = 4, GX_CLIP_BOTTOM = 8;

struct GxPoint {
    int16_t x, y;
};

// Where a polygon edge crosses one of the rectangle's four lines: t is the
// position along the edge in 16.16 (0 at its first vertex); code is 0 on
// the border, else the corner the crossing was moved to (1, 4, 8, 5 from
// the lines x = xmin and x = xmax; 2, 7, 3, 6 from y = ymin and y = ymax).
struct GxCrossing {
    int16_t x, y;
    int32_t t;
    int16_t code;
};

inline constexpr int GX_POLY_MAX_IN = 20;    // vertices a clipped polygon may have
inline constexpr int GX_POLY_MAX_OUT = 100;  // vertices the clipped list holds

void gx_draw_line(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// 255 when a part remains (clipped in place, the ends maybe exchanged), 0 when none.
uint8_t gx_clip_line(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2, int16_t xmin, int16_t ymin,
                     int16_t xmax, int16_t ymax);
// The walks do not clip.
void gx_line_vga(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void gx_line_ega(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void gx_line_generic(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                     uint8_t colour);
// Clips the polygon of n vertices in place and returns its new count (0
// when nothing remains). A polygon of more than 20 vertices is refused
// (0). The result can have up to 5n vertices: points must hold
// min(5n, 100).
int16_t gx_clip_polygon(int16_t n, GxPoint* points, int16_t xmin, int16_t ymin, int16_t xmax,
                        int16_t ymax);
// The crossings of one edge with the rectangle's lines, sorted by t (at
// most 4).
void gx_edge_crossings(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax, int16_t x1, int16_t y1,
                       int16_t x2, int16_t y2, int16_t& count, GxCrossing* crossings);
