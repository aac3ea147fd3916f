// The hot-spot table: adding, removing and finding entries under the
// mouse, its saved levels, the handler calls, the re-evaluated rectangles
// and commands F8 and F9, on scripts from our assembler.
#include "exec_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/script/hotspot.h"

#include "pc/bios/mouse.h"
#include "pc/chipset/kbc.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"

#include <cstring>

namespace {

using sptest::ExecFixture;

// Checks a table of screen rectangles that carry an id, a key, a kind and the offsets of two
// handlers. Tests fill it directly with hot_add() or by running F8 and F9 through go(), then look
// at it with hot_get(), search it with hot_find() or let hot_wait() drive it from the machine's
// mouse and keyboard. The table, its saved levels, the hover state and the polled mouse are
// globals, so SetUp empties them for each test. go() resets the script but keeps the table, which
// lets a script work on entries added before it.
class HotspotTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        hot_table = static_cast<uint8_t*>(ram_alloc(HOT_TABLE_BYTES));
        ASSERT_NE(hot_table, nullptr);
        // Clearing marks the entries as free and writes into the table, so the memory has to be
        // allocated first.
        hot_table_clear();
        hot_levels_reset();
        hot_input_reset(0, 0);
    }
    void TearDown() override {
        // A test may end with levels still saved, so these are dropped before the table goes.
        hot_levels_reset();
        ram_free(hot_table);
        hot_table = nullptr;
        ExecFixture::TearDown();
    }
    // Sets the polled mouse state that hot_find() reads, so that searches can be tested without
    // moving the machine's mouse.
    static void mouse(int16_t x, int16_t y, int16_t buttons) {
        hot_mouse_x = x;
        hot_mouse_y = y;
        hot_mouse_buttons = buttons;
    }
    // Counts up to the first free entry. A hole ends the count, so this is the number of entries
    // only while the table has no gaps.
    static int16_t count() {
        int16_t n = 0;
        while (n < HOT_ENTRIES && hot_get(n).left != HOT_FREE) ++n;
        return n;
    }
    // Returns false when the script does not load, so that callers can stop with ASSERT_TRUE. It
    // may be called several times in a test, as reset() comes before each load.
    bool go(const std::string& code, const std::string& header = "vars=40 elem=2") {
        reset();
        if (!load(head(header) + code)) return false;
        run();
        return true;
    }
};

TEST_F(HotspotTest, AddReusesTheIdAndAFullTableRefuses) {
    EXPECT_EQ(hot_add(0xE001, 0, 0, 9, 9, 1, 'a', 0, 0), 0);
    EXPECT_EQ(hot_add(0xE002, 10, 0, 19, 9, 1, 'b', 0, 0), 1);
    EXPECT_EQ(hot_add(0xE001, 30, 30, 39, 39, 1, 'c', 0, 0), 0) << "the same id takes its old entry";
    EXPECT_EQ(hot_get(0).left, 30);
    EXPECT_EQ(hot_get(0).key, 'c');
    // Entries 0 and 1 are taken, and these ids differ from theirs and from each other, so each add
    // must use the next index until the table is full.
    for (int16_t i = 2; i < HOT_ENTRIES; ++i) ASSERT_EQ(hot_add(uint16_t(0x100 + i), 0, 0, 1, 1, 0, 0, 0, 0), i);
    const HotspotEntry first = hot_get(0);
    EXPECT_EQ(hot_add(0xE0FF, 5, 5, 6, 6, 1, 1, 0, 0), -1);
    // The comparison goes to the raw table memory, as entry 0 begins at its start. The copy in
    // first was taken before the refused add.
    EXPECT_EQ(memcmp(&first, hot_table, 20), 0) << "entry 0 untouched by a refused add";
    EXPECT_EQ(hot_add(0xE002, 1, 1, 2, 2, 1, 7, 0, 0), 1) << "a known id still finds its entry";
}

