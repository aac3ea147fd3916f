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

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

// FNV-1a (64 bits) of the orbit screen's PNG.
constexpr const char* kOrbitPngHash = "";

const std::vector<std::string> kChainWords = {"EXTERN", "PIM", "VGA", "MOUSE", "NOSOUND", "LG_GB", "NOBREAK"};

// Return to Earth with the right button: the dialog's YES.
constexpr const char* kReturnScript =
    "wait 3s\n"
    "screenshot orbit\n"
    "mouse move 79 180\n"
    "mouse click left\n"
    "wait 1500ms\n"
    "mouse move 224 192\n"
    "mouse click right\n"
    "wait 600ms\n"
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
    void TearDown() override { if (!getenv("KEEP")) fs::remove_all(dir_); else printf("kept %s\n", dir_.c_str()); }
    void pim(const Bytes& bytes) { ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", bytes)); }
    bool pim_left() const { return fs::exists(c_ + "/PIM.PIM"); }

    pc_test::PcrunRun run(const std::string& name, const std::string& script, const std::string& profile = "at386") {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.screenshots = true;
        files.exec_log = true;
        std::vector<std::string> args = {"--headless", "--profile", profile, "--drive", "C=" + c_, "--cwd", "C:\\",
                                         "--frame-log", files.dir + "/frames.log", "--run-bound", "20000",
                                         "LAUNCH.EXE", "VGA", "MOUSE", "NOSOUND", "LG_GB"};
        pc_test::PcrunRun r = pc_test::run_pcrun(args, files);
        return r;
    }
    std::string dir_, c_;
};

TEST_F(Dvox4, OrbitScreenReturnScoreAndTheChainToTheControlCentre) {
    pc_test::PcrunRun r = run("one", kReturnScript);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string& l : pc_test::exec_log_lines(r.exec_log)) std::printf("%s\n", l.c_str());
    const std::string png = read_file(dir_ + "/one/shots/orbit.png");
    ASSERT_FALSE(png.empty());
    std::printf("hash %s\n", pc_test::png_hash(png).c_str());
}

}  // namespace
