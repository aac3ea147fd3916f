// pcrun as its callers meet it: the help text, the drive and environment
// options reaching the programs, the chain's exit code (or the process
// status when it is not a DOS exit) as pcrun's own, the start failures.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Outcome = pc_test::ProcessRun;

// env: words of the host's environment the run is given.
Outcome pcrun(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    pc_test::Start start;
    start.env = env;
    return pc_test::run_pcrun(args, {}, start);
}

class Pcrun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pcrun.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/hd/GAMES");
        fs::create_directories(dir_ + "/cd");
        std::string error;
        for (const char* n : {"hd/FIRST.EXE", "hd/SECOND.EXE", "hd/GAMES/PROBE.EXE", "cd/PROBE.EXE"})
            ASSERT_TRUE(tools::write_link_file(dir_ + "/" + n, "dos_probe", &error)) << error;
        std::ofstream(dir_ + "/hd/README.TXT") << "text\r\n";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string c() { return "C=" + dir_ + "/hd"; }
    std::string fifo() {
        std::string p = dir_ + "/script.fifo";
        if (access(p.c_str(), F_OK) != 0) {
            EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
        }
        return p;
    }
    std::string script(const std::string& text) {
        std::string p = dir_ + "/script.txt";
        std::ofstream(p) << text;
        return p;
    }
    std::string dir_;
};

TEST(PcrunHelp, DocumentsEveryOptionAndWord) {
    Outcome r = pcrun({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* w :
         {"--profile", "--drive", ",ro", ",absent", "--free", "--cwd", "--env", "--bin-dir",
          "--real-time", "--watchdog", "--script", "--run-bound", "--text-capture",
          "--capture-dir", "--codepage", "--exec-log", "--log", "--headless", "--window",
          "--terminal", "PC_PROFILE", "PC_DRIVE_L", "PC_DRIVE_FREE_L", "PC_CWD", "PC_BIN_DIR",
          "PC_TIME", "PC_WATCHDOG_MS", "PC_SCRIPT", "PC_RUN_BOUND_MS", "PC_TEXT_CAPTURE",
          "PC_CAPTURE_DIR", "PC_CODEPAGE", "PC_EXEC_LOG", "PC_LOG", "--port-log", "--port-log-ports",
          "PC_PORT_LOG", "PC_PORT_LOG_PORTS", "96", "97", "98", "99",
          "at386", "headless", "\"wait text\"", "without a", "30000", "SIGTERM", "SIGHUP"})
        EXPECT_NE(r.out.find(w), std::string::npos) << w;
}

TEST_F(Pcrun, ChainsExitCodeIsPcrunsOwn) {
    std::string log = dir_ + "/exec.log";
    Outcome r = pcrun({"--drive", c(), "--exec-log", log, "FIRST.EXE", "first"});
    EXPECT_EQ(r.status, 42) << r.out;
    std::string s = pc_test::read_file(log);
    EXPECT_NE(s.find("exec FIRST.EXE  first\n"), std::string::npos) << s;
    EXPECT_NE(s.find("exit SECOND 42\n"), std::string::npos) << s;
    r = pcrun({"--drive", c(), "FIRST.EXE", "exit", "0"});
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(Pcrun, OptionsReachThePrograms) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
    };
    std::string cd = "D=" + dir_ + "/cd,ro";
    const Case cases[] = {
        {"a word given", {"--env", "level=5", "FIRST.EXE", "env", "LEVEL", "5"}, {}, 0},
        {"BLASTER per profile", {"FIRST.EXE", "env", "BLASTER", "A220", "I7", "D1", "T3"}, {}, 0},
        {"no BLASTER without a card",
         {"--profile", "nocard", "FIRST.EXE", "noenv", "BLASTER"}, {}, 0},
        {"COMSPEC", {"FIRST.EXE", "env", "COMSPEC", "C:\\COMMAND.COM"}, {}, 0},
        {"the host environment stays out", {"FIRST.EXE", "noenv", "HOSTWORD"}, {"HOSTWORD=1"}, 0},
        {"a program in a folder", {"C:\\GAMES\\PROBE.EXE", "exit", "5"}, {}, 5},
        {"a program on a second drive", {"--drive", cd, "D:PROBE.EXE", "exit", "6"}, {}, 6},
        {"the profile by its word", {"FIRST.EXE", "noenv", "BLASTER"}, {"PC_PROFILE=nocard"}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        std::vector<std::string> args = {"--drive", c()};
        args.insert(args.end(), k.args.begin(), k.args.end());
        Outcome r = pcrun(args, k.env);
        EXPECT_EQ(r.status, k.status) << r.out;
    }
}

TEST_F(Pcrun, StatusesThatAreNotDosExits) {
    Outcome r = pcrun({"--drive", c(), "--watchdog", "300", "FIRST.EXE", "spin"});
    EXPECT_EQ(r.status, 96) << r.out;
    EXPECT_NE(r.out.find("watchdog"), std::string::npos) << r.out;
    r = pcrun({"--drive", c(), "FIRST.EXE", "abort"});
    EXPECT_EQ(r.status, 128 + SIGABRT) << r.out;
}

TEST_F(Pcrun, WhatCannotStartIsReported) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"a missing program", {"--drive", c(), "NONE.EXE"}, 98, "DOS error 2"},
        {"not a link", {"--drive", c(), "README.TXT"}, 98, "DOS error 11"},
        {"a tail over 126 characters", {"--drive", c(), "FIRST.EXE", std::string(126, 'a')}, 98,
         "DOS error 10"},
        {"no program", {"--drive", c()}, 2, "no PROGRAM"},
        {"an unknown option", {"--frobnicate", "FIRST.EXE"}, 2, "unknown option"},
        {"an unknown profile", {"--profile", "pdp11", "FIRST.EXE"}, 2, "at386"},
        {"a drive without its folder", {"--drive", "C=/nonexistent/x", "FIRST.EXE"}, 2, "no folder"},
        {"bad drive flags", {"--drive", c() + ",rw", "FIRST.EXE"}, 2, ",ro ,cd and ,absent"},
        {"bad free space", {"--free", "C=8,lots,512", "FIRST.EXE"}, 2, "SPC,CLUSTERS,BPS"},
        {"no sectors per cluster", {"--drive", c(), "--free", "C=0,10,512", "FIRST.EXE"}, 2, "1 to 65535"},
        {"too many free clusters", {"--drive", c(), "--free", "C=8,65536,512", "FIRST.EXE"}, 2, "0 to 65535"},
        {"bytes per sector past 16 bits", {"--drive", c(), "--free", "C=8,10,70000", "FIRST.EXE"}, 2,
         "1 to 65535"},
        {"a directory the drive lacks", {"--drive", c(), "--cwd", "C:\\NOWHERE", "FIRST.EXE"}, 2,
         "no such directory"},
        {"a drive not given", {"--drive", c(), "--cwd", "Q:\\", "FIRST.EXE"}, 2, "no drive Q:"},
        {"a run bound past a day", {"--drive", c(), "--run-bound", "86400001", "FIRST.EXE"}, 2,
         "at most 86400000"},
        {"a folder as the script", {"--drive", c(), "--script", dir_, "FIRST.EXE"}, 98, "is a folder"},
        {"a FIFO as the script", {"--drive", c(), "--script", fifo(), "FIRST.EXE"}, 98,
         "is not a plain file"},
        {"a text that never appears", {"--drive", c(), "--script", script("wait text \"never\" timeout 1s\n"),
                                       "FIRST.EXE", "wait"}, 98, "line 1: the text \"never\" did not appear"},
        {"the window where there is none", {"--window", "FIRST.EXE"}, 2, "--window: "},
        {"a link to nothing", {"--drive", c(), "--bin-dir", "/nonexistent", "FIRST.EXE"}, 98,
         "not in /nonexistent"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        Outcome r = pcrun(k.args);
        EXPECT_EQ(r.status, k.status) << r.out;
        EXPECT_NE(r.out.find(k.message), std::string::npos) << r.out;
    }
}

