/*
 * Turns a text picture of a font into the bytes of a font file, and a picture back into text.
 * Parsing goes line by line: rows fill the glyph opened last, the next statement closes it, and
 * the font's kind has to come first because the row checks and the blank glyphs use its sizes. The
 * payload step checks nothing itself and relies on what the parser has ensured: full glyphs, rows
 * of equal width and at most 255 glyphs.
 */
#include "tools/v32sim/font_writer.h"

#include "tools/chunk/stream_writer.h"

#include <cstdlib>
#include <sstream>

namespace tools {

namespace {

// Carriage returns go too, so text with CR LF line ends reads the same. A line of blanks alone
// comes back empty, which the parser skips.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A number 0..max: decimal, 0x hex, or a quoted character.
bool number(const std::string& w, long max, long* v) {
    // Tested before strtol, so '0' in quotes is 48 while a bare 0 is 0. A space can't be quoted,
    // as the words are split at blanks; it is written 32.
    if (w.size() == 3 && w[0] == '\'' && w[2] == '\'') {
        *v = static_cast<unsigned char>(w[1]);
        return true;
    }
    // strtol would read an empty word as 0 with nothing left over, so it is refused here.
    if (w.empty()) return false;
    char* end = nullptr;
    // Base 0 accepts decimal and 0x, and also takes a leading 0 as octal: 010 is 8.
    long n = std::strtol(w.c_str(), &end, 0);
    if (*end || n < 0 || n > max) return false;
    *v = n;
    return true;
}

void put_u16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A glyph's rows packed: ceil(width / 8) bytes a row, leftmost pixel in bit 7.
void pack(Bytes& out, const std::vector<std::string>& rows, size_t width) {
    // Each row starts on a new byte. A row "#........#" of width 10 takes two bytes: pixel 0 sets
    // 0x80 in the first, pixel 9 sets 0x40 in the second.
    const size_t per_row = (width + 7) / 8;
    for (const std::string& r : rows) {
        Bytes line(per_row, 0);
        for (size_t x = 0; x < r.size() && x < width; ++x)
            if (r[x] == '#') line[x / 8] = uint8_t(line[x / 8] | (0x80 >> (x % 8)));
        out.insert(out.end(), line.begin(), line.end());
    }
}

}  // namespace

// On false the font holds whatever was read before the bad line, so the caller must not use it.
bool parse_font_picture(const std::string& text, FontPicture* font, std::string* error) {
    *font = FontPicture{};
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    bool have_kind = false, have_first = false;
    long next = -1;  // the code the next glyph gets
    std::vector<std::string>* glyph = nullptr;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line;
        const std::string s = trim(raw);
        if (s.empty() || s[0] == ';') continue;
        // Rows are told from statements by their first character alone. They are not cut at " ;",
        // so a comment after a row fails as a wrong character.
        if (s[0] == '.' || s[0] == '#' || s == "-") {
            if (!glyph) return fail("a row outside a glyph");
            if (s == "-") {
                // A row of a glyph 0 wide.
                if (!font->proportional) return fail("a row not of the font's width");
                if (glyph->size() == font->height) return fail("more rows than the font's height");
                // A "-" row is stored as an empty string, so the first row's length tells a 0 wide
                // glyph from the others. The test further down refuses the opposite mix.
                if (!glyph->empty() && !glyph->front().empty()) return fail("rows of different widths");
                glyph->push_back("");
                continue;
            }
            if (glyph->size() == font->height) return fail("more rows than the font's height");
            if (s.find_first_not_of(".#") != std::string::npos) return fail("a row of other than '.' and '#'");
            if (!font->proportional && s.size() != font->width) return fail("a row not of the font's width");
            if (font->proportional) {
                if (!glyph->empty() && s.size() != glyph->front().size()) return fail("rows of different widths");
                // The payload holds each width in one byte.
                if (s.size() > 255) return fail("a glyph wider than 255");
            }
            glyph->push_back(s);
            continue;
        }
        // A statement may end in a comment.
        std::istringstream words(s.substr(0, s.find(" ;")));
        std::string word;
        words >> word;
        std::vector<std::string> args;
        for (std::string a; words >> a;) args.push_back(a);
        // Any statement ends the open glyph, so its row count is checked here; the last glyph has
        // no statement after it and is checked after the loop.
        if (glyph && glyph->size() != font->height) return fail("the glyph before has too few rows");
        long a = 0, b = 0;
        if (word == "fixed" || word == "proportional") {
            if (have_kind) return fail("a second font kind");
            if (args.size() != 2) return fail(word + " takes two numbers");
            font->proportional = word == "proportional";
            if (font->proportional) {
                if (!number(args[0], 255, &a) || a < 1 || !number(args[1], 255, &b))
                    return fail("proportional HEIGHT (1 to 255) UNDERLINE (0 to 255)");
                font->height = uint8_t(a);
                font->underline = uint8_t(b);
            } else {
                // A fixed font's payload begins with its width and a proportional one's with 0xFF,
                // so a width of 255 would be read as the wrong kind.
                if (!number(args[0], 254, &a) || a < 1 || !number(args[1], 255, &b) || b < 1)
                    return fail("fixed WIDTH (1 to 254) HEIGHT (1 to 255)");
                font->width = uint8_t(a);
                font->height = uint8_t(b);
            }
            have_kind = true;
        } else if (word == "first") {
            if (!have_kind) return fail("first before the font's kind");
            if (have_first || next >= 0) return fail("first after a glyph");
            if (args.size() != 1 || !number(args[0], 255, &a)) return fail("first CODE (0 to 255)");
            font->first = uint8_t(a);
            have_first = true;
        } else if (word == "char") {
            if (!have_kind) return fail("a glyph before the font's kind");
            if (args.size() != 1 || !number(args[0], 255, &a)) return fail("char CODE (0 to 255)");
            // The first glyph settles where the codes start. After "first 32", "char 65" leaves
            // next at 32, so 33 blank glyphs go in for 32 to 64 and 65 lands at index 33.
            if (next < 0) {
                if (!have_first) font->first = uint8_t(a);
                next = font->first;
            }
            // next is one past the last glyph, so this refuses a repeated code as well as a
            // falling one, and a first glyph below the "first" code.
            if (a < next) return fail("codes must rise from the first character");
            // The payload counts the glyphs in one byte, so codes 0 to 255 can't all be in one
            // font.
            if (a - font->first >= 255) return fail("more than 255 characters");
            for (; next < a; ++next)
                font->glyphs.push_back(std::vector<std::string>(font->height, std::string(font->width, '.')));
            font->glyphs.emplace_back();
            // Taken only after the glyph is added, since growing the vector moves its elements and
            // leaves the earlier pointer invalid.
            glyph = &font->glyphs.back();
            ++next;
        } else {
            return fail("unknown statement " + word);
        }
    }
    // Faults found at the end of the text are reported on the line after the last.
    ++line;
    if (!have_kind) return fail("no font kind");
    if (glyph && glyph->size() != font->height) return fail("the last glyph has too few rows");
    // The width stays 0 while a proportional font is read, which is what makes its left-out glyphs
    // 0 wide; the widest is worked out only now.
    if (font->proportional) {
        font->width = 0;
        for (const auto& g : font->glyphs)
            if (!g.empty() && g.front().size() > font->width) font->width = uint8_t(g.front().size());
    }
    return true;
}

