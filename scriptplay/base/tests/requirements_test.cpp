// The requirements check: every failure screen compared cell by cell with
// a grid laid out from the screens' coordinates, the message file from
// our writer (numbers by language, empty lines, '~'), the lookup order of
// the languages, the answers of the memory screen, the end with exit code
// 0, the missing message file, and the bounds of the texts.
#include "base_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/machine.h"
#include "scriptplay/base/requirements.h"
#include "tools/scriptplay/ask_writer.h"

#include "pc/bios/bios.h"
#include "pc/chipset/kbc.h"
#include "pc/core/cpu.h"

#include <array>

namespace {

namespace fs = std::filesystem;

// The fixture's messages, French; English under n + 400, German n + 200.
const std::vector<tools::AskMessage> kFrench = {
    {80, "CONFIGURATION"},
    {81, "Espace insuffisant sur le disque"},
    {82, "Memoire demandee : %d Ko"},
    {83, "Espace demande : %d Ko"},
    {84, "Disponible : %d Ko"},
    {85, "Liberez de la place"},
    {86, "Installez le jeu sur un disque dur"},
    {87, "Appuyez sur une touche"},
    {88, "Une touche pour sortir"},
    {89, "Il faut un pilote de souris"},
    {90, "Il faut une carte VGA"},
};

// The whole French set goes in, but only two English messages and one German one, so a lookup in
// those languages for any other number has nothing of its own to find.
tools::Bytes all_languages(const tools::AskOptions& o = {}) {
    std::vector<tools::AskMessage> m;
    tools::ask_add_language(m, 0, kFrench);
    tools::ask_add_language(m, 2, {{80, "REQUIREMENTS"}, {84, "Free: %d KB"}});
    tools::ask_add_language(m, 1, {{80, "VORAUSSETZUNGEN"}});
    return tools::build_ask(m, o);
}

// A linear search over the French texts. An unknown number gives an empty string, which would put
// no text on the grid and show up as a difference from the screen.
std::string french(int n) {
    for (const auto& m : kFrench)
        if (m.number == n) return m.text;
    return "";
}

// A screen as the check lays it out: the shaded background, the two boxes
// with their shadows, and texts.
struct Grid {
    // Both arrays are indexed row first, then column, and hold the character and attribute of a
    // cell separately, while text memory interleaves them. The indexing is unchecked, so callers
    // keep x below 80 and y below 25.
    std::array<std::array<uint8_t, 80>, 25> ch, at;

