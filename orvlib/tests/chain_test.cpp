// The library whole under pcrun: a program that starts, allocates, waits
// and chains to a second one, which reads its configuration back from the
// chain's words; the exec log; the failed chain; the error screen of a
// fatal error captured while it waits for TAB.
#include "tools/link_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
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
        fs::create_directories(dir_ + "/shots");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/LIBTEST1.EXE", "libtest_first", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/LIBTEST2.EXE", "libtest_second", &error)) << error;
    }
    void TearDown() override { fs::remove_all(dir_); }

    int pcrun(std::vector<std::string> args) {
        pid_t pid = fork();
        if (pid == 0) {
            for (const char* v : {"PC_IMAGE_FD", "PC_BIN_DIR", "PC_EXEC_LOG", "DISPLAY", "WAYLAND_DISPLAY"})
                unsetenv(v);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            std::string exe = std::string(PC_BIN) + "/pcrun";
            std::vector<std::string> all = {exe, "--headless", "--drive", "C=" + dir_ + "/c", "--cwd",
                                            "C:\\", "--exec-log", dir_ + "/exec.log", "--run-bound",
                                            "5000"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    std::string file(const std::string& rel) {
        std::ifstream in(dir_ + "/" + rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> lines(const std::string& rel, bool drop_time = false) {
        std::istringstream in(file(rel));
        std::vector<std::string> v;
        std::string l;
        while (std::getline(in, l)) {
            if (drop_time) l = l.substr(l.find(' ') + 1);
            v.push_back(l.substr(0, l.find_last_not_of(" \r") + 1));
        }
        return v;
    }
    void script(const std::string& text) { std::ofstream(dir_ + "/input.txt") << text; }
    std::string dir_;
};

TEST_F(LibChain, FirstProgramChainsToTheSecondWithItsConfiguration) {
    EXPECT_EQ(pcrun({"LIBTEST1.EXE", "adlib", "Sound", "extra"}), 7);
    EXPECT_EQ(lines("c/FIRST.TXT"),
              (std::vector<std::string>{"[C:\\LIBTEST1.EXE][EXTRA]",
                                        "sound=9 display=19 input=1 counts=1,2"}));
    EXPECT_EQ(lines("c/SECOND.TXT"),
              (std::vector<std::string>{
                  "[PIM][NOBREAK][HELLO]",
                  "sound=9 display=19 input=1 language=2 break=0 extern=1 video=0",
                  "marker=C0DE"}));
    auto log = lines("exec.log", true);
    ASSERT_EQ(log.size(), 3u) << file("exec.log");
    EXPECT_EQ(log[0], "exec LIBTEST1.EXE  adlib Sound extra");
    EXPECT_EQ(log[1], "exec LIBTEST2.EXE  EXTERN PIM VGA MOUSE SOUND ADLIB  LG_GB NOBREAK HELLO");
    EXPECT_EQ(log[2], "exit LIBTEST2 7");
}

TEST_F(LibChain, DefaultsWithoutSoundWordsAndAFailedChainEndsWith1) {
    EXPECT_EQ(pcrun({"--profile", "pas", "LIBTEST1.EXE", "missing"}), 1);
    EXPECT_EQ(lines("c/FIRST.TXT")[1], "sound=10 display=19 input=1 counts=1,2");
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
        fs::remove(dir_ + "/shots/err.txt");
        script("wait text \"System_Err(\"\nscreenshot err\nwait 200ms\npress Tab\n");
        std::vector<std::string> args = {"--script", dir_ + "/input.txt", "--capture-dir",
                                         dir_ + "/shots", "--text-capture", dir_ + "/end.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(pcrun(args), c.status);
        std::string shot;
        for (auto& e : fs::directory_iterator(dir_ + "/shots"))
            if (e.path().extension() == ".txt") shot = "shots/" + e.path().filename().string();
        ASSERT_FALSE(shot.empty());
        auto rows = lines(shot);
        ASSERT_GE(rows.size(), 5u);
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(rows[1 + i], c.rows[i]) << i;
        // After TAB the text mode is set again: the screen is blank.
        auto end = lines("end.txt");
        ASSERT_GE(end.size(), 2u);
        EXPECT_EQ(end[1], "");
        for (auto& e : fs::directory_iterator(dir_ + "/shots")) fs::remove(e.path());
    }
}

}  // namespace
