// The main job, as a user runs it: scripts/run on this tree's programs, in
// a temporary folder. The headless tour (its exit code, the title it
// installs, the set-up's page that stays, its screenshots, the titles'
// programs it starts once they are built), its failures, the disc made
// once, the hard disk kept from run to run, the arguments checked before
// the build, and the installer or a program of the hard disk in the
// terminal view through a pseudo-terminal.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/disc_layout.h"
#include "tools/machine/link_file.h"
#include "tools/machine/sample_disc.h"
#include "tools/orv/play_data.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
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

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Outcome {
    int status = -1;
    std::string out;  // stdout and stderr
};

bool has(const std::string& out, const std::string& said) { return out.find(said) != std::string::npos; }

class MainJob : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/main-job.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        work_ = dir_ / "work";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // bash SCRIPT --tree TREE --work <work> ARGS
    std::vector<std::string> argv_for(const std::vector<std::string>& args,
                                      const std::string& tree = ORV_TREE_DIR,
                                      const std::string& script = ORV_SOURCE_DIR "/scripts/run") const {
        std::vector<std::string> a = {"/bin/bash", script};
        if (!tree.empty()) a.insert(a.end(), {"--tree", tree});
        a.insert(a.end(), {"--work", work_.string()});
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }
    // No window: standard output is not a terminal either.
    Outcome run(const std::vector<std::string>& args, const std::string& tree = ORV_TREE_DIR,
                const std::string& script = ORV_SOURCE_DIR "/scripts/run",
                const std::vector<std::string>& env = {}) const {
        std::vector<std::string> a = argv_for(args, tree, script);
        pc_test::Start start;
        start.env = env;
        pc_test::ProcessRun r = pc_test::run_program(a[0], {a.begin() + 1, a.end()}, start);
        return {r.status, r.out};
    }
    // In a pseudo-terminal and without a display: what the run drew, and
    // its status. When `when` appears, `key` is typed.
    Outcome in_terminal(const std::vector<std::string>& args, const std::string& when = "",
                        const std::string& key = "") const {
        std::vector<std::string> a = argv_for(args);
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0) return {};
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("TERM", "xterm", 1);
            exec(a);
        }
        std::string out;
        bool sent = when.empty();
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
            if (!sent && out.find(when) != std::string::npos) {
                sent = write(master, key.data(), key.size()) == ssize_t(key.size());
            }
        }
        int st = 0;
        waitpid(pid, &st, 0);
        close(master);
        return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), out};
    }
    // A tree of this tree's programs, with more programs of the given
    // names: each a link to one of this tree's (demo_stand_in, which shows
    // how it was started and ends, stands in for a title's program), in
    // place of this tree's own of that name; the programs named in less
    // are left out.
    std::string tree_with(const std::vector<std::string>& more, const std::vector<std::string>& less = {}) const {
        std::string name = "tree";
        for (const std::string& m : more) name += "+" + m;
        for (const std::string& l : less) name += "-" + l;
        fs::path t = dir_ / name;
        fs::remove_all(t);
        fs::create_directories(t / "bin");
        fs::create_directories(t / "tools");
        auto named = [](const std::vector<std::string>& names, const std::string& n) {
            return std::find(names.begin(), names.end(), n) != names.end();
        };
        for (const auto& e : fs::directory_iterator(fs::path(ORV_TREE_DIR) / "bin")) {
            const std::string n = e.path().filename().string();
            if (!named(more, n) && !named(less, n)) fs::create_symlink(e.path(), t / "bin" / n);
        }
        fs::create_symlink(MKDISC, t / "tools" / "mkdisc");
        for (const std::string& m : more) fs::create_symlink(fs::path(ORV_TREE_DIR) / "bin" / "demo_stand_in", t / "bin" / m);
        return t.string();
    }
    // The sample disc in a folder of the test's, with link files added.
    std::string disc_with(const std::vector<std::pair<std::string, std::string>>& links) const {
        fs::path d = dir_ / "mydisc";
        std::string error;
        EXPECT_TRUE(tools::write_sample_disc(d.string(), &error)) << error;
        for (const auto& [file, program] : links)
            EXPECT_TRUE(tools::write_link_file((d / file).string(), program, &error)) << error;
        return d.string();
    }
    // scripts/run copied with one change (a stand-in repository around it:
    // the copy reaches nothing of the source tree).
    std::string script_with(const std::string& from, const std::string& to) const {
        std::string text = slurp(ORV_SOURCE_DIR "/scripts/run");
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        fs::path p = dir_ / "repo" / "scripts" / "run";
        put(p, text);
        return p.string();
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
                             "C:\\BRISOLT\\ORV holds the disc's 15 normal files of Orv",
                             "tour: 2. [4] Orv Vasta: C:\\BRISOLT\\ORV\\GO.EXE, which starts go: exit 97, DVOX1 still running "
                             "when the tour stopped it\n",
                             "the logo's page and LASER2 shot; then the chain to DVOX1: a new game, the launch\n",
                             "DVOX4 and its return, DVOX1 again with capital 200000\n",
                             "in April; the game saved as ORV3.INF\n",
                             "[1] V32 Dust Lancer: v32sim is built, but the disc's V32 has no INSTALL.EXE yet: "
                             "nothing to start\n",
                             "tour: 3. the menu again, [8] Quitter: exit 0\n",
                             "tour: 4. the menu, [6] Demo de Hollow Hours: the script player, its title screen, its "
                             "menu, its sequence, then its set-up: exit 0\n",
                             "its first scene drew its title screen (title.png) and held it 2 s",
                             "its menu (demo_menu.png): a click on its second choice, a name typed and Enter",
                             "its sequence scene (demo_cine.png): a bat in front of a ghost over a composed night",
                             "and the sequence's wind after it, its 8,000 bytes one by one (DSP 10h)",
                             "the set-up shows INSTALL:52",
                             "its page still there 3 s on; a key ended it",
                             "its title's song on the AdLib (port log: key-ons of voices 0 and 1, the bass drum),",
                             "still playing after the click, which the Sound Blaster played by DMA",
                             "[7] Demo de Murkels III: its menu, its film scene (film.png",
                             "back to code 16 and the set-up with INSTALL:62: exit 0\n",
                             "tour: 5. [4] Orv Vasta: C:\\BRISOLT\\ORV\\DVOX4.EXE beside a new game: exit 97, DVOX1 "
                             "still running when the tour stopped it\n",
                             "the state written, and the chain to DVOX1, which took it back and saved it\n",
                             "tour: 6. [4] Orv Vasta: C:\\BRISOLT\\ORV\\DVOX4.EXE, the orbit screen's view button: exit 97, "
                             "DVOX1 still running when the tour stopped it\n",
                             "the orbit screen with the station moved on, at point ",
                             "tour: 7. [4] Orv Vasta: C:\\BRISOLT\\ORV\\INTRO.EXE: exit 97\n",
                             "the logo's page, the station scene and the landing; Escape, then GO.EXE",
                             "tour: 8. [4] Orv Vasta: C:\\BRISOLT\\ORV\\DVOX4.EXE, the return to Earth by Y and the "
                             "landing: exit 97, DVOX1 still running when the tour stopped it\n",
                             "landed while GAGNE plays, then the score: capital 210000, the 10,000 earned",
                             "the screenshots are in "})
        EXPECT_TRUE(has(r.out, said)) << said << "\n" << r.out;
    EXPECT_TRUE(has(r.out, (work_ / "shots").string())) << r.out;

    // The title's normal files, and nothing else, on the tour's otherwise
    // empty disk (with the game the control centre saved; the state file
    // the play program wrote is gone, read by the control centre); the
    // user's hard disk is not the tour's.
    fs::path hd = work_ / "tour" / "hd";
    fs::path target = hd / "BRISOLT" / "ORV";
    std::set<std::string> want{"DVOX4.EXE", "ORV3.INF"}, have, top;
    for (const auto& f : tools::disc_title_files("Orv")) {
        want.insert(f.name);
        EXPECT_EQ(slurp(target / f.name), f.bytes) << f.name;
    }
    for (const tools::PlayFile& f : tools::play_disc_files()) want.insert(f.name);
    EXPECT_EQ(fs::file_size(target / "ORV3.INF"), 1976u);
    // And go, the control centre and intro with their files (the programs
    // wrote nothing else beside them).
    for (const char* f : {"GO.EXE", "DVOX1.EXE", "PRESENT.STK", "DISK.STK", "ORV.256", "ALL.ASK", "INTRO.EXE", "ORVDEMO.EXE",
                          "HIST.256", "DECOL.CND"}) {
        want.insert(f);
        EXPECT_EQ(slurp(target / f), slurp(work_ / "disc" / "Orv" / f)) << f;
    }
    for (const auto& e : fs::directory_iterator(target)) have.insert(e.path().filename().string());
    for (const auto& e : fs::directory_iterator(hd)) top.insert(e.path().filename().string());
    EXPECT_EQ(have, want);
    EXPECT_EQ(top, std::set<std::string>{"BRISOLT"});
    EXPECT_FALSE(fs::exists(work_ / "hd"));

    // The set-up's page three seconds after it appeared.
    EXPECT_TRUE(has(slurp(work_ / "shots" / "setup.txt"), "TAIL [ CALL=D:\\HOLLOW\\INSTALL.EXE INSTALL:52 INSTLOAD ]"));
    // Murkels III's film stopped by Escape: 10 more in the install code.
    std::string murk3;
    for (const auto& e : fs::directory_iterator(work_ / "tour"))
        if (e.path().filename().string().ends_with(".murk3.screen")) murk3 = slurp(e.path());
    EXPECT_TRUE(has(murk3, "TAIL [ CALL=D:\\MURK3\\INSTALL.EXE INSTALL:62 INSTLOAD ]")) << murk3;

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
    EXPECT_EQ(shots, listed) << now;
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
        EXPECT_TRUE(has(r.out, k.says)) << r.out;
        EXPECT_FALSE(has(r.out, "tour: done")) << r.out;
    }
}

