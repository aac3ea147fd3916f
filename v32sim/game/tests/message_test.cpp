// Radio messages: the queue's refusals and purge, the history, the steps
// of a long message, the wait slider, the "%" codes, the pilot's names
// from "player.dat", the strip and portrait drawing and the log screen.
#include "game_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/volume_builder.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/random.h"
#include "v32sim/world/views.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/input.h"
#include "v32sim/game/message.h"
#include "v32sim/game/sim.h"
#include "v32sim/world/cockpit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using v32test::GameVideoTest;

// Fixture for the queue, the names and the text codes: each test starts with bound hooks, an empty
// queue and blank names. The drawing tests build on it and add fonts, colours and a picture set.
class Messages : public GameVideoTest {
protected:
    void SetUp() override {
        GameVideoTest::SetUp();
        // The blocks of an earlier machine are gone with it.
        msg_strip_save = msg_portrait_save = nullptr;
        panel_optional_set = nullptr;
        // A change in what is shown puts this count into msg_redraw. With 1, a single msg_draw(0)
        // after the change is enough to paint or restore; a test that looks at the counter itself
        // sets 2 first.
        panel_redraw_count = 1;
        ASSERT_EQ(start(), 8);
        msg_init();
        names("", "", "");
    }
    void TearDown() override {
        // Both hooks are bound again by msg_init() in the next SetUp, so clearing them here keeps
        // a finished test's binding from reaching code that runs without it.
        msg_queue_hook = nullptr;
        msg_expand_hook = nullptr;
        msg_strip_save = msg_portrait_save = nullptr;
        GameVideoTest::TearDown();
    }
    // Copies without a length check, so the caller must pass names that fit. The longest used here
    // has 19 characters, the length to which msg_load_pilot() cuts the call name.
    static void names(const char* call, const char* first, const char* last) {
        std::strcpy(msg_call_name, call);
        std::strcpy(msg_first_name, first);
        std::strcpy(msg_last_name, last);
    }
    // The queue's texts from the head.
    static std::vector<std::string> queued() {
        std::vector<std::string> out;
        // Walks by msg_count and wraps at the ring's end: with eight slots, a head of 7 and a
        // count of 2 it reads slots 7 and 0. Going by the count and not by msg_tail tells a full
        // ring from an empty one.
        for (int16_t i = 0; i < msg_count; ++i) out.push_back(msg_ring[(msg_head + i) % MSG_QUEUE_SIZE].text);
        return out;
    }
    static std::string expand(const char* text) {
        // The expansion is written into this local buffer; the return type copies it into a string
        // before the buffer goes out of scope.
        char out[MSG_EXPAND_BYTES];
        return msg_expand(out, text);
    }
};

using Texts = std::vector<std::string>;

TEST_F(Messages, InitBindsTheHooksAndEmptiesTheQueue) {
    EXPECT_EQ(msg_queue_hook, &msg_queue);
    EXPECT_EQ(msg_expand_hook, &msg_expand);
    EXPECT_EQ(msg_count, 0);
    EXPECT_EQ(msg_current, nullptr);
    EXPECT_NE(msg_strip_save, nullptr);
    EXPECT_NE(msg_portrait_save, nullptr);
    EXPECT_EQ(msg_wait_value, 31);
}

TEST_F(Messages, NothingToQueue) {
    // The arguments are the text, its number of lines, the priority and the kind. The three calls
    // fail for no lines, an empty text and a null text; with priority 1 an accepted one would also
    // show in the history.
    EXPECT_EQ(msg_queue("A", 0, 1, 0), 0);
    EXPECT_EQ(msg_queue("", 1, 1, 0), 0);
    EXPECT_EQ(msg_queue(nullptr, 1, 1, 0), 0);
    EXPECT_EQ(msg_count, 0);
    EXPECT_EQ(msg_history_index, 0) << "not in the history either";
}

TEST_F(Messages, NonPriorityOnlyIntoAnEmptyQueue) {
    EXPECT_EQ(msg_queue("A", 1, 0, 0), 1);
    EXPECT_EQ(msg_queue("B", 1, 0, 0), 0) << "behind a waiting non-priority message";
    EXPECT_EQ(queued(), (Texts{"A"}));
    EXPECT_EQ(msg_history_index, 0) << "non-priority messages are not kept";
    // Head, tail and count describe one ring and have to be reset together, or the next message
    // would be stored in a place where the head does not look for it.
    msg_head = msg_tail = msg_count = 0;
    EXPECT_EQ(msg_queue("P", 1, 1, 0), 1);
    EXPECT_EQ(msg_queue("B", 1, 0, 0), 0) << "behind a waiting priority message";
    EXPECT_EQ(queued(), (Texts{"P"}));
}

