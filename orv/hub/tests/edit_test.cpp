// The text input field: key sequences typed by an input script in a child
// process, the buffer and the result compared once the field returns; the
// selected text, the glyphs and the cursor by their pixels; the blink
// counted in polls; the zones clicked; the background put back; no
// surfaces.
#include "orv/hub/edit.h"

#include "orv/hub/tests/hub_fixture.h"
#include "orvlib/keyboard.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using hubtest::HubFixture;
using hubtest::PollHook;

// A field of 8 characters at X = 40 covers columns 40 to 103 and, with 8-pixel glyphs, rows 60 to
// 67. The pixel checks below are all worked out from these two numbers.
constexpr int16_t X = 40, Y = 60;
// Integer division drops the remainder, giving 238. The tone log is compared with this exact
// value, so a beep at a neighbouring divisor fails too.
constexpr uint32_t kBeep = 1193181 / 5000;

// Looks at the low byte alone, where a BIOS key holds its character, so the scan code in the high
// byte does not matter. Returning 0 swallows the key; returning the key lets it through unchanged.
uint16_t drop_seven(char*, uint16_t key) { return (key & 0xFF) == '7' ? 0 : key; }

// Runs edit_field in a child process and hands its outcome to the parent through report_. The
// cursor, insert mode and selection are in edit_state, which the child changes in its own memory,
// so they have to be copied into report_ before the child ends.
class Field : public HubFixture {
protected:
    // The tests take a status of -1 as a child that ran to its end; with another value the
    // contents of report_ say nothing about the field.
    struct Run {
        int status;
        std::vector<uint32_t> tones;
    };
    // edit_field on text in a child, keys from the script.
    Run type(const std::string& script, const char* text, uint16_t flags, EditKeyFilter filter = nullptr,
             const std::function<void()>& before = {}) {
        // The text goes into the buffer first and the optional before hook runs next, so a hook
        // can change the configuration, or the text itself, ahead of the field's start.
        const int status = child(script, [&] {
            snprintf(report_->buffer, sizeof report_->buffer, "%s", text);
            if (before) before();
            // Both counts are taken after the hook and directly before edit_field, so the
            // differences stored below belong to the field alone. Anything but 0 there means a
            // surface or a heap block was kept.
            const int16_t surfaces = gx_surface_count, blocks = mem_heaps[0].count;
            report_->result = edit_field(report_->buffer, flags, X, Y, 94, 1, font_, filter, nullptr);
            report_->cursor_index = edit_state.cursor_index;
            report_->insert_mode = edit_state.insert_mode;
            report_->selected = edit_state.selected;
            report_->surfaces_left = int16_t(gx_surface_count - surfaces);
            report_->blocks_left = int16_t(mem_heaps[0].count - blocks);
        });
        return {status, tones_since(0)};  // a fresh machine's log
    }
};

