// The main job, as a user runs it: scripts/run on this tree's programs, in
// a temporary folder. The headless tour (its exit code, the title it
// installs, its screenshots), its failures, the disc made once, and the
// installer in the terminal view through a pseudo-terminal.
#include "pc/testing/pcrun_runner.h"
#include "tools/disc_layout.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tour's screenshots by their SHA-256, in sha256sum's format. When the
// pictures change on purpose (the renderer, the fonts, the frame hash),
// regenerate it from the top of the repository:
//   bash scripts/run --headless
//   (cd build/run/shots && sha256sum *) > tests/tour_shots.sha256
// and copy build/run/shots/menu.png to docs/installer-menu.png.
const char* const kShotHashes = ORV_SOURCE_DIR "/tests/tour_shots.sha256";

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string sha256(const fs::path& p) {
    std::string cmd = "sha256sum '" + p.string() + "'";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return "";
    char buf[65] = {};
    size_t n = fread(buf, 1, 64, f);
    pclose(f);
    return std::string(buf, n);
}

struct Outcome {
    int status = -1;
    std::string out;  // stdout and stderr
};

class MainJob : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/main-job.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        work_ = dir_ / "work";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // bash scripts/run --tree <this tree> --work <work> ARGS
    std::vector<std::string> argv_for(const std::vector<std::string>& args) const {
        std::vector<std::string> a = {"/bin/bash", ORV_SOURCE_DIR "/scripts/run", "--tree", ORV_TREE_DIR,
                                      "--work", work_.string()};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }
    // No window: standard output is not a terminal either.
    Outcome run(const std::vector<std::string>& args) const {
        std::vector<std::string> a = argv_for(args);
        pc_test::ProcessRun r = pc_test::run_program(a[0], {a.begin() + 1, a.end()});
        return {r.status, r.out};
    }
    [[noreturn]] static void exec(std::vector<std::string> a) {
        unsetenv("PC_IMAGE_FD");
        unsetenv("PC_BIN_DIR");
        std::vector<char*> v;
        for (auto& s : a) v.push_back(s.data());
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    fs::path dir_, work_;
};

TEST_F(MainJob, TheTourInstallsATitleAndEndsWithItsScreenshots) {
    Outcome r = run({"--headless"});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* said : {"tour: 1. the menu, [4] Orv Vasta, drive C, copied: exit 0\n",
                             "C:\\BRISOLT\\ORV holds the disc's 4 normal files of Orv",
                             "tour: 2. the menu again, [8] Quitter: exit 0\n",
                             "tour: 3. the menu, [6] Demo de Hollow Hours: the script player, then its set-up: exit 0\n",
                             "the set-up shows INSTALL:51",
                             "the screenshots are in "})
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
    EXPECT_NE(r.out.find((work_ / "shots").string()), std::string::npos) << r.out;

    // The title's normal files, and nothing else, on an otherwise empty disk.
    fs::path target = work_ / "hd" / "BRISOLT" / "ORV";
    std::set<std::string> want, have, top;
    for (const auto& f : tools::disc_title_files("Orv")) {
        want.insert(f.name);
        EXPECT_EQ(slurp(target / f.name), f.bytes) << f.name;
    }
    for (const auto& e : fs::directory_iterator(target)) have.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(work_ / "hd")) top.insert(e.path().filename().string());
    EXPECT_EQ(have, want);
    EXPECT_EQ(top, std::set<std::string>{"BRISOLT"});

    // The screenshots, each one as expected and none missing or more.
    std::istringstream expected(slurp(kShotHashes));
    std::map<std::string, std::string> hashes;
    std::string line;
    while (std::getline(expected, line))
        if (line.size() > 66) hashes[line.substr(66)] = line.substr(0, 64);
    ASSERT_FALSE(hashes.empty()) << kShotHashes;
    std::string now;  // the file as it would be made now
    std::set<std::string> shots;
    for (const auto& e : fs::directory_iterator(work_ / "shots")) shots.insert(e.path().filename().string());
    for (const std::string& name : shots) now += sha256(work_ / "shots" / name) + "  " + name + "\n";
    std::set<std::string> listed;
    for (const auto& h : hashes) listed.insert(h.first);
    EXPECT_EQ(shots, listed);
    for (const auto& h : hashes)
        EXPECT_EQ(sha256(work_ / "shots" / h.first), h.second)
            << h.first << " differs; the screenshots now (see the top of this test to regenerate):\n"
            << now;
    // The README shows the tour's own menu.
    EXPECT_EQ(sha256(ORV_SOURCE_DIR "/docs/installer-menu.png"), hashes["menu.png"])
        << "docs/installer-menu.png is not the tour's menu.png";
}

