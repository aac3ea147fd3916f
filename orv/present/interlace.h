// The interlaced reveal: a picture copied from a surface to the screen in
// eight passes of every eighth row (each pass on a vertical retrace, paced
// by a delay), a palette fade stepping along with the rows, then the whole
// rectangle at once. The introduction's text pages show each page with it.
#pragma once
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// Rows copied since the last fade step; no call resets it.
extern int16_t gx_interlace_counter;

// The screen rectangle (x1, y1) .. (x2, y2) from the source's (sx, sy);
// delay in milliseconds; palette null: no fade. Returns 1.
uint8_t gx_interlace_reveal(GxSurface* source, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t sx,
                            int16_t sy, int16_t delay, PaletteDesc* palette);
void gx_interlace_show(GxSurface* source, int16_t delay, PaletteDesc* palette);
