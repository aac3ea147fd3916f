// The full-screen player on sequences from our builder, with the scene
// SC and the animations A: what each frame put on the screen (the frame
// log), the run's end, the key, the flags, the shared positions, the steps
// and the rerun over a kept screen; the loader's checks of a damaged file.
#include "orv/present/tests/present_fixture.h"

namespace {

using namespace presenttest;
using tools::SeqSpec;
using libtest::Disk;

class SeqFull : public PresentFixture {
protected:
    void SetUp() override {
        PresentFixture::SetUp();
        put_assets();
        palette_rgb_.assign(768, 20);
        palette_ = PaletteDesc{palette_rgb_.data(), nullptr, nullptr};
    }
    // The sequence written as T.SEQ and run with the assets; the result.
    int16_t play(const SeqSpec& s, uint16_t flags) {
        disk->put("T.SEQ", tools::build_seq(s));
        log_frames();
        SeqFile* seq = seq_full_load("t.seq", 1);
        EXPECT_NE(seq, nullptr);
        if (!seq) return -1;
        const int16_t r = seq_full_run(seq, flags, &palette_);
        seq_full_free(seq, 1);
        return r;
    }
    static SeqSpec film() {
        SeqSpec s;
        s.scenes = {"SC.DEC"};
        s.animations = {"A.ANI"};
        s.frame_rate = 10;
        return s;
    }
    std::vector<uint8_t> palette_rgb_;
    PaletteDesc palette_{};
};

// One object at frame 0 and nothing else: the object shown for one
// frame, then the end; under flags 0 it never reaches the screen (a full
// picture waits for the next frame's copy).
TEST_F(SeqFull, OneSceneEventShowsTheObjectOneFrame) {
    SeqSpec s = film();
    s.events = {{0, 0}};
    for (uint16_t flags : {SEQ_FADE_IN, uint16_t(0)}) {
        SCOPED_TRACE(flags);
        paint(kMarker);
        EXPECT_EQ(play(s, flags), 0);
        ASSERT_EQ(frame_log().size(), 1u);
        EXPECT_EQ(frame_log()[0].number, 0);
        if (flags) {
            EXPECT_EQ(px(100, 100), 5);
            EXPECT_EQ(px(0, 0), 3);
        } else {
            EXPECT_EQ(find(screen_bytes(), 5).first, -1);
            EXPECT_EQ(px(0, 0), kMarker);
        }
        EXPECT_EQ(blocks(), 0);
    }
}

// Flags 0: the first full picture is on the screen a frame late, with the
// next frame's copy.
TEST_F(SeqFull, TheFirstPictureComesAFrameLateWithoutFlags) {
    SeqSpec s = film();
    s.events = {{0, 0}};
    s.tracks[0] = {{0, 1, 50, 50, 5}, {3, -1, 0, 0, 0}};
    EXPECT_EQ(play(s, 0), 0);
    ASSERT_EQ(frame_log().size(), 3u);
    EXPECT_EQ(frame_log()[0].screen, std::vector<uint8_t>(64000, kMarker));
    const auto& second = frame_log()[1].screen;
    EXPECT_EQ(second[100 * 320 + 100], 5);
    EXPECT_EQ(second[50 * 320 + 50], 1);
    EXPECT_EQ(second[0], 3);
}

// A track's end event: its box restored from the background in that
// frame (another track keeps the run going), the sprite not drawn again;
// taking the last end event keeps no run going.
TEST_F(SeqFull, AnEndEventRestoresTheSpritesBox) {
    SeqSpec s = film();
    s.events = {{0, 0}};
    s.tracks[0] = {{0, 0, 50, 50, 5}, {3, -1, 0, 0, 0}};
    s.tracks[1] = {{0, 1, 150, 150, 5}, {6, -1, 0, 0, 0}};
    EXPECT_EQ(play(s, SEQ_FADE_IN), 0);
    ASSERT_EQ(frame_log().size(), 6u);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const uint8_t c = frame_log()[size_t(f)].screen[50 * 320 + 50];
        EXPECT_TRUE(c == 1 || c == 2) << int(c);
    }
    const auto& last = frame_log()[3].screen;
    for (int y = 50; y < 54; ++y)
        for (int x = 50; x < 54; ++x) EXPECT_EQ(last[size_t(y * 320 + x)], 3) << x << "," << y;
    EXPECT_EQ(last[100 * 320 + 100], 5);
}