TEST_F(Field, KeySequences) {
    struct Case {
        const char* label;
        const char* text;
        // The low byte is the field's length in characters: with 3, "ABCDE" stops at "ABC", and
        // with 4, "LONGERNAME" is cut to "LONG" before a key arrives.
        uint16_t flags;
        const char* script;  // "press Enter" follows
        const char* want;
        // An index between characters, from 0 to the text's length inclusive: End on "AB" gives 2,
        // and a full field of 8 can hold the cursor at 8.
        int16_t cursor;  // -1: not checked
        bool beep;
        EditKeyFilter filter;
    } cases[] = {
        {"typing replaces the selected text", "ZOZORA", 8, "type \"A\"", "A", 1, false, nullptr},
        {"Right ends the selection at the end", "ZOZORA", 8, "press Right", "ZOZORA", 6, false, nullptr},
        {"Left ends it at the start", "ZOZORA", 8, "press Left\ntype \"X\"", "XZOZORA", 1, false, nullptr},
        {"Home, then typing inserts", "AB", 8, "press Home\ntype \"X\"", "XAB", 1, false, nullptr},
        {"End", "AB", 8, "press End\ntype \"X\"", "ABX", 3, false, nullptr},
        {"insert into a full field does nothing", "ABCDEFGH", 8, "press Home\npress Right\npress Right\ntype \"x\"",
         "ABCDEFGH", 2, false, nullptr},
        {"overwrite on the third character replaces it", "ABCDEFGH", 8,
         "press Home\npress Right\npress Right\npress Insert\ntype \"x\"", "ABxDEFGH", 3, false, nullptr},
        {"overwrite at the end of a full field appends nothing", "ABCDEFGH", 8, "press End\npress Insert\ntype \"x\"",
         "ABCDEFGH", 8, false, nullptr},
        {"overwrite at the end appends", "AB", 8, "press End\npress Insert\ntype \"cd\"", "ABcd", 4, false, nullptr},
        {"Insert toggles back", "", 8, "type \"AB\"\npress Home\npress Insert\ntype \"X\"\npress Insert\ntype \"Y\"",
         "XYB", 2, false, nullptr},
        {"Backspace at the start beeps and keeps the text", "AB", 8, "press Home\npress Backspace", "AB", 0, true,
         nullptr},
        {"Backspace deletes left of the cursor", "ABC", 8, "press End\npress Left\npress Backspace", "AC", 1, false,
         nullptr},
        {"Backspace while selected empties", "ZOZORA", 8, "press Backspace", "", 0, false, nullptr},
        {"Esc empties without ending", "ZOZORA", 8, "press Esc\ntype \"B\"", "B", 1, false, nullptr},
        {"Esc on an edited text", "", 8, "type \"QRS\"\npress Esc", "", 0, false, nullptr},
        {"Del under the cursor", "ABC", 8, "press Home\npress Del", "BC", 0, false, nullptr},
        {"Del at the end beeps", "AB", 8, "press End\npress Del", "AB", 2, true, nullptr},
        {"Del while selected keeps the selection", "ABC", 8, "press Del\ntype \"Z\"", "Z", 1, false, nullptr},
        {"Left stops at the start", "", 8, "type \"AB\"\npress Left\npress Left\npress Left\ntype \"X\"", "XAB", 1,
         false, nullptr},
        {"Right stops at the end", "", 8, "type \"AB\"\npress Right\ntype \"X\"", "ABX", 3, false, nullptr},
        {"keys beyond the length are dropped", "", 3, "type \"ABCDE\"", "ABC", 3, false, nullptr},
        {"control characters type nothing", "", 8, "press Tab\ntype \"A\"", "A", 1, false, nullptr},
        {"a filter that drops 7", "", 8, "type \"a7b77\"", "ab", 2, false, drop_seven},
        {"a text longer than the field is cut on entry", "LONGERNAME", 4, "", "LONG", 0, false, nullptr},
    };
    // Each row gets a child of its own, so insert mode or a selection left by one case cannot
    // reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Enter is what makes edit_field return, so it is appended to each script, including the
        // empty one of the last row.
        const Run r = type(std::string(c.script) + "\npress Enter\n", c.text, c.flags, c.filter);
        // Stops the whole test, not just this row, because the comparisons below would read a
        // report that was never completed.
        ASSERT_EQ(r.status, -1);
        EXPECT_EQ(report_->result, EDIT_ENTER);
        EXPECT_STREQ(report_->buffer, c.want);
        if (c.cursor >= 0) {
            EXPECT_EQ(report_->cursor_index, c.cursor);
        }
        if (c.beep) {
            // Comparing the whole list demands exactly one tone of this pitch; a second beep for
            // the same key would fail as well.
            EXPECT_EQ(r.tones, std::vector<uint32_t>{kBeep});
        } else {
            EXPECT_TRUE(r.tones.empty());
        }
        EXPECT_EQ(report_->surfaces_left, 0);
        EXPECT_EQ(report_->blocks_left, 0);
        // No row here sets flag 0x100, so the field stays on the screen after the return; the
        // picture is painted afresh for the next case.
        paint_screen();
    }
}

// No sound configured: the beep stays silent, the text as it was.
TEST_F(Field, NoBeepWithoutSound) {
    // Backspace with the cursor at 0 is the key that beeps in KeySequences, so an empty tone list
    // here comes from the cleared sound flags. They are cleared inside the child, which leaves the
    // parent's configuration alone.
    const Run r = type("press Backspace\npress Enter\n", "", 8, nullptr, [] { lib_config.sound_flags = 0; });
    ASSERT_EQ(r.status, -1);
    EXPECT_TRUE(r.tones.empty());
    EXPECT_STREQ(report_->buffer, "");
}