// A title's program is started by a step of the tour once it is built and
// its link is on the disc: here demo_stand_in stands in for v32sim, whose
// title the tour then installs too, after go's step.
TEST_F(MainJob, TheTourStartsATitlesProgramOnceItIsThere) {
    const std::string tree = tree_with({"v32sim"});
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"built, its link on the disc",
         {{"V32/INSTALL.EXE", "v32sim"}},
         {"tour:    the disc's V32 holds the flight simulator's sound driver file SXCODE.OVL and its songs "
          "SOUNDS.SNG, FIGHTER.SNG and V32TITLE.SNG\n",
          "tour: 2. [4] Orv Vasta: C:\\BRISOLT\\ORV\\GO.EXE, which starts go: exit 97, DVOX1 still running "
          "when the tour stopped it\n",
          "tour: 3. the menu, [1] V32 Dust Lancer, drive C, copied: exit 0\n",
          "tour: 4. [1] V32 Dust Lancer: C:\\PELVAR\\V32\\INSTALL.EXE, which starts v32sim: exit 0\n",
          "tour: 5. the menu again, [8] Quitter: exit 0\n", "tour: done"}},
        {"built, but no link on the disc",
         {},
         {"tour: 2. [4] Orv Vasta: C:\\BRISOLT\\ORV\\GO.EXE, which starts go: exit 97, DVOX1 still running "
          "when the tour stopped it\n",
          "tour:    [1] V32 Dust Lancer: v32sim is built, but the disc's V32 has no INSTALL.EXE yet: nothing to start\n",
          "tour: 3. the menu again, [8] Quitter: exit 0\n", "tour: done"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fs::remove_all(dir_ / "mydisc");
        fs::remove_all(work_);
        Outcome r = run({"--headless", "--disc", disc_with(k.links)}, tree);
        EXPECT_EQ(r.status, 0) << r.out;
        for (const std::string& said : k.said) EXPECT_TRUE(has(r.out, said)) << said << "\n" << r.out;
        // The program ran from its own folder on the tour's hard disk.
        if (!k.links.empty()) {
            EXPECT_TRUE(has(slurp(work_ / "tour" / "4.screen"), "DEMO C:\\PELVAR\\V32\\INSTALL.EXE IN C:\\PELVAR\\V32 TAIL []"))
                << slurp(work_ / "tour" / "4.screen");
        }
    }
}

