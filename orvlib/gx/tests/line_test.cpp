// Lines: Cohen-Sutherland clipping (the ends exchanged, truncation towards
// zero, far-off coordinates), the walks in all eight octants and both
// directions, the introduction's walk without its second end point, the
// dispatch of gx_draw_line with its clipping, the EGA walk through the
// graphics controller read back from the planes; polygon clipping.
#include "gx_fixture.h"

#include "pc/video/vga.h"

#include <cmath>

namespace {

using gxtest::GxFixture;

class GxLines : public GxFixture {};

using Pixels = std::vector<std::pair<int, int>>;

// The scan goes row by row from the top and left to right in each row, so the result is ordered by
// y, then x. Tests that compare it with a list in walking order must first sort that list the same
// way.
Pixels pixels_of(const GxSurface* s, uint8_t colour) {
    Pixels v;
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            if (s->pixels[y * s->width + x] == colour) v.push_back({x, y});
    return v;
}

TEST_F(GxLines, ClipLine) {
    // The ox and oy fields are the ends after the clip and count only where the result is 255. In
    // the truncation case the end (10, 3) is moved back to x = 4: 3 + 18 / -10 is 3 - 1 = 2.
    // Rounding down would give 1, and so would interpolating from (0, 0), so the row pins both the
    // rounding and the end measured from.
    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2;
        int16_t xmin, ymin, xmax, ymax;
        uint8_t result;
        int16_t ox1, oy1, ox2, oy2;
    } cases[] = {
        {"across both sides, ends exchanged", -10, 5, 10, 5, 0, 0, 9, 9, 255, 9, 5, 0, 5},
        {"wholly outside", 20, 20, 30, 30, 0, 0, 9, 9, 0, 20, 20, 30, 30},
        {"first end inside: exchanged", 5, 5, 15, 5, 0, 0, 9, 9, 255, 9, 5, 5, 5},
        {"inside", 1, 2, 3, 4, 0, 0, 9, 9, 255, 1, 2, 3, 4},
        {"on the border", 0, 0, 9, 9, 0, 0, 9, 9, 255, 0, 0, 9, 9},
        {"diagonal through two corners", -5, -5, 14, 14, 0, 0, 9, 9, 255, 9, 9, 0, 0},
        {"quotient truncated towards zero", 0, 0, 10, 3, 0, 0, 4, 9, 255, 4, 2, 0, 0},
        {"top then left", 3, -6, -3, 6, 0, 0, 9, 9, 255, 0, 0, 0, 0},
        {"misses the corner", -5, 3, 3, -5, 0, 0, 9, 9, 0, -5, 3, 3, -5},
        {"both beyond the bottom", 0, 12, 9, 10, 0, 0, 9, 9, 0, 0, 12, 9, 10},
        // The interpolations wrap in 16 bits and the ends would move for
        // ever: the segment is given up.
        {"ends that wrap in 16 bits", -32768, -32767, 32767, 32767, 0, 0, 319, 199, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // gx_clip_line moves and exchanges the ends through its arguments, so it works on copies
        // and the table row stays as it was.
        int16_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        uint8_t r = gx_clip_line(x1, y1, x2, y2, c.xmin, c.ymin, c.xmax, c.ymax);
        EXPECT_EQ(r, c.result);
        // A refused segment has no defined ends here: the ox and oy values in rows with result 0
        // are fillers and are not compared.
        if (r == 0) continue;
        EXPECT_EQ(x1, c.ox1);
        EXPECT_EQ(y1, c.oy1);
        EXPECT_EQ(x2, c.ox2);
        EXPECT_EQ(y2, c.oy2);
    }
}

TEST_F(GxLines, ClipLineEndsOnCoordinatesFarBeyondTheScreen) {
    // Coordinates of 16-bit extremes, where the interpolation wraps: every
    // call returns, and what it accepts lies inside.
    const int16_t v[] = {-32768, -32767, -20000, -1, 0, 5, 319, 20000, 32767};
    // Nine values in four places make 6561 segments. A clip that kept moving its ends would show
    // as a test that does not finish, not as a failed check.
    for (int16_t a : v)
        for (int16_t b : v)
            for (int16_t c : v)
                for (int16_t d : v) {
                    int16_t x1 = a, y1 = b, x2 = c, y2 = d;
                    if (gx_clip_line(x1, y1, x2, y2, 0, 0, 319, 199) == 255) {
                        ASSERT_TRUE(x1 >= 0 && x1 <= 319 && y1 >= 0 && y1 <= 199) << a << b << c << d;
                        ASSERT_TRUE(x2 >= 0 && x2 <= 319 && y2 >= 0 && y2 <= 199) << a << b << c << d;
                    }
                }
}

// The two walks differ where the line passes exactly between two pixels. From (0, 0) to (4, 2) the
// height at x = 1 is 0.5: gx_line_vga stays on the starting row and draws (1, 0), gx_line_generic
// steps on and draws (1, 1). The tie is settled relative to the start, so going up from (6, 12)
// they draw (7, 12) and (7, 11).
TEST_F(GxLines, WalksInEveryOctant) {
    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2;
        Pixels vga, generic;  // empty: only the walk's properties are checked
    } cases[] = {
        {"shallow, right and down", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}},
         {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"shallow, left and down", 10, 10, 6, 12, {{10, 10}, {9, 10}, {8, 11}, {7, 11}, {6, 12}},
         {{10, 10}, {9, 11}, {8, 11}, {7, 12}, {6, 12}}},
        {"shallow, right and up", 6, 12, 10, 10, {{6, 12}, {7, 12}, {8, 11}, {9, 11}, {10, 10}},
         {{6, 12}, {7, 11}, {8, 11}, {9, 10}, {10, 10}}},
        {"steep, down and right", 3, 1, 5, 5, {{3, 1}, {3, 2}, {4, 3}, {4, 4}, {5, 5}},
         {{3, 1}, {4, 2}, {4, 3}, {5, 4}, {5, 5}}},
        {"shallow, left and up", 14, 8, 10, 5, {}, {}},
        {"steep, down and left", 10, 2, 7, 13, {}, {}},
        {"steep, up and right", 2, 14, 5, 3, {}, {}},
        {"steep, up and left", 12, 14, 4, 1, {}, {}},
        {"diagonal", 1, 1, 8, 8, {}, {}},
    };
    GxSurface* s = memory(16, 16);
    for (const Case& c : cases) {
        // Both walks are called directly, past gx_draw_line and its clipping, so the ends in the
        // table must lie inside the 16 x 16 surface.
        for (int walk = 0; walk < 2; ++walk) {
            SCOPED_TRACE(std::string(c.label) + (walk ? " (generic)" : " (vga)"));
            for (int i = 0; i < 256; ++i) s->pixels[i] = 0;
            (walk ? gx_line_generic : gx_line_vga)(s, c.x1, c.y1, c.x2, c.y2, 9);
            Pixels got = pixels_of(s, 9);
            const Pixels& want = walk ? c.generic : c.vga;
            if (!want.empty()) {
                // The table lists pixels in walking order, which runs leftwards or upwards in some
                // cases, while pixels_of gives row order.
                Pixels sorted = want;
                std::sort(sorted.begin(), sorted.end(),
                          [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
                EXPECT_EQ(got, sorted);
            }
            // Both ends, one pixel per step of the long axis, each within
            // a pixel of the true line.
            const int lng = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
            // From (2, 14) to (5, 3) the long axis is 11, so 12 pixels are due. A gap, a pixel
            // drawn twice or a doubled step changes the number of distinct pixels.
            EXPECT_EQ(int(got.size()), lng + 1);
            EXPECT_EQ(at(s, c.x1, c.y1), 9);
            EXPECT_EQ(at(s, c.x2, c.y2), 9);
            const double len = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
            for (auto [x, y] : got) {
                // The cross product divided by the length is the pixel's distance from the line
                // through both ends. For (1, 0) on the line from (0, 0) to (4, 2) it is 2 / 4.47,
                // about 0.45. A case whose ends coincide would divide by zero, so points are left
                // to the gx_draw_line test.
                double d = std::abs(double(c.y2 - c.y1) * (x - c.x1) - double(c.x2 - c.x1) * (y - c.y1)) / len;
                EXPECT_LT(d, 1.0) << x << "," << y;
            }
        }
    }
    gx_free_surface(s);
}

// The walk follows lib_config.display_type, here 19 or 13, even though the target is a memory
// surface. With gx_intro_variant set, a sloping line loses its second end, while a horizontal one
// keeps both.
TEST_F(GxLines, DrawLineClipsAndChoosesItsWalk) {
    struct Case {
        const char* label;
        int16_t display_type;
        uint8_t intro;
        int16_t x1, y1, x2, y2;
        Pixels want;
    } cases[] = {
        {"a point", 19, 0, 5, 5, 5, 5, {{5, 5}}},
        {"a point outside", 19, 0, 5, 12, 5, 12, {}},
        {"the 256-colour walk", 19, 0, 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {"the introduction's leaves out the second end", 19, 1, 0, 0, 4, 2,
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"the generic walk on another adapter", 13, 0, 0, 0, 4, 2,
         {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"the introduction's generic walk", 13, 1, 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {"a horizontal line keeps both ends in the introduction", 19, 1, 2, 3, 5, 3,
         {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"a vertical line clipped", 19, 0, 9, -4, 9, 2, {{9, 0}, {9, 1}, {9, 2}}},
        {"clipped to a diagonal", 19, 0, -3, -3, 12, 12,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"clipped to a point", 19, 0, -1, 1, 1, -1, {{0, 0}}},
        // The first move puts the far end on (0, 9), and the line from there
        // meets the bottom at its start.
        {"clipped at the left and bottom to a point", 19, 0, -2, 9, 7, 10, {{0, 9}}},
        {"wholly outside", 19, 0, 20, 0, 30, 5, {}},
    };
    GxSurface* s = memory(10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < 100; ++i) s->pixels[i] = 0;
        // Both settings are globals that outlive a case, so each row sets them again before
        // drawing.
        lib_config.display_type = c.display_type;
        gx_intro_variant = c.intro;
        gx_draw_line(s, c.x1, c.y1, c.x2, c.y2, 9);
        Pixels want = c.want;
        std::sort(want.begin(), want.end(),
                  [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        // Here an empty list means that nothing may be drawn, unlike in the walk test, where it
        // means that the exact pixels are not checked.
        EXPECT_EQ(pixels_of(s, 9), want);
    }
    gx_free_surface(s);
    // A full column of the screen.
    lib_config.display_type = 19;
    // The column must not depend on what the last row of the table left in the globals.
    gx_intro_variant = 0;
    GxSurface* big = memory(320, 200);
    gx_draw_line(big, 5, 0, 5, 199, 9);
    EXPECT_EQ(count(big, 9), 200);
    EXPECT_EQ(at(big, 5, 199), 9);
    gx_free_surface(big);
}

// The EGA screen in mode 0Dh: the pixel's colour is its bit in the four
// planes.
uint8_t ega_pixel(int x, int y) {
    // A row is 40 bytes and the top bit is the leftmost pixel: (10, 2) is byte 81, mask 20h. Plane
    // p gives bit p of the colour, so colour 5 is set in planes 0 and 2.
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p)
        if (pc::vga_plane_byte(p, uint32_t(y * 40 + x / 8)) & (0x80 >> (x & 7))) c |= uint8_t(1 << p);
    return c;
}

TEST_F(GxLines, EgaWalkWritesThePlanesThroughTheGraphicsController) {
    lib_config.display_type = 13;
    gx_screen_open(false);
    gx_set_mode(13);
    // The byte at 449h is the BIOS's current video mode; without mode 0Dh the plane checks below
    // would mean nothing, so the test stops here.
    ASSERT_EQ(pc::peekb(0x449), 0x0D);
    ASSERT_EQ(gx_screen->type, 13);
    // Colour 15 under the first byte of rows 0 and 1 (pixels 0..7).
    for (int p = 0; p < 4; ++p) {
        pc::vga_plane_write(p, 0, 0xFF);
        pc::vga_plane_write(p, 40, 0xFF);
    }
    // The screen is not wiped between cases, as the count at the end needs all three lines. An
    // empty list leaves only the two ends to be checked here.
    struct Case {
        const char* label;
        uint8_t intro;
        int16_t x1, y1, x2, y2;
        uint8_t colour;
        Pixels want;
    } cases[] = {
        {"over colour 15", 0, 0, 0, 4, 2, 5, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"steep, across a byte", 0, 9, 3, 6, 10, 10, {}},
        {"the introduction's draws both ends too", 1, 12, 4, 20, 6, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gx_intro_variant = c.intro;
        gx_draw_line(gx_screen, c.x1, c.y1, c.x2, c.y2, c.colour);
        for (auto [x, y] : c.want) EXPECT_EQ(ega_pixel(x, y), c.colour) << x << "," << y;
        EXPECT_EQ(ega_pixel(c.x1, c.y1), c.colour);
        EXPECT_EQ(ega_pixel(c.x2, c.y2), c.colour);
        // The graphics controller as it was: bit mask FFh, write mode 0,
        // no rotation, no enable set/reset.
        const pc::VgaState& v = pc::vga_state();
        // These registers keep their values between writes: a bit mask left on one pixel would
        // make later writes to the planes change that pixel alone.
        EXPECT_EQ(v.gc[8], 0xFF);
        EXPECT_EQ(v.gc[5] & 3, 0);
        EXPECT_EQ(v.gc[3], 0);
        EXPECT_EQ(v.gc[1], 0);
    }
    // The rest of the first byte kept colour 15, and nothing else was drawn.
    for (int x = 1; x < 8; ++x) EXPECT_EQ(ega_pixel(x, 0), 15) << x;
    EXPECT_EQ(ega_pixel(0, 1), 15);
    // Colour 5 over 15 must read 5, so the walk clears planes 1 and 3 as well as setting 0 and 2.
    EXPECT_EQ(ega_pixel(1, 1), 5);
    EXPECT_EQ(ega_pixel(5, 2), 0);
    int drawn = 0;
    for (int y = 2; y < 200; ++y)
        for (int x = 0; x < 320; ++x) drawn += ega_pixel(x, y) != 0;
    // The count starts at row 2, below the bytes filled with 15. The first line has two pixels
    // there, (3, 2) and (4, 2); the others have long axes of 7 and 8, so 8 and 9 pixels, and they
    // do not overlap.
    EXPECT_EQ(drawn, 2 + 8 + 9);
    gx_screen_close();
}

TEST_F(GxLines, EdgeCrossings) {
    // A crossing's t is the way along the edge in 65536ths, truncated: from x = 5 to 15 the line x
    // = 9 is met at 4 / 10, which is 26214. Its code is 0 where the edge meets the border itself.
    // From (15, 5) to (5, 15) the line x = 9 is met at y = 11, so the point is moved to the corner
    // (9, 9) and the code is not 0.
    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2;
        std::vector<GxCrossing> want;
    } cases[] = {
        {"out through the right", 5, 5, 15, 5, {{9, 5, 26214, 0}}},
        {"past the corner: moved there", 15, 5, 5, 15, {{9, 9, 26214, 6}, {9, 9, 39321, 5}}},
        {"in through the bottom", 5, 15, 5, 5, {{5, 9, 39321, 0}}},
        {"from the border outwards: none", 0, 5, -5, 5, {}},
        {"from the border inwards: at the first vertex", 0, 5, 5, 5, {{0, 5, 0, 0}}},
        {"ending on the border does not", -5, 5, 0, 5, {}},
        {"from the right border outwards: none", 9, 5, 15, 5, {}},
        {"from the right border inwards", 9, 5, 2, 5, {{9, 5, 0, 0}}},
        {"through two lines", -5, 5, 15, 5, {{0, 5, 16384, 0}, {9, 5, 45875, 0}}},
        {"above the top", -5, -5, 15, -5, {{0, 0, 16384, 1}, {9, 0, 45875, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A straight edge meets each of the four border lines at most once, so four entries are
        // enough.
        GxCrossing got[4];
        // The count comes back through n; starting at -1 shows up a call that does not set it,
        // even where no crossing is expected.
        int16_t n = -1;
        gx_edge_crossings(0, 0, 9, 9, c.x1, c.y1, c.x2, c.y2, n, got);
        ASSERT_EQ(n, int16_t(c.want.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(got[i].x, c.want[size_t(i)].x) << i;
            EXPECT_EQ(got[i].y, c.want[size_t(i)].y) << i;
            EXPECT_EQ(got[i].t, c.want[size_t(i)].t) << i;
            EXPECT_EQ(got[i].code, c.want[size_t(i)].code) << i;
        }
    }
}

TEST_F(GxLines, ClipPolygon) {
    // In the corner case the long side meets both border lines beyond (9, 9). Both crossings are
    // moved to that corner, yet it appears once in the result.
    struct Case {
        const char* label;
        std::vector<GxPoint> in;
        std::vector<GxPoint> want;
    } cases[] = {
        {"triangle inside", {{1, 1}, {8, 2}, {4, 7}}, {{1, 1}, {8, 2}, {4, 7}}},
        {"triangle beyond one side", {{12, 1}, {18, 2}, {14, 7}}, {}},
        {"square around the rectangle", {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}},
         {{0, 0}, {9, 0}, {9, 9}, {0, 9}}},
        {"triangle over a corner", {{5, 5}, {15, 5}, {5, 15}}, {{5, 5}, {9, 5}, {9, 9}, {5, 9}}},
        {"one vertex", {{3, 3}}, {{3, 3}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The polygon is clipped in place, so the array needs room for the largest result, not
        // just for the vertices put in.
        GxPoint pts[GX_POLY_MAX_OUT] = {};
        for (size_t i = 0; i < c.in.size(); ++i) pts[i] = c.in[i];
        int16_t n = gx_clip_polygon(int16_t(c.in.size()), pts, 0, 0, 9, 9);
        // This must stop the test on a mismatch, because the loop below uses n to index the
        // expected points.
        ASSERT_EQ(n, int16_t(c.want.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(pts[i].x, c.want[size_t(i)].x) << i;
            EXPECT_EQ(pts[i].y, c.want[size_t(i)].y) << i;
        }
    }
}

TEST_F(GxLines, PolygonsOfTwentyVerticesAreClippedAndLargerOnesRefused) {
    // A star of n points reaching past the left and top edges of the
    // screen.
    for (int n : {20, 21}) {
        SCOPED_TRACE(n);
        GxPoint pts[GX_POLY_MAX_OUT] = {};
        for (int i = 0; i < n; ++i) {
            // Points alternate between radius 110 and 50 round (100, 70). With 20 points the tip
            // at 180 degrees lands at x = -10, and two tips rise above y = 0.
            const double a = 6.283185307179586 * i / n, r = i % 2 ? 50 : 110;
            pts[i] = {int16_t(100 + r * std::cos(a)), int16_t(70 + r * std::sin(a))};
        }
        int16_t m = gx_clip_polygon(int16_t(n), pts, 0, 0, 319, 199);
        if (n == 21) {
            // A polygon with too many vertices gives 0, the same count as one lying wholly
            // outside, so a caller cannot tell the two apart by the result.
            EXPECT_EQ(m, 0);
            continue;
        }
        // Each cut replaces a tip with two border points, so three cut tips make 20 - 3 + 6 = 23
        // vertices.
        EXPECT_GT(m, 20);
        EXPECT_LE(m, GX_POLY_MAX_OUT);
        int on_left = 0, on_top = 0;
        for (int i = 0; i < m; ++i) {
            EXPECT_TRUE(pts[i].x >= 0 && pts[i].x <= 319 && pts[i].y >= 0 && pts[i].y <= 199) << i;
            on_left += pts[i].x == 0;
            on_top += pts[i].y == 0;
        }
        // One spike cut by the left edge, two by the top.
        EXPECT_EQ(on_left, 2);
        EXPECT_EQ(on_top, 4);
    }
}

}  // namespace
