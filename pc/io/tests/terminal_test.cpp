// The terminal view's two translations: the bytes a terminal sends into
// key presses (set-1 bytes with their modifiers), and the text screen into
// the escape sequences that draw it.
#include "pc/io/terminal.h"
#include "pc/testing/pcrun_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::vector<uint8_t>>;

Bytes keys_of(const std::string& in, bool final = true) {
    size_t used = 0;
    bool quit = false;
    Bytes out;
    for (const auto& k : pc::terminal_parse_keys(in, final, &used, &quit))
        for (const auto& b : pc::terminal_key_bytes(k)) out.push_back(b);
    return out;
}

TEST(Terminal, KeysBecomeScanCodesWithTheirModifiers) {
    struct Case {
        const char* label;
        std::string in;
        Bytes bytes;
    };
    const Case cases[] = {
        {"a digit", "8", {{0x09}, {0x89}}},
        {"a lower-case letter", "z", {{0x2C}, {0xAC}}},
        {"an upper-case letter: Shift around it", "Z", {{0x2A}, {0x2C}, {0xAC}, {0xAA}}},
        {"Enter from CR", "\r", {{0x1C}, {0x9C}}},
        {"Backspace from DEL", "\x7f", {{0x0E}, {0x8E}}},
        {"a lone ESC is Esc", "\x1b", {{0x01}, {0x81}}},
        {"Ctrl+C", "\x03", {{0x1D}, {0x2E}, {0xAE}, {0x9D}}},
        {"Alt+x", "\x1bx", {{0x38}, {0x2D}, {0xAD}, {0xB8}}},
        {"Up", "\x1b[A", {{0xE0, 0x48}, {0xE0, 0xC8}}},
        {"Shift+Right", "\x1b[1;2C", {{0x2A}, {0xE0, 0x4D}, {0xE0, 0xCD}, {0xAA}}},
        {"F1 as SS3", "\x1bOP", {{0x3B}, {0xBB}}},
        {"F10", "\x1b[21~", {{0x44}, {0xC4}}},
        {"Delete", "\x1b[3~", {{0xE0, 0x53}, {0xE0, 0xD3}}},
        {"an unknown sequence is dropped", "\x1b[99~1", {{0x02}, {0x82}}},
        {"a character beyond ASCII is dropped", "\xc3\xa9" "1", {{0x02}, {0x82}}},
    };
    for (const auto& k : cases) EXPECT_EQ(keys_of(k.in), k.bytes) << k.label;
}

TEST(Terminal, ASequenceCutShortWaitsForTheRest) {
    size_t used = 0;
    bool quit = false;
    EXPECT_TRUE(pc::terminal_parse_keys("1\x1b[", false, &used, &quit).size() == 1);
    EXPECT_EQ(used, 1u);
    EXPECT_TRUE(pc::terminal_parse_keys("\x1b", false, &used, &quit).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_FALSE(quit);
    pc::terminal_parse_keys("\x1d", true, &used, &quit);
    EXPECT_TRUE(quit);
}

TEST(Terminal, FrameDrawsCellsInColourAndTheCursor) {
    pc::TextScreen s{};
    s.text = true;
    for (auto& row : s.ch) memset(row, ' ', sizeof row);
    for (auto& row : s.attr) memset(row, 0x07, sizeof row);
    s.ch[0][0] = 177;     // light shade
    s.attr[0][0] = 0x1F;  // white on blue
    s.ch[0][1] = 0x82;    // é in both code pages
    s.attr[0][1] = 0x1F;
    s.cursor_row = 4;
    s.cursor_col = 9;
    s.cursor_hidden = false;
    std::string f = pc::terminal_frame(s, 850);
    EXPECT_NE(f.find("\x1b[1;1H\x1b[0;97;44m▒é\x1b[0;37;40m "), std::string::npos) << f;
    EXPECT_NE(f.find("\x1b[25;1H"), std::string::npos);
    EXPECT_EQ(f.substr(f.size() - 13), "\x1b[5;10H\x1b[?25h");
    s.attr[0][0] = 0x4E;  // yellow on red
    s.cursor_hidden = true;
    f = pc::terminal_frame(s, 437);
    EXPECT_NE(f.find("\x1b[0;93;41m▒"), std::string::npos) << f;
    EXPECT_EQ(f.find("?25h"), std::string::npos);
    s.text = false;
    EXPECT_NE(pc::terminal_frame(s, 437).find("graphics"), std::string::npos);
}

TEST(Terminal, ASmallTerminalGetsWhatFitsUnderTheSizeItNeeds) {
    pc::TextScreen s{};
    s.text = true;
    for (auto& row : s.ch) memset(row, '.', sizeof row);
    for (auto& row : s.attr) memset(row, 0x07, sizeof row);
    s.ch[0][0] = 'T';   // the top row gives way to the message
    s.ch[5][59] = 'L';  // the last column that fits
    s.ch[5][60] = 'X';  // one beyond
    s.ch[19][0] = 'B';  // the last row that fits
    s.cursor_row = 5;
    s.cursor_col = 70;
    s.cursor_hidden = false;
    std::string f = pc::terminal_frame(s, 437, 60, 20);
    EXPECT_EQ(f.find("\x1b[?25l\x1b[H\x1b[0;97;41mpcrun: this terminal is 60 x 20; the view needs 80 x 25"), 0u)
        << f;
    EXPECT_EQ(f.find('T'), std::string::npos) << f;
    EXPECT_EQ(f.find('X'), std::string::npos) << "a row longer than the terminal wraps";
    EXPECT_NE(f.find("\x1b[6;1H" + std::string(59, '.') + "L\x1b[7;1H"), std::string::npos) << f;
    EXPECT_NE(f.find("\x1b[20;1HB"), std::string::npos) << f;
    EXPECT_EQ(f.find("\x1b[21;1H"), std::string::npos) << f;
    EXPECT_EQ(f.find("?25h"), std::string::npos) << "the cursor is off the terminal";
    // Too narrow a terminal for the message itself: cut, as every line.
    f = pc::terminal_frame(s, 437, 20, 30);
    EXPECT_NE(f.find("\x1b[0;97;41mpcrun: this terminal\x1b[0m"), std::string::npos) << f;
    EXPECT_NE(f.find("\x1b[25;1H"), std::string::npos) << "the rows that fit";
    // A size unknown (0 x 0) or large enough: the whole screen as before.
    for (auto [cols, rows] : {std::pair{0, 0}, std::pair{80, 25}, std::pair{132, 50}}) {
        f = pc::terminal_frame(s, 437, cols, rows);
        EXPECT_EQ(f, pc::terminal_frame(s, 437)) << cols << " x " << rows;
        EXPECT_NE(f.find('T'), std::string::npos);
        EXPECT_NE(f.find('X'), std::string::npos);
        EXPECT_NE(f.find("\x1b[6;71H\x1b[?25h"), std::string::npos);
    }
}

// Asked for without a terminal, the view refuses with a clear message.
TEST(Terminal, PcrunWantsATerminalForIt) {
    pc_test::PcrunRun r = pc_test::run_pcrun({"--terminal", "NONE.EXE"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("wants a terminal"), std::string::npos) << r.out;
}

} // namespace