// A disc without one of the flight simulator's sound files fails the tour.
TEST_F(MainJob, TheTourFailsWithoutTheFlightSimulatorsSoundFiles) {
    fs::remove_all(dir_ / "mydisc");
    const std::string disc = disc_with({});
    fs::remove(fs::path(disc) / "V32" / "FIGHTER.SNG");
    Outcome r = run({"--headless", "--disc", disc});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.out, "tour: the disc's V32 has no FIGHTER.SNG")) << r.out;
    EXPECT_FALSE(has(r.out, "tour: done")) << r.out;
}

// Once the issue of a title's program has landed, the tour fails without it.
TEST_F(MainJob, TheTourFailsWithoutAProgramWhoseIssueHasLanded) {
    struct Case {
        const char* label;
        std::string tree;
        std::string disc;
        const char* says;
    };
    const Case cases[] = {
        {"not built", tree_with({}, {"v32sim"}), "",
         "tour: [1] V32 Dust Lancer: its program, v32sim, is not built yet, and its issue has landed"},
        {"built, without its link on the disc", tree_with({"v32sim"}), disc_with({}),
         "tour: [1] V32 Dust Lancer: v32sim is built, but the disc's V32 has no INSTALL.EXE yet, and its issue has "
         "landed"},
    };
    const std::string script = script_with("INSTALL.EXE|v32sim|no'", "INSTALL.EXE|v32sim|yes'");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        std::vector<std::string> args = {"--headless"};
        if (!k.disc.empty()) args.insert(args.end(), {"--disc", k.disc});
        Outcome r = run(args, k.tree, script);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(has(r.out, k.says)) << r.out;
        EXPECT_FALSE(has(r.out, "tour: done")) << r.out;
    }
}

