// Walking and action animations on the tile map: turning before a walk,
// the cell crossed at the middle and the last frame, the cell kinds'
// actions of maps 640 wide, the queue, mode 101's held last frame and
// queue, operations 85 and 86 and 23's preparation, the draw order of
// equal depths and the scenery drawn over the figures by row, and the
// sounds of the frames.
#include "tilemap_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/timer.h"

#include "pc/core/bus.h"

namespace {

using sptest::TileMapTest;
using tools::TileMapSpec;

TEST_F(TileMapTest, Mode100PreparesFromCells) {
    ASSERT_TRUE(map_scene(walker_map(), place(0, 3, 4, 9, 100, 0, 4), {place(0, 3, 4, 9, 100, 0, 4)}));
    // Both bytes get values that the preparation must replace. Left at their defaults, the checks
    // for 0 and WALK_STOPPED below could pass without the preparation having written them.
    st(0)[anim::FOLLOW] = 1;
    st(0)[anim::WALK] = WALK_STRAIGHT;
    phase(1);
    EXPECT_EQ(st(0)[anim::REPEATS], 4) << "the repeat counter from byte 8";
    EXPECT_EQ(st(0)[anim::FOLLOW], 0) << "following the mouse off";
    const AnimObject& o = obj_table[0];
    EXPECT_EQ(o.tile[tile::CELL_X], 3);
    EXPECT_EQ(o.tile[tile::CELL_Y], 4);
    EXPECT_EQ(o.tile[tile::FINAL_X], 3);
    EXPECT_EQ(o.tile[tile::INTER_Y], 4);
    EXPECT_EQ(var(10), 96);
    EXPECT_EQ(var(20), 5 * 20 - 3) << "standing on the cell: its bottom at the next row";
    EXPECT_EQ(st(0)[anim::CURRENT], 9);
    EXPECT_EQ(st(0)[anim::ANIMATION], ANIM_STAND) << "from the action table";
    EXPECT_EQ(st(0)[anim::NEXT], 255);
    EXPECT_EQ(st(0)[anim::QUEUED], 255);
    EXPECT_EQ(st(0)[anim::WALK], WALK_STOPPED);
    // Mode 101 at 1000, 1000: the action's animation at its own place.
    ASSERT_TRUE(map_scene(walker_map(), place(0, 1000, 1000, 30, 101)));
    EXPECT_EQ(st(0)[anim::ANIMATION], ANIM_ACT);
    EXPECT_EQ(var(10), 50);
    EXPECT_EQ(var(20), 60);
    // Without a map both modes are left as set.
    ASSERT_TRUE(map_scene(walker_map(), place(0, 3, 4, 9), {}, ""));
    // The 3 is not multiplied by the cell width, and the 9 below is not looked up in the action
    // table. Both show that the preparation was skipped, not merely that it gave other results.
    EXPECT_EQ(var(10), 3);
    EXPECT_EQ(st(0)[anim::ANIMATION], 9);
}

// Each walk starts at cell (2, 5), so the target alone gives the direction: (6, 5) is right, (2,
// 1) up, (5, 2) up-right. The number expected is a turning action if the facing differs from that
// direction, otherwise the walking action itself, such as 2 for up.
TEST_F(TileMapTest, AWalkStartsWithTheTurnItNeeds) {
    struct Case {
        const char* label;
        uint8_t facing;
        int tx, ty;
        uint8_t next;
    } cases[] = {
        {"facing left, walking right: 19", FACE_LEFT, 6, 5, 19},
        {"facing up, walking up: 2", FACE_UP, 2, 1, 2},
        {"facing left, walking up: 18", FACE_LEFT, 2, 1, 18},
        {"facing down, walking up: 21", FACE_DOWN, 2, 1, 21},
        {"facing right, walking left: 16", FACE_RIGHT, 0, 5, 16},
        {"facing left, walking left: 0", FACE_LEFT, 0, 5, 0},
        {"facing down, walking down: 6", FACE_DOWN, 2, 8, 6},
        {"facing up, walking right: 12", FACE_UP, 6, 5, 12},
        {"diagonals need no turn", FACE_DOWN, 5, 2, 3},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 5, 8),
                              {"xop 82 " + std::to_string(c.tx) + " ; " + std::to_string(c.ty) + " ; 0"}));
        // The facing has to be written between the placement and phase(1), because the walk
        // operation in that phase starts from it. Placed with action 8 and left alone, the figure
        // faces left, which the complete walk further down relies on.
        st(0)[anim::FACING] = c.facing;
        phase(1);
        obj_update_all();
        EXPECT_EQ(st(0)[anim::NEXT], c.next) << c.label;
        EXPECT_EQ(st(0)[anim::CURRENT], c.next) << c.label << ": the one-frame standing ended";
    }
    // The whole walk from facing left: the turn, then walking right to
    // the target, where it stands facing right.
    ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 5, 8), {"xop 82 6 ; 5 ; 0"}));
    phase(1);
    std::vector<int> actions;
    // An action is noted when it differs from the one before, so four cells walked to the right
    // leave a single 4 between the turn 19 and the standing 9. The limit of 40 passes ends the
    // test with a failure instead of a hang if the figure does not arrive.
    for (int i = 0; i < 40 && st(0)[anim::WALK] != WALK_STANDING; ++i) {
        obj_update_all();
        if (actions.empty() || actions.back() != st(0)[anim::CURRENT]) actions.push_back(st(0)[anim::CURRENT]);
    }
    EXPECT_EQ(actions, (std::vector<int>{19, 4, 9}));
    EXPECT_EQ(obj_table[0].tile[tile::CELL_X], 6);
    EXPECT_EQ(st(0)[anim::FACING], FACE_RIGHT);
    EXPECT_EQ(var(10), 6 * 32);
}