TEST_F(MainJob, TheTourFailsWithTheStepThatFailed) {
    std::string error;
    ASSERT_TRUE(tools::write_disc_layout((dir_ / "good").string(), "installer", "demo_stand_in", &error)) << error;
    struct Case {
        const char* label;
        void (*spoil)(const fs::path& disc);
        const char* says;
    };
    const Case cases[] = {
        {"an installer that is no link",
         [](const fs::path& d) { std::ofstream(d / "INSTALL.EXE", std::ios::binary) << "MZ\x90"; },
         "has no INSTALL.EXE that links to our installer"},
        {"an installer that is something else",
         [](const fs::path& d) { std::ofstream(d / "INSTALL.EXE", std::ios::binary) << "PC-LINK 1\r\ndemo_stand_in\r\n"; },
         "tour: step 1 failed: no folder C:\\BRISOLT\\ORV on the hard disk"},
        {"a disc without the title", [](const fs::path& d) { fs::remove_all(d / "Orv"); },
         "tour: step 1 failed: "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fs::path disc = dir_ / "disc";
        fs::remove_all(disc);
        fs::copy(dir_ / "good", disc, fs::copy_options::recursive);
        k.spoil(disc);
        Outcome r = run({"--headless", "--disc", disc.string()});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("tour: done"), std::string::npos) << r.out;
    }
}

TEST_F(MainJob, TheDiscIsMadeOnceAndTheHardDiskIsEmptiedEachRun) {
    const std::string made = "run: the sample disc made in " + (work_ / "disc").string();
    struct Case {
        const char* label;
        void (*before)(const fs::path& work);
        bool made;
    };
    const Case cases[] = {
        {"the first run", [](const fs::path&) {}, true},
        {"a second run", [](const fs::path& w) { std::ofstream(w / "hd" / "OLD.DAT") << "old"; }, false},
        {"a disc made by another builder",
         [](const fs::path& w) { std::ofstream(w / "disc.made-by") << "another\n"; }, true},
        {"a disc folder gone", [](const fs::path& w) { fs::remove_all(w / "disc"); }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        k.before(work_);
        Outcome r = run({"--headless"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find(made) != std::string::npos, k.made) << r.out;
        EXPECT_FALSE(fs::exists(work_ / "hd" / "OLD.DAT"));
        EXPECT_TRUE(fs::exists(work_ / "disc" / "READ.ME"));
    }
}

TEST_F(MainJob, WhatCannotRunIsRefusedWithAHint) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"no window and no terminal", {}, 1, "bash scripts/run --headless runs the scripted tour"},
        {"a disc folder that is not there", {"--disc", "/nonexistent/disc"}, 1, "run: no folder /nonexistent/disc"},
        {"a disc folder without its value", {"--disc"}, 2, "bash scripts/run --headless"},
        {"an unknown argument", {"--fast"}, 2, "run: unknown argument --fast"},
    };
    for (const Case& k : cases) {
        Outcome r = run(k.args);
        EXPECT_EQ(r.status, k.status) << k.label << ": " << r.out;
        EXPECT_NE(r.out.find(k.says), std::string::npos) << k.label << ": " << r.out;
        EXPECT_FALSE(fs::exists(work_ / "hd" / "BRISOLT")) << k.label;
    }
}

// In a terminal and without a display, the installer's menu comes up in the
// terminal view; key 8 ends it and the run's status is 0.
TEST_F(MainJob, InATerminalTheMenuShowsAndEightEndsIt) {
    std::vector<std::string> a = argv_for({});
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("TERM", "xterm", 1);
        exec(a);
    }
    std::string out;
    bool sent = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        struct pollfd p{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the terminal's other side is closed: the run ended
        out.append(buf, size_t(n));
        if (!sent && out.find("[8] Quitter") != std::string::npos) {
            ASSERT_EQ(write(master, "8", 1), 1);
            sent = true;
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    close(master);
    EXPECT_TRUE(sent) << out;
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(WEXITSTATUS(st), 0) << out;
    // The menu's box and texts, in white on blue, over the light shade; the
    // code page's é as UTF-8.
    for (const char* seen : {"\x1b[0;97;44m▒▒▒", "╔════", "Que voulez-vous installer ?",
                             "[5] Démo d'Taruk2", "[8] Quitter"})
        EXPECT_NE(out.find(seen), std::string::npos) << seen << "\n" << out;
    // The start line names the program's key and the view's own.
    EXPECT_NE(out.find("key 8 ends it (Ctrl+] in the terminal view"), std::string::npos) << out;
    // The terminal given back: the cursor shown again.
    EXPECT_NE(out.rfind("\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work_ / "hd"));
}

} // namespace
