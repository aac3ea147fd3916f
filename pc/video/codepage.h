// Text between the screen's code pages (437, or 850 for the installer) and
// UTF-8, for the text capture and the input script's "wait text". The
// byte-to-character tables are in font_codepages.h, shared with the font
// generator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// 437 or 850; false for any other number.
bool codepage_known(int codepage);

void append_utf8(std::string& out, uint32_t code_point);

// The bytes as UTF-8; every byte gives the symbol the screen shows for it.
std::string codepage_to_utf8(int codepage, const uint8_t* bytes, size_t n);

// UTF-8 text as the code page's bytes. False, with a message naming the
// first character the code page lacks or the first malformed byte.
bool utf8_to_codepage(int codepage, const std::string& utf8, std::string* bytes,
                      std::string* error);

} // namespace pc
