// The script player's bitmap fonts: .let files (fixed-width or
// proportional, a contiguous range of characters) and compact fonts,
// whose file names end in "CRF" (a sorted list of the characters they
// have), loaded whole into a FontInfo record; strings drawn a glyph at a
// time through the video layer.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

struct Surface;

// 14 bytes, from ram_alloc.
struct FontInfo {
    pc::FarPtr glyphs;    // file data + 4
    uint8_t width;        // cell width (bit 7 of a .let file removed)
    uint8_t height;
    uint8_t first;        // 0 for compact fonts
    uint8_t last;         // 0 marks a compact font
    uint8_t glyph_bytes;  // ((width - 1) / 8 + 1) x height, kept in 8 bits
    uint8_t width_again;
    pc::FarPtr widths;    // advance widths of a proportional font, or null
};
static_assert(sizeof(FontInfo) == 14);

// Null when the record cannot be allocated. Upper-cases name in place.
FontInfo* fnt_load(char* name);
void fnt_free(FontInfo* font);
// The linear address just past the loaded file of a font fnt_load made
// (past the block that holds the glyphs of any other record; 0 when they
// lie in no block): the drivers keep their glyph reads below it.
uint32_t fnt_data_end(const FontInfo* font);

void vid_draw_string(const char* text, int16_t x, int16_t y, int16_t foreground, int16_t background,
                     int16_t blit_mode, Surface* surface, FontInfo* font);
