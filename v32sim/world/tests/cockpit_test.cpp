// The cockpit window by level and class, the black border of full and
// partial frames, the canopy's bitmaps and lines by level, and the lower
// part of the screen for each view mode, by the pixels of mode 13h.
#include "shape_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/views.h"
#include "pc/dos/dos_process.h"

#include <string>

namespace {

using namespace v32test;

// Differs from black, the frame colours and both ranges of bitmap colours, so a pixel still
// holding it shows that none of these was drawn there.
constexpr uint8_t BACK = 9;                 // the screen before a frame
constexpr uint8_t CA = 200, CB = 201, CC = 202;  // the frame colours
// Each bitmap is filled with a colour made from its index, so a pixel names its bitmap: 129 is
// optional bitmap 29, 163 essential bitmap 13. The ranges 100 to 131 and 150 to 166 do not meet.
uint8_t optional_colour(int k) { return uint8_t(100 + k); }
uint8_t essential_colour(int k) { return uint8_t(150 + k); }

// Prepares the front page, two bitmap sets in known colours and a work page whose rows can be told
// apart, then starts each test at window level 255. The view state is written directly through
// mode(), without the code that switches views.
class Cockpit : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(start(), 8);
        page_src_front();
        page_dst_front();
        // These globals outlive a single test, so each test starts from the same values: no dirty
        // rectangles, no panel frames pending and one redraw per mode change.
        view_state = ViewState{};
        dirty_switch = 0;
        dirty_count = 0;
        panel_redraw_count = 1;
        view_panel_counter = 0;
        sim_full_work_page_hook = nullptr;
        // Entries 28 to 30 are the ones the canopy's frame lines are drawn in.
        panel_colour_set[28] = CA, panel_colour_set[29] = CB, panel_colour_set[30] = CC;
        // Optional set: 32 bitmaps 2 x 2; essential: 17 of 8 x 4.
        panel_optional_set = set("opt.bmp", 32, 2, 2, optional_colour);
        panel_essential_set = set("ess.bmp", 17, 8, 4, essential_colour);
        ASSERT_NE(panel_optional_set, nullptr);
        ASSERT_NE(panel_essential_set, nullptr);
        // A work page holding a picture of its rows: row r in colour r.
        uint16_t largest = 0;
        // The size is in paragraphs of 16 bytes: 4000 * 16 = 64000 = 320 * 200, one full screen.
        ASSERT_EQ(pc::dos::allocate(4000, &work, &largest), 0);
        draw_state.work_page = work;
        for (int y = 0; y < 200; ++y) std::memset(page(work) + y * 320, y, 320);
        view_init_window_ramps();
        view_set_window_detail(255);
    }
    void TearDown() override {
        // The set pointers and the hook are globals, cleared so that nothing of this test is
        // reached through them later.
        panel_optional_set = panel_essential_set = nullptr;
        sim_full_work_page_hook = nullptr;
        view_state = ViewState{};
        ShapeTest::TearDown();
    }
    // Writes n plain bitmaps of one size as a set file and loads it back through the engine. The
    // file goes into GAME/ but is loaded by its bare name. The error text is not looked at; SetUp
    // checks the pointer instead.
    BitmapSet set(const std::string& name, int n, uint16_t w, uint16_t h, uint8_t (*colour)(int)) {
        std::vector<tools::BitmapPicture> b;
        for (int k = 0; k < n; ++k) b.push_back({w, h, tools::Bytes(size_t(w * h), colour(k))});
        std::string error;
        put("GAME/" + name, tools::bitmap_set_file(b, {}, &error));
        return bm_load_set(name.c_str());
    }
    // Modes 1 and 2, the side views, share class 1; mode 0 has class 0 and the rest class 3. Class
    // 2 is not reachable from here, so the window test sets it by hand. Only mode 0 has no
    // callback.
    void mode(int16_t m) {
        view_state.mode = m;
        view_state.view_class = m == 0 ? 0 : m <= 2 ? 1 : 3;
        view_state.callback = m == 0 ? nullptr : view_copy_eye;
    }
    // Both corners are inclusive, and an empty rectangle answers true, so callers that compute
    // their bounds must make sure there is something to test.
    static bool all(uint8_t c, int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(x, y) != c) return false;
        return true;
    }
    uint16_t work = 0;
};

