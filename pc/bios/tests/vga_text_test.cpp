// The BIOS's characters and pixels in graphics modes: pixels land where
// the captured picture shows them in every layout, the teletype draws the
// font's glyphs and scrolls at the bottom, a window scrolls.
#include "pc/bios/bios_video.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/video/font.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/render.h"
#include "pc/video/vga.h"
#include "pc/bios/vga_bios.h"
#include "pc/bios/vga_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks drawing by its result: pixels and characters go in through the BIOS calls, and the
// rendered frame shows where they landed and in which DAC index. Each test gets a freshly booted
// machine and sets its own mode first. The frame in f_ is a snapshot, so it has to be rendered
// again after drawing before it is read.
class VgaText : public ::testing::Test {
protected:
    void SetUp() override {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        f_ = std::make_unique<pc::FrameBuffer>();
    }
    void TearDown() override { pc::shutdown(); }
    // Renders on each call, so the answer includes the latest write. The frame's own width is the
    // row stride, which lets one helper serve modes of different sizes.
    uint8_t shown(uint32_t x, uint32_t y) {
        pc::render_now(*f_);
        return f_->pixels[size_t(y) * f_->h.width + x];
    }
    std::unique_ptr<pc::FrameBuffer> f_;
};

// Calls the graphics BIOS directly instead of through interrupt 10h, and expects it to accept the
// call. It is therefore of no use in text modes, where pc::video_bios() returns false.
pc::Regs bios(uint8_t ah, uint8_t al, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ah = ah;
    r.al = al;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    EXPECT_TRUE(pc::video_bios(r));
    return r;
}

// The colour written and the index shown differ where a palette lies between: 6 in mode 12h and
// 0Ch in mode 0Dh both come out as 14h, while the 256-colour modes show the value itself.
TEST_F(VgaText, PixelsLandWhereThePictureShowsThemInEveryLayout) {
    struct Case {
        const char* label;
        uint16_t mode;
        uint32_t x, y;
        uint8_t colour, shown;  // the DAC index the picture shows
    } cases[] = {
        {"13h", 0x13, 123, 45, 0x9A, 0x9A},
        {"12h planes, colour 6 through the palette", 0x12, 601, 477, 6, 0x14},
        {"0Dh", 0x0D, 319, 199, 0x0C, 0x14},
        {"CGA 4 colours", 0x04, 17, 101, 2, 0x15},
        {"640x480 linear", 0x101, 639, 479, 0xEE, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.mode >= 0x100) ASSERT_TRUE(pc::video_set_vesa_mode(c.mode));
        else ASSERT_TRUE(pc::video_set_mode(uint8_t(c.mode)));
        bios(0x0C, c.colour, 0, uint16_t(c.x), uint16_t(c.y));
        // Reading back gives the colour as written, before the palette.
        EXPECT_EQ(bios(0x0D, 0, 0, uint16_t(c.x), uint16_t(c.y)).al, c.colour);
        EXPECT_EQ(shown(c.x, c.y), c.shown);
        // In the planar and CGA cases the left neighbour shares a byte with the pixel (600 and 601
        // are both in byte 75), so a write that missed its bit mask would show here. The x of a
        // case must be above 0.
        EXPECT_EQ(shown(c.x - 1, c.y), 0) << "its neighbour untouched";
    }
    // Going unchained (mode X) keeps the pixel model in step.
    ASSERT_TRUE(pc::video_set_mode(0x13));
    // Each pair selects a register and then writes it: chain-4 off in the sequencer, then
    // doubleword addressing off and byte addressing on in the CRTC.
    pc::outb(0x3C4, 4);
    pc::outb(0x3C5, 0x06);
    pc::outb(0x3D4, 0x14);
    pc::outb(0x3D5, 0x00);
    pc::outb(0x3D4, 0x17);
    pc::outb(0x3D5, 0xE3);
    // Unchained, x = 7 lies in plane 3 at offset 9 * 80 + 1 = 721.
    bios(0x0C, 0x33, 0, 7, 9);
    EXPECT_EQ(shown(7, 9), 0x33);
}

