// The play program's flow: the start-up from a new game and the chain's
// words (the state read and gone, the steps cleared, the station at home,
// the controls enabled, the palette kept without a mode set), the end of a
// mission with and without the landing (the score, the state written, all
// freed for gxclose's checks), the score screen's insignia, lines and best
// rank, and the film routine.
#include "orv/play/tests/play_fixture.h"
#include "orv/station/music.h"
#include "orvlib/gx/delta.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "pc/core/memory.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }

namespace {

using playtest::PlayFixture;
using tools::Bytes;

class Play : public PlayFixture {};

// The capital of a rank (its level from the rank titles).
int32_t capital_of(int16_t level) {
    for (int32_t c = 0;; c += 5000) {
        pim_state.capital = c;
        char title[32];
        int16_t l = 0;
        orb_rank_title(title, &l);
        if (l == level) return c;
    }
}

TEST_F(Play, TheFilmOfAnItemAndWhereItPlays) {
    struct Case {
        int16_t kind, item;
        const char* film;
        int16_t y;
    } cases[] = {{1, 0, "nave.cnd", 39}, {1, 9, "nave.cnd", 39}, {2, 0, "sats.cnd", 30}, {2, 4, "satf.cnd", 30},
                 {2, 5, "satl.cnd", 30}, {2, 31, "satf.cnd", 30}, {2, -1, "satl.cnd", 30}, {5, 3, "stat.cnd", 24},
                 {3, 0, nullptr, 0},      {4, 1, nullptr, 0},      {0, 0, nullptr, 0},      {6, 0, nullptr, 0}};
    for (const Case& c : cases) {
        int16_t y = -99;
        const char* name = play_film_name(c.kind, c.item, &y);
        if (!c.film) {
            EXPECT_EQ(name, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(name, nullptr) << c.kind;
        EXPECT_STREQ(name, c.film) << c.kind << "/" << c.item;
        EXPECT_EQ(y, c.y);
    }
}

// Played into the film box: the box in colour 31, the film's last frame at
// (157, y); kinds 3 and 4, and a film that does not open, draw nothing.
TEST_F(Play, TheFilmRoutineDrawsIntoTheFilmBox) {
    play_set_hard_disk_flag();
    EXPECT_EQ(dlt_hard_disk, 1);
    struct Case {
        int16_t kind, item;
        int frames;  // of the play data's film
        int16_t y;
    } cases[] = {{1, 0, 8, 39}, {2, 1, 10, 30}, {5, 0, 12, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        paint_screen();
        play_leave_for_play2(c.kind, c.item, 77);
        const std::vector<Bytes> frames = tools::sample_film_frames(96, 64, uint16_t(c.frames));
        const Bytes& last = frames.back();
        EXPECT_EQ(pixel(129, 24), 31);
        EXPECT_EQ(pixel(311, 117), 31);
        EXPECT_EQ(pixel(157, c.y - 1), c.y > 24 ? 31 : background(157, c.y - 1));
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) wrong += pixel(157 + x, c.y + y) != last[size_t(y) * 96 + size_t(x)];
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(changed_in(0, 0, 128, 199), "");
        EXPECT_EQ(changed_in(312, 0, 319, 199), "");
    }
    paint_screen();
    const int32_t blocks = mem_heaps[0].count;
    play_leave_for_play2(3, 0, 0);
    play_leave_for_play2(4, 2, 0);
    disk->remove("NAVE.CND");
    EXPECT_FALSE(libtest::Disk::run([] { play_leave_for_play2(1, 0, 0); }).fatal());
    EXPECT_EQ(changed_in(0, 0, 319, 199), "");
    EXPECT_EQ(mem_heaps[0].count, blocks);
    // Loaded whole (the flag clear), a missing film is the loader's fatal
    // error: the flag is what makes it draw nothing.
    dlt_hard_disk = 0;
    EXPECT_EQ(libtest::Disk::run([] { play_leave_for_play2(1, 0, 0); }).code, -1);
    hard_disk_flag = 0;
}

class Score : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        // The score screen loads its own fonts.
        font_free(panel_font);
        font_free(small_font);
        panel_font = small_font = nullptr;
        pack_open("ORV.256");
    }
    // SCORE.DEC with n parts: part i the insignia sprite i mod 10 at
    // (10 + 25 i, 170).
    void score_scene(int n) {
        std::vector<tools::DecPartSpec> parts;
        for (int i = 0; i < n; ++i) parts.push_back({1, uint8_t(i % 10), 0, int16_t(10 + 25 * i), 170, 1});
        disk->put("SCORE.DEC", tools::build_dec("SCOREBK.CMP", {"SCORE.RXY"}, {parts}));
    }
    // Which parts show: the insignia's middle in 12 or 14.
    static std::vector<bool> parts_shown(int n) {
        std::vector<bool> v;
        for (int i = 0; i < n; ++i) {
            const uint8_t p = pixel(10 + 25 * i + 2, 175);
            v.push_back(p == 12 || p == 14);
        }
        return v;
    }
    // Whether the ink colour shows in the rectangle.
    static bool inked(int x1, int y1, int x2, int y2, uint8_t colour) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (pixel(x, y) == colour) return true;
        return false;
    }
    // The text as small_font draws it at (x, y) in colour 14 matches the
    // screen: every ink pixel there, and no ink where the text has none.
    static bool line_reads(const std::string& text, int x, int y, const Font* font) {
        GxSurface* want = gx_create_surface(19, int16_t(8 * text.size()), 6, 0);
        gx_clear(want);
        gx_draw_text(text.c_str(), 0, 0, 14, 0, GX_TEXT_TRANSPARENT, want, font);
        bool ok = true;
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < int(want->width); ++i)
                ok = ok && ((want->pixels[j * want->width + i] == 14) == (pixel(x + i, y + j) == 14));
        gx_free_surface(want);
        return ok;
    }
};

