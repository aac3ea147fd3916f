// scriptplay under pcrun, headless, on folders our builders write: the
// exec chains of its start and its end (the setup program with the words
// as started and _SET_, the set-up stand-in's round, the read-only medium,
// RUN= with its words, CALL= alone, a program that cannot be started, the
// install code), script words (GAME:DISK, INSTLOAD and instload), MDO.CFG
// after a start, the fatal ends (an archive that cannot open, the divide
// error, the developer screen), calls and switches seen through the
// install code, the demonstration's scenes (its song and its click on the
// AdLib and the Sound Blaster), and the screen: 640 x 400 while the scenes
// run (its pixels and its frame hash with the palette), text mode at the
// end, no handler left behind for the next program; a menu of framed
// choices and a text field chosen by the mouse and the keys, Murk3's film
// scene after its menu, and an idle menu ending on its own. The set-up
// stand-in's page stays until a key: every run that ends there presses
// one.
#include "pc/sound/wav.h"
#include "pc/testing/pcrun_runner.h"
#include "pc/testing/sound_listen.h"
#include "tools/machine/link_file.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/script_demo.h"
#include "tools/scriptplay/script_font_writer.h"
#include "tools/scriptplay/stk_writer.h"
#include "tools/scriptplay/tot_assembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The scripts the runs choose by their words.
const std::map<std::string, std::string> kScripts = {
    // The default script: install with 7 more than variable 58 held.
    {"INTRO", "assign v:58 = v:58 + 7\nnext \"install\""},
    {"PLAIN", "assign v:20 = 1"},
    {"INSTLOAD", "assign v:58 = v:58 + 5\nnext \"install\""},
    {"DIV", "assign v:20 = 1 / 0"},
    // A layer the script must not ask for: System_Err with code -32.
    {"FATAL", "xop 17 -2"},
    // A while in the scenes: 2,000 calls of TICK, each read from the disk.
    {"LONG", "while v:20 < 2000 {\nxop 64 \"TICK\" 0\nassign v:20 = v:20 + 1\n}\nassign v:58 = 3\nnext \"install\""},
    {"TICK", "assign v:21 = v:21 + 1"},
    // Calls seen through the install code: LEVEL nests as deep as it may,
    // counting its starts (the run's first scene is level 0).
    {"SIXTH", "xop 64 \"LEVEL\" 0\nassign v:58 = v:31\nnext \"install\""},
    {"LEVEL", "assign v:31 = v:31 + 1\nxop 64 \"LEVEL\" 0"},
    // Own variables: the callee's variable 20 is its own (0); the caller's
    // 9 is back afterwards.
    {"OWNVARS", "assign v:20 = 9\nxop 64 \"OWN\" 1\nxop 67 v:32\nassign v:58 = v:20 * 10 + v:32\nnext \"install\""},
    {"OWN", "xop 66 v:20 + 4"},
    // k 0: the callee runs the caller's function 1, which puts 6 in 33.
    {"KZERO", "xop 64 \"BACK\" 0\nassign v:58 = v:33\nnext \"install\""},
    {"BACK", "xop 65 0 1\nassign v:34 = 1"},
    // A switch in the function BACK runs: BACK is left, NEXT plays at its
    // level, the caller goes on: 1 (NEXT) and no 10 (the rest of BACK).
    {"SWITCHFN", "xop 64 \"BACK\" 0\nassign v:58 = v:35 + v:34 * 10 + 100\nnext \"install\""},
    {"NEXT", "assign v:35 = 1"},
};
// The function 1 of KZERO and SWITCHFN.
const std::map<std::string, std::string> kFunctions = {
    {"KZERO", "assign v:33 = 6"},
    {"SWITCHFN", "next \"next\"\nassign v:36 = 1"},
};

tools::Bytes assemble(const std::string& name, const std::string& body) {
    tools::TotFiles f;
    std::string error;
    auto fn = kFunctions.find(name);
    std::string src = "name " + name + "\nheader vars=100\nmain start\n" +
                      (fn != kFunctions.end() ? "function 1 one\n" : "") + "start:\nblock {\n" + body + "\n}\n" +
                      (fn != kFunctions.end() ? "one:\nblock {\n" + fn->second + "\n}\n" : "");
    EXPECT_TRUE(tools::assemble_tot(src, &f, &error)) << error;
    return f.tot;
}

// The width and height in a PNG's header.
std::pair<uint32_t, uint32_t> png_size(const std::string& png) {
    if (png.size() < 24) return {0, 0};
    auto be = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    return {be(16), be(20)};
}

