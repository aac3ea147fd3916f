// The widgets test program under pcrun: the picture, the sheet, the list
// box's sprites and the font written by our builders; a script that waits
// for the box, moves the selection with the arrows and PgDn, edits the
// name and takes a screenshot before Enter. The PNG is the expected
// picture, the frame log the same on two runs, the name chosen on the text
// screen afterwards.
#include "pc/testing/pcrun_runner.h"
#include "pc/video/font.h"
#include "tools/machine/link_file.h"
#include "tools/orv/orv_formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

// FNV-1a (64 bits) of the screenshot's PNG.
constexpr const char* kWidgetsPngHash = "e67dbcffe1328997";

// Characters 32..127 of the layer's 8 x 8 font.
Bytes font() {
    Bytes glyphs;
    for (int c = 32; c < 128; ++c)
        for (int r = 0; r < 8; ++r) glyphs.push_back(pc::kFont8x8[0][c][r]);
    return tools::build_let(8, 8, 32, 127, glyphs);
}

// A 320-wide picture of rows, each pixel by f(x, y).
Bytes picture(int rows, const std::function<uint8_t(int, int)>& f) {
    Bytes pixels(size_t(320) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 320; ++x) pixels[size_t(y) * 320 + x] = f(x, y);
    return tools::encode_cmp(pixels);
}

bool in(int x, int y, int x1, int y1, int x2, int y2) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }

// LISTMGR: the box's upper part (128 x 59) and lower part (128 x 52) side
// by side on one sheet row, then the two pressed arrows.
uint8_t listmgr(int x, int y) {
    if (x < 128) {
        // The upper part rows 0..58, the lower one below it (box rows 59..110).
        const int by = y;
        if (x == 0 || x == 127 || by == 0 || by == 110) return 15;
        if (in(x, by, 4, 4, 115, 91)) return 1;               // the list's lines
        if (in(x, by, 117, 2, 127, 12) || in(x, by, 117, 81, 127, 91)) return (x + by) % 2 ? 7 : 15;  // the arrows
        if (in(x, by, 6, 97, 123, 109)) return in(x, by, 7, 98, 122, 108) ? 1 : 15;  // the name field
        return 7;
    }
    if (x < 139 && y < 11) return 14;  // the pressed down arrow
    if (x >= 140 && x < 151 && y < 11) return 12;  // the pressed up arrow
    return 0;
}

// FLAGS: a flag 40 x 24 with a transparent notch, and a plain block.
uint8_t flags(int x, int y) {
    if (x < 40 && y < 24) return (x > 28 && y > 6 && y < 18) ? 0 : y < 8 ? 4 : y < 16 ? 15 : 1;
    if (x >= 40 && x < 56 && y < 16) return uint8_t(2 + (x + y) % 3);
    return 0;
}

// The control room's picture: bands of colour with a console below.
uint8_t room(int x, int y) {
    if (y > 176) return 8;
    if (in(x, y, 4, 6, 160, 24)) return 0;
    return uint8_t(y < 60 ? 9 : y < 120 ? 3 : 11) ^ uint8_t((x / 40 + y / 50) & 1);
}

class Widgets : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_widgets.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const fs::path c = dir_ + "/c";
        fs::create_directories(c);
        std::string error;
        ASSERT_TRUE(tools::write_link_file((c / "HUBTEST.EXE").string(), "hubtest_widgets", &error)) << error;
        ASSERT_TRUE(tools::write_file((c / "MINIFNT.LET").string(), font()));
        ASSERT_TRUE(tools::write_file((c / "LISTMGR.RXY").string(),
                                      tools::build_rxy({{0, 127, 0, 58}, {0, 127, 59, 110}, {128, 138, 0, 10}, {140, 150, 0, 10}})));
        ASSERT_TRUE(tools::write_file((c / "LISTMGR.CMP").string(), picture(111, listmgr)));
        ASSERT_TRUE(tools::write_file((c / "FLAGS.RXY").string(), tools::build_rxy({{40, 55, 0, 15}, {0, 39, 0, 23}})));
        ASSERT_TRUE(tools::write_file((c / "FLAGS.CMP").string(), picture(24, flags)));
        ASSERT_TRUE(tools::write_file((c / "HUBTEST.CMP").string(), picture(200, room)));
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& name, const std::string& profile = "at386", bool scripted = true) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script =
            "wait pixel 290 60 94 timeout 10s\n"  // the selection bar: the list is up
            "wait 100ms\n"
            "press Down\npress Down\npress PgDn\npress Up\n"
            "press Right\npress Backspace\ntype \"b\"\n"
            "wait 300ms\n"
            "screenshot widgets\n"
            "press Enter\n";
        if (!scripted) files.script.clear();
        files.screenshots = true;
        files.text_capture = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--profile", profile, "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
             files.dir + "/frames.log", "--run-bound", "10000", "HUBTEST.EXE", "sound"},
            files);
        out_ = r.out;
        screen_ = r.screen;
        return r.status;
    }
    std::string dir_, out_, screen_;
};

TEST_F(Widgets, TheDialogsLookAndTheNameChosen) {
    ASSERT_EQ(run("one"), 0) << out_;
    EXPECT_NE(screen_.find("CHOSEN SAVE1B LINE 9"), std::string::npos) << screen_;
    ASSERT_EQ(run("two"), 0) << out_;
    const std::string png = read_file(dir_ + "/one/shots/widgets.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kWidgetsPngHash);
    EXPECT_EQ(read_file(dir_ + "/two/shots/widgets.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
}

TEST_F(Widgets, NothingWithoutAMouseDriver) { EXPECT_EQ(run("nomouse", "nomouse", false), 1) << out_; }

}  // namespace
