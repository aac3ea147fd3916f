// Delta films (.CND) written by our film writer and played into mode 13h:
// the difference codes, the palette, places on the screen and their edges,
// the keys that stop a film, the frame pacing, streaming across the block
// boundaries, and the films refused or cut short.
#include "orvlib/gx/delta.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/video/vga.h"
#include "tools/orv/orv_formats.h"

#include <array>

namespace {

using tools::Bytes;

constexpr uint8_t kMarker = 0xFF;  // the screen before a film; no film pixel has it
constexpr uint32_t kVideo = 0xA0000u;
constexpr uint32_t kWindow = 0x10000u;  // the chained window, past the 64,000 bytes shown too

class GxDelta : public gxtest::GxDiskFixture {
protected:
    void SetUp() override {
        GxDiskFixture::SetUp();
        lib_config.colour_count = 256;
        screen();
        // The DOS clock paces the frames, a millisecond a delay loop.
        lib_config.rtc_clock_on = 0;
        const uint64_t t0 = pc::now_ps();
        tmr_spin(100000);
        lib_config.loops_per_ms = uint16_t(100000 * pc::kPsPerMs / (pc::now_ps() - t0));
        dlt_hard_disk = 0;
        dlt_path_stops_on_esc = 0;
        kbd_install();
        pc::sti();
        clear_screen();
    }
    void TearDown() override {
        kbd_remove(1);
        dlt_hard_disk = 0;
        dlt_path_stops_on_esc = 0;
        gx_screen_close();
        GxDiskFixture::TearDown();
    }
    static uint8_t* video() { return pc::mem_at(kVideo); }
    static void clear_screen() { memset(video(), kMarker, kWindow); }
    static int blocks() { return mem_heaps[0].count + mem_heaps[1].count; }
    // The film written to C:\NAME and opened (whole or streamed).
    uint8_t* open(const char* name, const Bytes& film, bool streamed = false) {
        disk->put(name, film);
        dlt_hard_disk = streamed ? 1 : 0;
        return dlt_open(name);
    }
    // The screen expected with each frame i at (xs[i], ys[i]) (later ones
    // over earlier ones), cut at the screen's edges, the rest untouched.
    static std::vector<uint8_t> expected(const std::vector<Bytes>& frames, int w, int h, const std::vector<int>& xs,
                                         const std::vector<int>& ys) {
        std::vector<uint8_t> s(kWindow, kMarker);
        for (size_t i = 0; i < frames.size() && i < xs.size(); ++i)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = xs[i] + x, sy = ys[i] + y;
                    if (sx >= 0 && sx < 320 && sy >= 0 && sy < 200) s[size_t(sy * 320 + sx)] = frames[i][size_t(y * w + x)];
                }
        return s;
    }
    // The first screen byte that differs, or -1.
    static long first_difference(const std::vector<uint8_t>& want) {
        for (uint32_t i = 0; i < kWindow; ++i)
            if (video()[i] != want[i]) return long(i);
        return -1;
    }
    // A frame of w x h whose every pixel is f(x, y).
    template <class F>
    static Bytes frame(int w, int h, F f) {
        Bytes b(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b[size_t(y * w + x)] = uint8_t(f(x, y));
        return b;
    }
    // A key's make code sent to the keyboard controller after ms of play.
    static void key_at(uint8_t scan, int ms) {
        static uint8_t code;
        code = scan;
        pc::schedule(pc::now_ps() + uint64_t(ms) * pc::kPsPerMs, [](void*) { pc::kbc_send(&code, 1); }, nullptr);
    }
};

// The codes 05 00 03 00 81 02 add 5 to pixel 0, skip 3 pixels, then 258:
// the next code lands on pixel 262. Additions wrap at 256.
TEST_F(GxDelta, DifferenceCodesAddAndSkip) {
    const int w = 20, h = 14;
    Bytes f0 = frame(w, h, [](int x, int y) { return 10 + (x + y) % 7; });
    f0[0] = 0xFE;
    Bytes film = tools::build_cnd(w, h, {}, {f0, f0});
    film.resize(DLT_FIRST_FRAME + f0.size());
    // Frame 1: 05 00 03 00 81 02, then 07 on pixel 262, then a skip of 17
    // to the end; frame 2 changes nothing.
    for (uint8_t b : {0x05, 0x00, 0x03, 0x00, 0x81, 0x02, 0x07, 0x00, 0x11, 0x00, 0x80 | 0x01, 0x18})
        film.push_back(b);
    uint8_t* data = open("CODES.CND", film);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(dlt_play(data, 0, 0, 70, 0), 0);
    Bytes f1 = f0;
    f1[0] = 0x03;
    f1[262] = uint8_t(f1[262] + 7);
    EXPECT_EQ(first_difference(expected({f1}, w, h, {0}, {0})), -1);
    // Our writer gives back the same codes for the same frames, a skip
    // merged with the next where nothing lies between them.
    Bytes to(300, 0);
    to[0] = 5;
    to[4] = 1;
    to[263] = 9;
    EXPECT_EQ(tools::encode_delta(Bytes(300, 0), to),
              (Bytes{0x05, 0x00, 0x03, 0x01, 0x00, 0x81, 0x02, 0x09, 0x00, 0x24}));
}

// With the palette flag the entries whose components are all below 64 go
// to the DAC before the first frame; an entry with a 64 keeps its colour.
// Without the flag the DAC is left alone.
TEST_F(GxDelta, ThePaletteSkipsEntriesWithAComponentOf64OrMore) {
    Bytes palette(768, 0);
    const std::array<std::array<uint8_t, 3>, 5> entries = {{{64, 0, 0}, {10, 20, 30}, {0, 0, 64}, {63, 63, 63}, {0, 200, 0}}};
    for (size_t i = 0; i < entries.size(); ++i)
        for (int k = 0; k < 3; ++k) palette[i * 3 + size_t(k)] = entries[i][size_t(k)];
    const Bytes f = frame(8, 8, [](int x, int) { return x; });
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag ? "with the palette" : "without");
        pc::outb(0x3C8, 0);
        for (int i = 0; i < 768; ++i) pc::outb(0x3C9, 5);
        pc::watch_port_writes(0x3C8);
        pc::clear_port_write_log();
        uint8_t* data = open("PAL.CND", tools::build_cnd(8, 8, palette, {f, f, f}));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(dlt_play(data, 0, 0, 70, flag ? 1 : 0), 0);
        pc::watch_port_writes(0x3C8, false);
        const std::array<std::array<uint8_t, 3>, 5> want = {
            {{5, 5, 5}, {10, 20, 30}, {5, 5, 5}, {63, 63, 63}, {5, 5, 5}}};
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& d = pc::vga_state().dac[i];
            const std::array<uint8_t, 3> got = {d[0], d[1], d[2]};
            EXPECT_EQ(got, flag ? want[i] : (std::array<uint8_t, 3>{5, 5, 5}));
        }
        // Entries 5..255 are black in the film: written once each, with
        // the film's three frames.
        EXPECT_EQ(pc::port_write_log().size(), flag ? 256u - 3u : 0u);
        EXPECT_EQ(pc::vga_state().dac[200][0], flag ? 0 : 5);
    }
}

