// pcrun as its callers meet it: the help text, the drive and environment
// options reaching the programs, the chain's exit code (or the process
// status when it is not a DOS exit) as pcrun's own, the start failures.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <chrono>
#include <cerrno>
#include <sys/ioctl.h>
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

// Each test gets a fresh folder of its own: hd serves as drive C, cd as a second drive. The four
// .EXE files are link files that all name dos_probe, so one probe program appears under several
// DOS names and its first argument picks what it does. README.TXT holds plain text and no link,
// for the cases where an exec must be refused.
class Pcrun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pcrun.XXXXXX";
        // mkdtemp replaces the X's in place, so tmpl has to be a writable array and not a pointer
        // to a literal. The ASSERT form makes a failure fatal, and gtest then skips the test body,
        // so tests can rely on dir_ being set.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // This also makes hd on the way to GAMES; the folders have to exist before the link files
        // are written into them.
        fs::create_directories(dir_ + "/hd/GAMES");
        fs::create_directories(dir_ + "/cd");
        std::string error;
        for (const char* n : {"hd/FIRST.EXE", "hd/SECOND.EXE", "hd/GAMES/PROBE.EXE", "cd/PROBE.EXE"})
            ASSERT_TRUE(tools::write_link_file(dir_ + "/" + n, "dos_probe", &error)) << error;
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before a run reads it.
        std::ofstream(dir_ + "/hd/README.TXT") << "text\r\n";
    }
    // Logs, scripts and the FIFO are made under dir_ too, so the tests need no cleanup of their
    // own.
    void TearDown() override { fs::remove_all(dir_); }
    // The value for --drive, letter=host folder. Callers may append flags to it, as c() + ",rw"
    // does.
    std::string c() { return "C=" + dir_ + "/hd"; }
    // Makes the FIFO on the first call and returns the same path afterwards; without the access
    // check a second mkfifo would fail because the name exists. EXPECT is used because the ASSERT
    // macros need a function returning void.
    std::string fifo() {
        std::string p = dir_ + "/script.fifo";
        if (access(p.c_str(), F_OK) != 0) {
            EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
        }
        return p;
    }
    // Writing again under the same name replaces the earlier text. Scripts built in one table
    // therefore need different names, since the whole table is built before its first row runs.
    std::string script(const std::string& text, const std::string& name = "script.txt") {
        std::string p = dir_ + "/" + name;
        std::ofstream(p) << text;
        return p;
    }
    std::string dir_;
};

TEST(PcrunHelp, DocumentsEveryOptionAndWord) {
    Outcome r = pcrun({"--help"});
    EXPECT_EQ(r.status, 0);
    // Each word is looked up as a plain substring, so the order and layout of the help text are
    // free; a failure prints the word that was not found.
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
    // FIRST.EXE hands over to SECOND, and 42 is the code SECOND ends with, so the status checked
    // is that of the chain's last program. The exec log confirms both steps: the start of FIRST
    // and the exit of SECOND with 42.
    Outcome r = pcrun({"--drive", c(), "--exec-log", log, "FIRST.EXE", "first"});
    EXPECT_EQ(r.status, 42) << r.out;
    std::string s = pc_test::read_file(log);
    EXPECT_NE(s.find("exec FIRST.EXE  first\n"), std::string::npos) << s;
    EXPECT_NE(s.find("exit SECOND 42\n"), std::string::npos) << s;
    // Zero has to come through as well as a nonzero code.
    r = pcrun({"--drive", c(), "FIRST.EXE", "exit", "0"});
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(Pcrun, OptionsReachThePrograms) {
    // args follow the --drive C option that the loop puts in front; env goes to pcrun's own host
    // environment, not to the DOS program. The rows with exit 5 and exit 6 use nonzero codes, so a
    // plain success cannot pass for the program's own exit.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
    };
    // A second --drive adds to the one for C. The row using it names D:PROBE.EXE without a
    // backslash, so a name with just a drive letter must be found too.
    std::string cd = "D=" + dir_ + "/cd,ro";
    // In the first row the variable is given as level=5 and asked for as LEVEL, so a lower-case
    // name must reach the program in upper case. HOSTWORD is set on the host and must be absent
    // inside, while PC_PROFILE, also set on the host, must act like --profile.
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
        // The drive goes in front because options come before the program name; words after
        // FIRST.EXE belong to the program.
        std::vector<std::string> args = {"--drive", c()};
        args.insert(args.end(), k.args.begin(), k.args.end());
        Outcome r = pcrun(args, k.env);
        EXPECT_EQ(r.status, k.status) << r.out;
    }
}

