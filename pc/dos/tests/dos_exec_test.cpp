// Exec across processes: two programs reached through link files on a
// drive, the machine handed from one to the other, the chain's exit code
// back to the parent that waits, and the failures that come back to the
// first program.
#include "pc/dos/dos_process.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts real programs in processes of their own and then reads what they left behind in low
// memory, on the text screen and in the exec log. Both link files lead to the same dos_probe
// program, so the command tail decides what a run does. SetUp fills the environment before it
// boots the machine, since the programs started later inherit it.
class DosExec : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/dosexec.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ + "/c");
        setenv("PC_DRIVE_C", (dir_ + "/c").c_str(), 1);
        setenv("PC_BIN_DIR", PC_BIN, 1);
        log_ = dir_ + "/exec.log";
        setenv("PC_EXEC_LOG", log_.c_str(), 1);
        setenv("PC_WATCHDOG_MS", "0", 1);
        std::string error;
        // One host name is upper case and the other lower case, while the tests ask for
        // SECOND.EXE, so starting a program also goes through the lookup that ignores case.
        for (const char* n : {"FIRST.EXE", "second.exe"})
            ASSERT_TRUE(tools::write_link_file(dir_ + "/c/" + n, "dos_probe", &error)) << error;
        // The file exists but is no link, which keeps the bad format error, 11, apart from file
        // not found, 2.
        std::ofstream(dir_ + "/c/DATA.EXE", std::ios::binary) << "MZ not a link";
        pc::BootOptions o;
        o.watchdog_ms = 0;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
    }
    // The variables that point into the temporary folder are cleared with it, so later code in
    // this process does not look for a drive or a log that is gone.
    void TearDown() override {
        pc::shutdown();
        unsetenv("PC_EXEC_LOG");
        unsetenv("PC_DRIVE_C");
        fs::remove_all(dir_);
    }
    // A negative status means the program did not start. That marks the test as failed but does
    // not stop it, and the status still goes back to the caller.
    int run(const char* program, const std::string& tail) {
        int err = 0;
        std::string message;
        int st = pc::dos::run_and_wait(program, tail, &err, &message);
        EXPECT_GE(st, 0) << "DOS error " << err << ": " << message;
        return st;
    }
    // A text row is 80 cells of a character and an attribute byte, 160 bytes, so row 2 starts at
    // B8000h + 320 and only even offsets are read. Trailing blanks are cut. For a blank row the
    // search gives npos, adding 1 makes that 0, and the result is empty.
    std::string row(int r) {
        std::string s;
        for (uint32_t i = 0; i < 80; ++i) s += char(pc::peekb(0xB8000u + uint32_t(r) * 160 + i * 2));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    std::vector<std::string> log_lines() { return pc_test::exec_log_lines(pc_test::read_file(log_)); }
    std::string dir_, log_;
};