// The figure is placed in walking action 4 and already faces right, so no turn comes first and the
// frames can be counted from the first pass. One round of four frames covers two cells: from
// column 2 to 3 at frame 2, then to 4 as the round ends.
TEST_F(TileMapTest, AWalkCrossesACellAtTheMiddleFrameAndOneAtTheLast) {
    ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 5, 4), {"xop 82 9 ; 5 ; 0"}));
    st(0)[anim::FACING] = FACE_RIGHT;
    phase(1);
    std::string cells, frames;
    std::vector<int32_t> xs;
    for (int i = 0; i < 8; ++i) {
        obj_update_all();
        // One digit per pass keeps the sequence readable in a failure message. This holds while
        // cells and frames stay below 10; here the highest column reached is 6.
        cells += char('0' + obj_table[0].tile[tile::CELL_X]);
        frames += char('0' + st(0)[anim::FRAME]);
        xs.push_back(var(10));
    }
    EXPECT_EQ(frames, "12301230") << "four frames";
    EXPECT_EQ(cells, "23344556") << "at frame 2 = (4 + 1) / 2 and at the end";
    EXPECT_EQ(xs[1], 64) << "the middle cell does not move the figure";
    EXPECT_EQ(xs[3], 4 * 32) << "the end places it on its cell";
    EXPECT_EQ(st(0)[anim::DEPTH], 5);
}