// The places a film is shown at, cut at every edge of the screen; the
// bytes of the window past the 64,000 shown, and the next row's start,
// are never written. A film along a path shows each frame at its place,
// and the frames past the end of its tables at the last one.
TEST_F(GxDelta, FilmsAreShownAtTheirPlacesAndCutAtTheScreensEdges) {
    const int w = 100, h = 50;
    const Bytes f0 = frame(w, h, [](int x, int y) { return 1 + (x + 3 * y) % 250; });
    const Bytes f1 = frame(w, h, [](int x, int y) { return 1 + (2 * x + y) % 250; });
    const Bytes f2 = frame(w, h, [](int x, int y) { return 1 + (x * y) % 250; });
    struct Case {
        const char* label;
        bool path;
        std::vector<int> xs, ys;  // one place for dlt_play
        int columns_at_260;       // film columns shown from screen column 260, -1 not asked
        int length = 3;           // of the path's tables given to the player
    } cases[] = {
        {"whole", false, {110}, {75}, -1},
        {"path at x = 260: its left 60 columns", true, {260, 260, 260}, {10, 10, 10}, 60},
        {"path down to the last rows", true, {0, 0, 0}, {170, 170, 170}, -1},
        {"path, three places", true, {0, 110, 220}, {0, 60, 120}, -1},
        {"path, the last place cut on two sides", true, {0, 110, 250}, {0, 60, 180}, -1},
        {"whole, over the right and bottom edges", false, {250}, {180}, 60},
        {"whole, over the left and top edges", false, {-20}, {-10}, -1},
        {"path of two places: the third frame at the second", true, {0, 110, 220}, {0, 60, 120}, -1, 2},
        {"path of one place: every frame there", true, {40, 110, 220}, {30, 60, 120}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear_screen();
        uint8_t* data = open("PLACE.CND", tools::build_cnd(w, h, {}, {f0, f1, f2}));
        ASSERT_NE(data, nullptr);
        const int before = blocks();
        std::vector<int16_t> xs(c.xs.begin(), c.xs.end()), ys(c.ys.begin(), c.ys.end());
        const int16_t r = c.path ? dlt_play_path(data, xs.data(), ys.data(), int16_t(c.length), 70, 0)
                                 : dlt_play(data, int16_t(c.xs[0]), int16_t(c.ys[0]), 70, 0);
        EXPECT_EQ(r, 0);
        // Where each frame was shown: past the tables, at their last entry.
        std::vector<int> px, py;
        for (size_t i = 0; i < c.xs.size(); ++i) {
            const size_t at = i < size_t(c.length) ? i : size_t(c.length) - 1;
            px.push_back(c.xs[at]);
            py.push_back(c.ys[at]);
        }
        // dlt_play leaves the last frame at its one place.
        const std::vector<uint8_t> want =
            c.path ? expected({f0, f1, f2}, w, h, px, py) : expected({f2}, w, h, c.xs, c.ys);
        EXPECT_EQ(first_difference(want), -1);
        if (c.columns_at_260 >= 0) {
            int shown = 0;
            for (int x = 260; x < 320; ++x) shown += video()[uint32_t(c.ys.back() + 5) * 320 + uint32_t(x)] != kMarker;
            EXPECT_EQ(shown, c.columns_at_260);
        }
        EXPECT_EQ(blocks(), before - 1) << "the film's data is freed by the player";
    }
}

// dlt_open refuses a film without its FFh FFh, one too large for its
// frame buffer or its block, and one shorter than its header and first
// frame: nothing stays open or allocated. The largest films are taken.
TEST_F(GxDelta, FilmsThatCannotBePlayedAreRefused) {
    const Bytes good = tools::build_cnd(16, 8, {}, {Bytes(128, 1), Bytes(128, 2)});
    Bytes fe = good;
    fe[775] = 0xFE;
    Bytes ff_only = good;
    ff_only[774] = 0x00;
    struct Case {
        const char* label;
        Bytes film;
        bool streamed;
        bool taken;
    } cases[] = {
        {"the marker FF FE", fe, false, false},
        {"the marker FF FE, streamed", fe, true, false},
        {"the marker 00 FF", ff_only, false, false},
        {"a good film", good, false, true},
        {"a good film, streamed", good, true, true},
        {"32,768 pixels", tools::build_cnd(256, 128, {}, {Bytes(32768, 1)}), false, false},
        {"32,767 pixels", tools::build_cnd(32767, 1, {}, {Bytes(32767, 1)}), false, true},
        {"12,289 pixels, streamed", tools::build_cnd(12289, 1, {}, {Bytes(12289, 1)}), true, false},
        {"12,288 pixels, streamed", tools::build_cnd(96, 128, {}, {Bytes(12288, 1)}), true, true},
        {"12,289 pixels, whole", tools::build_cnd(12289, 1, {}, {Bytes(12289, 1)}), false, true},
        {"the first frame cut", tools::cut_short(good, DLT_FIRST_FRAME + 127), false, false},
        {"the first frame cut, streamed", tools::cut_short(good, DLT_FIRST_FRAME + 127), true, false},
        {"the header cut", tools::cut_short(good, 775), false, false},
        {"nothing", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int before = blocks();
        uint8_t* data = open("REFUSED.CND", c.film, c.streamed);
        EXPECT_EQ(data != nullptr, c.taken);
        EXPECT_EQ(dlt_handle >= 0, c.taken && c.streamed);
        if (data) {
            EXPECT_EQ(dlt_play(data, 0, 0, 70, 0), 0);
            EXPECT_EQ(dlt_handle, -1);
        }
        EXPECT_EQ(blocks(), before);
    }
    // A missing film: the whole-file load's failure (fatal -1, or none
    // under LIB_RETURN_FAILURES); the open of a streamed one gives none.
    dlt_hard_disk = 0;
    libtest::Outcome o = libtest::Disk::run([] { dlt_open("MISSING.CND"); });
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.text, "MISSING.CND");
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    EXPECT_EQ(dlt_open("MISSING.CND"), nullptr);
    lib_config.lib_flags = 0;
    dlt_hard_disk = 1;
    EXPECT_EQ(dlt_open("MISSING.CND"), nullptr);
    EXPECT_EQ(dlt_handle, -1);
}

// A film of one frame shows it, reads its differences, waits for one
// frame's tick and returns 0; each frame after it takes one more tick.
TEST_F(GxDelta, EachFrameWaitsForItsTick) {
    const Bytes a = frame(10, 10, [](int, int) { return 7; });
    const Bytes b = frame(10, 10, [](int, int) { return 9; });
    struct Case {
        std::vector<Bytes> frames;
        int16_t fps;
        double ms;
        uint8_t last;
    } cases[] = {
        {{a}, 10, 100, 7},
        {{a}, 4, 250, 7},
        {{a, b}, 10, 200, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames.size()) + " at " + std::to_string(c.fps));
        clear_screen();
        uint8_t* data = open("TICK.CND", tools::build_cnd(10, 10, {}, c.frames));
        ASSERT_NE(data, nullptr);
        const uint64_t t0 = pc::now_ps();
        EXPECT_EQ(dlt_play(data, 30, 40, c.fps, 0), 0);
        // The DOS clock moves in BIOS ticks of 55 ms: a second frame can
        // start one tick late by its measure.
        EXPECT_NEAR(double(pc::now_ps() - t0) / double(pc::kPsPerMs), c.ms, c.frames.size() > 1 ? 56.0 : 3.0);
        EXPECT_EQ(video()[45 * 320 + 35], c.last);
    }
}

