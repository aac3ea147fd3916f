// DVOX4 under pcrun, started as the control centre's chain starts it
// (EXTERN PIM VGA MOUSE NOSOUND LG_GB NOBREAK) beside a new game from the
// state builder and the play data of our own: the orbit screen, the return
// to Earth, the score, the state written and the chain to DVOX1 (a
// stand-in that ends with 0); the game over by F1; a missing or short
// state file.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/pim_builder.h"
#include "tools/orv/play_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

// FNV-1a (64 bits) of the orbit screen's PNG.
constexpr const char* kOrbitPngHash = "82594baad6ff0b9b";

// Return to Earth with the right button: the dialog's YES.
// The orbit screen is up once its return button shows and its first frame
// is composed. The buttons are held a while: a slow machine polls the
// mouse between the frame's blits.
constexpr const char* kReturnScript =
    "wait pixel 72 176 6 timeout 20s\n"
    "wait 1500ms\n"
    "screenshot orbit\n"
    "mouse move 79 180\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 3s\n"
    "mouse move 224 192\n"
    "mouse button right down\n"
    "wait 300ms\n"
    "mouse button right up\n"
    "wait 1200ms\n"
    "screenshot score\n";

class Dvox4 : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_dvox4.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        c_ = dir_ + "/c";
        fs::create_directories(c_);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX4.EXE", "DVOX4", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX1.EXE", "play_launch", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/LAUNCH.EXE", "play_launch", &error)) << error;
        for (const tools::PlayFile& f : tools::play_disc_files())
            ASSERT_TRUE(tools::write_file(c_ + "/" + f.name, f.data));
        pim(tools::pim_new_game().bytes);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void pim(const Bytes& bytes) { ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", bytes)); }
    bool pim_left() const { return fs::exists(c_ + "/PIM.PIM"); }

    pc_test::PcrunRun run(const std::string& name, const std::string& script, const std::string& profile = "at386",
                          const std::string& bound = "20000") {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.screenshots = true;
        files.exec_log = true;
        std::vector<std::string> args = {"--headless", "--profile", profile, "--drive", "C=" + c_, "--cwd", "C:\\",
                                         "--frame-log", files.dir + "/frames.log", "--run-bound", bound,
                                         "LAUNCH.EXE", "VGA", "MOUSE", "NOSOUND", "LG_GB"};
        return pc_test::run_pcrun(args, files);
    }
    std::string dir_, c_;
};

// The chain as the exec log shows it: the launch, DVOX4 with the chain's
// words, and DVOX1 with the same words at the end.
const std::vector<std::string> kChainLog = {
    "exec LAUNCH.EXE  VGA MOUSE NOSOUND LG_GB",
    "exec DVOX4.EXE  EXTERN PIM VGA MOUSE NOSOUND LG_GB NOBREAK",
    "exec DVOX1.EXE  EXTERN PIM VGA MOUSE NOSOUND LG_GB NOBREAK",
    "exit DVOX1 0",
};

// The state DVOX4 wrote: all of it, the steps cleared, the clock moved on,
// the station at home with its kind.
void expect_written_state(const std::string& path) {
    const std::string bytes = read_file(path);
    ASSERT_EQ(bytes.size(), tools::kPimSize);
    tools::PimImage image;
    image.bytes.assign(bytes.begin(), bytes.end());
    for (int i = 0; i < 25; ++i) EXPECT_EQ(image.get("orbit_step", i), 0) << i;
    EXPECT_EQ(image.get("orbit_of", 24), 4);
    EXPECT_EQ(image.get("orbit_pos", 24), 0);
    EXPECT_EQ(image.get("orbit_objects.kind", 24), 5);
    EXPECT_EQ(image.get("orbit_objects.kind", 1), 4);  // a module in service
    EXPECT_NE(image.text("date_text"), tools::pim_new_game().text("date_text"));
    EXPECT_EQ(image.get("capital"), 200000);
    EXPECT_EQ(image.get("best_rank"), 0);
}