TEST_F(Score, RankTwelveDrawsTenInsigniaPartsAndStoresTen) {
    score_scene(12);
    pim_state.capital = capital_of(12);
    pim_state.best_rank = 0;
    play_score_screen();
    EXPECT_EQ(parts_shown(12), (std::vector<bool>{true, true, true, true, true, true, true, true, true, true, false,
                                                  false}));
    EXPECT_EQ(pim_state.best_rank, 10);
    EXPECT_TRUE(inked(88, 50, 88 + 18 * 8, 57, 140));  // "Congratulations !!"
    // "RANK : SERAPH LEVEL 4" centred at y 40.
    EXPECT_TRUE(inked(160 - 4 * 21, 40, 160 + 4 * 21, 47, 140));
    EXPECT_EQ(panel_font, nullptr);
    EXPECT_EQ(small_font, nullptr);
}

TEST_F(Score, AnObjectWithFewerPartsDrawsWhatItHas) {
    score_scene(4);
    pim_state.capital = capital_of(12);
    play_score_screen();
    EXPECT_EQ(parts_shown(6), (std::vector<bool>{true, true, true, true, false, false}));
    score_scene(10);
    pim_state.capital = capital_of(3);
    play_score_screen();
    EXPECT_EQ(parts_shown(10), (std::vector<bool>{true, true, true, false, false, false, false, false, false, false}));
}

// The best rank is kept as the best: congratulated and stored only when
// the (capped) rank is above it.
TEST_F(Score, CongratulationsOnlyAboveTheStoredBest) {
    score_scene(10);
    struct Case {
        int16_t level, best;
        bool congratulated;
        int16_t stored;
    } cases[] = {{3, 2, true, 3}, {3, 3, false, 3}, {2, 3, false, 3}, {12, 10, false, 10}, {12, 9, true, 10},
                 {0, 0, false, 0}, {5, 11, false, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " over " << c.best);
        pim_state.capital = capital_of(c.level);
        pim_state.best_rank = c.best;
        paint_screen();
        play_score_screen();
        EXPECT_EQ(inked(88, 50, 88 + 18 * 8, 57, 140), c.congratulated);
        EXPECT_EQ(pim_state.best_rank, c.stored);
    }
}

TEST_F(Score, TheSevenLinesReadBack) {
    score_scene(10);
    PimState& s = pim_state;
    s.capital = 1234567;
    s.cargo_slots = 6;
    const int16_t cargo[16] = {item_code(2, 1), item_code(3, 0), item_code(4, 2), item_code(4, 3), 0, item_code(2, 9),
                               item_code(3, 1)};  // the seventh slot is not usable
    memcpy(s.cargo, cargo, sizeof cargo);
    const int16_t modules[5] = {1, 1, 0, 0, -1};
    memcpy(s.modules, modules, sizeof modules);
    for (int i = 0; i < PIM_ORBIT_USED; ++i) s.orbit_objects[i].kind = -1;
    s.orbit_objects[3].kind = 0;
    s.orbit_objects[4].kind = 3;
    s.orbit_objects[5].kind = 4;
    play_score_screen();
    Font* font = font_load("MICROFNT.LET");
    const char* lines[7] = {"Crew              3", "Satellite         2", "Experiment        2",
                            "Spare Parts       1", "Station    02/03 ( 66%)", "Capital     1234567",
                            " 2 Satellite(s) in orbit"};
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(line_reads(lines[i], 88, 81 + 10 * i, font)) << lines[i];
    EXPECT_FALSE(line_reads("Crew              4", 88, 81, font));
    font_free(font);
}

// A station of one module: 0 %, and no divide trap.
TEST_F(Score, OneModuleShowsNoPercentage) {
    score_scene(10);
    pim_state.modules[0] = 1;
    pim_state.modules[1] = -1;
    play_score_screen();
    Font* font = font_load("MICROFNT.LET");
    EXPECT_TRUE(line_reads("Station    01/00 (  0%)", 88, 121, font));
    pim_state.modules[0] = -1;
    play_score_screen();
    EXPECT_TRUE(line_reads("Station    00/-1 (  0%)", 88, 121, font));
    font_free(font);
}

