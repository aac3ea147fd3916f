// The mouse: the driver read in its units of eight a pixel, the window with
// its clamp (the driver moved back to the edge), and the pointer drawn by
// the library on the mode 13h screen: a short move composed off screen and
// shown in one blit, a jump in three steps, the picture kept inside the
// window, hidden, shown and freed.
#include "orvlib/gx/tests/gx_fixture.h"
#include "orvlib/mouse.h"
#include "pc/bios/mouse.h"
#include "pc/io/script.h"
#include "pc/video/render.h"

#include <cstdio>
#include <memory>

namespace {

class LibMouse : public gxtest::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        screen();
        pc::Regs r;  // the driver reset, as gx_init does it
        pc::int86(0x33, r);
        mou_cursor = MouseCursor{};
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) gx_screen->pixels[y * 320 + x] = background(x, y);
    }
    void TearDown() override {
        if (mou_cursor.sprite) mou_free_cursor();
        if (sprite_) gx_free_surface(sprite_);
        GxFixture::TearDown();
    }
    // Never 0, and different from every pixel of the sprite.
    static uint8_t background(int x, int y) { return uint8_t(32 + (x * 7 + y * 13) % 200); }
    // The sprite: 8 x 8, colour 0 (transparent) on its diagonal, its
    // pixels 16 + column + 8 x row elsewhere; hot spot (2, 3).
    static constexpr int kW = 8, kH = 8, kHotX = 2, kHotY = 3;
    static uint8_t sprite_pixel(int i, int j) { return i == j ? 0 : uint8_t(16 + i + 8 * j); }
    GxSurface* sprite() {
        sprite_ = memory(kW, kH);
        for (int j = 0; j < kH; ++j)
            for (int i = 0; i < kW; ++i) sprite_->pixels[j * kW + i] = sprite_pixel(i, j);
        return sprite_;
    }
    // The driver's position in its own units (function 3).
    static std::pair<int, int> driver_units() {
        pc::Regs r;
        r.ax = 3;
        pc::int86(0x33, r);
        return {int16_t(r.cx), int16_t(r.dx)};
    }
    // The screen as it should be: the background with the sprite's columns
    // first_col..last_col and rows first_row..last_row drawn with its
    // top-left corner at (left, top).
    static std::vector<uint8_t> expected(int left, int top, int first_col = 0, int first_row = 0,
                                         int last_col = kW - 1, int last_row = kH - 1) {
        std::vector<uint8_t> v(320 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) v[size_t(y * 320 + x)] = background(x, y);
        for (int j = first_row; j <= last_row; ++j)
            for (int i = first_col; i <= last_col; ++i) {
                int x = left + i, y = top + j;
                if (x < 0 || x >= 320 || y < 0 || y >= 200 || !sprite_pixel(i, j)) continue;
                v[size_t(y * 320 + x)] = sprite_pixel(i, j);
            }
        return v;
    }
    // Where the screen differs from the expected picture ("" when nowhere).
    static std::string differs(const std::vector<uint8_t>& want) {
        for (int i = 0; i < 320 * 200; ++i)
            if (gx_screen->pixels[i] != want[size_t(i)]) {
                char b[80];
                snprintf(b, sizeof b, "(%d, %d) holds %d, not %d", i % 320, i / 320, gx_screen->pixels[i],
                         want[size_t(i)]);
                return b;
            }
        return "";
    }
    static uint64_t frame() {
        auto f = std::make_unique<pc::FrameBuffer>();
        pc::render_now(*f);
        return pc::frame_hash(*f);
    }
    GxSurface* sprite_ = nullptr;
};

