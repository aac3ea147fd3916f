// The text capture in its written-down format (characters through code
// page 437 or 850 to UTF-8, the attribute grid, the cursor, the mode), the
// code-page conversions behind it, and the screenshots' names and folder.
#include "pc/bios/bios.h"
#include "pc/io/capture.h"
#include "pc/video/codepage.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A newline at the very end adds no empty entry, because getline stops there, while an empty line
// in the middle is kept as "". The line counts and fixed indices in the tests below rest on both.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Characters, not bytes, in a UTF-8 line.
size_t utf8_length(const std::string& s) {
    size_t n = 0;
    // A continuation byte has 10 as its top bits, so just the bytes that begin a character are
    // counted: C3 A8 adds one, and so does E2 95 94.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

class Capture : public pc_test::MachineTest {
protected:
    // The mode is a single byte, so AH is zero, which is the "set video mode" function of
    // interrupt 10h.
    static void set_mode(uint8_t m) {
        pc::Regs r;
        r.ax = m;
        pc::int86(0x10, r);
    }
    // Writes straight into text memory, past the BIOS: two bytes a cell, character then attribute.
    // Row 24, column 79 at 80 columns lies (24 * 80 + 79) * 2 = 3998 bytes after base. cols must
    // be the mode's real width or the rows land in the wrong place. A NUL ends the text, so that
    // character has to be poked by hand.
    static void put(uint32_t base, int row, int col, const char* bytes, uint8_t attr, int cols = 80) {
        for (int i = 0; bytes[i]; ++i) {
            uint32_t a = base + uint32_t(row * cols + col + i) * 2;
            pc::pokeb(a, uint8_t(bytes[i]));
            pc::pokeb(a + 1, attr);
        }
    }
};

TEST_F(Capture, TextScreenInTheDocumentedFormat) {
    set_mode(0x03);
    // "Problème" and a box corner, in code page 437.
    put(0xB8000, 0, 0, "Probl\x8Ame \xC9\xCD\xBB", 0x1E);
    put(0xB8000, 24, 79, "!", 0x4F);
    // Two rows of 80 cells of 2 bytes are 320 bytes, so this is the character of row 2, column 0;
    // its attribute stays as the mode set left it.
    pc::pokeb(0xB8000 + 2 * 2 * 80, 0x00);  // a NUL byte shows as a blank
    pc::Regs r;
    r.ax = 0x0200;
    r.dx = 0x0C28;  // row 12, column 40
    pc::int86(0x10, r);
    std::string cap = pc::format_text_capture(pc::read_text_screen(), 437);
    auto lines = lines_of(cap);
    ASSERT_EQ(lines.size(), 54u);
    // The length is in bytes: eight ASCII characters, two bytes for the accented letter and three
    // for each of the three box characters, 19 in all.
    EXPECT_EQ(lines[0].substr(0, 19), "Probl\xC3\xA8me \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
    for (int i = 0; i < 25; ++i) EXPECT_EQ(utf8_length(lines[i]), 80u) << "row " << i;
    EXPECT_EQ(lines[2], std::string(80, ' '));
    EXPECT_EQ(lines[24].back(), '!');
    EXPECT_EQ(lines[25], "");
    EXPECT_EQ(lines[26].substr(0, 6), "1E1E1E");
    // The text fills 12 cells at two hex digits each, so digit 24 begins the first cell that put
    // did not touch, still in the default attribute 07.
    EXPECT_EQ(lines[26].substr(24, 4), "0707");
    // Digit 156 begins column 78 of the last row: 07 untouched, then 4F for the "!" in column 79.
    EXPECT_EQ(lines[50].substr(156), "074F");
    for (int i = 26; i < 51; ++i) EXPECT_EQ(lines[i].size(), 160u);
    EXPECT_EQ(lines[51], "");
    // The column comes before the row, then the first and last scan line of the cursor's shape.
    EXPECT_EQ(lines[52], "cursor 40 12 6 7 shown");
    EXPECT_EQ(lines[53], "mode 03 text page 0 codepage 437");
}

TEST_F(Capture, CodePage850ShowsItsOwnCharacters) {
    set_mode(0x03);
    put(0xB8000, 0, 0, "\x9B\x9D\xD2", 0x07);
    // The screen is not touched between the two captures, so a difference can come from the code
    // page argument alone.
    auto l437 = lines_of(pc::format_text_capture(pc::read_text_screen(), 437));
    auto l850 = lines_of(pc::format_text_capture(pc::read_text_screen(), 850));
    EXPECT_EQ(l437[0].substr(0, 7), "\xC2\xA2\xC2\xA5\xE2\x95\xA5");  // ¢ ¥ ╥
    EXPECT_EQ(l850[0].substr(0, 6), "\xC3\xB8\xC3\x98\xC3\x8A");      // ø Ø Ê
    EXPECT_EQ(l850[53], "mode 03 text page 0 codepage 850");
}

TEST_F(Capture, FortyColumnsMonochromeHiddenCursorAndOtherPages) {
    struct Case {
        const char* label;
        const char* profile;
        uint8_t mode;
        // Goes into CX for function 01h: the first scan line in the high byte, the last in the low
        // one. 2000h sets the bit that hides the cursor, and the capture still prints that byte as
        // it is, 32.
        uint16_t shape;
        uint8_t page;
        uint32_t text_at;   // where row 0 of the shown page is
        int cols;
        const char* cursor_line;
        const char* mode_line;
    };
    const Case cases[] = {
        {"40 columns", "at386", 0x01, 0x0607, 0, 0xB8000, 40, "cursor 0 0 6 7 shown",
         "mode 01 text page 0 codepage 437"},
        {"Hercules mode 7", "hercules", 0x07, 0x0B0C, 0, 0xB0000, 80, "cursor 0 0 11 12 shown",
         "mode 07 text page 0 codepage 437"},
        {"hidden cursor", "at386", 0x03, 0x2000, 0, 0xB8000, 80, "cursor 0 0 32 0 hidden",
         "mode 03 text page 0 codepage 437"},
        {"page 1 shown", "at386", 0x03, 0x0607, 1, 0xB9000, 80, "cursor 0 0 6 7 shown",
         "mode 03 text page 1 codepage 437"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Boots again for every case, so that the profile takes effect and no page or cursor shape
        // carries over from the case before.
        boot(c.profile);
        set_mode(c.mode);
        pc::Regs r;
        r.ah = 0x01;
        r.cx = c.shape;
        pc::int86(0x10, r);
        r = pc::Regs();
        // Function 05h selects the page shown. Page 1 starts 1000h bytes after page 0, since the
        // 4000 bytes of an 80 x 25 page are rounded up to 4096.
        r.ax = uint16_t(0x0500 | c.page);
        pc::int86(0x10, r);
        put(c.text_at, 0, 0, "Hello", 0x70, c.cols);
        // The last column of row 1 checks the row width: at 40 columns this is cell 79 of the
        // memory, which a reader assuming 80 columns would put at the end of row 0.
        put(c.text_at, 1, c.cols - 1, "X", 0x07, c.cols);
        auto lines = lines_of(pc::format_text_capture(pc::read_text_screen(), 437));
        ASSERT_EQ(lines.size(), 54u);
        EXPECT_EQ(lines[0].substr(0, 5), "Hello");
        EXPECT_EQ(lines[1][size_t(c.cols - 1)], 'X');
        EXPECT_EQ(utf8_length(lines[1]), 80u);
        if (c.cols == 40) {
            // A 40-column screen is filled up to 80 columns, with blanks in the text and with 00
            // in the attributes, so that the capture keeps its shape.
            EXPECT_EQ(lines[1].substr(40), std::string(40, ' '));
            EXPECT_EQ(lines[27].substr(80), std::string(80, '0'));
        }
        EXPECT_EQ(lines[26].substr(0, 2), "70");
        EXPECT_EQ(lines[52], c.cursor_line);
        EXPECT_EQ(lines[53], c.mode_line);
    }
}

TEST_F(Capture, ScreenTextSearchIsPerRowInTheCodePage) {
    set_mode(0x03);
    put(0xB8000, 3, 70, "Appuyez", 0x07);
    put(0xB8000, 4, 0, "sur TAB \x8A", 0x07);
    EXPECT_TRUE(pc::screen_has_text("Appuyez"));
    // The text sought is given in code-page bytes, as it lies in screen memory, not in UTF-8.
    EXPECT_TRUE(pc::screen_has_text("TAB \x8A"));
    EXPECT_FALSE(pc::screen_has_text("Appuyez sur"));  // split over two rows
    EXPECT_FALSE(pc::screen_has_text("appuyez"));
}

TEST(CodePage, Utf8AndBackForBothPages) {
    struct Case {
        int cp;
        const char* utf8;
        const char* bytes;
    };
    const Case cases[] = {
        {437, "Probl\xC3\xA8me", "Probl\x8Ame"},
        {437, "\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},
        {437, "\xE2\x98\xBA", "\x01"},      // ☺
        {850, "\xC3\xB8", "\x9B"},          // ø
        {850, "\xC3\x89t\xC3\xA9", "\x90t\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string bytes, error;
        ASSERT_TRUE(pc::utf8_to_codepage(c.cp, c.utf8, &bytes, &error)) << error;
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(pc::codepage_to_utf8(c.cp, reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size()),
                  c.utf8);
    }
    std::string bytes, error;
    EXPECT_FALSE(pc::utf8_to_codepage(437, "\xC3\xB8", &bytes, &error));  // ø is not in 437
    EXPECT_NE(error.find("U+00F8"), std::string::npos) << error;
    // The last character is cut short after two of its three bytes. The position in the message
    // counts from 1 and names the byte that begins the character: a is 1, b is 2, E2 is 3.
    EXPECT_FALSE(pc::utf8_to_codepage(437, "ab\xE2\x95", &bytes, &error));
    EXPECT_NE(error.find("malformed UTF-8 at byte 3"), std::string::npos) << error;
    EXPECT_FALSE(pc::utf8_to_codepage(437, "\xC0\xAF", &bytes, &error));  // over-long form
}

TEST_F(Capture, ScreenshotsStayInTheirFolder) {
    struct Case {
        std::string name;
        bool ok;
    };
    // Covers both sides of the length limit, 64 accepted and 65 refused, and the names that could
    // lead out of the folder or make a hidden file.
    const Case cases[] = {
        {"title", true},   {"menu-2.after_key", true}, {"", false},
        {"../up", false},  {"a/b", false},             {".hidden", false},
        {"sp ace", false}, {std::string(64, 'n'), true}, {std::string(65, 'n'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::capture_name_ok(c.name), c.ok) << c.name;
    // The folder is made by the first screenshot.
    std::string dir = ::testing::TempDir() + "shots-" + std::to_string(getpid());
    setenv("PC_CAPTURE_DIR", dir.c_str(), 1);
    set_mode(0x03);
    put(0xB8000, 0, 0, "shot", 0x07);
    std::string error;
    ASSERT_TRUE(pc::screenshot("shot1", &error)) << error;
    std::ifstream in(dir + "/shot1.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, pc::format_text_capture(pc::read_text_screen(), 437));
    // Beside the text, the picture: a PNG of the 720x400 text screen.
    std::ifstream png(dir + "/shot1.png", std::ios::binary);
    // A PNG begins with an 8-byte signature, then the header chunk's length and type, 4 bytes
    // each; width and height follow at bytes 16 and 20, which is why 24 bytes are enough.
    std::string head(24, '\0');
    ASSERT_TRUE(png.read(&head[0], 24)) << "no shot1.png";
    EXPECT_EQ(head.substr(1, 3), "PNG");
    auto be32 = [&](size_t at) {
        // Each char goes through uint8_t first: where char is signed, a byte of 80h or more would
        // otherwise spread ones over the higher bytes.
        return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
               (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
    };
    EXPECT_EQ(be32(16), 720u);
    EXPECT_EQ(be32(20), 400u);
    EXPECT_FALSE(pc::screenshot("../shot", &error));
    // Without the folder's variable even a good name fails, and the message has to say which
    // variable is needed.
    unsetenv("PC_CAPTURE_DIR");
    EXPECT_FALSE(pc::screenshot("shot2", &error));
    EXPECT_NE(error.find("PC_CAPTURE_DIR"), std::string::npos);
}

} // namespace