TEST_F(Pcrun, StatusesThatAreNotDosExits) {
    // The limit is 300 milliseconds, and spin does not give control back by itself, so the
    // watchdog has to end the run with 96.
    Outcome r = pcrun({"--drive", c(), "--watchdog", "300", "FIRST.EXE", "spin"});
    EXPECT_EQ(r.status, 96) << r.out;
    EXPECT_NE(r.out.find("watchdog"), std::string::npos) << r.out;
    r = pcrun({"--drive", c(), "FIRST.EXE", "abort"});
    // A program killed by a signal is reported the way a shell does it, as 128 plus the signal
    // number: SIGABRT is 6 on Linux, which gives 134.
    EXPECT_EQ(r.status, 128 + SIGABRT) << r.out;
}

TEST_F(Pcrun, WhatCannotStartIsReported) {
    // Status 2 marks a command line that is refused; 98 marks one that was accepted but whose
    // program or script then failed. message is a part of the expected output, held as std::string
    // because some rows build it from dir_.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The numeric rows sit just past their limits: 65536 clusters against 65535, and 86400001 ms
    // against a day of 24 * 60 * 60 * 1000 = 86400000. The tail row passes 126 letters, and the
    // blank before them counts too, making 127. Rows with a bad option or profile and no --drive
    // also fix an order: that error must be reported rather than the missing drive.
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
        {"no --drive at all", {"FIRST.EXE"}, 2, "no --drive given: PROGRAM (FIRST.EXE) is a DOS name"},
        {"free space for a drive not given", {"--drive", c(), "--free", "D=8,10,512", "FIRST.EXE"}, 2,
         "--free D=8,10,512: no drive D: given"},
        {"a host file as PROGRAM", {"--drive", c(), dir_ + "/hd/FIRST.EXE"}, 2,
         "PROGRAM is a DOS name on the drives, such as C:\\CARD.EXE, not a host path"},
        {"a host path to nothing as PROGRAM", {"--drive", c(), "bin/nothing"}, 2,
         "PROGRAM is a DOS name on the drives, such as C:\\CARD.EXE, not a host path: \"bin/nothing\""},
        {"a text capture into a missing folder",
         {"--drive", c(), "--text-capture", dir_ + "/none/screen.txt", "FIRST.EXE"}, 2,
         ": no folder " + dir_ + "/none"},
        {"an exec log that is a folder", {"--drive", c(), "--exec-log", dir_, "FIRST.EXE"}, 2,
         "--exec-log " + dir_ + ": a folder, not a file"},
        {"the machine's log into a missing folder", {"--drive", c(), "--log", "none/pc.log", "FIRST.EXE"}, 2,
         "--log none/pc.log: no folder none"},
        {"a WAV file into a missing folder", {"--drive", c(), "--wav", dir_ + "/none/a.wav", "FIRST.EXE"}, 2,
         "--wav " + dir_ + "/none/a.wav: no folder"},
        {"a port log into a missing folder", {"--drive", c(), "--port-log", dir_ + "/none/p", "FIRST.EXE"}, 2,
         "--port-log " + dir_ + "/none/p: no folder"},
        {"a frame log into a missing folder", {"--drive", c(), "--frame-log", dir_ + "/none/f", "FIRST.EXE"}, 2,
         "--frame-log " + dir_ + "/none/f: no folder"},
        {"screenshots into a folder whose folder is missing",
         {"--drive", c(), "--capture-dir", dir_ + "/none/shots", "FIRST.EXE"}, 2, ": no folder " + dir_ + "/none"},
        {"screenshots into a file", {"--drive", c(), "--capture-dir", dir_ + "/hd/README.TXT", "FIRST.EXE"}, 2,
         "README.TXT: not a folder"},
        {"a screenshot without --capture-dir",
         {"--drive", c(), "--script", script("screenshot menu\n", "shot.txt"), "FIRST.EXE", "wait"}, 98,
         "a screenshot needs a folder: pcrun --capture-dir DIR"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        Outcome r = pcrun(k.args);
        EXPECT_EQ(r.status, k.status) << r.out;
        EXPECT_NE(r.out.find(k.message), std::string::npos) << r.out;
        // A bad command line is one line, before anything runs.
        if (k.status == 2) {
            // Exactly one newline means that no usage text and no second complaint may follow the
            // message.
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        }
    }
}

