// The engine's scan converter: a polygon (already clipped by the object
// drawer, or any other whose points are clamped into the target) becomes,
// for every row of the target, its leftmost and rightmost pixel in two
// edge tables of 200 rows, walked edge by edge with an integer line; the
// full filler then fills every recorded row in the target's pixel layout
// (256 colours, 2-bit memory surfaces with their dither tables, EGA planes
// in memory or on the screen through the graphics controller), the second
// filler every second row (objects beyond the far threshold). Points and
// two-point polygons take the library's pixel, rectangle and line roads.
// The object drawer, the landing's horizon and the scenes of the
// introduction fill through r3d_fill_polygon.
#pragma once
#include "orvlib/gx/line.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr int16_t R3D_EDGE_ROWS = 200;  // rows of each edge table
inline constexpr int16_t R3D_EDGE_EMPTY = -1;  // 0xFFFF: a row no edge touched
// The exit code of a fill into a CGA or Hercules screen surface.
inline constexpr uint8_t R3D_SCREEN_FILL_EXIT = 85;

struct R3dFillState {
    // The target last set up and the copies taken of it then.
    GxSurface* target;
    uint16_t width, height;
    uint8_t* pixels;
    uint16_t type;    // with GX_MEMORY_SURFACE for a memory surface
    uint8_t planes;   // the surface's planes byte (checked with the copies)
    bool mask_plane;  // bit 7 of planes
    uint16_t plane_size;
    int16_t cpu_class;  // the library's, at set-up time
    bool target_set;
    // Row strides of the full and the second-row filler.
    uint16_t stride, stride_alternate;
    // Rows the tables serve on this target: the smaller of its height and
    // 200; the last x a row can take (whole bytes of a row).
    int16_t rows;
    int16_t x_limit;
    int16_t* left;  // where the two edge tables lie
    int16_t* right;
    // The current polygon's rows and colour.
    int16_t row_low, row_high;
    uint8_t colour;
    // Pattern bytes of the 2-bit surfaces, by colour; the second filler's
    // parity (0 even rows, 1 odd rows).
    uint8_t dither_a[16], dither_b[16];
    int16_t parity;
};
extern R3dFillState r3d_fill_state;

// The edge walk a program fills its polygons with: r3d_build_edges, or a
// converter of its own that writes both tables and the row range
// (r3d_set_edge_row_range) itself; with the variant's scene converter the
// fillers put each row's pair in order and fill every row of the range.
extern void (*r3d_edge_builder)(int16_t n, GxPoint* points);

struct R3dRowRange {
    int16_t low, high;
};

// Draws the polygon of n points in colour on target: a point, a line or a
// rectangle for one or two points, else scan-converted.
void r3d_fill_polygon(int16_t n, GxPoint* points, uint8_t colour, GxSurface* target);
void r3d_set_fill_target(GxSurface* target);
void r3d_fill_target_release();
void r3d_build_edges(int16_t n, GxPoint* points);
// 1 when both ends are the same point after clamping (nothing recorded).
int16_t r3d_walk_edge(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void r3d_fill_spans(uint8_t colour);
void r3d_fill_spans_alternate(uint8_t colour);
// 0 the left table, 1 the right one.
int16_t* r3d_edge_table(int16_t which);
R3dRowRange r3d_edge_row_range();
void r3d_set_edge_row_range(int16_t low, int16_t high);
// Low byte of word k: table A entry k; high byte: table B entry k.
void r3d_set_dither_table(const int16_t* words);
void r3d_set_fill_parity(int16_t parity);
// A line clipped to the drawer's view rectangle.
void r3d_draw_view_line(GxSurface* target, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
