// The list box: the first line as the selection moves, the lines drawn
// (a full box, a short list, the selection bar); the choice run in a child
// with input scripts: the arrows held, the page keys, lines clicked, typing
// in upper case, 13 characters, Enter and the field ending it; the screen
// as it was afterwards.
#include "orv/hub/listbox.h"

#include "orv/hub/tests/hub_fixture.h"
#include "orv/station/ui.h"
#include "orvlib/gx/sprite.h"

#include <string>
#include <vector>

namespace {

using hubtest::HubFixture;
using hubtest::PollHook;

constexpr int16_t BX = 177, BY = 54;
constexpr uint8_t kUpper = 3, kLower = 4, kDownPressed = 5, kUpPressed = 6;

class ListBox : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        // LISTMGR: the box's upper and lower parts, the pressed arrows.
        disk->put("LISTMGR.RXY", tools::build_rxy({{0, 127, 0, 58}, {0, 127, 59, 110}, {130, 140, 0, 10}, {150, 160, 0, 10}}));
        tools::Bytes pixels(320 * 111, 0);
        for (int y = 0; y < 111; ++y)
            for (int x = 0; x < 320; ++x)
                pixels[size_t(y) * 320 + x] = x < 128 ? (y < 59 ? kUpper : kLower) : x < 145 ? kDownPressed : kUpPressed;
        disk->put("LISTMGR.CMP", tools::encode_cmp(pixels));
        for (auto& e : spr_list_cache) e = SprListEntry{};
        for (auto& e : spr_sheet_cache) e = SprSheetEntry{};
        spr_load_set("LISTMGR", &list_sprites, &list_sheet);
        list_font = font_;
        saved_colours_[0] = list_text_colour;
        saved_colours_[1] = list_back_colour;
    }
    void TearDown() override {
        spr_release_set(list_sprites, list_sheet);
        list_sprites = nullptr;
        list_sheet = nullptr;
        list_font = nullptr;
        list_text_colour = saved_colours_[0];
        list_back_colour = saved_colours_[1];
        HubFixture::TearDown();
    }
    // count names "NAME0".."NAMEn" of 14 bytes each, in the image.
    char* names(int count) {
        char* t = static_cast<char*>(mem_alloc(int32_t(count) * 14 + 2));
        for (int i = 0; i < count; ++i) snprintf(t + i * 14, 14, "NAME%d", i);
        tables_.push_back(t);
        return t;
    }
    // list_choose in a child on count names, the field starting as text;
    // the selection in report_->result, the field in report_->buffer.
    int choose(const std::string& script, int count, const char* text, const std::function<void()>& during = {}) {
        return child(script, [&] {
            list_text_colour = 94;
            list_back_colour = 1;
            char* table = names(count);
            snprintf(report_->buffer, 14, "%s", text);
            if (during) during();
            const int16_t surfaces = gx_surface_count, blocks = mem_heaps[0].count;
            report_->result = list_choose(report_->buffer, BX, BY, table, 14, int16_t(count));
            report_->surfaces_left = int16_t(gx_surface_count - surfaces);
            report_->blocks_left = int16_t(mem_heaps[0].count - blocks);
            check(changed_in(0, 0, 319, 199).empty(), "the screen after the choice: " + changed_in(0, 0, 319, 199));
        });
    }
    int16_t saved_colours_[2] = {};
    std::vector<char*> tables_;
};

TEST_F(ListBox, ItsColoursAtTheStart) {
    EXPECT_EQ(list_text_colour, 0);
    EXPECT_EQ(list_back_colour, 15);
}

TEST_F(ListBox, TheSelectionScrollsIntoView) {
    struct Case {
        int count;
        int16_t n;
        int16_t first;
    } cases[] = {{3, 0, -8}, {3, 2, -8}, {30, 28, 19}, {30, 29, 19}, {30, 0, 0}, {30, 10, 5}, {11, 5, 0}, {11, 10, 0},
                 {12, 11, 1}, {12, 6, 1}, {12, 5, 0}};
    char field[14] = "";
    list_state.field = field;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " of " << c.count);
        char* table = names(c.count);
        list_setup(table, 14, BX + 4, BY + 4, BX + 115, BY + 91, int16_t(c.count), 0);
        EXPECT_EQ(list_state.visible, 11);
        list_select(c.n);
        EXPECT_EQ(list_state.selection, c.n);
        EXPECT_EQ(list_state.first, c.first);
        EXPECT_EQ(std::string(field), "NAME" + std::to_string(c.n));
        list_setup(table, 14, BX + 4, BY + 4, BX + 115, BY + 91, int16_t(c.count), c.n);
        EXPECT_EQ(list_state.first, c.first) << "as list_setup places it";
    }
}