// An exec the program falls back from (the script player tries SETUP.COM
// before SETUP.EXE) is in the exec log and in --log, never on stderr.
TEST_F(Pcrun, AHandledExecIsNoErrorLine) {
    // words are what FIRST.EXE is told to do, and status is its own exit code after the failed
    // exec. In the two exec rows that code is 200 plus the DOS error: error 2 gives 202, error 11
    // gives 211. The parent row handles the failure and ends with 0.
    struct Case {
        const char* label;
        std::vector<std::string> words;
        int status;
        const char* fail;     // the exec log's line
        const char* logged;   // the machine's log's line
    };
    const Case cases[] = {
        {"the C library's exec of a missing program", {"exec", "NOWHERE.EXE"}, 202, "fail NOWHERE.EXE 2",
         "pc: exec NOWHERE.EXE failed with DOS error 2: no such program on the drives"},
        {"the exec of a file that is no link", {"exec", "README.TXT"}, 211, "fail README.TXT 11",
         "pc: exec README.TXT failed with DOS error 11"},
        {"interrupt 21h 4B00h of a missing program", {"parent", "THIRD.EXE", "7"}, 0, "fail THIRD.EXE 2",
         "pc: exec THIRD.EXE failed with DOS error 2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        std::string exec_log = dir_ + "/exec.log", pc_log = dir_ + "/pc.log";
        // Logs left by the row before could satisfy this row's checks, so both are removed first;
        // removing a file that does not exist is no error.
        fs::remove(exec_log);
        fs::remove(pc_log);
        std::vector<std::string> args = {"--drive", c(), "--exec-log", exec_log, "FIRST.EXE"};
        args.insert(args.end(), k.words.begin(), k.words.end());
        Outcome r = pcrun(args);
        EXPECT_EQ(r.status, k.status) << r.out;
        // This first run has no --log, so the failure must stay out of the output even when the
        // machine's messages have no file to go to.
        EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
        std::vector<std::string> lines = pc_test::exec_log_lines(pc_test::read_file(exec_log));
        // The exec log is compared by whole lines, the machine's log further down by substring.
        EXPECT_NE(std::find(lines.begin(), lines.end(), k.fail), lines.end()) << pc_test::read_file(exec_log);
        // With --log the line is there.
        args.insert(args.begin(), {"--log", pc_log});
        // The same command runs again with --log put at the very front, since after FIRST.EXE it
        // would be a word for the program. The output must stay free of the failure here as well.
        r = pcrun(args);
        EXPECT_EQ(r.status, k.status) << r.out;
        EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
        EXPECT_NE(pc_test::read_file(pc_log).find(k.logged), std::string::npos) << pc_test::read_file(pc_log);
    }
}

// A program of ours started by hand would boot a machine of its own and
// run unseen; it says how to start it instead, at once.
TEST(ProgramByHand, SaysToStartItThroughPcrun) {
    // The last row sets PC_IMAGE_FD to nothing: an empty value must count as not started through
    // pcrun, just like a missing one.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"no words", {}, {}},
        {"its own --help", {"--help"}, {}},
        {"words it would take through pcrun", {"exit", "5"}, {}},
        {"an empty hand-over word", {"exit", "5"}, {"PC_IMAGE_FD="}},
    };
    // The hint names the program by its DOS name, dos_probe becoming DOS_PROBE.EXE. It is compared
    // with the whole output, so anything else printed fails the test.
    const std::string want = "start it through pcrun: " + std::string(PC_BIN) + "/pcrun ... DOS_PROBE.EXE\n";
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        pc_test::Start start;
        start.env = k.env;
        auto t0 = std::chrono::steady_clock::now();
        Outcome r = pc_test::run_program(std::string(PC_BIN) + "/dos_probe", k.args, start);
        // The limit catches a program that boots a machine or waits before it gives the hint.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out, want);
    }
}