// The kind word holds the type in its lowest hex digit and the button in the next: 0 for left, 1
// for right, 2 for either; 0100h disables the entry. The rectangles are 10 wide with gaps of 10
// between them, so no point can match two entries. Ids 4006h and E008h both have bit 14 set, and
// neither is found.
TEST_F(HotspotTest, FindUnderTheMouse) {
    hot_add(0x2001, 0, 0, 9, 9, 0x01, 'L', 0, 0);            // left button
    hot_add(0x2002, 20, 0, 29, 9, 0x11, 'R', 0, 0);          // right button
    hot_add(0x2003, 40, 0, 49, 9, 0x22, 'E', 0, 0);          // either, type 2
    hot_add(0x2004, 60, 0, 69, 9, 0x05, 'T', 0, 0);          // text field
    hot_add(0x2005, 80, 0, 89, 9, 0x0101, 'D', 0, 0);        // disabled
    hot_add(0x4006, 100, 0, 109, 9, 0x01, 'I', 0, 0);        // inactive
    hot_add(0x2007, 120, 0, 129, 9, 0x00, 'H', 0, 0);        // hover only
    hot_add(0xE008, 140, 0, 149, 9, 0x01, 'F', 0, 0);        // F8's group: inactive
    // Mode 0 looks for clicks and mode 1 for the entry under the mouse without a button. Key 0
    // alone is ambiguous: a text field gives 0 with its id, a miss gives 0 with id 0. The corners
    // count as inside, as (20, 0) and (25, 9) show, while (10, 10) misses the entry that ends at
    // 9. Only a click that includes the right button gives HOT_ESCAPE beside the entries.
    struct Case {
        const char* label;
        int16_t mode, x, y, buttons;
        int16_t key;
        uint16_t id;
    } cases[] = {
        {"left click on a left entry", 0, 5, 5, 1, 'L', 0x2001},
        {"right click on a left entry: beside", 0, 5, 5, 2, int16_t(HOT_ESCAPE), 0},
        {"right click on a right entry", 0, 25, 9, 2, 'R', 0x2002},
        {"left click on a right entry", 0, 20, 0, 1, 0, 0},
        {"left click on an either entry", 0, 40, 5, 1, 'E', 0x2003},
        {"both buttons on an either entry", 0, 49, 5, 3, 'E', 0x2003},
        {"a text field gives 0 and its id", 0, 65, 5, 1, 0, 0x2004},
        {"a disabled entry is passed over", 0, 85, 5, 1, 0, 0},
        {"an inactive id is passed over", 0, 105, 5, 2, int16_t(HOT_ESCAPE), 0},
        {"hover-only entries do not click", 0, 125, 5, 1, 0, 0},
        {"the E group waits for an input block", 0, 145, 5, 1, 0, 0},
        {"right click beside every hot spot", 0, 300, 100, 2, int16_t(HOT_ESCAPE), 0},
        {"both buttons beside", 0, 300, 100, 3, int16_t(HOT_ESCAPE), 0},
        {"left click beside", 0, 300, 100, 1, 0, 0},
        {"mouse mode: hover-only entry", 1, 125, 5, 0, 'H', 0x2007},
        {"mouse mode: type 1", 1, 9, 9, 0, 'L', 0x2001},
        {"mouse mode: type 2 is passed over", 1, 45, 5, 0, 0, 0},
        {"mouse mode: nothing, no escape", 1, 300, 100, 2, 0, 0},
        {"just outside the corner", 0, 10, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        mouse(c.x, c.y, c.buttons);
        // Both outputs start with values no search returns, so a miss has to write the zeros
        // itself.
        uint16_t id = 0xAAAA;
        int16_t index = -5;
        EXPECT_EQ(hot_find(c.mode, &id, &index), c.key) << c.label;
        EXPECT_EQ(id, c.id) << c.label;
        if (c.id) EXPECT_EQ(hot_get(index).id, c.id) << c.label;
        else EXPECT_EQ(index, 0) << c.label;
    }
}

TEST_F(HotspotTest, AHoleHidesTheLaterEntriesUntilFilled) {
    hot_add(0x2001, 0, 0, 9, 9, 1, 'a', 0, 0);
    hot_add(0x2002, 10, 0, 19, 9, 1, 'b', 0, 0);
    hot_add(0x2003, 20, 0, 29, 9, 1, 'c', 0, 0);
    // Removing frees entry 1 but does not move entry 2 down. The search stops at the first free
    // entry, so the third rectangle is not reached even with the mouse on it.
    hot_remove(0x2002);
    uint16_t id;
    int16_t index;
    mouse(25, 5, 1);
    EXPECT_EQ(hot_find(0, &id, &index), 0) << "behind the hole";
    // The new entry lies far from the mouse. It only closes the gap, which is enough for the same
    // search to reach index 2 again.
    EXPECT_EQ(hot_add(0x2009, 200, 0, 209, 9, 1, 'z', 0, 0), 1) << "the hole is filled first";
    EXPECT_EQ(hot_find(0, &id, &index), 'c');
    EXPECT_EQ(index, 2);
}

TEST_F(HotspotTest, LevelsSaveTheHighIdsAndRestoreThem) {
    // Ids 19 and 20 lie on both sides of the limit: a push with argument 0 takes the ids from 20
    // up and leaves the lower ones.
    hot_add(5, 0, 0, 9, 9, 1, 'k', 0, 0);
    hot_add(0xE001, 10, 0, 19, 9, 1, 'a', 0, 0);
    hot_add(19, 20, 0, 29, 9, 1, 'm', 0, 0);
    hot_add(20, 30, 0, 39, 9, 1, 'n', 0, 0);
    hot_hover_key = 'a';
    hot_hover_index = 1;
    hot_hover_id = 0xE001;
    hot_in_handler = 1;
    hot_table_push(0);
    EXPECT_EQ(hot_level_count, 1);
    ASSERT_EQ(count(), 2) << "ids below 20 stay, closed up";
    EXPECT_EQ(hot_get(0).id, 5);
    EXPECT_EQ(hot_get(1).id, 19);
    hot_add(0xE005, 50, 0, 59, 9, 1, 'x', 0, 0);
    // The hover state and the handler flag are changed while the level is open, so that the values
    // after the pop can only come from the saved level.
    hot_hover_key = 0;
    hot_hover_id = 0;
    hot_in_handler = 0;
    hot_remove(0xE005);
    hot_table_pop();
    EXPECT_EQ(hot_level_count, 0);
    ASSERT_EQ(count(), 4);
    // The saved entries return behind those that stayed, so the order changes from 5, E001h, 19,
    // 20 to 5, 19, E001h, 20. Code that keeps an index across a push and pop must allow for this.
    EXPECT_EQ(hot_get(2).id, 0xE001);
    EXPECT_EQ(hot_get(3).id, 20);
    EXPECT_EQ(hot_get(3).key, 'n');
    EXPECT_EQ(hot_hover_key, 'a');
    EXPECT_EQ(hot_hover_id, 0xE001);
    EXPECT_EQ(hot_hover_index, 1);
    EXPECT_EQ(hot_in_handler, 1);

    hot_table_push(1);
    EXPECT_EQ(count(), 0) << "all entries move with the argument set";
    hot_table_pop();
    EXPECT_EQ(count(), 4);
}

TEST_F(HotspotTest, ASixthLevelIsRefusedAndItsPopDoesNothing) {
    // Each round saves a single entry in a level of its own, which empties the table again for the
    // next round.
    for (int k = 0; k < HOT_LEVELS; ++k) {
        hot_add(uint16_t(0xE000 + k), int16_t(10 * k), 0, int16_t(10 * k + 9), 9, 1, uint16_t('a' + k), 0, 0);
        hot_table_push(0);
        EXPECT_EQ(count(), 0);
    }
    EXPECT_EQ(hot_level_count, HOT_LEVELS);
    hot_add(0xE010, 0, 0, 9, 9, 1, 'z', 0, 0);
    hot_table_push(0);
    EXPECT_EQ(hot_level_count, HOT_LEVELS);
    EXPECT_EQ(count(), 1) << "the refused level keeps the table";
    // The refused push still has to be matched by a pop. If that pop took a real level, the later
    // ones would each restore the wrong entries.
    hot_table_pop();
    EXPECT_EQ(hot_level_count, HOT_LEVELS);
    EXPECT_EQ(count(), 1);
    // Levels come back last in, first out, and each restored entry is appended, so the newest is
    // always the last one in the table.
    for (int k = HOT_LEVELS - 1; k >= 0; --k) {
        hot_table_pop();
        EXPECT_EQ(hot_get(int16_t(count() - 1)).id, 0xE000 + k);
    }
    EXPECT_EQ(count(), 6);
    hot_table_pop();
    EXPECT_EQ(count(), 6) << "a pop without a level";
}

TEST_F(HotspotTest, NoLevelWhileLeaving) {
    hot_add(0xE001, 0, 0, 9, 9, 1, 'a', 0, 0);
    // The flag stays set over both calls, so the push and its pop are both passed over and remain
    // a pair.
    leave_flag = 1;
    hot_table_push(0);
    EXPECT_EQ(hot_level_count, 0);
    EXPECT_EQ(count(), 1);
    hot_table_pop();
    EXPECT_EQ(count(), 1);
    leave_flag = 0;
}

TEST_F(HotspotTest, F8AndF9) {
    // Format level 3: coordinates doubled, sizes 2v + 1.
    ASSERT_TRUE(go("start:\nblock {\n"
                   "op F8 -3 ; 10 ; 20 ; 5 ; 6 ; 1 ; word 0\n"
                   "op F8 2 ; 1 ; 2 ; 3 ; 4 ; 0x21 ; word 0x4B00\n"
                   "op F8 7 ; 0 ; 0 ; 1 ; 1 ; 1 ; word 0\n"
                   "}\n",
                   "vars=40 elem=2 level=3"));
    ASSERT_EQ(count(), 3);
    const HotspotEntry a = hot_get(0);
    // A negative number gives id D000h + n and a positive one E000h + n. Key word 0 is replaced by
    // A3E8h + n, so -3 gives A3EBh, while a key that is given, such as 4B00h, is kept.
    EXPECT_EQ(a.id, 0xD003);
    EXPECT_EQ(a.key, 0xA3EB);
    // The negative form widens the rectangle by 4 on each side. Here x is 2 * 10 = 20 and the
    // width 2 * 5 + 1 = 11, so it runs from 20 - 4 = 16 to 20 + 11 - 1 + 4 = 34.
    EXPECT_EQ(int16_t(a.left), 20 - 4);
    EXPECT_EQ(int16_t(a.top), 40 - 4);
    EXPECT_EQ(a.right, 20 + 11 + 3);
    EXPECT_EQ(a.bottom, 40 + 13 + 3);
    EXPECT_EQ(a.kind, 1);
    EXPECT_NE(a.source, 0);
    // The source is an offset from script_base to the first token of x, from which the rectangle
    // can be worked out again later.
    EXPECT_EQ(script_base[a.source], TK_IMM8) << "the source is the x expression";
    const HotspotEntry b = hot_get(1);
    EXPECT_EQ(b.id, 0xE002);
    EXPECT_EQ(b.key, 0x4B00);
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 4);
    EXPECT_EQ(b.right, 2 + 7 - 1);
    EXPECT_EQ(b.bottom, 4 + 9 - 1);
    EXPECT_EQ(hot_get(2).key, 0xA3E8 + 7);

    // go() does not empty the table, and entry 7 of the first script would otherwise stay.
    hot_table_clear();
    ASSERT_TRUE(go("start:\nblock {\n"
                   "op F8 -3 ; 10 ; 20 ; 5 ; 6 ; 1 ; word 0\n"
                   "op F8 1 ; 10 ; 20 ; 5 ; 6 ; 1 ; word 0\n"
                   "}\n"));
    EXPECT_EQ(hot_get(0).left, 6) << "mode 2: no doubling";
    EXPECT_EQ(hot_get(0).bottom, 20 + 6 + 3);
    EXPECT_EQ(hot_get(1).right, 14);

    // Id 5 belongs to neither group and must remain in all cases. A positive number removes at
    // most one entry, and one that matches nothing changes nothing.
    struct Case {
        const char* label;
        int16_t n;
        std::vector<uint16_t> left;  // ids still in use
    } cases[] = {
        {"-1: the E group", -1, {0xD001, 5}},
        {"-2: the D group", -2, {0xE001, 0xE002, 5}},
        {"n: E000 + n", 2, {0xE001, 0xD001, 5}},
        {"n with no entry", 9, {0xE001, 0xE002, 0xD001, 5}},
    };
    for (const Case& c : cases) {
        hot_table_clear();
        hot_add(0xE001, 0, 0, 1, 1, 1, 1, 0, 0);
        hot_add(0xE002, 0, 0, 1, 1, 1, 1, 0, 0);
        hot_add(0xD001, 0, 0, 1, 1, 1, 1, 0, 0);
        hot_add(5, 0, 0, 1, 1, 1, 1, 0, 0);
        ASSERT_TRUE(go("start:\nblock {\nop F9 " + std::to_string(c.n) + "\n}\n"));
        std::vector<uint16_t> ids;
        // F9 can leave holes, so the whole table is looked through here, where count() would stop
        // at the first gap.
        for (int16_t i = 0; i < HOT_ENTRIES; ++i)
            if (hot_get(i).left != HOT_FREE) ids.push_back(hot_get(i).id);
        EXPECT_EQ(ids, c.left) << c.label;
    }
}

