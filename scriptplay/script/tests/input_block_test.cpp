// Input blocks: entries made hot spots, chosen by a key, a click or a
// time-out (the first entry, the fallback B, the automatic A), handlers
// run while waiting, the E and D groups of F8 woken by kinds 11 and 12,
// the text fields edited and their answers checked. Keys come through
// the machine's keyboard controller (or, for the French top row, into
// the BIOS buffer as the keyboard driver leaves them), clicks through its
// mouse; time is the machine's.
#include "exec_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/input.h"
#include "scriptplay/script/texts.h"
#include "tools/scriptplay/script_font_writer.h"

#include "pc/bios/bios.h"
#include "pc/bios/mouse.h"
#include "pc/chipset/kbc.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <string>
#include <vector>

namespace {

using sptest::ExecFixture;

// Events at times from the start of a wait.
struct Step {
    uint32_t ms;
    std::vector<uint8_t> scan;  // scan codes through the controller
    uint16_t word = 0;          // or a BIOS word as a keyboard driver stores it
    int mx = -1, my = -1;       // or the mouse moved (driver units) ...
    int buttons = -1;           // ... and its buttons
};

void run_step(void* ctx) {
    const auto* s = static_cast<const Step*>(ctx);
    if (!s->scan.empty()) {
        pc::kbc_send(s->scan.data(), s->scan.size());
        pc::sti();
    }
    if (s->word) {
        // The ring at 0040:001E as a keyboard driver fills it.
        const uint32_t bda = 0x400;
        const uint16_t tail = pc::peekw(bda + pc::kBdaKbdTail);
        uint16_t next = uint16_t(tail + 2);
        if (next >= pc::peekw(bda + pc::kBdaKbdEnd)) next = pc::peekw(bda + pc::kBdaKbdStart);
        pc::pokew(bda + tail, s->word);
        pc::pokew(bda + pc::kBdaKbdTail, next);
    }
    if (s->mx >= 0) pc::mouse_move_to(s->mx, s->my);
    if (s->buttons >= 0) pc::mouse_set_buttons(uint16_t(s->buttons));
}

class InputBlockTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        hot_table = static_cast<uint8_t*>(ram_alloc(HOT_TABLE_BYTES));
        hot_table_clear();
        hot_levels_reset();
        hot_input_reset(0, 0);
        input_device = 0;
        language = 1;
        key_hook();
        tick_start();
    }
    void TearDown() override {
        drain();
        tick_stop();
        key_unhook(1);
        for (FontInfo*& f : font_slots) {
            if (f) fnt_free(f);
            f = nullptr;
        }
        hot_levels_reset();
        ram_free(hot_table);
        hot_table = nullptr;
        input_device = 0;
        ExecFixture::TearDown();
    }
    // The steps scheduled from now; the script run from its main block.
    // Returns the milliseconds the run took.
    uint32_t go(const std::string& code, const std::vector<Step>& steps, const std::string& header = "vars=60 elem=2",
                uint32_t step_limit = 0) {
        reset();
        scr_step_limit = step_limit;
        steps_ = steps;
        if (!load(head(header) + code)) return 0;
        const uint64_t now = pc::now_ps();
        for (Step& s : steps_) pc::schedule(now + uint64_t(s.ms) * 1000000000ull, run_step, &s);
        const uint32_t t0 = tick_ms();
        run();
        return tick_ms() - t0;
    }
    // A font of 8 x 8 cells for the text fields.
    void font(int16_t slot) {
        tools::LetFont f;
        f.width = 8;
        f.height = 8;
        f.first = 'a';
        f.glyphs = {{"#"}};
        file("F.LET", tools::build_let(f));
        char name[] = "F.LET";
        font_slots[slot] = fnt_load(name);
        ASSERT_NE(font_slots[slot], nullptr);
    }
    // Lets the steps still scheduled pass.
    static void drain() {
        const uint32_t t = tick_ms();
        while (tick_ms() - t < 200) pc::idle();
    }
    static std::string str(uint32_t n) { return std::string(reinterpret_cast<const char*>(script_vars + 4 * n)); }
    static int16_t used() {
        int16_t n = 0;
        while (n < HOT_ENTRIES && hot_get(n).left != HOT_FREE) ++n;
        return n;
    }
    std::vector<Step> steps_;
};

const std::vector<uint8_t> kEnter = {0x1C, 0x9C}, kEscape = {0x01, 0x81};

