// The scripts' video operations on scripts from our assembler: the CRT
// controller and attribute writes of the scroll animation and the scroll
// set, the mode operation with a virtual screen (and the one that does
// nothing), the page hold and flip, and the window that follows the mouse
// in the input wait of mode 20.
#include "exec_fixture.h"

#include "scriptplay/base/adlib.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/tests/video_fixture.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/video_ops.h"

#include "pc/core/bus.h"
#include "tools/scriptplay/gdr_writer.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

using sptest::ExecFixture;
using sptest::pixel_at;

class VideoOpsTest : public ExecFixture {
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
        display_mode = 20;
        vid_set_mode(20);
        pal_current = nullptr;
        memset(pic_slots, 0, sizeof pic_slots);
        split_rows = 0;
        split_line = 0;
        scroll_x = scroll_y = 0;
        scroll_enabled = 0;
        crtc_row_bytes = crtc_base = 0;
        page_hold = 0;
        page_shown = 0;
        scr_dirty_count = 0;
        scr_clean = 1;
        demo_screen_init();
        for (uint16_t p : {0x3D4, 0x3D5, 0x3C0, 0x3C8, 0x3C9}) pc::watch_port_writes(p);
        pc::clear_port_write_log();
    }
    void TearDown() override {
        demo_screen_free();
        for (uint16_t p : {0x3D4, 0x3D5, 0x3C0, 0x3C8, 0x3C9}) pc::watch_port_writes(p, false);
        ExecFixture::TearDown();
    }
    bool go(const std::string& code) {
        reset();
        if (!load(head("vars=40 elem=2") + "start:\nblock {\n" + code + "\n}\n")) return false;
        run();
        return true;
    }
    // The display starts and pannings written, in order: (start, pan).
    static std::vector<std::pair<int, int>> starts() {
        std::vector<std::pair<int, int>> out;
        int index = -1, high = 0, attr_index = -1;
        bool attr_value = false;
        for (const pc::PortWrite& w : pc::port_write_log()) {
            if (w.port == 0x3D4) index = w.value;
            else if (w.port == 0x3D5 && index == 0x0C) high = w.value;
            else if (w.port == 0x3D5 && index == 0x0D) out.push_back({high << 8 | w.value, -1});
            else if (w.port == 0x3C0) {
                if (!attr_value) attr_index = w.value;
                else if (attr_index == 0x33 && !out.empty()) out.back().second = w.value;
                attr_value = !attr_value;
            }
        }
        return out;
    }
};

TEST_F(VideoOpsTest, ScrollToShowsEachStepAndTheTarget) {
    struct Case {
        const char* label;
        const char* code;
        std::vector<std::pair<int, int>> want;  // 80 row bytes: start = y * 80 + x / 4, pan = 2 (x & 3)
        int16_t x, y;
    } cases[] = {
        {"(0, 0) to (7, 0) by 3: 3, then 7", "xop 129 0 ; 0 ; 7 ; 0 ; 3 ; 0", {{0, 6}, {1, 6}}, 7, 0},
        {"start equal to target: once", "xop 129 5 ; 2 ; 5 ; 2 ; 1 ; 1", {{161, 2}}, 5, 2},
        {"a step of 0 jumps to the target", "xop 129 0 ; 0 ; 9 ; 4 ; 0 ; 0", {{322, 2}}, 9, 4},
        {"a step pointing away still moves toward the target", "xop 129 8 ; 0 ; 0 ; 0 ; 4 ; 0", {{1, 0}, {0, 0}}, 0, 0},
        {"y by 5 while x is there", "xop 129 1 ; 0 ; 1 ; 10 ; 1 ; 5", {{400, 2}, {800, 2}}, 1, 10},
    };
    for (const Case& c : cases) {
        pc::clear_port_write_log();
        ASSERT_TRUE(go(c.code)) << c.label;
        EXPECT_EQ(starts(), c.want) << c.label;
        EXPECT_EQ(scroll_x, c.x) << c.label;
        EXPECT_EQ(scroll_y, c.y) << c.label;
    }
}

TEST_F(VideoOpsTest, ScrollSetAndItsToggle) {
    scroll_x = 12;
    scroll_y = 3;
    ASSERT_TRUE(go("xop 130 -1 ; 99"));
    EXPECT_EQ(scroll_enabled, 1);
    EXPECT_EQ(var(2), 12);
    EXPECT_EQ(var(3), 3);
    ASSERT_TRUE(go("assign v:2 = 0\nxop 130 -1 ; 0"));
    EXPECT_EQ(scroll_enabled, 0) << "toggled twice: as it was";
    EXPECT_EQ(var(2), 12);
    pc::clear_port_write_log();
    ASSERT_TRUE(go("xop 130 40 ; 1"));
    EXPECT_EQ(scroll_x, 40);
    EXPECT_EQ(scroll_y, 1);
    EXPECT_EQ(starts(), (std::vector<std::pair<int, int>>{{90, 0}}));
    // With music playing from the timer: the same writes, interrupts kept
    // on while waiting for the retrace.
    music_state = 2;
    pc::clear_port_write_log();
    ASSERT_TRUE(go("xop 130 41 ; 1"));
    music_state = 0;
    EXPECT_EQ(starts(), (std::vector<std::pair<int, int>>{{90, 2}}));
}

