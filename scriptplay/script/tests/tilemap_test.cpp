// The tile map on scripts from our assembler with tile-map items of the
// scene writer: the item's header, waypoints, grid and action tables as
// operation 80 loads them, its refusals and its sounds; then the paths:
// the direction step, walls, waypoints and barriers, the mouse target,
// the cell kinds that move a target, the staggered rows, operations 83
// and 84, and objects refused beyond the table.
#include "tilemap_fixture.h"

namespace {

using sptest::Bytes;
using sptest::pixel_at;
using sptest::TileMapTest;
using tools::TileAction;
using tools::TileMapSpec;

// The script assigns 77 to variable 1 straight after operation 80, in the same block. It gets that
// value only if the load consumed exactly its own operands, so the check also covers the script
// position.
TEST_F(TileMapTest, TheHeaderGivesTheGeometry) {
    struct Case {
        const char* label;
        uint8_t kind;
        uint16_t cell_width;
        uint8_t cell_height;
        bool staggered;
        uint8_t high;
        int16_t width, columns, rows, stagger;
    } cases[] = {
        {"height word 0110h: 16, not staggered", 0, 32, 16, false, 1, 320, 10, 12, 0},
        {"height word 0010h: 16, staggered", 0, 32, 16, true, 0, 320, 10, 12, 1},
        {"any other high byte clears it", 0, 32, 16, false, 0x80, 320, 10, 12, 0},
        {"kind 3: 640 wide", 3, 32, 20, false, 1, 640, 20, 10, 0},
        {"kind 1 is 320 wide", 1, 40, 25, false, 1, 320, 8, 8, 0},
    };
    for (const Case& c : cases) {
        // open_map knows only kinds 0 and 3, so it is given the width that fits the case and the
        // kind is put in afterwards. Kind 3 needs the wider grid: 640 / 32 by 200 / 20 gives 200
        // cells. Heights that do not divide 200 lose the rest: 200 / 16 gives 12 rows and leaves 8
        // lines over.
        TileMapSpec s = open_map(c.kind == 3 ? 640 : 320, c.cell_width, c.cell_height);
        s.kind = c.kind;
        s.staggered = c.staggered;
        s.height_high = c.high;
        // Kind 1 has forty entries read whatever its count byte says, so the item must really hold
        // them. Otherwise the action records behind them would be taken for waypoints.
        if (c.kind == 1) s.waypoints.assign(40, {0, 0, 0});
        ASSERT_TRUE(map_scene(s, "assign v:1 = 77")) << c.label;
        EXPECT_EQ(tile_map_width, c.width) << c.label;
        EXPECT_EQ(tile_cell_height, c.cell_height) << c.label;
        EXPECT_EQ(tile_staggered, c.stagger) << c.label;
        EXPECT_EQ(tile_columns(), c.columns) << c.label;
        EXPECT_EQ(tile_rows(), c.rows) << c.label;
        EXPECT_EQ(tile_object_count, 1) << c.label;
        EXPECT_EQ(var(1), 77) << c.label << ": every operand read";
        tile_map_free();
    }
}

TEST_F(TileMapTest, WaypointsKindOneReadsFortyAndNoneLeavesOneEmptyEntry) {
    // Kind 1 with a count byte of 3: forty entries are read, so the
    // object's action map after them is found.
    TileMapSpec s = walker_map();
    s.kind = 1;
    s.waypoint_count = 3;
    // Entry i is (i % 10, i / 10), so the last one, 39, is (9, 3). With three bytes an entry it
    // starts at byte 117, which is where the checks below look.
    for (int i = 0; i < 40; ++i) s.waypoints.push_back({uint8_t(i % 10), uint8_t(i / 10), 0});
    ASSERT_TRUE(map_scene(s, ""));
    EXPECT_EQ(tile_waypoint_count, 40);
    EXPECT_EQ(tile_waypoints[3 * 39], 9);
    EXPECT_EQ(tile_waypoints[3 * 39 + 1], 3);
    // The lookup fails or gives another record if the loader stepped over only the three entries
    // of the count byte. Byte 2 of a record is the low byte of its animation.
    ASSERT_NE(tile_action(obj_table[0], 8), nullptr);
    EXPECT_EQ(tile_action(obj_table[0], 8)[2], ANIM_STAND) << "the records found after the forty";
    tile_map_free();
    // Any other kind reads the count byte's entries; 0 leaves one entry
    // of FFh, which ends the list.
    s = walker_map();
    ASSERT_TRUE(map_scene(s, ""));
    EXPECT_EQ(tile_waypoint_count, 0);
    ASSERT_NE(tile_waypoints, nullptr);
    // The block must hold one whole three-byte entry before the loop below may read it.
    EXPECT_GE(ram_bytes_after(tile_waypoints), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tile_waypoints[i], 0xFF);
    EXPECT_EQ(tile_waypoints_used(), 0);
    tile_map_free();
    // An entry with x above columns + 1 ends the list early.
    s = walker_map();
    // With 10 columns the highest x accepted is 11, so the 12 ends the list at index 2. All four
    // entries are stored but only two are used, and the valid (3, 3) behind the bad one does not
    // count.
    s.waypoints = {{1, 1, 0}, {2, 2, 0}, {12, 2, 0}, {3, 3, 0}};
    ASSERT_TRUE(map_scene(s, ""));
    EXPECT_EQ(tile_waypoint_count, 4);
    EXPECT_EQ(tile_waypoints_used(), 2);
}

TEST_F(TileMapTest, TheGridGoesIntoTheVariablesAtFortyBytesARow) {
    TileMapSpec s = open_map(320, 32, 20);
    // Each cell gets its own value from 1 to 100, so a swapped row and column or a wrong row
    // length shows up. Cell (4, 3) is 10 * 3 + 4 + 1 = 35.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) s.cells[size_t(10 * r + c)] = uint8_t(10 * r + c + 1);
    uint8_t* vars = vars_block();
    // The filler makes bytes that the load leaves alone visible. It survives map_scene, which
    // clears only the bytes below GRID. Ten rows of 40 bytes make the 400.
    std::memset(vars + GRID, 0x77, 400);
    ASSERT_TRUE(map_scene(s, ""));
    EXPECT_EQ(tile_grid, vars + GRID);
    EXPECT_EQ(vars[GRID + 40 * 3 + 4], 35);
    EXPECT_EQ(tile_cell(4, 3), 35);
    EXPECT_EQ(vars[GRID + 40 * 3 + 10], 0x77) << "the row's bytes past the columns untouched";
    EXPECT_EQ(tile_cell(10, 3), 0) << "outside the grid: blocked";
    EXPECT_EQ(tile_cell(3, -1), 0);
    // A script changes a cell; a load with offset 0 leaves the grid where
    // it is and as it is.
    vars[GRID + 5] = 0;
    // Byte GRID + 5 is cell (5, 0), loaded as 6 the first time. A 0 there after this second load
    // shows that the item's cells were not copied again, although the item itself was read.
    ASSERT_TRUE(map_scene(s, "", {"xop 80 v:250 ; -1\nassign v:1 = 77"}, "xop 80 v:0 ; 30000"));
    EXPECT_EQ(tile_grid, vars + GRID);
    EXPECT_EQ(vars[GRID + 5], 0);
    EXPECT_EQ(tile_object_count, 1);
    // Id FFFFh only moves the grid: the map stays as it was.
    const uint8_t* waypoints = tile_waypoints;
    phase(1);
    // Variable 250 lies at byte 4 * 250 = 1000, and the 400 bytes of the grid from there still end
    // inside the 1600 bytes of variables.
    EXPECT_EQ(tile_grid, vars + 1000);
    EXPECT_EQ(tile_waypoints, waypoints);
    EXPECT_EQ(tile_object_count, 1);
    EXPECT_EQ(var(1), 77);
}

TEST_F(TileMapTest, ActionTablesHoldTheRecordsOfTheItem) {
    TileMapSpec s = open_map(320, 32, 20);
    // The first object has no action 0 and has action 150, above the limit of 100, between two
    // ordinary ones. The second has an action 0 that is not its first record, and a record with a
    // count of -2 in front of another.
    s.objects = {
        {TileAction{8, 0, 1, {{1, 2, 300, 4, 0}, {-1, 1, 440, 5, 1}}}, TileAction{150, 0, 9, {{0, 0, 0, 0, 0}}},
         TileAction{3, 0, 2, {}}},
        {TileAction{9, 0, 3, {}}, TileAction{0, 0, 4, {}}, TileAction{12, 0, 5, {}, -2}, TileAction{13, 0, 6, {}}},
    };
    const Bytes item = tools::write_tile_map(s);
    ASSERT_TRUE(map_scene(s, ""));
    const uint8_t* r8 = tile_action(obj_table[0], 8);
    ASSERT_NE(r8, nullptr);
    // The words are stored low byte first: 300 is 2C 01 and 440 is B8 01, and the -1 that opens
    // the second entry is FF. The record takes 6 + 2 * 6 = 18 bytes, which is the distance to
    // action 3's record below.
    const Bytes want8 = {0, 0, 1, 0, 2, 0, 1, 2, 0x2C, 0x01, 4, 0, 0xFF, 1, 0xB8, 0x01, 5, 1};
    EXPECT_EQ(Bytes(r8, r8 + want8.size()), want8) << "layer, animation, count, then 6-byte entries";
    EXPECT_EQ(tile_action(obj_table[0], 3), r8 + 18) << "the next record after action 150's was stepped over";
    EXPECT_EQ(tile_action(obj_table[0], 0), r8) << "no action 0: the first record stands for it";
    EXPECT_EQ(tile_action(obj_table[0], 100), nullptr);
    EXPECT_EQ(tile_action(obj_table[0], 101), nullptr);
    // The second object's action 0 is its own record; a negative entry
    // count gives none and the next record follows at once.
    EXPECT_EQ(tile_action(obj_table[1], 0), tile_action(obj_table[1], 9) + 6);
    EXPECT_EQ(tile_action(obj_table[1], 0)[2], 4);
    // The word at byte 4 is the entry count. The item's -2 is stored as 0, so code that walks the
    // entries finds none.
    EXPECT_EQ(scr_peek_u16(tile_action(obj_table[1], 12) + 4), 0);
    EXPECT_EQ(tile_action(obj_table[1], 13), tile_action(obj_table[1], 12) + 6);
    EXPECT_EQ(tile_action(obj_table[1], 13)[2], 6);
    EXPECT_EQ(tile_action(obj_table[2], 0), nullptr) << "not a map object";
    // Released: nothing of the tables left.
    const int blocks = ram_counts[0] + ram_counts[1];
    tile_map_free();
    EXPECT_EQ(ram_counts[0] + ram_counts[1], blocks - 6) << "two tables, two blocks, the waypoints and the owners' list";
    EXPECT_EQ(tile_action(obj_table[0], 8), nullptr);
    EXPECT_EQ(tile_object_count, -1);
}

TEST_F(TileMapTest, MapSoundsHeldElsewhereStayAndOnlySixtyAreKept) {
    // The script first loads sound 4 into slot 5 itself, then names the same sound for the map
    // along with 30001. The first must be found in its slot and the second must get a slot of its
    // own.
    ASSERT_TRUE(map_scene(walker_map(), "assign v:1 = 77", {}, "sound load 5 ; 4\nxop 80 v:100 ; 30000 ; 4 ; 30001"));
    ASSERT_EQ(tile_sound_count, 2);
    // The high bit marks a slot that the map only borrows. It makes the stored number negative, so
    // a slot the map owns can be told by its being 0 or above, and only those are freed with the
    // map.
    EXPECT_EQ(tile_sounds[0], int16_t(5 | 0x8000)) << "already loaded in slot 5";
    const int16_t own = tile_sounds[1];
    ASSERT_GE(own, 0);
    EXPECT_NE(snd_slots[own].pointer, nullptr);
    EXPECT_EQ(var(1), 77);
    tile_map_free();
    EXPECT_NE(snd_slots[5].pointer, nullptr) << "held elsewhere: kept";
    EXPECT_EQ(snd_slots[own].pointer, nullptr) << "the map's own: freed";
    // Sixty-one ids, one of them a name: sixty kept, the rest read past.
    std::string ids = "xop 80 v:100 ; 30000";
    for (int k = 0; k < 60; ++k) ids += " ; 4";
    // The name comes last, as the sixty-first operand, and so falls beyond the table. It still has
    // to be read past, or the assignment behind the load would not be reached.
    ids += " ; \"NOSUCH\"";
    ASSERT_TRUE(map_scene(walker_map(), "assign v:1 = 78", {}, ids));
    EXPECT_EQ(tile_sound_count, TILE_SOUNDS);
    EXPECT_EQ(var(1), 78);
}

TEST_F(TileMapTest, AMissingItemLeavesNoMapAndReadsPastItsSounds) {
    // Item 30009 is not in the scene's data. The sound operands behind the id, a number and a
    // name, must be consumed all the same before the assignment can run.
    ASSERT_TRUE(go(scene_data(), objects_code() + "xop 80 v:100 ; 30009 ; 4 ; \"STEP\"\nassign v:1 = 77"));
    EXPECT_EQ(tile_object_count, -1);
    EXPECT_FALSE(tile_map_loaded());
    EXPECT_EQ(var(1), 77);
    // A short item likewise, with nothing allocated for it.
    Bytes item = tools::write_tile_map(walker_map());
    item.resize(item.size() - 20);
    // This run differs from the next one only in having no operation 80, and gives the block count
    // to compare with. Equal counts afterwards mean that the refused item left no block behind.
    ASSERT_TRUE(go(scene_data() + tools::ext_line(item) + "\n", "assign v:1 = 1"));
    const int blocks = ram_counts[0] + ram_counts[1];
    ASSERT_TRUE(go(scene_data() + tools::ext_line(item) + "\n", "xop 80 v:100 ; 30000 ; 4\nassign v:1 = 79"));
    EXPECT_EQ(tile_object_count, -1);
    EXPECT_EQ(var(1), 79);
    EXPECT_EQ(ram_counts[0] + ram_counts[1], blocks) << "nothing kept of the item";
}

TEST_F(TileMapTest, MapsTheScriptMustNotAskForEndTheRun) {
    struct Case {
        const char* label;
        int width;
        uint16_t cell_width;
        uint8_t cell_height;
        const char* load;
        size_t objects;
    } cases[] = {
        {"cell width 0", 320, 0, 20, "xop 80 v:100 ; 30000", 1},
        {"cell height 0", 320, 32, 0, "xop 80 v:100 ; 30000", 1},
        {"80 columns", 640, 8, 20, "xop 80 v:100 ; 30000", 1},
        {"a grid past the variables", 320, 32, 20, "xop 80 v:395 ; 30000", 1},
        {"more map objects than objects", 320, 32, 20, "xop 80 v:100 ; 30000", 4},
    };
    for (const Case& c : cases) {
        // A size of 0 would make open_map produce no cells at all. The usual 32 and 20 fill the
        // grid first and the case's sizes are then written over them, so that only the header is
        // bad.
        TileMapSpec s = open_map(c.width, c.cell_width ? c.cell_width : 32, c.cell_height ? c.cell_height : 20);
        s.cell_width = c.cell_width;
        s.cell_height = c.cell_height;
        // objects_code makes three objects, so four are one too many; the added ones have empty
        // action lists. For the grid case, variable 395 starts at byte 1580, and ten rows of 40
        // bytes from there would end at 1980, past the 1600 available.
        s.objects.resize(c.objects);
        // Each load ends the run with the tile map's error code, so it is made inside exit_status,
        // which hands that status back for comparison.
        const int status = exit_status([&] { map_scene(s, "", {}, c.load); });
        EXPECT_EQ(status, 256 + TILE_ERROR_CODE) << c.label << "\n" << host("SYSTEM.ERR");
    }
}

TEST_F(TileMapTest, TheStepTakesTheFirstWalkableNeighbourTowardTheTarget) {
    ASSERT_TRUE(map_scene(open_map(320, 32, 20), ""));
    // All walkable: up-right three times from (5, 5) to (8, 2).
    int16_t x = 5, y = 5;
    std::vector<uint16_t> moves;
    // The position is moved up and right whatever the step says, and the list of moves is compared
    // afterwards. The path is (6, 4), (7, 3), (8, 2), where the step gives 0 and the loop ends.
    // The break after six moves keeps a wrong step from looping on.
    for (uint16_t m; (m = tile_step(x, y, 8, 2)) != 0;) {
        moves.push_back(m);
        x = int16_t(x + 1), y = int16_t(y - 1);
        if (moves.size() > 5) break;
    }
    EXPECT_EQ(moves, (std::vector<uint16_t>{TILE_UP_RIGHT, TILE_UP_RIGHT, TILE_UP_RIGHT}));
    EXPECT_EQ(x, 8);
    struct Case {
        const char* label;
        std::vector<std::array<int, 3>> cells;  // x, y, value
        int16_t x, y, tx, ty;
        uint16_t move;
    } cases[] = {
        {"arrived", {}, 5, 5, 5, 5, 0},
        {"a target at column = columns is outside", {}, 5, 5, 10, 5, 0},
        {"at row = rows too", {}, 5, 5, 5, 10, 0},
        {"a negative target", {}, 5, 5, -1, 2, 0},
        {"kind 3 goes straight up", {{5, 5, 3}}, 5, 5, 8, 2, TILE_UP},
        {"kind 6 too", {{5, 5, 6}}, 5, 5, 8, 2, TILE_UP},
        {"kind 6 goes straight down", {{5, 5, 6}}, 5, 5, 2, 8, TILE_DOWN},
        {"kind 3 with the cell above blocked: the usual order", {{5, 5, 3}, {5, 4, 0}}, 5, 5, 8, 2, TILE_UP_RIGHT},
        {"up-right blocked: up", {{6, 4, 0}}, 5, 5, 8, 2, TILE_UP},
        {"then right", {{6, 4, 0}, {5, 4, 0}}, 5, 5, 8, 2, TILE_RIGHT},
        {"none walkable", {{6, 4, 0}, {5, 4, 0}, {6, 5, 0}}, 5, 5, 8, 2, 0},
        {"straight up: above, above-left, above-right", {{5, 4, 0}}, 5, 5, 5, 1, TILE_UP_LEFT},
        {"left of column 0 is blocked", {{0, 4, 0}}, 0, 5, 0, 1, TILE_UP_RIGHT},
        {"down-left: below-left, below, left", {{4, 6, 0}, {5, 6, 0}}, 5, 5, 2, 8, TILE_LEFT},
        {"left only tries left", {{4, 5, 0}}, 5, 5, 2, 5, 0},
    };
    for (const Case& c : cases) {
        // The cases write straight into the grid in the variables, 40 bytes a row, so one loaded
        // map serves them all. Filling it with 1 first removes the previous case's walls.
        for (int r = 0; r < 10; ++r)
            for (int k = 0; k < 10; ++k) tile_grid[40 * r + k] = 1;
        for (const auto& v : c.cells) tile_grid[40 * v[1] + v[0]] = uint8_t(v[2]);
        // From (5, 5) toward (8, 2) the cells are tried in the order (6, 4), (5, 4), (6, 5), the
        // diagonal first. Toward (2, 8) it is (4, 6), (5, 6), (4, 5). Straight up tries (5, 4),
        // (4, 4), (6, 4), while straight left has only (4, 5), so one blocked cell stops it.
        EXPECT_EQ(tile_step(c.x, c.y, c.tx, c.ty), c.move) << c.label;
    }
}

TEST_F(TileMapTest, WaypointsLeadAroundAWall) {
    // A wall down column 5 with a gap in rows 8 and 9; waypoints below it
    // on each side.
    TileMapSpec s = walker_map();
    for (int r = 0; r < 8; ++r) s.cells[size_t(10 * r + 5)] = 0;
    s.waypoints = {{3, 8, 0}, {7, 8, 0}};
    // The object is placed at (2, 1) in the setup run. The walk to (8, 1) is phase 1, which leaves
    // room to check the paths before it starts.
    ASSERT_TRUE(map_scene(s, place(0, 2, 1, 8), {"xop 82 8 ; 1 ; 0"}));
    AnimObject& o = obj_table[0];
    EXPECT_EQ(tile_walk_check(nullptr, 2, 1, 8, 1), 3) << "the wall";
    // Beside the wall, in column 4, the cells to the right and below right are blocked, so the
    // path slides down to (4, 7) and enters the gap at (5, 8). Straight to (8, 1) there is no such
    // downward pull, hence the 3 above.
    EXPECT_EQ(tile_walk_check(nullptr, 2, 1, 7, 8), 1) << "through the gap";
    phase(1);
    EXPECT_EQ(st(0)[anim::WALK], WALK_WAYPOINTS);
    EXPECT_EQ(o.tile[tile::TARGET_WAYPOINT], 1);
    EXPECT_EQ(o.tile[tile::WAYPOINT], 1) << "the furthest reachable";
    // The walker heads for the cell of waypoint 1 first, (7, 8). The script's target (8, 1) is
    // kept apart, in TARGET_X.
    EXPECT_EQ(o.tile[tile::INTER_X], 7);
    EXPECT_EQ(o.tile[tile::INTER_Y], 8);
    EXPECT_EQ(st(0)[anim::TARGET_X], 8);
    // Walked to its end: there, and standing.
    bool through_wall = false, via_gap = false;
    // The limit of 400 passes turns a walker that does not arrive into failed checks rather than
    // an endless loop.
    for (int i = 0; i < 400 && st(0)[anim::WALK] != WALK_STANDING; ++i) {
        obj_update_all();
        // tile_cell gives 0 outside the grid as well as on the wall, so this also catches a walker
        // that leaves the map.
        through_wall = through_wall || tile_cell(o.tile[tile::CELL_X], o.tile[tile::CELL_Y]) == 0;
        via_gap = via_gap || (o.tile[tile::CELL_X] == 5 && o.tile[tile::CELL_Y] >= 8);
    }
    EXPECT_EQ(o.tile[tile::CELL_X], 8);
    EXPECT_EQ(o.tile[tile::CELL_Y], 1);
    EXPECT_EQ(st(0)[anim::WALK], WALK_STANDING);
    EXPECT_FALSE(through_wall);
    EXPECT_TRUE(via_gap);
}

TEST_F(TileMapTest, ABarrierStopsTheScanDownTheList) {
    // Three waypoints on open ground, all reachable from (2, 2).
    struct Case {
        const char* label;
        std::array<uint8_t, 3> flags;
        uint8_t from, target;
        int16_t found;
    } cases[] = {
        {"down the list, no barrier: the last reachable", {0, 0, 0}, 2, 0, 0},
        {"down the list, the current one a barrier: the scan stops there", {0, 0, 1}, 2, 0, 2},
        {"down the list, a barrier before the current one", {0, 1, 0}, 2, 0, 2},
        {"up the list, no barrier", {0, 0, 0}, 0, 2, 2},
        {"up the list, the next one a barrier: none reachable", {0, 1, 0}, 0, 2, 0},
        {"up the list, a barrier further on", {0, 0, 1}, 0, 2, 1},
    };
    for (const Case& c : cases) {
        TileMapSpec s = walker_map();
        s.waypoints = {{1, 1, c.flags[0]}, {2, 3, c.flags[1]}, {3, 3, c.flags[2]}};
        ASSERT_TRUE(map_scene(s, place(0, 3, 3, 8))) << c.label;
        AnimObject& o = obj_table[0];
        // The two waypoint fields are set by hand, so the scan can be tested from any start
        // without a walk. It runs from WAYPOINT toward TARGET_WAYPOINT, down the list when the
        // target's index is lower and up when it is higher.
        o.tile[tile::WAYPOINT] = c.from;
        o.tile[tile::TARGET_WAYPOINT] = c.target;
        // The scan stays on the near side of a barrier. From 2 down to 0 with a barrier at 1 it
        // remains at 2, and from 0 up to 2 with a barrier at 2 it gets as far as 1. Where nothing
        // further can be taken, the starting index is the result.
        EXPECT_EQ(tile_waypoint_advance(o, 2, 2), c.found) << c.label;
        EXPECT_EQ(o.tile[tile::WAYPOINT], c.found) << c.label;
        tile_map_free();
    }
}

TEST_F(TileMapTest, StaggeredRowsStandFiguresHigher) {
    struct Case {
        int16_t n, odd;
    } counts[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {9, 5}, {-1, 0}};
    // The count is of the odd numbers from 1 to n: for 9 they are 1, 3, 5, 7 and 9, so 5. Negative
    // n gives 0.
    for (const Case& c : counts) EXPECT_EQ(num_count_odd(c.n), c.odd) << c.n;
    struct Place {
        bool staggered;
        int cx, cy;
        int32_t x, y;
    } places[] = {
        // (cy + 1) x 16 less the 4-pixel piece's height - 1, less the odd rows.
        {false, 2, 3, 64, 61},
        {true, 2, 3, 64, 59},
        {true, 1, 4, 32, 75},
        {true, 0, 0, 0, 13},
    };
    for (const Place& p : places) {
        TileMapSpec s = walker_map();
        s.cell_height = 16;
        // Rows of 16 lines make 200 / 16 = 12 rows instead of the 10 that walker_map filled, so
        // the grid is made anew with 120 cells.
        s.cells.assign(10 * 12, 1);
        s.staggered = p.staggered;
        ASSERT_TRUE(map_scene(s, place(0, p.cx, p.cy, 8)));
        EXPECT_EQ(var(10), p.x) << p.staggered << " " << p.cy;
        // For cell (2, 3) the row's bottom is 4 * 16 = 64, less 3 gives 61. On a staggered map
        // rows 1 and 3 are the odd ones up to row 3, which takes off 2 more and gives 59.
        EXPECT_EQ(var(20), p.y) << p.staggered << " " << p.cy;
        tile_map_free();
    }
}

TEST_F(TileMapTest, TheMouseTargetFindsTheNearestWalkableCell) {
    struct Case {
        const char* label;
        int16_t mx, my;
        std::vector<std::array<int, 2>> blocked;
        int tx, ty;
    } cases[] = {
        {"a walkable cell: itself", 100, 50, {}, 3, 2},
        {"left and right at the same distance: left", 176, 110, {{5, -1}}, 4, 5},
        {"right nearer", 177, 110, {{5, -1}}, 6, 5},
        {"down nearer than both", 176, 115, {{5, 5}}, 5, 6},
        {"up nearer than both", 176, 101, {{5, 5}}, 5, 4},
        {"none along the row or column: the object's column", 176, 110, {{5, -1}, {-1, 5}}, 2, 5},
    };
    for (const Case& c : cases) {
        TileMapSpec s = walker_map();
        for (const auto& b : c.blocked)
            for (int k = 0; k < 10; ++k) {
                // A -1 stands for a whole line: {5, -1} blocks column 5 and {-1, 5} blocks row 5.
                // A pair without -1 is a single cell and is written once, at k = 0.
                if (b[0] >= 0 && b[1] >= 0 && k == 0) s.cells[size_t(10 * b[1] + b[0])] = 0;
                if (b[0] >= 0 && b[1] < 0) s.cells[size_t(10 * k + b[0])] = 0;
                if (b[1] >= 0 && b[0] < 0) s.cells[size_t(10 * b[1] + k)] = 0;
            }
        ASSERT_TRUE(map_scene(s, place(0, 2, 1, 8), {"xop 82 -1 ; -1 ; 0"}));
        hot_mouse_x = c.mx;
        hot_mouse_y = c.my;
        // FOLLOW lies among the variables that map_scene clears, so it can only be set after the
        // setup run, and it must be set before phase 1 runs operation 82.
        st(0)[anim::FOLLOW] = 1;
        phase(1);
        // The mouse at (176, 110) is in cell (5, 5), which spans x 160 to 191 and y 100 to 119. It
        // is 16 pixels from either side, so left wins, while one pixel further right tips it to
        // column 6. With row and column both blocked, row 5 is kept and the object's column 2 is
        // used.
        EXPECT_EQ(obj_table[0].tile[tile::FINAL_X], c.tx) << c.label;
        EXPECT_EQ(obj_table[0].tile[tile::FINAL_Y], c.ty) << c.label;
        tile_map_free();
    }
    // Not following the mouse, -1 is a target outside the grid: no walk.
    ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 1, 8) + "xop 82 -1 ; -1 ; 0"));
    EXPECT_EQ(st(0)[anim::WALK], WALK_WAYPOINTS);
    EXPECT_EQ(tile_step(2, 1, obj_table[0].tile[tile::FINAL_X], obj_table[0].tile[tile::FINAL_Y]), 0);
}

