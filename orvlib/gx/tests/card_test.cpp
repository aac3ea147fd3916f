// The test card under pcrun: the program draws it into the screen surface,
// the script takes a screenshot and presses Esc; the PNG is the expected
// picture, the frame hash log is the same on two runs and its last frame
// is the expected one.
#include "card_hashes.h"
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

class GxCard : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvlib_card.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/GXCARD.EXE", "gxtest_card", &error)) << error;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One run in its own folder (the screenshots in name/shots, the frame
    // log in name/frames.log); pcrun's status.
    int run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 500ms\nscreenshot card\npress Esc\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
             files.dir + "/frames.log", "--run-bound", "5000", "GXCARD.EXE", "sound"},
            files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(GxCard, TheCardIsDrawnTheSameOnEveryRun) {
    ASSERT_EQ(run("one"), 0);
    ASSERT_EQ(run("two"), 0);
    const std::string png = read_file(dir_ + "/one/shots/card.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kCardPngHash);
    EXPECT_EQ(read_file(dir_ + "/two/shots/card.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
    // The last frame (number, time, size, hash) shows the card.
    std::istringstream in(log);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), kCardFrameHash);
    EXPECT_NE(last.find(" 320x200 "), std::string::npos) << last;
}

}  // namespace
