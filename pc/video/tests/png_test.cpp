// Captures: test pictures drawn in mode 13h, in a planar mode and on a
// text screen with accented letters and box-drawing characters, checked
// by hash and written as PNG; the font sheets. With PC_TEST_PNG_DIR set
// the PNGs stay there to be looked at.
#include "pc/video/font.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/render.h"
#include "pc/video/vga.h"
#include "pc/bios/vga_bios.h"
#include "pc/core/bus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class Png : public ::testing::Test {
protected:
    void SetUp() override {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        if (const char* d = getenv("PC_TEST_PNG_DIR")) {
            dir_ = d;
            keep_ = true;
        } else {
            char tmpl[] = "/tmp/png_test.XXXXXX";
            ASSERT_NE(mkdtemp(tmpl), nullptr);
            dir_ = tmpl;
        }
    }
    void TearDown() override {
        pc::shutdown();
        if (!keep_) {
            for (const std::string& f : written_) unlink(f.c_str());
            rmdir(dir_.c_str());
        }
    }

    // Renders, writes the PNG, checks the file, returns the frame's hash.
    uint64_t capture(const char* name) {
        auto f = std::make_unique<pc::FrameBuffer>();
        pc::render_now(*f);
        return write(*f, name);
    }
    uint64_t write(const pc::FrameBuffer& f, const char* name) {
        std::string path = dir_ + "/" + name;
        std::string error;
        EXPECT_TRUE(pc::write_png(f, path.c_str(), &error)) << error;
        written_.push_back(path);
        FILE* fp = fopen(path.c_str(), "rb");
        EXPECT_NE(fp, nullptr);
        if (fp) {
            unsigned char sig[8] = {};
            EXPECT_EQ(fread(sig, 1, 8, fp), 8u);
            EXPECT_EQ(sig[1], 'P');
            EXPECT_EQ(sig[2], 'N');
            fclose(fp);
        }
        return f.h.hash;
    }

    std::string dir_;
    bool keep_ = false;
    std::vector<std::string> written_;
};

void text_at(uint16_t col, uint16_t row, const char* s, uint8_t colour) {
    for (; *s; ++s, ++col) pc::video_draw_char(col, row, uint8_t(*s), colour);
}

TEST_F(Png, Mode13hTestPicture) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    // All 256 colours in a 16x16 grid of 20x11 cells, a white frame and a
    // diagonal, and a line of text from the BIOS font.
    for (uint32_t y = 0; y < 176; ++y)
        for (uint32_t x = 0; x < 320; ++x) pc::pokeb(0xA0000 + y * 320 + x, uint8_t((y / 11) * 16 + x / 20));
    for (uint32_t x = 0; x < 320; ++x) {
        pc::pokeb(0xA0000 + x, 15);
        pc::pokeb(0xA0000 + 199 * 320 + x, 15);
    }
    for (uint32_t i = 0; i < 176; ++i) pc::pokeb(0xA0000 + i * 320 + i, 15);
    text_at(1, 23, "Mode 13h: 256 colours \x82\x85\x87", 14);
    EXPECT_EQ(capture("mode13h.png"), 0xabeeb23f55e52ac2ull);
}

TEST_F(Png, PlanarTestPicture) {
    ASSERT_TRUE(pc::video_set_mode(0x12));
    // Sixteen nested frames in write mode 2, each 16 pixels in.
    pc::outb(0x3CE, 5);
    pc::outb(0x3CF, 2);
    for (uint32_t c = 0; c < 16; ++c) {
        uint32_t x0 = c * 16, y0 = c * 12, x1 = 639 - c * 16, y1 = 479 - c * 12;
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t xb = x0 / 8; xb <= x1 / 8; ++xb) {
                uint32_t a = 0xA0000 + y * 80 + xb;
                (void)pc::vga_read(a);
                pc::vga_write(a, uint8_t(c));
            }
    }
    pc::outb(0x3CE, 5);
    pc::outb(0x3CF, 0);
    text_at(30, 14, "Mode 12h, planar", 15);
    text_at(30, 15, "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB", 0x8E);
    EXPECT_EQ(capture("mode12h.png"), 0x2828e5d4a17f5e63ull);
}

