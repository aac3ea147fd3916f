// The loaded font the glyph operation draws from: the record the font
// loader fills from a .LET file (glyph width and height, first and last
// character, then the glyphs, a row of one byte up to 8 pixels wide and of
// two bytes up to 16, the leftmost pixel in the top bit).
#pragma once
#include <cstdint>

// The record is allocated in the heaps, whose blocks are aligned on 2 bytes
// only (sizes are rounded up to even).
#pragma pack(push, 2)
struct Font {
    const uint8_t* glyphs;  // the first glyph: the loaded file data + 4
    uint8_t glyph_width;
    uint8_t glyph_height;
    uint8_t first_char;
    uint8_t last_char;
    uint16_t glyph_bytes;   // ((glyph_width - 1) / 8 + 1) x glyph_height
};
#pragma pack(pop)