// The text on the screen: a selected text in the exchanged colours, then in
// its own; glyph i at x + 1 + i x w; transparent glyphs keep the picture;
// the last glyph's last column is cut at the field's end; with flag 0x100
// the picture comes back, without it the field stays.
TEST_F(Field, TheTextOnTheScreen) {
    struct Case {
        const char* label;
        const char* text;
        uint16_t flags;
        // The colour passed after 94 in the call to edit_field. With EDIT_TRANSPARENT there is no
        // second colour to exchange with, so the selected ink is given as 0xFF, a mark for the
        // lifted picture rather than a palette number.
        int16_t second;
        uint8_t ink_selected, paper_selected;  // at poll 3, before any key
        uint8_t ink, paper;                    // after Right (paper 0: the picture)
        bool restored;
    } cases[] = {
        {"selected, then plain", "ZOZORA", 8, 1, 1, 94, 94, 1, false},
        {"transparent glyphs", "Z#ZORA", 8, EDIT_TRANSPARENT, 0xFF, 94, 94, 0, false},
        {"the background put back", "Z#", 0x108, 1, 1, 94, 94, 1, true},
        {"a full field", "######", 6, 1, 1, 94, 94, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int n = int(strlen(c.text));
        // The cursor's bar (insert mode) at cursor_x; the rest of the row
        // the glyphs' pixels, nothing past the field.
        auto glyphs = [&](uint8_t ink, uint8_t paper, int cursor_x, const char* when) {
            // For the full field of 6 this is 40 + 48 = 88. Its last glyph starts at 81 and its
            // eighth column would fall on 88, which is the column expected to be cut.
            const int end = X + (c.flags & 0xFF) * 8;
            for (int px = X; px < X + 1 + n * 8; ++px) {
                // At px = X the division gives i = 0 and col = -1. Neither is used there, because
                // the tests for the cursor and for px == X come first.
                const int i = (px - X - 1) / 8, col = (px - X - 1) % 8;
                const uint8_t under = background(px, Y + 3);
                uint8_t want;
                // The cursor has to be tested first, since its bar covers what lies below. After
                // Right it stands at X + n * 8, the last column of the last glyph: 88 for
                // "ZOZORA". In the full field that same column shows the picture while selected
                // and the bar afterwards.
                if (px == cursor_x)
                    want = 94;
                else if (px == X || px >= end)
                    want = under;
                else if (col < 7 || c.text[i] == '#')
                    want = ink == 0xFF ? uint8_t(under | 0x10) : ink;  // 0xFF lifts the picture's colour by 16
                else
                    want = paper ? paper : under;
                check(pixel(px, Y + 3) == want, std::string(when) + ": column " + std::to_string(px - X) + " holds " +
                                                     std::to_string(pixel(px, Y + 3)));
            }
        };
        // The script is empty because the keys come from the poll hook. That ties each look at the
        // pixels to a known state of the field, which timed script keys would not.
        const int status = child("", [&] {
            snprintf(report_->buffer, sizeof report_->buffer, "%s", c.text);
            PollHook::install([&](int poll) {
                // The key is put in after the look at the selected text, and the next look waits
                // until poll 6, giving the field time to take Right and redraw.
                if (poll == 3) {
                    glyphs(c.ink_selected, c.paper_selected, X, "selected");
                    PollHook::key(0x4D00);  // Right
                }
                if (poll == 6) {
                    glyphs(c.ink, c.paper, X + n * 8, "plain");
                    PollHook::key(0x1C0D);
                }
            });
            report_->result = edit_field(report_->buffer, c.flags, X, Y, 94, c.second, font_, nullptr, nullptr);
        });
        ASSERT_EQ(status, -1);
        EXPECT_EQ(report_->result, EDIT_ENTER);
        EXPECT_STREQ(report_->failure, "");
        // An empty string means the screen equals the painted picture. The whole screen is
        // compared first; the two narrower checks below leave out rows 60 to 67 and so hold
        // whether or not the field stays.
        const std::string left = changed_in(0, 0, 319, 199);
        if (c.restored) {
            EXPECT_EQ(left, "");
        } else {
            EXPECT_NE(left, "");
        }
        EXPECT_EQ(changed_in(0, 0, 319, Y - 1), "");
        EXPECT_EQ(changed_in(0, Y + 8, 319, 199), "");
        paint_screen();
    }
}

// The cursor by its pixels in each form, and its blink in polls: hidden
// and shown again every p polls, p = 1000, or 400 with the mouse on; never
// while the text is selected.
uint8_t painted_overwrite(int col, int row) { return row < 4 ? 7 : 0; }
// Colour 0 stands for a pixel the cursor leaves alone. The two painters use different shapes and
// colours, 9 for insert and 7 for overwrite, so a mix-up of the two forms shows in the pixels.
uint8_t painted_insert(int col, int row) { return col < 2 ? 9 : 0; }
// Fills an 8 by 8 cell, stepping by the surface's own width since a surface may be wider than the
// cell. A nonzero second argument asks for the insert form.
void painter(GxSurface* s, int16_t which) {
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            s->pixels[row * s->width + col] = which ? painted_insert(col, row) : painted_overwrite(col, row);
}

TEST_F(Field, TheCursorAndItsBlink) {
    struct Case {
        const char* label;
        const char* text;
        uint16_t flags;
        EditCursorPainter painter;
        // With 0 the text is selected and the cursor must stand still and visible: the pixel
        // checks are skipped and the list of changes has to stay empty.
        int period;  // 0: no blink
    } cases[] = {
        {"drawn, 1000 polls", "", 8, nullptr, 1000},
        {"drawn, 400 polls with the mouse", "", 0x208, nullptr, 400},
        {"painted", "", 8, painter, 1000},
        {"not while selected", "ZOZORA", 8, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Filled in the child's memory, which the parent does not see, so the comparison with the
        // expected polls is also made inside the child.
        static std::vector<int> changes;
        // Long enough for four changes and too short for a fifth: with 1000 polls the field ends
        // at 4010, after the change at 4002 and before 5002. The selected case runs 2410 polls,
        // more than two full periods of the slower blink.
        const int last_poll = (c.period ? c.period : 600) * 4 + 10;
        const int status = child("", [&] {
            snprintf(report_->buffer, sizeof report_->buffer, "%s", c.text);
            changes.clear();
            PollHook::install([&](int poll) {
                static bool shown;
                if (poll == 1) shown = edit_state.cursor_visible;
                // The state is sampled before this poll's key is sent. The Insert keys at polls 2
                // and 5 find the cursor already shown, so they add no entry of their own.
                if (edit_state.cursor_visible != shown) {
                    shown = edit_state.cursor_visible;
                    changes.push_back(poll);
                }
                // The insert cursor, at the start of the field.
                if (poll == 2 && !c.period) check(edit_state.cursor_visible, "shown while selected");
                // The cases with a period start with an empty text, so no glyph lies under the
                // cursor and every pixel it leaves at 0 must show the picture.
                if (poll == 2 && c.period) {
                    for (int row = 0; row < 8; ++row)
                        for (int col = 0; col < 8; ++col) {
                            // Without a painter the insert cursor is one column of colour 94; the
                            // overwrite cursor checked at poll 5 fills the whole cell with it.
                            const uint8_t p = c.painter ? painted_insert(col, row) : col == 0 ? 94 : 0;
                            const uint8_t want = p ? p : background(X + col, Y + row);
                            check(pixel(X + col, Y + row) == want, "insert cursor " + std::to_string(col) + "," +
                                                                      std::to_string(row));
                        }
                    PollHook::key(0x5200);  // Insert: overwrite from here
                }
                if (poll == 5 && c.period) {
                    for (int row = 0; row < 8; ++row)
                        for (int col = 0; col < 8; ++col) {
                            const uint8_t p = c.painter ? painted_overwrite(col, row) : 94;
                            const uint8_t want = p ? p : background(X + col, Y + row);
                            check(pixel(X + col, Y + row) == want, "overwrite cursor " + std::to_string(col) + "," +
                                                                      std::to_string(row));
                        }
                    PollHook::key(0x5200);  // and back to insert
                }
                if (poll == last_poll) PollHook::key(0x1C0D);
            });
            report_->result = edit_field(report_->buffer, c.flags, X, Y, 94, 1, font_, nullptr, c.painter);
            // Written out as text so that a failure names all the polls at once. For a period of
            // 400 the wanted list is 402, 802, 1202 and 1602.
            std::string seen;
            for (int p : changes) seen += std::to_string(p) + " ";
            std::string want;
            // Each key shows the cursor anew; the count runs on from before.
            for (int k = 1; c.period && k <= 4; ++k) want += std::to_string(k * c.period + 2) + " ";
            check(seen == want, "blinked at polls " + seen + "instead of " + want);
        });
        ASSERT_EQ(status, -1);
        EXPECT_EQ(report_->result, EDIT_ENTER);
        EXPECT_STREQ(report_->failure, "");
        // Nothing typed and the cursor taken off: the picture as it was.
        if (!c.text[0]) {
            EXPECT_EQ(changed_in(0, 0, 319, 199), "");
        }
    }
}

// The zones clicked by the script (pointer at (15, 15), the left button
// held 30 ms), zone routines counted.
int zone_calls[EDIT_ZONES];
// A zone takes a plain function pointer, which can carry no data of its own. The template makes a
// separate function for each pair of zone number and answer, so the counter and the return value
// are fixed at compile time.
template <int Z, uint8_t R>
uint8_t counted() {
    ++zone_calls[Z];
    return R;
}
// Writes through edit_state.buffer while the field is running, then returns 0 so that editing goes
// on. "NEW" fits the field's length of 8.
uint8_t renames() {
    ++zone_calls[7];
    strcpy(edit_state.buffer, "NEW");
    return 0;
}

TEST_F(Field, ZonesClicked) {
    // Both corners belong to the zone: one from (15, 15) to (15, 15) is hit by the pointer at (15,
    // 15), while one starting at (16, 16) is missed.
    struct Zone {
        int16_t n, x1, y1, x2, y2;
        EditZoneRoutine routine;
    };
    struct Case {
        const char* label;
        uint16_t flags;
        std::vector<Zone> zones;
        int16_t cleared;  // a zone freed again; -1 none
        // -1 is the answer after Enter and also after the click with 0x400. In that row zone 3
        // lies under the pointer and would give 3, so -1 shows that the flag goes before the
        // zones.
        int16_t result;
        const char* text;
        std::vector<int> called;  // zones whose routine ran (several times: held)
        // A routine returning 0 is called again while the button stays down. In the row with zones
        // 2 and 4, zone 2 also returns 0 but runs once, because zone 4 ends the field in the same
        // pass.
        bool held;                // the first of them ran at more than one poll
    } cases[] = {
        {"a routine returning 0 goes on", 0x208, {{0, 10, 10, 20, 20, counted<0, 0>}}, -1, -1, "AB", {0}, true},
        {"one returning 1 ends with its number", 0x208, {{5, 10, 10, 20, 20, counted<5, 1>}}, -1, 5, "AB", {5}, false},
        {"one without a routine ends with its number", 0x208, {{3, 15, 15, 15, 15, nullptr}}, -1, 3, "AB", {}, false},
        {"in order: the first going on, the second ending", 0x208,
         {{1, 30, 30, 40, 40, counted<1, 1>}, {2, 0, 0, 319, 199, counted<2, 0>}, {4, 10, 10, 20, 20, counted<4, 1>}},
         -1, 4, "AB", {2, 4}, false},
        {"a freed zone", 0x208, {{6, 10, 10, 20, 20, nullptr}}, 6, -1, "AB", {}, false},
        {"outside every zone", 0x208, {{6, 16, 16, 20, 20, nullptr}}, -1, -1, "AB", {}, false},
        {"any click ends with 0x400", 0x608, {{3, 10, 10, 20, 20, nullptr}}, -1, -1, "AB", {}, false},
        {"no mouse without 0x200", 0x408, {{3, 10, 10, 20, 20, nullptr}}, -1, -1, "AB", {}, false},
        {"a routine's change of the text stays", 0x208, {{7, 10, 10, 20, 20, renames}}, -1, -1, "NEW", {7}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The closing Enter ends the fields that no click has ended, which is how the rows
        // expecting -1 without 0x400 return at all.
        const int status = child("mouse move 15 15\nmouse button left down\nwait 30ms\nmouse button left up\nwait 30ms\n"
                                 "press Enter\n",
                                 [&] {
                                     memset(zone_calls, 0, sizeof zone_calls);
                                     for (const Zone& z : c.zones) edit_zone_set(z.n, z.x1, z.y1, z.x2, z.y2, z.routine);
                                     // The zone is set first and then freed, so the row shows that
                                     // clearing works and not merely that an unset zone is
                                     // ignored.
                                     if (c.cleared >= 0) edit_zone_clear(c.cleared);
                                     strcpy(report_->buffer, "AB");
                                     report_->result = edit_field(report_->buffer, c.flags, X, Y, 94, 1, font_, nullptr, nullptr);
                                     // Goes through every zone number, so a routine that ran
                                     // without being hit is caught too, such as zone 1 at (30, 30)
                                     // in the row with three zones.
                                     for (int z = 0; z < EDIT_ZONES; ++z) {
                                         const bool want = std::find(c.called.begin(), c.called.end(), z) != c.called.end();
                                         check((zone_calls[z] != 0) == want, "zone " + std::to_string(z) + " ran " +
                                                                                 std::to_string(zone_calls[z]) + " times");
                                     }
                                     if (!c.called.empty()) {
                                         const int n = zone_calls[c.called[0]];
                                         check(c.held ? n > 1 : n == 1, "the first routine ran " + std::to_string(n) + " times");
                                     }
                                 });
        ASSERT_EQ(status, -1);
        EXPECT_EQ(report_->result, c.result);
        EXPECT_STREQ(report_->buffer, c.text);
        EXPECT_STREQ(report_->failure, "");
    }
}

// A button down empties the key buffer when the keyboard is the input
// device (its keys make the clicks): the key waiting is not typed.
uint8_t release() {
    // Letting the button go inside the routine keeps the click to a single call, and returning 0
    // leaves the field waiting for the script's Enter.
    pc::mouse_set_buttons(0);
    return 0;
}

TEST_F(Field, AClickWithTheKeyboardAsInputEmptiesTheKeyBuffer) {
    for (uint8_t device : {0, 1}) {
        SCOPED_TRACE(int(device));
        // Enter has to come well after the click. If it were already waiting when the button is
        // seen, emptying the key buffer would throw it away and the field would not end.
        const int status = child("wait 50ms\npress Enter\n", [&] {
            lib_config.input_device = device;
            edit_zone_set(0, 10, 10, 20, 20, release);
            // The key and the pressed button are both in place before edit_field starts, so the
            // field meets them together. Device 0 must lose the Q and device 1 must keep it.
            bios_key(0x1051);  // Q
            pc::mouse_move_to(15, 15);
            pc::mouse_set_buttons(1);
            report_->result = edit_field(report_->buffer, 0x208, X, Y, 94, 1, font_, nullptr, nullptr);
        });
        ASSERT_EQ(status, -1);
        EXPECT_EQ(report_->result, EDIT_ENTER);
        EXPECT_STREQ(report_->buffer, device == 0 ? "" : "Q");
    }
}

// Surfaces that cannot be made: -2, nothing drawn, the buffer as it was,
// nothing held, the painter never called.
int painted = 0;
// Has the signature of a cursor painter but draws nothing; the count is reset and checked within
// the child.
void counting_painter(GxSurface*, int16_t) { ++painted; }

TEST_F(Field, NoSurfacesNoField) {
    struct Case {
        const char* label;
        int32_t room;  // main-heap bytes left
        // The value 200 is a plain length with no flag bits. Such a field is 1600 pixels wide, so
        // even one row of it exceeds the 600 bytes left.
        uint16_t flags;
    } cases[] = {
        {"no room at all", 0, 8},
        {"room for the cursor's cells, not for the field", 600, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int status = child("", [&] {
            // Failed allocations have to come back to the caller here: both the filling loop below
            // and the answer of edit_field depend on it.
            lib_config.lib_flags = LIB_RETURN_FAILURES;
            strcpy(report_->buffer, "ZOZORA");
            // Fills the heap until its largest free block is at most room + 64 bytes. Each request
            // aims to leave room + 32 and takes at most 400000 at a time; since the loop runs only
            // above room + 64, the size asked for is more than 32. The blocks are not freed, as
            // the heap ends with the child.
            while (mem_largest_free_main() > c.room + 64) {
                const int32_t big = mem_largest_free_main() - c.room - 32;
                if (!mem_alloc(big > 400000 ? 400000 : big)) break;
            }
            painted = 0;
            // Counted after the heap is filled, so the filling blocks are not mistaken for ones
            // edit_field left behind.
            const int16_t surfaces = gx_surface_count, blocks = mem_heaps[0].count;
            report_->result = edit_field(report_->buffer, c.flags, X, Y, 94, 1, font_, nullptr, counting_painter);
            check(gx_surface_count == surfaces && mem_heaps[0].count == blocks, "surfaces or blocks left");
            check(painted == 0, "the painter ran");
        });
        ASSERT_EQ(status, -1);
        EXPECT_EQ(report_->result, EDIT_NO_SURFACES);
        EXPECT_STREQ(report_->buffer, "ZOZORA");
        EXPECT_STREQ(report_->failure, "");
        EXPECT_EQ(changed_in(0, 0, 319, 199), "");
    }
}

}  // namespace