// A blank scene event while a track runs: both surfaces black, the blank
// picture shown, the sprite going on over black; the object gone.
TEST_F(SeqFull, ABlankSceneEventWhileATrackRunsBlanksBothSurfaces) {
    SeqSpec s = film();
    s.events = {{0, 0}, {2, -1}};
    s.tracks[0] = {{0, 1, 50, 50, 5}, {5, -1, 0, 0, 0}};
    s.tracks[1] = {{0, 0, 150, 150, 5}, {7, -1, 0, 0, 0}};
    EXPECT_EQ(play(s, SEQ_FADE_IN), 0);
    ASSERT_EQ(frame_log().size(), 7u);
    EXPECT_EQ(frame_log()[1].screen[100 * 320 + 100], 5);
    for (size_t f = 2; f < 5; ++f) {
        SCOPED_TRACE(f);
        const auto& sc = frame_log()[f].screen;
        EXPECT_EQ(sc[100 * 320 + 100], 0);
        EXPECT_EQ(sc[0], 0);
        EXPECT_EQ(sc[199 * 320 + 319], 0);
        EXPECT_EQ(sc[50 * 320 + 50], 1);
    }
    // With no object the frame of the end event still draws the sprite,
    // and once inactive its box is restored no more: it stays.
    EXPECT_EQ(frame_log()[5].screen[50 * 320 + 50], 1);
    EXPECT_EQ(frame_log()[6].screen[50 * 320 + 50], 1);
}