TEST_F(Messages, PriorityDropsTheWaitingNonPriorityOnes) {
    // The one case the rules let arise: a non-priority head not yet shown.
    EXPECT_EQ(msg_queue("A", 1, 0, 0), 1);
    // "A" has been queued but no msg_update() has made it current, so it counts as waiting and is
    // purged; "P" is then the new head.
    EXPECT_EQ(msg_queue("P", 1, 1, 3), 1);
    EXPECT_EQ(queued(), (Texts{"P"}));
    EXPECT_EQ(msg_ring[msg_head].kind, 3);
    EXPECT_EQ(msg_ring[msg_head].priority, 1);
    EXPECT_EQ(msg_ring[msg_head].is_new, 1);
    // The time is taken from msg_display_time when the message is queued and belongs to that entry
    // from then on.
    EXPECT_EQ(msg_ring[msg_head].time, msg_display_time);
}

TEST_F(Messages, PurgeKeepsTheShownHead) {
    // "Two non-priority messages" read as the head being shown and one
    // waiting behind it (the ring set up by hand, with a priority one
    // between them that must stay in its place).
    EXPECT_EQ(msg_queue("A", 1, 0, 0), 1);
    // Makes "A" the current message. Without this step the priority message below would drop it,
    // as in the test before.
    msg_update();
    ASSERT_EQ(msg_current, &msg_ring[msg_head]);
    // The fourth value is the priority: 1 for "Q", which must survive, and 0 for "B", which must
    // go. Head, "Q" and "B" take slots 0, 1 and 2.
    msg_ring[msg_tail] = {"Q", 1, 13, 1, 1, 0};
    msg_ring[(msg_tail + 1) % MSG_QUEUE_SIZE] = {"B", 1, 13, 0, 1, 0};
    // The two entries were stored without msg_queue(), so the tail and the count are moved by
    // hand. The purge then has to close the gap "B" leaves before "P" goes in, which brings the
    // count back to 3.
    msg_tail = int16_t((msg_tail + 2) % MSG_QUEUE_SIZE);
    msg_count = 3;
    EXPECT_EQ(msg_queue("P", 1, 1, 0), 1);
    EXPECT_EQ(queued(), (Texts{"A", "Q", "P"}));
    EXPECT_EQ(msg_current, &msg_ring[msg_head]) << "still the shown head";
    EXPECT_STREQ(msg_current->text, "A");
}

TEST_F(Messages, FullQueueRefusesButTheHistoryKeeps) {
    static const char* texts[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < MSG_QUEUE_SIZE; ++i) EXPECT_EQ(msg_queue(texts[i], 1, 1, 0), 1) << i;
    EXPECT_EQ(msg_queue(texts[8], 2, 1, 0), 0);
    EXPECT_EQ(msg_count, MSG_QUEUE_SIZE);
    // Eight accepted messages and the refused ninth: the history is written even when the queue
    // has no room.
    EXPECT_EQ(msg_history_index, 9);
    EXPECT_STREQ(msg_history[8].text, "8");
    EXPECT_EQ(msg_history[8].lines, 2);
    // The history is a ring of ten.
    EXPECT_EQ(msg_queue(texts[9], 1, 1, 0), 0);
    EXPECT_EQ(msg_queue(texts[0], 3, 1, 0), 0);
    // The tenth text fills slot 9 and wraps the index to 0; the eleventh overwrites slot 0 and
    // leaves the index at 1.
    EXPECT_EQ(msg_history_index, 1);
    EXPECT_EQ(msg_history[0].lines, 3);
}

TEST_F(Messages, AFiveLineMessageTwoLinesAtATime) {
    msg_set_wait(0);
    ASSERT_EQ(msg_display_time, 13);
    // Lines are NUL-terminated strings laid end to end. The literal's own NUL after the written
    // one forms an empty string that ends the list.
    static const char text[] = "one\0two\0three\0four\0five\0";
    ASSERT_EQ(msg_queue(text, 5, 1, 0), 1);
    // The first line shown after each step, "" for none.
    std::vector<std::string> shown;
    // Three pairs of lines at 13 updates each make 39 steps; two more show that nothing comes
    // after the last pair. The text pointer of the current message moves two lines on, from "one"
    // to "three" to "five".
    for (int step = 0; step < 41; ++step) {
        msg_update();
        shown.push_back(msg_current ? msg_current->text : "");
    }
    std::vector<std::string> want;
    for (const char* t : {"one", "three", "five"})
        for (int i = 0; i < 13; ++i) want.push_back(t);
    want.push_back("");
    want.push_back("");
    EXPECT_EQ(shown, want);
    EXPECT_EQ(msg_count, 0);
}