TEST_F(Pcrun, AHeadlessRunWithoutAScriptHasTheDefaultBound) {
    // The bound counts virtual time and most_seconds host time. 30 virtual seconds must pass in
    // under 20 host seconds, so virtual time has to run ahead of the host while the program waits.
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
        // The program just waits, so the bound is what ends the run, and 97 is the bound's status
        // and not the program's.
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
    // The kernel lists here the children forked by the main thread, and the first one is taken. If
    // the file is missing or empty the read fails and c stays 0, which callers take as "not yet".
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t c = 0;
    in >> c;
    return c;
}

// True while pid runs (a zombie no longer does).
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    // No stat file means the process is gone and already reaped.
    if (!std::getline(in, all)) return false;
    // The name in parentheses may itself hold blanks or a ')', so the last ')' is the one that
    // ends it. The state letter stands two characters on: in "77 (FIRST.EXE) Z 1" it is Z, a
    // zombie, and the result is false.
    size_t paren = all.rfind(')');
    return paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] != 'Z' && all[paren + 2] != 'X';
}

// pcrun started on its own, as from a shell: its output to /dev/null, or
// in the terminal view of a pseudo-terminal (*master, read by the caller).
pid_t start_pcrun(const std::vector<std::string>& args, bool terminal, int* master, int cols = 80,
                  int rows = 25) {
    std::string exe = std::string(PC_BIN) + "/pcrun";
    std::vector<std::string> words = {exe};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must be complete before this loop and must
    // not change until execv. The list ends with a null pointer, as execv requires.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The size is given to forkpty, so the terminal already has it when pcrun first asks.
    struct winsize ws {};
    ws.ws_col = uint16_t(cols);
    ws.ws_row = uint16_t(rows);
    *master = -1;
    // forkpty makes the child a session leader with the new terminal as its input, output and
    // controlling terminal. With plain fork *master stays -1, which callers use to tell the two
    // cases apart. Either call returns -1 on failure, hence the callers' check for a pid above 0.
    pid_t pid = terminal ? forkpty(master, nullptr, nullptr, &ws) : fork();
    if (pid == 0) {
        if (!terminal) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        // These come from whoever runs the tests and would change what pcrun does, such as where
        // it looks for programs or whether a display can be reached. TERM is fixed so that the
        // terminal view does not depend on the tester's own terminal.
        unsetenv("PC_IMAGE_FD");
        unsetenv("PC_BIN_DIR");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("TERM", "xterm", 1);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test process; 127 is the shell's code for a command that could
        // not be run.
        _exit(127);
    }
    return pid;
}

// What the terminal shows until nothing more comes for a while.
void drain(int master, std::string* out, int quiet_ms) {
    for (;;) {
        struct pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // On Linux, reading the master once the other side is closed fails with EIO, so an error
        // here is the normal end of output just as 0 is.
        if (n <= 0) return;
        out->append(buf, size_t(n));
    }
}

