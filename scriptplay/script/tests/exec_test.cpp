// The executor on scripts from our assembler, loaded as a scene and run
// through scr_exec_blocks from the script's main block: counts (0, past
// 255 through FF), if and else with their marker byte, calls in the middle
// and as the last command, switch groups and defaults, the loops with
// block end and loop exit at each depth, the drawing origin, the bytes that
// do nothing, a long chain of jumps, and the ends of bad blocks, offsets
// outside the script, the nesting cap and the commands still to come.
#include "exec_fixture.h"

namespace {

using sptest::ExecFixture;

class ExecTest : public ExecFixture {};

TEST_F(ExecTest, BlocksCountsAndTheBytesThatDoNothing) {
    std::string three_hundred = "start:\nblock {\n";
    for (int i = 0; i < 300; ++i) three_hundred += "assign v:1 = v:1 + 1\n";
    three_hundred += "}\n";
    const Case cases[] = {
        // A count of 0 with an assignment inside the block's bytes.
        {"count 0 runs nothing", "start:\nbytes hex 01 00 09 00 90 17 01 00 15 07 63\n", {{1, 0}}},
        {"count 1 runs it", "start:\nbytes hex 01 01 09 00 90 17 01 00 15 07 63\n", {{1, 7}}},
        {"300 commands through FF", three_hundred.c_str(), {{1, 300}}},
        {"FF with a new count of 0 ends the block", "start:\nblock {\ncmd FF 00\nassign v:1 = 1\n}\n", {{1, 0}}},
        {"FF with a new count of 1", "start:\nblock {\ncmd FF 01\nassign v:1 = 1\nassign v:2 = 1\n}\n",
         {{1, 1}, {2, 0}}},
        {"the bytes that do nothing consume only themselves",
         "start:\nblock {\ncmd 40\ncmd 4F\ncmd B0\ncmd BF\ncmd C0\ncmd E8\ncmd EF\ncmd F0\ncmd FC\ncmd FD\n"
         "assign v:1 = 1\n}\n",
         {{1, 1}}},
        {"a block's length past the script's end: its commands up to the end",
         "start:\nbytes hex 01 03 FF FF 90 17 01 00 15 07 63\n", {{1, 7}}},
        {"the drawing origin", "start:\nblock {\norigin 3 * 5 ; neg 4\n}\n", {}},
    };
    check(cases);
    EXPECT_EQ(draw_origin_x, 15);
    EXPECT_EQ(draw_origin_y, -4);
}

TEST_F(ExecTest, IfAndElseWithTheirMarker) {
    const Case cases[] = {
        // Unconsumed, the marker 3Fh would run as a cursor command and end the run.
        {"a true if without else consumes its marker",
         "start:\nblock {\nif 1 == 1 {\nassign v:1 = 1\n} marker:3F\nassign v:2 = 2\n}\n", {{1, 1}, {2, 2}}},
        {"a false if without else consumes its marker",
         "start:\nblock {\nif 1 == 2 {\nassign v:1 = 1\n} marker:3F\nassign v:2 = 2\n}\n", {{1, 0}, {2, 2}}},
        {"true: the then-block, the else skipped",
         "start:\nblock {\nif 1 {\nassign v:1 = 1\n} else:C7 {\nassign v:2 = 1\n}\nassign v:3 = 1\n}\n",
         {{1, 1}, {2, 0}, {3, 1}}},
        {"false: the else-block",
         "start:\nblock {\nif 0 {\nassign v:1 = 1\n} else {\nassign v:2 = 1\n}\nassign v:3 = 1\n}\n",
         {{1, 0}, {2, 1}, {3, 1}}},
        {"an if as the last command goes on in its then-block",
         "start:\nblock {\nif 1 {\nassign v:1 = 1\n}\n}\n", {{1, 1}}},
        {"an if as the last command goes on in its else-block",
         "start:\nblock {\nif 0 {\nassign v:1 = 1\n} else {\nassign v:2 = 1\n}\n}\n", {{1, 0}, {2, 1}}},
        {"E0 in a then-block ends the enclosing block",
         "start:\nblock {\nif 1 {\nend\nassign v:1 = 1\n}\nassign v:2 = 1\n}\n", {{1, 0}, {2, 0}}},
    };
    check(cases);
}

TEST_F(ExecTest, CallsAndTheStartOfTheScript) {
    const Case cases[] = {
        {"a call as the last command continues at the called blocks",
         "start:\nblock {\nassign v:1 = 1\ncall other\n}\nother:\nblock {\nassign v:2 = v:1 + 1\n}\n", {{2, 2}}},
        {"a call in the middle returns behind its offset",
         "start:\nblock {\ncall other\nassign v:3 = v:2 + 1\n}\nother:\nblock {\nassign v:2 = 5\n}\n", {{3, 6}}},
        {"E0 in a called block ends only that block",
         "start:\nblock {\ncall other\nassign v:3 = 1\n}\nother:\nblock {\nassign v:1 = 1\nend\nassign v:2 = 1\n}\n",
         {{1, 1}, {2, 0}, {3, 1}}},
        {"E0 in a body of a called block ends that block only",
         "start:\nblock {\ncall other\nassign v:3 = 1\n}\nother:\nblock {\nif 1 {\nend\n}\nassign v:2 = 1\n}\n",
         {{2, 0}, {3, 1}}},
        {"the blocks ending at the start of the script leave the scene",
         "start:\nblock {\nassign v:1 = 1\ncall 0\n}\n", {{1, 1}}, 1, true},
        {"a call of the start in the middle leaves at once",
         "start:\nblock {\ncall 0\nassign v:1 = 1\n}\n", {{1, 0}}, 1},
        // Every turn jumps from the last command of a top-level block: a
        // loop, far past the nesting cap.
        {"a self-jump 10,000 times",
         "start:\nblock {\nassign v:1 = v:1 + 1\nif v:1 < 10000 {\ncall start\n}\n}\n", {{1, 10000}}},
        {"a call to a block of type 3 ends that sequence only",
         "start:\nblock {\ncall bad\nassign v:2 = 1\n}\nbad:\nblock type=3 {\nassign v:1 = 1\n}\n", {{1, 0}, {2, 1}}},
        {"a jump to a block of type 0 ends the sequence",
         "start:\nblock {\nassign v:2 = 1\ncall bad\n}\nbad:\nblock type=0 {\nassign v:1 = 1\n}\n", {{1, 0}, {2, 1}}},
        {"a call past the script's end does nothing",
         "start:\nblock {\ncall 60000\nassign v:1 = 1\n}\n", {{1, 1}}},
        {"a jump past the script's end ends the sequence", "start:\nblock {\nassign v:1 = 1\ncall 60000\n}\n",
         {{1, 1}}},
        // The header's end: 4 bytes short of a block header.
        {"a call to the script's last bytes does nothing",
         "start:\nblock {\ncall last\nassign v:1 = 1\n}\nlast:\nbytes hex 01 01 00\n", {{1, 1}}},
    };
    check(cases);
}

TEST_F(ExecTest, Switches) {
    // b:40 is the first byte of variable 10; 1 / 0 in a value would end the
    // run if it were evaluated.
    const Case cases[] = {
        {"two matching groups: the first one only",
         "start:\nblock {\nassign v:1 = 2\nswitch v:1 {\ncase 1 , 2 {\nassign v:2 = 10\n}\ncase 2 {\nassign v:3 = 20\n}\n"
         "default {\nassign v:4 = 30\n}\n}\nassign v:5 = 1\n}\n",
         {{2, 10}, {3, 0}, {4, 0}, {5, 1}}},
        {"no match and no default: nothing",
         "start:\nblock {\nassign v:1 = 9\nswitch v:1 {\ncase 1 , 2 {\nassign v:2 = 10\n}\n}\nassign v:5 = 1\n}\n",
         {{2, 0}, {5, 1}}},
        {"no match: the default",
         "start:\nblock {\nswitch v:1 {\ncase 1 {\nassign v:2 = 10\n}\ndefault {\nassign v:4 = 30\n}\n}\n"
         "assign v:5 = 1\n}\n",
         {{2, 0}, {4, 30}, {5, 1}}},
        {"a byte reference holding -1",
         "start:\nblock {\nassign b:40 = -1\nswitch b:40 {\ncase 255 {\nassign v:2 = 1\n}\ncase -1 {\nassign v:3 = 1\n}\n}\n}\n",
         {{2, 0}, {3, 1}}},
        {"a 16-bit view compares its signed word",
         "start:\nblock {\nassign v:1 = i32:131071\nswitch w:1 {\ncase i32:131071 {\nassign v:2 = 1\n}\ncase -1 {\n"
         "assign v:3 = 1\n}\n}\n}\n",
         {{2, 0}, {3, 1}}},
        {"a 32-bit variable compares all of it",
         "start:\nblock {\nassign v:1 = i32:131071\nswitch v:1 {\ncase -1 {\nassign v:2 = 1\n}\ncase i32:131071 {\n"
         "assign v:3 = 1\n}\n}\n}\n",
         {{2, 0}, {3, 1}}},
        {"a case value that is an expression",
         "start:\nblock {\nassign v:1 = 3\nassign v:6 = 1\nswitch v:1 {\ncase v:6 + 2 {\nassign v:2 = 1\n}\n}\n}\n",
         {{2, 1}}},
        {"an immediate followed by more is an expression",
         "start:\nblock {\nassign v:1 = 3\nswitch v:1 {\ncase 1 + 2 {\nassign v:2 = 1\n}\n}\n}\n", {{2, 1}}},
        {"the values after a match are skipped unevaluated",
         "start:\nblock {\nassign v:1 = 2\nswitch v:1 {\ncase 2 , 1 / 0 {\nassign v:2 = 1\n}\ncase 1 / 0 {\n"
         "assign v:3 = 1\n}\n}\nassign v:5 = 1\n}\n",
         {{2, 1}, {3, 0}, {5, 1}}},
        {"a switch as the last command goes on in the chosen body",
         "start:\nblock {\nswitch v:1 {\ncase 0 {\nassign v:2 = 1\n}\n}\n}\n", {{2, 1}}},
        {"E0 in a case body ends the enclosing block",
         "start:\nblock {\nswitch v:1 {\ncase 0 {\nend\n}\n}\nassign v:5 = 1\n}\n", {{5, 0}}},
    };
    check(cases);
}

TEST_F(ExecTest, LoopsAndTheirExits) {
    const Case cases[] = {
        {"repeat runs its body once when the condition holds at once",
         "start:\nblock {\nrepeat {\nassign v:1 = v:1 + 1\n} until 1\n}\n", {{1, 1}}},
        {"repeat until a count", "start:\nblock {\nrepeat {\nassign v:1 = v:1 + 1\n} until v:1 == 5\nassign v:2 = 1\n}\n",
         {{1, 5}, {2, 1}}},
        {"while false runs nothing", "start:\nblock {\nwhile 0 {\nassign v:1 = 1\n}\nassign v:2 = 1\n}\n",
         {{1, 0}, {2, 1}}},
        {"while counts", "start:\nblock {\nwhile v:1 < 4 {\nassign v:1 = v:1 + 1\n}\nassign v:2 = v:1\n}\n",
         {{1, 4}, {2, 4}}},
        {"D0 in an if in a while continues behind the while",
         "start:\nblock {\nwhile v:1 < 10 {\nassign v:1 = v:1 + 1\nif v:1 == 3 {\nexit\n}\n}\nassign v:2 = v:1\n}\n",
         {{1, 3}, {2, 3}}},
        {"D0 in an if in a repeat continues behind the repeat",
         "start:\nblock {\nrepeat {\nassign v:1 = v:1 + 1\nif v:1 == 3 {\nexit\n}\n} until 0\nassign v:2 = v:1\n}\n",
         {{1, 3}, {2, 3}}},
        {"D0 outside any loop does nothing",
         "start:\nblock {\nexit\nif 1 {\nexit\nassign v:1 = 1\n}\nassign v:2 = 1\n}\n", {{1, 1}, {2, 1}}},
        {"D0 in an if in an inner loop leaves only that loop",
         "start:\nblock {\nwhile v:1 < 3 {\nassign v:1 = v:1 + 1\nassign v:2 = 0\nwhile v:2 < 10 {\n"
         "assign v:2 = v:2 + 1\nif v:2 == 2 {\nexit\n}\n}\nassign v:3 = v:3 + v:2\n}\nassign v:4 = 1\n}\n",
         {{1, 3}, {3, 6}, {4, 1}}},
        // Directly in a loop body D0 ends the loop without an exit aimed at
        // it, so the break goes on ending every enclosing block up to the
        // top-level one, which takes it back and ends too.
        {"D0 directly in a loop body also ends the enclosing blocks",
         "start:\nblock {\nif 1 {\nwhile 1 {\nassign v:1 = v:1 + 1\nexit\n}\nassign v:2 = 1\n}\nassign v:3 = 1\n}\n",
         {{1, 1}, {2, 0}, {3, 0}}},
        {"E0 in a loop body ends the loop and the enclosing blocks",
         "start:\nblock {\nwhile 1 {\nassign v:1 = v:1 + 1\nend\n}\nassign v:3 = 1\n}\n", {{1, 1}, {3, 0}}},
        {"D0 in a called block ends the caller's loop",
         "start:\nblock {\nwhile v:1 < 5 {\nassign v:1 = v:1 + 1\ncall stop\n}\nassign v:2 = v:1\n}\n"
         "stop:\nblock {\nif v:1 == 2 {\nexit\n}\n}\n",
         {{1, 2}, {2, 2}}},
    };
    check(cases);
}

TEST_F(ExecTest, TheEndsOfARun) {
    struct Fatal {
        const char* label;
        std::string code;
        int status;
        std::string file;
    };
    const Fatal cases[] = {
        {"a call of its own block in the middle reaches the nesting cap",
         "start:\nblock {\nassign v:1 = v:1 + 1\ncall start\nassign v:2 = 1\n}\n", 226,
         "System_Err -30 : Trop de blocs imbriqu\x82s"},
        {"nested bodies count against the cap as well", "", 226, "System_Err -30 : Trop de blocs imbriqu\x82s"},
    };
    std::string deep = "start:\nblock {\n";
    for (int i = 0; i < SCR_NESTING + 1; ++i) deep += "if 1 {\n";
    deep += "assign v:1 = 1\n";
    for (int i = 0; i < SCR_NESTING + 1; ++i) deep += "}\nassign v:2 = 1\n";
    deep += "}\n";
    for (const Fatal& c : cases) {
        auto r = fatal(c.code.empty() ? deep : c.code);
        EXPECT_EQ(r.first, c.status) << c.label;
        EXPECT_EQ(r.second, c.file) << c.label;
    }
    // One level less than the cap runs.
    std::string fits = "start:\nblock {\n";
    for (int i = 0; i < SCR_NESTING - 1; ++i) fits += "if 1 {\n";
    fits += "assign v:1 = 1\n";
    for (int i = 0; i < SCR_NESTING - 1; ++i) fits += "}\n";
    fits += "}\n";
    ASSERT_TRUE(load(head() + fits));
    run();
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(scr_nesting, 0);
}

TEST_F(ExecTest, LeaveFlagAndTheStepBound) {
    // A set leave flag runs nothing.
    ASSERT_TRUE(load(head() + "start:\nblock {\nassign v:1 = 1\n}\n"));
    leave_flag = 2;
    run();
    EXPECT_EQ(var(1), 0);
    EXPECT_EQ(leave_flag, 2);
    // An endless loop stops at the bound with every level stopped.
    reset();
    ASSERT_TRUE(load(head() + "start:\nblock {\nwhile 1 {\nassign v:1 = v:1 + 1\n}\nassign v:2 = 1\n}\n"));
    scr_step_limit = 1000;
    run();
    EXPECT_EQ(leave_flag, 2);
    EXPECT_GT(var(1), 400);
    EXPECT_LT(var(1), 1000);
    EXPECT_EQ(var(2), 0);
    EXPECT_EQ(scr_nesting, 0);
    // The immediate readers stop at the script's end.
    uint8_t bytes[3] = {0x34, 0x12, 0x56};
    script_pos = bytes;
    script_end = bytes + 3;
    EXPECT_EQ(scr_read_u16(), 0x1234);
    EXPECT_EQ(scr_read_u16(), 0x0056);
    EXPECT_EQ(script_pos, bytes + 3);
    EXPECT_EQ(scr_read_u8(), 0);
    script_end = script_base + tot_script_size;
}

TEST_F(ExecTest, TheCommandTableByGroups) {
    // Below C0h the low nibble does not choose; from C0h it does.
    for (int b = 0; b < 0xC0; ++b) EXPECT_EQ(scr_command_table[size_t(b)], scr_command_table[size_t(b & 0xF0)]) << b;
    EXPECT_EQ(scr_command_table[0x00], scr_command_table[0x10]) << "00-1F are both calls";
    EXPECT_NE(scr_command_table[0xC1], scr_command_table[0xC2]);
    EXPECT_EQ(scr_command_table[0x40], scr_command_table[0xC0]) << "both do nothing";
    EXPECT_EQ(scr_command_table[0xB0], scr_command_table[0xFD]);
    for (int b = 0; b < 256; ++b) EXPECT_NE(scr_command_table[size_t(b)], nullptr) << b;
}

}  // namespace
