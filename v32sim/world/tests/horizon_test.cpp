// The horizon by the pixels of mode 13h memory: level flight and its
// banded sky, the attitudes past the vertical, lines outside the window,
// the vertical and the slanted line, the near-vertical dive.
#include "shape_fixture.h"

#include "v32sim/world/horizon.h"

#include <algorithm>
#include <string>

namespace {

using namespace v32test;

constexpr uint8_t S = 1, G = 2;  // sky and ground

class Horizon : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(start(), 8);
        draw_state.drawing_page = draw_state.front_page;
        hz_banded_sky = 0;
        window(0, 0, 320, 200);
    }
    void TearDown() override {
        hz_banded_sky = 0;
        ShapeTest::TearDown();
    }
    void window(int16_t x, int16_t y, int16_t w, int16_t h) {
        view->window_x = x, view->window_y = y, view->window_width = w, view->window_height = h;
        look_from({0, 0, 0});
    }
    // The window's pixels all one colour.
    static bool all(uint8_t c, int x0 = 0, int y0 = 0, int x1 = 319, int y1 = 199) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(x, y) != c) return false;
        return true;
    }
    static std::string column(int x) {
        std::string s;
        for (int y = 0; y < 200; ++y) s += char('0' + at(x, y) % 64);
        return s;
    }
};

TEST_F(Horizon, LevelFlightSplitsTheWindowAtTheCentreRow) {
    clear(9);
    hz_draw(S, G, 0, 0);
    EXPECT_TRUE(all(S, 0, 0, 319, 99));
    EXPECT_TRUE(all(G, 0, 100, 319, 199));
    // Only the window is painted.
    clear(9);
    window(40, 20, 100, 50);
    hz_draw(S, G, 0, 0);
    EXPECT_TRUE(all(S, 40, 20, 139, 44));
    EXPECT_TRUE(all(G, 40, 45, 139, 69));
    EXPECT_EQ(at(39, 30), 9);
    EXPECT_EQ(at(140, 50), 9);
    EXPECT_EQ(at(60, 19), 9);
    EXPECT_EQ(at(60, 70), 9);
}

TEST_F(Horizon, AnOutsideViewDarkensTheSkyInBandsOfFourRows) {
    hz_banded_sky = 1;
    clear(9);
    hz_draw(S, G, 0, 0);
    for (int y = 0; y < 100; ++y) {
        const int band = (99 - y) / 4;
        EXPECT_TRUE(all(uint8_t(band < 15 ? 63 - band : 48), 0, y, 319, y)) << "row " << y;
    }
    EXPECT_TRUE(all(G, 0, 100, 319, 199));
    // Upside down the sky is below the line and its bands run down.
    clear(9);
    hz_draw(S, G, 0x8000, 0);
    EXPECT_EQ(hz_sky, G);
    EXPECT_TRUE(all(G, 0, 0, 319, 99));
    for (int y = 100; y < 200; ++y) {
        const int band = (y - 100) / 4;
        EXPECT_TRUE(all(uint8_t(band < 15 ? 63 - band : 48), 0, y, 319, y)) << "row " << y;
    }
    // Without 256 colours, or in the cockpit, no bands.
    draw_state.colour256 = 0;
    hz_draw(S, G, 0, 0);
    EXPECT_NE(at(0, 99), 63);
    EXPECT_NE(at(1, 99), 63);
    draw_state.colour256 = 1;
    hz_banded_sky = 0;
    hz_draw(S, G, 0, 0);
    EXPECT_TRUE(all(S, 0, 0, 319, 99));
}

TEST_F(Horizon, EveryRowIsPaintedWithTheLineOnTheLastOrFirstRow) {
    draw_state.clip_x_min = 0, draw_state.clip_x_max = 319, draw_state.clip_y_min = 0, draw_state.clip_y_max = 199;
    struct Case {
        int16_t y;
    } cases[] = {{199}, {0}, {1}, {198}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        clear(9);
        hz_sky = S, hz_ground = G;
        hz_a = HzPoint{0, c.y}, hz_b = HzPoint{319, c.y};
        draw_state.fill_enable = 1;
        hz_fill_sky_ground(S);
        EXPECT_TRUE(all(G, 0, c.y, 319, 199));
        for (int y = 0; y < c.y; ++y) {
            const int band = (c.y - 1 - y) / 4;
            EXPECT_TRUE(all(uint8_t(band < 15 ? 63 - band : 48), 0, y, 319, y)) << y;
        }
    }
}

TEST_F(Horizon, PastTheVerticalTheColoursAreSwapped) {
    struct Case {
        const char* label;
        uint16_t pitch, roll;
        uint8_t sky_after;    // hz_sky after the draw
        uint16_t roll_after;
        uint8_t filled;       // the whole window
    } cases[] = {
        {"pitch 0x4000: straight up, not swapped", 0x4000, 0, S, 0, S},
        {"pitch 0x4001: over the top, swapped", 0x4001, 0, G, 0, S},
        {"45 degrees down: wholly above the window", 0xE000, 0, S, 0, G},
        {"45 degrees up: wholly below the window", 0x2000, 0, S, 0, S},
        {"roll 0x4000, pitch 0x3000: line right", 0x3000, 0x4000, S, 0x4000, S},
        {"roll 0x4000, pitch 0xD000: line left", 0xD000, 0x4000, S, 0x4000, G},
        {"a dive at 0xC020 is ground", 0xC020, 0, S, 0, G},
        {"and upside down as well", 0xC020, 0x8000, G, 0, G},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear(9);
        hz_draw(S, G, c.pitch, c.roll);
        EXPECT_EQ(hz_sky, c.sky_after);
        EXPECT_EQ(hz_ground, c.sky_after == S ? G : S);
        EXPECT_EQ(hz_roll, c.roll_after);
        EXPECT_TRUE(all(c.filled));
    }
}