// Windows are listed as x0, x1, y0, y1. A level is first held to 0..255, so -40 acts as 0 and 900
// as 255. Level 10 still gives the smallest window and 215 already the largest; the size changes
// between them.
TEST_F(Cockpit, TheWindowOfEachClassByLevel) {
    struct Case {
        int16_t view_class, level;
        ViewWindow window;
    } cases[] = {
        {0, 0, {88, 232, 15, 104}},   {0, 10, {88, 232, 15, 104}},  {0, 215, {0, 319, 0, 104}},
        {0, 255, {0, 319, 0, 104}},   {1, 0, {88, 232, 18, 104}},   {1, 255, {0, 319, 0, 132}},
        {3, 10, {88, 232, 18, 104}},  {3, 215, {0, 319, 0, 140}},   {2, 255, {0, 319, 0, 140}},
        {0, -40, {88, 232, 15, 104}}, {3, 900, {0, 319, 0, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.view_class) + " at " + std::to_string(c.level));
        view_set_window_detail(c.level);
        EXPECT_EQ(view_window_detail, c.level < 0 ? 0 : c.level > 255 ? 255 : c.level);
        view_state.view_class = c.view_class;
        view_setup_viewport(view);
        EXPECT_EQ(view->window_x, c.window.x0);
        EXPECT_EQ(view->window_y, c.window.y0);
        EXPECT_EQ(view->window_width, c.window.x1 - c.window.x0 + 1);
        EXPECT_EQ(view->window_height, c.window.y1 - c.window.y0 + 1);
        // The outer window belongs to the class, not the level: its right edge is that of the
        // largest window even at level 0.
        EXPECT_EQ(view_outer.x1, view_window_table[c.view_class].high.x1);
    }
    // Between the levels, a window between the two.
    view_set_window_detail(112);
    view_state.view_class = 0;
    view_setup_viewport(view);
    // The strict limits show that 112 lies on the slope between the two flat ends; the exact
    // figures are not fixed here.
    EXPECT_GT(view_window.x0, 0);
    EXPECT_LT(view_window.x0, 88);
    EXPECT_GT(view_window.x1, 232);
    EXPECT_LT(view_window.x1, 319);
}

// The mode's heading replaces the one in the view rotation, so the 7 is gone even where the mode
// gives 0, while pitch and roll stay. 0xC000 as a signed value is -0x4000, a quarter turn the
// other way.
TEST_F(Cockpit, TheSideViewsTurnTheView) {
    struct Case {
        int16_t mode, heading;
    } cases[] = {{0, 0}, {1, 0x4000}, {2, int16_t(0xC000)}, {3, 0}, {9, 0}};
    for (const Case& c : cases) {
        mode(c.mode);
        view->view_rotation = Angles{5, 6, 7};
        view_setup_viewport(view);
        const Angles r = view->view_rotation;
        EXPECT_EQ(r.heading, c.heading) << c.mode;
        EXPECT_EQ(r.pitch, 5);
        EXPECT_EQ(r.roll, 6);
    }
}