TEST_F(TileMapTest, CellKindsMoveATarget) {
    struct Case {
        const char* label;
        int width;
        std::vector<std::array<int, 3>> cells;
        int tx, ty, fx, fy;
    } cases[] = {
        {"kind 11, 640 wide: a row down", 640, {{4, 5, 11}}, 4, 5, 4, 6},
        {"kind 11, 320 wide: stays", 320, {{4, 5, 11}}, 4, 5, 4, 5},
        {"kind 19, more of the run below: below it", 640, {{7, 3, 19}, {7, 4, 19}, {7, 5, 19}, {7, 6, 19}}, 7, 4, 7, 7},
        {"kind 19, more above: above it", 640, {{7, 3, 19}, {7, 4, 19}, {7, 5, 19}, {7, 6, 19}}, 7, 5, 7, 2},
        {"kind 20, equal: above", 320, {{7, 3, 20}, {7, 4, 20}}, 7, 4, 7, 2},
        {"another kind ends the run", 640, {{7, 3, 19}, {7, 4, 20}, {7, 5, 19}, {7, 6, 19}}, 7, 5, 7, 7},
    };
    for (const Case& c : cases) {
        TileMapSpec s = walker_map(c.width);
        const int columns = c.width / 32;
        // In the item the rows follow each other at the number of columns, 10 or 20, not at the 40
        // bytes they have in the variables.
        for (const auto& v : c.cells) s.cells[size_t(columns * v[1] + v[0])] = uint8_t(v[2]);
        ASSERT_TRUE(map_scene(s, place(0, 1, 1, 8) + "xop 82 " + std::to_string(c.tx) + " ; " + std::to_string(c.ty) + " ; 0"));
        EXPECT_EQ(obj_table[0].tile[tile::FINAL_X], c.fx) << c.label;
        // In the run of rows 3 to 6, a target in row 4 has one such cell above and two below, so
        // it moves to row 7. In row 5 it has two above and one below and moves to row 2. With
        // another kind in row 4 nothing counts above row 5, so it goes down to 7.
        EXPECT_EQ(obj_table[0].tile[tile::FINAL_Y], c.fy) << c.label;
        EXPECT_EQ(st(0)[anim::TARGET_Y], c.ty) << c.label << ": the bytes get the values given";
        EXPECT_EQ(var(56), 0) << c.label;
        tile_map_free();
    }
}

