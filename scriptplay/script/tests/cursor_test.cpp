// The cursor: its sheet and shapes from FE 7, FE 8, FE 9 and 30-3F, the
// shape the hot spots choose, its animation, and what it leaves on the
// screen and the back buffer of a 320 x 200 screen in 256 colours.
#include "exec_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/tests/video_fixture.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/hotspot.h"
#include "tools/scriptplay/gdr_writer.h"

#include <cstring>

namespace {

using sptest::ExecFixture;
using sptest::pixel_at;

// Every test starts from the same picture: screen and back buffer filled with colour 7, a sheet of
// two 16 x 16 frames in colours 1 and 2, the mouse at (100, 50) and no cursor drawn. The state is
// all global, so SetUp sets it and TearDown frees and clears it for the next test.
class CursorTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_clip_on = 1;
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
        gdr_set_line_routine();
        display_mode = 19;
        vid_set_mode(19);
        colour_count = 256;
        memset(pic_slots, 0, sizeof pic_slots);
        // This slot points at the global screen surface, which the fixture doesn't own; TearDown
        // therefore frees the back buffer and not this one.
        pic_slots[PIC_SCREEN] = &vid_screen;
        pic_slots[PIC_BACK] = vid_surface_create(19, 320, 200, 0);
        vid_clear_surface(pic_slots[PIC_BACK]);
        // Colour 7 is neither a cleared pixel (0) nor a frame colour (1, 2), so a pixel that reads
        // 7 again was really restored.
        vid_fill_rect(pic_slots[PIC_BACK], 0, 0, 319, 199, 7);
        vid_fill_rect(&vid_screen, 0, 0, 319, 199, 7);
        demo_cursor_sheet = vid_surface_create(19, 32, 16, VID_WITH_MASK);
        demo_cursor_back = vid_surface_create(19, 16, 16, 0);
        // The slot and demo_cursor_sheet share one surface with one free. A test that swaps the
        // sheet has to set both, or the slot keeps a freed pointer.
        pic_slots[PIC_CURSOR] = demo_cursor_sheet;
        // Frame 0 colour 1, frame 1 colour 2.
        vid_fill_rect(demo_cursor_sheet, 0, 0, 15, 15, 1);
        vid_fill_rect(demo_cursor_sheet, 16, 0, 31, 15, 2);
        hot_table = static_cast<uint8_t*>(ram_alloc(HOT_TABLE_BYTES));
        hot_table_clear();
        // The animation and busy cursor tests never set the mouse themselves and read the screen
        // at this point.
        hot_input_reset(100, 50);
        cur_reset();
        cur_kind = -1;
        cur_transparent = 0;
        // -1 means no base variable, so the hot point is (0, 0) and the frame's top left corner
        // lands on the mouse position.
        cur_hot_var[0] = cur_hot_var[1] = -1;
        scr_dirty_count = 0;
        scr_clean = 1;
        scroll_x = scroll_y = 0;
        split_line = 0;
        input_device = 0;
    }
    void TearDown() override {
        cur_kind = -1;
        ram_free(hot_table);
        hot_table = nullptr;
        vid_surface_free(pic_slots[PIC_BACK]);
        // FE 7 may have replaced both surfaces during the test, so the current pointers are freed,
        // not those made in SetUp.
        if (demo_cursor_sheet) vid_surface_free(demo_cursor_sheet);
        if (demo_cursor_back) vid_surface_free(demo_cursor_back);
        demo_cursor_sheet = demo_cursor_back = nullptr;
        memset(pic_slots, 0, sizeof pic_slots);
        cur_hot_var[0] = cur_hot_var[1] = -1;
        ExecFixture::TearDown();
    }
    // Builds and runs a script of one block. Text in before goes ahead of the start label, where
    // resources belong. False means only that the script didn't load; what the run did is left to
    // the caller's checks.
    bool go(const std::string& code, const std::string& before = "", const std::string& header = "vars=40 elem=2") {
        reset();
        if (!load(head(header) + before + "start:\nblock {\n" + code + "\n}\n")) return false;
        run();
        return true;
    }
    static uint8_t screen(int x, int y) { return pixel_at(&vid_screen, x, y); }
    static uint8_t back(int x, int y) { return pixel_at(pic_slots[PIC_BACK], x, y); }
};

