/*
 * Turns glyphs drawn as text rows into the bytes of two font formats, each builder writing a short
 * header and then passing its glyphs through one shared bit packer.
 */
#include "tools/scriptplay/script_font_writer.h"

namespace tools {

Bytes glyph_bytes(const GlyphRows& rows, int width, int height) {
    // Rounds up to whole bytes: width 8 gives 1, width 9 gives 2.
    const int row_bytes = (width - 1) / 8 + 1;
    Bytes out(size_t(row_bytes) * size_t(height), 0);
    // Short rows leave zero bits and surplus ones are cut, so a glyph's size depends on width and
    // height alone.
    for (int r = 0; r < height && r < int(rows.size()); ++r)
        for (int c = 0; c < width && c < int(rows[size_t(r)].size()); ++c)
            if (rows[size_t(r)][size_t(c)] == '#') out[size_t(r * row_bytes + c / 8)] |= uint8_t(0x80 >> (c % 8));
    return out;
}

Bytes build_let(const LetFont& f) {
    Bytes out;
    // Bit 7 tells that a width table follows the glyphs.
    out.push_back(uint8_t((f.width & 0x7F) | (f.widths.empty() ? 0 : 0x80)));
    out.push_back(uint8_t(f.height));
    out.push_back(uint8_t(f.first));
    // The last code, inclusive: 59 glyphs from 32 give 90.
    out.push_back(uint8_t(f.first + int(f.glyphs.size()) - 1));
    for (const GlyphRows& g : f.glyphs) {
        Bytes b = glyph_bytes(g, f.width, f.height);
        out.insert(out.end(), b.begin(), b.end());
    }
    out.insert(out.end(), f.widths.begin(), f.widths.end());
    return out;
}

Bytes build_crf(const CrfFont& f) {
    Bytes out;
    out.push_back(uint8_t(f.height));
    out.push_back(uint8_t(f.width));
    // A count of zero or more is written as given, even when it differs from the glyphs that
    // follow.
    uint16_t count = uint16_t(f.count < 0 ? int(f.glyphs.size()) : f.count);
    out.push_back(uint8_t(count));
    out.push_back(uint8_t(count >> 8));
    for (const CrfGlyph& g : f.glyphs) {
        out.push_back(uint8_t(g.code));
        out.push_back(uint8_t(g.code >> 8));
        out.push_back(0);
        Bytes b = glyph_bytes(g.rows, f.width, f.height);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

} // namespace tools
