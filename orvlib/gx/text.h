// Fonts of fixed width in .LET files (a 4-byte header: glyph width 1..16,
// height, first and last character; then the glyphs, first character
// first) loaded into a Font record, text drawn a glyph at a time through
// the driver, and the font slots: a whole font drawn once into a surface,
// from which characters are then blitted.
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr int16_t GX_FONT_SLOTS = 8;
inline constexpr uint16_t GX_TEXT_TRANSPARENT = 1;  // flags bit of gx_draw_text

struct FontSlot {
    GxSurface* surface;  // every character side by side, null when empty
    uint8_t glyph_width;
    uint8_t glyph_height;
    uint8_t first_char;
};
extern FontSlot gx_font_slots[GX_FONT_SLOTS];

// A file shorter than its header says, a width outside 1..16 or a last
// character below the first is damaged: fatal -1 with the name, or null
// under LIB_RETURN_FAILURES.
Font* font_load(const char* name);
void font_free(Font* font);
void gx_draw_text(const char* text, int16_t x, int16_t y, uint8_t fg, uint8_t bg, uint16_t flags,
                  GxSurface* surface, const Font* font);
void gx_font_to_surface(int16_t slot, const char* name, uint8_t fg, uint8_t bg, int16_t mask);
void gx_font_surface_free(int16_t slot);
void gx_font_surface_text(int16_t slot, const char* text, int16_t x, int16_t y, uint16_t mode,
                          GxSurface* surface);
