// The screen fonts: 8x16 and 8x8 cells for all 256 bytes of code pages 437
// and 850, used by the renderer for text modes and by the BIOS teletype in
// graphics modes. Our own: generated at build time (tools/fontgen) from a
// distribution outline font, with the box-drawing and block characters
// drawn by the generator; no adapter ROM font is copied. A row's bit 7 is
// the cell's left column.
#pragma once
#include <cstdint>

namespace pc {

extern const uint8_t kFont8x16[2][256][16];
extern const uint8_t kFont8x8[2][256][8];

// The rows of a glyph: height 16 (cells of 14 rows and more) or 8; a
// codepage other than 850 is taken as 437.
inline const uint8_t* font_glyph(int codepage, int height, uint8_t ch) {
    int page = codepage == 850 ? 1 : 0;
    return height >= 14 ? kFont8x16[page][ch] : kFont8x8[page][ch];
}

} // namespace pc
