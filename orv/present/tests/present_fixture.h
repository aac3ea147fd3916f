// The fixture of the presentation's pieces: the drawing fixture with drive
// C:, the 256-colour screen filled with a marker colour that nothing
// draws, the keyboard handler in, the DOS clock pacing the waits (a
// millisecond a delay loop), and the players' state at its load values.
// The assets: the sprite set SPR (two 4 x 4 sprites of colours 1 and 2, a
// 10 x 10 block of colour 5), the scene SC.DEC over BACK.CMP (colour 3)
// with objects 0 at (100, 100) and 1 at (200, 50), the animations A.ANI.
#pragma once
#include "orv/present/interlace.h"
#include "orv/present/seq.h"
#include "orv/present/seq_window.h"
#include "orv/present/text_pages.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "orvlib/keyboard.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/seq_writer.h"

#include <cstring>
#include <vector>

namespace presenttest {

using tools::Bytes;
constexpr uint8_t kMarker = 0xEE;

class PresentFixture : public gxtest::GxDiskFixture {
protected:
    void SetUp() override {
        GxDiskFixture::SetUp();
        lib_config.colour_count = 256;
        screen();
        lib_config.rtc_clock_on = 0;
        const uint64_t t0 = pc::now_ps();
        tmr_spin(100000);
        lib_config.loops_per_ms = uint16_t(100000 * pc::kPsPerMs / (pc::now_ps() - t0));
        kbd_install();
        pc::sti();
        reset_players();
        paint(kMarker);
        baseline() = mem_heaps[0].count + mem_heaps[1].count;
    }
    void TearDown() override {
        seq_frame_hook = nullptr;
        kbd_remove(1);
        reset_players();
        gx_screen_close();
        GxDiskFixture::TearDown();
    }
    static void reset_players() {
        seq_player = SeqPlayer{};
        seq_player.scene = 0;
        seq_player.object = 0;
        seq_window = SeqWindow{};
        gx_interlace_counter = 0;
        pres_page = TextPage{};
        pres_page.flush = pres_flush_page;
        pres_abort_check = nullptr;
        for (auto& e : spr_list_cache) e = SprListEntry{};
        for (auto& e : spr_sheet_cache) e = SprSheetEntry{};
    }
    // What a run stopped by a fatal error left: its event arrays, the
    // file and the assets.
    static void free_after_fatal(SeqFile* seq) {
        auto drop = [](int16_t*& a) {
            if (a) mem_free(a);
            a = nullptr;
        };
        SeqPlayer& p = seq_player;
        drop(p.event_frames);
        drop(p.event_objects);
        for (SeqTrackState& t : p.tracks)
            for (int16_t** a : {&t.frames, &t.animations, &t.xs, &t.ys, &t.depths}) drop(*a);
        seq_full_free(seq, 1);
    }
    static void paint(uint8_t c) { memset(gx_screen->pixels, c, 64000); }
    static uint8_t px(int x, int y) { return gx_screen->pixels[y * 320 + x]; }
    static std::vector<uint8_t> screen_bytes() { return {gx_screen->pixels, gx_screen->pixels + 64000}; }
    // The blocks held beside the screen's descriptor.
    static int& baseline() {
        static int n = 0;
        return n;
    }
    static int blocks() { return mem_heaps[0].count + mem_heaps[1].count - baseline(); }
    static double ms_since(uint64_t t0) { return double(pc::now_ps() - t0) / pc::kPsPerMs; }

    // The sprite set SPR and the scene SC over BACK.CMP.
    void put_assets() {
        disk->put("SPR.RXY", tools::build_rxy({{0, 3, 0, 3}, {4, 7, 0, 3}, {12, 21, 0, 9}}));
        Bytes sheet(320 * 10, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 22; ++x)
                sheet[size_t(y * 320 + x)] = uint8_t(x < 4 && y < 4 ? 1 : x >= 4 && x < 8 && y < 4 ? 2 : x >= 12 ? 5 : 0);
        disk->put("SPR.CMP", tools::encode_cmp(sheet));
        disk->put("BACK.CMP", tools::encode_cmp(Bytes(64000, 3)));
        disk->put("SC.DEC", tools::build_dec("BACK.CMP", {"SPR.RXY"},
                                             {{{1, 2, 5, 100, 100, 0}}, {{1, 2, 2, 200, 50, 0}}}));
        // 0: two frames, colour 1 then colour 2; 1: one frame of colour 1;
        // 2: two frames stepping 10 to the right a cycle.
        disk->put("A.ANI", tools::build_ani({"SPR.RXY"}, {{0, 0, false, {{{1, 0, 0, 0}}, {{1, 1, 0, 0}}}},
                                                           {0, 0, false, {{{1, 0, 0, 0}}}},
                                                           {0, 0, false, {{{1, 0, 0, 0}}, {{1, 1, 0, 0}}}, 10, 0}}));
    }
    // The frame log: each frame's number, time and screen.
    struct Frame {
        int16_t number;
        uint64_t ps;
        std::vector<uint8_t> screen;
    };
    static std::vector<Frame>& frame_log() {
        static std::vector<Frame> log;
        return log;
    }
    // A key put into the BIOS buffer after this frame; -1: none.
    static int& key_after() {
        static int f = -1;
        return f;
    }
    static void log_frames() {
        frame_log().clear();
        key_after() = -1;
        seq_frame_hook = [](int16_t f) {
            frame_log().push_back({f, pc::now_ps(), screen_bytes()});
            if (f == key_after()) {
                bios_key(0x1E61);
                bios_key(0x1F73);
            }
        };
    }
    // Where in the rectangle the screen holds colour c, as (x, y) of the
    // first such pixel; (-1, -1) when nowhere.
    static std::pair<int, int> find(const std::vector<uint8_t>& s, uint8_t c, int x1 = 0, int y1 = 0, int x2 = 319,
                                    int y2 = 199) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (s[size_t(y * 320 + x)] == c) return {x, y};
        return {-1, -1};
    }
};

}  // namespace presenttest
