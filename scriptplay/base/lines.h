// Drawing aids the drivers do not give: the line walk that records the
// span a line covers on each row 0 to 199 (the drawing operations' thick
// and scaled lines, and the drivers' line-edge callback), the midpoint
// circle drawn pixel by pixel, and the mask plane of a 16-colour memory
// surface.
#pragma once
#include <cstdint>

struct Surface;

// Table A (the first x of each row's span), and table B 400 bytes after
// it (the last x).
extern int16_t vid_edge_tables[2][200];
inline int16_t (&vid_edge_a)[200] = vid_edge_tables[0];
inline int16_t (&vid_edge_b)[200] = vid_edge_tables[1];

// Fills the rows from y1 to y2; rows outside 0..199 are left alone.
void vid_line_edges(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The outline through vid_put_pixel (clipped a pixel at a time).
void vid_circle(Surface* surface, int16_t cx, int16_t cy, int16_t radius, int16_t colour);
// Plane 4 = NOT (plane 0 OR 1 OR 2 OR 3), over the surface's plane size; on
// a 4-colour surface the bit pairs of colour 0; nothing on a surface made
// without a mask, or of another mode.
void vid_make_mask(Surface* surface);
