// Pictures and sprite sets. A .CMP picture is a headerless picture stream,
// 320 pixels wide, as tall as the surface it is loaded into. A sprite set
// is a .RXY list of rectangles (x1, x2, y1, y2; x1 = -1 an empty place)
// with the .CMP picture of the same name loaded into a 320-wide sheet:
// sprite n is rectangle n of the sheet. Two caches of 16 entries share the
// lists (by name) and the sheets (by name and height) among their users,
// counting references.
#pragma once
#include "orvlib/gx/surface.h"

#include <cstdint>

struct RxyRect {
    int16_t x1;  // -1: an empty place; -2: the end of the list
    int16_t x2;
    int16_t y1;
    int16_t y2;
};
static_assert(sizeof(RxyRect) == 8);

inline constexpr int16_t RXY_EMPTY = -1;
inline constexpr int16_t RXY_END = -2;

struct SpriteSet {
    RxyRect* list;
    GxSurface* sheet;
};

inline constexpr int SPR_CACHE_SIZE = 16;
inline constexpr int SPR_NAME_ROOM = 16;  // 15 characters and the NUL
// A load of a 17th name while every entry of a cache is taken.
inline constexpr int16_t SPR_CACHE_FULL = -10;
inline constexpr const char* SPR_CACHE_FULL_TEXT = "Cache RXY/CMP plein";

struct SprListEntry {
    char name[SPR_NAME_ROOM];  // as the caller gave it, cut to 15; empty when free
    int16_t refs;
    RxyRect* list;
    int16_t height;
};
struct SprSheetEntry {
    char name[SPR_NAME_ROOM];
    int16_t refs;
    int16_t height;
    GxSurface* surface;
};
extern SprListEntry spr_list_cache[SPR_CACHE_SIZE];
extern SprSheetEntry spr_sheet_cache[SPR_CACHE_SIZE];

void spr_load_set(const char* name, RxyRect** list, GxSurface** sheet);
// A file of fewer than 2 bytes is damaged: fatal -1 with its name, or no
// list under LIB_RETURN_FAILURES.
void spr_load_rects(const char* name, RxyRect** list, int16_t* height);
void spr_load_sheet(const char* name, GxSurface** sheet, int16_t height);
void spr_release_set(RxyRect* list, GxSurface* sheet);
void spr_release_sheet(GxSurface* sheet);
