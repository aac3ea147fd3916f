// The set-up questions: ALL.ASK searched by section and language and read
// line by line (long lines, a missing "#" or section never read past the
// file), the text-screen writer and its wrap, the choice lines, the four
// screens with their keys, and ask_run deciding what is asked. Run here in
// the test's own process; ask_pcrun_test.cpp runs them under pcrun.
#include "ask_screen.h"
#include "disk_fixture.h"
#include "lib_fixture.h"

#include "orvlib/ask.h"
#include "pc/bios/bios.h"
#include "pc/dos/dosc.h"
#include "pc/io/capture.h"
#include "tools/orv/orv_formats.h"

#include <cstring>

namespace {

using libtest::Disk;
using libtest::LibFixture;
using asktest::Cells;

class LibAsk : public LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        libtest::reset_files();
        mem_init(512);
        lib_config.clip_enabled = 1;
        lib_config.has_mouse_driver = 1;
        pc::dosc::clrscr();
    }
    void TearDown() override {
        ask_text = nullptr;
        ask_size = 0;
        ask_pos = 0;
        LibFixture::TearDown();
    }
    // The file to read from, as ask_run holds it, in a host block of its
    // exact size (so that a read past its end shows).
    void hold(const std::string& bytes) {
        file_.assign(bytes.begin(), bytes.end());
        ask_text = file_.data();
        ask_size = int32_t(file_.size());
        ask_pos = 0;
    }
    void hold(const tools::Bytes& bytes) { hold(text(bytes)); }
    static std::string text(const tools::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
    // The next line, read into a buffer of exactly the room it may use.
    static std::string line() {
        std::vector<char> b(ASK_LINE_ROOM, 'X');
        ask_read_line(b.data());
        return std::string(b.data());
    }
    // The keys' characters put into the BIOS buffer.
    static void keys(const std::string& chars) {
        for (char c : chars) bios_key(uint16_t(uint8_t(c)));
    }
    std::vector<uint8_t> file_;
};