// Two entries answering Enter and Escape, each handler noting its result.
const char* kTwo =
    "start:\n"
    "input timeout=%T% auto=%A% fallback=%B% {\n"
    "entry 2 rect 10 10 20 20 value=0x1C0D result=4\n"
    "block {\nassign v:20 = v:16 + 100\n}\n"
    "entry 2 rect 40 10 20 20 value=0x011B result=5\n"
    "block {\nassign v:20 = v:16 + 200\n}\n"
    "}\n";

std::string two(int t, int a, int b) {
    std::string s = kTwo;
    auto put = [&](const std::string& k, int v) { s.replace(s.find(k), k.size(), std::to_string(v)); };
    put("%T%", t);
    put("%A%", a);
    put("%B%", b);
    return s;
}

TEST_F(InputBlockTest, KeysAndTimeOutsChooseTheEntry) {
    struct Case {
        const char* label;
        std::string code;
        std::vector<Step> steps;
        int32_t v20;
        uint32_t min_ms, max_ms;
    } cases[] = {
        {"Enter chooses its entry", two(0, 0, 0), {{30, kEnter}}, 104, 30, 100},
        {"Escape the other", two(0, 0, 0), {{30, kEscape}}, 205, 30, 100},
        {"timeout 3 without A or B: the first entry after 3 s", two(3, 0, 0), {}, 104, 3000, 3100},
        {"a fallback B with timeout 3: the B-th entry after 30 ms", two(3, 0, 2), {}, 205, 30, 60},
        {"a key before the time-out", two(3, 0, 2), {{10, kEnter}}, 104, 10, 29},
    };
    for (const Case& c : cases) {
        const uint32_t took = go(c.code, c.steps);
        EXPECT_EQ(var(20), c.v20) << c.label;
        EXPECT_EQ(var(16), c.v20 % 100) << c.label;
        EXPECT_GE(took, c.min_ms) << c.label;
        EXPECT_LE(took, c.max_ms) << c.label;
        EXPECT_EQ(used(), 0) << c.label << ": the block's hot spots removed";
        EXPECT_EQ(script_pos, nullptr) << c.label;
        drain();
    }
}

TEST_F(InputBlockTest, CharactersChooseWithoutRegardToCaseAndTheTopRowGivesDigits) {
    const std::string code =
        "start:\n"
        "input {\n"
        "entry 2 rect -1 0 0 0 value=0x31 result=1\nblock {\nassign v:20 = 1\n}\n"
        "entry 2 rect -1 0 0 0 value=0x6F result=2\nblock {\nassign v:20 = 2\n}\n"
        "entry 2 rect -1 0 0 0 value=0x3B00 result=3\nblock {\nassign v:20 = 3\n}\n"
        "}\n";
    struct Case {
        const char* label;
        Step step;
        int32_t v20;
    } cases[] = {
        {"the French top-row key left of 2 (0226h) is the digit 1", {10, {}, 0x0226}, 1},
        {"\"O\" chooses \"o\"", {10, {0x2A, 0x18, 0x98, 0xAA}}, 2},
        {"\"o\" itself", {10, {0x18, 0x98}}, 2},
        {"a key without a character: its BIOS word", {10, {0x3B, 0xBB}}, 3},
    };
    for (const Case& c : cases) {
        go(code, {c.step});
        EXPECT_EQ(var(20), c.v20) << c.label;
        EXPECT_EQ(var(16), c.v20) << c.label;
        drain();
    }
    // A key that no entry answers is passed over; the wait goes on.
    go(code, {{10, {0x30, 0xB0}}, {40, {0x18, 0x98}}});
    EXPECT_EQ(var(20), 2);
    // 7FFFh answers any key.
    go("start:\ninput {\nentry 2 rect -1 0 0 0 value=0x7FFF result=9\nblock {\nassign v:20 = v:16\n}\n}\n",
       {{10, {0x30, 0xB0}}});
    EXPECT_EQ(var(20), 9);
}

