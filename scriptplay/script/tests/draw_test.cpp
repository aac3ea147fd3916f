// The drawing operations in-process: a draw record in, the pixels of the
// slots and the dirty list out. The edge cases of the operations (straight
// lines and frames of half-resolution scripts, banded slots, transparent
// boxes, a full dirty list, slot 101, glyph lists), a width-table font's
// word placing, the rounding and merging of dirty rectangles, the band
// heights of tall slots, the saved rectangles with their 8-pixel groups,
// and what bad slot numbers, short pictures, sheet fonts and missing text
// tables do.
#include "scriptplay/base/tests/video_fixture.h"

#include "scriptplay/base/fonts.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"
#include "tools/scriptplay/script_font_writer.h"

#include <cstring>
#include <vector>

namespace {

using sptest::pixel_at;
using sptest::VideoTest;

class DrawTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        set_mode(19);
        gdr_load(13);
        memset(pic_slots, 0, sizeof pic_slots);
        memset(pic_bands, 0, sizeof pic_bands);
        memset(pic_band_height, 0, sizeof pic_band_height);
        pic_slots[PIC_SCREEN] = &vid_screen;
        pic_slots[PIC_BACK] = vid_surface_create(19, 320, 200, 0);
        vid_clear_surface(pic_slots[PIC_BACK]);
        reset_state();
    }
    void TearDown() override {
        for (int16_t n = 0; n < PIC_SLOTS; ++n)
            if (n != PIC_SCREEN && n != PIC_BACK) pic_slot_free(n);
        vid_surface_free(pic_slots[PIC_BACK]);
        memset(pic_slots, 0, sizeof pic_slots);
        for (FontInfo*& f : font_slots) {
            if (f) fnt_free(f);
            f = nullptr;
        }
        tot_texts = nullptr;
        tot_texts_size = 0;
        VideoTest::TearDown();
    }
    static void reset_state() {
        draw_rec = DrawRecord{};
        scr_dirty_count = 0;
        scr_clean = 1;
        scr_rects_held = 0;
        split_line = 0;
        scr_flags = 0;
        scroll_x = scroll_y = 0;
        draw_origin_x = draw_origin_y = 0;
        leave_flag = 0;
        tot_format_level = 2;
        memset(xop_sheet_fonts, 255, sizeof xop_sheet_fonts);
        display_mode = 19;
    }
    static Surface* back() { return pic_slots[PIC_BACK]; }
    // Rows of a slot's region as digits ('.' for 0).
    static std::string area(int16_t n, int x0, int y0, int w, int h) {
        std::string out;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                int16_t row = 0;
                Surface* s = pic_slot_band(n, int16_t(y), &row);
                uint8_t c = pixel_at(s, x, row);
                out += c == 0 ? '.' : "0123456789ABCDEF"[c & 15];
            }
            out += '\n';
        }
        return out;
    }
    static int count(int16_t n, int w, int h, uint8_t colour) {
        int k = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int16_t row = 0;
                Surface* s = pic_slot_band(n, int16_t(y), &row);
                k += pixel_at(s, x, row) == colour;
            }
        return k;
    }
    static std::string dirty() {
        std::string out;
        for (int i = 0; i < scr_dirty_count; ++i)
            out += "(" + std::to_string(scr_dirty_left[i]) + "," + std::to_string(scr_dirty_top[i]) + ")-(" +
                   std::to_string(scr_dirty_right[i]) + "," + std::to_string(scr_dirty_bottom[i]) + ")";
        return out;
    }
    static void rect(int16_t op, int16_t dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
        draw_rec.dest = dest;
        draw_rec.dest_x = x1;
        draw_rec.dest_y = y1;
        draw_rec.width = x2;
        draw_rec.height = y2;
        draw_rec.colour = colour;
        draw_rec.back_colour = colour;
        draw_op(op);
    }
};

