// Lines and filled shapes: the work that is the same on every adapter
// (clipping to the drawing state's window, the outline and fill split, the
// spans of rectangles, circles and polygons), with the device's part left
// to the driver's line, span and span-table slots. The 3D renderer fills
// its faces here; panels, the HUD, the map and text backgrounds use the
// rectangles, circles and lines. Everything draws into the drawing page in
// the drawing state's colours.
#pragma once
#include <cstdint>

inline constexpr int GR_POLY_POINTS = 20;     // a polygon, clipped and closed, fits in 20 points
inline constexpr int16_t GR_CIRCLE_MAX = 102; // a larger radius counts as 102
inline constexpr uint16_t GR_SPAN_TABLE = 16; // the span table's row 0, one paragraph into the span block

// With clipping on, the segment cut to the window (y min, x min, y max,
// x max); what is left goes to the driver's line slot with x0 <= x1.
void gr_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// The outline in the line colour (unless filling is on and the colours
// agree) and the fill in the fill colour; with fewer than 256 colours the
// fill is dithered with the second colour from the phase (x + y) mod 2. A
// width or height of 0 or less draws nothing; with clipping on (clip
// enable exactly 1) the sides the window cuts get no outline.
void gr_fill_rect(int16_t x, int16_t y, int16_t width, int16_t height);
// A circle stretched 5:4 across, outline in the line colour, filled when
// filling is on; cut to the window.
void gr_fill_circle(int16_t radius, int16_t centre_x, int16_t centre_y);
// n points of xs and ys: n = 2 a line, filling off the closed outline,
// filling on the spans through the span block (clipped to the window with
// clipping on) and, when the line colour differs, the outline. n of 1 or
// less, more than 20 points, or a clipped polygon past 20 points draws
// nothing.
void gr_fill_polygon(int16_t n, const int16_t* xs, const int16_t* ys);
// On a 16-colour planar adapter (plane mode 16): write mode 2, every bit
// and every plane, for solid fills.
void gr_ega_write_mode();

// The span block's rows (the span table holds one entry a row from row 0).
uint16_t gr_span_rows();
