// The 256-colour picture pack (ORV.256, HIST.256): a file of the archive
// layout whose "BIN" entries are LZSS-packed full-surface pictures named
// after the .CMP pictures they replace, and whose other entries are
// 768-byte palettes. While it is open, three hooks serve every .CMP
// request from it: the picture hook of gx_load_picture, the loader hook of
// file_load and the unpack hook of gx_unpack_picture.
#pragma once
#include "orvlib/gx/surface.h"
#include "orvlib/stk.h"

#include <cstdint>

struct PackState {
    int16_t handle = -1;
    StkEntry* directory = nullptr;  // main heap
    uint16_t count = 0;
    uint8_t* buffer = nullptr;      // the largest entry + 32 bytes (main heap)
    uint32_t buffer_size = 0;
    uint32_t file_size = 0;
};
extern PackState pack_state;
// pack_load_palette's result; the next call overwrites it.
extern uint8_t pack_palette[768];

// A pack that cannot be opened, or whose directory is longer than the
// file, is fatal -1 with its name, as a missing archive is.
void pack_open(const char* name);
void pack_close();
uint8_t* pack_load_palette(const char* name);

// The three hooks (installed by pack_open).
bool pack_picture_hook(const char* name, GxSurface* surface);
uint8_t* pack_loader_hook(const char* name);
// Draws only the packed pictures the loader hook handed out; any other
// data (a genuine .CMP loaded because its BIN was missing) goes on to the
// picture decoder.
bool pack_unpack_hook(const uint8_t* data, uint32_t size, int16_t x, int16_t y, uint16_t mode,
                      GxSurface* surface);