TEST_F(DrawTest, TheEdgeCasesOfTheOperations) {
    struct Case {
        const char* label;
        int16_t level, op, x1, y1, x2, y2, colour;
        int x0, y0, w, h;  // the area looked at
        const char* pixels;
        const char* dirty;
    } cases[] = {
        {"a half-resolution vertical line: a filled rectangle 2 pixels wide", 3, DRAW_LINE, 1, 1, 1, 2, 5, 0, 0, 5, 7,
         ".....\n.....\n..55.\n..55.\n..55.\n..55.\n.....\n", "(0,2)-(15,5)"},
        {"a half-resolution horizontal line", 3, DRAW_LINE, 0, 1, 2, 1, 6, 0, 1, 7, 3, ".......\n666666.\n666666.\n",
         "(0,2)-(15,3)"},
        {"a half-resolution frame (0,0)-(9,9) covers (0,0)-(19,19)", 3, DRAW_FRAME, 0, 0, 9, 9, 7, 16, 16, 5, 5,
         "..77.\n..77.\n7777.\n7777.\n.....\n", "(0,0)-(31,19)"},
        {"a frame in screen pixels", 2, DRAW_FRAME, 1, 1, 3, 3, 2, 0, 0, 5, 5, ".....\n.222.\n.2.2.\n.222.\n.....\n",
         "(0,1)-(15,3)"},
        {"a box of colour 16 draws nothing but is dirty", 2, DRAW_BOX, 2, 2, 5, 5, 16, 0, 0, 7, 7,
         ".......\n.......\n.......\n.......\n.......\n.......\n.......\n", "(0,2)-(15,5)"},
        {"a box of colour 3", 2, DRAW_BOX, 1, 0, 2, 1, 3, 0, 0, 4, 2, ".33.\n.33.\n", "(0,0)-(15,1)"},
        {"slot 101 is the back buffer", 2, DRAW_RECT, 0, 0, 1, 0, 4, 0, 0, 3, 1, "44.\n", "(0,0)-(15,0)"},
    };
    for (const Case& c : cases) {
        reset_state();
        vid_clear_surface(back());
        tot_format_level = c.level;
        rect(c.op, c.label[0] == 's' ? 101 : PIC_BACK, c.x1, c.y1, c.x2, c.y2, c.colour);
        EXPECT_EQ(area(PIC_BACK, c.x0, c.y0, c.w, c.h), c.pixels) << c.label;
        EXPECT_EQ(dirty(), c.dirty) << c.label;
    }
}

TEST_F(DrawTest, BothBlitsListTheirDestinationOnTheBackBuffer) {
    // Operation 10 is the update pass's blit: in screen-pixel scripts it
    // stays 10, and what it changes must still reach the screen.
    struct Case {
        int16_t level, op;
        const char* pixels;  // the back buffer's (0,0)-(7,3)
        const char* dirty;
    } cases[] = {
        {2, DRAW_BLIT, "........\n..55....\n..55....\n........\n", "(0,1)-(15,2)"},
        {2, DRAW_BLIT_TOO, "........\n..55....\n..55....\n........\n", "(0,1)-(15,2)"},
        {3, DRAW_BLIT, "........\n........\n....5555\n....5555\n", "(0,2)-(15,5)"},
        {3, DRAW_BLIT_TOO, "........\n........\n....5555\n....5555\n", "(0,2)-(15,5)"},
    };
    pic_slot_new(3, 19, 8, 8, 0);
    vid_fill_rect(pic_slots[3], 0, 0, 7, 7, 5);
    for (const Case& c : cases) {
        reset_state();
        vid_clear_surface(back());
        tot_format_level = c.level;
        draw_rec.source = 3;
        draw_rec.dest = PIC_BACK;
        draw_rec.source_x = draw_rec.source_y = 0;
        draw_rec.width = draw_rec.height = 2;
        draw_rec.dest_x = 2;
        draw_rec.dest_y = 1;
        draw_op(c.op);
        EXPECT_EQ(area(PIC_BACK, 0, 0, 8, 4), c.pixels) << c.level << " " << c.op;
        EXPECT_EQ(dirty(), c.dirty) << c.level << " " << c.op;
        EXPECT_EQ(scr_clean, 0) << c.level << " " << c.op;
    }
    // Onto another slot nothing is listed.
    reset_state();
    draw_rec.source = 3;
    draw_rec.dest = 4;
    pic_slot_new(4, 19, 8, 8, 0);
    draw_rec.width = draw_rec.height = 2;
    draw_op(DRAW_BLIT_TOO);
    EXPECT_EQ(scr_dirty_count, 0);
}

