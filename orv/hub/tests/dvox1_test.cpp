// The control centre DVOX1 under pcrun, on a drive with the hub's data of
// our builders and a stand-in for DVOX4 that ends with 0 at once: the
// start-up (a new game, the words, a state coming back from a mission),
// the launch with its take-off and the chain's words in the exec log, the
// game over by F1, the language chosen in the information menu passed on,
// and a machine that fails the requirement test; then the
// chain through DVOX4 itself and back, with the file dialog's save and
// quit.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/hub_data.h"
#include "tools/orv/pim_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

// The control-centre screen is up once its panel's colour shows.
constexpr const char* kScreenUp = "wait pixel 5 5 8 timeout 20s\nwait 1s\n";
// The launch button, at (288, 180): the script's rows in the button strip
// count from the strip's top. The button goes down at 8 s (held long
// enough for the loop's poll at 10 frames a second), the take-off is over
// by 36 s, and the key ends the stand-in.
std::string launch(const std::string& button = "left", const std::string& then = "", const std::string& before = "") {
    return std::string(kScreenUp) + "mouse move 288 20\n" + before + "at 8s mouse button " + button +
           " down\nwait 300ms\nmouse button " + button + " up\n" + then + "at 36s screenshot after\npress Space\n";
}
// The seconds at which the exec log shows the exec of DVOX4, -1 if none.
double dvox4_at(const std::string& log) {
    const size_t at = log.find(" exec DVOX4.EXE");
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind('\n', at);
    return std::stod(log.substr(line == std::string::npos ? 0 : line + 1, at));
}
const std::string kChainWords = "EXTERN PIM VGA MOUSE NOSOUND LG_GB NOBREAK";

class Dvox1 : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_dvox1.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        c_ = dir_ + "/c";
        fs::create_directories(c_);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX1.EXE", "DVOX1", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX4.EXE", "dvox4_stand_in", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/OUTSIDE.EXE", "outside_launch", &error)) << error;
        for (const tools::PlayFile& f : tools::hub_disc_files())
            ASSERT_TRUE(tools::write_file(c_ + "/" + f.name, f.data));
    }
    void TearDown() override { fs::remove_all(dir_); }
    void pim(const Bytes& bytes) { ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", bytes)); }
    bool pim_left() const { return fs::exists(c_ + "/PIM.PIM"); }
    tools::PimImage written() const {
        const std::string bytes = read_file(c_ + "/PIM.PIM");
        tools::PimImage image;
        EXPECT_EQ(bytes.size(), tools::kPimSize);
        if (bytes.size() == tools::kPimSize) image.bytes.assign(bytes.begin(), bytes.end());
        return image;
    }

    pc_test::PcrunRun run(const std::string& name, const std::string& script, std::vector<std::string> words = {},
                          const std::string& profile = "at386", const std::string& bound = "15000",
                          const std::string& exe = "DVOX1.EXE") {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.screenshots = true;
        files.exec_log = true;
        files.text_capture = true;
        std::vector<std::string> args = {"--headless", "--profile", profile, "--drive", "C=" + c_, "--cwd", "C:\\",
                                         "--frame-log", files.dir + "/frames.log", "--run-bound", bound, exe};
        if (words.empty()) words = {"VGA", "MOUSE", "NOSOUND", "LG_GB"};
        args.insert(args.end(), words.begin(), words.end());
        return pc_test::run_pcrun(args, files);
    }
    std::string file(const std::string& name, const std::string& f) const { return read_file(dir_ + "/" + name + "/" + f); }
    std::string dir_, c_;
};