// The driver counts eight units a pixel over the range mou_set_range gives
// it; a position past the window's maximum is clamped and the driver put
// back there in the window's own terms (the position less the origin, as
// mou_set_pos puts it), so that a move back leaves the edge at once.
TEST_F(LibMouse, TheWindowClampsAtItsMaximumAndMovesTheDriverBack) {
    mou_set_window(0, 0, 319, 199);
    EXPECT_EQ(driver_units(), std::make_pair(0, 0));
    pc::mouse_move_to(319, 199);
    int16_t x = -1, y = -1, b = -1;
    mou_poll(&x, &y, &b);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(int16_t(319), int16_t(199))) << "the whole screen reached";
    EXPECT_EQ(driver_units(), std::make_pair(319 * 8, 199 * 8));

    mou_set_window(10, 20, 200, 150);
    struct Case {
        const char* label;
        int to_x, to_y;           // the driver moved to this pixel of its range
        int16_t x, y;             // mou_poll's position
        int units_x, units_y;     // the driver afterwards
    } cases[] = {
        {"inside", 40, 30, 50, 50, 320, 240},
        {"past the right edge", 250, 100, 200, 120, 190 * 8, 800},
        {"back by one from the edge", 189, 100, 199, 120, 189 * 8, 800},
        {"past both", 300, 180, 200, 150, 190 * 8, 130 * 8},
        {"read again at the edge", 190, 130, 200, 150, 190 * 8, 130 * 8},
        {"back by one on both", 189, 129, 199, 149, 189 * 8, 129 * 8},
        {"the origin", 0, 0, 10, 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::mouse_move_to(c.to_x, c.to_y);
        x = y = -1;
        mou_poll(&x, &y, nullptr);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(mou_x, c.x);
        EXPECT_EQ(mou_y, c.y);
        EXPECT_EQ(driver_units(), std::make_pair(c.units_x, c.units_y));
    }

    // mou_read alone: the units divided by eight, nothing stored through a
    // null pointer, the buttons as the driver has them.
    pc::mouse_move_to(100, 60);
    pc::mouse_set_buttons(2);
    x = y = b = -1;
    mou_read(&x, nullptr, &b);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(b, 2);
    mou_read(nullptr, &y, nullptr);
    EXPECT_EQ(y, 60);
    // A new window: buttons forgotten, the pointer at its origin, the
    // picture clamped again.
    cursor_unclamped = 1;
    mou_set_window(30, 40, 100, 100);
    EXPECT_EQ(mou_buttons, 0);
    EXPECT_EQ(mou_x, 30);
    EXPECT_EQ(mou_y, 40);
    EXPECT_EQ(cursor_unclamped, 0);
    EXPECT_EQ(driver_units(), std::make_pair(0, 0));
    mou_set_pos(50, 70);
    EXPECT_EQ(driver_units(), std::make_pair(20 * 8, 30 * 8));
}

TEST_F(LibMouse, InRectTakesBothCornersInclusive) {
    mou_set_window(0, 0, 319, 199);
    mou_set_pos(100, 50);
    struct Case {
        int16_t x1, y1, x2, y2, in;
    } cases[] = {
        {100, 50, 100, 50, 1}, {90, 40, 110, 60, 1}, {101, 40, 110, 60, 0},
        {90, 51, 110, 60, 0},  {90, 40, 99, 60, 0},  {90, 40, 110, 49, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        EXPECT_EQ(mou_in_rect(c.x1, c.y1, c.x2, c.y2), c.in);
    }
}

// From one place, each move takes the path the size of the union of both
// rectangles gives: up to twice the sprite's width - 1 (and height - 1)
// composed off screen and shown in one blit to the screen, a longer jump
// in three steps, two of them onto the screen. The screen then holds the
// background with the sprite at its new place, and nothing of the old.
TEST_F(LibMouse, AShortMoveIsOneBlitAndAJumpThree) {
    struct Case {
        const char* label;
        int dx, dy;
        uint32_t screen_blits;
    } cases[] = {
        {"no move", 0, 0, 0},
        {"3 pixels right", 3, 0, 1},
        {"3 pixels up and left", -3, -3, 1},
        {"7 across: the union 14 wide", 7, 0, 1},
        {"8 across: a jump", 8, 0, 2},
        {"7 down", 0, 7, 1},
        {"8 up", 0, -8, 2},
        {"across the screen", 150, 90, 2},
    };
    mou_set_window(0, 0, 319, 199);
    const int sx = 100, sy = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::mouse_move_to(sx, sy);
        mou_set_cursor(sprite(), kHotX, kHotY);
        ASSERT_EQ(differs(expected(sx - kHotX, sy - kHotY)), "");
        gx_screen_blits = 0;
        pc::mouse_move_to(sx + c.dx, sy + c.dy);
        EXPECT_EQ(mou_update_cursor(), c.dx || c.dy ? 1 : 0);
        EXPECT_EQ(gx_screen_blits, c.screen_blits);
        EXPECT_EQ(differs(expected(sx + c.dx - kHotX, sy + c.dy - kHotY)), "");
        EXPECT_EQ(mou_cursor.drawn_x, sx + c.dx);
        EXPECT_EQ(mou_cursor.drawn_y, sy + c.dy);
        // And back again restores what was under it.
        mou_free_cursor();
        EXPECT_EQ(differs(expected(-100, -100)), "");
        gx_free_surface(sprite_);
        sprite_ = nullptr;
    }
}