TEST_F(Cockpit, TheCanopyByLevel) {
    mode(0);
    // 255: the upper corners and the struts; the frame lines stop at 18.
    clear(BACK);
    view_set_window_detail(255);
    view_setup_viewport(view);
    view_draw_frame(1);
    EXPECT_TRUE(all(optional_colour(27), 0, 0, 1, 1));
    EXPECT_TRUE(all(optional_colour(28), 290, 0, 291, 1));
    EXPECT_TRUE(all(optional_colour(29), 80, 18, 81, 19));
    EXPECT_TRUE(all(optional_colour(30), 229, 18, 230, 19));
    EXPECT_TRUE(all(optional_colour(31), 99, 97, 100, 98));
    EXPECT_TRUE(all(essential_colour(13), 0, 101, 7, 104));
    EXPECT_TRUE(all(essential_colour(14), 272, 101, 279, 104));
    EXPECT_TRUE(all(CA, 88, 15, 231, 15));
    EXPECT_TRUE(all(CA, 87, 16, 87, 18));
    // The left line ends at row 18, where the strut's bitmap begins.
    EXPECT_EQ(at(87, 19), BACK);
    EXPECT_TRUE(all(CB, 89, 16, 231, 16));
    // The two upper corner pixels have the second colour, not that of the line they end.
    EXPECT_EQ(at(87, 15), CB);
    EXPECT_EQ(at(232, 15), CB);
    EXPECT_TRUE(all(CC, 89, 17, 231, 17));
    EXPECT_EQ(at(89, 60), BACK);
    // 220: no corners, the struts still.
    clear(BACK);
    view_set_window_detail(220);
    // The viewport is not set up again: the new level alone makes view_draw_frame leave out the
    // corners.
    view_draw_frame(1);
    EXPECT_EQ(at(0, 0), BACK);
    EXPECT_EQ(at(290, 0), BACK);
    EXPECT_TRUE(all(optional_colour(29), 80, 18, 81, 19));
    // 100: no bitmaps above; the frame lines down to row 105.
    clear(BACK);
    view_set_window_detail(100);
    view_setup_viewport(view);
    view_draw_frame(1);
    EXPECT_NE(at(80, 18), optional_colour(29));
    // The lines lie nested, CA outermost and CC innermost: columns 87, 88 and 89 on the left. Each
    // inner one starts no higher than the one outside it.
    EXPECT_TRUE(all(CA, 87, 16, 87, 105));
    EXPECT_TRUE(all(CA, 232, 16, 232, 105));
    EXPECT_TRUE(all(CB, 88, 16, 88, 105));
    EXPECT_TRUE(all(CC, 89, 18, 89, 105));
    EXPECT_TRUE(all(CC, 230, 18, 230, 105));
    EXPECT_EQ(at(89, 106), BACK);  // class 0's windows all end at row 104
    // With an empty optional table (every entry tested) the lines run down.
    static BitmapRecord* empty[50] = {};
    // The table itself is not null, only its entries. Level 255 then draws the long lines of level
    // 100, so the choice depends on the bitmaps being there and not on the level alone. It is
    // static because the global still points at it when the test body has ended.
    panel_optional_set = empty;
    clear(BACK);
    view_set_window_detail(255);
    view_setup_viewport(view);
    view_draw_frame(1);
    EXPECT_EQ(at(0, 0), BACK);
    EXPECT_TRUE(all(CA, 87, 16, 87, 105));
    EXPECT_EQ(view_bitmap(empty, 29), nullptr);
    EXPECT_EQ(view_bitmap(nullptr, 3), nullptr);
}

