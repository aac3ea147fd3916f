// The font writer: text pictures read and written back, their mistakes
// reported by line, the "FNT:" payloads of fixed and proportional fonts
// byte by byte, and the six start-up fonts of the sample disc.
#include "tools/v32sim/font_writer.h"

#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

namespace {

using tools::Bytes;
using tools::FontPicture;

// A failed parse is recorded but does not stop the test, which goes on with whatever the font
// holds.
FontPicture parsed(const std::string& text) {
    FontPicture f;
    std::string error;
    EXPECT_TRUE(tools::parse_font_picture(text, &f, &error)) << error;
    return f;
}

TEST(FontWriter, MistakesAreReportedByLine) {
    struct Case {
        const char* picture;
        const char* error;
    } cases[] = {
        {"", "line 1: no font kind"},
        {"; only a comment\n", "line 2: no font kind"},
        {"fixed 3\n", "line 1: fixed takes two numbers"},
        {"fixed 255 3\n", "line 1: fixed WIDTH (1 to 254) HEIGHT (1 to 255)"},
        {"fixed 0 3\n", "line 1: fixed WIDTH (1 to 254) HEIGHT (1 to 255)"},
        {"proportional 0 0\n", "line 1: proportional HEIGHT (1 to 255) UNDERLINE (0 to 255)"},
        {"fixed 2 2\nfixed 2 2\n", "line 2: a second font kind"},
        {"char 65\n", "line 1: a glyph before the font's kind"},
        {"fixed 2 1\n#.\n", "line 2: a row outside a glyph"},
        {"fixed 2 1\nchar 65\n#.#\n", "line 3: a row not of the font's width"},
        {"fixed 2 1\nchar 65\n#x\n", "line 3: a row of other than '.' and '#'"},
        {"fixed 2 1\nchar 65\n#.\n##\n", "line 4: more rows than the font's height"},
        {"fixed 2 2\nchar 65\n#.\nchar 66\n", "line 4: the glyph before has too few rows"},
        {"fixed 2 2\nchar 65\n#.\n", "line 4: the last glyph has too few rows"},
        {"fixed 2 1\nchar 66\n#.\nchar 65\n", "line 4: codes must rise from the first character"},
        {"fixed 2 1\nfirst 70\nchar 65\n", "line 3: codes must rise from the first character"},
        {"fixed 2 1\nchar 0\n#.\nchar 255\n", "line 4: more than 255 characters"},
        {"fixed 2 1\nchar 300\n", "line 2: char CODE (0 to 255)"},
        {"fixed 2 1\nchar 65\n#.\nfirst 60\n", "line 4: first after a glyph"},
        {"proportional 2 0\nchar 65\n#.\n#\n", "line 4: rows of different widths"},
        {"proportional 2 0\nchar 65\n-\n#\n", "line 4: rows of different widths"},
        {"fixed 2 1\nchar 65\n-\n", "line 3: a row not of the font's width"},
        {"fixed 2 1\nglyph 65\n", "line 2: unknown statement glyph"},
    };
    for (const Case& c : cases) {
        FontPicture f;
        std::string error;
        EXPECT_FALSE(tools::parse_font_picture(c.picture, &f, &error)) << c.picture;
        EXPECT_EQ(error, c.error) << c.picture;
    }
}

// The payload is width, height, first code and count, then the rows with the leftmost column in
// the top bit, each row starting a new byte. So "#.#" is 0xA0, and a row of ten columns takes two
// bytes, 0x80 and 0x40 when only its ends are set. Codes skipped between glyphs, or after "first",
// are stored as blank glyphs.
TEST(FontWriter, FixedFontsAreStoredPlain) {
    struct Case {
        const char* label;
        const char* picture;
        Bytes payload;
    } cases[] = {
        {"two glyphs", "fixed 3 2\nchar 'A'\n#.#\n.#.\nchar 'B' ; a comment\n###\n#..\n",
         {3, 2, 'A', 2, 0xA0, 0x40, 0xE0, 0x80}},
        {"a code left out is blank", "; gaps\nfixed 1 1\nchar 0x41\n#\nchar 67\n#\n", {1, 1, 'A', 3, 0x80, 0, 0x80}},
        {"first before the glyphs", "fixed 1 1\nfirst 64\nchar 65\n#\n", {1, 1, '@', 2, 0, 0x80}},
        {"wider than a byte", "fixed 10 1\nchar 32\n#........#\n", {10, 1, 32, 1, 0x80, 0x40}},
        {"no glyph", "fixed 4 4\n", {4, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The expected bytes are compared first on their own and then inside the chunk file, so a
        // failure tells the payload from its wrapping.
        const FontPicture f = parsed(c.picture);
        EXPECT_EQ(tools::font_payload(f), c.payload);
        EXPECT_EQ(tools::font_file(f), tools::build_chunk_file({tools::chunk_leaf("FNT:", c.payload)}));
        // And the picture written back reads the same.
        const FontPicture again = parsed(tools::font_picture_text(f));
        EXPECT_EQ(again.glyphs, f.glyphs);
        EXPECT_EQ(again.first, f.first);
        EXPECT_EQ(again.width, f.width);
    }
}

TEST(FontWriter, ProportionalFontsAreAStreamOfOffsetsWidthsAndBits) {
    const FontPicture f = parsed("proportional 3 2\nchar 'A'\n##\n#.\n##\nchar 'C'\n#........#\n.#.......#\n#........#\n");
    // The font's width is not given in the picture; it is that of the widest glyph, here C with 10
    // columns.
    EXPECT_EQ(f.width, 10);
    // Offsets are 16-bit, low byte first, and count from the start of the bits. A takes 3 rows of
    // one byte, so B and C both start at 3: B was left out, has width 0 and uses no bytes. The
    // whole is 6 + 3 + 3 + 6 = 18 bytes.
    const Bytes data = {
        0, 0, 3, 0, 3, 0,                     // offsets: A, B (left out), C
        2, 0, 10,                             // widths
        0xC0, 0x80, 0xC0,                     // A
        0x80, 0x40, 0x40, 0x40, 0x80, 0x40,   // C, two bytes a row
    };
    // The method changes only the packed stream. The header has the same bytes each time,
    // including the size, which is that of the unpacked data.
    for (uint8_t method : {0, 1, 2}) {
        SCOPED_TRACE(int(method));
        // The leading 0xFF stands where a fixed font has its width, which is why the parser limits
        // a fixed width to 254. After it come the widest width, the height, the underline row, the
        // first code, the count and the data size.
        Bytes want = {0xFF, 10, 3, 2, 'A', 3, uint8_t(data.size()), 0};
        const Bytes stream = tools::encode_stream(method, data);
        want.insert(want.end(), stream.begin(), stream.end());
        EXPECT_EQ(tools::font_payload(f, method), want);
    }
    const FontPicture again = parsed(tools::font_picture_text(f));
    EXPECT_EQ(again.glyphs, f.glyphs);
    EXPECT_EQ(again.underline, 2);
    EXPECT_TRUE(again.proportional);
    // A glyph 0 wide at the end is written with rows of '-'.
    const FontPicture last = parsed("proportional 2 0\nchar 65\n#\n#\nchar 66\n-\n-\n");
    // The glyph without columns still counts; if it were dropped, the font would end one character
    // early.
    EXPECT_EQ(last.glyphs.size(), 2u);
    EXPECT_EQ(parsed(tools::font_picture_text(last)).glyphs, last.glyphs);
}

TEST(FontWriter, TheStartUpFonts) {
    struct Case {
        const char* name;
        bool proportional;
        uint8_t width, height, first, count;
    } cases[] = {
        {"4x6.fnt", false, 4, 6, 32, 95},   {"6x6.fnt", false, 6, 6, 32, 95},
        {"6x8.fnt", false, 6, 8, 32, 95},   {"8x6.fnt", false, 8, 6, 32, 95},
        {"symbol.fnt", false, 8, 8, '0', 12}, {"text.fnt", true, 6, 8, 32, 95},
    };
    // Files, names and the cases above are matched by position, so a font added or moved in one
    // must be added or moved in the others.
    const auto files = tools::start_up_fonts();
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(tools::start_up_font_names().size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files[i].first, c.name);
        EXPECT_EQ(tools::start_up_font_names()[i], c.name);
        // The font is parsed again from its picture and written here, so the stored file has to
        // agree with the picture as well as with the table above.
        const FontPicture f = parsed(tools::start_up_font_picture(c.name));
        EXPECT_EQ(f.proportional, c.proportional);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.first, c.first);
        EXPECT_EQ(f.glyphs.size(), c.count);
        EXPECT_EQ(files[i].second, tools::font_file(f));
        // No glyph of a character is empty but the blank's.
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            bool ink = false;
            // One '#' in any row is enough. The comparison below works in both directions: the
            // blank must have no ink and each other glyph must have some. symbol.fnt starts at
            // '0', so all its glyphs need ink.
            for (const std::string& r : f.glyphs[g]) ink |= r.find('#') != std::string::npos;
            EXPECT_EQ(ink, f.first + g != ' ') << g;
        }
    }
    // An unknown name gives an empty picture instead of an error.
    EXPECT_TRUE(tools::start_up_font_picture("7x7.fnt").empty());
    // The degree sign of 4x6.fnt and the endless-supply sign of 6x6.fnt.
    const FontPicture small = parsed(tools::start_up_font_picture("4x6.fnt"));
    // Glyphs are indexed from the font's first code, 32, so the grave accent is at 96 - 32 = 64.
    EXPECT_EQ(small.glyphs['`' - 32][0], ".#..");
    EXPECT_EQ(small.glyphs['`' - 32][1], "#.#.");
    const FontPicture six = parsed(tools::start_up_font_picture("6x6.fnt"));
    // The sign spans two characters, so row 2 of both glyphs is joined and compared as one row of
    // 12 columns.
    EXPECT_EQ(six.glyphs['|' - 32][2] + six.glyphs['}' - 32][2], "#..#...#..#.");
    // text.fnt: each glyph its ink and one blank column.
    const FontPicture text = parsed(tools::start_up_font_picture("text.fnt"));
    EXPECT_EQ(text.glyphs['i' - 32][0], ".#..");
    // The blank has no ink to set its width, so its three columns are checked separately.
    EXPECT_EQ(text.glyphs[0][0], "...");
    EXPECT_EQ(text.underline, 7);
}

}  // namespace
