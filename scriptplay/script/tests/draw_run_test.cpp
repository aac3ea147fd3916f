// The drawing test program under pcrun, headless, on the 320 x 200 screen
// in 256 colours: a script that draws with every drawing command, a
// resource picture, a banded slot copied back, a value printed with F1, a
// palette, a cycling range over some frames and the wave. The screenshot
// is the expected picture (looked at once: run with SPTEST_KEEP_DRAW set
// to keep it as /tmp/sp_draw.png), and the frame hash log is the same on
// two runs.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/script_font_writer.h"
#include "tools/scriptplay/tot_assembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;

const char* const kDrawScript =
    "name DRAW\n"
    "header vars=100\n"
    "main start\n"
    "res pixels 0123456789ABCDEF 1111111111111111 2222222222222222 3333333333333333 FEDCBA9876543210\n"
    "res pattern 768\n"
    "start:\n"
    "block {\n"
    "palette 5 word 1\n"
    "assign v:20 = 1234\n"
    "op D3 word 21 ; 0 ; 0 ; 320 ; 200 ; 20\n"
    "op D3 word 21 ; 10 ; 120 ; 60 ; 40 ; 24\n"
    "op E4 word 21 ; 5 ; 5 ; 15\n"
    "op D4 word 21 ; 10 ; 10 ; 100 ; 60 ; 2\n"
    "op D4 word 21 ; 10 ; 70 ; 100 ; 70 ; 3\n"
    "op D6 word 101 ; 160 ; 100 ; 40 ; 3\n"
    "op A0 word 0 ; 200 ; 20 ; word 0\n"
    "op A0 word 0 ; 200 ; 30 ; word 1\n"
    "op E6 word 2 ; word 320 ; word 400 ; word 0\n"
    "op D3 word 2 ; 0 ; 190 ; 100 ; 30 ; 5\n"
    "op D6 word 2 ; 50 ; 205 ; 12 ; 6\n"
    "op D2 word 2 ; word 21 ; 0 ; 190 ; 100 ; 30 ; 200 ; 150 ; word 0\n"
    "op E7 word 2\n"
    "print 10 ; 180 ; 16 ; 15 ; 0 ; \"V=\" @v:20\n"
    "op F7 word 1 ; 16 ; 31\n"
    "op C7 20\n"
    "while v:21 < 10 {\n"
    "cmd C8\n"
    "assign v:21 = v:21 + 1\n"
    "}\n"
    "op E5 word 100 ; word 0\n"
    "}\n";

class DrawRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sptest_draw.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/DRAW.EXE", "sptest_draw", &error)) << error;
        ASSERT_TRUE(tools::write_gdr_files(dir_ + "/c"));
        tools::TotFiles f;
        ASSERT_TRUE(tools::assemble_tot(kDrawScript, &f, &error)) << error;
        ASSERT_TRUE(tools::write_file(dir_ + "/c/DRAW.TOT", f.tot));
        // Glyphs that show their code's bits.
        tools::LetFont font;
        font.width = 8;
        font.height = 8;
        font.first = 32;
        for (int c = 32; c < 91; ++c) {
            tools::GlyphRows rows(8, "........");
            std::string bits;
            for (int b = 7; b >= 0; --b) bits += (c >> b) & 1 ? '#' : '.';
            for (int r = 1; r < 7; ++r) rows[size_t(r)] = bits;
            font.glyphs.push_back(rows);
        }
        ASSERT_TRUE(tools::write_file(dir_ + "/c/DRAW.LET", tools::build_let(font)));
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 3s\nscreenshot draw\npress Space\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun({"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\",
                                                  "--frame-log", files.dir + "/frames.log", "--run-bound", "5000",
                                                  "DRAW.EXE"},
                                                 files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(DrawRun, EveryOperationAPaletteCyclingAndTheWave) {
    ASSERT_EQ(run("one"), 0);
    ASSERT_EQ(run("two"), 0);
    const std::string png = read_file(dir_ + "/one/shots/draw.png");
    ASSERT_FALSE(png.empty());
    if (getenv("SPTEST_KEEP_DRAW"))
        fs::copy_file(dir_ + "/one/shots/draw.png", "/tmp/sp_draw.png", fs::copy_options::overwrite_existing);
    EXPECT_EQ(png_hash(png), "4baf8b123a7282b9");
    EXPECT_EQ(read_file(dir_ + "/two/shots/draw.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
    EXPECT_NE(log.find(" 320x200 "), std::string::npos);
}

}  // namespace
