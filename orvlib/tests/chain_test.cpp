// The library whole under pcrun: a program that starts, allocates, waits
// and chains to a second one, which reads its configuration back from the
// chain's words; the exec log; the failed chain; the error screen of a
// fatal error captured while it waits for TAB.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LibChain : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvlib_chain.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/LIBTEST1.EXE", "libtest_first", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/LIBTEST2.EXE", "libtest_second", &error)) << error;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The chain under pcrun headless on drive C, with its exec log; script:
    // an input script, with the screenshots and the text screen at the end.
    pc_test::PcrunRun pcrun(std::vector<std::string> args, const std::string& script = "") {
        pc_test::PcrunFiles files;
        files.dir = dir_;
        files.exec_log = true;
        files.script = script;
        files.screenshots = files.text_capture = !script.empty();
        std::vector<std::string> all = {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\",
                                        "--run-bound", "5000"};
        all.insert(all.end(), args.begin(), args.end());
        return pc_test::run_pcrun(all, files);
    }
    std::string file(const std::string& rel) { return pc_test::read_file(dir_ + "/" + rel); }
    // The lines of a text, with their ends of spaces and CR dropped.
    static std::vector<std::string> text_lines(const std::string& text, bool drop_time = false) {
        std::istringstream in(text);
        std::vector<std::string> v;
        std::string l;
        while (std::getline(in, l)) {
            if (drop_time) l = l.substr(l.find(' ') + 1);
            v.push_back(l.substr(0, l.find_last_not_of(" \r") + 1));
        }
        return v;
    }
    std::vector<std::string> lines(const std::string& rel) { return text_lines(file(rel)); }
    std::string dir_;
};

// The main heap's count includes the screen descriptor gx_init allocates.
TEST_F(LibChain, FirstProgramChainsToTheSecondWithItsConfiguration) {
    pc_test::PcrunRun r = pcrun({"LIBTEST1.EXE", "adlib", "Sound", "extra"});
    EXPECT_EQ(r.status, 7) << r.out;
    EXPECT_EQ(lines("c/FIRST.TXT"),
              (std::vector<std::string>{"[C:\\LIBTEST1.EXE][EXTRA]",
                                        "sound=9 display=19 input=1 counts=2,2"}));
    EXPECT_EQ(lines("c/SECOND.TXT"),
              (std::vector<std::string>{
                  "[PIM][NOBREAK][HELLO]",
                  "sound=9 display=19 input=1 language=2 break=0 extern=1 video=0",
                  "marker=C0DE"}));
    auto log = text_lines(r.exec_log, true);
    ASSERT_EQ(log.size(), 3u) << r.exec_log;
    EXPECT_EQ(log[0], "exec LIBTEST1.EXE  adlib Sound extra");
    EXPECT_EQ(log[1], "exec LIBTEST2.EXE  EXTERN PIM VGA MOUSE SOUND ADLIB  LG_GB NOBREAK HELLO");
    EXPECT_EQ(log[2], "exit LIBTEST2 7");
}

TEST_F(LibChain, DefaultsWithoutSoundWordsAndAFailedChainEndsWith1) {
    pc_test::PcrunRun r = pcrun({"--profile", "pas", "LIBTEST1.EXE", "missing"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(lines("c/FIRST.TXT")[1], "sound=10 display=19 input=1 counts=2,2");
    EXPECT_FALSE(fs::exists(dir_ + "/c/SECOND.TXT"));
}

TEST_F(LibChain, FatalErrorScreenWaitsForTab) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> rows;  // rows 1 to 4 of the screen
    } cases[] = {
        {"leak at shutdown", {"LIBTEST1.EXE", "nosound", "leak"}, 254,
         {"--->>>    System_Err(-2)    <<---", "Appuyez sur TAB pour sortir de l\xC3\xA0",
          "Restant : 1", ""}},
        {"name with a percent sign", {"LIBTEST1.EXE", "nosound", "fatal"}, 247,
         {"--->>>    System_Err(-9)    <<---", "Appuyez sur TAB pour sortir de l\xC3\xA0",
          "SAT%1.PAL", ""}},
        {"request of the second", {"LIBTEST2.EXE", "nosound", "fatal"}, 251,
         {"--->>>    System_Err(-5)    <<---", "Appuyez sur TAB pour sortir de l\xC3\xA0", "Ram:1",
          ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc_test::PcrunRun r =
            pcrun(c.args, "wait text \"System_Err(\"\nscreenshot err\nwait 200ms\npress Tab\n");
        EXPECT_EQ(r.status, c.status) << r.out;
        ASSERT_EQ(r.shots.count("err"), 1u);
        auto rows = text_lines(r.shots["err"]);
        ASSERT_GE(rows.size(), 5u);
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(rows[1 + i], c.rows[i]) << i;
        // After TAB the text mode is set again: the screen is blank.
        auto end = text_lines(r.screen);
        ASSERT_GE(end.size(), 2u);
        EXPECT_EQ(end[1], "");
    }
}

}  // namespace
