// Screen pages and dirty rectangles on our drivers: the page choices,
// clearing and copying, and the dirty lists in both switches, their copies
// seen as calls in the recording driver's log and as the two pages
// compared.
#include "../../engine/tests/video_fixture.h"

#include "v32sim/world/pages.h"

namespace {

// The fixture starts the recording driver, remembers the front and back pages, and empties both
// dirty counts before each test. The copies can then be checked twice, by the logged calls and by
// the pixels.
class Pages : public v32test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        ASSERT_EQ(start(8, "recorder"), 8);
        front = draw_state.front_page;
        back = draw_state.back_page;
        dirty_switch = 0;
        dirty_count = dirty_count_second = dirty_hold_value = 0;
        // Cleared last, so that the log holds nothing from starting the driver.
        vd_record_clear();
    }
    void TearDown() override {
        // The switch is a global that outlives the test, so it is put back before the base class
        // shuts down.
        dirty_switch = 0;
        VideoTest::TearDown();
    }
    // The screen and the back page, each its own pattern.
    void patterns() {
        // No pixel is equal on the two pages: i * 7 and i * 3 + 1 would need 4 * i to be 1 modulo
        // 256, which is impossible. Any match found later must therefore come from a copy.
        for (uint32_t i = 0; i < 64000; ++i) {
            page(front)[i] = uint8_t(i * 7);
            page(back)[i] = uint8_t(i * 3 + 1);
        }
    }
    bool pages_equal() const { return std::memcmp(page(front), page(back), 64000) == 0; }
    // The rectangle of the screen holds the other page's pixels.
    bool same_in(const Rect& r) const {
        // Rows are 320 bytes apart and nothing is clipped here, so the rectangle must lie inside
        // the screen. An empty one counts as the same.
        for (int y = r.y; y < r.y + r.height; ++y)
            if (std::memcmp(page(front) + y * 320 + r.x, page(back) + y * 320 + r.x, size_t(r.width))) return false;
        return true;
    }
    // Slot lines of one kind in the log.
    static std::vector<std::string> calls(const char* slot) {
        std::vector<std::string> out;
        // The space after the slot keeps slot 4 from also matching a slot such as 40.
        for (const std::string& l : log_lines())
            if (l.rfind(std::string(slot) + " ", 0) == 0) out.push_back(l);
        return out;
    }
    // Each index has its own x, ten apart and five wide, so the rectangles never overlap and x
    // tells which one sits in a list place. Index 30 still fits, ending at column 305.
    static Rect small(int i) { return Rect{int16_t(i * 10), int16_t(i), 5, 3}; }
    uint16_t front = 0, back = 0;
};

TEST_F(Pages, ThePageChoices) {
    draw_state.work_page = 0x5000;
    struct Case {
        const char* label;
        void (*choose)();
        // Pointers to members let one table name both the field a choice writes and the field it
        // reads.
        uint16_t DrawState::*field;
        uint16_t DrawState::*from;
    } cases[] = {
        {"drawing page: front", page_src_front, &DrawState::drawing_page, &DrawState::front_page},
        {"drawing page: work", page_src_work, &DrawState::drawing_page, &DrawState::work_page},
        {"drawing page: back", page_src_back, &DrawState::drawing_page, &DrawState::back_page},
        {"second page: front", page_dst_front, &DrawState::second_page, &DrawState::front_page},
        {"second page: work", page_dst_work, &DrawState::second_page, &DrawState::work_page},
        {"second page: back", page_dst_back, &DrawState::second_page, &DrawState::back_page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both fields start from the same marker, so a choice that writes the wrong one, or both,
        // is caught.
        draw_state.drawing_page = draw_state.second_page = 0x1234;
        c.choose();
        EXPECT_EQ(draw_state.*c.field, draw_state.*c.from);
        uint16_t DrawState::*other =
            c.field == &DrawState::drawing_page ? &DrawState::second_page : &DrawState::drawing_page;
        EXPECT_EQ(draw_state.*other, 0x1234) << "the other page left";
    }
}

TEST_F(Pages, FillClearAndCopy) {
    // Starts at 0 so that the 1 expected below can only come from page_set_fill.
    draw_state.fill_enable = 0;
    page_set_fill(9);
    EXPECT_EQ(draw_state.fill_colour, 9);
    EXPECT_EQ(draw_state.line_colour, 9);
    EXPECT_EQ(draw_state.fill_enable, 1);
    patterns();
    draw_state.fill_colour2 = 0;
    page_clear();
    EXPECT_EQ(count(0), 64000);
    EXPECT_EQ(draw_state.fill_colour, 0);

    patterns();
    page_dst_back();
    vd_record_clear();
    const Rect r{10, 20, 30, 40};
    page_copy_rect(&r);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"4 10 20 30 40"});
    EXPECT_TRUE(same_in(r));
    // Column 40 is the first one right of the rectangle (10 + 30), so a copy one pixel too wide
    // would fail here.
    EXPECT_FALSE(same_in(Rect{40, 20, 1, 40}));
    page_copy_screen();
    EXPECT_TRUE(pages_equal()) << "the second page copied onto the drawing page";
}