// SPACE held stops either player with 1, ESC stops dlt_play, and
// dlt_play_path only when the program asks for it; a film left to its
// end gives 0. Each frame is a colour of its own, so the screen tells
// where the film stopped.
TEST_F(GxDelta, SpaceAndEscStopTheFilmWithResult1) {
    constexpr int kFrames = 20;
    std::vector<Bytes> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(frame(8, 8, [i](int, int) { return i + 1; }));
    const Bytes film = tools::build_cnd(8, 8, {}, frames);
    const std::vector<int16_t> xs(kFrames, 50), ys(kFrames, 20);
    struct Case {
        const char* label;
        bool path;
        uint8_t scan;  // 0 none
        bool path_esc;
        int16_t result;
    } cases[] = {
        {"dlt_play, SPACE", false, 0x39, false, 1},
        {"dlt_play, ESC", false, 0x01, false, 1},
        {"dlt_play, Enter", false, 0x1C, false, 0},
        {"dlt_play_path, SPACE", true, 0x39, false, 1},
        {"dlt_play_path, ESC", true, 0x01, false, 0},
        {"dlt_play_path, ESC where the program asks for it", true, 0x01, true, 1},
        {"dlt_play_path, no key", true, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kbd_remove(1);
        kbd_install();
        clear_screen();
        dlt_path_stops_on_esc = c.path_esc ? 1 : 0;
        uint8_t* data = open("KEYS.CND", film);
        ASSERT_NE(data, nullptr);
        const int before = blocks();
        // 20 frames a second: the key comes down during the fifth frame.
        if (c.scan) key_at(c.scan, 230);
        const int16_t r =
            c.path ? dlt_play_path(data, xs.data(), ys.data(), int16_t(xs.size()), 20, 0) : dlt_play(data, 50, 20, 20, 0);
        EXPECT_EQ(r, c.result);
        const uint8_t last = video()[20 * 320 + 50];
        EXPECT_EQ(last, c.result ? 5 : kFrames) << "the frame shown when the key came, or the last";
        EXPECT_EQ(blocks(), before - 1);
    }
}

// Streamed from its file, a film reads its differences through one 16 KB
// block, read again whenever it has been used up: the frames shown are
// those of the film loaded whole, across every boundary, literal bytes
// and skip codes cut by a boundary alike.
TEST_F(GxDelta, AStreamedFilmShowsTheFramesOfTheWholeOne) {
    // Noise: each frame's differences are some 4 KB of literal bytes.
    std::vector<Bytes> noise;
    uint32_t seed = 12345;
    for (int i = 0; i < 12; ++i)
        noise.push_back(frame(64, 64, [&](int, int) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % 255;
        }));
    std::vector<int> xs, ys;
    for (int i = 0; i < 12; ++i) {
        xs.push_back((i % 5) * 64);
        ys.push_back((i / 5) * 64);
    }
    const Bytes noisy = tools::build_cnd(64, 64, {}, noise);
    ASSERT_GT(noisy.size(), 3 * DLT_BLOCK);
    // Pixels 0 and 4095 change each frame: 01 00 8F FE 01 a frame, and the
    // first boundary falls between the 00 and the 8F of frame 1639's.
    std::vector<Bytes> ends;
    for (int i = 0; i < 1700; ++i) {
        Bytes f = frame(64, 64, [](int x, int y) { return 1 + (x ^ y) % 200; });
        f[0] = uint8_t(f[0] + i);
        f[4095] = uint8_t(f[4095] + i);
        ends.push_back(f);
    }
    const Bytes skips = tools::build_cnd(64, 64, {}, ends);
    const size_t boundary = DLT_BLOCK - (DLT_FIRST_FRAME + 4096);
    ASSERT_EQ(boundary % 5, 2u);
    ASSERT_EQ(skips[DLT_BLOCK - 1], 0x00);
    ASSERT_EQ(skips[DLT_BLOCK], 0x8F);
    struct Case {
        const char* label;
        const Bytes* film;
        bool path;
        std::vector<uint8_t> want;
    } cases[] = {
        {"noise along a path", &noisy, true, expected(noise, 64, 64, xs, ys)},
        {"skips cut by the boundary", &skips, false, expected({ends.back()}, 64, 64, {100}, {60})},
    };
    for (const Case& c : cases) {
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (streamed ? ", streamed" : ", whole"));
            clear_screen();
            uint8_t* data = open("STREAM.CND", *c.film, streamed);
            ASSERT_NE(data, nullptr);
            const int before = blocks();
            std::vector<int16_t> px(xs.begin(), xs.end()), py(ys.begin(), ys.end());
            const int16_t r = c.path ? dlt_play_path(data, px.data(), py.data(), int16_t(px.size()), 100, 0) : dlt_play(data, 100, 60, 1000, 0);
            EXPECT_EQ(r, 0);
            EXPECT_EQ(first_difference(c.want), -1);
            EXPECT_EQ(dlt_handle, -1);
            EXPECT_EQ(blocks(), before - 1);
        }
    }
}