TEST_F(VgaText, TeletypeDrawsTheFontAndScrollsAtTheBottom) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    bios(0x0E, 'A', 0x0F);
    const uint8_t* g = pc::font_glyph(437, 8, 'A');
    pc::render_now(*f_);
    // Reads the last rendered frame without rendering, unlike shown().
    auto at = [&](uint32_t x, uint32_t y) { return f_->pixels[size_t(y) * f_->h.width + x]; };
    // Bit 7 of a glyph row is its leftmost pixel; clear bits must show the background.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(at(x, y), (g[y] & (0x80 >> x)) ? 0x0F : 0x00) << x << "," << y;
    EXPECT_EQ(pc::peekb(pc::bda(0x50)), 1) << "the cursor moved on";
    bios(0x0E, '\r', 0x0F);
    bios(0x0E, '\n', 0x0F);
    EXPECT_EQ(pc::peekb(pc::bda(0x50)), 0);
    EXPECT_EQ(pc::peekb(pc::bda(0x51)), 1);
    // At the last row a line feed moves the picture up one text row.
    pc::pokeb(pc::bda(0x51), 24);
    // The row was put straight into the data area; the column is still 0 from the carriage return.
    // Mode 13h has 200 / 8 = 25 rows, so 24 is the last.
    bios(0x0E, 'B', 0x07);
    // Looks at column 0 only, where both the A and the B were drawn.
    auto cell_has = [&](uint32_t row, uint8_t colour) {
        pc::render_now(*f_);
        for (uint32_t y = row * 8; y < row * 8 + 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                if (at(x, y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(cell_has(24, 0x07));
    bios(0x0E, '\n', 0x07);
    EXPECT_EQ(pc::peekb(pc::bda(0x51)), 24);
    EXPECT_TRUE(cell_has(23, 0x07)) << "the B is a row higher";
    EXPECT_FALSE(cell_has(24, 0x07));
    EXPECT_FALSE(cell_has(0, 0x0F)) << "the A scrolled off the top";
}

TEST_F(VgaText, WindowScrollFillsWithTheColourGiven) {
    ASSERT_TRUE(pc::video_set_mode(0x12));
    // Marks each 16-line text row with its own number, modulo 16, at x = 100. That is column 12,
    // inside the window scrolled below.
    for (uint32_t y = 0; y < 480; ++y) pc::video_put_pixel(100, y, uint8_t(y / 16 % 16));
    // Rows 2 to 10, columns 10 to 20: up by 3, filled with colour 4.
    bios(0x06, 3, 0x0400, 0x020A, 0x0A14);
    EXPECT_EQ(pc::video_get_pixel(100, 2 * 16), 5) << "row 5's pixel is at row 2";
    // Moving rows 2 to 10 up by 3 frees rows 8 to 10.
    EXPECT_EQ(pc::video_get_pixel(100, 8 * 16), 4) << "the freed rows are filled";
    EXPECT_EQ(pc::video_get_pixel(100, 11 * 16), 11) << "below the window nothing moved";
    // x = 70 is column 8, and the window starts at column 10.
    EXPECT_EQ(pc::video_get_pixel(70, 2 * 16), 0) << "left of it neither";
}

// Through interrupt 10h as programs call it: a graphics mode set, the
// banner's text in it, and back to text mode 3 with its own registers.
TEST_F(VgaText, Interrupt10hReachesTheAdapterForGraphicsModes) {
    pc::Regs r;
    r.ax = 0x0013;
    pc::int86(0x10, r);
    pc::render_now(*f_);
    ASSERT_EQ(f_->h.width, 320u);
    r.ax = 0x0E41;  // 'A'
    r.bx = 0x000C;
    pc::int86(0x10, r);
    pc::bios_teletype('B');  // the console: colour 7
    pc::render_now(*f_);
    // Collects the colours of a cell as a bit set, so one comparison proves that both expected
    // colours occur and no others. The mask of 31 keeps the shift within 32 bits, and the stride
    // of 320 ties it to mode 13h.
    auto cell_colours = [&](uint32_t col) {
        uint32_t seen = 0;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = col * 8; x < col * 8 + 8; ++x) seen |= 1u << (f_->pixels[y * 320 + x] & 31);
        return seen;
    };
    EXPECT_EQ(cell_colours(0), (1u << 0) | (1u << 0x0C));
    EXPECT_EQ(cell_colours(1), (1u << 0) | (1u << 0x07));
    r.ax = 0x0003;
    pc::int86(0x10, r);
    pc::render_now(*f_);
    // 80 columns of 9 pixels by 25 rows of 16 lines.
    EXPECT_EQ(f_->h.width, 720u);
    EXPECT_EQ(f_->h.height, 400u);
    EXPECT_EQ(pc::peekb(pc::bda(0x49)), 3);
}

// The false return is how the graphics BIOS declines a call. The registers are filled by hand
// because bios() would count that as a failure.
TEST_F(VgaText, TextModesAreLeftToTheTextBios) {
    ASSERT_TRUE(pc::video_set_mode(0x03));
    pc::Regs r;
    r.ah = 0x0E;
    r.al = 'A';
    EXPECT_FALSE(pc::video_bios(r));
    EXPECT_FALSE(pc::video_draw_char(0, 0, 'A', 7));
}

} // namespace