TEST_F(Horizon, RollC000IsRoll4000WithTheColoursSwapped) {
    hz_draw(S, G, 0, 0x4000);
    const HzPoint a = hz_a, b = hz_b;
    std::string left = column(0), line = column(160), right = column(161);
    // The vertical line splits the window at its column, the column left.
    EXPECT_EQ(line, left);
    EXPECT_NE(right, left);
    EXPECT_TRUE(all(at(0, 0), 0, 0, 160, 199));
    EXPECT_TRUE(all(at(319, 0), 161, 0, 319, 199));
    hz_draw(S, G, 0, 0xC000);
    EXPECT_EQ(hz_roll, 0x4000);
    EXPECT_EQ(hz_sky, G);
    EXPECT_EQ(hz_a.x, a.x);
    EXPECT_EQ(hz_b.x, b.x);
    EXPECT_EQ(column(0), right);
    EXPECT_EQ(column(160), right);
    EXPECT_EQ(column(161), left);
}

TEST_F(Horizon, TheLineEndsFromPitchAndRoll) {
    struct Case {
        const char* label;
        uint16_t pitch, roll;
        HzPoint a, b;
    } cases[] = {
        {"level", 0, 0, {160 + 256, 100}, {160 - 256, 100}},
        {"nose up: o rows below the centre, 128 tan 0x1000", 0x1000, 0, {416, 100 + 53}, {-96, 100 + 53}},
        {"nose down", 0xF000, 0, {416, 100 - 53}, {-96, 100 - 53}},
        {"rolled a quarter", 0, 0x4000, {160, 100 - 256}, {160, 100 + 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        hz_sky = S, hz_ground = G;
        hz_pitch = c.pitch, hz_roll = c.roll;
        hz_compute_line();
        EXPECT_EQ(hz_a.x, c.a.x);
        EXPECT_EQ(hz_a.y, c.a.y);
        EXPECT_EQ(hz_b.x, c.b.x);
        EXPECT_EQ(hz_b.y, c.b.y);
    }
    // Near the vertical the offset is held to 16,000.
    hz_pitch = 0xC020, hz_roll = 0;
    hz_compute_line();
    EXPECT_EQ(hz_a.y, 100 - 16000);
    hz_pitch = 0x3FE0, hz_roll = 0;
    hz_compute_line();
    EXPECT_EQ(hz_a.y, 100 + 16000);
}

TEST_F(Horizon, OutcodesAndClipping) {
    struct Code {
        int16_t x, y, code;
    } codes[] = {{0, 0, 0}, {319, 199, 0}, {-1, 50, 1}, {320, 50, 2}, {50, -1, 4}, {50, 200, 8},
                 {-5, -5, 5}, {400, 300, 10}, {-5, 300, 9}, {400, -5, 6}};
    for (const Code& c : codes) EXPECT_EQ(hz_outcode(c.x, c.y), c.code) << c.x << "," << c.y;
    // Both ends past one edge: that edge's bit.
    hz_a = HzPoint{-10, 0}, hz_b = HzPoint{-20, 150};
    EXPECT_EQ(hz_clip_line(), 1);
    hz_a = HzPoint{-100, 300}, hz_b = HzPoint{400, 250};
    EXPECT_EQ(hz_clip_line(), 8);
    // A line across the window cut to its edges.
    hz_a = HzPoint{-100, 100}, hz_b = HzPoint{420, 100};
    EXPECT_EQ(hz_clip_line(), 0);
    EXPECT_EQ(hz_a.y, 100);
    EXPECT_EQ(hz_b.y, 100);
    EXPECT_EQ(std::min(hz_a.x, hz_b.x), 0);
    EXPECT_EQ(std::max(hz_a.x, hz_b.x), 319);
    hz_a = HzPoint{-60, -30}, hz_b = HzPoint{260, 130};  // y = x / 2
    EXPECT_EQ(hz_clip_line(), 0);
    EXPECT_EQ(std::min(hz_a.x, hz_b.x), 0);
    EXPECT_EQ(std::min(hz_a.y, hz_b.y), 0);
}

TEST_F(Horizon, ASlantedLineDividesTheBandAlongItself) {
    // From (100, 50) inside to (400, 150) outside: y = 50 + (x - 100) / 3.
    // Whichever end comes first, the same picture: sky above, ground below.
    std::string first;
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        clear(9);
        hz_sky = S, hz_ground = G, hz_roll = 0;
        draw_state.fill_enable = 1;
        draw_state.clip_enable = 0;
        hz_a = order ? HzPoint{400, 150} : HzPoint{100, 50};
        hz_b = order ? HzPoint{100, 50} : HzPoint{400, 150};
        ASSERT_EQ(hz_clip_line(), 0);
        hz_fill_above_below();
        EXPECT_EQ(hz_left_colour, G);  // the left end is higher: below-left is ground
        EXPECT_EQ(hz_right_colour, S);
        hz_fill_slant();
        EXPECT_TRUE(all(S, 0, 0, 319, 49));
        EXPECT_TRUE(all(G, 0, 124, 319, 199));
        // Left of the inside end the band is the left colour down to the
        // clipped end's row, above it the sky.
        for (int x = 100; x < 320; x += 7) {
            const int line = 50 + (x - 100) / 3;
            EXPECT_EQ(at(x, line - 2), S) << x;
            EXPECT_EQ(at(x, line + 2), G) << x;
        }
        EXPECT_TRUE(all(G, 0, 50, 99, 122));
        std::string picture;
        for (int x = 0; x < 320; ++x) picture += column(x);
        if (order == 0) {
            first = picture;
        } else {
            EXPECT_EQ(picture, first);
        }
    }
}

}  // namespace
