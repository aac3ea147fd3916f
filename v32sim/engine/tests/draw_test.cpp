// Lines and filled shapes through our 256-colour driver, read back from
// mode 13h memory as pixel tables: rectangles with their outlines, cut
// sides and dither, circles, polygons with their clipping and their
// limits, lines clipped and in every octant; and through the recording
// driver the doubled spans, the slot 2 end points and the EGA write mode
// in the port log.
#include "video_fixture.h"

#include "v32sim/engine/draw.h"
#include "pc/core/bus.h"
#include "pc/video/vga.h"

#include <cmath>
#include <set>

namespace {

using Picture = std::vector<std::string>;

// Every test starts in mode 8 on a page of colour 0, which the pictures show as '.', so 64000 -
// count(0) is the number of pixels drawn. The helpers write straight into draw_state, the globals
// the drawing calls work from.
class Shapes : public v32test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        ASSERT_EQ(start(), 8);
        clear();
    }
    static void colours(uint8_t line, uint8_t fill, uint8_t fill2, uint8_t enable = 1) {
        draw_state.line_colour = line;
        draw_state.fill_colour = fill;
        draw_state.fill_colour2 = fill2;
        draw_state.fill_enable = enable;
    }
    // Also switches clipping on; a test that wants the bounds without clipping clears clip_enable
    // afterwards. The bounds are inclusive, and the order is both x values and then both y values,
    // not two corners.
    static void window(int16_t x0, int16_t x1, int16_t y0, int16_t y1) {
        draw_state.clip_enable = 1;
        draw_state.clip_x_min = x0, draw_state.clip_x_max = x1;
        draw_state.clip_y_min = y0, draw_state.clip_y_max = y1;
    }
};

// Everything outside the picture's box is still 0.
void expect_only(const Picture& want, int total_nonzero) {
    // The caller has already matched the box itself, so equal totals leave no room for a stray
    // pixel elsewhere. It holds for pictures over a background of 0, where '.' is the one undrawn
    // mark.
    int n = 0;
    for (const std::string& r : want)
        for (char c : r) n += c != '.';
    EXPECT_EQ(n, total_nonzero) << "nothing drawn outside the box";
}