TEST_F(MainJob, TheDiscIsMadeOnceAndTheTourHasAHardDiskOfItsOwn) {
    const std::string made = "run: the sample disc made in " + (work_ / "disc").string();
    struct Case {
        const char* label;
        void (*before)(const fs::path& work);
        bool made;
    };
    const Case cases[] = {
        {"the first run", [](const fs::path&) {}, true},
        {"a second run", [](const fs::path& w) { put(w / "tour" / "hd" / "OLD.DAT", "old"); }, false},
        {"a disc made by another builder",
         [](const fs::path& w) { std::ofstream(w / "disc.made-by") << "another\n"; }, true},
        {"a disc folder gone", [](const fs::path& w) { fs::remove_all(w / "disc"); }, true},
    };
    put(work_ / "hd" / "BRISOLT" / "ORV" / "SAVED.DAT", "the user's");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        k.before(work_);
        Outcome r = run({"--headless"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(has(r.out, made), k.made) << r.out;
        EXPECT_FALSE(fs::exists(work_ / "tour" / "hd" / "OLD.DAT"));
        EXPECT_TRUE(fs::exists(work_ / "disc" / "READ.ME"));
        EXPECT_EQ(slurp(work_ / "hd" / "BRISOLT" / "ORV" / "SAVED.DAT"), "the user's");
        EXPECT_FALSE(fs::exists(work_ / "hd" / "BRISOLT" / "ORV" / "DATA.BIN"));
    }
}

// What the user installed stays on the hard disk, whatever the run, until
// --fresh empties it in a run that starts.
TEST_F(MainJob, TheHardDiskIsKeptFromRunToRun) {
    const fs::path saved = work_ / "hd" / "BRISOLT" / "ORV" / "SAVED.DAT";
    put(saved, "the user's");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        bool terminal;
        int status;
        bool kept;
    };
    const Case cases[] = {
        {"no display and no terminal", {}, false, 1, true},
        {"--fresh, with no display and no terminal", {"--fresh"}, false, 1, true},
        {"an unknown argument", {"--fast"}, false, 2, true},
        {"the tour", {"--headless"}, false, 0, true},
        {"the installer in a terminal, 8 at once", {}, true, 0, true},
        {"--fresh in a terminal", {"--fresh"}, true, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Outcome r = k.terminal ? in_terminal(k.args, "[8] Quitter", "8") : run(k.args);
        EXPECT_EQ(r.status, k.status) << r.out;
        EXPECT_EQ(fs::exists(saved), k.kept) << r.out;
    }
    EXPECT_TRUE(fs::is_empty(work_ / "hd"));
}

TEST_F(MainJob, WhatCannotRunIsRefusedWithAHint) {
    put(work_ / "hd" / "BRISOLT" / "ORV" / "README.TXT", "not a program");
    const std::string nolink = (dir_ / "nolink").string();
    fs::create_directories(nolink);
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"no window and no terminal", {}, 1, "bash scripts/run --headless runs the scripted tour"},
        {"a disc folder that is not there", {"--disc", "/nonexistent/disc"}, 1, "run: no folder /nonexistent/disc"},
        {"a disc folder without an installer", {"--disc", nolink}, 1, "run: " + nolink + " has no INSTALL.EXE"},
        {"a disc folder without its value", {"--disc"}, 2, "bash scripts/run --headless"},
        {"an unknown argument", {"--fast"}, 2, "run: unknown argument --fast"},
        {"a program that is no whole DOS path", {"--start", "GO.EXE"}, 2, "--start takes a whole DOS path"},
        {"a program on another drive", {"--start", "E:\\GO.EXE"}, 2, "--start takes a whole DOS path"},
        {"a program not in its title's folder", {"--start", "C:\\BRISOLT\\ORV\\GO.EXE"}, 1,
         "run: there is no C:\\BRISOLT\\ORV\\GO.EXE on drive C (" + (work_ / "hd").string() +
             ")\n  its folder is there: the disc's READ.ME says what each title starts yet"},
        {"a title not installed", {"--start", "c:\\pelvar\\v32\\install.exe"}, 1,
         "run: there is no c:\\pelvar\\v32\\install.exe on drive c (" + (work_ / "hd").string() +
             ")\n  bash scripts/run starts the installer, which puts a title there"},
        {"a program of a disc not made yet", {"--start", "D:\\INSTALL.EXE"}, 1, "run: there is no D:\\INSTALL.EXE on drive D"},
        {"a file that is no program", {"--start", "C:\\brisolt\\orv\\readme.txt"}, 1,
         "run: C:\\brisolt\\orv\\readme.txt is not one of our link files"},
        {"--start and the tour", {"--start", "C:\\X.EXE", "--headless"}, 2, "do not go together"},
        {"--start and --fresh", {"--fresh", "--start", "C:\\X.EXE"}, 2, "--fresh empties the hard disk"},
    };
    for (const Case& k : cases) {
        Outcome r = run(k.args);
        EXPECT_EQ(r.status, k.status) << k.label << ": " << r.out;
        EXPECT_TRUE(has(r.out, k.says)) << k.label << ": " << r.out;
        EXPECT_FALSE(fs::exists(work_ / "disc")) << k.label << ": refused before anything was made";
    }
}