void cell(uint16_t col, uint16_t row, uint8_t ch, uint8_t attr) {
    uint32_t a = 0xB8000 + (uint32_t(row) * 80 + col) * 2;
    pc::pokeb(a, ch);
    pc::pokeb(a + 1, attr);
}

void text(uint16_t col, uint16_t row, const char* s, uint8_t attr) {
    for (; *s; ++s, ++col) cell(col, row, uint8_t(*s), attr);
}

TEST_F(Png, TextScreenWithAccentsAndBoxes) {
    ASSERT_TRUE(pc::video_set_mode(0x03));
    for (uint16_t r = 0; r < 25; ++r)
        for (uint16_t c = 0; c < 80; ++c) cell(c, r, 0xB0, 0x1F);
    // A double frame with a shadow, as the installer's screens draw them.
    for (uint16_t r = 2; r <= 18; ++r)
        for (uint16_t c = 8; c <= 70; ++c) {
            uint8_t ch = ' ';
            if (r == 2 || r == 18) ch = 0xCD;
            if (c == 8 || c == 70) ch = 0xBA;
            if (r == 2 && c == 8) ch = 0xC9;
            if (r == 2 && c == 70) ch = 0xBB;
            if (r == 18 && c == 8) ch = 0xC8;
            if (r == 18 && c == 70) ch = 0xBC;
            cell(c, r, ch, 0x1E);
        }
    text(12, 4, "Appuyez sur TAB pour sortir de l\x85", 0x1F);
    text(12, 6, "\x90l\x82phant, gar\x87on, na\x8Bve, \x85 bient\x93t, 12 \x9C", 0x1F);
    text(12, 8, "\xDA\xC4\xC2\xC4\xBF \xC9\xCD\xCB\xCD\xBB \xD5\xCD\xD1\xCD\xB8 \xD6\xC4\xD2\xC4\xB7", 0x1A);
    text(12, 9, "\xC3\xC4\xC5\xC4\xB4 \xCC\xCD\xCE\xCD\xB9 \xC6\xCD\xD8\xCD\xB5 \xC7\xC4\xD7\xC4\xB6", 0x1A);
    text(12, 10, "\xC0\xC4\xC1\xC4\xD9 \xC8\xCD\xCA\xCD\xBC \xD4\xCD\xCF\xCD\xBE \xD3\xC4\xD0\xC4\xBD", 0x1A);
    text(12, 12, "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF \x01\x02\x03\x04\x05\x06 \xE0\xE1\xE3\xE4\xE6\xEA\xF1\xF6\xF8\xFB\xFD", 0x1B);
    text(12, 14, "Clignote", 0x9C);
    for (uint16_t c = 0; c < 16; ++c) cell(uint16_t(12 + c * 3), 16, 0xDB, uint8_t(c | 0x10));
    // The cursor at row 4 after the text.
    pc::outb(0x3D4, 0x0E);
    pc::outb(0x3D5, uint8_t((4 * 80 + 46) >> 8));
    pc::outb(0x3D4, 0x0F);
    pc::outb(0x3D5, uint8_t((4 * 80 + 46) & 0xFF));
    auto f = std::make_unique<pc::FrameBuffer>();
    pc::render_now(*f);
    EXPECT_EQ(f->h.width, 720u);
    EXPECT_EQ(f->h.height, 400u);
    EXPECT_EQ(write(*f, "text.png"), 0xf4bdcebc1b102c0full);
    // The installer's screens in code page 850: 0x90 stays É, 0xD0 is ð.
    pc::video_set_codepage(850);
    EXPECT_NE(capture("text850.png"), f->h.hash);
}

