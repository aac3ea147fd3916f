// The station's screens test program under pcrun: the fonts and the text
// file written by our builders, a screenshot of the page, the message box
// and the date, then the banner, which only the script's second key ends.
// The PNG is the expected picture and the frame log the same on two runs.
#include "pc/testing/pcrun_runner.h"
#include "pc/video/font.h"
#include "tools/machine/link_file.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/str_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

// FNV-1a (64 bits) of the screenshot's PNG.
constexpr const char* kScreensPngHash = "ffa3945d53993acd";

// Characters 32..127 of the layer's 8 x 8 font, HEIGHT rows of each; the
// bold one doubles every stroke one pixel to the right.
Bytes font(int height, bool bold) {
    Bytes glyphs;
    for (int c = 32; c < 128; ++c)
        for (int r = 0; r < height; ++r) {
            const uint8_t row = pc::kFont8x8[0][c][r];
            glyphs.push_back(bold ? uint8_t(row | row >> 1) : row);
        }
    return tools::build_let(8, uint8_t(height), 32, 127, glyphs);
}

Bytes text_file() {
    using tools::str_section;
    return tools::str_file({
        str_section(0, "PAGE", -1,
                    "#JSTATION TEST PAGE\n"
                    "\n"
                    "#C2Capital:#T120 &A\n"
                    "#C5Negative:#T120 &B\n"
                    "#F1#CFsmall font, #BE#C0#M0opaque#M1#CF and back\n"
                    "#F0#RRIGHT\n"
                    "#> C: 2 L: 200 60 260 60 260 90 B: 180 56 270 94 R: 190 80 196 86 #\n"
                    "A long line of text that wraps at the window's right edge on its own.\n"),
        str_section(0, "RANK", -1, "#CFRank:\n"),
        str_section(0, "MSG_", 3, "Shuttle docked\n"),
    });
}

class StationScreens : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_screens.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const fs::path c = dir_ + "/c";
        fs::create_directories(c);
        std::string error;
        ASSERT_TRUE(tools::write_link_file((c / "STNTEST.EXE").string(), "stntest_screens", &error)) << error;
        ASSERT_TRUE(tools::write_file((c / "MINIFNT.LET").string(), font(8, false)));
        ASSERT_TRUE(tools::write_file((c / "MICRONB.LET").string(), font(8, true)));
        ASSERT_TRUE(tools::write_file((c / "MICROFNT.LET").string(), font(6, false)));
        ASSERT_TRUE(tools::write_file((c / "STNTEST.STR").string(), text_file()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One run in its own folder on a machine profile; pcrun's status.
    int run(const std::string& name, const std::string& profile = "at386") {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 500ms\nscreenshot screens\npress Space\nwait 2s\nscreenshot banner\npress Space\n";
        files.screenshots = true;
        fs::remove(dir_ + "/c/BANNER.TXT");
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--profile", profile, "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log", files.dir + "/frames.log",
             "--run-bound", "10000", "STNTEST.EXE", "sound"},
            files);
        out_ = r.out;
        banner_ = read_file(dir_ + "/c/BANNER.TXT");
        return r.status;
    }
    std::string dir_, banner_, out_;
};

TEST_F(StationScreens, PageBoxDateAndABannerThatTheKeyEnds) {
    ASSERT_EQ(run("one"), 0) << out_;
    EXPECT_EQ(banner_, "banner ended rank=3 date=17050924112012\r\n");
    ASSERT_EQ(run("two"), 0) << out_;
    const std::string png = read_file(dir_ + "/one/shots/screens.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kScreensPngHash);
    EXPECT_EQ(read_file(dir_ + "/two/shots/screens.png"), png);
    // The banner was running when the second key came.
    EXPECT_NE(read_file(dir_ + "/one/shots/banner.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
}

// The same screens on a slow machine; none without a mouse driver, where
// the program ends as its callers do.
TEST_F(StationScreens, OnEachMachine) {
    ASSERT_EQ(run("slow", "slow"), 0) << out_;
    EXPECT_EQ(banner_, "banner ended rank=3 date=17050924112012\r\n");
    ASSERT_EQ(run("nomouse", "nomouse"), 1) << out_;
    EXPECT_EQ(banner_, "");
}

}  // namespace