// Interrupt 21h 4B00h loads and returns: the child runs while the parent
// waits with its memory, files and handlers kept, and 4Dh gives the
// child's code; a child that cannot be found fails the call.
TEST_F(DosExec, LoadAndReturnRunsTheChildWhileTheParentWaits) {
    // carry and ax are what the parent got back from 4B00h, and from_4dh is what 4Dh told it
    // afterwards. After a success AX still holds 4B00h; after a failure carry is set and AX is the
    // DOS error, 2 for a missing file and 0Bh for a bad format.
    struct Case {
        const char* label;
        const char* child;
        const char* code;
        uint16_t carry, ax, from_4dh;
    } cases[] = {
        {"a child that exits 7", "SECOND.EXE", "7", 0, 0x4B00, 0x0007},
        {"a child that exits 0", "C:\\SECOND.EXE", "0", 0, 0x4B00, 0x0000},
        {"no such child", "THIRD.EXE", "7", 1, 0x0002, 0x0000},
        {"not a link", "DATA.EXE", "7", 1, 0x000B, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared so that the value left by the previous row's child cannot pass for this one's.
        pc::pokew(0x4F0, 0);
        // The status is the parent's own 0 in each row, whatever code the child ended with.
        EXPECT_EQ(run("C:\\FIRST.EXE", std::string(" parent ") + c.child + " " + c.code), 0);
        EXPECT_EQ(pc::peekw(0x502), c.carry);
        EXPECT_EQ(pc::peekw(0x504), c.ax);
        EXPECT_EQ(pc::peekw(0x500), c.from_4dh);
        EXPECT_EQ(pc::peekw(0x506), 1) << "the parent's block stays its own";
        EXPECT_GE(pc::peekw(0x508), 3) << "the parent's interrupt handler runs again";
        std::ifstream f(dir_ + "/c/PARENT.TXT");
        std::stringstream text;
        text << f.rdbuf();
        EXPECT_EQ(text.str(), "before after") << "the parent's file stays open";
        // After a failed call there was no child, so there is no PSP and no child log entry to
        // compare.
        if (c.carry) continue;
        EXPECT_EQ(pc::peekw(0x4F0), pc::peekw(0x4F6)) << "the child's PSP names its parent";
        EXPECT_EQ(pc::peekw(0x4F2), pc::peekw(0x4F8) - (pc::kEnvParas + pc::kPspParas + 2))
            << "the child gets what the parent left free";
        auto lines = log_lines();
        ASSERT_GE(lines.size(), 3u);
        // The log grows over the rows, so only its last three lines belong to this one. The
        // child's exit comes before the parent's because the parent waited for it.
        EXPECT_EQ(lines[lines.size() - 3], std::string("exec ") + c.child + "  child " + c.code);
        EXPECT_EQ(lines[lines.size() - 2], std::string("exit SECOND ") + c.code);
        EXPECT_EQ(lines[lines.size() - 1], "exit FIRST 0");
    }
}

TEST_F(DosExec, SecondProgramFindsTheMachineTheFirstLeftAndTheCodeReachesTheParent) {
    // 42 is the exit code of SECOND. The first program hands over and does not come back, and the
    // waiting parent gets the code of the last one in the chain.
    EXPECT_EQ(run("C:\\FIRST.EXE", " first"), 42);
    // The tail split as the C start-up does; argv[0] the DOS path.
    EXPECT_EQ(row(1), "ARGC=8");
    const char* argv[] = {"[C:\\SECOND.EXE]", "[report]", "[EXTERN]", "[BLASTER]",
                          "[SCARD]",          "[SOUND]",  "[ADLIB]",  "[LG_FR]"};
    // Seven words and the program path make 8 arguments. The double blank before LG_FR gives no
    // empty argument, while the raw tail in row 22 still shows it.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(row(2 + i), argv[i]) << i;
    EXPECT_EQ(row(22), "TAIL=[ report EXTERN BLASTER SCARD SOUND ADLIB  LG_FR ]");
    // Low memory, the text screen and the clock carried over.
    EXPECT_EQ(pc::peekw(0x4F2), 0xC0DF);
    EXPECT_EQ(pc::peekw(0x4FA), 1) << "the first program's top row was on the screen";
    EXPECT_EQ(row(0), "FIRST WAS HERE");
    uint32_t first_us = pc::peekd(0x4F4), second_us = pc::peekd(0x4FC);
    // A tick is about 55 ms, so three of them come to roughly 165000 microseconds.
    EXPECT_GT(first_us, 150000u) << "three ticks waited";
    EXPECT_GE(second_us, first_us) << "the clock went on, it did not start again";
    // The first program's blocks were free again in the second.
    EXPECT_EQ(pc::peekw(0x4F8), 573440 / 16);
    std::vector<pc::Mcb> c;
    ASSERT_TRUE(pc::dos::arena(&c));
    // Block 0 is left out of the check; the blocks after it have to be free once the chain has
    // ended.
    for (size_t i = 1; i < c.size(); ++i) EXPECT_EQ(c[i].owner, pc::kOwnerFree) << i;
    std::vector<std::string> want = {
        "exec C:\\FIRST.EXE  first",
        "exec SECOND.EXE  report EXTERN BLASTER SCARD SOUND ADLIB  LG_FR ",
        "exit SECOND 42",
    };
    // The whole log is compared, so it also shows that handing over writes no exit line for FIRST.
    EXPECT_EQ(log_lines(), want);
}

TEST_F(DosExec, InputScriptGoesOnInTheSecondProgramWhereItWas) {
    std::string script = dir_ + "/keys.txt";
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before a program opens it.
    std::ofstream(script) << "type \"ab\"\n";
    // Only the programs of the chain run the script, not this harness.
    setenv("PC_SCRIPT", script.c_str(), 1);
    int status = run("FIRST.EXE", " key1");
    unsetenv("PC_SCRIPT");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pc::peekb(0x4F0), 'a') << "the first key reached the first program";
    // A script that started again in the second program would deliver 'a' a second time.
    EXPECT_EQ(pc::peekb(0x4F1), 'b') << "the second key reached the second";
}

TEST_F(DosExec, FailedExecsReturnToTheFirstProgram) {
    struct Case {
        const char* label;
        std::string tail;
        int status;
    };
    // A failed exec comes back as 200 plus the DOS error: 202 is file not found, 210 a bad
    // environment and 211 a bad format. The 9 in the last row is SECOND's own exit code. " exit 9
    // " is 8 characters, so 119 more make 127 and 118 make 126.
    const Case cases[] = {
        {"a missing program is file not found", " exec NOWHERE.EXE", 202},
        {"a file that is not a link is a bad format", " exec C:\\DATA.EXE", 211},
        // " exit 9 " and the padding word: 127 characters, then 126.
        {"a tail over 126 characters", " execpad SECOND.EXE 119 exit 9", 210},
        {"a tail of 126 characters starts", " execpad SECOND.EXE 118 exit 9", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(run("FIRST.EXE", c.tail), c.status);
    }
}

TEST_F(DosExec, ParentReportsWhatCannotStart) {
    struct Case {
        const char* label;
        const char* program;
        std::string tail;
        int error;
    };
    // The same failures met one level higher: the harness itself cannot start the program, so it
    // gets -1 and the plain DOS error instead of an exit status. 127 characters are one more than
    // a tail may have.
    const Case cases[] = {
        {"missing", "C:\\NONE.EXE", "", 2},
        {"not a link", "DATA.EXE", "", 11},
        {"tail too long", "FIRST.EXE", std::string(127, 'x'), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int err = 0;
        std::string message;
        EXPECT_EQ(pc::dos::run_and_wait(c.program, c.tail, &err, &message), -1);
        EXPECT_EQ(err, c.error) << message;
        EXPECT_FALSE(message.empty());
    }
}

} // namespace