TEST_F(DrawTest, SlotsLinesCirclesAndTheOrigin) {
    // A sloping half-resolution line fills 2 x 2 blocks row by row.
    tot_format_level = 3;
    rect(DRAW_LINE, PIC_BACK, 0, 0, 4, 2, 9);
    EXPECT_EQ(area(PIC_BACK, 0, 0, 11, 6),
              "99.........\n99.........\n..9999.....\n..9999.....\n......9999.\n......9999.\n");
    // A circle's dirty rectangle reaches the radius on each side.
    reset_state();
    draw_rec.dest = PIC_BACK;
    draw_rec.dest_x = 50;
    draw_rec.dest_y = 50;
    draw_rec.width = 10;
    draw_rec.colour = 1;
    draw_op(DRAW_CIRCLE);
    EXPECT_EQ(dirty(), "(32,40)-(63,60)");
    EXPECT_EQ(pixel_at(back(), 60, 50), 1);
    EXPECT_EQ(pixel_at(back(), 50, 50), 0);
    // With flags bit 4 the origin moves back-buffer positions, and comes
    // off again afterwards; bit 4 of the operation leaves it out.
    reset_state();
    vid_clear_surface(back());
    scr_flags = 0x10;
    draw_origin_x = 10;
    draw_origin_y = 20;
    rect(DRAW_RECT, PIC_BACK, 0, 0, 1, 1, 2);
    EXPECT_EQ(pixel_at(back(), 10, 20), 2);
    EXPECT_EQ(pixel_at(back(), 0, 0), 0);
    EXPECT_EQ(draw_rec.dest_x, 0);
    EXPECT_EQ(draw_rec.width, 1);
    rect(DRAW_RECT | DRAW_NO_ORIGIN, PIC_BACK, 0, 0, 1, 1, 3);
    EXPECT_EQ(pixel_at(back(), 0, 0), 3);
    // Slot numbers outside the table after the mapping, and empty slots,
    // draw nothing and list nothing.
    reset_state();
    for (int16_t n : {int16_t(-1), int16_t(50), int16_t(99), int16_t(130), int16_t(5)}) {
        rect(DRAW_RECT, n, 0, 0, 3, 3, 1);
        draw_rec.source = n;
        draw_rec.dest = PIC_BACK;
        draw_op(DRAW_BLIT);
    }
    EXPECT_EQ(scr_dirty_count, 1) << "only the blits onto the back buffer are listed";
}