TEST_F(Messages, EachStepThatChangesSetsTheRedraw) {
    panel_redraw_count = 2;
    msg_set_wait(0);
    msg_queue("A", 1, 1, 0);
    msg_update();
    EXPECT_EQ(msg_redraw, 2) << "became current";
    // Nothing is drawn in this test, so the counter is cleared by hand; otherwise a change and the
    // leftover 2 would look the same.
    msg_redraw = 0;
    // The update that made the message current was the first of its 13. These twelve complete
    // them, and the next one takes it out of the queue.
    for (int i = 0; i < 12; ++i) msg_update();
    EXPECT_EQ(msg_redraw, 0) << "counting down changes nothing";
    msg_update();
    EXPECT_EQ(msg_redraw, 2) << "left the queue";
    EXPECT_EQ(msg_current, nullptr);
}

TEST_F(Messages, WaitSliderMap) {
    struct Case {
        int16_t slider;
        uint16_t time;
    } cases[] = {{0, 13}, {62, 45}};
    for (const Case& c : cases) {
        msg_set_wait(c.slider);
        EXPECT_EQ(msg_display_time, c.time) << c.slider;
    }
    uint16_t previous = 0;
    for (int16_t v = 0; v <= 62; ++v) {
        msg_set_wait(v);
        // Equal neighbours are allowed: 63 slider positions share the 33 whole values from 13 to
        // 45, so the time cannot grow at every position.
        EXPECT_GE(msg_display_time, previous) << v;
        previous = msg_display_time;
    }
    msg_set_wait(62);
    msg_queue("A", 1, 1, 0);
    EXPECT_EQ(msg_ring[msg_head].time, 45) << "new messages take the time";
}