// The terminal view and what it shows: nothing of the machine's messages
// over the drawn screen (they follow once it is left), and in a terminal too
// small for it, the size it needs on the first line.
TEST_F(Pcrun, TheTerminalView) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int cols, rows;
        int status;
        std::string after;  // shown once the terminal is given back
        std::string drawn;  // shown while the view is up
    };
    // Colours reset, cursor shown again, cursor moved to row 26, below the 25 rows of the view.
    // This sequence marks the point in the output where the view is left.
    const std::string restored = "\x1b[0m\x1b[?25h\x1b[26;1H\r";
    // The small terminal must not stop the program: its row still expects exit code 3 besides the
    // notice. In the large one, the move to row 25 shows that the view is drawn down to its last
    // row.
    const Case cases[] = {
        {"the watchdog's message after the view", {"--watchdog", "300", "FIRST.EXE", "spin"}, 80, 25, 96,
         "watchdog", ""},
        {"a terminal of 60 x 20", {"FIRST.EXE", "exit", "3"}, 60, 20, 3, "",
         "\x1b[H\x1b[0;97;41mpcrun: this terminal is 60 x 20; the view needs 80 x 25"},
        {"a terminal large enough", {"FIRST.EXE", "exit", "4"}, 100, 30, 4, "", "\x1b[25;1H"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        std::vector<std::string> args = {"--drive", c(), "--terminal"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        int master = -1;
        pid_t pid = start_pcrun(args, true, &master, k.cols, k.rows);
        ASSERT_GT(pid, 0);
        std::string out;
        int st = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waiting and reading take turns, so pcrun cannot block on a full terminal while the test
        // waits for it to end.
        while (waitpid(pid, &st, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            drain(master, &out, 5);
        // Picks up what was written between the last read and the exit, which includes messages
        // printed after the view.
        drain(master, &out, 50);
        close(master);
        ASSERT_TRUE(WIFEXITED(st)) << out;
        EXPECT_EQ(WEXITSTATUS(st), k.status) << out;
        // The last restore splits the output: before left is the drawn screen, after it the
        // terminal given back.
        size_t left = out.rfind(restored);
        ASSERT_NE(left, std::string::npos) << out;
        if (!k.after.empty()) {
            // The first find in the whole output must equal the first one past left, so the text
            // did not appear earlier. Both would also be equal if it were absent, which is why the
            // next check asks for its presence.
            EXPECT_EQ(out.find(k.after), out.find(k.after, left)) << "on the drawn screen:\n" << out;
            EXPECT_NE(out.find(k.after, left), std::string::npos) << out;
        }
        if (!k.drawn.empty()) {
            EXPECT_NE(out.substr(0, left).find(k.drawn), std::string::npos) << out;
        }
        if (k.cols >= 80 && k.rows >= 25) {
            EXPECT_EQ(out.find("the view needs"), std::string::npos) << out;
        }
    }
}

// Runs each of the two signals both headless and in the terminal view, and measures how soon after
// pcrun's death the program it started is gone.
TEST_F(Pcrun, TheChainEndsWithItsLauncher) {
    for (bool terminal : {false, true})
        for (int sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(terminal ? "the terminal view, " : "headless, ") + strsignal(sig));
            int master = -1;
            // --run-bound 0 replaces the default bound of a headless run, which could otherwise
            // end the waiting program before the signal does.
            pid_t pid = start_pcrun({"--drive", c(), terminal ? "--terminal" : "--headless", "--run-bound", "0",
                                     "FIRST.EXE", "wait"},
                                    terminal, &master);
            ASSERT_GT(pid, 0);
            std::string shown;
            pid_t chain = 0;
            // Up to 500 rounds of about 10 ms, roughly 5 seconds, for the program to appear; in
            // the terminal view the pause is spent reading, so drawing goes on.
            for (int i = 0; i < 500 && chain == 0; ++i) {
                if (master >= 0) drain(master, &shown, 10);
                else std::this_thread::sleep_for(std::chrono::milliseconds(10));
                chain = child_of(pid);
            }
            ASSERT_NE(chain, 0) << "pcrun started no program";
            // The program must be seen alive before the signal, or its absence afterwards would
            // prove nothing.
            ASSERT_TRUE(running(chain));
            // The signal goes to pcrun alone and not to a process group, so the program has to end
            // as a consequence of pcrun ending.
            kill(pid, sig);
            int st = 0;
            // Polls without sleeping, so that the time taken next lies close to pcrun's real end.
            while (waitpid(pid, &st, WNOHANG) == 0)
                if (master >= 0) drain(master, &shown, 1);
            auto ended = std::chrono::steady_clock::now();
            // pcrun must die of the signal itself, not catch it and exit with a code; WTERMSIG has
            // a meaning only when WIFSIGNALED is true.
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig);
            bool gone = false;
            // The search goes on for 3 seconds although 100 ms is the limit, so a late end is
            // reported with its time and told apart from no end at all. The 200 microsecond step
            // adds little to the measurement.
            while (!gone && std::chrono::steady_clock::now() - ended < std::chrono::seconds(3)) {
                gone = !running(chain);
                if (!gone) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            auto took = std::chrono::steady_clock::now() - ended;
            EXPECT_TRUE(gone) << "the program of the chain still runs";
            EXPECT_LT(took, std::chrono::milliseconds(100))
                << std::chrono::duration<double, std::milli>(took).count() << " ms after pcrun";
            // A program that outlived pcrun is killed here so that it does not run on after the
            // test.
            if (!gone) kill(chain, SIGKILL);
            // Closing the master hangs up the terminal, which could itself end the program, so it
            // has to come after the measurement.
            if (master >= 0) close(master);
        }
}

} // namespace