TEST_F(InputBlockTest, TheAutomaticEntryRunsItsHandlerUntilItSetsVariable16) {
    // Timeout 50 with A: 500 ms; entry 2's handler counts its runs and
    // sets variable 16 on the third, which chooses the entry: its handler
    // then runs once more as the block's continuation.
    const std::string code =
        "start:\n"
        "input timeout=50 auto=2 {\n"
        "entry 2 rect -1 0 0 0 value=0x1C0D result=0\nblock {\nassign v:20 = 99\n}\n"
        "entry 2 rect -1 0 0 0 value=0x4400 result=0\n"
        "block {\nassign v:21 = v:21 + 1\nassign v:22 = v:2\nif v:21 == 3 {\nassign v:16 = 7\n}\n}\n"
        "}\n";
    hot_mouse_x = 30;
    hot_mouse_y = 8;
    const uint32_t took = go(code, {});
    EXPECT_EQ(var(21), 4);
    EXPECT_EQ(var(16), 7);
    EXPECT_EQ(var(20), 0);
    EXPECT_GE(took, 1500u);
    EXPECT_LT(took, 1600u);
    // Its result is taken at once when it is not 0.
    go("start:\ninput timeout=5 auto=1 {\nentry 2 rect -1 0 0 0 value=0x1C0D result=6\n"
       "block {\nassign v:21 = v:21 + 1\n}\n}\n",
       {});
    EXPECT_EQ(var(16), 6);
    EXPECT_EQ(var(21), 2) << "run as the automatic entry, then as the continuation";
}

TEST_F(InputBlockTest, AnEntryWithoutASecondHandlerRunsItsFirstAndTheWaitGoesOn) {
    const std::string code =
        "start:\n"
        "input {\n"
        "entry 21 rect -1 0 0 0 value=0x3B00 result=8\nblock {\nassign v:21 = v:21 + v:16\n}\n"
        "entry 2 rect -1 0 0 0 value=0x1C0D result=4\nblock {\nassign v:20 = v:16\n}\n"
        "}\n";
    go(code, {{10, {0x3B, 0xBB}}, {30, {0x3B, 0xBB}}, {60, kEnter}});
    EXPECT_EQ(var(21), 16) << "twice, with variable 16 the result meanwhile";
    EXPECT_EQ(var(20), 4) << "variable 16 back to 0 before the chosen entry";
}

TEST_F(InputBlockTest, AnInputBlockInAHandlerHasATableLevelOfItsOwn) {
    // F1 runs the outer entry's first handler, which waits in an inner
    // block whose entry 0 has the id of the outer entry 0: the outer
    // entries are saved meanwhile and back afterwards, so that Escape
    // then still chooses the outer one.
    const std::string code =
        "start:\ninput {\n"
        "entry 2 rect -1 0 0 0 value=0x011B result=2\nblock {\nassign v:21 = v:16\n}\n"
        "entry 21 rect -1 0 0 0 value=0x3B00 result=1\nblock {\ncall inner\n}\n"
        "}\n"
        "inner:\ninput {\n"
        "entry 2 rect -1 0 0 0 value=0x1C0D result=7\nblock {\nassign v:20 = v:16\n}\n"
        "}\n";
    // Bounded: a lost outer entry would leave the wait to the bound.
    go(code, {{10, {0x3B, 0xBB}}, {40, kEnter}, {70, kEscape}}, "vars=60 elem=2", 20000);
    EXPECT_EQ(leave_flag, 0);
    EXPECT_EQ(var(20), 7) << "the inner block's entry";
    EXPECT_EQ(var(21), 2) << "the outer block's, after the inner one";
    EXPECT_EQ(hot_level_count, 0);
    EXPECT_EQ(used(), 0);
}

