// Extended operations through command FE in assembled scripts: the flags
// and spare words, the evaluations, 37's references, the sheet-font table,
// the variable stack (numbers, whole string variables, its refusals), the
// numbers without a handler, and the operands of the calls into other
// script levels as their handlers receive them.
#include "exec_fixture.h"

#include "scriptplay/script/scene.h"

namespace {

using sptest::ExecFixture;

class XopTest : public ExecFixture {
protected:
    std::string bytes_at(uint32_t off, size_t n) { return std::string(reinterpret_cast<char*>(script_vars + off), n); }
};

TEST_F(XopTest, WordsEvaluationsAndReferences) {
    const Case cases[] = {
        {"37 skips its two references",
         "start:\nblock {\nxop 37 a32:1:4 [ 1 + 1 ] ; s:3 # [ 2 ]\nassign v:1 = 1\n}\n", {{1, 1}}},
        {"5 does nothing and leaves the position behind its byte", "start:\nblock {\nxop 5\nassign v:1 = 1\n}\n",
         {{1, 1}}},
        {"200 does nothing and leaves the position behind its byte",
         "start:\nblock {\nxop 200\nassign v:1 = 1\n}\n", {{1, 1}}},
        {"137 does nothing", "start:\nblock {\nxop 137\nassign v:1 = 1\n}\n", {{1, 1}}},
    };
    check(cases);
    // 10 sets the flags word, 11 the spare word.
    reset();
    ASSERT_TRUE(load(head() + "start:\nblock {\nxop 10 i16:-2 * 3\nxop 11 300\nassign v:1 = 1\n}\n"));
    run();
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(scr_flags, -6);
    EXPECT_EQ(scr_spare, 300);
    struct Result {
        const char* code;
        const char* string;
        int32_t number;
    };
    const Result results[] = {{"start:\nblock {\nxop 32 \"hi\" + \"x\"\n}\n", "hix", 0},
                              {"start:\nblock {\nxop 35 i32:100000 * 3\n}\n", nullptr, 300000}};
    for (const Result& r : results) {
        ASSERT_TRUE(load(head() + r.code));
        run();
        if (r.string)
            EXPECT_STREQ(result_string, r.string) << r.code;
        else
            EXPECT_EQ(result_number, r.number) << r.code;
    }
    // Straight through the dispatch: a number without a handler consumes
    // its byte only.
    uint8_t code[] = {5, 0x77};
    script_pos = code;
    script_end = code + 2;
    xop_dispatch();
    EXPECT_EQ(script_pos, code + 1);
    script_end = script_base + tot_script_size;
}

TEST_F(XopTest, SheetFonts) {
    struct Case {
        const char* label;
        const char* code;
        uint8_t entries[4][4];
    };
    constexpr uint8_t N = 255;
    const Case cases[] = {
        {"48 sets an entry from the low bytes of four words", "xop 48 2 263 65 8 16",
         {{N, N, N, N}, {N, N, N, N}, {7, 65, 8, 16}, {N, N, N, N}}},
        {"49 for font 2 makes it an ordinary font again", "xop 48 2 7 65 8 16\nxop 48 3 1 2 3 4\nxop 49 2",
         {{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {1, 2, 3, 4}}},
        {"a font number past 3 is ignored", "xop 48 4 1 2 3 4\nxop 48 -1 1 2 3 4\nxop 49 4",
         {{N, N, N, N}, {N, N, N, N}, {N, N, N, N}, {N, N, N, N}}},
    };
    for (const Case& c : cases) {
        reset();
        ASSERT_TRUE(load(head() + "start:\nblock {\n" + c.code + "\nassign v:1 = 1\n}\n"));
        run();
        EXPECT_EQ(var(1), 1) << c.label << ": the operands consumed";
        EXPECT_EQ(memcmp(xop_sheet_fonts, c.entries, sizeof c.entries), 0) << c.label;
    }
}

TEST_F(XopTest, TheVariableStack) {
    std::string sixty_one = "xop 66";
    for (int i = 1; i <= 61; ++i) sixty_one += (i > 1 ? " ; " : " ") + std::to_string(i);
    struct Case {
        const char* label;
        std::string header;
        std::string code;
        std::vector<std::pair<uint32_t, int32_t>> vars;
        uint16_t stack_pos;
    };
    const Case cases[] = {
        {"push two numbers, pop into a and b: a gets the second", "vars=40 elem=2",
         "xop 66 5 ; i32:70000\nxop 67 v:1 ; v:2", {{1, 70000}, {2, 5}}, 0},
        {"a string result pushes 0", "vars=40 elem=2", "assign v:1 = 9\nxop 66 \"abc\"\nxop 67 v:1", {{1, 0}}, 0},
        {"a pop from an empty stack leaves the variable", "vars=40 elem=2",
         "assign v:1 = 77\nxop 66 4\nxop 67 v:2 ; v:1", {{1, 77}, {2, 4}}, 0},
        {"a pop into a 16-bit word takes the item's four bytes", "vars=40 elem=2",
         "xop 66 i32:305419896\nxop 67 h:2", {{1, 0x12345678}}, 0},
        {"60 items fill the 300 bytes; the 61st is refused", "vars=40 elem=2", sixty_one + "\nxop 67 v:1",
         {{1, 60}}, 295},
        {"an item over 255 bytes is refused, its operands read", "vars=100 elem=64", "xop 66 s:10 ; 9\nxop 67 v:1",
         {{1, 9}}, 0},
        {"an item of 252 bytes fits", "vars=100 elem=63", "xop 66 s:10 ; 9", {}, 5 + 253},
    };
    for (const Case& c : cases) {
        reset();
        ASSERT_TRUE(load(head(c.header) + "start:\nblock {\n" + c.code + "\nassign v:39 = 1\n}\n"));
        run();
        EXPECT_EQ(var(39), 1) << c.label << ": the operands consumed";
        for (auto& v : c.vars) EXPECT_EQ(var(v.first), v.second) << c.label << ": variable " << v.first;
        EXPECT_EQ(xop_stack_pos, c.stack_pos) << c.label;
    }
}

TEST_F(XopTest, StringVariablesPushedAndPoppedWhole) {
    // Element size 2: a string variable is 8 bytes, terminator and all.
    ASSERT_TRUE(load(head() + "start:\nblock {\nassign s:10 = \"abc\"\nxop 66 s:10 ; 3\nxop 67 v:1 ; s:20\n}\n"));
    memset(script_vars + 40, 'q', 8);
    memset(script_vars + 80, 'z', 12);
    run();
    EXPECT_EQ(var(1), 3);
    EXPECT_EQ(bytes_at(80, 12), bytes_at(40, 8) + "zzzz");
    EXPECT_EQ(bytes_at(80, 8), std::string("abc\0qqqq", 8));
    EXPECT_EQ(xop_stack_pos, 0);
    // The item on the stack: the bytes, then its size byte.
    reset();
    ASSERT_TRUE(load(head() + "start:\nblock {\nassign s:10 = \"xy\"\nxop 66 s:10\n}\n"));
    run();
    ASSERT_EQ(xop_stack_pos, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(xop_stack), 9), std::string("xy\0\0\0\0\0\0\x08", 9));
    // Pushed in one script, popped in the next.
    ASSERT_TRUE(load(head() + "start:\nblock {\nxop 67 s:5\n}\n"));
    run();
    EXPECT_EQ(bytes_at(20, 3), std::string("xy\0", 3));
    EXPECT_EQ(xop_stack_pos, 0);
}

TEST_F(XopTest, CallOperandsReachTheirHandlers) {
    // The called scripts: each leaves its mark in the shared variables.
    const char* callees[][2] = {{"INTRO2", "3"}, {"ABCD", "4"}, {"ABCDEFGH", "5"}};
    for (auto& c : callees) {
        tools::TotFiles f;
        std::string error;
        ASSERT_TRUE(tools::assemble_tot(std::string("name ") + c[0] + "\nheader vars=40\nmain start\nstart:\n"
                                        "block {\nassign v:1 = " + c[1] + "\n}\n", &f, &error)) << error;
        file(std::string(c[0]) + ".TOT", f.tot);
    }
    struct Case {
        const char* label;
        const char* code;
        int32_t mark;  // variable 1 afterwards
        bool goes_on = true;  // the caller's block runs on
    };
    const Case cases[] = {
        {"64 with a counted name", "xop 64 \"INTRO2\" 0", 3},
        {"64 with bit 7 and a string expression", "assign s:4 = \"AB\"\nxop 64 = s:4 + \"CD\" ; 0", 4},
        // DOS keeps 8 characters of the name, as it does of every name.
        {"64 with 19 characters", "xop 64 \"ABCDEFGHIJKLMNOPQRS\" 0", 5},
        {"64 refuses a longer name: no script of another name starts",
         "xop 64 \"ABCDEFGHIJKLMNOPQRSTUVWXY\" 0", 0},
        {"64 refuses a longer expression", "xop 64 = \"ABCDEFGHIJKLMNOPQRSTUVWXY\" ; 2", 0},
        {"64 refuses an expression that gives a number", "xop 64 = 3 + 4 ; 0", 0},
        // A script that cannot be loaded ends the run.
        {"64 with a name that is nowhere", "xop 64 \"NOWHERE\" 0", 0, false},
    };
    for (const Case& c : cases) {
        reset();
        ASSERT_TRUE(load(head() + "start:\nblock {\n" + c.code + "\nassign v:39 = 1\n}\n"));
        run();
        EXPECT_EQ(var(1), c.mark) << c.label;
        EXPECT_EQ(var(39), c.goes_on ? 1 : 0) << c.label << ": the operands read, the block goes on";
        EXPECT_EQ(leave_flag, c.goes_on ? 0 : 2) << c.label;
        EXPECT_EQ(call_depth, 0) << c.label;
        EXPECT_STREQ(tot_name, "game.tot") << c.label << ": the caller's name back";
    }
    // 65's two words: k 0 runs function 1 of the caller (GAME).
    tools::TotFiles f;
    std::string error;
    ASSERT_TRUE(tools::assemble_tot("name BACK\nheader vars=40\nmain start\nstart:\nblock {\nxop 65 0 1\n}\n", &f,
                                    &error)) << error;
    file("BACK.TOT", f.tot);
    reset();
    ASSERT_TRUE(load("name GAME\nheader vars=40\nmain start\nfunction 1 one\nstart:\nblock {\nxop 64 \"BACK\" 0\n}\n"
                     "one:\nblock {\nassign v:1 = 6\n}\n"));
    run();
    EXPECT_EQ(var(1), 6);
    // A current name of 19 characters and ".TOT" fits whole.
    tot_free_scene();
    tot_load("ABCDEFGHIJKLMNOPQRS.TOT");
    EXPECT_STREQ(tot_name, "ABCDEFGHIJKLMNOPQRS.TOT");
}

}  // namespace