// Lower-case codes give the name as stored, upper-case ones in capitals. A "%" without a known
// letter after it is copied as it is, so "%%C" is no escape: the first "%" stays and "%C" is still
// expanded.
TEST_F(Messages, PercentCodes) {
    names("Maverick", "Pete", "Mitchell");
    struct Case {
        const char *text, *want;
    } cases[] = {
        {"%%C", "%MAVERICK"},
        {"%x", "%x"},
        {"%f", "Pete"},
        {"%c, %l", "Maverick, Mitchell"},
        {"%F %L", "PETE MITCHELL"},
        {"100%", "100%"},
        {"%", "%"},
        {"no codes", "no codes"},
        {"%C%C", "MAVERICKMAVERICK"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.want) << c.text;
}

TEST_F(Messages, ExpansionStaysInItsRoom) {
    names("Abcdefghijklmnopqrs", "", "");
    std::string text;
    // A hundred codes of 19 letters ask for 1,900 characters, more than the room, so the expansion
    // must be cut in the middle of the work and still end with a NUL.
    for (int i = 0; i < 100; ++i) text += "%C";
    // Eight guard bytes follow the room; the first of them must still be '#' afterwards.
    std::vector<char> out(MSG_EXPAND_BYTES + 8, '#');
    msg_expand(out.data(), text.c_str());
    EXPECT_EQ(std::strlen(out.data()), size_t(MSG_EXPAND_BYTES - 1));
    EXPECT_EQ(out[MSG_EXPAND_BYTES], '#') << "nothing past the room";
    EXPECT_EQ(std::string(out.data(), 19), "ABCDEFGHIJKLMNOPQRS");
}

// The first word gives the first name and the last word the last name, each cut to 15 letters; the
// whole text gives the call name, cut to 19. Each gets one leading capital and small letters after
// it. A single word serves as all three.
TEST_F(Messages, PilotNames) {
    struct Case {
        const char* label;
        std::string name;  // from byte 2
        std::string first, last, call;
    } cases[] = {
        {"one word in capitals", "MAVERICK", "Maverick", "Maverick", "Maverick"},
        {"two words", "pete MITCHELL", "Pete", "Mitchell", "Pete mitchell"},
        {"three words", "Ann Marie Smith", "Ann", "Smith", "Ann marie smith"},
        {"a 20-letter first name", "Abcdefghijklmnopqrst Lee", "Abcdefghijklmno", "Lee", "Abcdefghijklmnopqrs"},
        {"no name", "", "", "", ""},
        {"no NUL up to byte 90", std::string(88, 'x'), "Xxxxxxxxxxxxxxx", "Xxxxxxxxxxxxxxx", "Xxxxxxxxxxxxxxxxxxx"},
        {"a long name cut at byte 90", "ab " + std::string(84, 'c') + "zz", "Ab", "Ccccccccccccccc",
         "Ab cccccccccccccccc"},
    };
    for (const Case& c : cases) {
        // Filling with 'y' makes a loader that reads past the name's NUL show stray letters in its
        // result.
        tools::Bytes player(MSG_PLAYER_BYTES, 'y');
        player[0] = 1, player[1] = 2;
        for (size_t i = 0; i < c.name.size(); ++i) player[2 + i] = uint8_t(c.name[i]);
        // A name of 88 characters fills bytes 2 to 89 and gets no NUL, so the loader has to end it
        // at byte 90 by itself.
        if (c.name.size() < 88) player[2 + c.name.size()] = 0;
        ASSERT_LE(c.name.size(), size_t(MSG_PLAYER_BYTES - 2));
        put("GAME/player.dat", player);
        // Old names in place show that an empty name in the file really blanks all three and does
        // not leave them untouched.
        names("old", "old", "old");
        msg_load_pilot();
        EXPECT_EQ(msg_first_name, c.first) << c.label;
        EXPECT_EQ(msg_last_name, c.last) << c.label;
        EXPECT_EQ(msg_call_name, c.call) << c.label;
    }
}

TEST_F(Messages, PlayerFileOfTheBuilder) {
    const tools::Bytes b = tools::player_file(std::string(100, 'q'));
    ASSERT_EQ(b.size(), size_t(MSG_PLAYER_BYTES));
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[MSG_PLAYER_NAME_END], 0) << "cut to 88 characters";
    EXPECT_EQ(b[MSG_PLAYER_NAME_END - 1], 'q');
    put("GAME/player.dat", tools::player_file("jane doe"));
    msg_load_pilot();
    EXPECT_STREQ(msg_call_name, "Jane doe");
    EXPECT_STREQ(msg_last_name, "Doe");
}

TEST_F(Messages, PlayerFileMissingOrShort) {
    const std::string head =
        "A system error has occured.  Please write down the\nfollowing data and contact Sovrel Customer Support:\n";
    clear_screen();
    EXPECT_EQ(exit_status([] { msg_load_pilot(); }), 0);
    EXPECT_EQ(screen_text(), head + "UTIL:237 (player.dat)\n");
    // Now the file is there but too short, which is reported under a different number than the
    // missing file. Both cases end the program with status 0.
    put("GAME/player.dat", tools::Bytes(90, 'a'));
    clear_screen();
    EXPECT_EQ(exit_status([] { msg_load_pilot(); }), 0);
    EXPECT_EQ(screen_text(), head + "UTIL:239 (player.dat)\n");
}

TEST_F(Messages, RandomAlternative) {
    static const char a[] = "first\0two lines\0";
    static const char b[] = "second\0";
    static const char* const texts[2] = {a, b};
    // The high byte is the number of texts, here 2, and the low byte the kind, here 5.
    const MsgAlternatives list = {uint16_t(2 << 8 | 5), texts};
    random_i = 24, random_j = 55;
    std::memcpy(random_table, random_table_initial, sizeof random_table);
    const uint16_t draw = random16();
    // Indices and table are both put back, so the call below draws the same number that was just
    // read and the choice can be worked out from it.
    random_i = 24, random_j = 55;
    std::memcpy(random_table, random_table_initial, sizeof random_table);
    msg_random_alternative(&list);
    ASSERT_EQ(msg_count, 1);
    const RadioMessage& m = msg_ring[msg_head];
    // Compares pointers, not letters: the queue must hold the very text from the list. The low 12
    // bits of the draw, modulo the count, choose it.
    EXPECT_EQ(m.text, texts[(draw & 0x0FFF) % 2]);
    // The list carries no line counts, so the number of lines has to be found from the text
    // itself, up to its empty string.
    EXPECT_EQ(m.lines, m.text == a ? 2 : 1);
    EXPECT_EQ(m.kind, 5);
    EXPECT_EQ(m.priority, 0);
    EXPECT_EQ(msg_history_index, 0);
}