TEST_F(Pages, DirtyRectanglesAreCutToTheScreen) {
    struct Case {
        const char* label;
        Rect in;
        int16_t kept;
        Rect out;
    } cases[] = {
        {"inside", {10, 20, 30, 40}, 1, {10, 20, 30, 40}},
        {"partly off the top left", {-10, -5, 20, 20}, 1, {0, 0, 10, 15}},
        {"partly off the bottom right", {300, 190, 50, 50}, 1, {300, 190, 20, 10}},
        {"the whole screen and more", {-1, -1, 400, 300}, 1, {0, 0, 320, 200}},
        {"off the right", {320, 10, 5, 5}, 0, {}},
        {"off the top", {10, -10, 5, 10}, 0, {}},
        {"no width", {10, 10, 0, 5}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The sevens are a marker: a rejected rectangle must leave the slot as it was.
        Rect slot{7, 7, 7, 7};
        // Clipping moves the near edge and shortens the size with it: x -10 with width 20 ends at
        // column 10, leaving x 0 and width 10. A rectangle that ends exactly at 0 has nothing left
        // and is refused.
        EXPECT_EQ(dirty_clip_into(&slot, &c.in), c.kept);
        if (c.kept) {
            EXPECT_EQ(slot.x, c.out.x);
            EXPECT_EQ(slot.y, c.out.y);
            EXPECT_EQ(slot.width, c.out.width);
            EXPECT_EQ(slot.height, c.out.height);
        } else {
            EXPECT_EQ(slot.x, 7) << "the slot untouched";
        }
        // The lists take the same.
        for (int16_t sw : {0, 1}) {
            // The two switches have separate counts but share dirty_list, which is why entry 0 is
            // checked for either one.
            dirty_switch = sw;
            dirty_count = dirty_count_second = 0;
            dirty_add_both(&c.in);
            EXPECT_EQ(sw ? dirty_count_second : dirty_count, c.kept) << "switch " << sw;
            if (c.kept) {
                EXPECT_EQ(dirty_list[0].width, c.out.width);
            }
        }
    }
}

TEST_F(Pages, SwitchZeroTheThirtiethIsTheWholeScreen) {
    for (int i = 0; i < 29; ++i) {
        const Rect r = small(i);
        dirty_add(&r);
    }
    EXPECT_EQ(dirty_count, 29);
    // This rectangle would be 5 by 3 at x 290, but the last place is given to the whole screen
    // instead, so a full list still covers everything added afterwards.
    const Rect r = small(29);
    dirty_add(&r);
    EXPECT_EQ(dirty_count, 30);
    EXPECT_EQ(dirty_list[29].x, 0);
    EXPECT_EQ(dirty_list[29].width, 320);
    EXPECT_EQ(dirty_list[29].height, 200);
    const Rect later{1, 1, 2, 2};
    dirty_add(&later);
    dirty_add_both(&later);
    EXPECT_EQ(dirty_count, 30) << "later ones take no place";
    EXPECT_EQ(dirty_list[29].width, 320);
    EXPECT_EQ(dirty_list[0].x, 0);
    EXPECT_EQ(dirty_list[28].x, 280);

    // The flush copies every one in list order, the last the whole screen.
    patterns();
    page_dst_back();
    vd_record_clear();
    dirty_flush(1);
    std::vector<std::string> want;
    // In switch 0 the flush copies through slot 9; the switch 1 copies are logged under slot 4.
    for (int i = 0; i < 29; ++i) want.push_back("9 " + std::to_string(i * 10) + " " + std::to_string(i) + " 5 3");
    want.push_back("9 0 0 320 200");
    EXPECT_EQ(calls("9"), want);
    EXPECT_EQ(dirty_count, 0);
    EXPECT_TRUE(pages_equal());
}

TEST_F(Pages, SwitchZeroFlushWithoutCopyOnlyEmpties) {
    const Rect r{10, 10, 20, 20};
    dirty_add(&r);
    patterns();
    page_dst_back();
    vd_record_clear();
    dirty_flush(0);
    EXPECT_EQ(dirty_count, 0);
    EXPECT_EQ(vd_record_length, 0u);
    EXPECT_FALSE(same_in(r));
    // A second flush, this time with copying on, would log a call if the first had left the
    // rectangle in the list.
    dirty_flush(1);
    EXPECT_EQ(vd_record_length, 0u) << "the list was emptied";
}

TEST_F(Pages, SwitchOneDropsAfterTwentyNineAndCopiesOnTheHold) {
    dirty_switch = 1;
    // Here a full list gets no whole-screen entry: of 31 rectangles the first 29 stay and the last
    // two are lost.
    for (int i = 0; i < 31; ++i) {
        const Rect r = small(i);
        dirty_add_second(&r);
    }
    EXPECT_EQ(dirty_count_second, 29) << "further ones dropped";
    EXPECT_EQ(dirty_list[28].x, 280);

    patterns();
    page_dst_front();
    vd_record_clear();
    // A hold of 0 flushes at once, copying the list; a nonzero hold empties it without copying.
    dirty_hold(0);
    EXPECT_EQ(dirty_hold_value, 0);
    std::vector<std::string> want;
    for (int i = 0; i < 29; ++i) want.push_back("4 " + std::to_string(i * 10) + " " + std::to_string(i) + " 5 3");
    EXPECT_EQ(calls("4"), want);
    EXPECT_EQ(dirty_count_second, 0);
    for (int i = 0; i < 29; ++i) EXPECT_TRUE(same_in(small(i))) << i;
    // The small rectangles reach down to row 30 at most, so row 100 must still differ.
    EXPECT_FALSE(same_in(Rect{0, 100, 320, 1}));
    EXPECT_EQ(draw_state.second_page, front) << "the second page is the front one again";

    // Held: the list is dropped.
    const Rect r{50, 50, 10, 10};
    dirty_add_second(&r);
    patterns();
    vd_record_clear();
    dirty_hold(3);
    EXPECT_EQ(dirty_hold_value, 3);
    EXPECT_EQ(dirty_count_second, 0);
    EXPECT_EQ(vd_record_length, 0u);
    EXPECT_FALSE(same_in(r));
    dirty_add_second(&r);
    // The hold of 3 is still in force, so this flush also empties the list without a copy.
    dirty_flush_second();
    EXPECT_EQ(dirty_count_second, 0) << "still held";
    EXPECT_EQ(vd_record_length, 0u);
}

TEST_F(Pages, EachSwitchsRoutinesDoNothingInTheOther) {
    const Rect r{10, 10, 20, 20};
    struct Case {
        const char* label;
        int16_t sw;
        // Lambdas without captures convert to plain function pointers, which lets routines with
        // different parameters share one table.
        void (*run)(const Rect*);
        int16_t hold;  // after the call
    } cases[] = {
        {"switch 1: dirty_add", 1, [](const Rect* x) { dirty_add(x); }, 7},
        {"switch 1: dirty_flush", 1, [](const Rect*) { dirty_flush(1); }, 7},
        {"switch 0: dirty_add_second", 0, [](const Rect* x) { dirty_add_second(x); }, 7},
        {"switch 0: dirty_hold sets its value only", 0, [](const Rect*) { dirty_hold(0); }, 0},
        {"switch 0: dirty_flush_second", 0, [](const Rect*) { dirty_flush_second(); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dirty_switch = c.sw;
        // Both lists hold one rectangle as if the other way had put it there.
        dirty_list[0] = r;
        dirty_count = dirty_count_second = 1;
        // Nonzero, so that dirty_hold(0) shows as a change. It also means dirty_flush_second would
        // empty the list if it looked at the hold before the switch.
        dirty_hold_value = 7;
        patterns();
        page_dst_back();
        vd_record_clear();
        c.run(&r);
        // Both counts staying at 1 rules out an added rectangle as well as an emptied list.
        EXPECT_EQ(dirty_count, 1);
        EXPECT_EQ(dirty_count_second, 1);
        EXPECT_EQ(vd_record_length, 0u) << "no copy";
        EXPECT_FALSE(same_in(r));
        EXPECT_EQ(draw_state.second_page, back);
        EXPECT_EQ(dirty_hold_value, c.hold);
    }
}

}  // namespace