// Without --tree the run builds the release tree, its progress shown; its
// arguments are checked before: a stand-in repository around the script,
// with a cmake that says what it builds and fails.
TEST_F(MainJob, TheArgumentsAreCheckedBeforeTheBuild) {
    const std::string script = script_with("", "");
    const fs::path repo = dir_ / "repo";
    const fs::path calls = dir_ / "calls";
    put(repo / "scripts" / "install-deps", "echo install-deps >>'" + calls.string() + "'\n");
    put(dir_ / "fakebin" / "cmake", "#!/bin/sh\necho \"cmake $*\" >>'" + calls.string() +
                                        "'\n[ \"$1\" = --build ] && echo '[1/2] Building CXX object pc/x.o' && exit 1\nexit 0\n");
    fs::permissions(dir_ / "fakebin" / "cmake", fs::perms::owner_all);
    const std::vector<std::string> env = {"PATH=" + (dir_ / "fakebin").string() + ":" + getenv("PATH")};
    fs::create_directories(dir_ / "nolink");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        const char* says;
        bool built;
    };
    const Case cases[] = {
        {"a disc folder that is not there", {"--disc", "/nonexistent/disc"}, 1, "run: no folder", false},
        {"a disc folder without an installer", {"--disc", (dir_ / "nolink").string()}, 1,
         "has no INSTALL.EXE that links to our installer", false},
        {"a program that is no DOS path", {"--start", "GO"}, 2, "--start takes", false},
        {"no window and no terminal", {}, 1, "no display for a window", false},
        {"the tour", {"--headless"}, 1, "[1/2] Building CXX object pc/x.o\nrun: the release build failed", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        fs::remove(calls);
        Outcome r = run(k.args, "", script, env);
        EXPECT_EQ(r.status, k.status) << r.out;
        EXPECT_TRUE(has(r.out, k.says)) << r.out;
        const std::string log = slurp(calls);
        EXPECT_EQ(has(log, "cmake --build --preset release"), k.built) << log;
        EXPECT_EQ(has(log, "install-deps"), k.built) << log;
    }
}