TEST_F(HotspotTest, HandlerCallsSetVariable17AndRunApart) {
    // The handler ends its block with E0 and opens a level; neither may
    // reach the caller.
    ASSERT_TRUE(load(head() +
                     "start:\nblock {\nassign v:1 = 1\n}\n"
                     "handler:\nblock {\nassign v:2 = v:2 + 1\nassign v:3 = v:17\nend\nassign v:4 = 9\n}\n"));
    // The handler block follows the main one, whose length field is
    // counted from itself.
    const int32_t main = script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8;
    const uint16_t off = uint16_t(main + 2 + (script_base[main + 2] | script_base[main + 3] << 8));
    // Blocks begin with byte 1, so this catches a wrong offset before it is used as a handler.
    ASSERT_EQ(script_base[off], 1);
    // The last two arguments are the enter and leave handlers, 0 meaning none. The same handler
    // serves in several places, and variable 2 counts how often it ran.
    hot_add(0x9005, 0, 0, 9, 9, 1, 1, off, off);
    hot_add(0xA007, 0, 0, 9, 9, 1, 1, 0, off);
    hot_add(0xE003, 0, 0, 9, 9, 1, 1, off, 0);
    // The address of a local byte serves as a script position that no script could produce, so any
    // change to it shows.
    uint8_t marker = 0;
    script_pos = &marker;
    hot_call(0, true);
    EXPECT_EQ(script_pos, &marker) << "the script pointer is kept";
    EXPECT_EQ(block_break, 0);
    EXPECT_EQ(var(2), 1);
    // Variable 17 tells the handler who called: the low part of the id, negative on entering and
    // positive on leaving, so 9005h gives -5 and then 5.
    EXPECT_EQ(var(3), -5);
    EXPECT_EQ(var(4), 0) << "E0 ended the handler's block";
    EXPECT_EQ(hot_in_handler, 0);
    hot_call(0, false);
    EXPECT_EQ(var(3), 5);
    hot_call(1, true);
    EXPECT_EQ(var(17), -7) << "no enter handler, the variable still set";
    EXPECT_EQ(var(2), 2);
    hot_call(2, false);
    EXPECT_EQ(var(2), 2) << "no leave handler";
    EXPECT_EQ(var(17), -7) << "E group: variable 17 untouched";
    // The marker is a local variable, so its address must not stay in the global after the test.
    script_pos = nullptr;
}