// The lines: each name at its line's left edge in the text colour on the
// background, the selected one in the background colour on a bar of the
// text colour; lines without a name all background.
TEST_F(ListBox, TheLinesDrawn) {
    struct Case {
        const char* label;
        int count;
        int16_t selection;
    } cases[] = {{"eleven names fill the box", 11, 4}, {"three leave eight empty lines", 3, 1}, {"thirty, scrolled", 30, 28}};
    list_text_colour = 94;
    list_back_colour = 1;
    char field[14] = "";
    list_state.field = field;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        paint_screen();
        list_setup(names(c.count), 14, BX + 4, BY + 4, BX + 115, BY + 91, int16_t(c.count), 0);
        list_select(c.selection);
        list_draw();
        int empty = 0;
        for (int r = 0; r < 11; ++r) {
            const int i = list_state.first + r, y = BY + 4 + 8 * r;
            const bool named = i >= 0 && i < c.count;
            const bool sel = i == c.selection;
            const uint8_t ink = sel ? 1 : 94, paper = sel ? 94 : 1;
            const int chars = named ? int(("NAME" + std::to_string(i)).size()) : 0;
            bool blank = true;
            for (int dy = 0; dy < 8; ++dy)
                for (int x = BX + 4; x <= BX + 115; ++x) {
                    const int k = (x - BX - 4) / 8, col = (x - BX - 4) % 8;
                    const uint8_t want = k < chars && col < 7 ? ink : paper;
                    ASSERT_EQ(pixel(x, y + dy), want) << "line " << r << " x " << x;
                    blank = blank && pixel(x, y + dy) == 1;
                }
            empty += blank;
        }
        EXPECT_EQ(empty, c.count < 11 ? 11 - c.count : 0);
        EXPECT_EQ(changed_in(0, 0, 319, BY + 3), "");
        EXPECT_EQ(changed_in(0, BY + 92, 319, 199), "");
        EXPECT_EQ(changed_in(0, 0, BX + 3, 199), "");
        EXPECT_EQ(changed_in(BX + 116, 0, 319, 199), "");
    }
}

TEST_F(ListBox, Choices) {
    const std::string down_arrow = "mouse move 299 140\n", up_arrow = "mouse move 299 61\n";
    struct Case {
        const char* label;
        int count;
        const char* text;
        std::string script;  // "press Enter" follows unless it ends with the field
        int16_t selection;
        const char* field;
    } cases[] = {
        {"Enter at once keeps the field", 11, "ZOZORA", "", 0, "ZOZORA"},
        {"Down twice", 11, "ZOZORA", "press Down\npress Down\n", 2, "NAME2"},
        {"Down stops at the last", 3, "", "press Down\npress Down\npress Down\npress Down\n", 2, "NAME2"},
        {"Up stops at the first", 3, "", "press Down\npress Up\npress Up\n", 0, "NAME0"},
        {"PgDn on five selects the last", 5, "", "press PgDn\n", 4, "NAME4"},
        {"PgUp from there the first", 5, "", "press PgDn\npress PgUp\n", 0, "NAME0"},
        {"PgDn moves ten", 30, "", "press PgDn\npress PgDn\n", 20, "NAME20"},
        {"typing in upper case", 11, "ZOZORA", "type \"game\"\n", 0, "GAME"},
        {"typing after a choice goes in at the cursor", 11, "", "press Down\ntype \"x\"\n", 1, "XNAME1"},
        {"the field takes 13 characters", 11, "", "type \"abcdefghijklmnop\"\n", 0, "ABCDEFGHIJKLM"},
        {"holding the down arrow runs to the last name", 20, "ZOZORA",
         down_arrow + "mouse button left down\nwait 800ms\nmouse button left up\nwait 50ms\n", 19, "NAME19"},
        {"holding the up arrow runs back to the first", 20, "ZOZORA",
         "press PgDn\n" + up_arrow + "mouse button left down\nwait 400ms\nmouse button left up\nwait 50ms\n", 0,
         "NAME0"},
        {"a line clicked", 11, "ZOZORA", "mouse move 227 85\nmouse click left\nwait 50ms\n", 3, "NAME3"},
        // A short list fills the last lines (its first line is 3 - 11 = -8).
        {"the last line of a short list", 3, "ZOZORA", "mouse move 227 141\nmouse click left\nwait 50ms\n", 2,
         "NAME2"},
        {"an empty line above a short list", 3, "ZOZORA", "press Down\nmouse move 227 77\nmouse click left\nwait 50ms\n",
         0, "NAME0"},
        {"a line clicked in a scrolled list", 30, "", "press PgDn\npress PgDn\nmouse move 227 65\nmouse click left\nwait 50ms\n",
         15, "NAME15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(choose(c.script + "press Enter\n", c.count, c.text), -1);
        EXPECT_EQ(report_->result, c.selection);
        EXPECT_STREQ(report_->buffer, c.field);
        EXPECT_STREQ(report_->failure, "");
        EXPECT_EQ(report_->surfaces_left, 0);
        EXPECT_EQ(report_->blocks_left, 0);
    }
}

// Clicking the field ends the choice once the button is up; while the
// choice runs, the box's parts are on the screen.
TEST_F(ListBox, TheFieldEndsItAndTheBoxShows) {
    const int status = choose("wait 100ms\npress Down\nwait 100ms\nmouse move 237 154\nmouse click left\n",
                              11, "ZOZORA", [&] {
                                  PollHook::install([&](int poll) {
                                      if (poll != 50) return;
                                      check(pixel(BX + 1, BY + 1) == kUpper, "the upper part");
                                      check(pixel(BX + 1, BY + 100) == kLower, "the lower part");
                                      check(pixel(BX + 122, BY + 86) == kLower, "the arrow not pressed");
                                  });
                              });
    ASSERT_EQ(status, -1);
    EXPECT_EQ(report_->result, 1);
    EXPECT_STREQ(report_->buffer, "NAME1");
    EXPECT_STREQ(report_->failure, "");
}

// The pressed arrow, seen by the script while the button is held.
TEST_F(ListBox, ThePressedArrowShowsWhileHeld) {
    const int status = choose("wait 50ms\nmouse move 299 140\nmouse button left down\n"
                              "wait pixel 299 140 5 timeout 1s\nmouse button left up\nwait 50ms\npress Enter\n",
                              40, "");
    ASSERT_EQ(status, -1);
    EXPECT_GT(report_->result, 0);
    EXPECT_STREQ(report_->failure, "");
}

}  // namespace
