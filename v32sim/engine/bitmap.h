// Bitmap sets: panels, cockpit parts, map symbols and the sprites of the
// 3D view. A chunk file holds the sizes of a set's bitmaps ("BMP:INF:")
// and their pixels ("BMP:BIN:", with a 256-colour layer "BMP:VGA:" or
// "BMP:AMG:"), which the video driver lays out in one DOS block; a marker
// chunk after the last pixel chunk asks for the set to be packed ("RLE:")
// or marked for scaling ("SCL:"). Bitmaps are drawn at their size by the
// driver, or scaled and clipped here a row at a time. Up to 40 sets are
// registered. Our driver's layouts: video_driver_design.md.
#pragma once
#include "v32sim/engine/video_driver.h"

#include <cstdint>

inline constexpr int BM_SETS = 40;
inline constexpr uint16_t BM_PIECE = 32767;        // the "BMP:BIN:" read, and the layer's buffer at most
inline constexpr uint16_t BM_LAYER_FLOOR = 64;     // the layer's buffer halves down to this, then is skipped
inline constexpr int16_t BM_SCALE_ONE = 1024;      // bm_draw_scaled's natural size
inline constexpr int16_t BM_MAX_WIDTH = 640;       // of a scaled bitmap
inline constexpr int16_t BM_MAX_HEIGHT = 400;
inline constexpr int16_t BM_KIND_PACKED = -2;      // made by bm_pack_set
inline constexpr int16_t BM_KIND_SCALED = -3;      // marked by "SCL:"
// Bytes the work area of the compressed streams needs beyond itself
// before it is lent (the stack's room).
inline constexpr uint32_t BM_WORK_SPARE = 512;

// A set: a near array of count + 1 pointers, the last null, to count
// consecutive records (a second near array).
using BitmapSet = BitmapRecord**;

struct BitmapSetEntry {
    BitmapSet set;
    uint16_t count;  // 0: the entry is free
};
extern BitmapSetEntry bm_sets[BM_SETS];

// A chunk file's name or an open chunk file: the set, registered, or null
// (the table full, a chunk missing or short, memory refused; nothing is
// left allocated then). On a 256-colour adapter the layer is merged when
// it is there; a marker after the last pixel chunk packs or marks the set.
// A file opened here is closed again.
BitmapSet bm_load_set(const void* file);
// A registered set taken out of the table, its pixels' DOS block and its
// two arrays given back; anything else does nothing.
void bm_free_set(BitmapSet set);
// The registered set's bitmap count, else 0.
uint16_t bm_set_count(BitmapSet set);
// The highest free table entry, -1 when all 40 are used.
int16_t bm_free_slot();

// The packed form (kind -2) of 4-bit values over the pixels row by row,
// colour 0 transparent: a base colour b, then 40h + n skip n (0 to 63, a
// skip running on across row ends; 40h alone ends the bitmap), 80h + n
// and v n pixels of v, C0h + n and n values two a byte (first high, an
// odd count padded), 00h to 3Fh a new row moved back that many pixels (a
// second byte 1 to 7 with bits 6 to 8 when 64 or more; each further 00h
// one more row). A value v is the colour b + v: b is the bitmap's smallest
// colour but 0 on a 256-colour adapter, else 1. Every laid-out bitmap (kind 0)
// is packed, its data following the previous one's in the block, which is
// then shrunk; one whose colours pass b + 15, or whose packed form would
// be longer than its pixels, keeps its pixels and kind. values must be
// 16. The block's new size, 0 when nothing was done.
uint32_t bm_pack_set(BitmapSet set, int16_t values);

// The bitmap scaled to width x scale >> 10 by height x scale >> 10 (1,024
// its size), centred on (centre x, centre y).
void bm_draw_scaled(const BitmapRecord* bitmap, int16_t centre_x, int16_t centre_y, int16_t flags, int16_t scale);
// The bitmap scaled into width x height at (x, y): a negative width
// mirrors it (flag bit 1), a negative height turns it upside down (bit 0);
// at most 640 x 400. Cut to the page, and with clipping on to the window;
// nothing is drawn with fewer than 1 row or 2 columns left, nor for a
// packed bitmap. Each row goes through the driver's slot 37.
void bm_draw_scaled_clip(const BitmapRecord* bitmap, int16_t x, int16_t y, int16_t flags, int16_t width,
                         int16_t height);
// Bytes a source row takes: width >> the video mode's shift.
int16_t bm_row_shift(int16_t code);