TEST_F(HotspotTest, RefreshedRectangles) {
    ASSERT_TRUE(load(head("vars=40 elem=2 level=3") + "start:\nblock {\n}\nrect:\nbytes 0\n"));
    // The rectangle's expressions, as the input block leaves them.
    tools::Bytes ex;
    std::string err;
    tools::Bytes all;
    for (const char* e : {"v:5", "20", "10", "3"}) {
        ex.clear();
        ASSERT_TRUE(tools::assemble_expression(e, &ex, &err)) << err;
        // Each expression gets its own end token, because the four are read one after another from
        // a single start offset.
        ex.push_back(TK_END);
        all.insert(all.end(), ex.begin(), ex.end());
    }
    // A scratch script holding them after a one-byte start.
    uint8_t* s = static_cast<uint8_t*>(ram_alloc(int32_t(all.size() + 1)));
    ASSERT_NE(s, nullptr);
    // The expressions begin at offset 1, which each case below stores as the entry's source.
    s[0] = 0;
    memcpy(s + 1, all.data(), all.size());
    // The loaded script set the format level that doubles the coordinates; only its data is
    // swapped for the scratch block. The old values are kept because the script must be put back
    // before the scratch block is freed.
    uint8_t* const keep_base = script_base;
    const uint8_t* const keep_end = script_end;
    const int32_t keep_size = tot_script_size;
    script_base = s;
    script_end = s + all.size() + 1;
    tot_script_size = int32_t(all.size() + 1);
    // Variable 5 is set to 7 after the expressions were assembled, so a left edge of 2 * 7 = 14
    // proves that x is evaluated at refresh time.
    expr_var_put(4 * 5, 4, 7);
    // A button of size 10 by 3 becomes 2 * 10 + 1 = 21 by 2 * 3 + 1 = 7. A text field is 2 * 10 =
    // 20 wide, and its height 3 counts as 2, which gives 5. With flags bit 3 the drawing origin is
    // added doubled, 200 and 100. The last entry keeps its old rectangle although it has a source.
    struct Case {
        const char* label;
        uint16_t id, kind;
        int16_t flags;
        int16_t left, top, right, bottom;
    } cases[] = {
        {"a button", 0x8001, 1, 0, 14, 40, 14 + 21 - 1, 40 + 7 - 1},
        {"a text field: even height, width doubled", 0x8002, 3, 0, 14, 40, 14 + 20 - 1, 40 + 5 - 1},
        {"the origin with flags bit 3", 0x8003, 1, 8, 14 + 200, 40 + 100, 214 + 21 - 1, 140 + 7 - 1},
        {"outside the group", 0xE004, 1, 0, 0, 0, 1, 1},
    };
    draw_origin_x = 100;
    draw_origin_y = 50;
    for (const Case& c : cases) {
        hot_table_clear();
        const int16_t i = hot_add(c.id, 0, 0, 1, 1, c.kind, 0, 0, 0);
        // hot_add() takes no source, so the entry is read, completed and written back.
        HotspotEntry e = hot_get(i);
        e.source = 1;
        hot_put(i, e);
        scr_flags = c.flags;
        hot_refresh_rects();
        e = hot_get(i);
        EXPECT_EQ(int16_t(e.left), c.left) << c.label;
        EXPECT_EQ(int16_t(e.top), c.top) << c.label;
        EXPECT_EQ(int16_t(e.right), c.right) << c.label;
        EXPECT_EQ(int16_t(e.bottom), c.bottom) << c.label;
    }
    scr_flags = 0;
    script_base = keep_base;
    script_end = keep_end;
    tot_script_size = keep_size;
    ram_free(s);
}