std::string font_picture_text(const FontPicture& font) {
    std::string s = font.proportional
                        ? "proportional " + std::to_string(font.height) + " " + std::to_string(font.underline) + "\n"
                        : "fixed " + std::to_string(font.width) + " " + std::to_string(font.height) + "\n";
    s += "first " + std::to_string(font.first) + "\n";
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const int code = font.first + int(i);
        s += "char " + std::to_string(code);
        if (code > 32 && code < 127 && code != '\'') s += std::string("    ; ") + char(code);
        s += "\n";
        for (const std::string& r : font.glyphs[i]) s += (r.empty() ? "-" : r) + "\n";
    }
    return s;
}

Bytes font_payload(const FontPicture& font, uint8_t method) {
    Bytes out;
    const uint8_t count = uint8_t(font.glyphs.size());
    if (!font.proportional) {
        out = {font.width, font.height, font.first, count};
        for (const auto& g : font.glyphs) pack(out, g, font.width);
        return out;
    }
    // Offsets count from the start of bits, not of data. With height 8 and widths 5, 0 and 9 they
    // are 0, 8 and 8: the 0 wide glyph shares its offset with the next. The data is then 6 + 3 +
    // 24 = 33 bytes.
    Bytes offsets, widths, bits;
    for (const auto& g : font.glyphs) {
        const size_t w = g.empty() ? 0 : g.front().size();
        put_u16(offsets, uint32_t(bits.size()));
        widths.push_back(uint8_t(w));
        // A 0-wide glyph has no rows of bytes.
        if (w) pack(bits, g, w);
    }
    Bytes data = offsets;
    data.insert(data.end(), widths.begin(), widths.end());
    data.insert(data.end(), bits.begin(), bits.end());
    out = {0xFF, font.width, font.height, font.underline, font.first, count};
    // The size is that of the data before compression, not of the stream that follows.
    put_u16(out, uint32_t(data.size()));
    Bytes stream = encode_stream(method, data);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes font_file(const FontPicture& font, uint8_t method) {
    return build_chunk_file({chunk_leaf("FNT:", font_payload(font, method))});
}

Bytes font_file_from_picture(const std::string& text, std::string* error, uint8_t method) {
    FontPicture f;
    if (!parse_font_picture(text, &f, error)) return {};
    return font_file(f, method);
}

}  // namespace tools