TEST_F(CursorTest, SheetsFromFe7) {
    // The sheet width is frames times frame width. Count 130 is 128 + 2: opaque, 2 frames, 2 x 16
    // = 32. An 8 x 4 frame with count 1 is raised to 16 x 16 and 2 frames, again 32. At level 3
    // the sizes double: 2 x 32 = 64.
    struct Case {
        const char* label;
        const char* header;
        int w, h, count;
        int16_t frame_w, frame_h, sheet_w;
        uint8_t transparent;
    } cases[] = {
        {"count 130: opaque, 2 frames", "vars=40 elem=2", 16, 16, 130, 16, 16, 32, 0},
        {"count 3: transparent, 3 frames", "vars=40 elem=2", 20, 24, 3, 20, 24, 60, 1},
        {"small sizes and count raised", "vars=40 elem=2", 8, 4, 1, 16, 16, 32, 1},
        {"level 3: screen units", "vars=40 elem=2 level=3", 16, 16, 2, 32, 32, 64, 1},
    };
    for (const Case& c : cases) {
        // The fields are delay, last, first. Shape 7 is defined beforehand so that its
        // CUR_UNDEFINED afterwards proves that a new sheet clears the shapes; shape 1 alone is
        // checked to come back defined.
        cur_shapes[7] = {3, 2, 1};
        ASSERT_TRUE(go("op FE byte 7 ; ref v:4 ; ref v:6 ; word " + std::to_string(c.w) + " ; word " +
                           std::to_string(c.h) + " ; word " + std::to_string(c.count),
                       "", c.header));
        ASSERT_NE(pic_slots[PIC_CURSOR], nullptr) << c.label;
        EXPECT_EQ(pic_slots[PIC_CURSOR], demo_cursor_sheet) << c.label;
        EXPECT_EQ(cur_frame_width, c.frame_w) << c.label;
        EXPECT_EQ(cur_frame_height, c.frame_h) << c.label;
        EXPECT_EQ(demo_cursor_sheet->width, c.sheet_w) << c.label;
        EXPECT_EQ(demo_cursor_sheet->height, c.frame_h) << c.label;
        EXPECT_NE(demo_cursor_sheet->planes & VID_MASK_PLANE, 0) << c.label;
        EXPECT_EQ(demo_cursor_back->width, c.frame_w) << c.label;
        EXPECT_EQ(cur_transparent, c.transparent) << c.label;
        EXPECT_EQ(cur_hot_var[0], 4) << c.label;
        EXPECT_EQ(cur_hot_var[1], 6) << c.label;
        EXPECT_EQ(cur_shapes[7].first, CUR_UNDEFINED) << c.label;
        EXPECT_EQ(cur_shapes[1].first, 0) << c.label;
    }
    // The same size again keeps the sheet.
    ASSERT_TRUE(go("op FE byte 7 ; ref v:4 ; ref v:6 ; word 16 ; word 16 ; word 2"));
    // The loop ended on 32 x 32 frames, so the call above made a new sheet; the next call repeats
    // its size and count and changes only the first base variable.
    Surface* const kept = demo_cursor_sheet;
    cur_shapes[7] = {3, 2, 1};
    ASSERT_TRUE(go("op FE byte 7 ; ref v:8 ; ref v:6 ; word 16 ; word 16 ; word 2"));
    EXPECT_EQ(cur_hot_var[0], 8) << "the bases are always taken";
    EXPECT_EQ(demo_cursor_sheet, kept);
    EXPECT_EQ(cur_shapes[7].first, 1) << "nothing else happens";
}

TEST_F(CursorTest, ShapesFromFe8Fe9And30) {
    // Just the low byte of each word counts: 0x101, 0x103 and 0x205 give first 1, last 3 and delay
    // 5. FE 9 undefines shape 1 before operation 30 loads resource 0 into frame 1, so the order of
    // these lines matters to the checks on shape 1.
    ASSERT_TRUE(go("op FE byte 8 ; 7 ; word 0x101 ; word 0x103 ; word 0x205\n"
                   "op FE byte 8 ; 40 ; word 1 ; word 1 ; word 1\n"
                   "op FE byte 8 ; -1 ; word 1 ; word 1 ; word 1\n"
                   "op FE byte 9 ; 1\n"
                   "op FE byte 9 ; 99\n"
                   "op 30 word 0 ; byte 1\n"
                   "op 30 word 5 ; byte 2\n",
                   "res pixels 3456 3456 3456\n"));
    EXPECT_EQ(cur_shapes[7].first, 1);
    EXPECT_EQ(cur_shapes[7].last, 3);
    EXPECT_EQ(cur_shapes[7].delay, 5);
    EXPECT_EQ(cur_shapes[1].first, 0) << "30 on frame 1 defines shape 1 again after FE 9";
    EXPECT_EQ(cur_shapes[2].first, CUR_UNDEFINED) << "a missing resource draws nothing";
    EXPECT_EQ(cur_shapes[0].first, CUR_UNDEFINED);
    // The picture in frame 1 at (16, 0), the rest of the frame cleared.
    EXPECT_EQ(pixel_at(demo_cursor_sheet, 16, 0), 3);
    // The picture is 4 x 3 pixels with rows 3, 4, 5, 6, so its last pixel falls at 16 + 3 = 19 in
    // row 2. Column 20 held colour 2 before and must now be 0.
    EXPECT_EQ(pixel_at(demo_cursor_sheet, 19, 2), 6);
    EXPECT_EQ(pixel_at(demo_cursor_sheet, 20, 0), 0);
    EXPECT_EQ(pixel_at(demo_cursor_sheet, 31, 15), 0);
    EXPECT_EQ(pixel_at(demo_cursor_sheet, 15, 15), 1) << "frame 0 untouched";
}

