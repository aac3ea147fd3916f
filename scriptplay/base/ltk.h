// The script player's animation libraries: NAME.LTK describes many small
// IMD animations, NAME.ITK holds their palettes and frames. Up to four are
// open at once; while one is, ltk_find is imd_open's open hook and answers
// with animations of version 98 read from a handle of their own (a
// duplicate of the library's ITK handle), so that they outlive the
// library's close. The files are opened with DOS directly, outside the
// file layer's table; the shutdown closes what is still open.
#pragma once
#include "scriptplay/base/imd.h"

#include <cstdint>

struct LtkEntry {
    char name[8];              // upper case, NUL-filled
    uint16_t largest_frame;    // a frame part's bytes, size word + 2
    uint16_t largest_unpacked;
    uint32_t palette_at;       // in the ITK file
    uint16_t rect_count;       // 0, or 1: every frame after the first
    int16_t rect[4];           // x, y, width, height
    uint16_t frames;
    int16_t x, y;
    uint16_t width, height;
} __attribute__((packed));
static_assert(sizeof(LtkEntry) == 36);

struct LtkIndexEntry {
    char name[8];
    uint32_t offset;  // of the entry in the LTK file
} __attribute__((packed));
static_assert(sizeof(LtkIndexEntry) == 12);

// A frame entry: the type byte, 0 when the frame has no data, the frame's
// place in the ITK file.
inline constexpr int LTK_FRAME_ENTRY = 6;

struct LtkSlot {
    uint8_t flags;  // 0 free, 1 open
    int16_t ltk_handle;
    int16_t itk_handle;
    uint16_t count;
    LtkIndexEntry* index;
};
inline constexpr int LTK_SLOTS = 4;
extern LtkSlot ltk_slots[LTK_SLOTS];

// Fatal for a fifth library; a missing LTK or ITK file opens nothing.
void ltk_open(const char* name);
void ltk_close_last();
// Every library closed (the shutdown).
void ltk_close_all();
ImdObject* ltk_find(const char* name, Surface* destination, uint8_t palette_mode);