TEST_F(VideoOpsTest, VideoModeWithAVirtualScreen) {
    // The same mode with width -1: nothing at all, not even the palette.
    ASSERT_TRUE(go("xop 128 20 -1 ; -1"));
    EXPECT_TRUE(pc::port_write_log().empty());
    // A width above 960 is 960; the height what 64 KB a plane holds.
    ASSERT_TRUE(go("xop 128 20 1200 ; 400"));
    EXPECT_EQ(vid_screen.width, 960);
    EXPECT_EQ(vid_screen.height, 65536 / 240);
    EXPECT_EQ(scroll_enabled, 1);
    EXPECT_EQ(crtc_row_bytes, 240);
    EXPECT_EQ(var(15), 20);
    EXPECT_EQ(pic256_on, 1);
    bool offset = false;
    int index = -1;
    for (const pc::PortWrite& w : pc::port_write_log()) {
        if (w.port == 0x3D4) index = w.value;
        if (w.port == 0x3D5 && index == 0x13) offset = w.value == 120;
    }
    EXPECT_TRUE(offset) << "CRTC 13h = row bytes / 2";
    // Back to 320 wide: the row bytes cleared again.
    ASSERT_TRUE(go("xop 128 19 -1 ; -1"));
    EXPECT_EQ(crtc_row_bytes, 0);
    EXPECT_EQ(vid_screen.width, 320);
    EXPECT_EQ(display_mode, 19);
}

TEST_F(VideoOpsTest, VideoModeWithASplit) {
    // 640 wide with a 40-row split: line compare (200 - 40) doubled in
    // mode 20, bit 8 in CRTC 07h; the display starts 40 rows down.
    ASSERT_TRUE(go("xop 128 10260 640 ; 200"));
    EXPECT_EQ(split_line, 160);
    ASSERT_NE(demo_split[0], nullptr);
    int index = -1, line = -1, overflow = -1;
    for (const pc::PortWrite& w : pc::port_write_log()) {
        if (w.port == 0x3D4) index = w.value;
        if (w.port == 0x3D5 && index == 0x18) line = w.value;
        if (w.port == 0x3D5 && index == 0x07) overflow = w.value;
    }
    EXPECT_EQ(line, 320 & 0xFF);
    EXPECT_EQ(overflow & 0x10, 0x10);
    ASSERT_FALSE(starts().empty());
    EXPECT_EQ(starts().back(), (std::pair<int, int>{40 * 160, 0}));
    // A scroll while split shows the upper part from further down.
    pc::clear_port_write_log();
    ASSERT_TRUE(go("xop 130 8 ; 0"));
    EXPECT_EQ(starts(), (std::vector<std::pair<int, int>>{{40 * 160 + 8 / 4, 0}}));
}

TEST_F(VideoOpsTest, PageFlipRightAfterHoldCopiesTheScreenToTheBackBuffer) {
    display_mode = 19;
    vid_set_mode(19);
    demo_screen_free();
    demo_screen_init();
    Surface* back = demo_back_buffer;
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, &vid_screen);
    vid_fill_rect(&vid_screen, 10, 10, 20, 20, 9);
    vid_clear_surface(back);
    ASSERT_TRUE(go("xop 135\nxop 136"));
    EXPECT_EQ(pixel_at(back, 15, 15), 9);
    EXPECT_EQ(pixel_at(back, 5, 5), 0);
    EXPECT_EQ(page_hold, 0);
    ASSERT_TRUE(go("xop 135"));
    EXPECT_EQ(page_hold, 1);
    EXPECT_EQ(page_shown, vid_screen.pixels.off);
}

TEST_F(VideoOpsTest, TheWindowFollowsTheMouseOverAWideScreen) {
    ASSERT_TRUE(go("xop 128 20 640 ; 200"));
    ASSERT_EQ(vid_screen.width, 640);
    cur_frame_width = 16;
    cur_frame_height = 16;
    struct Case {
        const char* label;
        uint8_t enabled;
        int16_t start, mouse;
        int16_t want_start, want_mouse;
    } cases[] = {
        // Past the right edge by d = 330 + 16 - 320 = 26: start + 26 - 13,
        // mouse - 13.
        {"past the right edge", 1, 0, 330, 13, 317},
        {"before the start: d = -20", 1, 100, 80, 90, 90},
        {"inside the window: nothing", 1, 50, 200, 50, 200},
        {"at most the screen's end: d = 320 - 310", 1, 310, 630, 315, 625},
        {"without scrolling the mouse is held inside", 0, 0, 330, 0, 304},
    };
    for (const Case& c : cases) {
        scroll_enabled = c.enabled;
        scroll_x = c.start;
        scroll_y = 0;
        hot_mouse_x = c.mouse;
        hot_mouse_y = 50;
        hot_wait_scroll();
        EXPECT_EQ(scroll_x, c.want_start) << c.label;
        EXPECT_EQ(hot_mouse_x, c.want_mouse) << c.label;
    }
}

}  // namespace