// Start-up and the end of a mission on a machine of its own, as the program
// runs them: gx_init and all, in a child.
class Flow : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        libtest::reset_files();
        disk_.emplace();
        for (const tools::PlayFile& f : tools::play_disc_files()) disk_->put(f.name, f.data);
        disk_->put("PIM.PIM", tools::pim_new_game().bytes);
        // The fatal road is the test's to see, not an exception.
        sys_fatal_hook = [](int16_t code, const char*) { _exit(100 + (code < 0 ? -code : code)); };
        landings = 0;
    }
    void TearDown() override {
        disk_.reset();
        LibFixture::TearDown();
    }
    // The chain's words through the library's parser, as lib_main reads them.
    static void chain_words(bool extern_word) {
        std::vector<std::string> words = {"DVOX4.EXE", "PIM", "VGA", "MOUSE", "NOSOUND", "LG_GB", "NOBREAK"};
        if (extern_word) words.insert(words.begin() + 1, "EXTERN");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        char* out[33];
        lib_parse_args(int(argv.size()), argv.data(), out);
    }
    std::optional<libtest::Disk> disk_;
    static int landings;
};
int Flow::landings = 0;

TEST_F(Flow, StartUpFromTheChainKeepsThePaletteAndSetsNoMode) {
    const int status = exit_status([&] {
        chain_words(true);
        // What the control centre left on the screen.
        for (uint32_t i = 0; i < 64000; ++i) pc::mem_at(0xA0000u)[i] = uint8_t(i % 251);
        const uint8_t bios_mode = pc::peekb(0x449);
        play_start_up();
        if (std::filesystem::exists(disk_->path("PIM.PIM"))) _exit(10);
        for (int16_t step : pim_state.orbit_step)
            if (step != 0) _exit(11);
        if (pim_state.orbit_of[ORB_STATION] != 4 || pim_state.orbit_pos[ORB_STATION] != 0) _exit(12);
        for (uint8_t f : systems_ok)
            if (f != 1) _exit(13);
        if (!first_orbit_entry) _exit(14);
        for (int16_t d : orbit_debris_flag)
            if (d != 0 && d != 1) _exit(15);
        if (pc::peekb(0x449) != bios_mode || gx_bios_mode != 19) _exit(16);
        for (uint32_t i = 0; i < 64000; ++i)
            if (pc::mem_at(0xA0000u)[i] != uint8_t(i % 251)) _exit(17);
        const Bytes salcon = tools::play_palette(0);
        for (int i = 0; i < 256; ++i)
            if (gx_current_r[i] != salcon[size_t(i) * 3] || gx_current_g[i] != salcon[size_t(i) * 3 + 1] ||
                gx_current_b[i] != salcon[size_t(i) * 3 + 2])
                _exit(18);
        if (strcmp(text_file_name, "ZEDODERI") != 0 || !txt_file.text) _exit(19);
        if (!panel_font || !bold_font || !small_font || !pointer_sprite) _exit(20);
        if (pointer_sprite->width != 16 || pointer_sprite->height != 25) _exit(21);
        // The pointer's picture: place 14 of STAT1, its tip white.
        if (pointer_sprite->pixels[0] != 15) _exit(22);
        if (!lib_config.started_by_module || lib_config.sound_flags != 0 || beep_enabled != 1) _exit(23);
        _exit(0);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(Flow, StartedAloneItSetsTheMode) {
    const int status = exit_status([&] {
        chain_words(false);
        play_start_up();
        if (pc::peekb(0x449) != 0x13 || gx_bios_mode != 19) _exit(10);
        if (lib_config.started_by_module) _exit(11);
        _exit(0);
    });
    EXPECT_EQ(status, 0);
}

// The end of a mission: the landing unless the right button skipped it,
// the score, the state written whole; gxclose finds nothing left.
TEST_F(Flow, TheEndOfAMissionWithAndWithoutTheLanding) {
    for (int16_t result : {ORB_TO_EARTH, ORB_TO_EARTH_NO_LANDING}) {
        SCOPED_TRACE(result);
        disk_->put("PIM.PIM", tools::pim_new_game().bytes);
        const int status = exit_status([&] {
            chain_words(true);
            play_start_up();
            lnd_landing_sequence_hook = [] {
                ++landings;
                return int16_t(1);
            };
            pim_state.capital = 345678;
            play_end_mission(result);
            if (landings != (result == ORB_TO_EARTH ? 1 : 0)) _exit(10);
            std::ifstream in(disk_->path("PIM.PIM"), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.size() != tools::kPimSize) _exit(11);
            tools::PimImage image;
            image.bytes.assign(bytes.begin(), bytes.end());
            if (image.get("capital") != 345678) _exit(12);
            for (int i = 0; i < PIM_ORBIT_USED; ++i)
                if (image.get("orbit_step", i) != 0) _exit(13);
            if (image.get("orbit_of", 24) != 4 || image.get("orbit_objects.kind", 24) != -2) _exit(14);
            if (stk_archive.handle >= 0 || pack_state.handle >= 0) _exit(15);
            _exit(0);
        });
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