TEST_F(DrawTest, BandedSlots) {
    // 640 x 400 in 16 colours and 320 x 400 in 256: bands of 202 rows and
    // the rest.
    struct Case {
        int16_t mode, width, height, flags;
        int16_t band;
        int bands;
    } cases[] = {
        {16, 640, 400, 0, 202, 2},
        {19, 320, 400, 0, 202, 2},
        {19, 320, 200, 0, 200, 1},
        {13, 320, 400, 1, 324, 2},
        {19, 320, 600, 0, 202, 3},
    };
    for (const Case& c : cases) {
        pic_slot_new(3, c.mode, c.width, c.height, c.flags);
        EXPECT_EQ(pic_band_height[3], c.band) << c.mode << " " << c.width;
        int n = pic_slots[3] ? 1 : 0;
        for (Surface* s : pic_bands[3]) n += s != nullptr;
        EXPECT_EQ(n, c.bands) << c.mode << " " << c.width;
        pic_slot_free(3);
        EXPECT_EQ(pic_slots[3], nullptr);
    }
    // A slot that would need five bands stays empty.
    pic_slot_new(4, 19, 320, 1100, 0);
    EXPECT_EQ(pic_slots[4], nullptr);

    // A filled rectangle below the first band fills its own rows only; a
    // rectangle across the boundary fills both bands' rows.
    pic_slot_new(2, 19, 320, 400, 0);
    ASSERT_EQ(pic_band_height[2], 202);
    draw_rec.dest = 2;
    draw_rec.dest_x = 0;
    draw_rec.dest_y = 250;
    draw_rec.width = 10;
    draw_rec.height = 10;
    draw_rec.back_colour = 7;
    draw_op(DRAW_FILL);
    EXPECT_EQ(count(2, 320, 400, 7), 100);
    EXPECT_EQ(pixel_at(pic_bands[2][0], 0, 48), 7);
    EXPECT_EQ(pixel_at(pic_slots[2], 0, 48), 0);
    draw_rec.dest_y = 198;
    draw_rec.back_colour = 5;
    draw_op(DRAW_FILL);
    EXPECT_EQ(area(2, 0, 197, 1, 10), ".\n5\n5\n5\n5\n5\n5\n5\n5\n5\n");
    // Copied back to the back buffer from across the boundary, row for row.
    draw_rec.source = 2;
    draw_rec.dest = PIC_BACK;
    draw_rec.source_x = 0;
    draw_rec.source_y = 196;
    draw_rec.width = 2;
    draw_rec.height = 10;
    draw_rec.dest_x = 100;
    draw_rec.dest_y = 10;
    draw_op(DRAW_BLIT);
    EXPECT_EQ(area(PIC_BACK, 100, 10, 2, 10), area(2, 0, 196, 2, 10));
    // And a back-buffer rectangle into the slot across the boundary.
    vid_fill_rect(back(), 0, 0, 3, 3, 9);
    draw_rec.source = PIC_BACK;
    draw_rec.dest = 2;
    draw_rec.source_x = 0;
    draw_rec.source_y = 0;
    draw_rec.width = 4;
    draw_rec.height = 4;
    draw_rec.dest_x = 50;
    draw_rec.dest_y = 200;
    draw_op(DRAW_BLIT);
    EXPECT_EQ(area(2, 50, 199, 4, 6), "....\n9999\n9999\n9999\n9999\n....\n");
}

TEST_F(DrawTest, EveryBandedSlotActsAsOneTallSurface) {
    // Slot 22 behind the objects and the saved rectangles are made as
    // tall as a 640 x 400 screen too: their lower rows are in band 1.
    for (int16_t n : {int16_t(2), int16_t(PIC_OBJECTS), int16_t(31)}) {
        reset_state();
        vid_clear_surface(back());
        pic_slot_new(n, 19, 320, 400, 0);
        ASSERT_EQ(pic_band_height[n], 202) << n;
        ASSERT_NE(pic_bands[n][0], nullptr) << n;
        draw_rec.dest = n;
        draw_rec.dest_x = 0;
        draw_rec.dest_y = 200;
        draw_rec.width = 3;
        draw_rec.height = 6;
        draw_rec.back_colour = 5;
        draw_op(DRAW_FILL);
        EXPECT_EQ(pixel_at(pic_bands[n][0], 0, 3), 5) << n << ": row 205 in band 1";
        draw_rec.source = n;
        draw_rec.dest = PIC_BACK;
        draw_rec.source_x = 0;
        draw_rec.source_y = 198;
        draw_rec.width = 4;
        draw_rec.height = 10;
        draw_rec.dest_x = 20;
        draw_rec.dest_y = 10;
        draw_op(DRAW_BLIT);
        EXPECT_EQ(area(PIC_BACK, 20, 10, 4, 10), "....\n....\n555.\n555.\n555.\n555.\n555.\n555.\n....\n....\n")
            << n;
        pic_slot_free(n);
    }
}