TEST_F(HotspotTest, PollingTheMouseTheKeysAndTheSampleStop) {
    input_device = 1;
    mse_shift_x = mse_shift_y = 0;
    mse_set(0, 0);
    pc::mouse_move_to(40, 30);
    pc::mouse_set_buttons(0);
    int16_t ex = 0, ey = 0, eb = 0;
    // The expected position is asked from the mouse layer, as its units need not be the 40 and 30
    // given to the machine.
    mse_get(&ex, &ey, &eb);
    (void)mse_latched();
    int16_t x = -1, y = -1, b = -1;
    EXPECT_EQ(hot_poll_input(&x, &y, &b, 1), 0);
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    EXPECT_NE(x, 0) << "the mouse was moved";
    EXPECT_EQ(b, 0);
    pc::mouse_set_buttons(2);
    hot_poll_input(&x, &y, &b, 1);
    EXPECT_EQ(b, 2) << "held";
    pc::mouse_set_buttons(0);
    hot_poll_input(&x, &y, &b, 1);
    EXPECT_EQ(b, 0) << "a press seen while down is not latched again";
    // A click between two polls.
    pc::mouse_set_buttons(1);
    pc::mouse_set_buttons(0);
    hot_poll_input(&x, &y, &b, 1);
    EXPECT_EQ(b, 1) << "the latched click";
    hot_poll_input(&x, &y, &b, 1);
    EXPECT_EQ(b, 0) << "the latch cleared";

    // Keys through the keyboard controller: A, then nothing.
    const uint8_t a[] = {0x1E, 0x9E};
    ASSERT_TRUE(pc::kbc_send(a, 2));
    // Interrupts have to be on for the keyboard bytes to be taken from the controller.
    pc::sti();
    while (pc::kbc_pending()) pc::idle();
    pc::idle();
    EXPECT_EQ(uint16_t(hot_poll_input(&x, &y, &b, 1)), 0x1E61);
    // The key was used up by the poll before, so it is not reported twice.
    EXPECT_EQ(hot_poll_input(&x, &y, &b, 1), 0);

    // Without a mouse the position is left alone.
    input_device = 0;
    x = y = b = 77;
    hot_poll_input(&x, &y, &b, 0);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(b, 77);

    // The sample's end time: cleared once reached, kept before.
    snd_end_time = tick_ms() + 100000;
    hot_poll_input(&x, &y, &b, 0);
    EXPECT_NE(snd_end_time, 0u);
    // 0 stands for no end time, so a clock that still reads 0 is replaced by 1; otherwise the
    // check below would pass without anything being cleared.
    snd_end_time = tick_ms() ? tick_ms() : 1;
    while (tick_ms() < snd_end_time) pc::idle();
    hot_poll_input(&x, &y, &b, 0);
    EXPECT_EQ(snd_end_time, 0u);

    // The release wait returns at once with the buttons up, with the key.
    input_device = 1;
    ASSERT_TRUE(pc::kbc_send(a, 2));
    while (pc::kbc_pending()) pc::idle();
    pc::idle();
    EXPECT_EQ(uint16_t(hot_wait_release(0)), 0x1E61);
    EXPECT_EQ(hot_mouse_buttons, 0);
    input_device = 0;
}