// Level 100 leaves a border on all four sides of the window, which the assertions make sure of
// before the strips are tested.
TEST_F(Cockpit, FullFramesBlackTheBorderPartialOnesTheEdgeColumns) {
    mode(3);
    view_set_window_detail(100);
    view_setup_viewport(view);
    const ViewWindow w = view_window, o = view_outer;
    ASSERT_GT(w.x0, o.x0);
    ASSERT_LT(w.x1, o.x1);
    ASSERT_GT(w.y0, o.y0);
    ASSERT_LT(w.y1, o.y1);
    clear(BACK);
    view_draw_frame(1);
    EXPECT_TRUE(all(0, o.x0, w.y0, w.x0 - 1, w.y1));
    EXPECT_TRUE(all(0, w.x1 + 1, w.y0, o.x1, w.y1));
    EXPECT_TRUE(all(0, o.x0, o.y0, o.x1, w.y0 - 1));
    EXPECT_TRUE(all(0, o.x0, w.y1 + 1, o.x1, o.y1));
    // The frame must not touch the window's own pixels.
    EXPECT_TRUE(all(BACK, w.x0, w.y0, w.x1, w.y1));
    EXPECT_TRUE(all(BACK, 0, o.y1 + 1, 319, 199));
    ASSERT_EQ(dirty_count, 1);
    EXPECT_EQ(dirty_list[0].x, 0);
    EXPECT_EQ(dirty_list[0].width, 320);
    EXPECT_EQ(dirty_list[0].height, 200);
    // Partial: the partly covered 8-pixel columns only; the window dirty.
    clear(BACK);
    dirty_count = 0;
    view_draw_frame(0);
    // `left` is x0 rounded down to a multiple of 8, `right` the first column of the next group
    // after x1: both 232 and 239 give 240. When the window ends on a group's edge there is nothing
    // to fill, hence the two conditions.
    const int left = w.x0 & ~7, right = (w.x1 + 8) & ~7;
    if (left < w.x0) {
        EXPECT_TRUE(all(0, left, w.y0, w.x0 - 1, w.y1));
    }
    EXPECT_EQ(at(left - 1, w.y0), BACK);
    if (right > w.x1 + 1) {
        EXPECT_TRUE(all(0, w.x1 + 1, w.y0, right - 1, w.y1));
    }
    EXPECT_EQ(at(right, w.y0), BACK);
    EXPECT_EQ(at(w.x0 - 1, w.y0 - 1), BACK);
    // A partial frame marks just the window dirty, without the columns blackened beside it.
    ASSERT_EQ(dirty_count, 1);
    EXPECT_EQ(dirty_list[0].x, w.x0);
    EXPECT_EQ(dirty_list[0].y, w.y0);
    EXPECT_EQ(dirty_list[0].width, w.x1 - w.x0 + 1);
    EXPECT_EQ(dirty_list[0].height, w.y1 - w.y0 + 1);
}

TEST_F(Cockpit, TheEdgeFillsToTheEightPixelColumns) {
    // The fills are called directly here, so the drawing state they work with is set by hand:
    // filling on, clipping off, colour black.
    draw_state.fill_enable = 1;
    draw_state.clip_enable = 0;
    draw_state.fill_colour = draw_state.line_colour = 0;
    struct Case {
        const char* label;
        bool left;
        int16_t x;
        // x is the window's own edge column and stays unfilled. On the left, 93 rounds down to 88,
        // so 88 to 92 are filled; on the right, 232 runs up to the column before 240.
        int first, last;  // filled columns, none when first > last
    } cases[] = {
        {"left at 93: 88 to 92", true, 93, 88, 92},
        {"left on a multiple of 8: none", true, 96, 1, 0},
        {"right at 232: 233 to 239", false, 232, 233, 239},
        {"right at 239: none", false, 239, 1, 0},
        {"right at 240: 241 to 247", false, 240, 241, 247},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear(BACK);
        if (c.left) view_fill_left(c.x, 10, 5);
        else view_fill_right(c.x, 10, 5);
        // Rows 10 to 14 are filled and row 12 is sampled, over whole groups of eight columns on
        // both sides of the cases.
        for (int x = 80; x < 256; ++x) {
            const bool filled = x >= c.first && x <= c.last;
            EXPECT_EQ(at(x, 12), filled ? 0 : BACK) << x;
        }
        EXPECT_EQ(at(c.x, 9), BACK);
        EXPECT_EQ(at(c.x, 15), BACK);
    }
}

