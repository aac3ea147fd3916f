// Fonts and text: bitmap fonts loaded from chunk files ("FNT:"), fixed
// width (stored plain, kept in a near block) or proportional (a compressed
// stream of glyph offsets, widths and bits, kept in a DOS block), in slots
// 1 to 19 of the drawing state's font tables with the selected one copied
// into index 0, and the text drawing: plain text one glyph at a time
// through the driver, clipped or styled text pixel by pixel. All text of
// the game (panels, messages, map labels, screens) is drawn here; the
// start-up loads its six fonts with font_load_all.
#pragma once
#include <cstdint>

inline constexpr int16_t GR_FONT_FIRST_SLOT = 1;
inline constexpr int16_t GR_FONT_LAST_SLOT = 19;
inline constexpr int16_t GR_FONT_UNMATCHED = 20;  // gr_select_font(0): the current font is no slot's

// Text style bits.
inline constexpr uint8_t GR_TEXT_TRANSPARENT = 0x01;
inline constexpr uint8_t GR_TEXT_BOLD = 0x02;
inline constexpr uint8_t GR_TEXT_ITALIC = 0x04;
inline constexpr uint8_t GR_TEXT_UNDERLINE = 0x08;
inline constexpr uint8_t GR_TEXT_CHECKERED = 0x10;

// "FNT:" chunk headers.
inline constexpr uint8_t GR_FONT_PROPORTIONAL = 0xFF;  // first byte of a proportional font
inline constexpr uint8_t GR_FIXED_HEADER = 4;          // width, height, first, count
inline constexpr uint8_t GR_PROPORTIONAL_HEADER = 8;   // FFh, width, height, underline, first, count, u16 size

// A chunk file's name or an open chunk file; the slot (1 to 19) or 0. A
// file opened here is closed again; whatever was taken is given back on a
// failure.
int16_t gr_load_font(const void* file);
// 0: the current font's slot (GR_FONT_UNMATCHED when it is no slot's, 0
// when there is none). A loaded slot: copied into the current font, its
// number returned. Anything else: 0.
int16_t gr_select_font(int16_t n);
void gr_free_font(int16_t n);
int16_t gr_font_loaded(int16_t n);
// Of slot n, or of the current font for 0.
int16_t gr_font_width(int16_t n);
int16_t gr_font_height(int16_t n);
// 1 with the glyph's width and height in the current font, 0 outside it.
int16_t gr_glyph_size(uint8_t c, int16_t* width, int16_t* height);

// Sum of the glyph widths in the current font (characters outside it add
// nothing, bold adds nothing).
int16_t gr_text_width(const char* text);
// The text's top-left corner at (x, y); a null text draws nothing.
void gr_draw_text(const char* text, int16_t x, int16_t y);
// One glyph pixel by pixel, in the style; its width, 0 outside the font.
int16_t gr_draw_glyph(uint8_t c, int16_t x, int16_t y);

// The six start-up fonts' slots.
extern int16_t font_4x6, font_6x6, font_6x8, font_8x6, font_symbol, font_text;
inline constexpr const char* FONT_START_UP[6] = {"4x6.fnt", "6x6.fnt", "6x8.fnt", "8x6.fnt", "symbol.fnt", "text.fnt"};
// 1 when all six loaded.
int16_t font_load_all();
void font_free_all();