// The lines of a frame hash log: number, virtual time, size, hash.
std::vector<std::string> frame_lines(const std::string& log) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Until the demonstration's menu is up: choice 1's red box.
const char* const kAtTheMenu = "wait pixel 110 138 4 timeout 30s\nwait 200ms\n";
// What a person does at the menu: the first choice, a name and Enter.
const char* const kChooseOne = "press 1\nwait 300ms\ntype \"ANN\\n\"\n";

// What a person does at the set-up stand-in's page: reads it, presses a key.
const char* const kPressAtSetup = "wait text \"TAIL [\"\npress Enter\n";

std::string line_of(const std::string& capture, int n) {
    size_t at = 0;
    for (int i = 1; i < n && at != std::string::npos; ++i) {
        at = capture.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return "";
    return capture.substr(at, capture.find('\n', at) - at);
}

class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/scriptplay_run.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Folder {
        bool setup = true;    // SETUP.EXE, the link to the stand-in
        bool config = true;   // MDO.CFG (the demonstration's)
        bool next = false;    // NEXT.EXE, another link to the stand-in
        bool disk = false;    // DISK.STK holding GAME.TOT
    };
    // The game's folder: the GDR files, ALL.ASK, GAME.EXE and the scripts.
    fs::path folder(const std::string& name, const Folder& f) {
        fs::path d = dir_ / name;
        fs::create_directories(d);
        std::string error;
        EXPECT_TRUE(tools::write_gdr_files(d.string()));
        EXPECT_TRUE(tools::write_file((d / "ALL.ASK").string(), tools::script_demo_messages()));
        EXPECT_TRUE(tools::write_link_file((d / "GAME.EXE").string(), "scriptplay", &error)) << error;
        if (f.setup) {
            EXPECT_TRUE(tools::write_link_file((d / "SETUP.EXE").string(), "setup_stand_in", &error));
        }
        if (f.next) {
            EXPECT_TRUE(tools::write_link_file((d / "NEXT.EXE").string(), "setup_stand_in", &error));
        }
        if (f.config) {
            EXPECT_TRUE(tools::write_file((d / "MDO.CFG").string(), tools::script_demo_config()));
        }
        for (const auto& [n, body] : kScripts)
            EXPECT_TRUE(tools::write_file((d / (n + ".TOT")).string(), assemble(n, body)));
        if (f.disk) {
            std::vector<tools::StkMember> m = {{"GAME.TOT", assemble("GAME", "assign v:58 = 42\nnext \"install\"")}};
            EXPECT_TRUE(tools::write_file((d / "DISK.STK").string(), tools::build_stk(m)));
        }
        return d;
    }
    // GAME.EXE from drive C: (the folder; ",ro" read-only) with the words.
    pc_test::PcrunRun run(const fs::path& d, const std::vector<std::string>& words, bool read_only = false,
                          const std::string& script = "", const std::vector<std::string>& more = {}) {
        pc_test::PcrunFiles files;
        files.dir = (dir_ / (d.filename().string() + ".run")).string();
        fs::create_directories(files.dir);
        files.exec_log = true;
        files.text_capture = true;
        files.screenshots = true;
        files.script = script;
        std::vector<std::string> args = {"--headless", "--drive", "C=" + d.string() + (read_only ? ",ro" : ""),
                                         "--cwd", "C:\\", "--run-bound", "5000", "--log", files.dir + "/pc.log"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("GAME.EXE");
        args.insert(args.end(), words.begin(), words.end());
        return pc_test::run_pcrun(args, files);
    }
    fs::path dir_;
};

TEST_F(PlayerRun, TheChainsOfItsStartAndItsEnd) {
    struct Case {
        const char* label;
        Folder folder;
        std::vector<std::string> words;
        bool read_only;
        Lines log;
        const char* screen;  // on the text screen at the end, "" nothing asked
        bool config_after;   // MDO.CFG there afterwards
    };
    const Case cases[] = {
        {"no MDO.CFG: the setup with the words as started and _SET_, then a whole round",
         {true, false}, {"LG_FR", "KEY"}, false,
         {"exec GAME.EXE  LG_FR KEY", "exec SETUP.EXE  LG_FR KEY _SET_ ", "exec GAME.EXE  LG_FR KEY _SET_",
          "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:7 INSTLOAD ", "exit SETUP 0"},
         "TAIL [ CALL=C:\\GAME.EXE INSTALL:7 INSTLOAD ]", true},
        {"no MDO.CFG and no setup program", {false, false}, {}, false,
         {"exec GAME.EXE ", "fail T:\\SETUP.EXE 15", "exit GAME 0"},
         "SETUP.EXE absent.", false},
        {"no MDO.CFG on a read-only drive: no setup, the defaults", {true, false}, {}, true,
         {"exec GAME.EXE ", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:7 INSTLOAD ",
          "exit SETUP 0"},
         "SETUP C:\\SETUP.EXE IN C:\\", false},
        {"RUN= with CALL=, BREAK, DEBUG and CHK_MEM", {true, true, true},
         {"RUN=NEXT", "BREAK", "DEBUG", "CHK_MEM", "PLAIN"}, false,
         {"exec GAME.EXE  RUN=NEXT BREAK DEBUG CHK_MEM PLAIN", "fail NEXT.COM 2",
          "exec NEXT.EXE  CALL=C:\\GAME.EXE BREAK DEBUG CHK_MEM ", "exit NEXT 0"},
         "SETUP C:\\NEXT.EXE", true},
        {"CALL= without RUN= starts nothing", {}, {"CALL=C:\\OTHER.EXE", "PLAIN"}, false,
         {"exec GAME.EXE  CALL=C:\\OTHER.EXE PLAIN", "exit GAME 0"}, "", true},
        {"a program that cannot be started", {}, {"RUN=MISSING", "PLAIN"}, false,
         {"exec GAME.EXE  RUN=MISSING PLAIN", "fail MISSING.COM 2", "fail MISSING.EXE 2", "exit GAME 0"},
         "Cannot run MISSING", true},
        {"GAME:DISK runs GAME.TOT from DISK.STK", {true, true, false, true}, {"GAME:DISK"}, false,
         {"exec GAME.EXE  GAME:DISK", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:42 INSTLOAD ",
          "exit SETUP 0"},
         "INSTALL:42", true},
        {"INSTLOAD: intro.tot with variable 58 at 1", {}, {"INSTLOAD"}, false,
         {"exec GAME.EXE  INSTLOAD", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:8 INSTLOAD ",
          "exit SETUP 0"},
         "INSTALL:8", true},
        {"instload in lower case is a script", {}, {"instload"}, false,
         {"exec GAME.EXE  instload", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:5 INSTLOAD ",
          "exit SETUP 0"},
         "INSTALL:5", true},
        {"an archive that cannot open", {}, {"GAME:NOPE"}, false, {"exec GAME.EXE  GAME:NOPE", "exit GAME 255"},
         "Unknow error -1", true},
        {"the divide error", {}, {"DIV"}, false, {"exec GAME.EXE  DIV", "exit GAME 249"}, "Unknow error -7", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::path d = folder("game" + std::to_string(n++), c.folder);
        const std::string& last = c.log.back();
        const bool at_setup = last == "exit SETUP 0" || last == "exit NEXT 0";
        pc_test::PcrunRun r = run(d, c.words, c.read_only, at_setup ? kPressAtSetup : "");
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log), c.log) << r.out;
        EXPECT_EQ(r.status, std::stoi(last.substr(last.rfind(' ') + 1))) << r.out;
        if (*c.screen) {
            EXPECT_NE(r.screen.find(c.screen), std::string::npos) << r.screen;
        }
        EXPECT_NE(line_of(r.screen, 54).find("mode 03 text"), std::string::npos) << line_of(r.screen, 54);
        EXPECT_EQ(fs::exists(d / "MDO.CFG"), c.config_after);
        // No handler of the player is left in the vector table for the
        // program after it.
        EXPECT_EQ(pc_test::read_file((fs::path(dir_) / (d.filename().string() + ".run") / "pc.log").string())
                      .find("a handler of an ended program"),
                  std::string::npos);
    }
    // The archive's error in SYSTEM.ERR; the divide error has no message.
    EXPECT_EQ(pc_test::read_file((dir_ / "game9" / "SYSTEM.ERR").string()), "System_Err -1 : NOPE.STK");
    EXPECT_FALSE(fs::exists(dir_ / "game10" / "SYSTEM.ERR"));
}