TEST_F(InputBlockTest, ClicksAndTheGroupsThatKinds11And12Wake) {
    input_device = 1;
    mse_shift_x = mse_shift_y = 0;
    mse_set(0, 0);
    // Where the machine's mouse lands for a driver position.
    auto at = [](int x, int y) {
        pc::mouse_move_to(x, y);
        (void)mse_latched();
        int16_t mx, my, mb;
        mse_get(&mx, &my, &mb);
        return std::pair<int16_t, int16_t>(mx, my);
    };
    const auto p = at(100, 60);
    at(0, 0);
    const std::string rect = std::to_string(p.first - 2) + " " + std::to_string(p.second - 2) + " 5 5";
    // An entry of the block under the mouse, clicked.
    go("start:\ninput wait=1 {\nentry 2 rect " + rect + " value=0x4400 result=3\nblock {\nassign v:20 = v:16\n}\n}\n",
       {{10, {}, 0, 100, 60, 1}, {30, {}, 0, 100, 60, 0}});
    EXPECT_EQ(var(20), 3);
    EXPECT_EQ(var(2), p.first) << "the mouse variables";

    // F8's hot spot (E002h) is inactive until kind 11 clears bit 14 and
    // gives it the block as both handlers; the block then ends there
    // with variable 16 its id's low bits, and the group is put back.
    const std::string f8 = "op F8 2 ; " + std::to_string(p.first - 2) + " ; " + std::to_string(p.second - 2) +
                           " ; 5 ; 5 ; 1 ; word 0x4400\nop F8 -4 ; 0 ; 0 ; 1 ; 1 ; 1 ; word 0x4401\n";
    const std::string wake =
        "start:\nblock {\n" + f8 + "call wait\n}\nwait:\n"
        "input wait=1 {\n"
        "entry 2 rect -1 0 0 0 value=0x1C0D result=4\nblock {\nassign v:20 = 50\n}\n"
        "entry %K% rect 0 0 0 0\nblock {\nassign v:20 = v:16 + 10\n}\n"
        "}\n";
    struct Case {
        const char* label;
        int kind;
        int32_t v20;
    } cases[] = {
        {"kind 11 wakes the E group", 11, 12},
        {"kind 12 the D group: the E entry stays asleep", 12, 50},
    };
    for (const Case& c : cases) {
        hot_table_clear();
        std::string s = wake;
        s.replace(s.find("%K%"), 3, std::to_string(c.kind));
        go(s, {{10, {}, 0, 100, 60, 1}, {30, {}, 0, 100, 60, 0}, {60, kEnter}});
        EXPECT_EQ(var(20), c.v20) << c.label;
        ASSERT_EQ(used(), 2) << c.label;
        EXPECT_EQ(hot_get(0).id, 0xE002) << c.label << ": asleep again";
        EXPECT_EQ(hot_get(1).id, 0xD004) << c.label;
        const HotspotEntry e = hot_get(c.kind == 11 ? 0 : 1);
        EXPECT_NE(e.enter, 0) << c.label;
        EXPECT_EQ(e.enter, e.leave) << c.label << ": the block as both handlers";
        drain();
    }
}

HotspotEntry g_snap[HOT_ENTRIES];
int16_t g_snap_count = 0;

// The table as the block's wait holds it; the wait then ends.
void snapshot(void*) {
    g_snap_count = 0;
    while (g_snap_count < HOT_ENTRIES && hot_get(g_snap_count).left != HOT_FREE) {
        g_snap[g_snap_count] = hot_get(g_snap_count);
        ++g_snap_count;
    }
    leave_flag = 1;
}

