// The video layer's test card under pcrun in codes 19 and 20 and on the
// player's 640 x 400 screen, and a 256-colour picture with its palette in
// codes 19 and 20: the program draws it, the script takes a screenshot and
// presses a key; the PNG is the expected picture, the frame hash log is
// the same on two runs. The hashes change when the card or the drawing
// changes: look at the new picture first (run with SPTEST_KEEP_CARD set:
// /tmp/sp_card_CODE.png, /tmp/sp_pic256_CODE.png), then copy what the
// failure prints.
#include "pc/testing/pcrun_runner.h"
#include "pc/video/font.h"
#include "tools/machine/link_file.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/pic256_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;

class VideoCard : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sptest_card.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/CARD.EXE", "sptest_card", &error)) << error;
        ASSERT_TRUE(tools::write_gdr_files(dir_ + "/c"));
        // An 8 x 8 .let font of characters 32 to 127 from the machine's font.
        tools::Bytes let = {8, 8, 32, 127};
        for (int ch = 32; ch <= 127; ++ch)
            for (int r = 0; r < 8; ++r) let.push_back(pc::kFont8x8[0][ch][r]);
        ASSERT_TRUE(tools::write_file(dir_ + "/c/CARD.LET", let));
        // The picture program's files: the title packed (long matches) as
        // the digit variant, the logo raw under the plain name, and their
        // palette.
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/PIC.EXE", "sptest_pic256", &error)) << error;
        ASSERT_TRUE(tools::write_file(dir_ + "/c/2ITLE.IMS",
                                      tools::write_pic256(tools::pic256_test_pixels(320, 200), tools::Pic256Form::long_match)));
        ASSERT_TRUE(tools::write_file(dir_ + "/c/LOGO.IMS",
                                      tools::write_pic256(tools::pic256_test_pixels(64, 40), tools::Pic256Form::raw)));
        ASSERT_TRUE(tools::write_file(dir_ + "/c/PIC.PAL", tools::pic256_test_palette()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& name, const std::string& code, const std::string& program = "CARD.EXE") {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 500ms\nscreenshot card\npress Space\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
             files.dir + "/frames.log", "--run-bound", "5000", program, code},
            files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(VideoCard, TheCardInEachMode) {
    struct Case {
        const char* code;
        const char* size;
        const char* png_hash;
    } cases[] = {
        // Chained and unchained give the same picture.
        {"19", " 320x200 ", "83d743e2334d1268"},
        {"20", " 320x200 ", "83d743e2334d1268"},
        {"400", " 640x400 ", "feebfc7dccc9310a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(run(std::string("one") + c.code, c.code), 0);
        ASSERT_EQ(run(std::string("two") + c.code, c.code), 0);
        const std::string png = read_file(dir_ + "/one" + c.code + "/shots/card.png");
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(png_hash(png), c.png_hash);
        EXPECT_EQ(read_file(dir_ + "/two" + c.code + "/shots/card.png"), png);
        const std::string log = read_file(dir_ + "/one" + c.code + "/frames.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(read_file(dir_ + "/two" + c.code + "/frames.log"), log);
        EXPECT_NE(log.find(c.size), std::string::npos);
        if (getenv("SPTEST_KEEP_CARD")) fs::copy_file(dir_ + "/one" + c.code + "/shots/card.png",
                                                      std::string("/tmp/sp_card_") + c.code + ".png",
                                                      fs::copy_options::overwrite_existing);
    }
}

// The title over the screen, the logo opaque, transparent (its cross of
// colour 0 shows the title) and cut by the top left corner, after a fade
// to black and back: chained and unchained give the same picture.
TEST_F(VideoCard, A256ColourPictureInCodes19And20) {
    for (const char* code : {"19", "20"}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(run(std::string("pic") + code, code, "PIC.EXE"), 0);
        ASSERT_EQ(run(std::string("again") + code, code, "PIC.EXE"), 0);
        const std::string png = read_file(dir_ + "/pic" + code + "/shots/card.png");
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(png_hash(png), "b7a9794cc18e67f6");
        EXPECT_EQ(read_file(dir_ + "/again" + code + "/shots/card.png"), png);
        EXPECT_EQ(read_file(dir_ + "/again" + code + "/frames.log"), read_file(dir_ + "/pic" + code + "/frames.log"));
        if (getenv("SPTEST_KEEP_CARD")) fs::copy_file(dir_ + "/pic" + code + "/shots/card.png",
                                                      std::string("/tmp/sp_pic256_") + code + ".png",
                                                      fs::copy_options::overwrite_existing);
    }
}

}  // namespace