TEST_F(Dvox4, OrbitScreenReturnScoreAndTheChainToTheControlCentre) {
    pc_test::PcrunRun r = run("one", kReturnScript);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log), kChainLog);
    expect_written_state(c_ + "/PIM.PIM");
    // Only the words that are not option words reach DVOX1's entry.
    EXPECT_EQ(read_file(c_ + "/LAUNCH.TXT"), "PIM NOBREAK started=1\r\n");
    const std::string png = read_file(dir_ + "/one/shots/orbit.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kOrbitPngHash);
    // The score screen was up when the second shot was taken.
    EXPECT_NE(read_file(dir_ + "/one/shots/score.png"), png);
    pim(tools::pim_new_game().bytes);
    pc_test::PcrunRun again = run("two", kReturnScript);
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file(dir_ + "/two/shots/orbit.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
}

// Y confirms with the landing: flown by nobody, it comes down with the
// gear up and fails, which costs 10,000, the energies and life support;
// the mission ends the same way after it.
TEST_F(Dvox4, TheYKeyReturnsToEarthToo) {
    pc_test::PcrunRun r = run("y", "wait pixel 72 176 6 timeout 20s\nwait 1500ms\nmouse move 79 180\nmouse button left down\n"
                                   "wait 300ms\nmouse button left up\n"
                                   "wait 3s\npress Y for 300ms\n",
                              "at386", "90000");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log), kChainLog);
    const std::string bytes = read_file(c_ + "/PIM.PIM");
    ASSERT_EQ(bytes.size(), tools::kPimSize);
    tools::PimImage image;
    image.bytes.assign(bytes.begin(), bytes.end());
    EXPECT_EQ(image.get("capital"), 190000);
    EXPECT_EQ(image.get("approach_energy") | image.get("orbit_energy") | image.get("life_support"), 0);
    EXPECT_EQ(image.get("orbit_of", 24), 4);
}

// On the slow machine and the one without AdLib the same road.
TEST_F(Dvox4, OnTheSlowAndTheNoAdlibMachines) {
    for (const char* profile : {"slow", "noadlib"}) {
        SCOPED_TRACE(profile);
        pim(tools::pim_new_game().bytes);
        pc_test::PcrunRun r = run(profile, kReturnScript, profile);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(pc_test::exec_log_lines(r.exec_log), kChainLog);
        expect_written_state(c_ + "/PIM.PIM");
        EXPECT_FALSE(read_file(dir_ + "/" + profile + "/shots/orbit.png").empty());
    }
}

// F1 on the orbit screen: the game-over screen, no state left, exit 1 and
// no chain.
TEST_F(Dvox4, GameOverByF1) {
    pc_test::PcrunRun r = run("over",
                              "wait pixel 72 176 6 timeout 20s\nwait 1500ms\nscreenshot orbit\npress F1 for 600ms\n"
                              "wait 4s\nscreenshot over\n",
                              "at386", "60000");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(pim_left());
    const std::vector<std::string> log = pc_test::exec_log_lines(r.exec_log);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "exit DVOX4 1");
    const std::string orbit = read_file(dir_ + "/over/shots/orbit.png");
    const std::string over = read_file(dir_ + "/over/shots/over.png");
    ASSERT_FALSE(over.empty());
    EXPECT_NE(over, orbit);
    // The explosion and the sunrise: many frames after the orbit screen's.
    const std::string frames = read_file(dir_ + "/over/frames.log");
    EXPECT_GT(std::count(frames.begin(), frames.end(), '\n'), 200);
}

// No state file, or one a byte short: fatal -38 (exit 218) and no
// PIM.PIM left behind.
TEST_F(Dvox4, AMissingOrShortStateFileIsFatal) {
    for (size_t size : {size_t(0), size_t(1975)}) {
        SCOPED_TRACE(size);
        if (size)
            pim(tools::pim_new_game().sized(size));
        else
            fs::remove(c_ + "/PIM.PIM");
        pc_test::PcrunRun r = run("bad" + std::to_string(size), "wait 2s\npress Tab\n");
        EXPECT_EQ(r.status, 218) << r.out;
        EXPECT_FALSE(pim_left());
    }
}

}  // namespace
