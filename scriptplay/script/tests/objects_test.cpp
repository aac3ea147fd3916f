// Animation objects on scripts from our assembler and the scene writer:
// the delay counter, the play modes at the end of an animation (loop,
// move, chain, once, hide, hold, queue), the background restored under a
// hidden object, the byte "c" of operation 23, pieces with the high bits
// of their offsets, a still object redrawn into a moving one's box, the
// overlap byte, operations 24 and 25 with their refusals, and the frame
// drawer's saved rectangle counted only when saved.
#include "scene_fixture.h"

#include "scriptplay/script/exec.h"

namespace {

using sptest::pixel_at;
using tools::AnimPiece;
using tools::Bytes;
using tools::SceneAnimation;

// res 0: a picture of four 4 x 4 squares of colours 1 to 4; res 1: their
// rectangles; res 2: the animation layer.
//   0: at (10, 20), step (5, 1), frames 0, 1, 2 the squares 0, 1, 2
//   1: one frame, square 0 at x offset -131 (byte -3, high bits 1)
//   2: two frames of square 3
//   3: one frame of square 1, step (8, 0)
std::string scene_data() {
    const Bytes rects = tools::write_rects({{0, 3, 0, 3}, {4, 7, 0, 3}, {8, 11, 0, 3}, {12, 15, 0, 3}});
    SceneAnimation a0{0, 10, 20, 5, 1, 0, {{AnimPiece{1, 0, 0, 0}}, {AnimPiece{1, 1, 0, 0}}, {AnimPiece{1, 2, 0, 0}}}};
    SceneAnimation a1{0, 0, 0, 0, 0, 0, {{AnimPiece{1, 0, -131, 0}}}};
    SceneAnimation a2{0, 0, 0, 0, 0, 0, {{AnimPiece{1, 3, 0, 0}}, {AnimPiece{1, 3, 0, 0}}}};
    SceneAnimation a3{0, 0, 0, 8, 0, 0, {{AnimPiece{1, 1, 0, 0}}}};
    std::string rows = "res pixels";
    for (int y = 0; y < 4; ++y) rows += " 1111222233334444";
    return rows + "\n" + tools::res_line(rects) + "\n" + tools::res_line(tools::write_anim_layer({a0, a1, a2, a3})) +
           "\n";
}

class ObjectsTest : public sptest::SceneFixture {
protected:
    // The layer, the table of three objects over the whole screen on a
    // back buffer of colour 6, and the code that sets the objects.
    bool scene(const std::string& code) {
        fill_back(6);
        return go(scene_data(), "xop 16 0 ; 2 ; 1 16 4 0\nxop 20 0 0 320 200 3 ; v:10 ; v:20 ; s:30\n" + code);
    }
    static uint8_t* st(int j) { return script_vars + 4 * 30 + 32 * j; }
    // xop 23 for object n: x, y, layer 0, animation, frame 0, mode, depth,
    // not paused, shown, delay, then next animation and layer.
    static std::string set(int n, int x, int y, int anim, int mode, int depth = 0, int delay = 0, int next = 0) {
        char b[160];
        std::snprintf(b, sizeof b, "xop 23 %d ; %d ; %d ; 0 ; %d ; 0 ; %d ; %d ; 0 ; 0 ; %d ; 0 ; %d ; 0\n", n, x, y,
                      anim, mode, depth, delay, next);
        return b;
    }
    static void passes(int k) {
        for (int i = 0; i < k; ++i) obj_update_all();
    }
};

TEST_F(ObjectsTest, DelayTwoStepsEveryThirdPass) {
    ASSERT_TRUE(scene(set(0, 10, 20, 0, 0, 0, 2)));
    std::string frames;
    for (int i = 0; i < 7; ++i) {
        obj_update_all();
        frames += char('0' + st(0)[anim::FRAME]);
    }
    EXPECT_EQ(frames, "0011122");
}

TEST_F(ObjectsTest, PlayModesAtTheEndOfTheAnimation) {
    struct Case {
        const char* label;
        int mode;
        int passes;
        int frame, paused, ended, visibility, animation, mode_after;
        int32_t x, y;
    } cases[] = {
        {"0 loops", 0, 3, 0, 0, 1, 0, 0, 0, 10, 20},
        {"1 loops and moves by the step", 1, 3, 0, 0, 1, 0, 0, 1, 15, 21},
        {"2 goes on with the next animation", 2, 3, 0, 0, 1, 0, 2, 2, 10, 20},
        {"3 plays once, then mode 4", 3, 3, 0, 0, 1, 0, 0, 4, 10, 20},
        {"3 then holds frame 0 paused", 3, 4, 0, 1, 1, 0, 0, 4, 10, 20},
        {"5 hides", 5, 3, 0, 0, 1, 1, 0, 5, 10, 20},
        {"6 holds the last frame paused", 6, 3, 2, 1, 1, 0, 0, 6, 10, 20},
        {"7 too", 7, 5, 2, 1, 1, 0, 0, 7, 10, 20},
        {"9 stays at the frame count", 9, 3, 3, 0, 1, 0, 0, 9, 10, 20},
        {"before the end", 0, 2, 2, 0, 0, 0, 0, 0, 10, 20},
    };
    for (const Case& c : cases) {
        lay_free_all();
        lay_reset();
        ASSERT_TRUE(scene(set(0, 10, 20, 0, c.mode, 0, 0, 2)));
        passes(c.passes);
        EXPECT_EQ(st(0)[anim::FRAME], c.frame) << c.label;
        EXPECT_EQ(st(0)[anim::PAUSED], c.paused) << c.label;
        EXPECT_EQ(st(0)[anim::ENDED], c.ended) << c.label;
        EXPECT_EQ(st(0)[anim::VISIBILITY], c.visibility) << c.label;
        EXPECT_EQ(st(0)[anim::ANIMATION], c.animation) << c.label;
        EXPECT_EQ(st(0)[anim::MODE], c.mode_after) << c.label;
        EXPECT_EQ(var(10), c.x) << c.label;
        EXPECT_EQ(var(20), c.y) << c.label;
    }
}

TEST_F(ObjectsTest, ModeSevenStartsItsQueuedAnimation) {
    ASSERT_TRUE(scene(set(0, 10, 20, 0, 7)));
    st(0)[anim::QUEUED] = 255;
    passes(4);
    EXPECT_EQ(st(0)[anim::PAUSED], 1);
    EXPECT_EQ(st(0)[anim::FRAME], 2);
    st(0)[anim::QUEUED] = 2;
    obj_update_all();
    EXPECT_EQ(st(0)[anim::ANIMATION], 2);
    EXPECT_EQ(st(0)[anim::QUEUED], 255) << "the queue emptied";
    EXPECT_EQ(st(0)[anim::PAUSED], 0);
    EXPECT_EQ(st(0)[anim::FRAME], 1) << "started at 0 and stepped in the same pass";
}

TEST_F(ObjectsTest, AHiddenObjectLeavesTheBackgroundOfSlot22) {
    // The background is colour 6 with a mark at (11, 21) that slot 22 holds.
    fill_back(6);
    draw_rec.dest = PIC_BACK;
    draw_rec.dest_x = 11;
    draw_rec.dest_y = 21;
    draw_rec.colour = 9;
    draw_op(DRAW_PIXEL);
    ASSERT_TRUE(go(scene_data(), "xop 16 0 ; 2 ; 1 16 4 0\nxop 20 0 0 320 200 3 ; v:10 ; v:20 ; s:30\n" +
                                     set(0, 10, 20, 0, 5)));
    obj_update_all();
    EXPECT_EQ(back(11, 21), 1) << "frame 0 drawn over the mark";
    EXPECT_EQ(obj_table[0].old_left, 10);
    EXPECT_EQ(obj_table[0].old_right, 13);
    passes(2);
    EXPECT_EQ(back(11, 21), 3) << "frame 2";
    EXPECT_EQ(st(0)[anim::VISIBILITY], 1) << "hidden after its last frame";
    obj_update_all();
    for (int y = 18; y < 26; ++y)
        for (int x = 8; x < 16; ++x)
            ASSERT_EQ(back(x, y), pixel_at(pic_slots[PIC_OBJECTS], x, y)) << x << "," << y;
    EXPECT_EQ(back(11, 21), 9);
    EXPECT_EQ(obj_table[0].old_left, -1) << "nowhere now";
    // Hidden without an old box: no longer active, nothing drawn.
    draw_rec.dest = PIC_BACK;
    draw_rec.dest_x = 12;
    draw_rec.dest_y = 22;
    draw_rec.colour = 8;
    draw_op(DRAW_PIXEL);
    obj_update_all();
    EXPECT_EQ(back(12, 22), 8);
}

TEST_F(ObjectsTest, TheByteCKeepsAStateByte) {
    ASSERT_TRUE(scene(set(1, 30, 40, 2, 6, 7, 3) +
                      "xop 23 1 ; 31 ; 41 ; 0 ; 1 ; 0 ; 0 ; c ; 1 ; c ; 0 ; 0 ; 0 ; 0\nassign v:1 = 5"));
    EXPECT_EQ(st(1)[anim::DEPTH], 7) << "kept";
    EXPECT_EQ(st(1)[anim::VISIBILITY], 0) << "kept";
    EXPECT_EQ(st(1)[anim::ANIMATION], 1);
    EXPECT_EQ(st(1)[anim::PAUSED], 1);
    EXPECT_EQ(st(1)[anim::DELAY], 0);
    EXPECT_EQ(var(11), 31);
    EXPECT_EQ(var(21), 41);
    EXPECT_EQ(var(1), 5) << "the operands all read";
}

TEST_F(ObjectsTest, HighBitsMoveAPiece128PixelsEach) {
    uint8_t low = 0, high = 0;
    tools::anim_offset(-131, &low, &high);
    EXPECT_EQ(low, 0xFD);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(scene(""));
    obj_draw_frame(1, 0, 0, 0, 200, 50, 0);
    EXPECT_EQ(obj_box_left, 69) << "131 pixels left of x";
    EXPECT_EQ(obj_box_right, 72);
    EXPECT_EQ(back(69, 50), 6) << "draw 0 only measures";
    obj_draw_frame(1, 0, 0, 0, 200, 50, 1);
    EXPECT_EQ(back(69, 50), 1);
    // x and y of 1000: the animation's default place.
    obj_draw_frame(0, 1, 0, 0, 1000, 1000, 1);
    EXPECT_EQ(obj_box_left, 10);
    EXPECT_EQ(obj_box_top, 20);
    EXPECT_EQ(back(10, 20), 2);
    // A frame or an animation that does not exist draws nothing.
    obj_box_left = 77;
    obj_draw_frame(0, 3, 0, 0, 0, 0, 1);
    obj_draw_frame(4, 0, 0, 0, 0, 0, 1);
    obj_draw_frame(0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(obj_box_left, 77);
}

TEST_F(ObjectsTest, AStillObjectIsRedrawnIntoAMovingOnesBox) {
    // Object 0 still (paused) at (50, 50), object 1 above it at (52, 50)
    // moving 8 to the right each pass.
    ASSERT_TRUE(scene(set(0, 50, 50, 0, 0, 0) + set(1, 52, 50, 3, 1, 1) + "xop 23 0 ; 50 ; 50 ; c ; c ; c ; c ; c ; 1 ; c ; c ; c ; c ; c"));
    obj_update_all();
    EXPECT_EQ(back(51, 50), 1);
    EXPECT_EQ(back(52, 50), 2) << "object 1 over object 0";
    EXPECT_EQ(st(0)[anim::OVERLAP], 1);
    EXPECT_EQ(st(1)[anim::OVERLAP], 0);
    EXPECT_EQ(var(11), 60) << "moved by its step";
    obj_update_all();
    EXPECT_EQ(back(52, 50), 1) << "object 0 redrawn where object 1 was";
    EXPECT_EQ(back(53, 53), 1);
    EXPECT_EQ(back(54, 50), 6) << "the background beside it";
    EXPECT_EQ(back(60, 50), 2);
    EXPECT_EQ(st(0)[anim::OVERLAP], 200);
    EXPECT_EQ(st(1)[anim::OVERLAP], 200);
}

TEST_F(ObjectsTest, InfoAndBoundsAndTheirRefusals) {
    ASSERT_TRUE(scene(set(2, -2, 30, 0, 0) +
                      "assign v:50 = 99\nassign v:51 = 99\n"
                      "xop 24 0 ; 0 ; v:40 ; v:41 ; v:42 ; v:43\n"
                      "xop 24 3 ; 0 ; v:50 ; v:50 ; v:50 ; v:50\n"
                      "xop 25 2 ; v:44 ; v:45 ; v:46 ; v:47\n"
                      "xop 25 0 ; v:51 ; v:51 ; v:51 ; v:51\n"
                      "xop 25 9 ; v:51 ; v:51 ; v:51 ; v:51\n"
                      "xop 23 9 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1 ; 1\n"
                      "assign v:52 = 7"));
    EXPECT_EQ(var(40), 5);
    EXPECT_EQ(var(41), 1);
    EXPECT_EQ(var(42), 0);
    EXPECT_EQ(var(43), 3);
    EXPECT_EQ(var(44), 0) << "left raised to 0";
    EXPECT_EQ(var(45), 30);
    EXPECT_EQ(var(46), 1);
    EXPECT_EQ(var(47), 33);
    EXPECT_EQ(var(50), 99) << "an unloaded layer refused";
    EXPECT_EQ(var(51), 99) << "a hidden object and one past the table refused";
    EXPECT_EQ(var(52), 7) << "operands consumed";
}

TEST_F(ObjectsTest, ASavedFrameCountsOnlyWhenSaved) {
    ASSERT_TRUE(scene(""));
    const int16_t level = *scr_rect_count;
    const int16_t held = scr_rects_held;
    obj_draw_frame(0, 0, 0, OBJ_SAVE, 100, 100, 1);
    EXPECT_EQ(*scr_rect_count, level + 1);
    EXPECT_EQ(scr_rects_held, held + 1);
    EXPECT_EQ(scr_rects[held].x, 100);
    EXPECT_EQ(scr_rects[held].width, 4);
    scr_rect_pop(1);
    --*scr_rect_count;
    EXPECT_EQ(back(100, 100), 6) << "the pop restores";
    scr_rects_held = SCR_RECTS;
    obj_draw_frame(0, 0, 0, OBJ_SAVE, 100, 100, 1);
    EXPECT_EQ(*scr_rect_count, level) << "a full stack saves nothing and counts nothing";
    scr_rects_held = held;
}

TEST_F(ObjectsTest, OnThe640By400ScreenTheBackgroundComesBackInTheLowerRows) {
    // A half-resolution script on the 16-colour 640 x 400 screen: slot 22
    // of the whole screen lies in two bands, and an object moving 8 to the
    // right at script row 150 (screen row 300, in band 1) leaves nothing
    // behind it; the background there has a mark at (84, 302).
    mode(16);
    const Bytes rects = tools::write_rects({{0, 3, 0, 3}, {4, 7, 0, 3}});
    SceneAnimation a{0, 0, 0, 8, 0, 0, {{AnimPiece{1, 1, 0, 0}}}};
    std::string rows = "res w=8 h=4 pixels";
    for (int y = 0; y < 8; ++y) rows += " 1111111122222222";
    ASSERT_TRUE(go(rows + "\n" + tools::res_line(rects) + "\n" + tools::res_line(tools::write_anim_layer({a})) + "\n",
                   "op D3 word 21 ; 0 ; 0 ; 320 ; 200 ; 6\nop D3 word 21 ; 42 ; 151 ; 1 ; 1 ; 9\n"
                   "xop 16 0 ; 2 ; 1 8 4 0\nxop 20 0 0 320 200 1 ; v:10 ; v:20 ; s:30\n" + set(0, 40, 150, 0, 1),
                   "vars=100 elem=8 level=3"));
    ASSERT_NE(pic_bands[PIC_OBJECTS][0], nullptr) << "slot 22 banded";
    ASSERT_EQ(back(84, 302), 9);
    obj_update_all();
    EXPECT_EQ(back(80, 300), 2) << "the object at (80, 300), 8 x 8";
    EXPECT_EQ(back(87, 307), 2);
    EXPECT_EQ(back(84, 302), 2) << "over the mark";
    for (int k = 0; k < 3; ++k) obj_update_all();
    EXPECT_EQ(var(10), 72);
    EXPECT_EQ(back(128, 300), 2) << "drawn at its last place";
    std::string left;
    for (int y = 296; y < 312; ++y)
        for (int x = 70; x < 128; ++x) {
            const uint8_t want = (x == 84 || x == 85) && (y == 302 || y == 303) ? 9 : 6;
            if (back(x, y) != want) left += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    EXPECT_EQ(left, "") << "where the object was: the background";
}

}  // namespace