    // The background has to be filled before the boxes, since their shadows only change the
    // attributes already there. The upper box's shadow ends on row 19 and the lower box starts on
    // row 21, so the order of the two boxes does not matter.
    Grid() {
        for (auto& r : ch) r.fill(176);
        for (auto& r : at) r.fill(0x1F);
        box(8, 2, 70, 18, 0x1E);
        box(6, 21, 72, 23, 0x7F);
    }
    // Both corners are inclusive: 8 to 70 gives 61 inner cells and 63 with the frame. The shadow
    // needs one more column and row, so x2 may be at most 78 and y2 at most 23; the lower box,
    // ending on row 23, uses the last row.
    void box(int x1, int y1, int x2, int y2, uint8_t a) {
        const int inner = x2 - x1 - 1;
        row(x1, y1, "\xC9" + std::string(inner, '\xCD') + "\xBB", a);
        for (int y = y1 + 1; y < y2; ++y) row(x1, y, "\xBA" + std::string(inner, ' ') + "\xBA", a);
        row(x1, y2, "\xC8" + std::string(inner, '\xCD') + "\xBC", a);
        // The shadow: the column on the right and the row below, one cell
        // further on, lose their foreground's intensity.
        for (int y = y1 + 1; y <= y2 + 1; ++y) at[size_t(y)][size_t(x2 + 1)] &= 0xF7;
        // The background's 0x1F becomes 0x17 here. The corner cell at (x2 + 1, y2 + 1) is reached
        // by both loops, which is harmless because clearing the same bit twice changes nothing.
        for (int x = x1 + 1; x <= x2 + 1; ++x) at[size_t(y2 + 1)][size_t(x)] &= 0xF7;
    }
    // One byte goes to one cell, with no wrapping at the right edge, so the text has to fit
    // between x and column 79. Earlier contents of the cells are replaced, attribute included.
    void row(int x, int y, const std::string& s, uint8_t a) {
        for (size_t i = 0; i < s.size(); ++i) {
            ch[size_t(y)][size_t(x) + i] = uint8_t(s[i]);
            at[size_t(y)][size_t(x) + i] = a;
        }
    }
    // The division rounds down, so a text of odd length sits half a cell to the left: 22
    // characters start at column 29, 13 characters at column 33.
    void centred(int y, const std::string& s, uint8_t a) { row((80 - int(s.size())) / 2, y, s, a); }
};

// The differences between the screen and the grid, at most a few.
std::string differences(const Grid& g) {
    // An empty result means that all 2,000 cells agree in character and attribute, which is what
    // the caller compares with.
    std::string out;
    int shown = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            // A row takes 160 bytes, with the character at the even address and its attribute
            // behind it: cell (35, 3) is at offset 3 * 160 + 70 = 550.
            uint8_t c = pc::peekb(0xB8000u + uint32_t(y * 160 + x * 2));
            uint8_t a = pc::peekb(0xB8000u + uint32_t(y * 160 + x * 2 + 1));
            // The counter stands behind the && and so moves only for cells that differ; the first
            // six are described and the rest passed over.
            if ((c != g.ch[size_t(y)][size_t(x)] || a != g.at[size_t(y)][size_t(x)]) && shown++ < 6) {
                char b[96];
                snprintf(b, sizeof b, "(%d, %d): %02X/%02X, want %02X/%02X\n", x, y, c, a,
                         g.ch[size_t(y)][size_t(x)], g.at[size_t(y)][size_t(x)]);
                out += b;
            }
        }
    return out;
}

