// Writes the flight simulator's fonts (a chunk file with one "FNT:"
// chunk, fixed width or proportional) from a text picture of their glyphs,
// and holds the pictures of the six start-up fonts of the sample disc.
//
// The picture: one statement a line; lines starting with ';' and empty
// lines are skipped, and a statement may end in " ; comment".
//   fixed WIDTH HEIGHT             every glyph WIDTH x HEIGHT (WIDTH 1 to 254)
//   proportional HEIGHT UNDERLINE  each glyph as wide as its rows
//   first CODE                     the font's first character (else the first glyph's)
//   char CODE                      a glyph: CODE decimal, 0x hex or 'c'; then
//                                  HEIGHT rows of '.' (clear) and '#' (set),
//                                  or '-' each for a proportional glyph 0 wide
// Codes rise; a code left out is a blank glyph (a fixed font's width, 0
// wide in a proportional one). At most 255 characters.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

struct FontPicture {
    bool proportional = false;
    uint8_t width = 0;      // fixed: every glyph's; proportional: the widest, as written
    uint8_t height = 0;
    uint8_t underline = 0;  // proportional only
    uint8_t first = 0;
    // From first on: each glyph's rows of '.' and '#'.
    std::vector<std::vector<std::string>> glyphs;
};

// False with "line N: what is wrong".
bool parse_font_picture(const std::string& text, FontPicture* font, std::string* error);
// The picture back as text (what parse_font_picture reads).
std::string font_picture_text(const FontPicture& font);

// The "FNT:" payload: a fixed font's header and bits stored plain, a
// proportional font's header and a compressed stream of its offsets,
// widths and bits (method 0 stored, 1 run-length, 2 LZW).
Bytes font_payload(const FontPicture& font, uint8_t method = 1);
// The whole font file: one chunk "FNT:".
Bytes font_file(const FontPicture& font, uint8_t method = 1);
// Parsed and written in one go; empty with the error on a bad picture.
Bytes font_file_from_picture(const std::string& text, std::string* error, uint8_t method = 1);

// The sample disc's start-up fonts: "4x6.fnt", "6x6.fnt", "6x8.fnt",
// "8x6.fnt", "symbol.fnt", "text.fnt".
std::vector<std::string> start_up_font_names();
// A start-up font's picture; empty for another name.
std::string start_up_font_picture(const std::string& name);
// Every start-up font's file bytes, by name.
std::vector<std::pair<std::string, Bytes>> start_up_fonts();

}  // namespace tools
