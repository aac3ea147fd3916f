// The scan converter on memory surfaces of every layout, pixel by pixel:
// the edge walk and its tables, the shortcuts of one and two points, the
// second-row filler and its parity, the 2-bit dither patterns and kept
// pixels, the EGA planes with and without the mask plane; the EGA screen
// through the graphics controller; the exit with 85 on a CGA or Hercules
// screen; targets taller than the tables and polygons far outside their
// target writing nothing outside it.
#include "orv/engine3d/tests/draw_fixture.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <cstring>
#include <functional>

namespace {

using enginetest::DrawTest;
using enginetest::Span;
using Points = std::vector<GxPoint>;

void fill(Points p, uint8_t colour, GxSurface* s) {
    p.resize(p.size() + 1);  // room for a converter that closes the polygon
    r3d_fill_polygon(int16_t(p.size() - 1), p.data(), colour, s);
}

TEST_F(DrawTest, PolygonsFillTheSpanFromTheLeftmostToTheRightmostEdgeOfEachRow) {
    struct Case {
        const char* label;
        int w, h;
        Points points;
        std::vector<Span> spans;
    } cases[] = {
        {"triangle (10, 10), (20, 10), (15, 20)", 24, 24, {{10, 10}, {20, 10}, {15, 20}},
         {{10, 10, 20}, {11, 11, 20}, {12, 11, 19}, {13, 12, 19}, {14, 12, 18}, {15, 13, 18},
          {16, 13, 17}, {17, 14, 17}, {18, 14, 16}, {19, 15, 16}, {20, 15, 15}}},
        {"a U shape: its notch filled", 12, 12,
         {{2, 2}, {4, 2}, {4, 6}, {6, 6}, {6, 2}, {8, 2}, {8, 9}, {2, 9}},
         {{2, 2, 8}, {3, 2, 8}, {4, 2, 8}, {5, 2, 8}, {6, 2, 8}, {7, 2, 8}, {8, 2, 8}, {9, 2, 8}}},
        // The top edge (8, 1) to (4, 1) comes last; the x-major left side
        // already reached x = 3 on its row, which stays.
        {"a top edge recorded after the sides", 14, 5, {{4, 1}, {0, 3}, {12, 3}, {8, 1}},
         {{1, 3, 8}, {2, 1, 10}, {3, 0, 12}}},
        // (-5, 4) and (-1, 4) are both (0, 4) once clamped: that edge is
        // skipped and the triangle of the other three fills.
        {"a first point equal to the second after clamping", 12, 10, {{-5, 4}, {-1, 4}, {10, 8}, {10, 0}},
         {{0, 9, 10}, {1, 7, 10}, {2, 4, 10}, {3, 2, 10}, {4, 0, 10}, {5, 2, 10}, {6, 4, 10}, {7, 7, 10},
          {8, 9, 10}}},
        // A negative y is row 0, as the walker clamps it: the rows reset
        // are every row the edges record.
        {"a polygon above the top edge", 10, 8, {{0, -10}, {8, -10}, {8, 5}, {0, 5}},
         {{0, 0, 8}, {1, 0, 8}, {2, 0, 8}, {3, 0, 8}, {4, 0, 8}, {5, 0, 8}}},
        {"points beyond the right and bottom edges clamped", 8, 6, {{2, 1}, {30, 1}, {30, 40}, {2, 40}},
         {{1, 2, 7}, {2, 2, 7}, {3, 2, 7}, {4, 2, 7}, {5, 2, 7}}},
        {"a degenerate polygon on one row", 10, 4, {{1, 2}, {8, 2}, {4, 2}}, {{2, 1, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = surface(19, int16_t(c.w), int16_t(c.h));
        fill(c.points, 9, s);
        EXPECT_EQ(picture(s), picture_of(c.w, c.h, c.spans, '9'));
        gx_free_surface(s);
    }
}

TEST_F(DrawTest, TheEdgeTablesAndTheRowRangeOfTheLastPolygon) {
    GxSurface* s = surface(19, 24, 24);
    fill({{10, 10}, {20, 10}, {15, 20}}, 1, s);
    const R3dRowRange r = r3d_edge_row_range();
    EXPECT_EQ(r.low, 10);
    EXPECT_EQ(r.high, 20);
    int16_t* left = r3d_edge_table(0);
    int16_t* right = r3d_edge_table(1);
    EXPECT_EQ(left, r3d_fill_state.left);
    EXPECT_EQ(right, r3d_fill_state.right);
    EXPECT_EQ(left[10], 10);
    EXPECT_EQ(right[10], 20);
    EXPECT_EQ(left[20], 15);
    EXPECT_EQ(right[20], 15);
    // The walker: 1 for one point after clamping, and nothing recorded.
    left[3] = R3D_EDGE_EMPTY;
    EXPECT_EQ(r3d_walk_edge(-5, 3, -1, 3), 1);
    EXPECT_EQ(left[3], R3D_EDGE_EMPTY);
    EXPECT_EQ(r3d_walk_edge(0, 3, 5, 3), 0);
    EXPECT_EQ(left[3], 0);
    EXPECT_EQ(right[3], 5);
    // A vertical edge records its x on every row from end to end.
    for (int row = 4; row <= 7; ++row) left[row] = R3D_EDGE_EMPTY;
    EXPECT_EQ(r3d_walk_edge(6, 7, 6, 4), 0);
    for (int row = 4; row <= 7; ++row) EXPECT_EQ(left[row], 6) << row;
    gx_free_surface(s);
}

TEST_F(DrawTest, TheFillTargetsStridesByLayoutAndASurfaceRemadeInItsPlace) {
    struct Case {
        int16_t type, width, flags;
        uint16_t stride, alternate;
    } cases[] = {
        {19, 320, 0, 320, 640}, {5, 320, 0, 80, 160}, {7, 320, 0, 80, 160}, {13, 320, 0, 40, 80},
        {13, 320, GX_WITH_MASK, 40, 80},
    };
    lib_config.cpu_class = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GxSurface* s = surface(c.type, c.width, 10, 0, c.flags);
        fill({{0, 0}, {5, 0}, {5, 5}}, 1, s);
        const R3dFillState& f = r3d_fill_state;
        EXPECT_TRUE(f.target_set);
        EXPECT_EQ(f.target, s);
        EXPECT_EQ(f.stride, c.stride);
        EXPECT_EQ(f.stride_alternate, c.alternate);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, 10);
        EXPECT_EQ(f.mask_plane, c.flags == GX_WITH_MASK);
        EXPECT_EQ(f.plane_size, s->plane_size);
        EXPECT_EQ(f.cpu_class, 3);
        gx_free_surface(s);
    }
    // A 256-colour surface freed and a narrower EGA one made at the same
    // place: the fill sets its target up again instead of writing bytes
    // of 256 colours with the old stride.
    GxSurface* a = surface(19, 64, 8);
    fill({{0, 0}, {63, 0}, {63, 7}, {0, 7}}, 3, a);
    gx_free_surface(a);
    GxSurface* b = surface(13, 16, 8);
    ASSERT_EQ(b, a);
    fill({{0, 0}, {15, 0}, {15, 7}, {0, 7}}, 3, b);
    EXPECT_EQ(r3d_fill_state.stride, 2);
    EXPECT_EQ(std::vector<std::string>(8, "3333333333333333"), picture(b));
    gx_free_surface(b);
}

TEST_F(DrawTest, WordAndDoubleWordStoresWriteTheSameBytesAsAByteLoop) {
    // Spans of every length from every alignment, on the 8086 and the 386.
    for (int16_t cpu : {0, 2, 3}) {
        lib_config.cpu_class = cpu;
        GxSurface* s = surface(19, 24, 1);
        for (int16_t left = 0; left < 5; ++left)
            for (int16_t len = 1; len <= 12; ++len) {
                SCOPED_TRACE(testing::Message() << "cpu " << cpu << " left " << left << " length " << len);
                memset(s->pixels, 0xEE, 24);
                r3d_set_fill_target(s);
                EXPECT_EQ(r3d_fill_state.cpu_class, cpu);
                r3d_edge_table(0)[0] = left;
                r3d_edge_table(1)[0] = int16_t(left + len - 1);
                r3d_set_edge_row_range(0, 0);
                r3d_fill_spans(7);
                std::string want(24, '#');
                for (int x = left; x < left + len; ++x) want[size_t(x)] = '7';
                EXPECT_EQ(picture(s)[0], want);
            }
        gx_free_surface(s);
    }
}

TEST_F(DrawTest, OneAndTwoPointPolygonsTakeThePixelTheRectangleAndTheLine) {
    // On VGA: a pixel, a rectangle with its corners ordered, a line.
    GxSurface* s = surface(19, 12, 8);
    GxSurface* line = surface(19, 12, 8);
    fill({{3, 4}}, 5, s);
    EXPECT_EQ(px(s, 3, 4), 5);
    fill({{9, 6}, {9, 1}}, 6, s);  // vertical, bottom end first
    fill({{8, 0}, {1, 0}}, 7, s);  // horizontal, right end first
    fill({{1, 2}, {8, 6}}, 2, s);
    gx_put_pixel(3, 4, 5, line);
    vga_fill_rect(line, 9, 1, 9, 6, 6);
    vga_fill_rect(line, 1, 0, 8, 0, 7);
    gx_line_vga(line, 1, 2, 8, 6, 2);
    EXPECT_EQ(picture(s), picture(line));
    // The line is not the edge walk's runs.
    memset(s->pixels, 0, 96);
    fill({{2, 2}, {9, 5}}, 0x0C, s);
    EXPECT_NE(picture(s), picture_of(12, 8, {{2, 2, 3}, {3, 4, 5}, {4, 6, 7}, {5, 8, 9}}, 'C'));
    // The line's ends clamped into the target: nothing past its edges.
    memset(s->pixels, 0, 96);
    memset(line->pixels, 0, 96);
    fill({{-4, -2}, {30, 20}}, 4, s);
    gx_line_vga(line, 0, 0, 11, 7, 4);
    EXPECT_EQ(picture(s), picture(line));
    gx_free_surface(line);
    gx_free_surface(s);

    // On EGA the slanted pair is scan-converted (rows 2 to 5 get the
    // runs of the edge walk), a level one goes to the library's rectangle
    // fill, which the EGA driver leaves undrawn.
    lib_config.display_type = 13;
    GxSurface* e = surface(13, 16, 8);
    fill({{2, 2}, {9, 5}}, 0x0C, e);
    fill({{1, 7}, {12, 7}}, 0x0C, e);
    EXPECT_EQ(picture(e), picture_of(16, 8, {{2, 2, 3}, {3, 4, 5}, {4, 6, 7}, {5, 8, 9}}, 'C'));
    gx_free_surface(e);
    // A 256-colour surface with the adapter setting EGA: the slanted pair
    // is scan-converted there too.
    GxSurface* v = surface(19, 12, 8);
    fill({{2, 2}, {9, 5}}, 1, v);
    EXPECT_EQ(picture(v), picture_of(12, 8, {{2, 2, 3}, {3, 4, 5}, {4, 6, 7}, {5, 8, 9}}, '1'));
    gx_free_surface(v);
}

TEST_F(DrawTest, TheFarFlagFillsEveryOtherRowOfTheParity) {
    struct Case {
        const char* label;
        int16_t parity;
        Points points;
        std::vector<Span> spans;
    } cases[] = {
        {"even rows", 0, {{1, 1}, {6, 1}, {6, 6}, {1, 6}}, {{2, 1, 6}, {4, 1, 6}, {6, 1, 6}}},
        {"odd rows", 1, {{1, 1}, {6, 1}, {6, 6}, {1, 6}}, {{1, 1, 6}, {3, 1, 6}, {5, 1, 6}}},
        {"a polygon on row 7 only, even rows", 0, {{1, 7}, {6, 7}, {3, 7}}, {}},
        {"a polygon on row 7 only, odd rows", 1, {{1, 7}, {6, 7}, {3, 7}}, {{7, 1, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = surface(19, 8, 9);
        r3d_set_fill_parity(c.parity);
        r3d_far_flag = 1;
        fill(c.points, 4, s);
        r3d_far_flag = 0;
        EXPECT_EQ(picture(s), picture_of(8, 9, c.spans, '4'));
        gx_free_surface(s);
    }
}

TEST_F(DrawTest, TwoBitMemorySurfacesTakeTheDitherPatternsAndKeepThePixelsOutsideTheSpan) {
    // Every byte 0xFF to begin with: kept pixels stay 3.
    struct Case {
        const char* label;
        int16_t type;
        uint8_t colour;
        int16_t left, right;
        std::vector<std::vector<uint8_t>> rows;  // the first four bytes of rows 0 to 3
    } cases[] = {
        // Pixels 0 and 7 kept: 0xC0 and 0x03 of the pattern's bytes; table
        // A (0x66) on the first row, table B (0x33) on the next.
        {"CGA, x = 1..6", 5, 6, 1, 6,
         {{0xE6, 0x67, 0xFF, 0xFF}, {0xF3, 0x33, 0xFF, 0xFF}, {0xE6, 0x67, 0xFF, 0xFF}, {0xF3, 0x33, 0xFF, 0xFF}}},
        {"Hercules, x = 1..6", 7, 6, 1, 6,
         {{0xE6, 0x67, 0xFF, 0xFF}, {0xF3, 0x33, 0xFF, 0xFF}, {0xE6, 0x67, 0xFF, 0xFF}, {0xF3, 0x33, 0xFF, 0xFF}}},
        {"whole bytes, x = 4..11", 5, 1, 4, 11,
         {{0xFF, 0x11, 0x11, 0xFF}, {0xFF, 0x88, 0x88, 0xFF}, {0xFF, 0x11, 0x11, 0xFF}, {0xFF, 0x88, 0x88, 0xFF}}},
        {"inside one byte, x = 5..6", 5, 6, 5, 6,
         {{0xFF, 0xE7, 0xFF, 0xFF}, {0xFF, 0xF3, 0xFF, 0xFF}, {0xFF, 0xE7, 0xFF, 0xFF}, {0xFF, 0xF3, 0xFF, 0xFF}}},
        {"ending at the byte's last pixel, x = 2..7", 5, 0, 2, 7,
         {{0xF0, 0x00, 0xFF, 0xFF}, {0xF0, 0x00, 0xFF, 0xFF}, {0xF0, 0x00, 0xFF, 0xFF}, {0xF0, 0x00, 0xFF, 0xFF}}},
        // The tables hold 16 colours: 0x16 is colour 6.
        {"colour 0x16 as colour 6", 5, 0x16, 1, 6,
         {{0xE6, 0x67, 0xFF, 0xFF}, {0xF3, 0x33, 0xFF, 0xFF}, {0xE6, 0x67, 0xFF, 0xFF}, {0xF3, 0x33, 0xFF, 0xFF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = surface(c.type, 16, 4, 0xFF);
        fill({{c.left, 0}, {c.right, 0}, {c.right, 3}, {c.left, 3}}, c.colour, s);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(std::vector<uint8_t>(s->pixels + r * 4, s->pixels + r * 4 + 4), c.rows[size_t(r)]) << r;
        gx_free_surface(s);
    }
    // Tables of our own: the low bytes are table A, the high bytes table B.
    int16_t words[16] = {};
    words[2] = int16_t(0xC3A5);
    r3d_set_dither_table(words);
    EXPECT_EQ(r3d_fill_state.dither_a[2], 0xA5);
    EXPECT_EQ(r3d_fill_state.dither_b[2], 0xC3);
    GxSurface* s = surface(5, 8, 3);
    fill({{0, 0}, {7, 0}, {7, 2}, {0, 2}}, 2, s);
    EXPECT_EQ(std::vector<uint8_t>(s->pixels, s->pixels + 6), (std::vector<uint8_t>{0xA5, 0xA5, 0xC3, 0xC3, 0xA5, 0xA5}));
    // The second-row filler takes table A on the first row it fills.
    memset(s->pixels, 0, 6);
    r3d_set_fill_parity(1);
    r3d_far_flag = 1;
    fill({{0, 0}, {7, 0}, {7, 2}, {0, 2}}, 2, s);
    r3d_far_flag = 0;
    EXPECT_EQ(std::vector<uint8_t>(s->pixels, s->pixels + 6), (std::vector<uint8_t>{0, 0, 0xA5, 0xA5, 0, 0}));
    gx_free_surface(s);
}

TEST_F(DrawTest, EgaMemoryPlanesTakeTheColoursBitsAndTheMaskPlaneColourBit4) {
    // Planes 0 to 3 begin as FF, 00, FF, 00 and the mask plane as the case
    // says; row 0 from x = 3 to 12 (bits 1F of byte 0, F8 of byte 1) or
    // x = 2 to 5 (3C of byte 0).
    struct Case {
        const char* label;
        bool mask;
        uint8_t mask_start, colour;
        int16_t left, right;
        std::vector<std::vector<uint8_t>> planes;  // bytes 0 and 1 of row 0, by plane
    } cases[] = {
        {"colour 0Ah, four planes", false, 0, 0x0A, 3, 12, {{0xE0, 0x07}, {0x1F, 0xF8}, {0xE0, 0x07}, {0x1F, 0xF8}}},
        {"colour 05h, four planes", false, 0, 0x05, 3, 12, {{0xFF, 0xFF}, {0x00, 0x00}, {0xFF, 0xFF}, {0x00, 0x00}}},
        {"colour 0Ah clears the mask", true, 0xFF, 0x0A, 3, 12,
         {{0xE0, 0x07}, {0x1F, 0xF8}, {0xE0, 0x07}, {0x1F, 0xF8}, {0xE0, 0x07}}},
        {"colour 0 sets the mask", true, 0x00, 0x00, 3, 12,
         {{0xE0, 0x07}, {0x00, 0x00}, {0xE0, 0x07}, {0x00, 0x00}, {0x1F, 0xF8}}},
        {"colour 1Fh sets every plane", true, 0x00, 0x1F, 3, 12,
         {{0xFF, 0xFF}, {0x1F, 0xF8}, {0xFF, 0xFF}, {0x1F, 0xF8}, {0x1F, 0xF8}}},
        {"inside one byte", true, 0x00, 0x12, 2, 5,
         {{0xC3, 0xFF}, {0x3C, 0x00}, {0xC3, 0xFF}, {0x00, 0x00}, {0x3C, 0x00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = surface(13, 16, 2, 0, c.mask ? GX_WITH_MASK : 0);
        const uint8_t start[5] = {0xFF, 0x00, 0xFF, 0x00, c.mask_start};
        for (int p = 0; p < (c.mask ? 5 : 4); ++p) memset(s->pixels + p * s->plane_size, start[p], s->plane_size);
        fill({{c.left, 0}, {c.right, 0}, {c.left, 0}}, c.colour, s);
        for (int p = 0; p < (c.mask ? 5 : 4); ++p) {
            const uint8_t* q = s->pixels + p * s->plane_size;
            EXPECT_EQ(std::vector<uint8_t>(q, q + 2), c.planes[size_t(p)]) << "plane " << p;
            EXPECT_EQ(q[2], start[p]) << "row 1 of plane " << p;
            EXPECT_EQ(q[3], start[p]) << "row 1 of plane " << p;
        }
        gx_free_surface(s);
    }
}

TEST_F(DrawTest, TheEgaScreenIsFilledThroughTheGraphicsController) {
    reboot("ega");
    mem_init(20000);
    lib_config.display_type = 13;
    lib_config.clip_enabled = 1;
    pc::Regs r;
    r.ax = 0x000D;
    pc::int86(0x10, r);
    gx_screen_open(false);
    GxSurface* s = gx_screen;
    ASSERT_EQ(s->type, 13);
    // Planes 0 to 3 as FF, 00, FF, 00 on rows 0 to 3.
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < 160; ++i) pc::vga_plane_write(p, i, p % 2 ? 0x00 : 0xFF);
    fill({{3, 0}, {20, 0}, {20, 1}, {3, 1}}, 0x0A, s);
    r3d_far_flag = 1;  // the second-row filler drives the controller too
    fill({{9, 2}, {12, 2}, {12, 3}, {9, 3}}, 0x0A, s);
    r3d_far_flag = 0;
    // Rows 0 and 1: bits 1F, FF, F8 of bytes 0 to 2 (x = 3 to 20); row 2
    // only (even): 7F & F8 of byte 1 (x = 9 to 12); row 3 untouched.
    const uint8_t cover[4][3] = {{0x1F, 0xFF, 0xF8}, {0x1F, 0xFF, 0xF8}, {0x00, 0x78, 0x00}, {0, 0, 0}};
    for (int p = 0; p < 4; ++p)
        for (int row = 0; row < 4; ++row)
            for (int b = 0; b < 3; ++b) {
                const uint8_t start = p % 2 ? 0x00 : 0xFF;
                const uint8_t want = (0x0A >> p) & 1 ? uint8_t(start | cover[row][b]) : uint8_t(start & ~cover[row][b]);
                EXPECT_EQ(pc::vga_plane_byte(p, uint32_t(row * 40 + b)), want)
                    << "plane " << p << " row " << row << " byte " << b;
            }
    // The controller left as it was found: every bit written, set/reset off.
    EXPECT_EQ(pc::vga_state().gc[8], 0xFF);
    EXPECT_EQ(pc::vga_state().gc[1], 0x00);
    gx_screen_close();
}

TEST_F(DrawTest, AFillIntoACgaOrHerculesScreenEndsWith85AfterTheShutdown) {
    struct Case {
        const char* label;
        const char* profile;
        int16_t type;
        uint8_t far;
    } cases[] = {
        {"CGA", "cga", 5, 0},
        {"CGA, second-row filler", "cga", 5, 1},
        {"Hercules", "hercules", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reboot(c.profile);
        const pc::FarPtr divide = pc::get_vector(0);
        const int status = exit_status([&] {
            sys_fatal_hook = nullptr;
            lib_config.display_type = c.type;
            sound_decided();
            gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
            gx_set_mode(c.type);
            // A block the program still holds: the shutdown's checks stay quiet.
            mem_alloc(100);
            r3d_far_flag = c.far;
            GxPoint p[4] = {{1, 1}, {9, 1}, {9, 5}};
            r3d_fill_polygon(3, p, 2, gx_screen);
        });
        EXPECT_EQ(status, 85);
        // The handlers out, the video mode kept.
        EXPECT_EQ(pc::get_vector(0), divide);
        if (c.type == 5) {
            EXPECT_EQ(pc::peekb(0x449), 5);
        }
    }
}

TEST_F(DrawTest, NothingIsWrittenOutsideTheTargetOrPastTheTablesRows) {
    // A target taller than the tables: its first 200 rows are filled.
    GxSurface* tall = surface(19, 4, 260);
    fill({{0, 0}, {3, 0}, {3, 259}, {0, 259}}, 2, tall);
    int filled = 0;
    for (int y = 0; y < 260; ++y) filled += px(tall, 0, y) == 2;
    EXPECT_EQ(filled, 200);
    EXPECT_EQ(px(tall, 3, 199), 2);
    EXPECT_EQ(px(tall, 0, 200), 0);
    gx_free_surface(tall);

    // Surfaces in host memory between guard bytes, polygons reaching far
    // past every edge, by each filler and the two-point roads.
    struct Layout {
        int16_t type, w, h;
        bool mask;
    } layouts[] = {{19, 9, 7, false}, {5, 8, 5, false}, {7, 12, 3, false}, {13, 16, 5, false}, {13, 8, 4, true}};
    const Points polygons[] = {
        {{-300, -300}, {3000, -40}, {400, 9000}, {-32768, 32767}},
        {{32767, 32767}, {-32768, -32768}},
        {{5, -20}, {-7, 3}},
        {{-1, -1}},
        {{100, 2}, {200, 2}},
    };
    for (const Layout& l : layouts) {
        const uint32_t size = gx_surface_size(l.w, l.h, l.mask, l.type);
        std::vector<uint8_t> bytes(size + 64, 0xA5);
        GxSurface s{uint16_t(l.w), uint16_t(l.h), uint8_t((l.type == 19 ? 1 : 4) | (l.mask ? 0x80 : 0)),
                    uint16_t(l.type + GX_MEMORY_SURFACE), bytes.data() + 32,
                    uint16_t(l.type == 13 ? l.w / 8 * l.h : 0)};
        for (uint8_t far = 0; far < 2; ++far)
            for (const Points& p : polygons) {
                r3d_far_flag = far;
                fill(p, 0x5A, &s);
            }
        r3d_far_flag = 0;
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(bytes[size_t(i)], 0xA5) << "type " << l.type << " before " << i;
            EXPECT_EQ(bytes[size + 32 + size_t(i)], 0xA5) << "type " << l.type << " after " << i;
        }
    }
}

TEST_F(DrawTest, TheScenesConverterPlugsInAndTheFillersOrderEachRowsPair) {
    // A converter of our own: rows 1 to 3 with their pairs either way
    // round and no empty marks, the range reaching past the tables.
    r3d_variant.scene_scan_converter = true;
    r3d_edge_builder = [](int16_t, GxPoint*) {
        int16_t* l = r3d_edge_table(0);
        int16_t* r = r3d_edge_table(1);
        l[1] = 2, r[1] = 5;
        l[2] = 6, r[2] = 1;
        l[3] = -4, r[3] = 40;  // past both edges
        for (int row = 4; row < R3D_EDGE_ROWS; ++row) l[row] = r[row] = 0;
        l[0] = r[0] = 3;
        r3d_set_edge_row_range(1, 900);
    };
    GxSurface* s = surface(19, 8, 4);
    fill({{0, 0}, {1, 1}, {2, 2}}, 3, s);
    EXPECT_EQ(picture(s), picture_of(8, 4, {{1, 2, 5}, {2, 1, 6}, {3, 0, 7}}, '3'));
    gx_free_surface(s);
}

TEST_F(DrawTest, TheViewLineIsClippedToTheViewRectangle) {
    GxSurface* s = surface(19, 16, 12);
    GxSurface* want = surface(19, 16, 12);
    r3d_view = {2, 1, 10, 8, 11, 8};
    r3d_draw_view_line(s, -10, 4, 30, 4, 1);    // level: x = 2 to 11
    r3d_draw_view_line(s, 5, -3, 5, 40, 2);     // upright: y = 1 to 8
    r3d_draw_view_line(s, 0, 20, 3, 30, 3);     // outside: nothing
    r3d_draw_view_line(s, 2, 1, 11, 8, 4);      // slanted, inside
    vga_fill_rect(want, 2, 4, 11, 4, 1);
    vga_fill_rect(want, 5, 1, 5, 8, 2);
    gx_line_vga(want, 2, 1, 11, 8, 4);
    EXPECT_EQ(picture(s), picture(want));
    gx_free_surface(want);
    gx_free_surface(s);
    // On an EGA memory surface the slanted line is a two-point polygon.
    lib_config.display_type = 13;
    GxSurface* e = surface(13, 16, 12);
    r3d_draw_view_line(e, 2, 2, 9, 5, 6);
    EXPECT_EQ(picture(e), picture_of(16, 12, {{2, 2, 3}, {3, 4, 5}, {4, 6, 7}, {5, 8, 9}}, '6'));
    gx_free_surface(e);
}

}  // namespace