class ReqTest : public sptest::BaseFixture {
protected:
    // Set in the constructor because the base fixture's SetUp runs later and has to find the value
    // already in place.
    ReqTest() { arenas = false; }
    // The globals that the tests change are put back here, so no test depends on the one before
    // it. The defaults describe a machine with mouse and VGA and the French language; each test
    // then takes away what it needs missing. The message buffer is freed so that the first lookup
    // reads the ALL.ASK written at the end.
    void SetUp() override {
        BaseFixture::SetUp();
        req_msg_free();
        req_first_screen = 1;
        req_disk_kb = 50;
        req_mouse = 21;
        req_adapter_class = 17;
        req_memory_kb = 550;
        language = 0;
        set_flag = 0;
        display_mode = 0;
        hw_vga_found = 1;
        hw_mouse_found = 1;
        boot_saved_int5 = pc::get_vector(5);
        file("ALL.ASK", all_languages());
    }
    void TearDown() override {
        req_msg_free();
        BaseFixture::TearDown();
    }
    // Drive C: with 10 clusters of 512 bytes free.
    void small_disk() {
        // C: is mounted again on the same folder, so the files stay and only the free space
        // changes: 5,120 bytes, shown as 5 after the division by 1,000 and far below the 50 asked
        // for. A failed ASSERT leaves only this function, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        pc::dos::DriveConfig small;
        small.folder = root.string();
        small.sectors_per_cluster = 1;
        small.free_clusters = 10;
        std::string error;
        ASSERT_TRUE(pc::dos::mount('C', small, &error)) << error;
    }
    // No key left over for the next case.
    static void settle() {
        // Interrupts must be on for the codes to leave the keyboard controller. The flush comes
        // last, since a code still on its way would arrive after it and answer the next case's
        // screen.
        pc::sti();
        while (pc::kbc_pending()) pc::idle();
        pc::idle();
        key_flush();
    }
    // The bytes are raw scan codes, each press followed by its release, which is the same code
    // with bit 7 set: 0x1C and 0x9C for Enter. They are queued before the screen is called,
    // because the call itself waits for the key and nothing could send one meanwhile.
    static void keys(std::initializer_list<uint8_t> codes) {
        std::vector<uint8_t> v(codes);
        ASSERT_TRUE(pc::kbc_send(v.data(), v.size()));
        pc::sti();
    }
    // f run in a child process: its exit status (-1 when f returned),
    // with interrupt 5 and the BIOS video mode as the child left them.
    static int run_child(const std::function<void()>& f, uint32_t* vector5, uint8_t* mode) {
        // The child's writes to the PC's memory are seen here too, so the whole memory is saved
        // first and put back at the end. Whatever a test wants to know of the child's machine has
        // to be read between the two.
        std::string saved(reinterpret_cast<const char*>(pc::mem_base()), pc::kMemSize);
        const int status = pc_test::child_exit_status(f);
        *vector5 = pc::peekd(0x14);
        *mode = pc::peekb(pc::bda(pc::kBdaVideoMode));
        // The top text row, 80 cells of 2 bytes, is kept before the memory is restored; the test
        // of the missing message file reads the console line from it.
        child_text_row0().assign(reinterpret_cast<const char*>(pc::mem_at(0xB8000u)), 160);
        memcpy(pc::mem_base(), saved.data(), saved.size());
        return status;
    }
    // The memory a program sees set to about kb x 1,000 bytes.
    static void memory_near(int32_t bytes) {
        // The inverse of memory(): the part below the program and the 16 bytes are added, then the
        // sum is rounded up to whole KB. The program therefore sees at least the bytes asked for
        // and at most 1,023 more: 540,500 gives 540,500 to 541,523, short of 550 either way.
        int32_t kb = (bytes + int32_t(pc::dos::psp()) * 16 + 16 + 1023) / 1024;
        pc::pokew(pc::bda(pc::kBdaMemoryKb), uint16_t(kb));
    }
    // The amount depends on where the program's PSP lies, so tests work out the number they expect
    // on the screen from this and do not write it down as a constant.
    static int32_t memory() {
        return int32_t(pc::peekw(pc::bda(pc::kBdaMemoryKb))) * 1024 - int32_t(pc::dos::psp()) * 16 - 16;
    }
};

