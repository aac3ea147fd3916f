// Writes the script player's fonts: .let files (cell width with bit 7 for
// a proportional font, height, first and last character, the glyphs, and
// the advance widths of a proportional font) and compact fonts (height,
// cell width, a u16 count, then entries sorted by code: u16 code, one
// unused byte, the glyph). Glyph rows are (width - 1) / 8 + 1 bytes with
// the leftmost pixel in the top bit.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

// A glyph as rows of '#' (set) and anything else (clear), top row first.
using GlyphRows = std::vector<std::string>;
Bytes glyph_bytes(const GlyphRows& rows, int width, int height);

struct LetFont {
    int width = 8, height = 8;
    int first = 32;
    std::vector<GlyphRows> glyphs;     // first, first + 1, ...
    std::vector<uint8_t> widths;       // non-empty: a proportional font
};
Bytes build_let(const LetFont& font);

struct CrfGlyph {
    uint16_t code;  // as written (bit 15 may be set)
    GlyphRows rows;
};
struct CrfFont {
    int width = 8, height = 8;
    std::vector<CrfGlyph> glyphs;  // written in this order
    int count = -1;                // the count word; -1: the number of glyphs
};
Bytes build_crf(const CrfFont& font);

} // namespace tools
