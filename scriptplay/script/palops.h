// Palette loading from the scripts (F3) and the small commands beside it:
// the mouse position (C6) and the memory figures (DE). One script runs on
// CGA, EGA and VGA alike, so its palette comes in variants marked by a
// sub-code; each is taken only in the video modes it is meant for and
// skipped with its data elsewhere.
#pragma once
#include <cstdint>

// Sub-codes, the low 7 bits of the byte compared with the characters "0"
// to "=" as the scripts write them; bit 7 asks for a fade.
inline constexpr uint8_t PAL_SUB_FADE = 0x80;

// The dither word of a CGA table byte: its two 2-bit colours (high and
// low nibble) alternate in a checkerboard over two rows.
uint16_t pal_cga_dither(uint8_t b);

void op_palette_load();  // F3
void op_mouse_set();     // C6
void op_memory_info();   // DE