// Each walk starts at cell (6, 5). The special diagonal actions 40 to 43 cross two rows and one
// column at once, so 40 ends at (5, 3) where the ordinary action 1 ends at (5, 4). Walking
// straight up can also be diverted to such a diagonal when the cell two rows up and one column
// aside is of kind 10 too.
TEST_F(TileMapTest, WideMapsHaveActionsOfTheirCellKinds) {
    struct Case {
        const char* label;
        int width;
        // Column, row and kind of each cell changed in the map before it is loaded.
        std::vector<std::array<int, 3>> cells;
        // Facing left matters in some cases: on a plain cell walking up would then start with turn
        // 18, but from kind 10 or 19 the action starts directly.
        uint8_t facing;
        int tx, ty;
        uint8_t action;
        int cx, cy;  // the cell after the standing frame gave way
    } cases[] = {
        {"up-left, two rows of kind 10: 40", 640, {{6, 5, 10}, {5, 3, 10}}, FACE_UP, 4, 3, 40, 5, 3},
        {"up-left, the upper one not: 1", 640, {{6, 5, 10}}, FACE_UP, 4, 3, 1, 5, 4},
        {"up on kind 10, up-left of it too: 40", 640, {{6, 5, 10}, {5, 3, 10}}, FACE_UP, 6, 2, 40, 5, 3},
        {"up on kind 10, up-right of it: 42", 640, {{6, 5, 10}, {7, 3, 10}}, FACE_UP, 6, 2, 42, 7, 3},
        {"up on kind 10 alone: 2, no turn", 640, {{6, 5, 10}}, FACE_LEFT, 6, 2, 2, 6, 4},
        {"up on kind 20: 38", 640, {{6, 5, 20}}, FACE_UP, 6, 2, 38, 6, 4},
        {"up on kind 19: 26", 640, {{6, 5, 19}}, FACE_LEFT, 6, 2, 26, 6, 4},
        {"up-right: 42", 640, {{6, 5, 10}, {7, 3, 10}}, FACE_UP, 8, 3, 42, 7, 3},
        {"down-left: 41", 640, {{6, 5, 10}, {5, 7, 10}}, FACE_DOWN, 4, 7, 41, 5, 7},
        {"down-right: 43", 640, {{6, 5, 10}, {7, 7, 10}}, FACE_DOWN, 8, 7, 43, 7, 7},
        {"down on kind 20: 39", 640, {{6, 5, 20}}, FACE_DOWN, 6, 8, 39, 6, 6},
        {"down on kind 19: 27", 640, {{6, 5, 19}}, FACE_LEFT, 6, 8, 27, 6, 6},
        {"kind 10 on a map 320 wide: 1", 320, {{6, 5, 10}, {5, 3, 10}}, FACE_UP, 4, 3, 1, 5, 4},
    };
    for (const Case& c : cases) {
        TileMapSpec s = walker_map(c.width);
        const int columns = c.width / 32;
        // Cells are stored row by row, so the index depends on the map's width: (5, 3) is 20 * 3 +
        // 5 = 65 on a map 640 wide, but 10 * 3 + 5 = 35 on one 320 wide.
        for (const auto& v : c.cells) s.cells[size_t(columns * v[1] + v[0])] = uint8_t(v[2]);
        ASSERT_TRUE(map_scene(s, place(0, 6, 5, 8),
                              {"xop 82 " + std::to_string(c.tx) + " ; " + std::to_string(c.ty) + " ; 0"}));
        st(0)[anim::FACING] = c.facing;
        phase(1);
        obj_update_all();
        EXPECT_EQ(st(0)[anim::CURRENT], c.action) << c.label;
        EXPECT_EQ(obj_table[0].tile[tile::CELL_X], c.cx) << c.label;
        EXPECT_EQ(obj_table[0].tile[tile::CELL_Y], c.cy) << c.label;
    }
}

// Action 30 has three frames, so two passes leave it running and the third ends it. The queued
// action then starts from the place reached, (64 + 5, 117 + 2), and is not set back on its cell as
// a fresh placement would be.
TEST_F(TileMapTest, AQueuedActionStartsWhereTheLastOneEnded) {
    ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 5, 30)));
    st(0)[anim::QUEUED] = 31;
    const int32_t x = var(10), y = var(20);
    passes(2);
    EXPECT_EQ(st(0)[anim::CURRENT], 30);
    obj_update_all();
    EXPECT_EQ(st(0)[anim::CURRENT], 31);
    EXPECT_EQ(st(0)[anim::NEXT], 31);
    EXPECT_EQ(st(0)[anim::ANIMATION], ANIM_BIG);
    EXPECT_EQ(st(0)[anim::FRAME], 0);
    EXPECT_EQ(st(0)[anim::QUEUED], 255);
    EXPECT_EQ(var(10), x + 5) << "moved by the finished animation's step";
    EXPECT_EQ(var(20), y + 2);
    EXPECT_EQ(obj_table[0].tile[tile::CELL_X], 2) << "same cell";
    EXPECT_EQ(obj_table[0].tile[tile::CELL_Y], 5);
}