TEST_F(Cockpit, TheLowerPanelOfEachMode) {
    // Mode 0: the cockpit picture's rows 105 to 199 from the work page,
    // the dirty rectangle a row above them.
    mode(0);
    // A panel mode other than the view's mode counts as a change and brings the redraw;
    // view_draw_panel then stores the new mode.
    view_state.panel_mode = 5;
    clear(BACK);
    view_draw_panel(0);
    EXPECT_EQ(view_state.panel_mode, 0);
    // Each work-page row holds its own number as colour, so equality also proves that the rows
    // were copied without an offset.
    for (int y = 100; y < 200; ++y) EXPECT_EQ(at(10, y), y >= 105 ? y : BACK) << y;
    ASSERT_EQ(dirty_count, 1);
    EXPECT_EQ(dirty_list[0].y, 104);
    EXPECT_EQ(dirty_list[0].height, 96);
    // The copy reads from the work page, but second_page must be the front page once it is done.
    EXPECT_EQ(draw_state.second_page, draw_state.front_page);
    // Outside views: a black band from row 141.
    mode(4);
    clear(BACK);
    view_draw_panel(0);
    // Row 141 is the first below the class's largest window, which ends at row 140.
    EXPECT_TRUE(all(0, 0, 141, 319, 199));
    EXPECT_TRUE(all(BACK, 0, 0, 319, 140));
    // Mode 7 leaves the screen as it is.
    mode(7);
    clear(BACK);
    // Even a request for 5 frames draws nothing in this mode.
    view_draw_panel(5);
    EXPECT_TRUE(all(BACK, 0, 0, 319, 199));
}

TEST_F(Cockpit, AModeChangeRedrawsForTheRedrawCountsFrames) {
    // The change of mode loads the counter with this count and each drawn frame takes one off, so
    // frames 0 and 1 draw and 2 and 3 do not.
    panel_redraw_count = 2;
    mode(3);
    int drawn = 0;
    for (int frame = 0; frame < 4; ++frame) {
        clear(BACK);
        view_draw_panel(0);
        // The screen is cleared before each frame, so a black pixel in the lower band means that
        // this very frame drew it.
        drawn += at(5, 150) == 0;
    }
    EXPECT_EQ(drawn, 2);
    // The frame asks for more: max of it and the counter.
    clear(BACK);
    view_draw_panel(3);
    EXPECT_EQ(at(5, 150), 0);
    // The request for 3 outweighs the counter, which had run down to 0; one frame is drawn and 2
    // remain.
    EXPECT_EQ(view_panel_counter, 2);
}

TEST_F(Cockpit, TheSideStripFromTheWorkPageOrBlack) {
    struct Case {
        const char* label;
        int16_t mode;
        bool full;
    } cases[] = {{"left, full work page", 1, true}, {"right, full work page", 2, true},
                 {"left, only the lower band", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The plus turns the lambda into a plain function pointer, which gives both arms of the
        // conditional a common type.
        sim_full_work_page_hook = c.full ? +[]() -> uint8_t { return 1; } : nullptr;
        mode(c.mode);
        // Set back to 0 so that each case is a change of mode and redraws.
        view_state.panel_mode = 0;
        clear(BACK);
        view_draw_panel(0);
        // The strips are 52 rows high and lie one below the other in the work page: rows 0 to 51
        // for the left view, 52 to 103 for the right. Screen row 150 thus shows colour 2 or 54.
        // Without a full work page the strip is black.
        const int first = c.mode == 1 ? 0 : 52;
        for (int y = 148; y < 200; ++y)
            EXPECT_TRUE(all(c.full ? uint8_t(first + y - 148) : uint8_t(0), 0, y, 319, y)) << y;
        // The five tiles at row 132, 64 apart.
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(all(essential_colour(16), k * 64, 132, k * 64 + 7, 135)) << k;
        // Between two tiles, and between the tiles and the strip at row 148, the screen stays as
        // it was.
        EXPECT_EQ(at(8, 133), BACK);
        EXPECT_EQ(at(10, 140), BACK);
        EXPECT_EQ(draw_state.second_page, draw_state.front_page);
    }
}

}  // namespace
