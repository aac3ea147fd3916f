// The 256-colour driver: the picture stream, glyphs (transparency, colour
// 0xFF, two-byte rows, characters outside the font, edges), blits within
// one surface and past its edges, the fill and its exit code 119 after the
// shutdown, put pixel, and the virtual time each call charges.
#include "gx_fixture.h"

#include "pc/core/cpu.h"

namespace {

using gxtest::GxFixture;

class GxVga : public GxFixture {};

TEST_F(GxVga, PictureStreamRunsAcrossRows) {
    struct Case {
        const char* label;
        std::vector<uint8_t> stream;
        uint16_t width, height;
        int16_t x, y;
        uint16_t mode;
        uint8_t transparent;
        std::vector<std::string> want;  // the 7 x 4 surface, filled with 0xE first
    } cases[] = {
        {"short run wraps to the next row", {0x1F, 0x2B}, 5, 3, 0, 0, 0, 0,
         {"11111EE", "11122EE", "22EEEEE", "EEEEEEE"}},
        {"placed at (2, 1)", {0x1F, 0x2B}, 5, 3, 2, 1, 0, 0,
         {"EEEEEEE", "EE11111", "EE11122", "EE22EEE"}},
        {"cut at the left and top", {0x1F, 0x2B}, 5, 3, -2, -1, 0, 0,
         {"122EEEE", "EEEEEEE", "EEEEEEE", "EEEEEEE"}},
        {"cut at the right and bottom", {0x1F, 0x2B}, 5, 3, 4, 2, 0, 0,
         {"EEEEEEE", "EEEEEEE", "EEEE111", "EEEE111"}},
        {"a run past the last row is cut", {0x3F, 0x4F}, 3, 2, 0, 0, 0, 0,
         {"333EEEE", "333EEEE", "EEEEEEE", "EEEEEEE"}},
        {"transparent colour skipped", {0x1A, 0x0A, 0x1A}, 7, 1, 0, 0, 1, 0,
         {"111EEE1", "EEEEEEE", "EEEEEEE", "EEEEEEE"}},
        {"transparent colour 1 skipped", {0x1A, 0x0A, 0x1A}, 7, 1, 0, 0, 1, 1,
         {"EEE...E", "EEEEEEE", "EEEEEEE", "EEEEEEE"}},
        {"opaque mode writes colour 0", {0x1A, 0x0A, 0x1A}, 7, 1, 0, 0, 0, 0,
         {"111...1", "EEEEEEE", "EEEEEEE", "EEEEEEE"}},
        // The data ends: the stream stops there, even inside a long code.
        {"data ends", {0x2A}, 7, 4, 0, 0, 0, 0, {"222EEEE", "EEEEEEE", "EEEEEEE", "EEEEEEE"}},
        {"data ends inside a long code", {0x2A, 0x30}, 7, 4, 0, 0, 0, 0,
         {"222EEEE", "EEEEEEE", "EEEEEEE", "EEEEEEE"}},
        {"no rows", {0x1F}, 7, 0, 0, 0, 0, 0, {"EEEEEEE", "EEEEEEE", "EEEEEEE", "EEEEEEE"}},
    };
    GxSurface* s = memory(7, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < 28; ++i) s->pixels[i] = 0xE;
        vga_set_transparent(c.transparent);
        gx_unpack_picture(c.stream.data(), uint32_t(c.stream.size()), c.width, c.height, c.x, c.y,
                          c.mode, s);
        EXPECT_EQ(rows(s), c.want);
    }
    gx_free_surface(s);
}