TEST_F(TileMapTest, Mode101HoldsItsLastFrameAndTakesItsQueue) {
    // The final 3 is the repeat count. The first round is not held: frame 1, then 0 at once. From
    // then on frame 1 shows for four passes, its own and three held, before frame 0 returns.
    ASSERT_TRUE(map_scene(walker_map(), place(0, 0, 0, 32, 101, 0, 3)));
    std::string frames;
    for (int i = 0; i < 12; ++i) {
        obj_update_all();
        frames += char('0' + st(0)[anim::FRAME]);
    }
    EXPECT_EQ(frames, "101111011110") << "the last frame held three steps between repeats";
    EXPECT_EQ(st(0)[anim::ENDED], 2) << "the frame count";
    // A queued action follows at frame 0, moved by the step, unpaused.
    ASSERT_TRUE(map_scene(walker_map(), place(0, 10, 20, 30, 101)));
    st(0)[anim::QUEUED] = 32;
    // Three passes play out the three frames of action 30. Its step (5, 2) then moves the given
    // pixel place (10, 20) to (15, 22).
    passes(3);
    EXPECT_EQ(st(0)[anim::CURRENT], 32);
    EXPECT_EQ(st(0)[anim::ANIMATION], ANIM_ACT2);
    EXPECT_EQ(st(0)[anim::FRAME], 0);
    EXPECT_EQ(st(0)[anim::ENDED], 2);
    EXPECT_EQ(st(0)[anim::QUEUED], 255);
    EXPECT_EQ(var(10), 15);
    EXPECT_EQ(var(20), 22);
}

// Rules 1, 4 and 6 line up the right and bottom edges of the two animations before adding the
// step. The old right edge is 64 + 3 = 67; the new animation is 16 wide and starts at 57, so its
// right edge is 57 + 15 = 72, five further on.
TEST_F(TileMapTest, Operation85SwitchesByItsPauseRule) {
    // From action 30 (a 4 x 4 square, step (5, 2)) at (64, 117).
    struct Case {
        const char* label;
        int action, rule;
        uint8_t current;
        int32_t x, y;
    } cases[] = {
        {"e = 1: the old size less the new, plus the old step", 31, 1, 31, 64 + 3 - 15 + 5, 117 + 3 - 3 + 2},
        {"e = 4 likewise", 31, 4, 31, 57, 119},
        {"e = 6 likewise", 31, 6, 31, 57, 119},
        {"e = 0: the new animation's own place", 31, 0, 31, 70, 80},
        {"e = 11: on the cell", 31, 11, 31, 64, 117},
        {"another rule changes only the rule", 31, 7, 30, 64, 117},
        {"no such action: only the rule", 33, 0, 30, 64, 117},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 5, 30) + "xop 85 0 ; " + std::to_string(c.action) + " ; " +
                                                std::to_string(c.rule)));
        // The rule is stored even when the action is refused or the rule causes no switch, so this
        // check applies to each case, while the animation is checked only after a switch.
        EXPECT_EQ(st(0)[anim::PAUSE_RULE], c.rule) << c.label;
        EXPECT_EQ(st(0)[anim::CURRENT], c.current) << c.label;
        EXPECT_EQ(var(10), c.x) << c.label;
        EXPECT_EQ(var(20), c.y) << c.label;
        if (c.current == 31) {
            EXPECT_EQ(st(0)[anim::ANIMATION], ANIM_BIG) << c.label;
            EXPECT_EQ(st(0)[anim::ENDED], 1) << c.label << ": its frame count";
        }
    }
    // The rules at work: 6 pauses at the frame count, 1 never.
    struct Rule {
        int rule, passes, paused;
    } rules[] = {{6, 2, 0}, {6, 3, 1}, {1, 5, 0}, {0, 5, 0}};
    for (const Rule& r : rules) {
        ASSERT_TRUE(map_scene(walker_map(), place(0, 0, 0, 30, 101) + "xop 85 0 ; 30 ; " + std::to_string(r.rule)));
        passes(r.passes);
        EXPECT_EQ(st(0)[anim::PAUSED], r.paused) << r.rule << " after " << r.passes;
    }
}