// The state a new game launches with: the launch's charge paid, the
// energies, the calendar, the hold, the deadlines, DATA's prices and the
// level's station.
void expect_new_game_launched(const tools::PimImage& s) {
    EXPECT_EQ(s.get("capital"), 200000 - 15000);
    EXPECT_EQ(s.get("life_support"), 50);
    EXPECT_EQ(s.get("orbit_energy"), 50);
    EXPECT_EQ(s.get("approach_energy"), 50);
    EXPECT_EQ(s.get("load_total"), 1450);
    EXPECT_EQ(s.get("launch_cost"), -1500);
    EXPECT_EQ(s.text("date_text"), "12000001012010");
    EXPECT_EQ(s.get("hour") * 10000 + s.get("minute") * 100 + s.get("second"), 120000);
    EXPECT_EQ(s.get("day"), 1);
    EXPECT_EQ(s.get("month"), 1);
    EXPECT_EQ(s.get("year"), 2010);
    EXPECT_EQ(s.get("cargo_slots"), 4);
    for (int n = 0; n < 32; ++n) {
        SCOPED_TRACE(n);
        EXPECT_GE(s.get("launch_year", n), 2010);
        EXPECT_LE(s.get("launch_year", n), 2013);
        EXPECT_GE(s.get("launch_month", n), 1);
        EXPECT_LE(s.get("launch_month", n), 12);
        EXPECT_EQ(s.get("launch_open", n), 1);
        const tools::HubPrices p = tools::hub_sat_prices(n);
        EXPECT_EQ(s.get("sat_price", n), p.sat_price);
        EXPECT_EQ(s.get("sat_income", n), p.sat_income);
        EXPECT_EQ(s.get("sat_divisor", n), p.sat_divisor);
        EXPECT_EQ(s.get("sat_film", n), p.sat_film);
    }
    EXPECT_EQ(s.get("exp_price", 0), tools::kHubExpPrice);
    EXPECT_EQ(s.get("exp_row2", 0), tools::kHubExpRow2);
    EXPECT_EQ(s.get("rep_price", 0), tools::kHubRepPrice);
    EXPECT_EQ(s.get("rep_cost", 0), tools::kHubRepCost);
    // Level 0's station: five modules, the one STATION's row names in
    // service, then the unwritten entry and the end mark.
    for (int i = 0; i < tools::kHubStationParts; ++i) {
        EXPECT_EQ(s.get("modules", i), i == tools::hub_first_module(0) ? 1 : 0) << i;
        EXPECT_EQ(s.get("module_type", i), i) << i;
    }
    EXPECT_EQ(s.get("modules", tools::kHubStationParts), 0);
    EXPECT_EQ(s.get("modules", tools::kHubStationParts + 1), -1);
}

// FNV-1a (64 bits) of the control-centre screen of a new game, as looked
// at: the date, the income, the station's 20 and the capital in the
// panel, the six buttons, the pointer on the first.
constexpr const char* kCentrePngHash = "237e6c3f242b2404";
// Back from DVOX4: the capital refunded, the date three months on.
constexpr const char* kBackPngHash = "e6c86c973c8581c9";
// The file dialog's first picture, "ZOZORA" in its field.
constexpr const char* kDialogPngHash = "155aa9f3d7f4575f";
// The next one, "ORV3" in its field.
constexpr const char* kSecondDialogPngHash = "e78f735c6088f729";
// The loading bay opened by SYNTH N=2 M=5: "SATELLITE 5" in its panel.
constexpr const char* kSynthBayPngHash = "4e70b5fae450b40d";

// No PIM.PIM: a new game; the launch writes it and chains to DVOX4 with
// the chain's words; the same frames and state on a second run.
TEST_F(Dvox1, ANewGameLaunchedChainsToThePlayProgram) {
    const std::string script = std::string(kScreenUp) + "screenshot centre\n" + launch().substr(std::string(kScreenUp).size());
    pc_test::PcrunRun r = run("new", script);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (std::vector<std::string>{"exec DVOX1.EXE  VGA MOUSE NOSOUND LG_GB", "exec DVOX4.EXE  " + kChainWords,
                                        "exit DVOX4 0"}));
    expect_new_game_launched(written());
    const std::string png = file("new", "shots/centre.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kCentrePngHash);
    const std::string state = read_file(c_ + "/PIM.PIM"), frames = file("new", "frames.log");
    ASSERT_FALSE(frames.empty());
    fs::remove(c_ + "/PIM.PIM");
    pc_test::PcrunRun again = run("again", script);
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(read_file(c_ + "/PIM.PIM") == state);
    EXPECT_TRUE(file("again", "frames.log") == frames);
}

