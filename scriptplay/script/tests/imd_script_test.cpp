// The scripts' IMD animation on scripts from our assembler: operation 131
// with its last frame -1 and -2, the stop key, first -1, operation 132,
// the same name again, the destinations of mode 20, the palette types 8
// and 16, variable 7, the pacing of frames without data, and the frames
// of the sequence player's entries.
#include "exec_fixture.h"

#include "scriptplay/base/gdr.h"
#include "scriptplay/base/imd.h"
#include "scriptplay/base/ltk.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/tests/video_fixture.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/frame.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/imd_script.h"
#include "scriptplay/script/video_ops.h"

#include "pc/chipset/kbc.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/video/vga.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/ltk_writer.h"

#include <cstring>

namespace {

using sptest::ExecFixture;
using sptest::pixel_at;
using tools::Bytes;
using tools::ImdPacking;

// Runs the IMD operations two ways, through small assembled scripts and by direct calls to
// scr_imd_open and scr_imd_frames, then reads back pixels, script variables and the DAC. The open
// animation, its stored position, the back buffer and the dirty and pacing counters are globals,
// so later calls in one test build on what earlier ones left. SetUp therefore puts them into a
// known state before it selects the display mode and writes the film. TearDown gives back what a
// test may have left open.
class ImdScriptTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_aux_surfaces[0] = vid_aux_surfaces[1] = nullptr;
        vid_clip_on = 1;
        vid_picture_hook = nullptr;
        vid_palette_hook = nullptr;
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
        gdr_set_line_routine();
        imd_open_hook = nullptr;
        imd_prefix_read = 1;
        imd_prefix[0] = '\0';
        for (LtkSlot& s : ltk_slots) s = {0, 0, 0, 0, nullptr};
        scr_imd = nullptr;
        scr_imd_name[0] = '\0';
        page_hold = 0;
        page_shown = 0;
        split_rows = split_line = 0;
        scroll_x = scroll_y = 0;
        scr_frame_period = 0;
        scr_frame_carry = 0;
        cur_kind = -1;
        // Comes after the hooks and slots are cleared, since it sets the video mode and builds the
        // demo screen and palette on top of that state.
        mode(19);
        // The film the tests share: four frames of 8 x 4 pixels at 10,10. Frame numbers run from 0
        // to 3, which the expected values below depend on.
        file("FILM.IMD", tools::write_imd(tools::imd_test_spec(3, 10, 10, 8, 4, 4, ImdPacking::standard, true,
                                                                false, false)));
    }
    void TearDown() override {
        // The animation goes first, while the library slots and the back buffer it may be using
        // still exist.
        scr_imd_release();
        ltk_close_all();
        demo_screen_free();
        // The back buffer can be vid_screen itself, a global surface that must not be freed here;
        // only a separate surface is.
        if (demo_back_buffer && demo_back_buffer != &vid_screen) vid_surface_free(demo_back_buffer);
        demo_back_buffer = nullptr;
        ExecFixture::TearDown();
    }
    void mode(int16_t code) {
        display_mode = code;
        vid_set_mode(code);
        pic256_on = code >= 19;
        // The palette of an earlier mode is freed before its replacement is made, so a test can
        // switch modes. pal_current has to follow at once, or it could keep pointing at the freed
        // one.
        if (demo_palette) pal_startup_free(demo_palette);
        demo_palette = pal_startup_create(code);
        pal_current = demo_palette;
        memset(pic_slots, 0, sizeof pic_slots);
        demo_screen_init();
        // No rectangle pending and the screen marked clean, so a later change of either comes from
        // the test's own calls.
        scr_dirty_count = 0;
        scr_clean = 1;
    }
    // The code is wrapped in one block. False means only that the script did not load; what the
    // run did has to be checked through variables and globals.
    bool go(const std::string& code) {
        reset();
        if (!load(head("vars=60 elem=2") + "start:\nblock {\n" + code + "\n}\n")) return false;
        run();
        return true;
    }
    // Operands in order: name, x, y, first frame, last frame, stop key, flags, then two left at
    // -1. An x and y of -1 keep the position stored in the file, so play("film", 0, -1) draws at
    // 10,10.
    static std::string play(const char* name, int first, int last, int key = 0, int flags = 0, int x = -1) {
        return "xop 131 \"" + std::string(name) + "\" ; " + std::to_string(x) + " ; -1 ; " + std::to_string(first) +
               " ; " + std::to_string(last) + " ; " + std::to_string(key) + " ; " + std::to_string(flags) + " ; -1 ; -1";
    }
    // Compares just the 8 x 4 area, row by row: x 3, y 2 is checked against p[19]. Pixels around
    // it are not looked at, and other frame sizes need their own loop.
    static bool shows_frame(const Surface* s, int f, int x0 = 10, int y0 = 10) {
        const Bytes p = tools::imd_test_pixels(8, 4, f);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                if (pixel_at(s, x0 + x, y0 + y) != p[size_t(y * 8 + x)]) return false;
        return true;
    }
};

