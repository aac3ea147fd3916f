// The cockpit map: world to map points, the ground picture drawn again
// only when the aircraft leaves the inner square and then copied on every
// screen page, a forced picture, the views outside the cockpit, the ground
// drawn north up through the map viewport, and the grid text.
#include "cockpit_fixture.h"

#include "v32sim/engine/font.h"
#include "v32sim/game/map.h"
#include "v32sim/game/smap.h"

namespace {

using namespace v32test;

constexpr uint8_t SCREEN = 6, OLD_PICTURE = 5;
constexpr int PROBE_X = 135, PROBE_Y = 170;  // in the window, clear of the symbol, text and corners

class CockpitMap : public CockpitTest {
protected:
    void SetUp() override {
        CockpitTest::SetUp();
        map_viewport = nullptr;
        map_camera = nullptr;
        map_init();
        ASSERT_NE(map_viewport, nullptr);
        world_solid_count = world_terrain_count = 0;
        aircraft.position = LVec3{4096, 8192, 1500};
    }
    void TearDown() override {
        map_viewport = nullptr;
        map_camera = nullptr;
        CockpitTest::TearDown();
    }
    void restore_box() {
        const Rect r{int16_t(MAP_GRID_BOX.x - 3), MAP_GRID_BOX.y, 24, 6};
        page_dst_work();
        page_copy_rect(&r);
        page_dst_front();
    }
    // One frame: the work page's window and the screen marked first, so
    // that a new picture and a copy of it can be told apart.
    struct Frame {
        bool picture, copied;
    };
    Frame frame(int16_t force = 0) {
        page(work)[PROBE_Y * 320 + PROBE_X] = OLD_PICTURE;
        screen()[PROBE_Y * 320 + PROBE_X] = SCREEN;
        map_draw(force);
        return Frame{page(work)[PROBE_Y * 320 + PROBE_X] == map_background,
                     screen()[PROBE_Y * 320 + PROBE_X] != SCREEN};
    }
};

TEST_F(CockpitMap, WorldPointsOnTheMap) {
    struct Case {
        const char* label;
        int32_t dx, dy;
        int16_t inside;
        int16_t x, y;
    };
    const Case cases[] = {
        {"the origin: the centre", 0, 0, 1, 160, 177},
        {"15 units east: the same pixel", 15, 0, 1, 160, 177},
        {"1 unit west: the pixel to the left", -1, 0, 1, 159, 177},
        {"north is up", 0, 16 * 21, 1, 160, 156},
        {"past the top", 0, 16 * 22, 0, 0, 0},
        {"south is down, the last row", 0, -16 * 20, 1, 160, 197},
        {"past the bottom", 0, -16 * 21, 0, 0, 0},
        {"the last column", 16 * 31, 0, 1, 191, 177},
        {"past the right", 16 * 32, 0, 0, 0, 0},
        {"the first column", -16 * 32, 0, 1, 128, 177},
        {"past the left", -16 * 32 - 1, 0, 0, 0, 0},
    };
    map_origin = LVec3{-32000, 48000, 0};
    for (const Case& c : cases) {
        const LVec3 p{map_origin.x + c.dx, map_origin.y + c.dy, 700};
        int16_t x = 0, y = 0;
        EXPECT_EQ(map_world_to_map(&p, &x, &y), c.inside) << c.label;
        if (c.inside) {
            EXPECT_EQ(x, c.x) << c.label;
            EXPECT_EQ(y, c.y) << c.label;
        }
    }
}

TEST_F(CockpitMap, FlyingStraightRedrawsEveryFourteenPixelsOnTwoFrames) {
    std::vector<int> pictures, copies;
    for (int f = 0; f < 40; ++f) {
        const Frame r = frame();
        if (r.picture) pictures.push_back(f);
        if (r.copied) copies.push_back(f);
        // A pixel east each frame.
        aircraft.position.x += 16;
    }
    EXPECT_EQ(pictures, (std::vector<int>{0, 14, 28}));
    EXPECT_EQ(copies, (std::vector<int>{0, 1, 14, 15, 28, 29}));
    // The picture is aligned on whole pixels where the aircraft was.
    EXPECT_EQ(map_origin.x, 4096 + 28 * 16);
    EXPECT_EQ(map_origin.y, 8192);
}

TEST_F(CockpitMap, TheSymbolMovesOverTheKeptPicture) {
    frame(1);
    frame();
    // The symbol is on the screen only; the work page keeps the ground.
    EXPECT_EQ(at(160, 177), colour(MAP_SYMBOL_COLOUR));
    EXPECT_EQ(page(work)[177 * 320 + 160], map_background);
    aircraft.position.y += 5 * 16;
    frame();
    EXPECT_EQ(at(160, 172), colour(MAP_SYMBOL_COLOUR));
    // The old place is the picture again.
    EXPECT_EQ(at(160, 177), map_background);
    EXPECT_EQ(map_symbol_x, 160);
    EXPECT_EQ(map_symbol_y, 172);
}

TEST_F(CockpitMap, AForcedPictureIsDrawnAtOnce) {
    frame(1);
    frame();
    EXPECT_FALSE(frame().picture);
    const Frame forced = frame(1);
    EXPECT_TRUE(forced.picture);
    EXPECT_TRUE(forced.copied);
    EXPECT_TRUE(frame().copied);
    EXPECT_FALSE(frame().copied);
    // With one screen page a picture is copied on one frame.
    panel_redraw_count = 1;
    EXPECT_TRUE(frame(1).picture);
    EXPECT_FALSE(frame().copied);
}

TEST_F(CockpitMap, LeavingTheCockpitAndComingBackDoesNotRedraw) {
    frame(1);
    frame();
    for (const int16_t m : {int16_t(3), int16_t(1), int16_t(6)}) {
        mode(m);
        clear(SCREEN);
        aircraft.position.x += 16;
        map_draw(0);
        EXPECT_EQ(count(SCREEN), 64000) << m;
    }
    cockpit();
    const Frame back = frame();
    EXPECT_FALSE(back.picture);
    EXPECT_FALSE(back.copied);
    EXPECT_EQ(at(163, 177), colour(MAP_SYMBOL_COLOUR));
    EXPECT_TRUE(frame(1).picture);
}

TEST_F(CockpitMap, TheGroundIsDrawnNorthUpThroughTheMapViewport) {
    ShapeTest::load(0, {tools::shape_plane(96, 3)});
    DisplayObject ground{};
    ground.shape = 0;
    ground.position = LVec3{4096 + 320, 8192 + 160, 0};
    world_solid_list[0] = &ground;
    world_solid_count = 1;
    frame(1);
    ASSERT_EQ(fills.size(), 1u);
    int sx = 0, sy = 0;
    const Fill& f = fills[0];
    for (size_t k = 0; k < f.x.size(); ++k) sx += f.x[k], sy += f.y[k];
    const int n = int(f.x.size());
    // 20 pixels east, 10 north of the centre (160, 177); 12 pixels wide.
    EXPECT_NEAR(sx / n, 180, 1);
    EXPECT_NEAR(sy / n, 167, 1);
    int16_t x0 = 999, x1 = -999;
    for (int16_t x : f.x) x0 = std::min(x0, x), x1 = std::max(x1, x);
    EXPECT_NEAR(x1 - x0, 12, 1);
    // The corners of the frame: bitmaps 21 to 24 in the work page.
    EXPECT_EQ(page(work)[156 * 320 + 128], 150 + 21);
    EXPECT_EQ(page(work)[156 * 320 + 184], 150 + 22);
    EXPECT_EQ(page(work)[195 * 320 + 128], 150 + 23);
    EXPECT_EQ(page(work)[197 * 320 + 191], 150 + 24);
    // The main view's clipping is given back.
    EXPECT_EQ(draw_state.clip_x_min, 0);
    EXPECT_EQ(draw_state.clip_y_max, 199);
}

TEST_F(CockpitMap, TheGridTextStartsFurtherLeftWhenItIsLonger) {
    start_up_fonts();
    ASSERT_EQ(font_load_all(), 1);
    struct Case {
        const char* label;
        LVec3 at;
        const char* text;
        int16_t x;
    };
    const Case cases[] = {
        {"two characters", {0, 0, 900}, "K7", 154},
        {"three characters", {0, -40000, 900}, "K10", 151},
    };
    for (const Case& c : cases) {
        aircraft.position = c.at;
        clear(0);
        frame(1);
        ASSERT_STREQ(smap_grid_ref(c.at.x, c.at.y), c.text) << c.label;
        const auto shown = picture(MAP_GRID_BOX.x - 3, MAP_GRID_BOX.y, 24, 6);
        // The same text drawn where it belongs, over the same picture.
        restore_box();
        draw_state.text_colour = colour(MAP_SYMBOL_COLOUR);
        draw_state.text_style |= GR_TEXT_TRANSPARENT;
        gr_select_font(font_4x6);
        gr_draw_text(c.text, c.x, MAP_GRID_BOX.y);
        EXPECT_EQ(shown, picture(MAP_GRID_BOX.x - 3, MAP_GRID_BOX.y, 24, 6)) << c.label;
    }
}

}  // namespace