// An edge made by the window gets no outline: with x from 4 on, columns 2 and 3 go and column 4
// shows the fill. The dither takes the fill colour where x + y is even and the second colour where
// it is odd, so the inside of the 5 x 4 at (2, 1) starts at (3, 2), sum 5, with colour 3.
TEST_F(Shapes, RectanglesTheirOutlinesCutSidesAndDither) {
    struct Case {
        const char* label;
        uint8_t line, fill, fill2, enable;
        uint8_t clip;  // the clip enable
        int16_t wx0, wx1, wy0, wy1;
        int16_t x, y, w, h;
        Picture want;  // x 1 to 8, y 0 to 5
        bool few_colours = false;  // a driver with fewer than 256 colours
    } cases[] = {
        {"width 1, outline and fill colours apart: one vertical line", 4, 2, 2, 1, 0, 0, 0, 0, 0, 3, 1, 1, 4,
         {"........", "..4.....", "..4.....", "..4.....", "..4.....", "........"}},
        {"the outline and the fill of a 5 x 4", 4, 2, 2, 1, 0, 0, 0, 0, 0, 2, 1, 5, 4,
         {"........", ".44444..", ".42224..", ".42224..", ".44444..", "........"}},
        {"in 256 colours the fill alone, whatever the second colour", 4, 2, 3, 1, 0, 0, 0, 0, 0, 2, 1, 5, 4,
         {"........", ".44444..", ".42224..", ".42224..", ".44444..", "........"}},
        {"with few colours the fill dithered from (x + y) mod 2", 4, 2, 3, 1, 0, 0, 0, 0, 0, 2, 1, 5, 4,
         {"........", ".44444..", ".43234..", ".42324..", ".44444..", "........"}, true},
        {"colours that agree: no outline", 2, 2, 3, 1, 0, 0, 0, 0, 0, 2, 1, 5, 4,
         {"........", ".22222..", ".22222..", ".22222..", ".22222..", "........"}},
        {"colours that agree with few colours: no outline, the fill dithered", 2, 2, 3, 1, 0, 0, 0, 0, 0, 2, 1, 5,
         4, {"........", ".32323..", ".23232..", ".32323..", ".23232..", "........"}, true},
        {"filling off: the outline alone", 4, 2, 2, 0, 0, 0, 0, 0, 0, 2, 1, 5, 4,
         {"........", ".44444..", ".4...4..", ".4...4..", ".44444..", "........"}},
        {"one row", 4, 2, 2, 1, 0, 0, 0, 0, 0, 2, 1, 5, 1,
         {"........", ".44444..", "........", "........", "........", "........"}},
        {"cut on the left: no left side", 4, 2, 2, 1, 1, 4, 319, 0, 199, 2, 1, 5, 4,
         {"........", "...444..", "...224..", "...224..", "...444..", "........"}},
        {"cut at the top and the bottom: the sides and the fill", 4, 2, 2, 1, 1, 0, 319, 2, 2, 2, 1, 5, 4,
         {"........", "........", ".42224..", "........", "........", "........"}},
        {"cut on the right and at the bottom", 4, 2, 2, 1, 1, 0, 5, 0, 3, 2, 1, 5, 4,
         {"........", ".4444...", ".4222...", ".4222...", "........", "........"}},
        {"clip enable 2 is not clipping", 4, 2, 2, 1, 2, 4, 319, 0, 199, 2, 1, 5, 4,
         {"........", ".44444..", ".42224..", ".42224..", ".44444..", "........"}},
        {"outside the window: nothing", 4, 2, 2, 1, 1, 50, 100, 50, 100, 2, 1, 5, 4,
         {"........", "........", "........", "........", "........", "........"}},
        {"width 0: nothing", 4, 2, 2, 1, 0, 0, 0, 0, 0, 2, 1, 0, 4,
         {"........", "........", "........", "........", "........", "........"}},
        {"height below 0: nothing", 4, 2, 2, 1, 0, 0, 0, 0, 0, 2, 1, 5, -4,
         {"........", "........", "........", "........", "........", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        colours(c.line, c.fill, c.fill2, c.enable);
        draw_state.clip_enable = 0;
        if (c.clip) window(c.wx0, c.wx1, c.wy0, c.wy1);
        // window() leaves the enable at 1, so the case's own value has to go in after it. In the
        // other order the case with 2 would be clipped.
        draw_state.clip_enable = c.clip;
        draw_state.colour256 = c.few_colours ? 0 : 1;
        gr_fill_rect(c.x, c.y, c.w, c.h);
        draw_state.colour256 = 1;
        EXPECT_EQ(picture(1, 0, 8, 6), c.want);
        expect_only(c.want, 64000 - count(0));
        EXPECT_EQ(draw_state.clip_enable, c.clip) << "the clip enable put back";
    }
}

// The fill colour is all a caller sets; the second colour keeps its start
// value 0, and no pixel of the fills is black.
TEST_F(Shapes, AFillColourSetAloneFillsSolid) {
    // The test rests on this start value: a fill that mixed the second colour in would show as
    // black pixels. The background of 1 keeps count(0) for black that a fill put there.
    ASSERT_EQ(draw_state.fill_colour2, 0);
    clear(1);
    draw_state.fill_enable = 1;
    draw_state.fill_colour = 9;
    draw_state.line_colour = 9;
    gr_fill_rect(20, 30, 50, 40);
    EXPECT_EQ(count(9), 50 * 40);
    for (int y = 30; y < 70; ++y)
        for (int x = 20; x < 70; ++x) ASSERT_EQ(at(x, y), 9) << x << "," << y;
    // With the line colour apart, one pixel on each side goes to the outline, so the second
    // rectangle adds 48 * 38 = 1,824 pixels of colour 9 to the first one's 2,000.
    draw_state.line_colour = 4;
    gr_fill_rect(100, 30, 50, 40);
    EXPECT_EQ(count(9), 50 * 40 + 48 * 38) << "the fill inside its outline";
    gr_fill_circle(30, 200, 140);
    EXPECT_EQ(count(0), 0) << "no black in the fills";
    EXPECT_GT(count(9), 50 * 40 + 48 * 38 + 1500) << "the circle filled";
}

TEST_F(Shapes, RectanglesGoToTheDrawingPage) {
    const uint16_t back = draw_state.back_page;
    // Zeroed first, so that the 4s read back below can only come from this fill.
    std::memset(page(back), 0, 64000);
    draw_state.drawing_page = back;
    colours(4, 4, 4);
    gr_fill_rect(0, 0, 320, 200);
    EXPECT_EQ(count(0), 64000) << "the screen untouched";
    for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(page(back)[i], 4) << i;
}

TEST_F(Shapes, CirclesStretchedFiveToFour) {
    colours(4, 2, 2);
    // Half the width is radius * 5 / 4 in whole numbers, and the height is not stretched. Radius 3
    // gives 3, so the circle runs from x = 10 - 3 to 10 + 2, one column short on the right, and
    // from y = 7 to 13.
    gr_fill_circle(3, 10, 10);
    const Picture want = {
        "........", "...44...", "..4444..", ".442244.", ".422224.", ".442244.", "..4444..", "...44...", "........",
    };
    EXPECT_EQ(picture(6, 6, 8, 9), want);
    expect_only(want, 64000 - count(0));

    struct Case {
        const char* label;
        int16_t radius;
        int drawn;  // pixels
    } cases[] = {{"radius 0", 0, 0}, {"radius below 0", -5, 0}, {"radius 1: the centre in the fill colour", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        gr_fill_circle(c.radius, 50, 60);
        EXPECT_EQ(64000 - count(0), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(at(50, 60), 2);
        }
    }
}

// 102 * 5 / 4 = 127, which gives the columns 160 - 127 to 160 + 126, 254 pixels. Radius 200 is
// reduced to that size rather than refused, so both calls must leave the same page.
TEST_F(Shapes, ARadiusOf200IsDrawnAs102) {
    colours(4, 2, 2);
    gr_fill_circle(200, 160, 150);
    std::vector<uint8_t> big(screen(), screen() + 64000);
    int widest = 0, top = -1, bottom = -1;
    for (int y = 0; y < 200; ++y) {
        int n = 0;
        for (int x = 0; x < 320; ++x) n += at(x, y) != 0;
        if (n && top < 0) top = y;
        if (n) bottom = y;
        widest = n > widest ? n : widest;
    }
    EXPECT_EQ(widest, 254);
    EXPECT_EQ(top, 150 - 102);
    EXPECT_EQ(bottom, 199) << "cut at the page";
    EXPECT_EQ(at(160 - 127, 150), 4);
    EXPECT_EQ(at(160 + 126, 150), 4);
    EXPECT_EQ(at(160 - 128, 150), 0);
    EXPECT_EQ(at(160 + 127, 150), 0);
    clear();
    gr_fill_circle(102, 160, 150);
    EXPECT_EQ(std::memcmp(screen(), big.data(), 64000), 0);
}

TEST_F(Shapes, ACircleIsCutToTheWindowAndNeedsNoFill) {
    colours(4, 2, 2);
    window(10, 319, 0, 10);
    gr_fill_circle(3, 10, 10);
    const Picture want = {"........", "....4...", "....44..", "....244.", "....224.", "........"};
    EXPECT_EQ(picture(6, 6, 8, 6), want);
    // The circle takes the window whether clipping is on or not.
    clear();
    // Clears the flag alone; the bounds set by window() above stay and still cut the circle.
    draw_state.clip_enable = 0;
    gr_fill_circle(3, 10, 10);
    EXPECT_EQ(picture(6, 6, 8, 6), want) << "clipping off";
    clear();
    window(0, 319, 0, 199);
    colours(4, 2, 2, 0);
    gr_fill_circle(3, 10, 10);
    EXPECT_EQ(picture(6, 9, 8, 1), Picture{".44..44."}) << "filling off: the outline alone";
}

TEST_F(Shapes, PolygonsFillTheirRows) {
    struct Case {
        const char* label;
        uint8_t line, fill, enable;
        std::vector<int16_t> xs, ys;
        Picture want;  // x 5 to 15, y 9 to 15
    } cases[] = {
        {"a triangle", 2, 2, 1, {10, 14, 6}, {10, 14, 14},
         {"...........", ".....2.....", "....222....", "...22222...", "..2222222..", ".222222222.", "..........."}},
        {"a triangle the other way round, outlined", 4, 2, 1, {10, 6, 14}, {10, 14, 14},
         {"...........", ".....4.....", "....424....", "...42224...", "..4222224..", ".444444444.", "..........."}},
        {"a triangle on one row: one line", 4, 2, 1, {6, 14, 9}, {12, 12, 12},
         {"...........", "...........", "...........", ".444444444.", "...........", "...........", "..........."}},
        {"filling off: the closed outline", 4, 2, 0, {6, 14, 14, 6}, {10, 10, 14, 14},
         {"...........", ".444444444.", ".4.......4.", ".4.......4.", ".4.......4.", ".444444444.", "..........."}},
        {"two points: a line", 4, 2, 1, {6, 10}, {10, 14},
         {"...........", ".4.........", "..4........", "...4.......", "....4......", ".....4.....", "..........."}},
        {"one point: nothing", 4, 2, 1, {10}, {10},
         {"...........", "...........", "...........", "...........", "...........", "...........", "..........."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        colours(c.line, c.fill, c.fill, c.enable);
        // The points are passed without repeating the first; the outline closes itself from the
        // last point. In the triangles with slopes of 1 each row runs from 10 - (y - 10) to 10 +
        // (y - 10), so y = 12 gives x 8 to 12.
        gr_fill_polygon(int16_t(c.xs.size()), c.xs.data(), c.ys.data());
        EXPECT_EQ(picture(5, 9, 11, 7), c.want);
        expect_only(c.want, 64000 - count(0));
    }
}

TEST_F(Shapes, ASquareIsFilledAndOutlinedOnlyInsideTheWindow) {
    colours(4, 2, 2);
    window(10, 30, 10, 30);
    const int16_t xs[] = {5, 15, 15, 5}, ys[] = {5, 5, 15, 15};
    gr_fill_polygon(4, xs, ys);
    // The part inside is x and y from 10 to 15. Column 15 and row 15 are real sides of the square
    // and take colour 4; column 10 and row 10 come from the window, so they show the fill up to
    // where a real side meets them.
    const Picture want = {
        "..........", "..........", "..222224..", "..222224..", "..222224..",
        "..222224..", "..222224..", "..444444..", "..........", "..........",
    };
    EXPECT_EQ(picture(8, 8, 10, 10), want);
    expect_only(want, 64000 - count(0));
}

// A 20-point polygon whose points at 0, 90, 180 and 270 degrees stick out
// of a window of half-size 49: each side of the window cuts one point off
// and adds two, 24 in all.
TEST_F(Shapes, PolygonsPastTwentyPointsAreNotDrawn) {
    // Point 20 repeats point 0 through i % 20, so the 21-point case differs from the 20-point one
    // by its count alone. The points 18 degrees from the tips land at 148 (50 * cos 18 = 47.6),
    // inside 149, so a half-size of 49 cuts off the four tips and nothing else.
    int16_t xs[21], ys[21];
    for (int i = 0; i < 21; ++i) {
        const double a = (i % 20) * 3.14159265358979 / 10;
        xs[i] = int16_t(std::lround(100 + 50 * std::cos(a)));
        ys[i] = int16_t(std::lround(100 + 50 * std::sin(a)));
    }
    struct Case {
        const char* label;
        int16_t n;
        int16_t half;  // of the window around (100, 100); 0: no clipping
        bool drawn;
    } cases[] = {
        {"20 points, no clipping", 20, 0, true},
        {"20 points, a window that cuts nothing", 20, 50, true},
        {"20 points clipped to 24", 20, 49, false},
        {"21 points", 21, 0, false},
        {"a negative count", -3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        colours(4, 2, 2);
        draw_state.clip_enable = 0;
        if (c.half) window(int16_t(100 - c.half), int16_t(100 + c.half), int16_t(100 - c.half), int16_t(100 + c.half));
        gr_fill_polygon(c.n, xs, ys);
        EXPECT_EQ(count(0) != 64000, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(at(100, 100), 2) << "filled";
            EXPECT_EQ(at(150, 100), 4) << "outlined";
        }
    }
}

TEST_F(Shapes, NoSpanIsWrittenOutsideTheSpanBlock) {
    // Clipping off, rows far above and below the screen.
    colours(2, 2, 2);
    const int16_t xs[] = {100, 200, 150}, ys[] = {-3000, 3000, 3000};
    uint8_t* block = gr_span_block;
    // The 64 bytes on either side of the 832-byte range act as guards: they are copied first and
    // must be unchanged after a polygon whose rows run from -3000 to 3000.
    const std::vector<uint8_t> before(block - 64, block), after(block + 832, block + 832 + 64);
    gr_fill_polygon(3, xs, ys);
    EXPECT_EQ(std::vector<uint8_t>(block - 64, block), before);
    EXPECT_EQ(std::vector<uint8_t>(block + 832, block + 832 + 64), after);
    // Row 0 is halfway from -3000 to 3000, so the edges are halfway too: x = 125 on the left and
    // 150 on the right, which puts (150, 0) on the right edge itself. Row 199 spans about 127 to
    // 153.
    EXPECT_EQ(at(150, 0), 2);
    EXPECT_EQ(at(140, 199), 2);
    // The table's head: the first row and the count, before row 0.
    EXPECT_EQ(block[GR_SPAN_TABLE - 4] | block[GR_SPAN_TABLE - 3] << 8, 0);
    EXPECT_EQ(block[GR_SPAN_TABLE - 2] | block[GR_SPAN_TABLE - 1] << 8, gr_span_rows());

    // Without a span block the fills draw nothing.
    clear();
    gr_span_block = nullptr;
    const int16_t tx[] = {10, 14, 6}, ty[] = {10, 14, 14};
    gr_fill_polygon(3, tx, ty);
    // Restored at once, before anything else can draw: the pointer is global, and a later fill
    // would silently draw nothing.
    gr_span_block = block;
    EXPECT_EQ(count(0), 64000);
}

TEST_F(Shapes, LinesInEveryOctantOnePixelAStep) {
    colours(6, 0, 0);
    const int16_t ends[][2] = {{130, 107}, {107, 130}, {93, 130}, {70, 107},
                               {70, 93},   {93, 70},   {107, 70}, {130, 93}};
    for (const auto& e : ends) {
        SCOPED_TRACE(std::to_string(e[0]) + "," + std::to_string(e[1]));
        clear();
        gr_line(100, 100, e[0], e[1]);
        EXPECT_EQ(at(100, 100), 6);
        EXPECT_EQ(at(e[0], e[1]), 6);
        const int dx = std::abs(e[0] - 100), dy = std::abs(e[1] - 100);
        const bool along_x = dx >= dy;
        // The long axis moves one pixel a step and both ends are drawn, so (100, 100) to (130,
        // 107) takes 30 + 1 = 31 pixels. The total and the count per place together rule out gaps
        // and doubled pixels.
        EXPECT_EQ(64000 - count(0), (along_x ? dx : dy) + 1);
        // Exactly one pixel at each place of the long axis.
        const int from = along_x ? std::min<int>(100, e[0]) : std::min<int>(100, e[1]);
        for (int v = from; v <= from + (along_x ? dx : dy); ++v) {
            int n = 0;
            for (int w = 0; w < (along_x ? 200 : 320); ++w) n += (along_x ? at(v, w) : at(w, v)) != 0;
            EXPECT_EQ(n, 1) << v;
        }
    }
}

// The driver draws a line with both ends on the page in its own loops,
// and one that leaves the page point by point: the same points either way.
TEST_F(Shapes, ALineLeavingThePageIsTheSameLineCut) {
    colours(6, 0, 0);
    const int16_t d[][2] = {{300, 77}, {77, 150}, {-45, 150}, {-290, 13}, {-290, -13}, {-45, -150}, {45, -150},
                            {290, -149}, {150, 150}, {-150, 150}, {290, 0}, {0, -150}};
    for (const auto& v : d) {
        SCOPED_TRACE(std::to_string(v[0]) + "," + std::to_string(v[1]));
        // The start is picked by direction so that the whole reference line stays on the page:
        // going left from 310 by 290 ends at 20, and going up from 190 by 150 ends at 40.
        const int16_t x0 = v[0] < 0 ? 310 : 5, y0 = v[1] < 0 ? 190 : 5;
        clear();
        gr_line(x0, y0, int16_t(x0 + v[0]), int16_t(y0 + v[1]));
        const std::vector<uint8_t> on(screen(), screen() + 64000);
        // The same line 40 columns to the left: its first points off the page.
        const int shift = v[0] < 0 ? -40 : 40;
        clear();
        // Lines that run right or straight up now start at 5 - 40 = -35, those that run left at
        // 310 + 40 = 350, past the right edge. The vertical one never enters the page, so there
        // the screen must stay empty.
        gr_line(int16_t(x0 - shift), y0, int16_t(x0 - shift + v[0]), int16_t(y0 + v[1]));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int from = x + shift;
                // A pixel at x here was at x + shift in the reference. Where that column is off
                // the page there is nothing to compare with, so the pixel is compared with itself
                // and passes.
                const uint8_t want = from >= 0 && from < 320 ? on[size_t(y * 320 + from)] : at(x, y);
                ASSERT_EQ(at(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(Shapes, ALineAcrossTheWindowsLeftEdgeStartsOnIt) {
    colours(6, 0, 0);
    window(0, 319, 0, 199);
    gr_line(-10, 50, 10, 50);
    EXPECT_EQ(64000 - count(0), 11);
    for (int x = 0; x <= 10; ++x) EXPECT_EQ(at(x, 50), 6) << x;
}

TEST_F(Shapes, LinesAreClippedBeforeTheDriverGetsThem) {
    // Swaps in a driver that logs its calls as text lines, slot number first, so the test reads
    // the arguments the driver was given. The mode has to be set again to load it.
    vmcode({{"VGA:", "recorder"}});
    ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
    struct Case {
        const char* label;
        bool clip;
        int16_t wx0, wx1, wy0, wy1;
        int16_t x0, y0, x1, y1;
        const char* call;  // slot 2, or "" for none
    } cases[] = {
        {"across the left edge", true, 0, 319, 0, 199, -10, 50, 10, 50, "2 0 50 10 50"},
        {"the end points ordered", true, 0, 319, 0, 199, 10, 50, -10, 50, "2 0 50 10 50"},
        {"clipping off: unchanged but ordered", false, 0, 319, 0, 199, 10, 50, -10, 50, "2 -10 50 10 50"},
        {"above the window", true, 0, 319, 0, 199, 5, -5, 10, -1, ""},
        {"through the top left corner", true, 0, 319, 0, 199, -10, -10, 10, 10, "2 0 0 10 10"},
        {"the division truncates", true, 0, 5, 0, 199, 0, 0, 10, 3, "2 0 0 5 2"},
        {"across the bottom", true, 0, 319, 0, 20, 0, 10, 10, 30, "2 0 10 5 20"},
        {"the far edges compare unsigned", true, 0, 319, -10, 199, 10, -5, 20, -1, ""},
        {"a window's far edge reached from a negative x", true, -20, 319, 0, 199, -5, 10, 5, 10, "2 5 10 319 10"},
    };
    // The cut at x = 5 of (0, 0) to (10, 3) lies at y = 1.5; the 2 agrees with counting back from
    // the far end, 3 + (-5 * 3) / 10 = 3 - 1. Compared unsigned, -5 is 65,531 and lies beyond a
    // far edge of 199 or 319: the line at y = -5 to -1 is dropped though the window starts at -10,
    // and the end at x = -5 is moved to 319.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        draw_state.clip_enable = 0;
        if (c.clip) window(c.wx0, c.wx1, c.wy0, c.wy1);
        vd_record_clear();
        gr_line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(std::string(vd_record_log), *c.call ? std::string(c.call) + "\n" : "");
    }
}

TEST_F(Shapes, DoubledSpansThroughTheRecordingDriver) {
    vmcode({{"VGA:", "recorder"}});
    ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
    // Set by hand on the shared descriptor, so the test clears it by hand at its end.
    screen_desc.doubling = 1;
    colours(4, 2, 3);
    vd_record_clear();
    // The last field of a span is the address of its row. A row of 320 bytes is 0x14 paragraphs,
    // so A078 is 0x78 / 0x14 = device row 6, twice y = 3. The side lines take x = 2 and 5
    // undoubled, which leaves x = 3 and 4 for the outline rows: device columns 6 to 9, start 6 and
    // length 4.
    gr_fill_rect(2, 3, 4, 3);
    // The sides are lines; the rows of the outline and of the fill are
    // spans at twice the place and size, the fill one device column and
    // row into the outline.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "2 2 3 2 5",
                               "2 5 3 5 5",
                               "10 6 4 4 4 A078:0000",
                               "10 6 4 4 4 A08C:0000",
                               "10 6 4 4 4 A0C8:0000",
                               "10 6 4 4 4 A0DC:0000",
                               "10 5 5 2 2 A08C:0000",
                               "10 5 5 2 2 A0A0:0000",
                               "10 5 5 2 2 A0B4:0000",
                           }));
    // With fewer than 256 colours the fill rows carry the second colour,
    // each device row in its own dither phase.
    draw_state.colour256 = 0;
    vd_record_clear();
    gr_fill_rect(2, 3, 4, 3);
    const std::vector<std::string> lines = log_lines();
    // The two sides and four outline rows are logged first, so the fill is the last three lines.
    // At x = 5, row 7 has an even sum and starts with colour 2, row 8 an odd one and starts with
    // 3.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"10 5 5 2 3 A08C:0000", "10 5 5 3 2 A0A0:0000", "10 5 5 2 3 A0B4:0000"}));
    draw_state.colour256 = 1;
    vd_record_clear();
    colours(2, 2, 2);
    gr_fill_rect(1, 1, 1, 1);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"10 2 2 2 2 A028:0000", "10 2 2 2 2 A03C:0000"}))
        << "without an outline the fill keeps its place";

    // A doubled circle: twice the radius about twice the centre.
    vd_record_clear();
    gr_fill_circle(2, 10, 10);
    std::set<uint32_t> rows;
    int lo = 1000, hi = -1;
    for (const std::string& l : log_lines()) {
        int x = 0, n = 0, a = 0, b = 0;
        unsigned seg = 0, off = 0;
        ASSERT_EQ(std::sscanf(l.c_str(), "10 %d %d %d %d %x:%x", &x, &n, &a, &b, &seg, &off), 6) << l;
        // Turns segment and offset back into a device row. Radius 2 doubled is 4, so the rows are
        // 20 - 4 to 20 + 4, and the half width 4 * 5 / 4 = 5 gives the columns 15 to 24.
        rows.insert((seg * 16 + off - 0xA0000) / 320);
        lo = std::min(lo, x);
        hi = std::max(hi, x + n - 1);
    }
    EXPECT_EQ(rows, (std::set<uint32_t>{16, 17, 18, 19, 20, 21, 22, 23, 24}));
    EXPECT_EQ(lo, 20 - 5);
    EXPECT_EQ(hi, 20 + 4);
    screen_desc.doubling = 0;
}

TEST_F(Shapes, AMappedPageIsAskedOfTheDriverFirst) {
    vmcode({{"VGA:", "recorder"}});
    ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
    screen_desc.page_mapping = 1;
    colours(5, 5, 5);
    draw_state.drawing_page = draw_state.back_page;
    vd_record_clear();
    gr_fill_rect(0, 1, 2, 1);
    char span[40];
    // Row 1 starts 320 / 16 = 20 paragraphs after the page's segment. The line and fill colours
    // agree, so a single span is expected, and the page request through slot 28 has to come before
    // it.
    std::snprintf(span, sizeof span, "10 0 2 5 5 %04X:0000", unsigned(draw_state.back_page + 320 / 16));
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"28 " + std::to_string(draw_state.back_page), span}));
    screen_desc.page_mapping = 0;
}