TEST_F(ImdScriptTest, PlayToTheLastThenCloseOrKeep) {
    ASSERT_TRUE(go(play("film", 0, -1)));
    EXPECT_EQ(scr_imd, nullptr) << "last -1 closes";
    EXPECT_EQ(var(7), 4);
    EXPECT_TRUE(shows_frame(demo_back_buffer, 3));
    EXPECT_TRUE(shows_frame(&vid_screen, 3)) << "the screen updated";
    EXPECT_EQ(fio_open_count, 0);
    ASSERT_TRUE(go(play("film", 0, -2)));
    ASSERT_NE(scr_imd, nullptr) << "last -2 keeps it";
    // One past frame 3, the last shown. The unary plus hands EXPECT_EQ a value, so no reference is
    // bound to the member itself.
    EXPECT_EQ(+scr_imd->current_frame, 4);
    EXPECT_STREQ(scr_imd_name, "FILM");
    // First -1 closes it.
    ASSERT_TRUE(go(play("film", -1, 3)));
    EXPECT_EQ(scr_imd, nullptr);
    EXPECT_EQ(fio_open_count, 0);
}

TEST_F(ImdScriptTest, StopKeyEscape) {
    const uint8_t esc[] = {0x01, 0x81};
    ASSERT_TRUE(pc::kbc_send(esc, 2));
    // Interrupts must be on for the keyboard handler to take the bytes. The loop waits until press
    // and release are both delivered, so the key is already there when the first frame is shown.
    pc::sti();
    while (pc::kbc_pending()) pc::idle();
    ASSERT_TRUE(go(play("film", 0, -2, 27)));
    EXPECT_EQ(var(0), 27);
    ASSERT_NE(scr_imd, nullptr);
    EXPECT_EQ(+scr_imd->current_frame, 1) << "stopped after the first frame";
}

TEST_F(ImdScriptTest, InfoReadsFiveVariables) {
    ASSERT_TRUE(go("xop 132 \"none\" ; v:20 ; v:21 ; v:22 ; v:23 ; v:24"));
    // A name that cannot be found gives -1 in all five variables, not values left from before.
    for (int v = 20; v <= 24; ++v) EXPECT_EQ(var(uint32_t(v)), -1) << v;
    ASSERT_TRUE(go("xop 132 \"film\" ; v:20 ; v:21 ; v:22 ; v:23 ; v:24"));
    // The order is x, y, number of frames, width, height.
    EXPECT_EQ(var(20), 10);
    EXPECT_EQ(var(21), 10);
    EXPECT_EQ(var(22), 4);
    EXPECT_EQ(var(23), 8);
    EXPECT_EQ(var(24), 4);
    EXPECT_EQ(fio_open_count, 0);
}

TEST_F(ImdScriptTest, TheSameNameOnlyMovesTheStoredPosition) {
    ASSERT_EQ(scr_imd_open("film", -1, -1, 0, 0, -1, -1), 1);
    ImdObject* o = scr_imd;
    EXPECT_EQ(scr_imd_open("FILM", 50, 60, 0, 0, -1, -1), 1);
    // The name matches regardless of case, so the object is kept and not loaded again.
    EXPECT_EQ(scr_imd, o);
    EXPECT_EQ(scr_imd_x, 50);
    EXPECT_EQ(scr_imd_y, 60);
    EXPECT_EQ(+o->x, 10) << "the object itself not moved";
}

