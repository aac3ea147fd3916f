// A sprite sheet its owner loads, draws from and frees itself, outside the
// library's caches of named sprite sets: the .RXY rectangle list and the
// .CMP picture of one name held in one small record. The control centre
// draws a scene's flags through it; the introduction's scene worlds load
// their sheets with it.
#pragma once
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// From the heaps, whose blocks are aligned on 2 bytes only.
#pragma pack(push, 2)
struct SpriteSheet {
    GxSurface* surface;  // 320 wide, with a mask plane: the picture
    RxyRect* rects;      // the records of the loaded .RXY, just after its 2-byte header
    // The records the file holds: a record outside them is never read.
    int16_t count;
};
#pragma pack(pop)

// name.RXY and name.CMP; the surface as tall as the lowest rectangle in
// use reaches (one row when none is). Missing files and memory take the
// loaders' fatal road, or give null under LIB_RETURN_FAILURES.
SpriteSheet* spr_sheet_load(const char* name);
void spr_sheet_free(SpriteSheet* sheet);
// Rectangle n of the sheet to (x, y) of dst in the blit mode (bit 0
// transparent); nothing for a number outside the list or a free record.
void spr_sheet_draw(int16_t n, const SpriteSheet* sheet, int16_t x, int16_t y, uint16_t mode, GxSurface* dst);