// The strip and the portrait drawn on the visible page of the 256-colour
// driver, and put back when the message is gone.
class MessageDrawing : public Messages {
protected:
    // Each value differs from the others, so counting one colour tells which part of the drawing
    // put a pixel there.
    static constexpr uint8_t kBack = 5, kFill = 40, kFill2 = 41, kText = 42, kPortrait = 77;
    void SetUp() override {
        Messages::SetUp();
        start_up_fonts();
        ASSERT_EQ(font_load_all(), 1);
        page_src_front();
        page_dst_front();
        dirty_switch = 0;
        dirty_count = 0;
        panel_colour_set[37] = kFill, panel_colour_set[38] = kFill2, panel_colour_set[39] = kText;
        // The log tests look for colour 9 as the ink of the log's text and separators.
        panel_colour_set[17] = 1, panel_colour_set[18] = 9;
        std::vector<tools::BitmapPicture> b;
        // Only the picture at MSG_PORTRAIT_BITMAP has the portrait colour; the ones before it are
        // filled with 3, so choosing a wrong number would be noticed.
        for (int k = 0; k <= MSG_PORTRAIT_BITMAP; ++k)
            b.push_back({48, 48, tools::Bytes(48 * 48, k == MSG_PORTRAIT_BITMAP ? kPortrait : 3)});
        std::string error;
        put("GAME/opt.bmp", tools::bitmap_set_file(b, {}, &error));
        panel_optional_set = bm_load_set("opt.bmp");
        ASSERT_NE(panel_optional_set, nullptr) << error;
        clear(kBack);
    }
    void TearDown() override {
        panel_optional_set = nullptr;
        Messages::TearDown();
    }
    static int in(const Rect& r, uint8_t c) {
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) n += at(x, y) == c;
        return n;
    }
    // Returns pixels, not rows. Unlike in(), it takes y0 and y1 as screen rows, both included, and
    // uses only the x range of the rectangle.
    static int rows_with(const Rect& r, uint8_t c, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) n += at(x, y) == c;
        return n;
    }
};

TEST_F(MessageDrawing, StripAndPortraitByKind) {
    struct Case {
        const char* label;
        uint8_t kind;
        int16_t lines;
        uint8_t portrait;
    } cases[] = {
        {"kind 0, two lines", 0, 2, kPortrait},
        {"kind 1, one line", 1, 1, kBack},
    };
    for (const Case& c : cases) {
        clear(kBack);
        msg_init();
        msg_layout_external();
        const Rect strip = MSG_LAYOUT_EXTERNAL.strip, portrait = MSG_LAYOUT_EXTERNAL.portrait;
        // The text holds two lines in both cases; with a count of 1 the second must stay undrawn
        // although it is there in memory.
        ASSERT_EQ(msg_queue("HELLO\0WORLD\0", c.lines, 1, c.kind), 1);
        msg_update();
        msg_draw(0);
        EXPECT_EQ(in(portrait, c.portrait), 48 * 48) << c.label;
        EXPECT_EQ(msg_current->is_new, 0) << c.label;
        EXPECT_EQ(in(strip, kFill) + in(strip, kText), 260 * 15) << c.label << ": strip filled and written";
        EXPECT_GT(rows_with(strip, kText, 187, 192), 0) << c.label << ": the first line at y + 2";
        const int h = gr_font_height(font_text);
        EXPECT_EQ(rows_with(strip, kText, 187 + h, 199) > 0, c.lines >= 2) << c.label << ": a second line at y + 8";
        // The strip takes 3,900 pixels and the portrait 2,304, so 57,796 background pixels remain
        // for kind 0 and 60,100 for kind 1. Any other number means drawing outside the two areas.
        EXPECT_EQ(count(kBack), 64000 - 260 * 15 - (c.portrait == kBack ? 0 : 48 * 48)) << c.label;
        // The message runs out: the next frame with the redraw counter
        // puts the pictures back.
        msg_current->time = 1;
        msg_update();
        ASSERT_EQ(msg_current, nullptr);
        msg_draw(0);
        EXPECT_EQ(count(kBack), 64000) << c.label << ": pictures put back";
    }
}