// A key under SEQ_KEY_ABORT: result 3, that frame not drawn, the keys
// gone; without the flag the key changes nothing and stays.
TEST_F(SeqFull, AKeyEndsTheRunUnderKeyAbort) {
    SeqSpec s = film();
    s.events = {{0, 0}};
    s.tracks[0] = {{0, 0, 50, 50, 5}, {8, -1, 0, 0, 0}};
    disk->put("T.SEQ", tools::build_seq(s));
    struct Case {
        uint16_t flags;
        int16_t result;
        size_t frames;
    } cases[] = {{SEQ_KEY_ABORT | SEQ_FADE_IN, 3, 2}, {SEQ_FADE_IN, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        log_frames();
        key_after() = 1;
        SeqFile* seq = seq_full_load("T", 1);
        EXPECT_EQ(seq_full_run(seq, c.flags, &palette_), c.result);
        EXPECT_EQ(frame_log().size(), c.frames);
        if (c.result == 3) {
            EXPECT_EQ(screen_bytes(), frame_log().back().screen) << "the frame of the key is not drawn";
        }
        // The run empties the buffer at its end either way.
        EXPECT_EQ(kbd_poll(), 0);
        seq_full_free(seq, 1);
    }
}

// Two tracks showing one animation: both at the position the latest
// event wrote.
TEST_F(SeqFull, TwoTracksOnOneAnimationShareThePosition) {
    SeqSpec s = film();
    s.events = {{0, 0}};
    s.tracks[0] = {{0, 1, 10, 10, 5}, {3, -1, 0, 0, 0}};
    s.tracks[1] = {{0, 1, 60, 60, 5}, {3, -1, 0, 0, 0}};
    EXPECT_EQ(play(s, SEQ_FADE_IN), 0);
    ASSERT_GE(frame_log().size(), 2u);
    const auto& sc = frame_log()[1].screen;
    EXPECT_EQ(sc[60 * 320 + 60], 1);
    EXPECT_EQ(sc[10 * 320 + 10], 3);
}

// A blank scene event after every track took its end event ends the run,
// though a track still has an event to come (an object at frame 2 kept
// that frame going); while one track runs it blanks instead. End events
// keep no run going, nor do scene events still to come.
TEST_F(SeqFull, HowRunsEnd) {
    struct Case {
        const char* label;
        std::vector<tools::SeqSceneEventSpec> events;
        bool last_track_runs;
        size_t frames;
    } cases[] = {
        {"blank after all four ended", {{0, 0}, {2, 0}, {3, -1}}, false, 3},
        {"blank while one runs", {{0, 0}, {2, 0}, {3, -1}}, true, 7},
        {"a scene event still to come", {{0, 0}, {20, 1}}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SeqSpec s = film();
        s.events = c.events;
        s.tracks[0] = {{0, 1, 10, 10, 5}, {2, -1, 0, 0, 0}, {6, 1, 10, 10, 5}};
        for (int t = 1; t < 4; ++t) s.tracks[size_t(t)] = {{0, 1, int16_t(10 + 20 * t), 10, 5}, {2, -1, 0, 0, 0}};
        if (c.last_track_runs) s.tracks[3] = {{0, 1, 70, 10, 5}};
        EXPECT_EQ(play(s, SEQ_FADE_IN), 0);
        ASSERT_EQ(frame_log().size(), c.frames);
        EXPECT_EQ(frame_log().back().number, int16_t(c.frames - 1));
        // Object 1 never came.
        for (const auto& f : frame_log()) EXPECT_NE(f.screen[50 * 320 + 200], 5);
    }
}

// Each end of a cycle of the frames moves the animation by its step; a
// refresh frame advances no frame.
TEST_F(SeqFull, EachCycleAddsTheAnimationsStep) {
    SeqSpec s = film();
    s.events = {{0, 0}, {4, 0}};
    s.tracks[0] = {{0, 2, 20, 150, 5}, {9, -1, 0, 0, 0}};
    EXPECT_EQ(play(s, SEQ_FADE_IN), 0);
    ASSERT_EQ(frame_log().size(), 9u);
    // The sprite's x and colour a frame: frames 0 and 4 are refreshes.
    struct Want {
        int x;
        uint8_t colour;
    } want[] = {{20, 1}, {20, 1}, {20, 2}, {30, 1}, {30, 2}, {30, 2}, {40, 1}, {40, 2}, {50, 1}};
    for (size_t f = 0; f < 9; ++f) {
        SCOPED_TRACE(f);
        const auto& sc = frame_log()[f].screen;
        auto at = find(sc, want[f].colour, 0, 150, 319, 153);
        EXPECT_EQ(at.first, want[f].x);
        auto other = find(sc, want[f].colour == 1 ? 2 : 1, 0, 150, 319, 153);
        EXPECT_EQ(other.first, -1);
    }
}

// A rerun under SEQ_KEEP_SCREEN: the object of frame 0 selected and not
// drawn, the previous boxes carried (the last run's sprite is restored
// away with the new box); without the flag the object is drawn anew.
TEST_F(SeqFull, ARerunOverTheKeptScreen) {
    SeqSpec first = film();
    first.events = {{0, 0}};
    first.tracks[0] = {{0, 1, 50, 50, 5}};
    SeqSpec second = film();
    second.events = {{0, 1}};
    second.tracks[0] = {{0, 1, 60, 60, 5}, {2, -1, 0, 0, 0}};
    for (uint16_t flags : {SEQ_KEEP_SCREEN, uint16_t(0)}) {
        SCOPED_TRACE(flags);
        reset_players();
        disk->put("ONE.SEQ", tools::build_seq(first));
        disk->put("TWO.SEQ", tools::build_seq(second));
        log_frames();
        SeqFile* one = seq_full_load("ONE", 1);
        EXPECT_EQ(seq_full_run(one, SEQ_FADE_IN, &palette_), 0);
        seq_full_free(one, 0);
        ASSERT_EQ(px(50, 50), 1);
        SeqFile* two = seq_full_load("TWO", 0);
        frame_log().clear();
        EXPECT_EQ(seq_full_run(two, flags, &palette_), 0);
        ASSERT_GE(frame_log().size(), 2u);
        const auto& sc = frame_log()[flags ? 0 : 1].screen;
        EXPECT_EQ(sc[60 * 320 + 60], 1);
        EXPECT_EQ(sc[50 * 320 + 50], 3) << "the last run's sprite restored away";
        if (flags) {
            EXPECT_EQ(sc[100 * 320 + 100], 5) << "the kept picture";
            EXPECT_EQ(sc[50 * 320 + 200], 3) << "object 1 selected, not drawn";
            EXPECT_EQ(seq_player.object, 1);
        } else {
            EXPECT_EQ(sc[100 * 320 + 100], 3);
            EXPECT_EQ(sc[50 * 320 + 200], 5);
        }
        seq_full_free(two, 1);
        EXPECT_EQ(blocks(), 0);
    }
}

// Damaged files: counts, event lists or name slots past the file's end,
// a slot without its NUL: the loader's fatal error with the name (or no
// file under LIB_RETURN_FAILURES). A flat number past the loaded files:
// fatal -8 with the sequence's name.
TEST_F(SeqFull, DamagedFilesAndIndexesPastTheFiles) {
    SeqSpec s = film();
    s.events = {{0, 0}, {5, 1}};
    s.tracks[2] = {{0, 1, 10, 10, 5}, {4, -1, 0, 0, 0}};
    const Bytes good = tools::build_seq(s);
    SeqSpec counts = s;
    counts.last_animation = 3;
    Bytes no_nul = good;
    for (size_t i = 2; i < 15; ++i) no_nul[i] = 'A';
    Bytes too_many_events = good;
    too_many_events[2 + 26 + 2] = 9;
    struct Case {
        const char* label;
        Bytes file;
    } damaged[] = {
        {"empty", {}},
        {"cut inside the names", tools::cut_short(good, 20)},
        {"cut inside track 3's count", tools::cut_short(good, good.size() - 3)},
        {"cut inside the last event", tools::cut_short(good, good.size() - 1)},
        {"more names than the file holds", tools::build_seq(counts)},
        {"a slot without its NUL", no_nul},
        {"more scene events than the file holds", too_many_events},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.label);
        disk->put("BAD.SEQ", c.file);
        const libtest::Outcome o = Disk::run([] { seq_full_load("BAD", 1); });
        EXPECT_EQ(o.code, -1);
        EXPECT_EQ(o.text, "BAD.SEQ");
        lib_config.lib_flags = LIB_RETURN_FAILURES;
        EXPECT_EQ(seq_full_load("BAD", 1), nullptr);
        lib_config.lib_flags = 0;
        EXPECT_EQ(blocks(), 0);
    }
    struct Index {
        const char* label;
        int16_t object, animation;
    } indexes[] = {{"object 2 of 2", 2, 1}, {"animation 3 of 3", 0, 3}, {"animation -2", 0, -2}};
    for (const Index& c : indexes) {
        SCOPED_TRACE(c.label);
        SeqSpec b = film();
        b.events = {{0, c.object}};
        b.tracks[0] = {{0, c.animation, 10, 10, 5}};
        disk->put("IDX.SEQ", tools::build_seq(b));
        SeqFile* seq = seq_full_load("IDX", 1);
        const libtest::Outcome o = Disk::run([&] { seq_full_run(seq, 0, nullptr); });
        EXPECT_EQ(o.code, SEQ_BAD_INDEX);
        EXPECT_EQ(o.text, "IDX.SEQ");
        free_after_fatal(seq);
    }
    // The good file plays.
    disk->put("T.SEQ", good);
    EXPECT_FALSE(Disk::run([&] { seq_full_play("T", SEQ_FADE_IN, &palette_); }).fatal());
    EXPECT_EQ(blocks(), 0);
}

}  // namespace