TEST_F(PlayerRun, CallsSeenThroughTheInstallCode) {
    struct Case {
        const char* label;
        const char* script;
        int code;
    };
    const Case cases[] = {
        {"the sixth nested call is ignored", "SIXTH", 5},
        {"tot_call with its own variables", "OWNVARS", 94},
        {"tot_return with k 0", "KZERO", 6},
        {"a switch in a called function ends the scene that called it", "SWITCHFN", 101},
    };
    fs::path d = folder("calls", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc_test::PcrunRun r = run(d, {c.script}, false, kPressAtSetup);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
                  (Lines{std::string("exec GAME.EXE  ") + c.script, "fail SETUP.COM 2",
                         "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:" + std::to_string(c.code) + " INSTLOAD ",
                         "exit SETUP 0"}));
    }
}

TEST_F(PlayerRun, MdoCfgAfterAStart) {
    // The demonstration's MDO.CFG (automatic sound, input open, VGA,
    // colours from the mode) as the start resolves it: on the default
    // machine the Blaster with the speaker and the music (4005h) on DMA 1
    // and interrupt 7, the mouse, 256 colours; on the pas profile the
    // Spectrum (4011h) with its driver's channel and interrupt.
    fs::path d = folder("cfg", {});
    pc_test::PcrunRun r = run(d, {"PLAIN"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::read_file((d / "MDO.CFG").string()),
              std::string("\0\0\x13\0\x05\x40\0\x01\x01\0\x07\0\x13\0\0\x01\0\0\0\0\0\0\0", 23));
    fs::remove(d / "MDO.CFG");
    r = run(d, {"PLAIN"}, false, "", {"--profile", "pas"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::read_file((d / "MDO.CFG").string()),
              std::string("\0\0\x13\0\x11\x40\0\x01\x01\0\x07\0\x13\0\0\x01\0\0\0\0\0\0\0", 23));
    // The words override the file; a colour count of 1 is read as 0.
    tools::Bytes cfg = tools::script_demo_config();
    cfg[14] = 1;
    ASSERT_TRUE(tools::write_file((d / "MDO.CFG").string(), cfg));
    r = run(d, {"KEY", "BLASTER", "LG_GB", "D:1", "I:7", "EGA", "PLAIN"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::read_file((d / "MDO.CFG").string()),
              std::string("\0\0\x13\0\x04\0\0\0\x01\0\x07\0\x0D\0\x10\0\0\0\0\0\x02\0\0", 23));
}

TEST_F(PlayerRun, TheDemonstrationsScenes) {
    // The sample disc's folder, from a read-only drive as the installer
    // starts it: INTRO calls CALLED with its own variables and switches to
    // SCENE2, a menu whose first choice installs with what the three
    // left. The set-up's page
    // is still there three seconds after it appeared; a key ends it.
    fs::path d = dir_ / "demo";
    std::string error;
    ASSERT_TRUE(tools::write_script_demo(d.string(), "GAME.EXE", &error)) << error;
    const std::string ports = (dir_ / "demo.ports").string();
    pc_test::PcrunRun r = run(d, {}, true,
                              std::string(kAtTheMenu) + kChooseOne +
                                  "wait text \"TAIL [\"\nwait 3s\nscreenshot later\npress Enter\n",
                              {"--port-log", ports, "--port-log-ports", "42,61"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (Lines{"exec GAME.EXE ", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:51 INSTLOAD ",
                     "exit SETUP 0"}));
    const std::string tail = "TAIL [ CALL=C:\\GAME.EXE INSTALL:51 INSTLOAD ]";
    const std::string setup = "SETUP C:\\SETUP.EXE IN C:\\";
    ASSERT_EQ(r.shots.count("later"), 1u) << "the run ended before the page could be read\n" << r.out;
    EXPECT_EQ(line_of(r.shots["later"], 24), setup + std::string(80 - setup.size(), ' '));
    EXPECT_EQ(line_of(r.shots["later"], 25), tail + std::string(80 - tail.size(), ' '));
    EXPECT_EQ(line_of(r.screen, 25), tail + std::string(80 - tail.size(), ' '));
    // The title's tune: channel 2 at C (523 Hz) and E (659 Hz), the
    // speaker on while they sound and off after the second.
    std::istringstream lines(pc_test::read_file(ports));
    std::string line;
    std::vector<uint8_t> divisor_bytes;
    std::vector<double> on_at;
    double off_at = -1;
    while (std::getline(lines, line)) {
        double t;
        unsigned port, value;
        if (sscanf(line.c_str(), "%lf %x %x", &t, &port, &value) != 3) continue;
        if (port == 0x42) divisor_bytes.push_back(uint8_t(value));
        if (port == 0x61 && (value & 3) == 3) on_at.push_back(t);
        if (port == 0x61 && (value & 3) == 0 && !on_at.empty() && off_at < 0) off_at = t;
    }
    const unsigned c5 = 1193180 / 523, e5 = 1193180 / 659;
    EXPECT_EQ(divisor_bytes, (std::vector<uint8_t>{uint8_t(c5), uint8_t(c5 >> 8), uint8_t(e5), uint8_t(e5 >> 8)}));
    ASSERT_EQ(on_at.size(), 2u);
    EXPECT_GT(on_at[1] - on_at[0], 0.05) << "the first note is held " << on_at[1] - on_at[0];
    EXPECT_GT(off_at - on_at[1], 0.05) << "so is the second";
}

TEST_F(PlayerRun, TheSetUpPageWaitsForAKeyTypedAfterItAppeared) {
    // Keys typed while the scenes run are not the answer to the page: the
    // run goes on to its bound (97) with the page still up. The keys are
    // short, so that both are in before the title ends; the menu's choice
    // and the name's Enter come before the page too.
    fs::path d = dir_ / "early";
    std::string error;
    ASSERT_TRUE(tools::write_script_demo(d.string(), "GAME.EXE", &error)) << error;
    pc_test::PcrunRun r =
        run(d, {}, true, std::string("press x for 10ms\npress y for 10ms\n") + kAtTheMenu + kChooseOne);
    EXPECT_EQ(r.status, 97) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (Lines{"exec GAME.EXE ", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:51 INSTLOAD "}));
    EXPECT_NE(line_of(r.screen, 25).find("TAIL [ CALL=C:\\GAME.EXE INSTALL:51 INSTLOAD ]"), std::string::npos)
        << r.screen;
}

TEST_F(PlayerRun, TheScreenWhileTheScenesRunAndAtTheEnd) {
    fs::path d = folder("screen", {});
    const std::string frames = (dir_ / "screen.run" / "frames.log").string();
    pc_test::PcrunRun r = run(d, {"LONG"}, false, std::string("wait 500ms\nscreenshot player\n") + kPressAtSetup,
                              {"--frame-log", frames});
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.shots.count("player"), 1u) << r.out;
    // BIOS mode 0Eh with 400 lines (CRTC register 9 at 0): 640 x 400.
    EXPECT_NE(line_of(r.shots["player"], 54).find("mode 0E graphics"), std::string::npos);
    const std::string png = pc_test::read_file((dir_ / "screen.run" / "shots" / "player.png").string());
    EXPECT_EQ(png_size(png), (std::pair<uint32_t, uint32_t>{640, 400}));
    // Its pixels: the scenes have drawn nothing, so all of them colour 0,
    // black, on the shown page.
    EXPECT_EQ(pc_test::png_hash(png), "996c5384ae28ef26");
    // The frame hash takes the palette too: the 16 colours where mode 0Eh
    // reads them, and nothing else loaded. The last frame of the player's
    // screen is the one the scenes showed.
    std::string last;
    for (const std::string& line : frame_lines(pc_test::read_file(frames)))
        if (line.find(" 640x400 ") != std::string::npos) last = line;
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), "135b97592bccd5cb") << last;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (Lines{"exec GAME.EXE  LONG", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:3 INSTLOAD ",
                     "exit SETUP 0"}));
    // The set-up stand-in found text mode and no stale vector.
    EXPECT_NE(line_of(r.screen, 54).find("mode 03 text"), std::string::npos);
    EXPECT_EQ(pc_test::read_file((dir_ / "screen.run" / "pc.log").string()).find("a handler of an ended program"),
              std::string::npos);
}

TEST_F(PlayerRun, TheDeveloperScreenWaitsForTab) {
    // With T:\STICK.EXE the error shows on the player's screen and TAB
    // ends the run; no SYSTEM.ERR.
    fs::path d = folder("dev", {});
    fs::create_directories(dir_ / "t");
    ASSERT_TRUE(tools::write_file((dir_ / "t" / "STICK.EXE").string(), {'x'}));
    pc_test::PcrunRun r = run(d, {"FATAL"}, false,
                              "wait text \"Appuyez sur TAB pour sortir\" timeout 5s\nscreenshot dev\nwait 100ms\n"
                              "screenshot still\npress Tab\n",
                              {"--drive", "T=" + (dir_ / "t").string() + ",ro"});
    EXPECT_EQ(r.status, 256 - 32) << r.out;
    ASSERT_EQ(r.shots.count("dev"), 1u) << r.out;
    ASSERT_EQ(r.shots.count("still"), 1u) << r.out;
    EXPECT_NE(line_of(r.shots["still"], 54).find("mode 0E graphics"), std::string::npos) << "still waiting";
    const std::string png = pc_test::read_file((dir_ / "dev.run" / "shots" / "dev.png").string());
    EXPECT_EQ(png_size(png), (std::pair<uint32_t, uint32_t>{640, 400}));
    EXPECT_FALSE(fs::exists(d / "SYSTEM.ERR"));
    EXPECT_NE(line_of(r.screen, 54).find("mode 03 text"), std::string::npos);
}

TEST_F(PlayerRun, TheDemonstrationsMenu) {
    // SCENE2's menu, up once choice 1's red box is there: the second
    // choice ("2 REGARDER" framed at (54, 98)-(97, 105), on the screen
    // (108, 196)-(195, 211)) clicked, or its key, or the key of choice 1;
    // then the name typed and Enter.
    fs::path d = dir_ / "demo";
    std::string error;
    ASSERT_TRUE(tools::write_script_demo(d.string(), "GAME.EXE", &error)) << error;
    struct Case {
        const char* label;
        std::string steps;
        int code;
    } cases[] = {
        {"a click on choice 2", "mouse move 150 204\nwait 100ms\nmouse click left\n", 52},
        {"its key", "press 2\n", 52},
        {"the key of choice 1", "press 1\n", 51},
    };
    std::set<std::string> menus;
    std::vector<std::string> frame_logs;
    const std::string frames = (dir_ / "demo.run" / "frames.log").string();
    for (int k = 0; k < 4; ++k) {
        // The first case twice: its frame log the same both times.
        const Case& c = cases[k < 2 ? 0 : k - 1];
        fs::remove(frames);
        pc_test::PcrunRun r = run(d, {}, true,
                                  std::string(kAtTheMenu) + "screenshot menu\n" + c.steps +
                                      "wait 300ms\ntype \"ANN\\n\"\n" + kPressAtSetup,
                                  {"--frame-log", frames});
        EXPECT_EQ(r.status, 0) << c.label << r.out;
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
                  (Lines{"exec GAME.EXE ", "fail SETUP.COM 2",
                         "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:" + code + " INSTLOAD ", "exit SETUP 0"}))
            << c.label;
        EXPECT_NE(line_of(r.screen, 25).find("TAIL [ CALL=C:\\GAME.EXE INSTALL:" + code + " INSTLOAD ]"),
                  std::string::npos)
            << c.label << r.screen;
        const std::string png = pc_test::read_file((dir_ / "demo.run" / "shots" / "menu.png").string());
        EXPECT_EQ(png_size(png), (std::pair<uint32_t, uint32_t>{640, 400})) << c.label;
        menus.insert(pc_test::png_hash(png));
        frame_logs.push_back(pc_test::read_file(frames));
    }
    EXPECT_EQ(menus.size(), 1u) << "the menu looks the same every run";
    // The box, its frame, the texts, the choices' red boxes and the arrow.
    EXPECT_EQ(*menus.begin(), "8ad1632d096f2929") << "the menu's picture, looked at once";
    ASSERT_FALSE(frame_logs[0].empty());
    EXPECT_EQ(frame_logs[0], frame_logs[1]) << "the same run, frame by frame";
    EXPECT_NE(frame_logs[0], frame_logs[3]) << "another choice, other frames after the menu";
}

// A port log's writes: time, port, value.
struct PortWrite {
    double t;
    unsigned port, value;
};
std::vector<PortWrite> port_writes(const std::string& log) {
    std::vector<PortWrite> v;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        PortWrite w{};
        if (sscanf(line.c_str(), "%lf %x %x", &w.t, &w.port, &w.value) == 3) v.push_back(w);
    }
    return v;
}

