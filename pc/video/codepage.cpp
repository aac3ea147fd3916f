/*
 * Converts text between a screen code page's bytes and UTF-8, with codepage_char as the one
 * mapping for both directions. Towards UTF-8 each byte is looked up and its character appended;
 * the way back decodes strictly, then searches the code page for the byte that shows the
 * character. No state is kept between calls.
 */
#include "pc/video/codepage.h"

#include "pc/video/font_codepages.h"

#include <cstdio>

namespace pc {

bool codepage_known(int codepage) { return codepage == 437 || codepage == 850; }

void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // U+00E9 gives C3h here (C0h | 3) and A9h next (80h | 29h).
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string codepage_to_utf8(int codepage, const uint8_t* bytes, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) append_utf8(out, codepage_char(codepage, bytes[i]));
    return out;
}

namespace {

// Decodes one code point at s[i]; false on a malformed sequence.
bool next_code_point(const std::string& s, size_t* i, uint32_t* cp) {
    auto b = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t c = b(*i);
    // A stray continuation byte (80h-BFh) or F8h and above gets length 0, which is refused below.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || *i + len > s.size()) return false;
    uint32_t v = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < len; ++k) {
        if ((b(*i + k) & 0xC0) != 0x80) return false;
        v = (v << 6) | (b(*i + k) & 0x3Fu);
    }
    // The smallest value each length may carry, so overlong forms fail: C0h AFh decodes to 2Fh,
    // below 80h. On failure *i and *cp stay untouched.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    *i += len;
    *cp = v;
    return true;
}

} // namespace

bool utf8_to_codepage(int codepage, const std::string& utf8, std::string* bytes,
                      std::string* error) {
    bytes->clear();
    size_t i = 0;
    while (i < utf8.size()) {
        size_t at = i;
        uint32_t cp = 0;
        if (!next_code_point(utf8, &i, &cp)) {
            char m[80];
            snprintf(m, sizeof m, "malformed UTF-8 at byte %zu", at + 1);
            *error = m;
            return false;
        }
        // Plain ASCII stands for itself; the table's symbols for 01h-1Fh
        // and 7Fh are found below like any other character.
        int found = (cp >= 0x20 && cp < 0x7F) ? int(cp) : -1;
        // The lowest matching byte wins; byte 0 is never tried.
        for (int b = 1; found < 0 && b < 256; ++b)
            if (codepage_char(codepage, uint8_t(b)) == cp) found = b;
        if (found < 0) {
            char m[80];
            snprintf(m, sizeof m, "code page %d has no character U+%04X", codepage, cp);
            *error = m;
            // The characters converted before this one stay in *bytes.
            return false;
        }
        *bytes += char(found);
    }
    return true;
}

} // namespace pc