TEST_F(Pcrun, AHeadlessRunWithoutAScriptHasTheDefaultBound) {
    struct Case {
        const char* label;
        std::vector<std::string> extra;
        int status;
        double most_seconds;  // of host time
    } cases[] = {
        {"the default, 30 s of virtual time from the start", {}, 97, 20},
        {"a bound given", {"--run-bound", "500"}, 97, 10},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        std::vector<std::string> args = {"--drive", c(), "--headless"};
        args.insert(args.end(), k.extra.begin(), k.extra.end());
        args.insert(args.end(), {"FIRST.EXE", "wait"});
        auto t0 = std::chrono::steady_clock::now();
        Outcome r = pcrun(args);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, k.status) << r.out;
        EXPECT_NE(r.out.find("a run without a script"), std::string::npos) << r.out;
        EXPECT_LT(took, k.most_seconds);
    }
}

// The pid of pcrun's child (the chain's program), or 0.
pid_t child_of(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t c = 0;
    in >> c;
    return c;
}

// True while pid runs (a zombie no longer does).
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    if (!std::getline(in, all)) return false;
    size_t paren = all.rfind(')');
    return paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] != 'Z' && all[paren + 2] != 'X';
}

TEST_F(Pcrun, TheChainEndsWithItsLauncher) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            unsetenv("PC_IMAGE_FD");
            unsetenv("PC_BIN_DIR");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            std::string exe = std::string(PC_BIN) + "/pcrun";
            std::string drive = c();
            std::vector<char*> argv = {exe.data(), const_cast<char*>("--drive"), drive.data(),
                                       const_cast<char*>("--headless"), const_cast<char*>("--run-bound"),
                                       const_cast<char*>("0"), const_cast<char*>("FIRST.EXE"),
                                       const_cast<char*>("wait"), nullptr};
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        pid_t chain = 0;
        for (int i = 0; i < 500 && chain == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            chain = child_of(pid);
        }
        ASSERT_NE(chain, 0) << "pcrun started no program";
        ASSERT_TRUE(running(chain));
        kill(pid, sig);
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig);
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = !running(chain);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone) << "the program of the chain still runs";
        if (!gone) kill(chain, SIGKILL);
    }
}

} // namespace