TEST_F(CursorTest, TheHotSpotsChooseTheShape) {
    vid_surface_free(demo_cursor_sheet);
    // Ten frames of 16 pixels, so even shape 9 (columns 144 to 159) has a place on the sheet and
    // is refused only because it is undefined.
    demo_cursor_sheet = vid_surface_create(19, 160, 16, VID_WITH_MASK);
    pic_slots[PIC_CURSOR] = demo_cursor_sheet;
    cur_shapes[0] = {0, 0, 0};
    cur_shapes[3] = {0, 0, 0};
    cur_shapes[5] = {0, 0, 0};
    // The top four bits of the sixth argument name the entry's own shape: 0x5001 gives 5 and
    // 0x9001 gives 9.
    hot_add(0xA001, 0, 0, 9, 9, 0x5001, 1, 0, 0);   // its own shape 5
    hot_add(0xA002, 20, 0, 29, 9, 0x0004, 1, 0, 0); // a text field
    // This entry and the next cover the same box, so at x 45 the search has to go on past the
    // first match to reach shape 1.
    hot_add(0xA003, 40, 0, 49, 9, 0x0011, 1, 0, 0); // right only: passed over
    hot_add(0xA004, 40, 0, 49, 9, 0x0001, 1, 0, 0); // under it, left
    hot_add(0xA005, 60, 0, 69, 9, 0x0111, 1, 0, 0); // disabled
    hot_add(0xA006, 80, 0, 89, 9, 0x9001, 1, 0, 0); // shape 9, undefined
    struct Case {
        const char* label;
        int16_t x;
        int16_t shape;
    } cases[] = {
        {"the entry's shape", 5, 5},       {"a text field", 25, 3}, {"the right-only entry passed over", 45, 1},
        {"a disabled entry", 65, 0},       {"no entry", 200, 0},    {"an undefined shape gives shape 1", 85, 1},
    };
    for (const Case& c : cases) {
        hot_mouse_x = c.x;
        hot_mouse_y = 5;
        // -1 lets the entry under the mouse choose the shape; the other tests pass a shape number
        // to force one.
        hot_check(-1);
        EXPECT_EQ(cur_kind, c.shape) << c.label;
    }
    // Over no entry the choice is shape 0, which falls back to shape 1; with both undefined
    // nothing is left to draw.
    cur_shapes[0].first = CUR_UNDEFINED;
    cur_shapes[1].first = CUR_UNDEFINED;
    hot_cursor_hide();
    hot_mouse_x = 200;
    hot_check(-1);
    EXPECT_EQ(cur_kind, -1) << "shape 1 undefined too: no cursor";
}

TEST_F(CursorTest, DrawnOnTheScreenAndTakenOff) {
    hot_mouse_x = 100;
    hot_mouse_y = 50;
    hot_check(1);
    EXPECT_EQ(cur_kind, 1);
    // Shape 1 without delay shows frame 1 (colour 2), opaque.
    EXPECT_EQ(screen(100, 50), 2);
    // A 16 x 16 frame at (100, 50) ends at (115, 65), so column 116 is the first one outside it.
    EXPECT_EQ(screen(115, 65), 2);
    EXPECT_EQ(screen(116, 50), 7);
    EXPECT_EQ(back(100, 50), 7) << "the back buffer is put back";
    hot_mouse_x = 130;
    hot_check(1);
    EXPECT_EQ(screen(100, 50), 7) << "the old place restored";
    EXPECT_EQ(screen(130, 50), 2);
    hot_cursor_hide();
    EXPECT_EQ(cur_kind, -1);
    EXPECT_EQ(screen(130, 50), 7);

    // Held inside the back buffer.
    hot_mouse_x = 400;
    hot_mouse_y = 300;
    hot_check(1);
    // The limits are 319 - 8 = 311 and 199 - 3 = 196. A 16 pixel frame there runs past both edges,
    // so this also exercises drawing a cursor that is partly outside.
    EXPECT_EQ(hot_mouse_x, 311);
    EXPECT_EQ(hot_mouse_y, 196);
    EXPECT_EQ(cur_drawn_x, 311);
    hot_cursor_hide();

    // The hot point from the base variables.
    ASSERT_TRUE(go(""));
    cur_hot_var[0] = 10;
    cur_hot_var[1] = 20;
    // The shape number is added to each base: shape 1 reads variables 11 and 21, at 4 bytes each.
    // They hold the hot point (3, 5), so the frame is drawn at 100 - 3 = 97 and 50 - 5 = 45.
    expr_var_put(4 * 11, 4, 3);
    expr_var_put(4 * 21, 4, 5);
    hot_mouse_x = 100;
    hot_mouse_y = 50;
    hot_check(1);
    EXPECT_EQ(cur_drawn_x, 97);
    EXPECT_EQ(cur_drawn_y, 45);
    hot_cursor_hide();

    // A frame past the sheet is not drawn (shape 5 shows frame 5).
    cur_shapes[5] = {0, 0, 0};
    // Frame 5 would start at column 80, but the sheet is 32 wide.
    hot_check(5);
    EXPECT_EQ(cur_kind, -1);
}