TEST_F(TileMapTest, CellsIntoVariablesStopsAndRefusals) {
    // The table holds objects 0 to 2, so 3, 7, 9 and -1 all lie outside it. The last two
    // operations of the third phase name object 0 but with action 101.
    const std::vector<std::string> phases = {
        "xop 82 8 ; 3 ; 0", "xop 84 0",
        "xop 82 1 ; 1 ; 3\nxop 83 v:60 ; v:61 ; 7\nxop 84 -1\nxop 85 3 ; 8 ; 0\n"
        "xop 86 9 ; 1 ; 1 ; 8\nxop 85 0 ; 101 ; 0\nxop 86 0 ; 1 ; 1 ; 101\nassign v:1 = 77"};
    ASSERT_TRUE(map_scene(walker_map(), place(0, 2, 3, 8) + "xop 83 v:60 ; v:61 ; 0", phases));
    EXPECT_EQ(var(60), 2);
    EXPECT_EQ(var(61), 3);
    // A walker stopped where it stands.
    phase(1);
    for (int i = 0; i < 3; ++i) obj_update_all();
    const int moved_to = obj_table[0].tile[tile::CELL_X];
    EXPECT_GT(moved_to, 2);
    phase(2);
    EXPECT_EQ(st(0)[anim::WALK], WALK_ARRIVED);
    // The stop does not cut off a step between two cells. Twelve passes let the current one end
    // and the standing action take over from the walk.
    for (int i = 0; i < 12; ++i) obj_update_all();
    EXPECT_LE(obj_table[0].tile[tile::CELL_X], moved_to + 1) << "at most the cell its step was crossing";
    EXPECT_EQ(st(0)[anim::CURRENT], 9) << "standing, facing right";
    EXPECT_EQ(st(0)[anim::WALK], WALK_STANDING);
    // Objects beyond the table: operands read, nothing done.
    const int cell = obj_table[0].tile[tile::CELL_X];
    phase(3);
    EXPECT_EQ(var(1), 77);
    // Variable 60 still has the column from the setup run. Object 0 has since moved beyond column
    // 2, so a new write of its cell would show.
    EXPECT_EQ(var(60), 2);
    EXPECT_EQ(obj_table[0].tile[tile::CELL_X], cell);
    EXPECT_EQ(st(0)[anim::PAUSE_RULE], 0) << "an action above 100 refused whole";
}