TEST_F(PlayerRun, TheDemonstrationsSongAndClick) {
    // On the default machine (AdLib and Sound Blaster found: sound flags
    // 4005h): the title's song keyed on from the title on and still
    // playing at the menu, the click of choice 2 started by DMA; the same
    // port log on two runs, and the mixed stream loud with the song and
    // with the click's 880 Hz.
    fs::path d = dir_ / "demo";
    std::string error;
    ASSERT_TRUE(tools::write_script_demo(d.string(), "GAME.EXE", &error)) << error;
    const std::string script = std::string(kAtTheMenu) + "mouse move 150 204\nwait 100ms\nmouse click left\n" +
                               "wait 300ms\ntype \"ANN\\n\"\n" + kPressAtSetup;
    std::string logs[2];
    for (int k = 0; k < 2; ++k) {
        const std::string ports = (dir_ / ("demo" + std::to_string(k) + ".ports")).string();
        const std::string wav = (dir_ / "demo.wav").string();
        pc_test::PcrunRun r = run(d, {}, true, script,
                                  {"--port-log", ports, "--port-log-ports", "388-389,220-22F,0-F,83", "--wav", wav});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
                  (Lines{"exec GAME.EXE ", "fail SETUP.COM 2",
                         "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:52 INSTLOAD ", "exit SETUP 0"}));
        logs[k] = pc_test::read_file(ports);
        if (k == 1) break;
        // The chip's writes (index at 388h, data at 389h) and the DSP's.
        std::vector<std::pair<double, unsigned>> key_on;  // time, B0h + voice
        double bass = -1, dsp_start = -1, last_key_on = -1;
        unsigned index = 0;
        std::vector<unsigned> dsp;
        const std::vector<PortWrite> w = port_writes(logs[k]);
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i].port == 0x388) index = w[i].value;
            if (w[i].port == 0x389 && index >= 0xB0 && index <= 0xB8 && (w[i].value & 0x20)) {
                key_on.push_back({w[i].t, index});
                last_key_on = w[i].t;
            }
            if (w[i].port == 0x389 && index == 0xBD && (w[i].value & 0x30) == 0x30 && bass < 0) bass = w[i].t;
            if (w[i].port == 0x22C) {
                dsp.push_back(w[i].value);
                // 14h and the count less 1: the single-cycle DMA output.
                const size_t n = dsp.size();
                if (n >= 3 && dsp[n - 3] == 0x14 && dsp_start < 0) {
                    const unsigned count = dsp[n - 2] | dsp[n - 1] << 8;
                    EXPECT_EQ(count, tools::kScriptDemoClickCount - 1);
                    dsp_start = w[i].t;
                }
            }
        }
        // The song's first notes: voices 0 and 1, then the bass drum.
        ASSERT_GE(key_on.size(), 2u);
        EXPECT_EQ(key_on[0].second, 0xB0u);
        EXPECT_EQ(key_on[1].second, 0xB1u);
        EXPECT_GE(bass, key_on[0].first);
        ASSERT_GT(dsp_start, 0) << "no DMA output started";
        EXPECT_GT(dsp_start, key_on[0].first + 2.0) << "the click comes at the menu, after the title";
        EXPECT_GT(last_key_on, dsp_start) << "the song goes on after the click";
        uint32_t rate = 0;
        std::vector<int16_t> s;
        ASSERT_TRUE(pc::wav_read(wav, &rate, &s, &error)) << error;
        const size_t song_from = size_t((key_on[0].first + 0.1) * rate), song_to = size_t((key_on[0].first + 1.0) * rate);
        const size_t click_from = size_t((dsp_start + 0.02) * rate), click_to = size_t((dsp_start + 0.2) * rate);
        ASSERT_LT(click_to, s.size());
        EXPECT_GT(sound_test::rms(s, song_from, song_to), 300.0);
        EXPECT_GT(sound_test::amplitude_at(s, click_from, click_to, 880),
                  2 * sound_test::amplitude_at(s, song_from, song_to, 880))
            << "the click's 880 Hz above the song's";
    }
    EXPECT_FALSE(logs[0].empty());
    EXPECT_TRUE(logs[0] == logs[1]) << "the port logs of two runs differ";
}