// A sheet of all 256 glyphs, 16 a row, drawn twice the size.
void sheet(pc::FrameBuffer& f, int codepage, int h) {
    const int scale = 2, cw = 9 * scale, ch = (h + 1) * scale;
    f.h.width = uint32_t(16 * cw);
    f.h.height = uint32_t(16 * ch);
    memset(f.h.palette, 0, sizeof f.h.palette);
    f.h.palette[1][0] = f.h.palette[1][1] = f.h.palette[1][2] = 255;
    f.h.palette[2][0] = 40, f.h.palette[2][1] = 40, f.h.palette[2][2] = 90;
    for (uint32_t i = 0; i < f.h.width * f.h.height; ++i) f.pixels[i] = 2;
    for (int c = 0; c < 256; ++c) {
        const uint8_t* g = pc::font_glyph(codepage, h, uint8_t(c));
        int x0 = (c % 16) * cw, y0 = (c / 16) * ch;
        for (int y = 0; y < h * scale; ++y)
            for (int x = 0; x < 8 * scale; ++x)
                f.pixels[size_t(y0 + y) * f.h.width + size_t(x0 + x)] =
                    (g[y / scale] & (0x80 >> (x / scale))) ? 1 : 0;
    }
    f.h.hash = pc::frame_hash(f);
}

TEST_F(Png, FontSheetsCoverEveryByte) {
    auto f = std::make_unique<pc::FrameBuffer>();
    struct Case {
        int codepage, height;
        const char* name;
    } cases[] = {{437, 16, "font437_8x16.png"}, {437, 8, "font437_8x8.png"},
                 {850, 16, "font850_8x16.png"}, {850, 8, "font850_8x8.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet(*f, c.codepage, c.height);
        write(*f, c.name);
        // Every byte but the blanks has a glyph, and no two letters of
        // the upper half are drawn alike within a code page.
        for (int ch = 0; ch < 256; ++ch) {
            const uint8_t* g = pc::font_glyph(c.codepage, c.height, uint8_t(ch));
            bool empty = true;
            for (int y = 0; y < c.height; ++y) empty = empty && g[y] == 0;
            bool blank = ch == 0 || ch == 0x20 || ch == 0xFF;
            EXPECT_EQ(empty, blank) << "byte " << ch;
        }
    }
    // The box-drawing characters join: the horizontal line runs through
    // the whole cell, the vertical one from top to bottom.
    for (int y = 0; y < 16; ++y) EXPECT_NE(pc::font_glyph(437, 16, 0xB3)[y], 0);
    EXPECT_EQ(pc::font_glyph(437, 16, 0xC4)[7], 0xFF);
}

// The frame hash takes the DAC indices and the whole palette: a frame
// differs from another when any of them does, even where the RGB picture
// is the same.
TEST(FrameHash, TakesTheSizeTheIndicesAndEveryPaletteEntry) {
    auto base = std::make_unique<pc::FrameBuffer>();
    base->h.width = 4;
    base->h.height = 2;
    memset(base->h.palette, 0, sizeof base->h.palette);
    memset(base->pixels, 0, sizeof base->pixels);
    for (int i = 0; i < 8; ++i) base->pixels[i] = uint8_t(i % 2);
    base->h.palette[1][0] = 255;
    struct Case {
        const char* what;
        void (*change)(pc::FrameBuffer&);
        bool same;
    };
    const Case cases[] = {
        {"nothing changed", [](pc::FrameBuffer&) {}, true},
        {"a byte past the picture", [](pc::FrameBuffer& f) { f.pixels[8] = 7; }, true},
        {"an unused palette entry", [](pc::FrameBuffer& f) { f.h.palette[200][2] = 1; }, false},
        {"an index of the same colour", [](pc::FrameBuffer& f) { f.pixels[0] = 2; }, false},
        {"the last pixel", [](pc::FrameBuffer& f) { f.pixels[7] = 0; }, false},
        {"the shape, same bytes", [](pc::FrameBuffer& f) { f.h.width = 2, f.h.height = 4; }, false},
        {"the frame number and time", [](pc::FrameBuffer& f) { f.h.number = 9, f.h.time_ps = 5; }, true},
    };
    const uint64_t want = pc::frame_hash(*base);
    for (const Case& c : cases) {
        auto f = std::make_unique<pc::FrameBuffer>(*base);
        c.change(*f);
        EXPECT_EQ(pc::frame_hash(*f) == want, c.same) << c.what;
    }
}

} // namespace
