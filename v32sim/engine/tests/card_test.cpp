// The video test card under pcrun: the program starts the video from the
// build's vmcode.ovl and draws through the driver's slots, the script
// takes a screenshot and presses Esc; the PNG is the expected picture, the
// frame hash log is the same on two runs and its last 320 x 200 frame the
// expected one.
#include "card_hashes.h"
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;

class V32Card : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/v32_card.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/V32CARD.EXE", "v32test_card", &error)) << error;
        fs::copy_file(V32_VMCODE, dir_ + "/c/vmcode.ovl");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    int run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 500ms\nscreenshot card\npress Esc\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
             files.dir + "/frames.log", "--run-bound", "5000", "V32CARD.EXE"},
            files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(V32Card, TheCardIsDrawnTheSameOnEveryRun) {
    ASSERT_EQ(run("one"), 0);
    ASSERT_EQ(run("two"), 0);
    const std::string png = read_file(dir_ + "/one/shots/card.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(png_hash(png), kV32CardPngHash) << "the picture: " << dir_ << "/one/shots/card.png";
    EXPECT_EQ(read_file(dir_ + "/two/shots/card.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
    std::istringstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find(" 320x200 ") != std::string::npos) last = line;
    ASSERT_FALSE(last.empty()) << log;
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), kV32CardFrameHash);
}

}  // namespace