TEST_F(LibAsk, SectionsByLetterAndLanguage) {
    const std::string file =
        "@S0\r\nson\r\nfrancais\r\n"
        "@M2\r\ninput\r\n"
        "@S2\r\nsound\r\nenglish\r\n"
        "#\r\n"
        "@S3\r\nsonido\r\n";
    const std::string long_line(100, 'L');
    struct Case {
        const char* label;
        std::string file;
        int16_t language;
        char letter;
        std::vector<std::string> lines;
    } cases[] = {
        {"English", file, 2, 'S', {"sound", "english", "#", "@S3", "sonido", "", ""}},
        {"French", file, 0, 'S', {"son", "francais", "@M2"}},
        {"Spanish: after the #, so the first S", file, 3, 'S', {"son", "francais"}},
        {"German: none, the first M whatever its language", file, 1, 'M', {"input", "@S2"}},
        {"a section missing altogether: empty lines", file, 2, 'G', {"", "", ""}},
        {"no # at all: the end of the data ends it",
         "@S0\r\nfr\r\n@S3\r\nsp\r\nlast", 3, 'S', {"sp", "last", "", ""}},
        {"no # and no section: empty lines", "@S0\r\nfr\r\n", 2, 'P', {"", ""}},
        {"a line of 100 characters: 79 kept, the rest skipped",
         "@S2\r\n" + long_line + "\r\nnext\r\n#\r\n", 2, 'S', {std::string(79, 'L'), "next", "#"}},
        {"79 characters exactly", "@S2\r\n" + std::string(79, 'k') + "\r\nnext\r\n", 2, 'S',
         {std::string(79, 'k'), "next"}},
        {"the tag line ends the data", "@S2", 2, 'S', {"", ""}},
        {"the tag line without its LF", "@S2\r", 2, 'S', {""}},
        {"an empty line in a section", "@S2\r\n\r\nsecond\r\n#\r\n", 2, 'S', {"", "second"}},
        {"an empty file", "", 2, 'S', {"", ""}},
        {"the writer's file", text(tools::build_setup_ask({{'G', 2, {"card", "colours", "?"}},
                                                          {'G', 4, {"carta", "colori", "?"}}})),
         4, 'G', {"carta", "colori", "?", "#", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        hold(c.file);
        lib_config.language = c.language;
        ask_find_section(c.letter);
        for (const std::string& want : c.lines) EXPECT_EQ(line(), want);
        EXPECT_LE(ask_pos, ask_size);
    }
}

// Two bytes a cell at (row - 1) x 160 + (column - 1) x 2; past column 80
// the text goes on at column 1 of the next row, past row 25 at row 1.
TEST_F(LibAsk, ConWriteAtWrapsAtTheRowAndTheScreenEnd) {
    struct Case {
        const char* label;
        int16_t column, row;
        const char* text;
        std::vector<std::pair<int, int>> cells;  // column, row of each character
    } cases[] = {
        {"the corner", 1, 1, "AB", {{1, 1}, {2, 1}}},
        {"the middle", 40, 12, "xyz", {{40, 12}, {41, 12}, {42, 12}}},
        {"past column 80", 79, 3, "PQR", {{79, 3}, {80, 3}, {1, 4}}},
        {"past the last row", 80, 25, "ST", {{80, 25}, {1, 1}}},
        {"nothing", 10, 10, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::dosc::clrscr();
        con_write_at(c.column, c.row, 0x1E, c.text);
        Cells want;
        for (size_t i = 0; i < c.cells.size(); ++i) want.put(c.cells[i].first, c.cells[i].second, 0x1E, c.text[i]);
        EXPECT_EQ(Cells::of_screen().differs(want), "");
    }
}

// A choice line: the label, the text (and for an adapter its name and
// description) in their colours; not available, the brackets are bars, the
// letter lower case, everything grey.
TEST_F(LibAsk, ChoiceLinesAvailableOrNot) {
    ask_print_option(10, 6, "[A]", "first", 1);
    ask_print_option(10, 8, "[D]", "fourth", 0);
    ask_print_choice(10, 10, "[B] ", "EGA", " 320x200  16 colours.", 1);
    ask_print_choice(10, 12, "[D] ", "HER", " 720x348   2 colours.", 0);
    ask_print_at(30, 20, 7, "prompt");
    Cells want;
    want.text(10, 6, 12, "[A]").text(14, 6, 3, "first");
    want.text(10, 8, 7, "|d|").text(14, 8, 7, "fourth");
    want.text(10, 10, 12, "[B] ").text(14, 10, 15, "EGA").text(17, 10, 3, " 320x200  16 colours.");
    want.text(10, 12, 7, "|d| ").text(14, 12, 7, "HER").text(17, 12, 7, " 720x348   2 colours.");
    want.text(30, 20, 7, "prompt");
    EXPECT_EQ(Cells::of_screen().differs(want), "");
    // The text went through the standard output too: the cursor is past it.
    pc::TextScreen s = pc::read_text_screen();
    EXPECT_EQ(s.cursor_col, 29 + 6);
    EXPECT_EQ(s.cursor_row, 19);
}

const std::vector<std::string> kSound = {"Sound", "None", "Speaker", "Converter", "AdLib", "Blaster", "Choice ?"};

// The sound screen: its lines where they belong, "[D]" and "[E]" grey
// without their card, and the keys: not listed, or a card not there,
// ignored until an accepted one comes.
TEST_F(LibAsk, TheSoundScreenAndItsKeys) {
    struct Case {
        const char* label;
        uint16_t detected;
        const char* keys;
        uint16_t flags, detected_after;
        size_t keys_left;
    } cases[] = {
        {"A: none", SOUND_SPEAKER | SOUND_ADLIB | SOUND_BLASTER, "a", 0, 0x0D, 0},
        {"B: the speaker", SOUND_SPEAKER, "B", SOUND_SPEAKER, 1, 0},
        {"C: the converter, found from now on", SOUND_SPEAKER, "c", SOUND_DAC, 3, 0},
        {"D with an AdLib", SOUND_SPEAKER | SOUND_ADLIB, "dx", 9, 9, 1},
        {"D without one, then E without a Blaster, then B", SOUND_SPEAKER, "deqb", SOUND_SPEAKER, 1, 0},
        {"E with a Blaster", SOUND_SPEAKER | SOUND_BLASTER, "zE", SOUND_BLASTER, 5, 0},
    };
    Disk disk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::dosc::clrscr();
        hold(tools::build_setup_ask({{'S', 2, kSound}}));
        lib_config.sound_detected = c.detected;
        lib_config.sound_flags = SOUND_UNDECIDED;
        keys(c.keys);
        ask_sound_card();
        EXPECT_EQ(lib_config.sound_flags, c.flags);
        EXPECT_EQ(lib_config.sound_detected, c.detected_after);
        EXPECT_EQ(pc::bios_key_count(), c.keys_left);
        kbd_flush();
        const bool adlib = c.detected & SOUND_ADLIB, blaster = c.detected & SOUND_BLASTER;
        Cells want;
        want.text(5, 3, 14, "Sound");
        want.text(10, 6, 12, "[A]").text(14, 6, 3, "None");
        want.text(10, 8, 12, "[B]").text(14, 8, 3, "Speaker");
        want.text(10, 10, 12, "[C]").text(14, 10, 3, "Converter");
        want.text(10, 12, adlib ? 12 : 7, adlib ? "[D]" : "|d|").text(14, 12, adlib ? 3 : 7, "AdLib");
        want.text(10, 14, blaster ? 12 : 7, blaster ? "[E]" : "|e|").text(14, 14, blaster ? 3 : 7, "Blaster");
        want.text(30, 20, 7, "Choice ?");
        EXPECT_EQ(Cells::of_screen().differs(want), "");
        pc::TextScreen s = pc::read_text_screen();
        EXPECT_EQ(s.cursor_col, 44) << "column 45 while the key was read";
        EXPECT_EQ(s.cursor_row, 19) << "row 20";
    }
}

// The adapter screen: the four adapters with the colours word, grey where
// not found, and every letter chosen, found or not.
TEST_F(LibAsk, TheAdapterScreenTakesEveryLetter) {
    struct Case {
        const char* keys;
        int16_t display_type;
    } cases[] = {{"a", 5}, {"B", 13}, {"xc", 19}, {"5D", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        pc::dosc::clrscr();
        hold(tools::build_setup_ask({{'G', 2, {"Display adapter", "colours", "Your choice ?"}}}));
        lib_config.has_vga = 1;
        lib_config.has_ega = 1;
        lib_config.has_cga = 0;
        lib_config.has_hercules = 0;
        lib_config.display_type = 0;
        keys(c.keys);
        ask_video_card();
        EXPECT_EQ(lib_config.display_type, c.display_type);
        EXPECT_EQ(pc::bios_key_count(), 0);
        Cells want;
        want.text(5, 3, 14, "Display adapter");
        want.text(10, 6, 7, "|a| ").text(14, 6, 7, "CGA").text(17, 6, 7, " 320x200   4 colours.");
        want.text(10, 8, 12, "[B] ").text(14, 8, 15, "EGA").text(17, 8, 3, " 320x200  16 colours.");
        want.text(10, 10, 12, "[C] ").text(14, 10, 15, "VGA").text(17, 10, 3, " 320x200 256 colours.");
        want.text(10, 12, 7, "|d| ").text(14, 12, 7, "HER").text(17, 12, 7, " 720x348   2 colours.");
        want.text(30, 20, 7, "Your choice ?");
        EXPECT_EQ(Cells::of_screen().differs(want), "");
    }
}

TEST_F(LibAsk, TheInputScreenOnlyWithAMouseDriver) {
    struct Case {
        const char* label;
        int16_t driver;
        const char* keys;
        uint8_t input;
        size_t keys_left;
    } cases[] = {
        {"A: the mouse", 1, "a", 1, 0},
        {"B: the keyboard", 1, "qB", 0, 0},
        {"no driver: the keyboard, nothing asked", 0, "a", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::dosc::clrscr();
        hold(tools::build_setup_ask({{'M', 2, {"Input device", "Mouse", "Keyboard", "Your choice ?"}}}));
        lib_config.has_mouse_driver = c.driver;
        lib_config.input_device = 2;
        keys(c.keys);
        ask_input_device();
        EXPECT_EQ(lib_config.input_device, c.input);
        EXPECT_EQ(pc::bios_key_count(), c.keys_left);
        kbd_flush();
        Cells want;
        if (c.driver) {
            want.text(5, 3, 14, "Input device");
            want.text(10, 6, 12, "[A] ").text(14, 6, 3, "Mouse");
            want.text(10, 8, 12, "[B] ").text(14, 8, 3, "Keyboard");
            want.text(30, 20, 7, "Your choice ?");
        }
        EXPECT_EQ(Cells::of_screen().differs(want), "");
    }
}

const std::vector<std::string> kConfirm = {"Configuration found", "Display   :", "colours",
                                           "Input     : mouse", "Input     : keyboard", "Right (Y/N) ?"};

// The confirmation: the best adapter in the order VGA, EGA, CGA,
// Hercules (2, not tested, counts as there), the mouse or the keyboard,
// and the keys of four languages for yes; N declines.
TEST_F(LibAsk, TheConfirmationTakesTheBestAdapter) {
    struct Case {
        const char* label;
        int16_t vga, ega, cga, hercules, driver;
        const char* keys;
        const char* description;  // "" when no adapter is there
        int16_t display_type;
        uint8_t input;
        size_t keys_left;
    } cases[] = {
        {"VGA, yes", 1, 1, 1, 0, 1, "y", "VGA 320x200, 256 colours.", 19, 1, 0},
        {"EGA, oui", 0, 1, 1, 0, 1, "O", "EGA 320x200,  16 colours.", 13, 1, 0},
        {"CGA, si, no mouse", 0, 0, 1, 1, 0, "xs", "CGA 320x200,   4 colours.", 5, 0, 0},
        {"Hercules, ja", 0, 0, 0, 1, 1, "J", "HGC 720x348,   2 colours.", 7, 1, 0},
        {"not tested counts as there", 2, 0, 0, 0, 1, "j", "VGA 320x200, 256 colours.", 19, 1, 0},
        {"no", 1, 0, 0, 0, 1, "n", "VGA 320x200, 256 colours.", 0, 2, 0},
        {"no adapter: the screen ends", 0, 0, 0, 0, 1, "y", "", 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::dosc::clrscr();
        hold(tools::build_setup_ask({{'P', 2, kConfirm}}));
        lib_config.has_vga = c.vga;
        lib_config.has_ega = c.ega;
        lib_config.has_cga = c.cga;
        lib_config.has_hercules = c.hercules;
        lib_config.has_mouse_driver = c.driver;
        lib_config.display_type = 0;
        lib_config.input_device = 2;
        keys(c.keys);
        ask_confirm_config();
        EXPECT_EQ(lib_config.display_type, c.display_type);
        EXPECT_EQ(lib_config.input_device, c.input);
        EXPECT_EQ(pc::bios_key_count(), c.keys_left);
        kbd_flush();
        Cells want;
        want.text(15, 4, 14, "Configuration found").text(20, 7, 15, "Display   :");
        if (*c.description) {
            want.text(34, 7, 15, c.description);
            want.text(20, 9, 15, c.driver ? "Input     : mouse" : "Input     : keyboard");
            want.text(30, 15, 12, "Right (Y/N) ?");
        }
        EXPECT_EQ(Cells::of_screen().differs(want), "");
    }
}

// ask_run asks only what is undecided, in the order of the screens, from
// the file loaded for the while and freed, and leaves a clear screen.
TEST_F(LibAsk, AskRunAsksWhatIsUndecided) {
    const tools::Bytes file = tools::build_setup_ask({
        {'P', 2, kConfirm},
        {'G', 2, {"Display adapter", "colours", "Your choice ?"}},
        {'M', 2, {"Input device", "Mouse", "Keyboard", "Your choice ?"}},
        {'S', 2, kSound},
    });
    struct Case {
        const char* label;
        int16_t display_type;
        uint8_t input;
        uint16_t sound;
        const char* keys;
        int16_t display_after;
        uint8_t input_after;
        uint16_t sound_after;
    } cases[] = {
        {"everything, confirmed", 0, 2, SOUND_UNDECIDED, "yb", 19, 1, SOUND_SPEAKER},
        {"everything, declined", 0, 2, SOUND_UNDECIDED, "ndbc", 7, 0, SOUND_DAC},
        {"the adapter alone", 0, 1, 0, "a", 5, 1, 0},
        {"the input device alone", 19, 2, SOUND_SPEAKER, "a", 19, 1, SOUND_SPEAKER},
        {"the sound alone", 19, 1, SOUND_UNDECIDED, "a", 19, 1, 0},
    };
    Disk disk;
    disk.put("ALL.ASK", file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lib_config.has_vga = 1;
        lib_config.sound_detected = SOUND_SPEAKER;
        lib_config.display_type = c.display_type;
        lib_config.input_device = c.input;
        lib_config.sound_flags = c.sound;
        keys(c.keys);
        const int16_t blocks = mem_heaps[0].count;
        ask_run();
        EXPECT_EQ(lib_config.display_type, c.display_after);
        EXPECT_EQ(lib_config.input_device, c.input_after);
        EXPECT_EQ(lib_config.sound_flags, c.sound_after);
        EXPECT_EQ(pc::bios_key_count(), 0) << "every key taken by a screen";
        EXPECT_EQ(mem_heaps[0].count, blocks) << "the file freed";
        EXPECT_EQ(ask_text, nullptr);
        EXPECT_EQ(Cells::of_screen().differs(Cells{}), "") << "the screen cleared";
    }
    // Nothing undecided: the file is not even read.
    disk.remove("ALL.ASK");
    keys("a");
    pc::dosc::printf("kept");
    EXPECT_FALSE(Disk::run([] { ask_run(); }).fatal());
    EXPECT_EQ(pc::bios_key_count(), 1);
    EXPECT_EQ(row(0), "kept");
    kbd_flush();
    // Something undecided and no file: the whole-file loader's fatal error.
    lib_config.sound_flags = SOUND_UNDECIDED;
    libtest::Outcome o = Disk::run([] { ask_run(); });
    EXPECT_EQ(o.code, -1);
    EXPECT_NE(o.text.find("ALL.ASK"), std::string::npos) << o.text;
}

}  // namespace
