// The interlaced reveal: the row copies and the whole copy that reach the
// screen, the passes each on a retrace and paced by the delay, the fade
// stepping with the rows (or finishing a step a retrace after the
// picture), and the row counter carried from one call to the next.
#include "orv/present/tests/present_fixture.h"

#include "pc/core/bus.h"

namespace {

using namespace presenttest;

class Interlace : public PresentFixture {
protected:
    void SetUp() override {
        PresentFixture::SetUp();
        picture_ = memory(320, 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) picture_->pixels[y * 320 + x] = uint8_t(1 + (x + 3 * y) % 200);
        // The retrace's period: from the end of one to the end of the next.
        gx_wait_retrace(19);
        const uint64_t t0 = pc::now_ps();
        gx_wait_retrace(19);
        frame_ms_ = ms_since(t0);
        pc::watch_port_writes(0x3C9);
    }
    void TearDown() override {
        pc::watch_port_writes(0x3C9, false);
        gx_free_surface(picture_);
        PresentFixture::TearDown();
    }
    static size_t dac_writes() {
        size_t n = 0;
        for (const pc::PortWrite& w : pc::port_write_log()) n += w.port == 0x3C9;
        return n;
    }
    // A palette that needs `steps` fade steps from black: entry 1's red.
    PaletteDesc* palette(uint8_t steps) {
        rgb_.assign(768, 0);
        rgb_[3] = steps;
        desc_ = PaletteDesc{rgb_.data(), nullptr, nullptr};
        return &desc_;
    }
    bool shows(int x1, int y1, int x2, int y2, int sx, int sy) const {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (px(x, y) != picture_->pixels[(sy + y - y1) * 320 + sx + x - x1]) return false;
        return true;
    }
    GxSurface* picture_ = nullptr;
    double frame_ms_ = 0;
    std::vector<uint8_t> rgb_;
    PaletteDesc desc_{};
};

// The whole screen: 199 row copies and one whole copy; no palette, no
// fade step.
TEST_F(Interlace, TheWholeScreenInEightPasses) {
    gx_screen_blits = 0;
    pc::clear_port_log();
    gx_interlace_show(picture_, 20, nullptr);
    EXPECT_EQ(gx_screen_blits, 200u);
    EXPECT_TRUE(shows(0, 0, 319, 199, 0, 0));
    EXPECT_EQ(dac_writes(), 0u);
}

// The pacing, on rows narrow enough to cost nothing to speak of: a
// retrace before the first pass and one after each, the delay between:
// each pass takes one retrace period, or two when the delay (20 ms) is
// longer than what is left of one.
TEST_F(Interlace, EachPassOnARetraceAfterTheDelay) {
    ASSERT_GT(frame_ms_, 10.0);
    ASSERT_LT(frame_ms_, 20.0);
    struct Case {
        int16_t delay;
        int periods;  // of the eight passes
    } cases[] = {{0, 8}, {5, 8}, {20, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        const uint64_t t0 = pc::now_ps();
        gx_interlace_reveal(picture_, 0, 0, 7, 199, 0, 0, c.delay, nullptr);
        const double ms = ms_since(t0);
        EXPECT_GT(ms, c.periods * frame_ms_);
        EXPECT_LE(ms, (c.periods + 1) * frame_ms_ + 1);
    }
}

// Small rectangles: the passes copy what lies above y2, the final copy
// shows the whole rectangle (a single row alone).
TEST_F(Interlace, SmallRectanglesEndWithTheWholeCopy) {
    struct Case {
        const char* label;
        int16_t y1, y2;
        uint32_t blits;
    } cases[] = {{"5 rows", 10, 14, 4 + 1}, {"y1 = y2", 30, 30, 1}, {"9 rows", 40, 48, 8 + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        paint(kMarker);
        gx_screen_blits = 0;
        EXPECT_EQ(gx_interlace_reveal(picture_, 20, c.y1, 99, c.y2, 5, 7, 0, nullptr), 1);
        EXPECT_EQ(gx_screen_blits, c.blits);
        EXPECT_TRUE(shows(20, c.y1, 99, c.y2, 5, 7));
        EXPECT_EQ(px(20, c.y1 - 1), kMarker);
        EXPECT_EQ(px(20, c.y2 + 1), kMarker);
        EXPECT_EQ(px(19, c.y1), kMarker);
        EXPECT_EQ(px(100, c.y1), kMarker);
    }
}

// A fade of 63 steps over 10 rows: a step a row copied (9), the other 54
// a retrace each after the picture is whole; the palette reached.
TEST_F(Interlace, AFadeLongerThanTheRowsEndsAfterThePicture) {
    gx_black_palette();
    const uint64_t t0 = pc::now_ps();
    EXPECT_EQ(gx_interlace_reveal(picture_, 0, 0, 319, 9, 0, 0, 0, palette(63)), 1);
    const double ms = ms_since(t0);
    EXPECT_EQ(gx_current_r[1], 63);
    EXPECT_TRUE(shows(0, 0, 319, 9, 0, 0));
    EXPECT_GT(ms, (8 + 53) * frame_ms_);
    EXPECT_LE(ms, (9 + 54) * frame_ms_ + 1);
}

// The row counter goes on from the last call: a fade step comes every
// rows-per-step + 1 rows counted across calls.
TEST_F(Interlace, TheRowCounterCarriesToTheNextCall) {
    gx_black_palette();
    // 20 rows, 2 steps: a step every 11 rows; 19 row copies leave 8.
    gx_interlace_reveal(picture_, 0, 0, 319, 19, 0, 0, 0, palette(2));
    EXPECT_EQ(gx_interlace_counter, 8);
    // 5 rows without a palette: 4 copies, 8 -> 9 -> 10 -> 0 -> 1.
    gx_interlace_reveal(picture_, 0, 0, 319, 4, 0, 0, 0, nullptr);
    EXPECT_EQ(gx_interlace_counter, 1);
    // Again with a fade of 2 steps over 20 rows: the first step at the
    // tenth copy (1 .. 10), the second at the twenty-first, so one step
    // comes from the passes and the other after the picture.
    gx_black_palette();
    pc::clear_port_log();
    gx_interlace_reveal(picture_, 0, 0, 319, 19, 0, 0, 0, palette(2));
    EXPECT_EQ(gx_interlace_counter, 9);
    EXPECT_EQ(gx_current_r[1], 2);
}

}  // namespace