TEST_F(DrawTest, TheDirtyList) {
    struct Case {
        const char* label;
        int16_t mode;
        std::vector<std::vector<int16_t>> rects;
        const char* list;
    } cases[] = {
        {"8 pixels in mode 5", 5, {{3, 0, 9, 0}}, "(0,0)-(15,0)"},
        {"8 pixels in mode 5, inside one group", 5, {{9, 1, 10, 1}}, "(8,1)-(15,1)"},
        {"none in mode 57", 57, {{3, 0, 9, 0}}, "(3,0)-(9,0)"},
        {"16 in mode 16", 16, {{3, 0, 17, 0}}, "(0,0)-(31,0)"},
        {"16 in mode 19", 19, {{17, 0, 18, 0}}, "(16,0)-(31,0)"},
        {"corners in either order", 57, {{9, 8, 3, 2}}, "(3,2)-(9,8)"},
        {"clamped to the back buffer", 57, {{-5, -5, 400, 300}}, "(0,0)-(319,199)"},
        {"wholly outside: nothing", 57, {{320, 0, 400, 10}, {0, -9, 10, -1}}, ""},
        {"two overlapping rectangles merge", 57, {{10, 10, 20, 20}, {15, 15, 40, 30}}, "(10,10)-(40,30)"},
        {"one starting inside another's rows merges", 57, {{10, 10, 20, 20}, {0, 20, 5, 25}}, "(0,10)-(20,25)"},
        {"sorted by top", 57, {{0, 50, 1, 60}, {0, 10, 1, 20}, {0, 30, 1, 40}}, "(0,10)-(1,20)(0,30)-(1,40)(0,50)-(1,60)"},
        {"a merged entry is not merged again", 57, {{0, 10, 1, 20}, {0, 30, 1, 40}, {5, 5, 6, 35}},
         "(0,5)-(6,35)(0,30)-(1,40)"},
    };
    for (const Case& c : cases) {
        reset_state();
        display_mode = c.mode;
        for (auto& r : c.rects) scr_dirty_add(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(dirty(), c.list) << c.label;
        EXPECT_EQ(scr_clean, c.list[0] ? 0 : 1) << c.label;
    }
    // Flags bit 0: nothing listed.
    reset_state();
    scr_flags = 1;
    scr_dirty_add(0, 0, 5, 5);
    EXPECT_EQ(scr_dirty_count, 0);
    // A 31st rectangle turns the list into the whole back buffer.
    reset_state();
    display_mode = 57;
    for (int16_t i = 0; i < 31; ++i) scr_dirty_add(0, int16_t(6 * i), 0, int16_t(6 * i + 1));
    EXPECT_EQ(dirty(), "(0,0)-(319,199)");
}

TEST_F(DrawTest, TheUpdateCopiesTheDirtyRectangles) {
    vid_clear_surface(&vid_screen);
    vid_fill_rect(back(), 0, 0, 319, 199, 4);
    scr_dirty_add(16, 8, 20, 9);
    scroll_x = 0;
    scr_screen_update();
    EXPECT_EQ(pixel_at(&vid_screen, 16, 8), 4);
    EXPECT_EQ(pixel_at(&vid_screen, 31, 9), 4);
    EXPECT_EQ(pixel_at(&vid_screen, 32, 9), 0);
    EXPECT_EQ(pixel_at(&vid_screen, 16, 10), 0);
    EXPECT_EQ(scr_dirty_count, 0);
    EXPECT_EQ(scr_clean, 1);
    // Nothing while the executor leaves the script.
    scr_dirty_add(100, 100, 101, 101);
    leave_flag = 1;
    scr_screen_update();
    EXPECT_EQ(pixel_at(&vid_screen, 100, 100), 0);
    EXPECT_EQ(scr_dirty_count, 1);
    leave_flag = 0;
    // Held blank by the CGA table in modes 5 and 7.
    display_mode = 5;
    scr_cga_blank = 1;
    scr_screen_update();
    EXPECT_EQ(scr_dirty_count, 1);
    scr_cga_blank = 0;
    display_mode = 19;
    scr_screen_update();
    EXPECT_EQ(pixel_at(&vid_screen, 100, 100), 4);
}

TEST_F(DrawTest, SavedRectangles) {
    // A pattern on the back buffer saved from x 13 (the copy starts at 8),
    // the buffer cleared, the rectangle put back from column 13 mod 8.
    for (int16_t x = 0; x < 40; ++x) vid_fill_rect(back(), x, 0, x, 9, int16_t(1 + x % 15));
    EXPECT_EQ(scr_rect_push(13, 2, 10, 4), 1);
    ASSERT_NE(pic_slots[PIC_SAVED], nullptr);
    EXPECT_EQ(pic_slots[PIC_SAVED]->width, 16) << "8 to 23: two groups of 8";
    EXPECT_EQ(pixel_at(pic_slots[PIC_SAVED], 0, 0), 1 + 8 % 15);
    EXPECT_EQ(scr_rects_held, 1);
    vid_clear_surface(back());
    scr_dirty_count = 0;
    scr_rect_pop(1);
    EXPECT_EQ(scr_rects_held, 0);
    EXPECT_EQ(pic_slots[PIC_SAVED], nullptr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 13 && x < 23 && y >= 2 && y < 6;
            EXPECT_EQ(pixel_at(back(), x, y), inside ? 1 + x % 15 : 0) << x << "," << y;
        }
    EXPECT_EQ(dirty(), "(0,2)-(31,5)");
    // Half-resolution scripts give script units: doubled.
    tot_format_level = 3;
    EXPECT_EQ(scr_rect_push(5, 1, 3, 2), 1);
    EXPECT_EQ(scr_rects[0].x, 10);
    EXPECT_EQ(scr_rects[0].width, 6);
    scr_rect_pop(0);
    tot_format_level = 2;
    // Not while leaving (no slot made), and not past 20.
    leave_flag = 1;
    EXPECT_EQ(scr_rect_push(0, 0, 8, 8), 0);
    EXPECT_EQ(pic_slots[PIC_SAVED], nullptr);
    leave_flag = 0;
    for (int i = 0; i < SCR_RECTS; ++i) EXPECT_EQ(scr_rect_push(0, 0, 8, 8), 1);
    EXPECT_EQ(scr_rect_push(0, 0, 8, 8), 0);
    EXPECT_EQ(scr_rects_held, SCR_RECTS);
    // The level's count pops what it pushed.
    int16_t level = 20;
    int16_t* kept = scr_rect_count;
    scr_rect_count = &level;
    scr_rect_level_end();
    scr_rect_count = kept;
    EXPECT_EQ(scr_rects_held, 0);
    EXPECT_EQ(level, 0);
    for (int n = PIC_SAVED; n < PIC_SLOTS; ++n) EXPECT_EQ(pic_slots[n], nullptr);
    scr_rect_pop(1);  // empty: nothing
    EXPECT_EQ(scr_rects_held, 0);
}

// A proportional font: 'a' 3 pixels wide, 'b' 5, cells of 8; glyphs solid.
FontInfo* load_font(const std::string& root, bool widths) {
    tools::LetFont f;
    f.width = 8;
    f.height = 2;
    f.first = 'a';
    f.glyphs = {{"###", "###"}, {"#####", "#####"}};
    if (widths) f.widths = {3, 5};
    std::vector<uint8_t> bytes = tools::build_let(f);
    FILE* out = fopen((root + "/T.LET").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    char name[] = "T.LET";
    return fnt_load(name);
}

TEST_F(DrawTest, Text) {
    font_slots[1] = load_font(root.string(), true);
    ASSERT_NE(font_slots[1], nullptr);
    draw_rec.text = "ab ab";
    draw_rec.font = 1;
    draw_rec.colour = 2;
    draw_rec.back_colour = 0;
    draw_rec.blit_mode = 1;
    draw_rec.dest = PIC_BACK;
    draw_op(DRAW_TEXT);
    // The second word starts at 24: after half the first word's spare
    // room rounded up, a blank's cell and half the spare room down.
    EXPECT_EQ(area(PIC_BACK, 0, 0, 33, 1), "22222222................22222222.\n");
    EXPECT_EQ(draw_rec.dest_x, 40) << "x moves on by the length times the cell";
    EXPECT_EQ(dirty(), "(0,0)-(47,1)");

    // A fixed font draws cell by cell; a glyph list draws glyph codes from
    // the text table, and nothing without a table or past it.
    font_slots[2] = load_font(root.string(), false);
    reset_state();
    vid_clear_surface(back());
    draw_rec.font = 2;
    draw_rec.colour = 3;
    draw_rec.blit_mode = 1;
    draw_rec.dest = PIC_BACK;
    draw_rec.text = "ba";
    draw_op(DRAW_TEXT);
    EXPECT_EQ(area(PIC_BACK, 0, 0, 16, 1), "33333...333.....\n");
    static uint8_t table[] = {0, 0, 0, 0, 10, 2, 'a', 0, 'b', 0};
    const char list[] = {char(255), 4, 0, 0};
    const char past[] = {char(255), 9, 0, 0};
    for (const char* t : {list, past}) {
        for (bool with_table : {false, true}) {
            reset_state();
            vid_clear_surface(back());
            tot_texts = with_table ? table : nullptr;
            tot_texts_size = with_table ? int32_t(sizeof table) : 0;
            draw_rec.font = 2;
            draw_rec.colour = 3;
            draw_rec.blit_mode = 1;
            draw_rec.dest = PIC_BACK;
            draw_rec.text = t;
            draw_op(DRAW_TEXT);
            EXPECT_EQ(area(PIC_BACK, 0, 0, 16, 1),
                      t == list && with_table ? "333.....33333...\n" : "................\n")
                << (t == list) << with_table;
        }
    }
    tot_texts = nullptr;
    tot_texts_size = 0;

    // A sheet font: cells of 4 x 2 from slot 5, first code 'A'; codes
    // outside its cells draw nothing but take their place.
    reset_state();
    vid_clear_surface(back());
    pic_slot_new(5, 19, 8, 2, 0);
    vid_fill_rect(pic_slots[5], 0, 0, 3, 1, 6);
    vid_fill_rect(pic_slots[5], 4, 0, 7, 1, 7);
    xop_sheet_fonts[0][0] = 5;
    xop_sheet_fonts[0][1] = 'A';
    xop_sheet_fonts[0][2] = 4;
    xop_sheet_fonts[0][3] = 2;
    draw_rec.font = 0;
    draw_rec.dest = PIC_BACK;
    draw_rec.text = "BZ@A";
    draw_op(DRAW_TEXT);
    EXPECT_EQ(area(PIC_BACK, 0, 0, 17, 2), "7777........6666.\n7777........6666.\n");
}

TEST_F(DrawTest, ThePackedDecoder) {
    pic_slot_new(1, 19, 320, 400, 0);
    // Colour 1 for 3, colour 2 for 300 (two bytes), colour 0 for 2.
    const uint8_t data[] = {0x1A, 0x21, 0x2B, 0x09};
    EXPECT_EQ(scr_packed_length(data, 4, 5, 61), 4);
    EXPECT_EQ(scr_packed_length(data, 3, 5, 61), -1);
    EXPECT_EQ(scr_packed_length(data, 4, 5, 62), -1);
    // Drawn across the band boundary: a run that passes its row goes on.
    EXPECT_EQ(scr_packed_draw(data, 4, 5, 61, 0, 170, 0, 1), 1);
    EXPECT_EQ(area(1, 0, 170, 6, 2), "11122.\n22222.\n");
    EXPECT_EQ(count(1, 320, 400, 2), 300);
    // Transparent: colour 0 runs skipped.
    vid_fill_rect(pic_slots[1], 0, 0, 9, 0, 8);
    const uint8_t zero[] = {0x0A, 0x3A};
    scr_packed_draw(zero, 2, 6, 1, 0, 0, 1, 1);
    EXPECT_EQ(area(1, 0, 0, 7, 1), "8883338\n");
    // The data end before the pixels: it stops there.
    EXPECT_EQ(scr_packed_draw(data, 1, 5, 61, 0, 0, 0, 1), 0);
    EXPECT_EQ(scr_packed_draw(nullptr, 10, 5, 61, 0, 0, 0, 1), 0);
}

}  // namespace
