// The simulation's programs in one chain from the installed disc: the
// installer copies title 4 of the sample disc to drive C, then GO.EXE there
// under one script runs go, the control centre DVOX1 (a new game, a
// contract taken in the loading bay, the launch), the play program DVOX4
// (its return to Earth), DVOX1 again (the refund and the calendar moved on)
// and the file dialog's quit: the exec log, the exit code after the
// game-over screen, a screen of each program by its PNG hash, and the same
// frames on a second run.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/sample_disc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

const std::string kHold = "wait 200ms\nmouse button left down\nwait 300ms\nmouse button left up\n";
const std::string kRight = "wait 200ms\nmouse button right down\nwait 300ms\nmouse button right up\n";
std::string at(int x, int y) { return "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

// go's logo page; the control centre once its panel's colour shows (after
// LASER2, whose corner is not that colour); the loading bay by its button
// (the pointer's rows in the button strip count from the strip's top), the
// satellite catalogue, a contract taken and put in the hold, the catalogue
// closed, the bay left; the launch by the right button (no films); DVOX4's
// orbit screen, its return button and YES by the right button; the
// control centre again; the file button and the dialog's quit.
const std::string kScript =
    "wait pixel 204 70 9 timeout 90s\nwait 2500ms\nscreenshot go\nwait pixel 160 100 200 timeout 60s\n"
    "wait pixel 5 5 8 timeout 40s\nwait 1s\nscreenshot centre\n" +
    at(32, 20) + kHold + "wait 3s\n" + at(250, 120) + kHold + "wait 2s\n" + at(90, 146) + kHold + "wait 1s\n" +
    at(50, 100) + kHold + "wait 1s\n" + at(90, 170) + kHold + "wait 1s\nscreenshot bay\n" + at(296, 190) + kHold +
    "wait 3s\n" + at(288, 20) + kRight + "wait pixel 72 176 6 timeout 30s\nwait 1500ms\nscreenshot orbit\n" +
    at(79, 180) + kHold + "wait 3s\n" + at(224, 192) + kRight +
    "wait pixel 5 5 8 timeout 40s\nwait 1s\nscreenshot back\n" + at(224, 12) + kHold + "wait 4s\n" + at(150, 100) +
    kHold + "wait 3s\nscreenshot over\n";

// FNV-1a (64 bits) of the screenshots' PNG files, as looked at: go's logo
// page; the control centre's new game (1/1/2010, capital 200000); the bay
// with the contract's satellite in the hold and the launch's -15000;
// DVOX4's orbit screen with it; the control centre back (1/4/2010,
// capital 200000 again); the game-over screen's landscape. The two control
// centre screens are the ones its own tests see on its test drive.
struct Shot {
    const char* name;
    const char* hash;
};
constexpr Shot kShots[] = {{"go", "62b169e4c7e6cd30"},    {"centre", "237e6c3f242b2404"}, {"bay", "848e73441a81794c"},
                           {"orbit", "82594baad6ff0b9b"}, {"back", "e6c86c973c8581c9"},   {"over", "a453c81babf7771f"}};

class OrvChain : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_chain.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string error;
        ASSERT_TRUE(tools::write_sample_disc(dir_ + "/disc", &error)) << error;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A fresh drive C with title 4 installed by the installer.
    void install() {
        fs::remove_all(dir_ + "/c");
        fs::create_directories(dir_ + "/c");
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/install";
        fs::create_directories(files.dir);
        files.script = "wait text \"Que voulez-vous\"\ntype \"4\"\nwait text \"Taper la touche\"\ntype \"c\"\n"
                       "wait text \"Taper GO\"\npress Enter\n";
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "D=" + dir_ + "/disc,ro", "--drive", "C=" + dir_ + "/c", "--cwd", "D:\\",
             "INSTALL.EXE"},
            files);
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(fs::exists(dir_ + "/c/BRISOLT/ORV/GO.EXE"));
    }
    pc_test::PcrunRun go(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = kScript;
        files.screenshots = true;
        files.exec_log = true;
        return pc_test::run_pcrun({"--headless", "--drive", "D=" + dir_ + "/disc,ro", "--drive", "C=" + dir_ + "/c",
                                   "--cwd", "C:\\BRISOLT\\ORV", "--frame-log", files.dir + "/frames.log",
                                   "--run-bound", "60000", "C:\\BRISOLT\\ORV\\GO.EXE", "ADLIB"},
                                  files);
    }
    std::string dir_;
};

TEST_F(OrvChain, GoIntoTheControlCentreTheMissionAndBackToTheGamesEnd) {
    std::string frames[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        install();
        const std::string name = "run" + std::to_string(run);
        pc_test::PcrunRun r = go(name);
        EXPECT_EQ(r.status, 1) << r.out;
        const std::string words = "EXTERN PIM VGA MOUSE SOUND ADLIB  LG_GB NOBREAK";
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
                  (std::vector<std::string>{"exec C:\\BRISOLT\\ORV\\GO.EXE  ADLIB", "exec DVOX1.EXE  " + words,
                                            "exec DVOX4.EXE  " + words, "exec DVOX1.EXE  " + words,
                                            "exit DVOX1 1"}));
        // The game over leaves no state file behind.
        EXPECT_FALSE(fs::exists(dir_ + "/c/BRISOLT/ORV/PIM.PIM"));
        for (const Shot& s : kShots) {
            const std::string png = read_file(dir_ + "/" + name + "/shots/" + s.name + ".png");
            ASSERT_FALSE(png.empty()) << s.name;
            EXPECT_EQ(pc_test::png_hash(png), s.hash) << s.name;
        }
        frames[run] = read_file(dir_ + "/" + name + "/frames.log");
        ASSERT_FALSE(frames[run].empty());
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "the frames differ between two runs";
}

}  // namespace