TEST_F(ImdScriptTest, Mode20WorkSurfaceOrStraight) {
    mode(20);
    ASSERT_EQ(scr_imd_open("film", -1, -1, 0, 0, -1, -1), 1);
    Surface* d = scr_imd->destination;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->mode, 19 | VID_MEMORY) << "an IMD file: a work surface";
    EXPECT_EQ(d->width, 8);
    // The work surface is only as large as the frame, so the object draws at its corner; 10,10
    // matters only when the result is copied out.
    EXPECT_EQ(+scr_imd->x, 0);
    scr_imd_frames(0, 1, -1, -1, -1, 3);
    EXPECT_TRUE(shows_frame(demo_back_buffer, 0)) << "copied to the planes at the stored position";
    scr_imd_release();
    // A library animation without run frames: decoded straight.
    tools::ImdSpec s = tools::imd_test_spec(3, 10, 10, 8, 4, 2, ImdPacking::none, true, false, false);
    s.frames[1].erase(s.frames[1].begin());
    s.rects.erase(s.rects.begin());
    const tools::LtkFiles f = tools::write_ltk({{"CAT", s}});
    file("LIB.LTK", f.ltk);
    file("LIB.ITK", f.itk);
    // The library has to be open before the next call: no CAT.IMD was written, so "cat" can be
    // found only there.
    ASSERT_TRUE(go("xop 133 \"LIB\""));
    ASSERT_EQ(scr_imd_open("cat", -1, -1, 0, 0, -1, -1), 1);
    EXPECT_TRUE(scr_imd->destination == demo_back_buffer);
    scr_imd_frames(0, 1, -1, -1, -1, 1);
    EXPECT_TRUE(shows_frame(demo_back_buffer, 0));
    scr_imd_release();
    ASSERT_TRUE(go("xop 134"));
    EXPECT_EQ(ltk_slots[0].flags, 0);
}

TEST_F(ImdScriptTest, Mode20FilmThroughTheWorkSurfaceToTheLastFrame) {
    mode(20);
    file("BIG.IMD", tools::write_imd(tools::imd_test_spec(3, 0, 0, 160, 100, 6, ImdPacking::standard, true, false, false)));
    ASSERT_TRUE(go("xop 131 \"big\" ; 140 ; 90 ; 0 ; -2 ; 0 ; 3 ; -1 ; -1"));
    ASSERT_NE(scr_imd, nullptr);
    // Six frames, so a last frame of -2 ends on frame 5. Placed at 140,90, the picture covers x
    // 140 to 299 and y 90 to 189.
    const Bytes p = tools::imd_test_pixels(160, 100, 5);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            if (pixel_at(demo_back_buffer, 140 + x, 90 + y) != p[size_t(y * 160 + x)]) ++wrong;
            // Mismatches are all counted, but coordinates are reported only while the count is
            // below 5, to keep a failure readable.
            if (pixel_at(&vid_screen, 140 + x, 90 + y) != p[size_t(y * 160 + x)]) { ++wrong; if (wrong < 5) ADD_FAILURE() << x << "," << y; }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ImdScriptTest, PaletteType8AtThePaletteFrameAndTheLast) {
    ASSERT_EQ(scr_imd_open("film", -1, -1, 0, 0, -1, -1), 1);
    auto white = [] { return pc::vga_state().dac[255][0]; };
    // Blackens colour 255 through the DAC ports: the index, then three components. A red of 63
    // read afterwards must then come from the call under test.
    auto black255 = [] {
        pc::outb(0x3C8, 255);
        for (int i = 0; i < 3; ++i) pc::outb(0x3C9, 0);
    };
    black255();
    scr_imd_frames(0, 8, -1, -1, 0, 3);
    EXPECT_EQ(white(), 63);
    black255();
    scr_imd_frames(1, 8, -1, -1, 0, 3);
    scr_imd_frames(2, 8, -1, -1, 0, 3);
    EXPECT_EQ(white(), 0);
    // Colour 255 is still black from before frame 1, so the 63 below is set by this call alone.
    scr_imd_frames(3, 8, -1, -1, 0, 3);
    EXPECT_EQ(white(), 63) << "again at the last frame";
}