// The pointer's pixels as the adapter shows them: a few moves of both
// kinds, then the frame is the one of the background with the sprite
// drawn straight at the last place.
TEST_F(LibMouse, ThePointerInTheFrameByHash) {
    mou_set_window(0, 0, 319, 199);
    pc::mouse_move_to(60, 50);
    mou_set_cursor(sprite(), kHotX, kHotY);
    const int path[][2] = {{63, 50}, {64, 53}, {200, 120}, {198, 121}, {5, 2}, {1, 1}};
    for (const auto& p : path) {
        pc::mouse_move_to(p[0], p[1]);
        mou_update_cursor();
    }
    const uint64_t shown = frame();
    // The hot spot near the corner: the picture kept at the origin.
    const std::vector<uint8_t> want = expected(0, 0);
    ASSERT_EQ(differs(want), "");
    mou_hide_cursor();
    for (int i = 0; i < 320 * 200; ++i) gx_screen->pixels[i] = want[size_t(i)];
    EXPECT_EQ(frame(), shown);
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(shown));
    EXPECT_STREQ(hex, "cbfe84d025e081ec");
}

// Unless cursor_unclamped, the picture stays inside a window whose right
// and bottom edges lie inside the screen; against the origin always. The
// part drawn stops at the window's edges and leaves out what falls before
// its origin.
TEST_F(LibMouse, ThePictureIsKeptInsideTheWindow) {
    struct Case {
        const char* label;
        int16_t x0, y0, x1, y1;
        uint8_t unclamped;
        int to_x, to_y;  // the driver, in pixels of its range
        int16_t x, y;    // where the pointer is drawn
        int first_col, first_row, last_col, last_row;
    } cases[] = {
        {"inside", 0, 0, 150, 100, 0, 50, 50, 50, 50, 0, 0, 7, 7},
        {"at the maximum: the picture kept in", 0, 0, 150, 100, 0, 150, 100, 145, 96, 0, 0, 7, 7},
        {"unclamped: cut at the edges", 0, 0, 150, 100, 1, 150, 100, 150, 100, 0, 0, 2, 3},
        {"at the screen's own edges: cut there", 0, 0, 319, 199, 0, 319, 199, 319, 199, 0, 0, 2, 3},
        {"at the origin", 50, 40, 319, 199, 0, 0, 0, 52, 43, 0, 0, 7, 7},
        {"unclamped at the origin", 50, 40, 319, 199, 1, 0, 0, 50, 40, 2, 3, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < 320 * 200; ++i) gx_screen->pixels[i] = background(i % 320, i / 320);
        mou_set_window(c.x0, c.y0, c.x1, c.y1);
        cursor_unclamped = c.unclamped;
        // Set far from the place, so that the update draws it anew.
        pc::mouse_move_to(100 - c.x0, 80 - c.y0);
        mou_set_cursor(sprite(), kHotX, kHotY);
        pc::mouse_move_to(c.to_x, c.to_y);
        EXPECT_EQ(mou_update_cursor(), 1);
        EXPECT_EQ(mou_cursor.drawn_x, c.x);
        EXPECT_EQ(mou_cursor.drawn_y, c.y);
        // Past the window's edges the screen keeps its background.
        std::vector<uint8_t> want = expected(c.x - kHotX, c.y - kHotY, c.first_col, c.first_row, c.last_col,
                                             c.last_row);
        EXPECT_EQ(differs(want), "");
        mou_free_cursor();
        gx_free_surface(sprite_);
        sprite_ = nullptr;
    }
}