TEST_F(GxVga, PictureStreamLongRuns) {
    // 3F 5A 05 10: 8 of colour 3, 3 of colour 5, 1,297 of colour 0, on a
    // picture of exactly 1,308 pixels; 27 FF: 2,048 of colour 2.
    struct Case {
        const char* label;
        std::vector<uint8_t> stream;
        uint16_t width, height;
        std::vector<std::pair<uint8_t, int>> runs;  // colour, length, from the first pixel
    } cases[] = {
        {"short, short, long", {0x3F, 0x5A, 0x05, 0x10}, 12, 109, {{3, 8}, {5, 3}, {0, 1297}}},
        {"long run of 2048", {0x27, 0xFF}, 64, 40, {{2, 2048}, {0xEE, 512}}},
        {"long run of 1", {0x70, 0x00, 0x40, 0x01}, 4, 1, {{7, 1}, {4, 2}, {0xEE, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = memory(int16_t(c.width), int16_t(c.height + 1), 0xEE);
        gx_unpack_picture(c.stream.data(), uint32_t(c.stream.size()), c.width, c.height, 0, 0, 0, s);
        int i = 0;
        for (auto [colour, n] : c.runs)
            for (int k = 0; k < n; ++k, ++i) ASSERT_EQ(s->pixels[i], colour) << i;
        // Nothing past the picture.
        for (; i < c.width * (c.height + 1); ++i) ASSERT_EQ(s->pixels[i], 0xEE) << i;
        gx_free_surface(s);
    }
}

TEST_F(GxVga, PackHookIsAskedFirst) {
    static int asked;
    asked = 0;
    gx_unpack_hook = [](const uint8_t*, uint32_t size, int16_t, int16_t, uint16_t, GxSurface*) {
        ++asked;
        return size == 1;
    };
    GxSurface* s = memory(4, 1, 0xE);
    const uint8_t stream[] = {0x1B, 0x00};
    gx_unpack_picture(stream, 1, 4, 1, 0, 0, 0, s);
    EXPECT_EQ(rows(s), std::vector<std::string>{"EEEE"});
    gx_unpack_picture(stream, 2, 4, 1, 0, 0, 0, s);
    EXPECT_EQ(rows(s), std::vector<std::string>{"1111"});
    EXPECT_EQ(asked, 2);
    gx_free_surface(s);
}

// A font of two 8 x 2 glyphs, 'A' (rows F0h, 0Fh) and 'B' (rows 81h, 00h),
// and one 12 x 1 glyph 'C' (row FFh A0h).
const uint8_t kGlyphs8[] = {0xF0, 0x0F, 0x81, 0x00};
const Font kFont8{kGlyphs8, 8, 2, 'A', 'B', 2};
const uint8_t kGlyphs12[] = {0xFF, 0xA0};
const Font kFont12{kGlyphs12, 12, 1, 'C', 'C', 2};

TEST_F(GxVga, GlyphsDrawForegroundBackgroundAndTransparency) {
    struct Case {
        const char* label;
        const Font* font;
        uint8_t ch;
        int16_t x, y;
        uint16_t flags;
        uint8_t fg, bg, transparent, under;
        std::vector<std::string> want;  // the 10 x 3 surface, first filled with `under`
    } cases[] = {
        {"opaque", &kFont8, 'A', 1, 0, 0, 14, 3, 0, 5,
         {"5EEEE33335", "53333EEEE5", "5555555555"}},
        {"transparent background, transparent colour 0", &kFont8, 'A', 1, 0, 1, 14, 3, 0, 5,
         {"5EEEE55555", "55555EEEE5", "5555555555"}},
        {"transparent colour 13: background drawn in 0", &kFont8, 'A', 1, 0, 1, 14, 3, 13, 5,
         {"5EEEE....5", "5....EEEE5", "5555555555"}},
        {"the second glyph", &kFont8, 'B', 0, 1, 0, 9, 2, 0, 5,
         {"5555555555", "9222222955", "2222222255"}},
        {"colour FFh lifts 5 to 21", &kFont8, 'A', 1, 0, 1, 0xFF, 3, 0, 5,
         {"5####55555", "55555####5", "5555555555"}},
        {"two-byte rows, cut at the left", &kFont12, 'C', -2, 2, 0, 1, 2, 0, 5,
         {"5555555555", "5555555555", "1111111212"}},
        {"cut at the left and top", &kFont8, 'A', -5, -1, 0, 14, 3, 0, 5,
         {"EEE5555555", "5555555555", "5555555555"}},
        {"cut at the right and bottom", &kFont8, 'A', 6, 2, 0, 14, 3, 0, 5,
         {"5555555555", "5555555555", "555555EEEE"}},
        {"outside the font: an empty cell", &kFont8, 'Z', 1, 0, 0, 14, 3, 0, 5,
         {"5333333335", "5333333335", "5555555555"}},
        {"outside the font, transparent: nothing", &kFont8, '@', 1, 0, 1, 14, 3, 0, 5,
         {"5555555555", "5555555555", "5555555555"}},
    };
    GxSurface* s = memory(10, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < 30; ++i) s->pixels[i] = c.under;
        vga_set_transparent(c.transparent);
        gx_draw_glyph(c.ch, c.x, c.y, c.font, c.flags, c.fg, c.bg, s);
        EXPECT_EQ(rows(s), c.want);
        if (c.fg == 0xFF) {
            EXPECT_EQ(at(s, 1, 0), 21);
        }
    }
    // 0xFF over a colour that has bit 4 already leaves it.
    for (int i = 0; i < 30; ++i) s->pixels[i] = 0x12;
    gx_draw_glyph('A', 0, 0, &kFont8, 1, 0xFF, 0, s);
    EXPECT_EQ(count(s, 0x12), 30);
    gx_free_surface(s);
}

TEST_F(GxVga, BlitWithinOneSurface) {
    struct Case {
        const char* label;
        int16_t x1, x2, dx, dy;
        std::string want;  // row 0 after the copy (row 1 for dy 1)
    } cases[] = {
        {"to the left on the same row", 2, 7, 0, 0, "345678789A"},
        {"odd count to the left", 1, 5, 0, 0, "234566789A"},
        {"to another row", 0, 9, 0, 1, "123456789A"},
        // Two bytes at a time from the left: a copy one to the right
        // over itself reads what the pair before wrote.
        {"one to the right", 0, 6, 1, 0, "112244669A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = memory(int16_t(c.want.size()), 2);
        for (int i = 0; i < s->width; ++i) s->pixels[i] = uint8_t(i + 1);
        gx_blit(s, s, c.x1, 0, c.x2, 0, c.dx, c.dy, 0);
        EXPECT_EQ(rows(s)[c.dy], c.want);
        gx_free_surface(s);
    }
}

TEST_F(GxVga, BlitOfWholeRowsBetweenSurfacesOfOneWidth) {
    struct Case {
        const char* label;
        int16_t y1, y2, dy;
        std::vector<std::string> want;
    } cases[] = {
        {"two rows down", 1, 2, 2, {"EEEEEE", "EEEEEE", "789ABC", "DEF###", "EEEEEE"}},
        {"cut at the bottom", 0, 3, 3, {"EEEEEE", "EEEEEE", "EEEEEE", "123456", "789ABC"}},
    };
    GxSurface* src = memory(6, 4);
    for (int i = 0; i < 24; ++i) src->pixels[i] = uint8_t(i + 1);
    GxSurface* dst = memory(6, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < 30; ++i) dst->pixels[i] = 0xE;
        gx_blit(src, dst, 0, c.y1, 5, c.y2, 0, c.dy, 0);
        EXPECT_EQ(rows(dst), c.want);
    }
    gx_free_surface(dst);
    gx_free_surface(src);
}

TEST_F(GxVga, TransparentBlitOfLongRows) {
    // Rows of every length up to 40 at every start, with the transparent
    // colour (and its neighbours, which are copied) scattered through them.
    GxSurface* src = memory(48, 3);
    for (int i = 0; i < 48 * 3; ++i) src->pixels[i] = uint8_t(i % 7 == 0 ? 0x40 : i % 5 == 0 ? 0x41 : 0x3F + i % 3);
    GxSurface* dst = memory(48, 3);
    vga_set_transparent(0x40);
    for (int x1 = 0; x1 < 8; ++x1)
        for (int len = 1; len <= 40; ++len) {
            for (int i = 0; i < 48 * 3; ++i) dst->pixels[i] = 0xEE;
            gx_blit(src, dst, int16_t(x1), 0, int16_t(x1 + len - 1), 2, int16_t(7 - x1), 0, GX_TRANSPARENT);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 48; ++x) {
                    const int sx = x - (7 - x1) + x1;
                    const bool in = sx >= x1 && sx < x1 + len;
                    const uint8_t c = in ? at(src, sx, y) : 0;
                    ASSERT_EQ(at(dst, x, y), in && c != 0x40 ? c : 0xEE) << x1 << " " << len << " " << x;
                }
        }
    gx_free_surface(dst);
    gx_free_surface(src);
    // A row longer than 4,080 bytes, taken in several blocks.
    GxSurface* wide_src = memory(5000, 1);
    GxSurface* wide_dst = memory(5000, 1, 0xEE);
    for (int i = 0; i < 5000; ++i) wide_src->pixels[i] = uint8_t(i % 7 == 0 ? 0x40 : 1 + i % 50);
    gx_blit(wide_src, wide_dst, 0, 0, 4999, 0, 0, 0, GX_TRANSPARENT);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(wide_dst->pixels[i], i % 7 == 0 ? 0xEE : 1 + i % 50) << i;
    gx_free_surface(wide_dst);
    gx_free_surface(wide_src);
}

TEST_F(GxVga, DriverBlitPastAnEdgeIsCutAsTheClippedOne) {
    GxSurface* src = memory(10, 10);
    for (int i = 0; i < 100; ++i) src->pixels[i] = uint8_t(i + 1);
    GxSurface* a = memory(8, 6, 0xEE);
    GxSurface* b = memory(8, 6, 0xEE);
    vga_blit(src, a, 0, 0, 9, 9, 5, 3, 0);
    gx_blit(src, b, 0, 0, 9, 9, 5, 3, 0);
    EXPECT_EQ(rows(a), rows(b));
    EXPECT_EQ(at(a, 7, 5), 23);
    EXPECT_EQ(count(a, 0xEE), 48 - 9);
    gx_free_surface(b);
    gx_free_surface(a);
    gx_free_surface(src);
}

TEST_F(GxVga, FillAndPutPixel) {
    GxSurface* s = memory(320, 200);
    vga_fill_rect(s, 0, 0, 319, 199, 7);
    EXPECT_EQ(count(s, 7), 64000);
    vga_fill_rect(s, 1, 2, 4, 3, 9);
    EXPECT_EQ(count(s, 9), 8);
    EXPECT_EQ(at(s, 4, 3), 9);
    EXPECT_EQ(at(s, 5, 3), 7);
    vga_put_pixel(-1, 5, 1, s);
    vga_put_pixel(5, 200, 1, s);
    EXPECT_EQ(count(s, 1), 0);
    vga_put_pixel(319, 0, 1, s);
    EXPECT_EQ(at(s, 319, 0), 1);
    // While a fatal error is handled a bad fill returns without drawing.
    sys_fatal_nesting = 1;
    vga_fill_rect(s, 0, 0, 320, 10, 3);
    EXPECT_EQ(count(s, 3), 0);
    gx_free_surface(s);
}

// Each call charges its work at the machine's speed: a full screen drawn
// takes the time an 8088 on the 8-bit bus, a 286 or a 386 with the VGA on
// the 16-bit bus would take, a memory surface far less than the screen,
// and the pixels are the same on every machine.
TEST_F(GxVga, FullScreenDrawingTakesTheMachinesTime) {
    enum class Op { FillScreen, BlitToScreen, TransparentBlitToScreen, BlitOfNothingToScreen,
                    PictureToScreen, FillMemory, BlitBetweenMemory, LineOnScreen };
    struct Case {
        const char* label;
        const char* profile;
        Op op;
        double min_ms, max_ms;
    } cases[] = {
        {"386: a screen filled", "at386", Op::FillScreen, 15, 40},
        {"286: a screen filled", "at286", Op::FillScreen, 35, 60},
        {"8088: a screen filled", "slow", Op::FillScreen, 120, 250},
        {"386: a screen blitted from memory", "at386", Op::BlitToScreen, 15, 40},
        {"8088: a screen blitted from memory", "slow", Op::BlitToScreen, 120, 250},
        // A pixel in three is transparent: each is tested, two in three drawn.
        {"386: a transparent blit onto the screen", "at386", Op::TransparentBlitToScreen, 50, 100},
        {"8088: a transparent blit onto the screen", "slow", Op::TransparentBlitToScreen, 800, 1400},
        // Every pixel tested, none drawn: no byte crosses the bus.
        {"386: a wholly transparent blit onto the screen", "at386", Op::BlitOfNothingToScreen, 45, 60},
        {"386: a picture of 200 runs unpacked onto the screen", "at386", Op::PictureToScreen, 15, 40},
        {"8088: a picture of 200 runs unpacked onto the screen", "slow", Op::PictureToScreen, 120, 300},
        {"386: a memory surface filled", "at386", Op::FillMemory, 2, 10},
        {"Tandy: a memory surface filled", "tandy", Op::FillMemory, 50, 150},
        {"386: a blit between memory surfaces", "at386", Op::BlitBetweenMemory, 2, 10},
        {"8088: a blit between memory surfaces", "slow", Op::BlitBetweenMemory, 50, 150},
        {"386: a diagonal of 200 points", "at386", Op::LineOnScreen, 0.1, 1},
        {"8088: a diagonal of 200 points", "slow", Op::LineOnScreen, 2, 10},
    };
    // 200 rows of one colour each: long runs of 320 (length - 1 = 13Fh).
    std::vector<uint8_t> picture;
    for (int r = 0; r < 200; ++r) {
        picture.push_back(uint8_t((r % 16) << 4 | 0x01));
        picture.push_back(0x3F);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reboot(c.profile);
        reset_drawing();
        lib_config.clip_enabled = 1;
        lib_config.display_type = 19;
        mem_init(512);
        const bool to_screen = c.op != Op::FillMemory && c.op != Op::BlitBetweenMemory;
        GxSurface* dst = to_screen ? screen() : memory(320, 200, 0xEE);
        ASSERT_NE(dst, nullptr);
        for (int i = 0; i < 64000; ++i) dst->pixels[i] = 0xEE;
        GxSurface* src = memory(320, 200);
        for (int i = 0; i < 64000; ++i)
            src->pixels[i] = c.op == Op::BlitOfNothingToScreen ? 0 : uint8_t(i % 3 == 0 ? 0 : 1 + i % 251);
        const uint64_t t = pc::now_ps();
        switch (c.op) {
        case Op::FillScreen:
        case Op::FillMemory: gx_fill_rect(dst, 0, 0, 319, 199, 9); break;
        case Op::BlitToScreen:
        case Op::BlitBetweenMemory: gx_blit(src, dst, 0, 0, 319, 199, 0, 0, 0); break;
        case Op::TransparentBlitToScreen:
        case Op::BlitOfNothingToScreen: gx_blit(src, dst, 0, 0, 319, 199, 0, 0, GX_TRANSPARENT); break;
        case Op::PictureToScreen:
            gx_unpack_picture(picture.data(), uint32_t(picture.size()), 320, 200, 0, 0, 0, dst);
            break;
        case Op::LineOnScreen: gx_draw_line(dst, 0, 0, 199, 199, 9); break;
        }
        const double ms = double(pc::now_ps() - t) / 1e9;
        EXPECT_GE(ms, c.min_ms);
        EXPECT_LE(ms, c.max_ms);
        // The pixels drawn.
        int wrong = 0;
        for (int i = 0; i < 64000; ++i) {
            const uint8_t from = src->pixels[i];
            uint8_t want = 0xEE;
            switch (c.op) {
            case Op::FillScreen:
            case Op::FillMemory: want = 9; break;
            case Op::BlitToScreen:
            case Op::BlitBetweenMemory: want = from; break;
            case Op::TransparentBlitToScreen:
            case Op::BlitOfNothingToScreen: want = from == 0 ? 0xEE : from; break;
            case Op::PictureToScreen: want = uint8_t(i / 320 % 16); break;
            case Op::LineOnScreen: want = i % 320 == i / 320 ? 9 : 0xEE; break;
            }
            wrong += dst->pixels[i] != want;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GxVga, FillOutsideItsSurfaceEndsWith119AfterTheShutdown) {
    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2;
    } cases[] = {
        {"x2 320", 0, 0, 320, 10},
        {"y2 200", 0, 0, 10, 200},
        {"x1 negative", -1, 0, 10, 10},
        {"y1 negative", 0, -1, 10, 10},
    };
    mem_done();
    const pc::FarPtr divide = pc::get_vector(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int status = exit_status([&] {
            reset_drawing();
            sound_decided();
            gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
            gx_set_mode(19);
            GxSurface* s = gx_create_surface(19, 320, 200, 0);
            vga_fill_rect(s, c.x1, c.y1, c.x2, c.y2, 7);
        });
        EXPECT_EQ(status, 119);
        // Text mode again, the handlers out (the leak of the surface was
        // not reported: the fatal road was already taken).
        EXPECT_EQ(pc::peekb(0x449), 3);
        EXPECT_EQ(pc::get_vector(0), divide);
    }
    mem_init(512);
}

}  // namespace