TEST_F(InputBlockTest, RectanglesKindsAndLimits) {
    struct Case {
        const char* label;
        std::string entry;
        std::string header;
        int16_t flags;
        int16_t left, top, right, bottom;
        uint16_t kind, key;
    } cases[] = {
        {"kind 1 in mode 2", "entry 1 rect 10 20 30 40 value=0 flags=1\nblock {\n}\nblock {\n}\n", "", 0, 10, 20, 39,
         59, 0x11, 0xA000},
        {"kind 1 doubled outside mode 2", "entry 1 rect 10 20 30 40 value=0x20\nblock {\n}\nblock {\n}\n", " level=3",
         0, 20, 40, 79, 119, 0x01, 0x20},
        {"the origin with flags bit 3, the extra byte", "entry 2 extra=0x30 rect 10 20 5 5 value=7\nblock {\n}\n", "",
         8, 13, 24, 17, 28, 0x3002, 7},
        {"a text field: width in cells, height made even and doubled", "entry 3 rect 10 20 4 9 var=s:30 font=1\n",
         " level=3", 0, 20, 40, 20 + 32 - 1, 40 + 16 - 1, 3, 4 * 30},
        {"expressions", "entry 21 erect v:1 + 1 ; 2 ; 3 ; 4 value=5\nblock {\n}\n", "", 0, 1, 2, 3, 5, 2, 5},
        {"no area: an empty rectangle, no origin", "entry 2 rect -1 20 30 40 value=5\nblock {\n}\n", " level=3", 8,
         -2, -2, -3, -3, 2, 5},
    };
    font(1);
    for (const Case& c : cases) {
        reset();
        if (!load(head("vars=60 elem=2" + c.header) + "start:\ninput {\n" + c.entry + "}\n")) continue;
        draw_origin_x = 3;
        draw_origin_y = 4;
        scr_flags = c.flags;
        g_snap_count = 0;
        pc::schedule(pc::now_ps() + 20000000000ull, snapshot, nullptr);
        script_pos = script_base + (script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
        hot_input_block();
        ASSERT_EQ(g_snap_count, 1) << c.label;
        const HotspotEntry& e = g_snap[0];
        EXPECT_EQ(e.id, 0x8000) << c.label;
        EXPECT_EQ(int16_t(e.left), c.left) << c.label;
        EXPECT_EQ(int16_t(e.top), c.top) << c.label;
        EXPECT_EQ(int16_t(e.right), c.right) << c.label;
        EXPECT_EQ(int16_t(e.bottom), c.bottom) << c.label;
        EXPECT_EQ(e.kind, c.kind) << c.label;
        EXPECT_EQ(e.key, c.key) << c.label;
        EXPECT_EQ(script_pos, nullptr) << c.label << ": the scene is being left";
        EXPECT_EQ(used(), 0) << c.label << ": removed at the end";
        leave_flag = 0;
        scr_flags = 0;
        drain();
    }
    EXPECT_EQ(g_snap[0].source, 0);

    // At most 100 entries and 20 text fields; the rest read and dropped,
    // the block read to its end.
    std::string many = "start:\ninput {\n";
    for (int i = 0; i < 25; ++i) many += "entry 3 rect 0 " + std::to_string(i) + " 1 1 var=s:30 font=1\n";
    for (int i = 0; i < 80; ++i) many += "entry 2 rect 0 0 1 1 value=" + std::to_string(i + 1) + "\nblock {\n}\n";
    many += "}\nafter:\nblock {\n}\n";
    reset();
    ASSERT_TRUE(load(head("vars=60 elem=2") + many));
    pc::schedule(pc::now_ps() + 20000000000ull, snapshot, nullptr);
    script_pos = script_base + (script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
    hot_input_block();
    EXPECT_EQ(g_snap_count, 95) << "20 fields and the 75 entries up to the 100th";
    int fields = 0;
    for (int16_t i = 0; i < g_snap_count; ++i) fields += hot_is_field(g_snap[i].kind);
    EXPECT_EQ(fields, 20);
    EXPECT_EQ(g_snap[g_snap_count - 1].id, 0x8000 + 99);
    leave_flag = 0;
}

}  // namespace

namespace {

// Press and release of each scan code, with Shift around the upper-case
// letters given as 'S' before them.
std::vector<Step> typing(uint32_t from, const std::vector<uint8_t>& scans) {
    std::vector<Step> out;
    uint32_t t = from;
    bool shift = false;
    for (uint8_t s : scans) {
        if (s == 0xFF) {
            shift = true;
            continue;
        }
        std::vector<uint8_t> b;
        if (shift) b.push_back(0x2A);
        b.push_back(s);
        b.push_back(uint8_t(s | 0x80));
        if (shift) b.push_back(0xAA);
        out.push_back({t, b});
        t += 20;
        shift = false;
    }
    return out;
}
constexpr uint8_t S = 0xFF;

TEST_F(InputBlockTest, TextFieldsAndTheirAnswers) {
    font(1);
    // One field of kind 6 (answers folded, a handler): Enter checks it.
    const std::string one =
        "start:\ninput {\n"
        "entry 6 rect 0 0 10 2 var=s:30 font=1 answers \"tea\" \"CAF\\x82\"\n"
        "block {\nassign v:20 = v:16 + 1\n}\n"
        "}\n";
    struct Case {
        const char* label;
        std::vector<uint8_t> keys;
        std::string text;
        int32_t v17, v18;
    } cases[] = {
        {"a right answer, folded", {S, 0x2E, 0x1E, 0x21, 0x12, 0x1C}, "Cafe", 1, 1},
        {"a wrong one", {0x2E, 0x1E, 0x21, 0x1C}, "caf", 0, 0},
        {"Backspace and Delete", {0x14, 0x1E, 0x0E, 0x4B, 0x53, 0x14, 0x12, 0x1E, 0x1C}, "tea", 1, 1},
    };
    for (const Case& c : cases) {
        go(one, typing(10, c.keys));
        EXPECT_EQ(str(30), c.text) << c.label;
        EXPECT_EQ(var(17), c.v17) << c.label;
        EXPECT_EQ(var(18), c.v18) << c.label;
        EXPECT_EQ(var(20), 1) << c.label << ": the field's handler, result 0";
        drain();
    }

    // Two fields and a validation entry answering F1: Down goes to the
    // numeric field, whose full stop is a comma in French, a full stop in
    // British English; the blanks go when checked.
    const std::string two =
        "start:\ninput {\n"
        "entry 7 rect 0 0 10 2 var=s:30 font=1 answers \"Tea\"\n"
        "entry 10 rect 0 10 10 2 var=s:40 font=1\nblock {\n}\n"
        "entry 20 rect -1 0 0 0 value=0x3B00 result=3\nblock {\nassign v:20 = v:16\n}\n"
        "}\n";
    struct Numeric {
        int16_t language;
        const char* text;
    } numerics[] = {{1, "1,5"}, {2, "1.5"}};
    for (const Numeric& n : numerics) {
        language = n.language;
        go(two, typing(10, {S, 0x14, 0x12, 0x1E, 0x50, 0x02, 0x39, 0x34, 0x06, 0x1E, 0x3B}));
        EXPECT_EQ(str(30), "Tea");
        EXPECT_EQ(var(20), 3);
        EXPECT_EQ(var(17), 1) << "kind 7 compares unfolded";
        EXPECT_EQ(var(18), 1);
        EXPECT_EQ(var(19), 2) << "a numeric field is not compared";
        EXPECT_EQ(str(40), "1,5") << "blanks gone; with language 2 the check turns . into ,";
        drain();
    }
    language = 1;
}

TEST_F(InputBlockTest, TheFieldEditor) {
    font(1);
    ASSERT_TRUE(load(head("vars=60 elem=2") + "start:\nblock {\n}\n"));
    char s[16];
    uint16_t id;
    int16_t index;
    struct Case {
        const char* label;
        const char* start;
        std::vector<uint8_t> keys;
        int16_t type;
        uint16_t key;
        const char* text;
    } cases[] = {
        {"Right at the end leaves with Down", "ab", {0x4D}, 3, 0x5000, "ab"},
        {"Left at the start leaves with Up", "ab", {0x4B, 0x4B, 0x4B}, 3, 0x4800, "ab"},
        {"F3 ends the edit", "", {0x1E, 0x3D}, 3, 0x3D00, "a"},
        {"a full field drops its last character first", "abcd", {0x4B, 0x2D, 0x1C}, 3, 0x1C0D, "abxc"},
        {"the numeric filter refuses letters, shifted digits give digits", "", {0x1E, S, 0x03, 0x33, 0x1C}, 9, 0x1C0D,
         "2,"},
        {"Backspace at the start acts as Delete", "ab", {0x4B, 0x4B, 0x0E, 0x1C}, 3, 0x1C0D, "b"},
    };
    for (const Case& c : cases) {
        strcpy(s, c.start);
        steps_ = typing(10, c.keys);
        const uint64_t now = pc::now_ps();
        for (Step& st : steps_) pc::schedule(now + uint64_t(st.ms) * 1000000000ull, run_step, &st);
        // Four cells.
        EXPECT_EQ(uint16_t(hot_edit_field(0, 0, 32, 10, 0, 15, s, sizeof s, 1, c.type, 0, &id, &index)), c.key)
            << c.label;
        EXPECT_STREQ(s, c.text) << c.label;
        drain();
    }
    // The string variable's room: nothing past it.
    char small[4] = "ab";
    steps_ = typing(10, {0x2D, 0x2D, 0x2D, 0x1C});
    for (Step& st : steps_) pc::schedule(pc::now_ps() + uint64_t(st.ms) * 1000000000ull, run_step, &st);
    hot_edit_field(0, 0, 80, 10, 0, 15, small, 3, 1, 3, 0, &id, &index);
    EXPECT_STREQ(small, "ab") << "room 3: two characters and the terminator";
    drain();
    // A budget of 1,000 ends an idle edit after two blink cycles.
    strcpy(s, "a");
    const uint32_t t0 = tick_ms();
    EXPECT_EQ(hot_edit_field(0, 0, 32, 10, 0, 15, s, sizeof s, 1, 3, 1000, &id, &index), 0);
    const uint32_t took = tick_ms() - t0;
    EXPECT_GE(took, 1200u);
    EXPECT_LT(took, 1300u);
    EXPECT_EQ(id, 0);
    // The numeric filter by language.
    struct Filter {
        uint8_t in;
        int16_t language;
        uint8_t out;
    } filters[] = {{'.', 1, ','}, {'.', 2, '.'}, {',', 2, '.'}, {',', 5, ','}, {'7', 1, '7'},
                   {'a', 1, 0},   {'+', 1, '+'}, {' ', 1, ' '}, {0, 1, 0}};
    for (const Filter& f : filters) {
        language = f.language;
        EXPECT_EQ(hot_numeric_filter(f.in), f.out) << f.in << " " << f.language;
    }
    language = 1;
}

}  // namespace