// A film whose differences end before its frame count does stops there:
// the frames whose differences were whole are shown, nothing is read
// past the data, whole or streamed.
TEST_F(GxDelta, AFilmCutShortStopsWhereItsDataEnds) {
    std::vector<Bytes> frames;
    for (int i = 0; i < 6; ++i) frames.push_back(frame(32, 32, [i](int x, int y) { return 1 + (x + y + 40 * i) % 250; }));
    const Bytes film = tools::build_cnd(32, 32, {}, frames);
    // The differences of frames 0 to 2, and part of those to frame 3.
    size_t cut = DLT_FIRST_FRAME + 1024;
    for (int i = 0; i < 3; ++i) cut += tools::encode_delta(frames[size_t(i)], frames[size_t(i) + 1]).size();
    cut += 10;
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        clear_screen();
        uint8_t* data = open("CUT.CND", tools::cut_short(film, cut), streamed);
        ASSERT_NE(data, nullptr);
        const uint64_t t0 = pc::now_ps();
        EXPECT_EQ(dlt_play(data, 0, 0, 10, 0), 0);
        EXPECT_EQ(first_difference(expected({frames[3]}, 32, 32, {0}, {0})), -1);
        // Four frames shown, each with its tick.
        EXPECT_NEAR(double(pc::now_ps() - t0) / double(pc::kPsPerMs), 400.0, 60.0);
    }
}

}  // namespace