TEST_F(TileMapTest, TheGridViewOutlinesCellsAndFillsWaypoints) {
    // Cell (1, 0) of value 9, cell (2, 0) blocked, a waypoint and a barrier.
    TileMapSpec s = walker_map();
    s.cells[1] = 9;
    s.cells[2] = 0;
    s.waypoints = {{3, 1, 0}, {4, 1, 1}};
    // Colour 6 differs from what the view is expected to draw here, so any pixel it leaves alone
    // can be told.
    fill_back(6);
    ASSERT_TRUE(map_scene(s, place(0, 5, 5, 8)));
    // The keys that open it, and Escape already down: it draws and ends.
    for (uint8_t k : {0x38, 0x39, 0x3B, 0x42, 0x01}) key_state[k] = 0xFF;
    obj_update_all();
    // The key states are global, so they are released again before anything else reads them.
    for (uint8_t k : {0x38, 0x39, 0x3B, 0x42, 0x01}) key_state[k] = 0;
    struct Case {
        const char* label;
        int x, y;
        uint8_t colour;
    } cases[] = {
        {"a cell's outline in its value", 32, 0, 9},
        {"its far corner", 63, 19, 9},
        {"not inside", 40, 10, 6},
        {"a blocked cell: none", 64, 0, 6},
        {"a waypoint filled in 15", 100, 30, 15},
        {"a barrier in 14", 140, 30, 14},
        {"an ordinary cell in 1", 0, 0, 1},
    };
    // Cell (1, 0) covers (32, 0) to (63, 19), so (40, 10) is inside its outline. The points (100,
    // 30) and (140, 30) are inside cells (3, 1) and (4, 1), where only a filled cell can give a
    // colour. The walker at (5, 5) is away from all of them.
    for (const Case& c : cases) EXPECT_EQ(back(c.x, c.y), c.colour) << c.label;
    EXPECT_EQ(pixel_at(pic_slots[PIC_OBJECTS], 32, 0), 9) << "slot 22 too";
    EXPECT_EQ(pixel_at(pic_slots[PIC_OBJECTS], 100, 30), 6) << "but not the waypoints";
}

}  // namespace