TEST_F(PlayerRun, MurkelsFilmSceneAfterItsMenu) {
    // Murk3's demonstration: after the menu and the name, the film scene
    // in code 20 on a screen 640 wide (COMET from MURK.LTK), the scroll to
    // the right half and back to code 16. Escape during the film stops it
    // (variable 0 = 27: 10 more in the install code); without it the film
    // plays to its end. The same frames on two runs with Escape.
    fs::path d = dir_ / "murk3";
    std::string error;
    ASSERT_TRUE(tools::write_script_demo(d.string(), "GAME.EXE", &error, tools::ScriptDemo::murk3)) << error;
    const std::string menu = std::string(kAtTheMenu) + "press 2\nwait 300ms\ntype \"ANN\\n\"\nwait 1500ms\n";
    struct Case {
        const char* label;
        std::string steps;
        int code;
    } cases[] = {
        {"Escape in the film", "screenshot film\npress Esc\nwait 1s\nscreenshot scrolled\n", 62},
        {"the film to its end", "", 52},
    };
    std::vector<std::string> frame_logs;
    const std::string frames = (dir_ / "murk3.run" / "frames.log").string();
    for (int k = 0; k < 3; ++k) {
        const Case& c = cases[k < 2 ? 0 : 1];
        SCOPED_TRACE(c.label);
        fs::remove(frames);
        pc_test::PcrunRun r = run(d, {}, true, menu + c.steps + kPressAtSetup, {"--frame-log", frames});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
                  (Lines{"exec GAME.EXE ", "fail SETUP.COM 2",
                         "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:" + code + " INSTLOAD ", "exit SETUP 0"}));
        frame_logs.push_back(pc_test::read_file(frames));
        if (k != 0) continue;
        // Code 20: the 320 x 200 window of the screen.
        const std::string film = pc_test::read_file((dir_ / "murk3.run" / "shots" / "film.png").string());
        const std::string scrolled = pc_test::read_file((dir_ / "murk3.run" / "shots" / "scrolled.png").string());
        if (getenv("SPTEST_KEEP_FILM")) {
            fs::copy_file(dir_ / "murk3.run" / "shots" / "film.png", "/tmp/sp_murk3_film.png",
                          fs::copy_options::overwrite_existing);
            fs::copy_file(dir_ / "murk3.run" / "shots" / "scrolled.png", "/tmp/sp_murk3_scrolled.png",
                          fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(png_size(film), (std::pair<uint32_t, uint32_t>{320, 200}));
        EXPECT_EQ(pc_test::png_hash(film), "e7425a9ad486e693") << "the comet over its stars, looked at once";
        EXPECT_EQ(pc_test::png_hash(scrolled), "0c062d5fe1248367") << "the right half's framed planet, looked at once";
    }
    ASSERT_FALSE(frame_logs[0].empty());
    EXPECT_EQ(frame_logs[0], frame_logs[1]) << "the same run, frame by frame";
    EXPECT_NE(frame_logs[0], frame_logs[2]) << "the film to its end: other frames";
}

TEST_F(PlayerRun, HollowsSequenceSceneAfterItsMenu) {
    // Hollow's demonstration: after the menu and the name, the sequence
    // scene (a bat in front of a ghost over the night, the windows'
    // colours cycling, the wind); Escape ends it, or its last frame does,
    // and the set-up follows with the menu's code either way. The same
    // frames on two runs with Escape.
    fs::path d = dir_ / "hollow";
    std::string error;
    ASSERT_TRUE(tools::write_script_demo(d.string(), "GAME.EXE", &error, tools::ScriptDemo::hollow)) << error;
    const std::string menu =
        std::string(kAtTheMenu) + "press 2\nwait 300ms\ntype \"ANN\\n\"\nwait pixel 2 2 10 timeout 10s\n";
    struct Case {
        const char* label;
        std::string steps;
    } cases[] = {
        {"Escape in the sequence", "wait 2500ms\nscreenshot cine\npress Esc\n"},
        {"the sequence to its end", ""},
    };
    std::vector<std::string> frame_logs;
    const std::string frames = (dir_ / "hollow.run" / "frames.log").string();
    for (int k = 0; k < 3; ++k) {
        const Case& c = cases[k < 2 ? 0 : 1];
        SCOPED_TRACE(c.label);
        fs::remove(frames);
        pc_test::PcrunRun r = run(d, {}, true, menu + c.steps + kPressAtSetup, {"--frame-log", frames});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
                  (Lines{"exec GAME.EXE ", "fail SETUP.COM 2",
                         "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:52 INSTLOAD ", "exit SETUP 0"}));
        frame_logs.push_back(pc_test::read_file(frames));
        if (k != 0) continue;
        const std::string cine = pc_test::read_file((dir_ / "hollow.run" / "shots" / "cine.png").string());
        if (getenv("SPTEST_KEEP_CINE"))
            fs::copy_file(dir_ / "hollow.run" / "shots" / "cine.png", "/tmp/sp_hollow_cine.png",
                          fs::copy_options::overwrite_existing);
        EXPECT_EQ(png_size(cine), (std::pair<uint32_t, uint32_t>{640, 400}));
        EXPECT_EQ(pc_test::png_hash(cine), "f3bca01295b9c1c7") << "the bat before the ghost over the night, looked at once";
    }
    ASSERT_FALSE(frame_logs[0].empty());
    EXPECT_EQ(frame_logs[0], frame_logs[1]) << "the same run, frame by frame";
    EXPECT_NE(frame_logs[0], frame_logs[2]) << "the sequence to its end: other frames";
    EXPECT_GT(frame_logs[2].size(), frame_logs[0].size()) << "and more of them";
}