// HISTO or SYNTH alone start a new game too. SYNTH comes from an outside
// program, which leaves the 256-colour mode on: the loading bay opens at
// once, and its exit brings the control-centre screen.
TEST_F(Dvox1, HistoAndSynthAloneAreNewGames) {
    struct Case {
        const char* word;
        std::string before;
        const char* exe;
    } cases[] = {
        {"HISTO", "", "DVOX1.EXE"},
        {"SYNTH", "wait 4s\nmouse move 296 190\nwait 200ms\nmouse button left down\nwait 300ms\nmouse button left up\n",
         "OUTSIDE.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        fs::remove(c_ + "/PIM.PIM");
        pc_test::PcrunRun r =
            run(c.word, c.before + launch(), {c.word, "VGA", "MOUSE", "NOSOUND", "LG_GB"}, "at386", "15000", c.exe);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_GT(dvox4_at(r.exec_log), 0) << r.exec_log;
        expect_new_game_launched(written());
    }
}

// SYNTH with N=2 and M=5: the bay on the satellite catalogue at entry 5
// (FNV-1a of its PNG, as looked at), not the picture of entry 0. Every
// contract of the state closes within the catalogue's four months.
TEST_F(Dvox1, SynthOpensTheBayOnTheCatalogueEntry) {
    std::string shots[2];
    const char* entries[2] = {"M=5", "M=0"};
    for (int i = 0; i < 2; ++i) {
        tools::PimImage state = tools::pim_new_game();
        state.fill("launch_year", 2010);
        state.fill("launch_month", 3);
        pim(state.bytes);
        const std::string name = std::string("synth") + char('a' + i);
        pc_test::PcrunRun r = run(name, "wait 4s\nscreenshot bay\n", {"SYNTH", "N=2", entries[i], "VGA", "MOUSE", "NOSOUND", "LG_GB"},
                                  "at386", "1000", "OUTSIDE.EXE");
        EXPECT_EQ(r.status, 97) << r.out;  // still in the bay at the bound
        shots[i] = file(name, "shots/bay.png");
        ASSERT_FALSE(shots[i].empty());
    }
    EXPECT_EQ(pc_test::png_hash(shots[0]), kSynthBayPngHash);
    EXPECT_NE(pc_test::png_hash(shots[0]), pc_test::png_hash(shots[1]));
}

// A state back from a mission at level code 4 with energies 20, 30 and
// 40: the refund of 9000 and two months; after HISTO neither. The file is
// read and deleted (the launch writes it again).
TEST_F(Dvox1, AStateBackFromAMissionIsRefundedAndMovesTheCalendar) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        int32_t refund;
        int month;
    } cases[] = {
        {"back", {"VGA", "MOUSE", "NOSOUND", "LG_GB"}, 9000, 3},
        {"histo", {"HISTO", "VGA", "MOUSE", "NOSOUND", "LG_GB"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PimImage in = tools::pim_new_game(4);
        in.set("life_support", 0, 20);
        in.set("orbit_energy", 0, 30);
        in.set("approach_energy", 0, 40);
        in.set("capital", 0, 100000);
        in.set("launch_cost", 0, -900);
        in.fill("launch_year", 2013);  // no contract closes
        pim(in.bytes);
        pc_test::PcrunRun r = run(c.name, launch(), c.words);
        ASSERT_EQ(r.status, 0) << r.out;
        const tools::PimImage s = written();
        EXPECT_EQ(s.get("capital"), 100000 + c.refund - 9000);
        EXPECT_EQ(s.get("month"), c.month);
        EXPECT_EQ(s.get("year"), 2010);
        EXPECT_EQ(s.get("level"), 4);
        // Read, not made anew: the energies stay the mission's.
        EXPECT_EQ(s.get("life_support"), 20);
    }
}

// The launch by the left button plays the countdown, DEC1.SEQ and the
// DECOL film; the right button skips them all, unless Space is held at
// the click; Esc in DEC1.SEQ skips the film but not the blinds, which
// leave the window black.
TEST_F(Dvox1, TheTakeOffAndItsShortCuts) {
    struct Case {
        const char* name;
        std::string button, before, after;
        double from, to;  // seconds from the click to DVOX4
    } cases[] = {
        {"left", "left", "", "", 15, 28},
        {"right", "right", "", "", 0, 2},
        {"space", "right", "at 7s key down Space\n", "wait 1s\nkey up Space\n", 15, 28},
        {"esc", "left", "", "wait 10s\npress Esc\n", 8, 15},
    };
    double left = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(c_ + "/PIM.PIM");
        pc_test::PcrunRun r = run(c.name, launch(c.button, c.after, c.before));
        ASSERT_EQ(r.status, 0) << r.out;
        const double at = dvox4_at(r.exec_log) - 8;
        EXPECT_GE(at, c.from) << r.exec_log;
        EXPECT_LE(at, c.to) << r.exec_log;
        if (std::string(c.name) == "left") left = at;
        if (std::string(c.name) == "esc") {
            EXPECT_LT(at, left - 3);
        }
        expect_new_game_launched(written());
    }
    // The window after the blinds, with and without the film.
    const std::string png = file("left", "shots/after.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(file("esc", "shots/after.png")), pc_test::png_hash(png));
}

// The language of the flag chosen in the information menu goes to the
// play program in the chain's words (the stand-in ends at a key). The first visit shows the flags, the
// second opens the browser at once on its first page.
TEST_F(Dvox1, TheLanguageChosenGoesOnInTheChain) {
    const std::string hold = "wait 200ms\nmouse button left down\nwait 300ms\nmouse button left up\n";
    // The information button at (224, 186), the browser's exit at (280, 5).
    const std::string info = "mouse move 224 26\n" + hold + "wait 4s\n", leave = "mouse move 280 5\n" + hold + "wait 3s\n";
    struct Case {
        int flag;
        const char* word;
    } cases[] = {{3, "LG_IT"}, {5, "LG_FR"}, {1, "LG_DE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        fs::remove(c_ + "/PIM.PIM");
        const tools::HubFlagBox b = tools::hub_flag_box(c.flag);
        const std::string name = "flag" + std::to_string(c.flag);
        const std::string script = std::string(kScreenUp) + "screenshot centre\n" + info + "screenshot flags\n" +
                                   "mouse move " + std::to_string((b.x1 + b.x2) / 2) + " " +
                                   std::to_string((b.y1 + b.y2) / 2) + "\n" + hold + "wait 4s\nscreenshot browser\n" +
                                   leave + info + "screenshot again\n" + leave +
                                   "mouse move 288 20\nwait 200ms\nmouse button right down\nwait 300ms\n"
                                   "mouse button right up\nwait 3s\npress Space\n";
        pc_test::PcrunRun r = run(name, script);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> log = pc_test::exec_log_lines(r.exec_log);
        ASSERT_EQ(log.size(), 3u) << r.exec_log;
        EXPECT_EQ(log[1], std::string("exec DVOX4.EXE  EXTERN PIM VGA MOUSE NOSOUND ") + c.word + " NOBREAK");
        const std::string centre = pc_test::png_hash(file(name, "shots/centre.png")),
                          flags = pc_test::png_hash(file(name, "shots/flags.png")),
                          browser = pc_test::png_hash(file(name, "shots/browser.png"));
        EXPECT_NE(flags, centre);
        EXPECT_NE(browser, flags);
        EXPECT_EQ(pc_test::png_hash(file(name, "shots/again.png")), browser);
    }
}

// The AdLib's word brings the speaker's beside it in the chain.
TEST_F(Dvox1, TheAdlibsWordsReachThePlayProgram) {
    pc_test::PcrunRun r = run("adlib", launch(), {"VGA", "MOUSE", "ADLIB", "LG_GB"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> log = pc_test::exec_log_lines(r.exec_log);
    ASSERT_EQ(log.size(), 3u) << r.exec_log;
    EXPECT_EQ(log[1], "exec DVOX4.EXE  EXTERN PIM VGA MOUSE SOUND ADLIB  LG_GB NOBREAK");
}

// F1 on the control-centre screen: the game-over screen, no state file
// left, exit 1 and no chain.
TEST_F(Dvox1, F1EndsTheGame) {
    pim(tools::pim_new_game().bytes);
    pc_test::PcrunRun r = run("over", std::string(kScreenUp) + "screenshot centre\npress F1 for 600ms\nwait 4s\nscreenshot over\n",
                              {}, "at386", "60000");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(pim_left());
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (std::vector<std::string>{"exec DVOX1.EXE  VGA MOUSE NOSOUND LG_GB", "exit DVOX1 1"}));
    const std::string over = file("over", "shots/over.png");
    ASSERT_FALSE(over.empty());
    EXPECT_NE(pc_test::png_hash(over), pc_test::png_hash(file("over", "shots/centre.png")));
    // The explosion and the sunrise: many frames.
    const std::string frames = file("over", "frames.log");
    EXPECT_GT(std::count(frames.begin(), frames.end(), '\n'), 200);
}

// No mouse driver: the four lines on the text screen and exit 1, without
// the game-over screen (which would delete the state file).
TEST_F(Dvox1, WithoutAMouseTheRequirementsAndExitOne) {
    pim(tools::pim_new_game().bytes);
    pc_test::PcrunRun r = run("nomouse", "wait text \"640 kO de RAM\" timeout 10s\n", {}, "nomouse");
    EXPECT_EQ(r.status, 1) << r.out;
    for (const char* l : {"Pour utiliser ce programme, il vous faut", "  --> Une carte VGA",
                          "  --> Une souris Microsoft ou compatible", "  --> 640 kO de RAM"})
        EXPECT_NE(r.screen.find(l), std::string::npos) << l;
    EXPECT_TRUE(pim_left());
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (std::vector<std::string>{"exec DVOX1.EXE  VGA MOUSE NOSOUND LG_GB", "exit DVOX1 1"}));
}

// The chain with the play program itself: a new game launched by the
// right button (no films), DVOX4's orbit screen and its return to Earth,
// the control centre again with the energies refunded and the calendar
// moved on (its screen by PNG hash, as looked at), then the file dialog:
// "ZOZORA" first, a save as ORV3 (the state whole on drive C), "ORV3" the
// next time, and quit: the game-over screen, no state file, exit 1.
TEST_F(Dvox1, ThroughThePlayProgramAndBackThenQuit) {
    std::string error;
    ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX4.EXE", "DVOX4", &error)) << error;
    // The file button at (224, 172); the dialog's buttons at x 150.
    const std::string file_button = "mouse move 224 12\nmouse button left down\nwait 300ms\nmouse button left up\nwait 4s\n";
    auto dialog_click = [](int y) {
        return "mouse move 150 " + std::to_string(y) + "\nwait 200ms\nmouse button left down\nwait 300ms\nmouse button left up\nwait 700ms\n";
    };
    const std::string script = std::string(kScreenUp) +
                               "mouse move 288 20\nmouse button right down\nwait 300ms\nmouse button right up\n"
                               // DVOX4: the orbit screen, its return button, YES by the right button.
                               "wait pixel 72 176 6 timeout 20s\nwait 1500ms\nscreenshot orbit\nmouse move 79 180\n"
                               "mouse button left down\nwait 300ms\nmouse button left up\nwait 3s\nmouse move 224 192\n"
                               "mouse button right down\nwait 300ms\nmouse button right up\n"
                               // The control centre again; the file dialog: save as ORV3, the
                               // dialog again, then quit.
                               "wait 8s\nscreenshot back\n" +
                               file_button + "screenshot dialog\n" + dialog_click(83) + "type \"ORV3\\n\"\nwait 1s\n" +
                               file_button + "screenshot second\n" + dialog_click(100) + "wait 3s\nscreenshot over\n";
    pc_test::PcrunRun r = run("chain", script, {}, "at386", "60000");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (std::vector<std::string>{"exec DVOX1.EXE  VGA MOUSE NOSOUND LG_GB", "exec DVOX4.EXE  " + kChainWords,
                                        "exec DVOX1.EXE  " + kChainWords, "exit DVOX1 1"}));
    EXPECT_FALSE(pim_left());
    EXPECT_EQ(pc_test::png_hash(file("chain", "shots/back.png")), kBackPngHash);
    EXPECT_EQ(pc_test::png_hash(file("chain", "shots/dialog.png")), kDialogPngHash);
    // The saved game: the whole state as it came back, refunded.
    const std::string saved = read_file(c_ + "/ORV3.INF");
    ASSERT_EQ(saved.size(), tools::kPimSize);
    tools::PimImage s;
    s.bytes.assign(saved.begin(), saved.end());
    EXPECT_EQ(s.get("capital"), 200000);
    EXPECT_EQ(s.get("month"), 4);
    EXPECT_EQ(s.get("orbit_of", 24), 4);
    // The next dialog offers the name saved under.
    EXPECT_EQ(pc_test::png_hash(file("chain", "shots/second.png")), kSecondDialogPngHash);
}

// The state file is deleted once read: the control centre still on its
// screen when the run is stopped, no PIM.PIM on the drive.
TEST_F(Dvox1, TheStateFileIsDeletedOnceRead) {
    pim(tools::pim_new_game().bytes);
    pc_test::PcrunRun r = run("read", std::string(kScreenUp) + "screenshot centre\n", {}, "at386", "500");
    EXPECT_EQ(r.status, 97) << r.out;
    EXPECT_FALSE(file("read", "shots/centre.png").empty());
    EXPECT_FALSE(pim_left());
}

}  // namespace