// mou_set_cursor draws at once, leaving out what falls before the window's
// origin; hide puts the screen back, show draws again, hide_in_rect hides
// only on an overlap, free gives back both surfaces.
TEST_F(LibMouse, SetHideShowAndFree) {
    const int16_t before = gx_surface_count;
    mou_set_window(50, 40, 319, 199);  // the pointer at the origin
    GxSurface* s = sprite();
    mou_set_cursor(s, kHotX, kHotY);
    EXPECT_EQ(gx_surface_count, before + 1 + 2) << "the sprite, its background and its composition";
    EXPECT_EQ(mou_cursor.back->width, kW);
    EXPECT_EQ(mou_cursor.back->height, kH);
    EXPECT_EQ(mou_cursor.work->width, 2 * kW);
    EXPECT_EQ(mou_cursor.work->height, 2 * kH);
    EXPECT_EQ(differs(expected(48, 37, 2, 3)), "");
    EXPECT_EQ(mou_cursor.visible, 1);

    mou_hide_cursor();
    EXPECT_EQ(mou_cursor.visible, 0);
    EXPECT_EQ(differs(expected(-100, -100)), "");
    mou_hide_cursor();  // twice: nothing more
    EXPECT_EQ(differs(expected(-100, -100)), "");
    mou_show_cursor();
    EXPECT_EQ(mou_cursor.visible, 1);
    EXPECT_EQ(differs(expected(48, 37)), "") << "shown whole";

    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2;
        uint8_t visible;
    } cases[] = {
        {"left of it", 0, 0, 47, 100, 1},
        {"below it", 0, 45, 319, 199, 1},
        {"its last column", 55, 44, 60, 44, 0},
        {"round it", 0, 0, 319, 199, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mou_show_cursor();
        mou_hide_in_rect(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(mou_cursor.visible, c.visible);
    }
    // A hidden pointer comes back on the next update.
    gx_screen_blits = 0;
    EXPECT_EQ(mou_update_cursor(), 0);
    EXPECT_EQ(mou_cursor.visible, 1);
    EXPECT_EQ(gx_screen_blits, 1u);

    mou_free_cursor();
    EXPECT_EQ(gx_surface_count, before + 1);
    EXPECT_EQ(mou_cursor.sprite, nullptr);
    EXPECT_EQ(differs(expected(-100, -100)), "");
    EXPECT_EQ(mou_update_cursor(), 0) << "no sprite";
    mou_free_cursor();  // twice: nothing to free
    EXPECT_EQ(gx_surface_count, before + 1);
}

// With LIB_RETURN_FAILURES and a full heap the pointer's surfaces cannot
// be made: there is no pointer, nothing is drawn, nothing is left counted.
TEST_F(LibMouse, NoRoomForThePointersSurfacesMeansNoPointer) {
    mou_set_window(0, 0, 319, 199);
    pc::mouse_move_to(100, 80);
    GxSurface* s = sprite();
    const int16_t before = gx_surface_count;
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    std::vector<void*> held;
    for (int32_t n; (n = mem_largest_free_main()) > 0;) {
        void* p = mem_alloc_in(n < kMemMaxRequest ? n : kMemMaxRequest, 0);
        if (!p) break;
        held.push_back(p);
    }
    mou_set_cursor(s, kHotX, kHotY);
    EXPECT_EQ(mou_cursor.sprite, nullptr);
    EXPECT_EQ(gx_surface_count, before);
    EXPECT_EQ(differs(expected(-100, -100)), "");
    EXPECT_EQ(mou_update_cursor(), 0);
    for (void* p : held) mem_free(p);
    lib_config.lib_flags = 0;
    mou_set_cursor(s, kHotX, kHotY);
    EXPECT_EQ(mou_cursor.sprite, s) << "with room again";
}

// The waits read the mouse until a button is down, then until none is;
// time moves on while they wait.
TEST_F(LibMouse, WaitPressAndWaitReleaseFollowTheButtons) {
    mou_set_window(0, 0, 319, 199);
    std::string error;
    ASSERT_TRUE(pc::script_start("wait 200ms\nmouse button right down\nwait 300ms\nmouse button right up\n",
                                 "buttons", &error))
        << error;
    const uint64_t t0 = pc::now_ps();
    mou_wait_press();
    EXPECT_EQ(mou_buttons, 2);
    const uint64_t pressed = pc::now_ps();
    EXPECT_GE(pressed - t0, 200 * pc::kPsPerMs);
    mou_wait_release();
    EXPECT_EQ(mou_buttons, 0);
    EXPECT_GE(pc::now_ps() - pressed, 300 * pc::kPsPerMs);
}

}  // namespace