TEST_F(TileMapTest, Operation86PlacesAndSetsUpAPath) {
    ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 5, 8) + "xop 82 8 ; 5 ; 0\nxop 84 0",
                          {"xop 86 0 ; 3 ; 4 ; 28", "xop 86 0 ; 5 ; 6 ; -1"}));
    // The walk to (8, 5) is already marked as arrived, but its target is kept. The first operation
    // 86 can therefore set up a new path to it from (3, 4), and the change to WALK_STRAIGHT is
    // visible.
    EXPECT_EQ(st(0)[anim::WALK], WALK_ARRIVED);
    phase(1);
    const AnimObject& o = obj_table[0];
    EXPECT_EQ(o.tile[tile::CELL_X], 3);
    EXPECT_EQ(o.tile[tile::CELL_Y], 4);
    EXPECT_EQ(st(0)[anim::DEPTH], 4);
    EXPECT_EQ(st(0)[anim::CURRENT], 28);
    EXPECT_EQ(st(0)[anim::FACING], FACE_DOWN);
    EXPECT_EQ(var(10), 96);
    EXPECT_EQ(var(20), 97);
    EXPECT_EQ(st(0)[anim::WALK], WALK_STRAIGHT) << "a path to the target set up";
    // The state is disturbed again so that the second operation's effects show: the frame must go
    // back to 0, while the walk state must stay as written because -1 asks for no path.
    st(0)[anim::WALK] = WALK_ARRIVED;
    st(0)[anim::FRAME] = 1;
    phase(2);
    EXPECT_EQ(o.tile[tile::CELL_X], 5);
    EXPECT_EQ(st(0)[anim::DEPTH], 6);
    EXPECT_EQ(st(0)[anim::FRAME], 0);
    EXPECT_EQ(st(0)[anim::ENDED], 0);
    EXPECT_EQ(var(10), 160);
    EXPECT_EQ(var(20), 137);
    EXPECT_EQ(st(0)[anim::CURRENT], 28) << "the same action";
    EXPECT_EQ(st(0)[anim::WALK], WALK_ARRIVED) << "no path with -1";
}

TEST_F(TileMapTest, EqualDepthsOnAMapDrawTheLowerBottomLast) {
    // Object 0: a square of colour 2 at (10, 20); object 1: colour 4 at
    // (12, y1). Both of depth 3, overlapping at (12, 21).
    struct Case {
        const char* label;
        bool map;
        int y1;
        uint8_t raise0;
        uint8_t pixel;
    } cases[] = {
        {"no map: table order", false, 18, 0, 4},
        {"on a map: the lower bottom (object 0) last", true, 18, 0, 2},
        {"on a map, object 1 lower: last", true, 21, 0, 4},
        {"equal bottoms: table order", true, 20, 0, 4},
        {"equal bottoms, byte 17 raises object 0", true, 20, 1, 2},
    };
    for (const Case& c : cases) {
        fill_back(6);
        ASSERT_TRUE(map_scene(walker_map(), place(0, 10, 20, ANIM_STAND, 0, 3) + place(1, 12, c.y1, ANIM_ACT, 0, 3),
                              {}, c.map ? "xop 80 v:100 ; 30000" : ""));
        // The byte that mode 100 uses for following the mouse breaks ties here: with equal
        // bottoms, 1 puts object 0 after object 1.
        st(0)[anim::FOLLOW] = c.raise0;
        obj_update_all();
        EXPECT_EQ(back(12, 21), c.pixel) << c.label;
    }
}

