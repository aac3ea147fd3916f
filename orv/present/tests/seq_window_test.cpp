// The windowed player on a launch-film-like sequence in the window (108,
// 2, 128, 80) with no scenes: the sprites over SALCON3's top-left corner
// until frame 77, then over black at 15 frames a second; a key; the rate
// of a shorter sequence.
#include "orv/present/tests/present_fixture.h"

namespace {

using namespace presenttest;
using tools::SeqSpec;

class SeqWindowed : public PresentFixture {
protected:
    void SetUp() override {
        PresentFixture::SetUp();
        put_assets();
        // SALCON3: a sheet of 8 .. 14 in diagonal stripes.
        disk->put("SALCON3.RXY", tools::build_rxy({{0, 319, 0, 99}}));
        Bytes sheet(320 * 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x) sheet[size_t(y * 320 + x)] = uint8_t(8 + (x + y) % 7);
        disk->put("SALCON3.CMP", tools::encode_cmp(sheet));
        surfaces_ = gx_surface_count;
        // The frames timed on the real-time clock, to the millisecond.
        rtc_start();
        lib_config.rtc_clock_on = 1;
    }
    void TearDown() override {
        lib_config.rtc_clock_on = 0;
        rtc_stop();
        PresentFixture::TearDown();
    }
    int16_t surfaces_ = 0;
    static uint8_t stripe(int x, int y) { return uint8_t(8 + (x + y) % 7); }
    // A film of n frames at 10 a second: a scene event that the window
    // leaves alone, one sprite from (130, 20) on.
    static SeqSpec film(uint16_t n) {
        SeqSpec s;
        s.scenes = {"SC.DEC"};
        s.animations = {"A.ANI"};
        s.frame_rate = 10;
        s.events = {{0, 0}, {30, 1}};
        s.tracks[0] = {{0, 1, 130, 20, 5}, {uint16_t(n - 1), -1, 0, 0, 0}};
        return s;
    }
    int16_t play(const SeqSpec& s) {
        disk->put("DEC1.SEQ", tools::build_seq(s));
        log_frames();
        return seq_win_play("DEC1.SEQ", SEQ_KEY_ABORT, nullptr, 108, 2, 128, 80, 0);
    }
    // The milliseconds between frames a and b of the log.
    static double gap(size_t a, size_t b) {
        return double(frame_log()[b].ps - frame_log()[a].ps) / pc::kPsPerMs / double(b - a);
    }
};

TEST_F(SeqWindowed, SpritesOverTheBackdropUntilFrame77ThenOverBlackAt15) {
    EXPECT_EQ(play(film(100)), 0);
    ASSERT_EQ(frame_log().size(), 99u);
    struct Case {
        size_t frame;
        bool black;
    } cases[] = {{0, false}, {29, false}, {31, false}, {76, false}, {77, true}, {98, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto& sc = frame_log()[c.frame].screen;
        // The window's corners and the sprite; outside it, the marker.
        EXPECT_EQ(sc[2 * 320 + 108], c.black ? 0 : stripe(0, 0));
        EXPECT_EQ(sc[81 * 320 + 235], c.black ? 0 : stripe(127, 79));
        EXPECT_EQ(sc[20 * 320 + 130], 1);
        EXPECT_EQ(sc[1 * 320 + 108], kMarker);
        EXPECT_EQ(sc[82 * 320 + 108], kMarker);
        EXPECT_EQ(sc[2 * 320 + 236], kMarker);
        // No scene was loaded: no object anywhere.
        EXPECT_EQ(find(sc, 5).first, -1);
    }
    EXPECT_NEAR(gap(1, 76), 100.0, 1.0);
    EXPECT_NEAR(gap(78, 98), 1000.0 / 15, 1.0);
    EXPECT_EQ(blocks(), 0);
    EXPECT_EQ(gx_surface_count, surfaces_) << "the window's surfaces freed";
}

// A key ends the run with 3 and leaves the last frame shown in the
// window.
TEST_F(SeqWindowed, AKeyLeavesTheLastFrame) {
    disk->put("DEC1.SEQ", tools::build_seq(film(100)));
    log_frames();
    key_after() = 5;
    EXPECT_EQ(seq_win_play("DEC1", SEQ_KEY_ABORT, nullptr, 108, 2, 128, 80, 0), SEQ_ABORTED);
    ASSERT_EQ(frame_log().size(), 6u);
    EXPECT_EQ(screen_bytes(), frame_log().back().screen);
    EXPECT_EQ(kbd_poll(), 0);
}

// Shorter than 77 frames: the file's rate throughout.
TEST_F(SeqWindowed, ASixtyFrameSequenceKeepsItsRate) {
    EXPECT_EQ(play(film(60)), 0);
    ASSERT_EQ(frame_log().size(), 59u);
    EXPECT_NEAR(gap(1, 58), 100.0, 1.0);
    EXPECT_EQ(frame_log().back().screen[2 * 320 + 108], stripe(0, 0));
}

}  // namespace