TEST_F(ImdScriptTest, PaletteType16ShowsTheBackBufferAndFades) {
    ASSERT_EQ(scr_imd_open("film", -1, -1, 0, 0, -1, -1), 1);
    // Well outside the film's own area, so the 7 can reach the screen only if the back buffer is
    // shown.
    vid_fill_rect(demo_back_buffer, 100, 100, 110, 110, 7);
    scr_clean = 0;
    scr_imd_frames(0, 16, -1, -1, 0, 3);
    EXPECT_EQ(pixel_at(&vid_screen, 105, 105), 7);
    EXPECT_EQ(scr_clean, 1);
    EXPECT_EQ(pc::vga_state().dac[255][0], 63) << "faded to the animation's colours";
}

TEST_F(ImdScriptTest, FramesWithoutDataTakeTheCarry) {
    tools::ImdSpec s = tools::imd_test_spec(2, 0, 0, 8, 4, 3, ImdPacking::none, false, false, false);
    // Frames 1 and 2 carry no picture data; frame 0 keeps its own.
    s.frames[1] = {tools::ImdPart{true, 0, {}, {}, ImdPacking::none, false}};
    s.frames[2] = s.frames[1];
    file("GAP.IMD", tools::write_imd(s));
    ASSERT_EQ(scr_imd_open("gap", -1, -1, 0, 0, -1, -1), 1);
    scr_imd_frames(0, 1, -1, -1, -1, 2);
    scr_frame_carry = 50;
    scr_imd_frames(1, 1, -1, -1, -1, 2);
    // The frame's 30 ms are taken from the carry: 50 - 30 leaves 20.
    EXPECT_EQ(scr_frame_carry, 20);
    // With nothing carried over, the next empty frame has to wait its full time.
    scr_frame_carry = 0;
    tick_start();  // the millisecond clock, not the DOS clock's 55 ms steps
    const uint64_t t0 = pc::now_ps();
    scr_imd_frames(2, 1, -1, -1, -1, 2);
    const uint64_t waited = pc::now_ps() - t0;
    tick_stop();
    // 30 ms of the millisecond clock (its first tick may come early).
    EXPECT_GE(waited, 29'000'000'000ull);
    // The times are in picoseconds, so the bounds are 29 and 40 ms; a single 55 ms step would
    // exceed the upper one.
    EXPECT_LT(waited, 40'000'000'000ull);
}

TEST_F(ImdScriptTest, SequenceEntries) {
    uint8_t e[16] = {};
    e[2] = 0xFE;
    e[3] = 0xFF;  // -2: named
    e[9] = 0x00;
    e[10] = 1;    // first 1
    e[12] = 2;    // last 2
    e[14] = 0;
    e[15] = 255;
    file("TABLE.IMD", tools::write_imd(tools::imd_test_spec(4, 10, 10, 8, 4, 4, ImdPacking::none, true, true, false)));
    // First 1 to last 2 is a range of two frames, so count 3 wraps to offset 1 and shows frame 2;
    // current_frame then stands at 3.
    scr_imd_object_frame("table", e, 0, 3);  // 1 + 3 mod 2 = 2
    ASSERT_NE(scr_imd, nullptr);
    EXPECT_EQ(+scr_imd->current_frame, 3);
    // Last below first shows nothing.
    e[10] = 3;
    e[12] = 1;
    scr_imd_object_frame("table", e, 0, 0);
    // Still 3 from the call before: the object stays open and is not advanced.
    EXPECT_EQ(+scr_imd->current_frame, 3);
    // Number -1 releases.
    e[2] = e[3] = 0xFF;
    scr_imd_object_frame("table", e, 0, 0);
    EXPECT_EQ(scr_imd, nullptr);
}

}  // namespace
