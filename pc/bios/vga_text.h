// The video BIOS's character and pixel services in the graphics modes:
// the teletype (the fatal-error banners print through it in mode 13h),
// characters written at the cursor, scrolling a window, pixels written and
// read, the CGA palette call. Characters come from our 8x8 or 8x16 font
// (the data area's cell height chooses), in the colour BL names; in the
// 16-colour modes bit 7 of the colour XORs. Pixels follow the registers:
// chained or unchained 256 colours, planes, the CGA-style 4-colour modes,
// the VESA modes' linear memory.
#pragma once
#include "pc/core/regs.h"

#include <cstdint>
#include <string>

namespace pc {

// Interrupt 10h AH=06h-0Eh in a graphics mode. False in a text mode (the
// text-mode BIOS answers there) and for other functions.
bool video_graphics_text(Regs& r);

// The teletype of a graphics mode, for the machine's own console output
// (DOS writes in colour 7 there). False in a text mode.
bool video_teletype(uint8_t ch, uint8_t colour);

// Draws a character cell at a text column and row of the graphics mode:
// the glyph in colour, its background 0. False in a text mode.
bool video_draw_char(uint16_t col, uint16_t row, uint8_t ch, uint8_t colour);

// True when the code-page bytes stand on one text row of the graphics
// mode, drawn with these characters (at the cells draw_char uses, each
// glyph in one colour on another). False in a text mode.
bool video_graphics_has_text(const std::string& bytes);

// A pixel of the graphics mode (x, y in the captured picture's pixels).
void video_put_pixel(uint32_t x, uint32_t y, uint8_t colour);
uint8_t video_get_pixel(uint32_t x, uint32_t y);

} // namespace pc