TEST_F(Shapes, ThePlanarWriteModeBeforeFillsInThePortLog) {
    vmcode({{"VGA:", "recorder"}});
    ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
    colours(4, 2, 2);
    struct Case {
        const char* label;
        uint8_t plane_mode;
        void (*draw)();
        // Graphics controller registers 5 and 8 each take an index write to 3CEh and a data write
        // to 3CFh. The sequencer's plane mask needs one such pair on 3C4h and 3C5h, hence half the
        // count there.
        uint32_t gc_writes;  // 3CEh and 3CFh each
    } cases[] = {
        {"256 colours: no port", 0, [] { gr_fill_rect(1, 1, 5, 5); }, 0},
        {"planes: before a rectangle", 16, [] { gr_fill_rect(1, 1, 5, 5); }, 2},
        {"planes: before a circle", 16, [] { gr_fill_circle(5, 50, 50); }, 2},
        {"planes: the call itself", 16, [] { gr_ega_write_mode(); }, 2},
        {"256 colours: the call does nothing", 0, [] { gr_ega_write_mode(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The registers start at values other than the expected ones, so the checks below pass
        // only if they were written. The 0x40 shows that register 5 is set whole, not merged.
        pc::vga_state().gc[5] = 0x40;
        pc::vga_state().gc[8] = 0;
        pc::vga_state().seq[2] = 0;
        draw_state.plane_mode = c.plane_mode;
        pc::clear_port_log();
        c.draw();
        EXPECT_EQ(pc::port_writes(0x3CE), c.gc_writes);
        EXPECT_EQ(pc::port_writes(0x3CF), c.gc_writes);
        EXPECT_EQ(pc::port_writes(0x3C4), c.gc_writes / 2);
        EXPECT_EQ(pc::port_writes(0x3C5), c.gc_writes / 2);
        if (c.gc_writes) {
            EXPECT_EQ(pc::vga_state().gc[5], 2) << "write mode 2";
            EXPECT_EQ(pc::vga_state().gc[8], 0xFF) << "every bit";
            EXPECT_EQ(pc::vga_state().seq[2], 0x0F) << "every plane";
        }
    }
    draw_state.plane_mode = 0;
}

}  // namespace