// In a terminal and without a display, the installer's menu comes up in the
// terminal view; key 8 ends it and the run's status is 0.
TEST_F(MainJob, InATerminalTheMenuShowsAndEightEndsIt) {
    Outcome r = in_terminal({}, "[8] Quitter", "8");
    EXPECT_EQ(r.status, 0) << r.out;
    // The menu's box and texts, in white on blue, over the light shade; the
    // code page's é as UTF-8.
    for (const char* seen : {"\x1b[0;97;44m▒▒▒", "╔════", "Que voulez-vous installer ?",
                             "[5] Démo d'Taruk2", "[8] Quitter"})
        EXPECT_TRUE(has(r.out, seen)) << seen << "\n" << r.out;
    // The start line names the program's key and the view's own.
    EXPECT_TRUE(has(r.out, "key 8 ends it (Ctrl+] in the terminal view")) << r.out;
    // The terminal given back: the cursor shown again.
    EXPECT_NE(r.out.rfind("\x1b[?25h"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work_ / "hd"));
}

// --start runs a program of the hard disk in its own folder, found in any
// case; one whose host program is not built is refused.
TEST_F(MainJob, StartRunsAProgramOfTheHardDiskInItsFolder) {
    std::string error;
    fs::create_directories(work_ / "hd" / "DEMO");
    fs::create_directories(work_ / "hd" / "BRISOLT" / "ORV");
    ASSERT_TRUE(tools::write_link_file((work_ / "hd" / "DEMO" / "RUN.EXE").string(), "demo_stand_in", &error)) << error;
    ASSERT_TRUE(tools::write_link_file((work_ / "hd" / "BRISOLT" / "ORV" / "GO.EXE").string(), "nosuchprogram", &error))
        << error;
    Outcome r = in_terminal({"--start", "c:\\demo\\run.exe"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "DEMO C:\\DEMO\\RUN.EXE IN C:\\DEMO TAIL []")) << r.out;

    r = in_terminal({"--start", "C:\\BRISOLT\\ORV\\GO.EXE"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.out, "run: C:\\BRISOLT\\ORV\\GO.EXE links to nosuchprogram, which is not built yet")) << r.out;
}

} // namespace