TEST_F(CursorTest, TheBackBufferAsTheScreen) {
    // Kept so that it can be put back at the end: TearDown frees whatever is in the back buffer
    // slot, which must not be the screen itself.
    Surface* const separate = pic_slots[PIC_BACK];
    pic_slots[PIC_BACK] = &vid_screen;
    hot_mouse_x = 10;
    hot_mouse_y = 10;
    hot_check(1);
    EXPECT_EQ(screen(10, 10), 2);
    hot_mouse_x = 40;
    hot_check(1);
    // With one surface in both roles there is no second copy of the picture, so the pixels under
    // the cursor must have been kept before it was drawn.
    EXPECT_EQ(screen(10, 10), 7);
    EXPECT_EQ(screen(40, 10), 2);
    hot_cursor_hide();
    EXPECT_EQ(screen(40, 10), 7);
    pic_slots[PIC_BACK] = separate;
}

TEST_F(CursorTest, AnimatedShapesStepEveryDelay) {
    vid_surface_free(demo_cursor_sheet);
    demo_cursor_sheet = vid_surface_create(19, 64, 16, VID_WITH_MASK);
    pic_slots[PIC_CURSOR] = demo_cursor_sheet;
    // Frame f gets colour 10 + f, so a screen pixel tells which frame is showing.
    for (int f = 0; f < 4; ++f) vid_fill_rect(demo_cursor_sheet, int16_t(16 * f), 0, int16_t(16 * f + 15), 15, int16_t(10 + f));
    cur_shapes[6] = {5, 3, 1};  // frames 1 to 3, every 50 ms
    // The clock must be running before the first check, since the frame steps depend on elapsed
    // time.
    tick_start();
    hot_check(6);
    EXPECT_EQ(cur_frame, 1);
    EXPECT_EQ(screen(100, 50), 11);
    std::vector<int> seen;
    for (int k = 0; k < 24; ++k) {
        tick_delay_ms(10);
        hot_check(6);
        seen.push_back(cur_frame);
    }
    tick_stop();
    // 240 ms in turns of 10: a step every fifth turn, in the order 1, 2,
    // 3, 1 (the phase is the clock's).
    int changes = 0;
    size_t last = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i] == seen[i - 1]) continue;
        // The first change only sets the starting point, because its distance from index 0 depends
        // on the phase. From the second on, the gap must be 5 turns.
        if (changes++) {
            EXPECT_EQ(i - last, 5u) << "step " << i;
        }
        last = i;
        EXPECT_EQ(seen[i], seen[i - 1] == 3 ? 1 : seen[i - 1] + 1) << "step " << i;
    }
    // With steps at indexes 4, 9, 14 and 19, the next would be 24, past the last index 23. The
    // frames go 1, 2, 3, 1, 2, which leaves colour 12 on the screen.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(screen(100, 50), 10 + seen.back());
}

TEST_F(CursorTest, TheBusyCursorGoesAtTheScreenUpdate) {
    cur_shapes[4] = {0, 0, 0};
    vid_surface_free(demo_cursor_sheet);
    // Five frames of 16, because the busy cursor is shape 4 and its frame takes columns 64 to 79.
    demo_cursor_sheet = vid_surface_create(19, 80, 16, VID_WITH_MASK);
    pic_slots[PIC_CURSOR] = demo_cursor_sheet;
    vid_fill_rect(demo_cursor_sheet, 64, 0, 79, 15, 4);
    cur_draw_busy();
    EXPECT_EQ(cur_kind, 4);
    EXPECT_EQ(screen(100, 50), 4);
    // The rectangle lies far from the cursor, so the 7 at (100, 50) comes from taking the cursor
    // off and not from copying this area.
    scr_dirty_add(0, 0, 1, 1);
    scr_screen_update();
    EXPECT_EQ(cur_kind, -1);
    EXPECT_EQ(screen(100, 50), 7);
    // The same update with shape 1 showing: only the busy shape is removed by it.
    hot_check(1);
    scr_dirty_add(0, 0, 1, 1);
    scr_screen_update();
    EXPECT_EQ(cur_kind, 1) << "another shape stays";
}

}  // namespace