TEST_F(PlayerRun, AnIdleMenuEndsOnItsOwn) {
    // Timeout 3 and fallback 2: the second entry after 30 ms, nobody
    // touching anything.
    fs::path d = folder("idle", {});
    tools::TotFiles f;
    std::string error;
    ASSERT_TRUE(tools::assemble_tot("name IDLE\nheader vars=100 level=3\nmain start\nstart:\n"
                                    "input wait=1 timeout=3 fallback=2 {\n"
                                    "entry 2 rect -1 0 0 0 value=0x31 result=1\nblock {\nassign v:58 = 51\nnext \"install\"\n}\n"
                                    "entry 2 rect -1 0 0 0 value=0x32 result=2\nblock {\nassign v:58 = 52\nnext \"install\"\n}\n"
                                    "}\n",
                                    &f, &error))
        << error;
    ASSERT_TRUE(tools::write_file((d / "IDLE.TOT").string(), f.tot));
    pc_test::PcrunRun r = run(d, {"IDLE"}, false, kPressAtSetup);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (Lines{"exec GAME.EXE  IDLE", "fail SETUP.COM 2", "exec SETUP.EXE  CALL=C:\\GAME.EXE INSTALL:52 INSTLOAD ",
                     "exit SETUP 0"}));
}

}  // namespace