// Mouse steps at times from now, through the machine's mouse.
struct MouseStep {
    int x, y;
    uint16_t buttons;
};
// Serves both as a scheduled event and as a direct call. The step is only read, which is why
// callers may cast its const away.
void mouse_step(void* ctx) {
    const auto* m = static_cast<const MouseStep*>(ctx);
    pc::mouse_move_to(m->x, m->y);
    pc::mouse_set_buttons(m->buttons);
}
// The machine's clock counts picoseconds, 10^9 to a millisecond, so 20 ms is already 2 * 10^10 and
// the product needs 64 bits. The step is passed by address and must live until the event has run.
void at_ms(uint32_t ms, const MouseStep* m) { pc::schedule(pc::now_ps() + uint64_t(ms) * 1000000000ull, mouse_step, const_cast<MouseStep*>(m)); }

TEST_F(HotspotTest, TheWait) {
    ASSERT_TRUE(go("start:\nblock {\n}\n"));
    input_device = 1;
    mse_shift_x = mse_shift_y = 0;
    mse_set(0, 0);
    tick_start();
    // Driver units: where the machine's mouse lands for each step.
    static const MouseStep away{200, 150, 0}, on_a{5, 5, 0}, click_a{5, 5, 1}, up_a{5, 5, 0}, on_field{25, 5, 0},
        click_field{25, 5, 1}, up_field{25, 5, 0}, right_away{200, 150, 2}, left_away{200, 150, 1}, up_away{200, 150, 0};
    // Moves the mouse at once, drops any click still latched and returns the position in driver
    // units, from which the entries' rectangles are made.
    auto place = [](const MouseStep& m) {
        mouse_step(const_cast<MouseStep*>(&m));
        (void)mse_latched();
        int16_t x, y, b;
        mse_get(&x, &y, &b);
        return std::pair<int16_t, int16_t>(x, y);
    };
    const auto pa = place(on_a);
    const auto pf = place(on_field);
    // If both places gave the same driver position, the two entries would overlap and the cases
    // could not tell them apart.
    ASSERT_NE(pa, pf) << pa.first << "," << pa.second;
    hot_add(0x9005, pa.first, pa.second, int16_t(pa.first + 1), int16_t(pa.second + 1), 0x01, 'a', 0, 0);
    hot_add(0x2002, pf.first, pf.second, int16_t(pf.first + 1), int16_t(pf.second + 1), 0x04, 'f', 0, 0);
    // With options 0 the entries are ignored and a click gives 3. Options 5 is 1 + 4, where a left
    // click beside everything ends the wait with 0. The time-out gives the same 0 and id 0, so
    // only the elapsed time tells these two apart.
    struct Case {
        const char* label;
        int16_t options, timeout;
        std::vector<std::pair<uint32_t, const MouseStep*>> steps;
        int16_t key;
        uint16_t id;
    } cases[] = {
        {"options 0: a click is key 3", 0, -1000, {{20, &click_a}, {40, &up_a}}, 3, 0},
        {"a click on an entry", 1, -1000, {{20, &click_a}, {40, &up_a}}, 'a', 0x9005},
        {"a click on a text field", 1, -1000, {{20, &click_field}, {40, &up_field}}, 0, 0x2002},
        {"a right click beside", 1, -1000, {{20, &right_away}, {40, &up_away}}, int16_t(HOT_ESCAPE), 0},
        {"bit 2: a left click beside", 5, -1000, {{20, &left_away}, {40, &up_away}}, 0, 0},
        {"nothing: the time-out", 1, -60, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // The mouse starts away from both entries and the polled state is cleared, so nothing is
        // hovered when the wait begins.
        place(away);
        hot_input_reset(0, 0);
        for (auto& st : c.steps) at_ms(st.first, st.second);
        const uint32_t t0 = tick_ms();
        uint16_t id = 0xFFFF;
        int16_t index = -1;
        EXPECT_EQ(hot_wait(c.options, c.timeout, &id, &index), c.key) << c.label;
        EXPECT_EQ(id, c.id) << c.label;
        const uint32_t took = tick_ms() - t0;
        if (c.steps.empty()) {
            // A negative time-out is a number of milliseconds: -60 ends after 60 and, with some
            // room for polling, before 80. The click cases must end long before their 1000.
            EXPECT_GE(took, 60u) << c.label;
            EXPECT_LT(took, 80u) << c.label;
        } else {
            EXPECT_LT(took, 200u) << c.label;
        }
        while (pc::next_event_ps() != UINT64_MAX && tick_ms() - t0 < 100) pc::idle();
    }
    // A key ends the wait and the hover's leave call is made: the mouse
    // on entry 9005h (bit 15) set variable 17 to -5 on entering, 5 on
    // leaving.
    place(away);
    hot_input_reset(0, 0);
    at_ms(20, &on_a);
    const uint8_t a[] = {0x1E, 0x9E};
    uint16_t id = 0;
    int16_t index = 0;
    // The mouse reaches the entry after 20 ms and no button is pressed, so the wait runs into its
    // time-out with the entry still hovered.
    EXPECT_EQ(hot_wait(1, -60, &id, &index), 0);
    EXPECT_EQ(var(17), -5) << "entered";
    // The key is sent between the two waits, so the second one has to find the hover that the
    // first left behind and close it.
    ASSERT_TRUE(pc::kbc_send(a, 2));
    EXPECT_EQ(uint16_t(hot_wait(1, -2, &id, &index)), 0x1E61) << "the hover survives a time-out below -1";
    EXPECT_EQ(var(17), 5) << "left on the key";
    tick_stop();
    input_device = 0;
}

}  // namespace