// Depth is compared with the scenery's row: 5 is less than 6, so the strip covers the figure,
// while an equal depth leaves the figure in front.
TEST_F(TileMapTest, SceneryOfLowerRowsIsDrawnOverTheFigures) {
    // The scenery strip (colours 1 to 4) lies from (98, 100) on row 6; the
    // figure (colour 2) stands at (100, 100).
    struct Case {
        const char* label;
        const char* layers;
        int depth;
        uint8_t pixel;
    } cases[] = {
        {"depth 5: behind the row-6 scenery", "xop 29 0 ; 0", 5, 1},
        {"depth 6: in front", "xop 29 0 ; 0", 6, 2},
        {"depth 0: behind", "xop 29 0 ; 0", 0, 1},
        {"no map layers", "xop 29 -1 ; 0", 5, 2},
        {"a missing first list", "xop 29 0 ; 1", 5, 2},
        {"the second layer (high byte 1 + 0) with its list 0", "xop 29 256 ; 1", 5, 1},
    };
    for (const Case& c : cases) {
        fill_back(6);
        ASSERT_TRUE(map_scene(walker_map(), place(0, 100, 100, ANIM_STAND, 0, c.depth) + c.layers));
        obj_update_all();
        EXPECT_EQ(back(101, 101), c.pixel) << c.label;
        // Column 99 lies inside the strip, which starts at 98, but left of the figure at 100. It
        // keeps the background colour because scenery is redrawn only where the figure was drawn.
        EXPECT_EQ(back(99, 101), 6) << c.label << ": only inside the figure's box";
    }
}

TEST_F(TileMapTest, StepSoundsPlayAtTheirFrames) {
    TileMapSpec s = walker_map();
    // Action 4 is the walk to the right. In each entry the second number is the frame, the third
    // the frequency and the fourth the length in hundredths of a second.
    for (tools::TileAction& a : s.objects[0])
        if (a.number == 4) a.sounds = {{-1, 1, 440, 5, 1}, {-1, 2, 0, 3, 1}, {-1, 3, 0, 0, 0}};
    ASSERT_TRUE(map_scene(s, place(0, 2, 5, 4), {"xop 82 9 ; 5 ; 0"}));
    st(0)[anim::FACING] = FACE_RIGHT;
    phase(1);
    sound_flags = SND_SPEAKER;
    tick_start();  // the millisecond clock, not the DOS clock's 55 ms steps
    pc::watch_port_writes(0x42);
    pc::watch_port_writes(0x61);
    pc::clear_port_write_log();
    // This pass already advances the frame counter to 1, yet the tone of frame 1 comes with the
    // next pass: sounds belong to the frame a pass starts from.
    obj_update_all();
    EXPECT_TRUE(pc::port_write_log().empty()) << "nothing at frame 0";
    obj_update_all();
    std::vector<uint8_t> divisor;
    std::vector<std::pair<uint64_t, uint8_t>> gate;
    for (const pc::PortWrite& w : pc::port_write_log()) {
        if (w.port == 0x42) divisor.push_back(w.value);
        // Bits 0 and 1 of port 61h are the timer gate and the speaker output; the other bits serve
        // other hardware and are masked off. Both set means the tone sounds.
        if (w.port == 0x61) gate.emplace_back(w.time_ps, w.value & 3);
    }
    // 1193180 / 440 = 2711, or 0A97h, sent to the timer as 97h and then 0Ah, low byte first.
    const unsigned d = 1193180 / 440;
    EXPECT_EQ(divisor, (std::vector<uint8_t>{uint8_t(d), uint8_t(d >> 8)}));
    ASSERT_EQ(gate.size(), 2u);
    EXPECT_EQ(gate[0].second, 3);
    EXPECT_EQ(gate[1].second, 0);
    // Picoseconds divided by 1e9 are milliseconds. The bounds around the nominal 50 ms leave room
    // for the steps of the clock.
    const double held_ms = double(gate[1].first - gate[0].first) / 1e9;
    EXPECT_GT(held_ms, 40.0) << "5 hundredths of a second";
    EXPECT_LT(held_ms, 80.0);
    // Frequency 0 is a silence; an entry with neither sound nor speaker is
    // passed over.
    pc::clear_port_write_log();
    obj_update_all();
    obj_update_all();
    for (const pc::PortWrite& w : pc::port_write_log()) {
        EXPECT_NE(w.port, 0x42);
        // A silence may still write the port, as long as both speaker bits stay off.
        if (w.port == 0x61) {
            EXPECT_EQ(w.value & 3, 0);
        }
    }
    // Port watches, the tick clock and the sound flags are global, so they are put back here for
    // the tests that follow.
    pc::watch_port_writes(0x42, false);
    pc::watch_port_writes(0x61, false);
    tick_stop();
    sound_flags = 0;
}

}  // namespace