// Each case pairs a call that draws a screen with a function that lays the same texts on a grid.
// Drive A: is mounted on the folder of C:, so ALL.ASK is there whichever of the two drives is
// current.
TEST_F(ReqTest, EveryScreenCellByCell) {
    pc::dos::DriveConfig floppy;
    floppy.folder = root.string();
    std::string error;
    ASSERT_TRUE(pc::dos::mount('A', floppy, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(small_disk());
    struct Case {
        const char* label;
        std::function<int16_t()> run;
        std::function<void(Grid&)> texts;
        int16_t result;
    };
    // The text itself is the format, so this is only for messages with one %d: number 83 with 50
    // gives "Espace demande : 50 Ko". The temporary string lives until snprintf has returned.
    auto formatted = [](int n, int v) {
        char b[64];
        snprintf(b, sizeof b, french(n).c_str(), v);
        return std::string(b);
    };
    // Filled by a case's run and read by its texts, both through a reference. It has to be taken
    // during the run, because the loop sets the memory size anew before every case.
    int32_t mem = 0;
    const Case cases[] = {
        {"disk on a floppy",
         [] {
             // Drive 0 is A:, drive 2 is C:. The result is held in a variable so that C: is
             // current again before the lambda returns and the following cases start from there.
             pc::dos::select_drive(0);
             keys({0x39, 0xB9});
             int16_t r = req_check_disk(50);
             pc::dos::select_drive(2);
             return r;
         },
         [](Grid& g) {
             g.centred(6, french(86), 0x1E);
             g.centred(22, french(87), 0x74);
         },
         0},
        {"disk short",
         [] {
             keys({0x1C, 0x9C});
             return req_check_disk(50);
         },
         [&](Grid& g) {
             g.row(13, 5, french(81), 0x1E);
             g.row(13, 7, formatted(83, 50), 0x1E);
             g.row(13, 9, formatted(84, 5), 0x1E);  // 5,120 bytes
             g.row(13, 13, french(85), 0x1E);
             g.centred(22, french(88), 0x74);
         },
         0},
        {"memory, Esc",
         [&] {
             memory_near(540500);
             mem = memory();
             keys({0x01, 0x81});
             return req_check_memory(550);
         },
         [&](Grid& g) {
             g.row(15, 5, french(81), 0x1E);
             g.row(15, 7, formatted(82, 550), 0x1E);
             g.row(15, 9, formatted(84, mem / 1000), 0x1E);
             g.row(15, 11, french(85), 0x1E);
             g.centred(22, french(86), 0x74);
         },
         0},
        {"memory, other keys, then Enter",
         [&] {
             memory_near(540500);
             mem = memory();
             // A, Space and F1 come before the Enter. If one of them were taken as an answer, the
             // keys behind it would still be in the BIOS buffer, and the count after the call
             // would not be 0.
             keys({0x1E, 0x9E, 0x39, 0xB9, 0x3B, 0xBB, 0x1C, 0x9C});
             int16_t r = req_check_memory(550);
             EXPECT_EQ(pc::bios_key_count(), 0);
             return r;
         },
         [&](Grid& g) {
             g.row(15, 5, french(81), 0x1E);
             g.row(15, 7, formatted(82, 550), 0x1E);
             g.row(15, 9, formatted(84, mem / 1000), 0x1E);
             g.row(15, 11, french(85), 0x1E);
             g.centred(22, french(86), 0x74);
         },
         1},
        {"mouse",
         [] {
             keys({0x1E, 0x9E});
             return req_screen_mouse();
         },
         [](Grid& g) {
             g.row(15, 9, french(85), 0x1E);
             g.centred(22, french(88), 0x74);
             g.row(15, 6, french(89), 0x1E);
         },
         0},
        {"adapter",
         [] {
             keys({0x1E, 0x9E});
             return req_screen_adapter();
         },
         [](Grid& g) {
             g.row(15, 9, french(85), 0x1E);
             g.centred(22, french(88), 0x74);
             g.row(15, 6, french(90), 0x1E);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Makes every case's screen a first one, which sets the video mode; a later screen leaves
        // the mode alone. The memory size is reset as well, since the memory cases lower it.
        req_first_screen = 1;
        pc::pokew(pc::bda(pc::kBdaMemoryKb), 640);
        EXPECT_EQ(c.run(), c.result);
        settle();
        Grid g;
        // The title has a fixed column: centred would put its 13 characters at column 33, not 35.
        g.row(35, 3, french(80), 0x9C);
        c.texts(g);
        EXPECT_EQ(differences(g), "");
        EXPECT_EQ(req_msg_buffer, nullptr);  // freed after drawing
        EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), 3);
        // The high byte of the cursor shape is its start line, in which bit 5 switches the cursor
        // off.
        EXPECT_NE(pc::peekb(pc::bda(pc::kBdaCursorShape + 1)) & 0x20, 0);  // cursor hidden
    }
}

// The memory comes to between 600,000 and 601,023 bytes, enough for 550 and too little for 700.
// The cases for the disk and the mouse lack the later requirements too, so the outcome shows which
// check came first. In the last case the memory is short, but Enter goes on, so the result is 1
// and the display mode is set.
TEST_F(ReqTest, TheCheckInItsOrder) {
    memory_near(600000);
    struct Case {
        const char* label;
        int16_t disk_kb;
        uint8_t mouse, vga;
        int16_t memory_kb;
        int16_t result;
        const char* line6;  // what row 6 of the screen shows, "" no screen
        int16_t mode_after;
    } cases[] = {
        {"everything there", 50, 1, 1, 550, 1, "", 19},
        {"no disk check on a read-only medium", 0, 1, 1, 550, 1, "", 19},
        {"the disk comes first", 32767, 0, 0, 550, 0, "", 0},
        {"no mouse", 50, 0, 0, 550, 0, "Il faut un pilote de souris", 0},
        {"no VGA", 50, 1, 0, 550, 0, "Il faut une carte VGA", 0},
        {"then the memory", 50, 1, 1, 700, 1, "", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the characters are blanked, the attributes stay. Without this, a text left by the
        // case before could be read as this case's row 6.
        for (uint32_t i = 0; i < 4000; i += 2) pc::pokeb(0xB8000 + i, ' ');
        display_mode = 0;
        req_disk_kb = c.disk_kb;
        hw_mouse_found = c.mouse;
        hw_vga_found = c.vga;
        req_memory_kb = c.memory_kb;
        keys({0x1C, 0x9C});  // a key for the screen; Enter for the memory one
        EXPECT_EQ(req_check_all(), c.result);
        std::string row6;
        // Reads from column 15, where the mouse and adapter screens put their message, and only as
        // many cells as the expected text has.
        for (uint32_t x = 15; x < 15 + strlen(c.line6); ++x) row6 += char(pc::peekb(0xB8000 + 6 * 160 + x * 2));
        EXPECT_EQ(row6, c.line6);
        EXPECT_EQ(display_mode, c.mode_after);
        // Cases without a screen never read the key sent above, so it has to be thrown away here
        // or it would answer the next case's screen.
        settle();
    }
}

TEST_F(ReqTest, AFailureEndsWithCodeZeroAndInterruptFiveBack) {
    const pc::FarPtr saved(0x1234, 0x5678);
    struct Case {
        const char* label;
        uint8_t mouse;
        int status;  // -1: returned
    } cases[] = {{"a requirement not met", 0, 0}, {"all met", 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        boot_saved_int5 = saved;
        // The vector is pointed at a stub, so it differs from the saved value when the child
        // starts. Finding the saved value afterwards shows that the exit put it back.
        pc::set_vector(5, pc::make_stub([](pc::Regs&) {}));
        hw_mouse_found = c.mouse;
        memory_near(600000);
        uint32_t v5 = 0;
        uint8_t mode = 0;
        // A failed check ends the program, so the call runs in a child. Status 0 is then the exit
        // code, while -1 means that the function came back and the line behind the check was
        // reached.
        int st = run_child([&] {
            keys({0x1E, 0x9E});
            EXPECT_EQ(req_check_or_exit(), 1);
        }, &v5, &mode);
        EXPECT_EQ(st, c.status);
        if (c.status == 0) {
            EXPECT_EQ(v5, saved.dword());
            EXPECT_EQ(mode, 3);
        }
    }
}

// The answers of the memory screen key by key: Esc and Enter answer, any
// other key is passed over, the keypad Enter among them; the keys behind
// the answer stay in the buffer.
void answers_key_by_key() {
    // The keypad Enter sends the same code 0x1C as the main one, behind the prefix 0xE0. The two
    // differ only by that prefix, and just the main key may answer.
    const std::vector<uint8_t> enter = {0x1C, 0x9C}, esc = {0x01, 0x81}, kp_enter = {0xE0, 0x1C, 0xE0, 0x9C};
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* label;
        std::vector<uint8_t> codes;
        int16_t answer;
        uint16_t left;  // keys in the BIOS buffer afterwards
    };
    const Case cases[] = {
        {"Enter", enter, 1, 0},
        {"Esc", esc, 0, 0},
        {"the keypad Enter passed over, then Esc", join({kp_enter, esc}), 0, 0},
        {"the keypad Enter passed over, then Enter", join({kp_enter, enter}), 1, 0},
        {"Ctrl+Enter and Ctrl+keypad Enter passed over",
         {0x1D, 0x1C, 0x9C, 0xE0, 0x1C, 0xE0, 0x9C, 0x9D, 0x01, 0x81}, 0, 0},
        {"a letter, Space, F1, F11, the grey Up and Tab, then Enter",
         join({{0x1E, 0x9E, 0x39, 0xB9, 0x3B, 0xBB, 0x57, 0xD7, 0xE0, 0x48, 0xE0, 0xC8, 0x0F, 0x8F}, enter}), 1, 0},
        {"Esc answers before the Enter behind it", join({esc, enter}), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        key_flush();
        // All codes go out before the wait begins, so the call meets the whole sequence and has to
        // stop at the first key that answers.
        ASSERT_TRUE(pc::kbc_send(c.codes.data(), c.codes.size()));
        pc::sti();
        EXPECT_EQ(req_wait_answer(), c.answer);
        while (pc::kbc_pending()) pc::idle();
        pc::idle();
        // Codes behind the answer may still be in the controller when the call returns. They are
        // let through first, otherwise the Enter behind Esc in the last case might not be counted
        // yet.
        EXPECT_EQ(pc::bios_key_count(), c.left);
    }
    // The last case leaves its Enter in the buffer on purpose; it is removed for whatever runs
    // next.
    key_flush();
}

TEST_F(ReqTest, TheAnswersKeyByKey) { answers_key_by_key(); }

// The Tandy's own keyboard, without the 101-key bit: the same answers.
class ReqTandy : public ReqTest {
protected:
    // The profile is chosen in the constructor, ahead of SetUp, after the base constructor has
    // done its part.
    ReqTandy() { profile = "tandy"; }
};

TEST_F(ReqTandy, TheAnswersKeyByKey) {
    // Checks the premise of the test: with the bit set, this would only repeat the run on the
    // other keyboard.
    ASSERT_EQ(pc::peekb(pc::bda(pc::kBdaKbdFlags3)) & 0x10, 0);
    answers_key_by_key();
}

// The first screen sets text mode 3. The BIOS call then changes to mode 0x13, which the second
// screen must leave; had it set a mode of its own, the byte would read 3.
TEST_F(ReqTest, ASecondScreenSetsNoMode) {
    keys({0x1E, 0x9E});
    req_screen_mouse();
    pc::Regs r;
    r.ax = 0x0013;
    pc::int86(0x10, r);
    keys({0x1E, 0x9E});
    req_screen_adapter();
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), 0x13);
}

// Message 80 is stored as 80 in French, 280 in German and 480 in English. Several files list the
// numbers out of order, so the language has to decide and not the place in the file.
TEST_F(ReqTest, LookupOrderByLanguage) {
    struct Case {
        const char* label;
        int16_t language;
        std::vector<tools::AskMessage> file;
        const char* text;  // nullptr: not found
    } cases[] = {
        {"German first", 1, {{80, "FR"}, {280, "DE"}, {480, "GB"}}, "DE"},
        {"German, then French", 1, {{480, "GB"}, {80, "FR"}}, "FR"},
        {"German, French, then English", 1, {{480, "GB"}}, "GB"},
        {"American English takes 480", 5, {{280, "DE"}, {480, "GB"}, {80, "FR"}}, "GB"},
        {"American English, then French", 5, {{280, "DE"}, {80, "FR"}}, "FR"},
        {"American English never 280", 5, {{280, "DE"}}, nullptr},
        {"French is the number itself", 0, {{480, "GB"}, {80, "FR"}}, "FR"},
        {"British English", 2, {{80, "FR"}, {480, "GB"}}, "GB"},
        {"language 6 falls back on French", 6, {{480, "GB"}, {80, "FR"}}, "FR"},
        {"language 8 then on English", 8, {{480, "GB"}}, "GB"},
        {"no number of the message", 1, {{81, "x"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The file read for the case before would otherwise still be in memory and answer this
        // lookup.
        req_msg_free();
        language = c.language;
        file("ALL.ASK", tools::build_ask(c.file));
        const char* t = req_msg_text(80);
        if (c.text)
            EXPECT_STREQ(t, c.text);
        else
            EXPECT_EQ(t, nullptr);
    }
}

TEST_F(ReqTest, EachLookupFindsWhatTheFileHolds) {
    struct Case {
        const char* label;
        tools::AskOptions options;
    } cases[] = {
        {"lines after lines", {0, false, true}},
        {"empty lines between", {2, false, true}},
        {"'~' for the blanks", {1, true, true}},
        {"the last line without its line end", {0, false, false}},
    };
    // The last text ends in a letter that may be lost: without the final line end, "Le dernier a "
    // is expected.
    const std::vector<tools::AskMessage> m = {
        {80, "Premier message"}, {81, "Second message"}, {82, "Troisieme"}, {83, "Le dernier a x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        req_msg_free();
        file("ALL.ASK", tools::build_ask(m, c.options));
        // In this order each text's line end has been replaced when the
        // next is looked for.
        for (int16_t n : {80, 81, 82, 81, 80, 83, 83, 82}) {
            // The order goes forward, back and twice to the same number, so a text must be found
            // again after earlier lookups have altered the buffer around it.
            const char* t = req_msg_text(n);
            ASSERT_NE(t, nullptr) << n;
            // The expected text has plain blanks in every case, so '~' in the file has to come
            // back as a blank.
            std::string want = m[size_t(n - 80)].text;
            // Without a line end the file's last byte, the end marker, is
            // the last line's last character.
            if (n == 83 && !c.options.last_line_end) want.pop_back();
            EXPECT_EQ(std::string(t), want) << n;
        }
        // The numbers just outside the file's range are asked for last, when the buffer has been
        // altered by all the lookups before.
        EXPECT_EQ(req_msg_text(84), nullptr);
        EXPECT_EQ(req_msg_text(79), nullptr);
    }
}

TEST_F(ReqTest, TextsStayInsideTheirBounds) {
    // A formatted message longer than the buffer is cut at 199 characters;
    // a conversion other than the integer's is printed as it stands.
    std::vector<tools::AskMessage> m = kFrench;
    m[size_t(84 - 80)].text = "%d " + std::string(300, 'y');
    // One number is passed for this text. Only the first %d takes it, %s and the second %d stay as
    // written, and %% becomes a single percent sign: 12 characters in all.
    m[size_t(83 - 80)].text = "%s %d %d%%";
    file("ALL.ASK", tools::build_ask(m));
    ASSERT_NO_FATAL_FAILURE(small_disk());
    const std::string free_kb = std::to_string(hw_disk_free(0) / 1000);
    EXPECT_EQ(free_kb, "5");
    keys({0x1E, 0x9E});
    EXPECT_EQ(req_check_disk(32767), 0);
    std::string row7;
    for (uint32_t i = 0; i < 12; ++i) row7 += char(pc::peekb(0xB8000 + 7 * 160 + (13 + i) * 2));
    EXPECT_EQ(row7, "%s 32767 %d%");
    // Row 9 from column 13, on into the next rows: 199 characters.
    std::string run;
    for (uint32_t i = 0; i < 200; ++i) run += char(pc::peekb(0xB8000 + 9 * 160 + (13 + i) * 2));
    // The number, a blank and 197 times y make 199 characters: 67 cells on row 9, 80 on row 10 and
    // 52 on row 11. The 200th cell read is a blank of the box, which shows that the text stopped
    // there.
    EXPECT_EQ(run, free_kb + " " + std::string(199 - 1 - free_kb.size(), 'y') + " ");
    // req_put_text stops at the last cell.
    const uint8_t after = pc::peekb(0xB8000 + 4000);
    // Five cells are left from column 75 on the last row, so "56789" is dropped. Offset 3999 is
    // the last cell's attribute and 4000 the first byte behind the screen.
    req_put_text(75, 24, 0x1E, "0123456789");
    std::string last;
    for (uint32_t x = 75; x < 80; ++x) last += char(pc::peekb(0xB8000 + 24 * 160 + x * 2));
    EXPECT_EQ(last, "01234");
    EXPECT_EQ(pc::peekb(0xB8000 + 4000), after);
    EXPECT_EQ(pc::peekb(0xB8000 + 3999), 0x1E);
    req_put_text(0, 0, 0x1E, nullptr);  // nothing
}

TEST_F(ReqTest, TheMessageFileWhereItIsAndWhenItIsMissing) {
    // SetUp has put an ALL.ASK in the current directory, which would be found in cases meant to
    // have none.
    fs::remove(root / "ALL.ASK");
    fs::create_directories(root / "GAME");
    fs::create_directories(root / "BIN");
    struct Case {
        const char* label;
        uint8_t set_flag;
        std::vector<std::pair<std::string, tools::Bytes>> files;
        const char* found;    // the text of 80, or the console line of a missing file
        bool missing;
    } cases[] = {
        {"ALL.ASK beside the program", 0, {{"GAME/ALL.ASK", tools::build_ask({{80, "game"}})}}, "game", false},
        {"before the current directory", 0,
         {{"GAME/ALL.ASK", tools::build_ask({{80, "game"}})}, {"ALL.ASK", tools::build_ask({{80, "cwd"}})}},
         "game", false},
        {"the current directory", 0, {{"ALL.ASK", tools::build_ask({{80, "cwd"}})}}, "cwd", false},
        {"a PATH directory", 0, {{"BIN/ALL.ASK", tools::build_ask({{80, "path"}})}}, "path", false},
        {"INSTALL.ASK without ALL.ASK", 0, {{"GAME/INSTALL.ASK", tools::build_ask({{80, "install"}})}}, "install", false},
        {"INSTALL.ASK first after _SET2_", 2,
         {{"GAME/ALL.ASK", tools::build_ask({{80, "all"}})}, {"GAME/INSTALL.ASK", tools::build_ask({{80, "install"}})}},
         "install", false},
        {"an empty ALL.ASK counts as missing", 0,
         {{"GAME/ALL.ASK", {}}, {"GAME/INSTALL.ASK", tools::build_ask({{80, "install"}})}}, "install", false},
        {"an oversized one too", 0,
         {{"GAME/ALL.ASK", tools::Bytes(70000, ' ')}, {"GAME/INSTALL.ASK", tools::build_ask({{80, "install"}})}},
         "install", false},
        {"neither", 0, {}, "ALL.ASK is missing.", true},
        {"neither after _SET2_", 2, {}, "INSTALL.ASK is missing.", true},
        {"only an empty one", 0, {{"GAME/ALL.ASK", {}}}, "ALL.ASK is missing.", true},
    };
    // The first PATH entry does not exist, so the search has to go on to the second. The program
    // is then begun anew from C:\GAME, which makes that the directory beside the program, apart
    // from the current one.
    pc::dos::set_environment_word("PATH=C:\\NOWHERE;C:\\BIN");
    pc::dos::end_program(0);
    pc::dos::begin_program("SCRIPTPL", {"C:\\GAME\\SCRIPTPL.EXE"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every place a case may use is emptied, so a file left by an earlier case cannot be the
        // one found.
        for (const char* f : {"ALL.ASK", "GAME/ALL.ASK", "BIN/ALL.ASK", "GAME/INSTALL.ASK"}) fs::remove(root / f);
        for (const auto& [name, bytes] : c.files) file(name, bytes);
        req_msg_free();
        // The value 2 turns the order round: INSTALL.ASK is tried before ALL.ASK and is the name
        // given when neither is there.
        set_flag = c.set_flag;
        if (c.missing) {
            boot_saved_int5 = pc::FarPtr(0x4321, 0x8765);
            uint32_t v5 = 0;
            uint8_t mode = 0;
            // A missing message file ends the program inside the lookup, hence the child; the exit
            // code is 0 here too, and interrupt 5 and text mode 3 are checked as for a failed
            // requirement.
            EXPECT_EQ(run_child([] { req_msg_text(80); }, &v5, &mode), 0);
            EXPECT_EQ(child_row0(), c.found);
            EXPECT_EQ(v5, boot_saved_int5.dword());
            EXPECT_EQ(mode, 3);
        } else {
            const char* t = req_msg_text(80);
            ASSERT_NE(t, nullptr);
            EXPECT_STREQ(t, c.found);
        }
    }
}

}  // namespace