TEST_F(MessageDrawing, FullRedrawChoosesTheLayoutByView) {
    panel_redraw_count = 2;
    ASSERT_EQ(msg_queue("HELLO\0", 1, 1, 1), 1);
    msg_update();
    // An empty view state has no callback, which msg_draw() takes as the cockpit view; setting
    // view_copy_eye below makes it an outside one.
    view_state = ViewState{};
    msg_draw(2);
    EXPECT_EQ(msg_layout, &MSG_LAYOUT_COCKPIT) << "the cockpit view";
    EXPECT_EQ(in(MSG_LAYOUT_COCKPIT.strip, kBack), 0);
    clear(kBack);
    view_state.callback = view_copy_eye;
    msg_draw(2);
    EXPECT_EQ(msg_layout, &MSG_LAYOUT_EXTERNAL) << "an outside view";
    EXPECT_EQ(in(MSG_LAYOUT_EXTERNAL.strip, kBack), 0);
    view_state = ViewState{};
    // Without a change and r 0, nothing is drawn once the counter is out.
    msg_redraw = 0;
    clear(kBack);
    msg_draw(0);
    EXPECT_EQ(count(kBack), 64000);
}

// The log: the newest entry first, empty ones skipped, "-" lines between
// entries, and nothing that would reach y 190.
TEST_F(MessageDrawing, LogWalk) {
    static const char* const texts[10] = {"A0\0A1\0A2\0", "B0\0B1\0B2\0", "C0\0C1\0C2\0", "D0\0D1\0D2\0",
                                          "E0\0E1\0E2\0", "F0\0F1\0F2\0", "G0\0G1\0G2\0"};
    for (int i = 0; i < 7; ++i) msg_queue(texts[i], 3, 1, 0);
    // Slot 4 holds the "E0" message; a line count of zero marks an entry as empty.
    msg_history[4].lines = 0;  // skipped
    clear(kBack);
    panel_rect = {14, 20, 254, 172};
    msg_log_draw();
    const Rect log = {16, 20, 250, 172};
    // Three lines and a separator are 32 pixels: 28, 60, 92, 124, 156;
    // the sixth would end at 212.
    for (int e = 0; e < 5; ++e) {
        const int y = 28 + 32 * e;
        EXPECT_GT(rows_with(log, 9, y, y + 23), 0) << e;
        if (e) {
            EXPECT_GT(rows_with(log, 9, y - 8, y - 1), 0) << e << ": separator";
        }
    }
    // The fifth entry ends at row 179, so this also shows that no separator is left hanging below
    // it.
    EXPECT_EQ(rows_with(log, 9, 180, 191), 0) << "stops before 190";
    // The entries by their first lines: G, F, D, C, B (E was empty).
    auto ink = [](int y) {
        // Reduces a cell of two letters to ink and no ink, so that the comparison does not depend
        // on what lies behind the text.
        std::vector<std::string> rows = picture(17, y, 12, 8);
        for (auto& r : rows)
            for (char& ch : r) ch = ch == '9' ? '#' : '.';
        return rows;
    };
    // All five cells are read before the loop below clears the screen to draw its patterns.
    const std::vector<std::string> drawn[5] = {ink(28), ink(60), ink(92), ink(124), ink(156)};
    const char* want[5] = {"G0", "F0", "D0", "C0", "B0"};
    for (int e = 0; e < 5; ++e) {
        clear(kBack);
        gr_draw_text(want[e], 17, int16_t(28 + 32 * e));
        EXPECT_EQ(drawn[e], ink(28 + 32 * e)) << want[e];
    }
}

TEST_F(MessageDrawing, LogPollLeaves) {
    msg_log_open();
    EXPECT_EQ(panel_region_count, MSG_LOG_REGIONS);
    EXPECT_EQ(sim_panel_full_draw, 1);
    struct Case {
        int16_t key;
        int16_t answer;
    } cases[] = {{INP_KEY_ESC, 0}, {INP_KEY_ENTER, 0}, {0x20, 0}, {0x21, 1}, {0, 1}, {INP_KEY_TAB, 1}};
    // 0 leaves the log and 1 keeps it open. The arguments are the pointer's x and y, the button
    // and the key.
    for (const Case& c : cases) EXPECT_EQ(msg_log_poll(0, 0, 0, c.key), c.answer) << c.key;
    EXPECT_EQ(sim_panel_full_draw, 0);
    // The exit button answers when pressed.
    EXPECT_EQ(msg_log_poll(283, 163, 1, 0), 0);
}
}  // namespace
