// The video layer's test card under pcrun in codes 19 and 20 and on the
// player's 640 x 400 screen: the program draws it, the script takes a
// screenshot and presses a key; the PNG is the expected picture, the
// frame hash log is the same on two runs. The hashes change when the
// card or the drawing changes: look at the new card first (run with
// SPTEST_KEEP_CARD set: /tmp/sp_card_CODE.png), then copy what the failure
// prints.
#include "pc/testing/pcrun_runner.h"
#include "pc/video/font.h"
#include "tools/gdr_writer.h"
#include "tools/link_file.h"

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
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& name, const std::string& code) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 500ms\nscreenshot card\npress Space\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
             files.dir + "/frames.log", "--run-bound", "5000", "CARD.EXE", code},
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

}  // namespace
