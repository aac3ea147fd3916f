// The pictures test program under pcrun: its archive, pack, picture and
// font are written by our builders; the script takes a screenshot and
// presses a key. The PNG and the last frame's hash are the expected ones
// (after a change, run this test, look at the PNG it names, and copy the
// values it prints), and a second run gives the same frames.
#include "pc/testing/pcrun_runner.h"
#include "pc/video/font.h"
#include "tools/machine/link_file.h"
#include "tools/orv/orv_formats.h"
#include "tools/scriptplay/stk_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

// FNV-1a (64 bits) of the screenshot's PNG, and the last frame's hash.
constexpr const char* kPicturesPngHash = "57f6c0f11ab6fb5b";
constexpr const char* kPicturesFrameHash = "1d68febce537a949";

// The font: characters 32..127 of the layer's own 8 x 8 font.
Bytes font() {
    Bytes glyphs;
    for (int c = 32; c < 128; ++c) glyphs.insert(glyphs.end(), pc::kFont8x8[0][c], pc::kFont8x8[0][c] + 8);
    return tools::build_let(8, 8, 32, 127, glyphs);
}

// A 256-colour picture: a gradient through the palette's ramp with a
// framed band of blanks (colour 20h) across it.
Bytes logo() {
    Bytes p(320 * 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 320; ++x)
            p[size_t(y * 320 + x)] = uint8_t(y >= 24 && y < 36 && x >= 40 && x < 280 ? 0x20 : 16 + (x + 2 * y) % 240);
    return p;
}

// The palette: the 16 colours of the EGA first, then a ramp round the
// colour wheel.
Bytes palette() {
    static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    Bytes p;
    for (auto& c : ega) p.insert(p.end(), c, c + 3);
    for (int i = 16; i < 256; ++i) {
        double a = 6.283185307179586 * (i - 16) / 240;
        for (int k = 0; k < 3; ++k) p.push_back(uint8_t(32 + 31 * std::sin(a + 2.094 * k)));
    }
    return p;
}

// A 16-colour background of diagonal stripes: runs long and short.
Bytes back() {
    Bytes p(320 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 320; ++x) p[size_t(y * 320 + x)] = uint8_t(((x + y) / 16) % 2 ? 1 : (x / 40) % 15 + 1);
    return p;
}

// Three sprites and an empty place on a 320 x 30 sheet (colour 0 is
// transparent round them).
Bytes sheet() {
    Bytes p(320 * 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t& c = p[size_t(y * 320 + x)];
            if (x < 20 && y < 20 && (x - 9.5) * (x - 9.5) + (y - 9.5) * (y - 9.5) < 90) c = 14;
            if (x >= 20 && x < 40 && std::abs(x - 29.5) + std::abs(y - 14.5) < 11) c = 12;
            if (x >= 40 && x < 60 && y < 15) c = (x == 40 || x == 59 || y == 0 || y == 14) ? 15 : 9;
        }
    return p;
}

class GxPictures : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvlib_pictures.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string c = dir_ + "/c";
        fs::create_directories(c);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c + "/GXPICS.EXE", "gxtest_pictures", &error)) << error;
        auto packed = [](const char* name, Bytes data) {
            tools::StkMember m{name, std::move(data), true, false};
            m.lzss = tools::orv_lzss();
            return m;
        };
        ASSERT_TRUE(tools::write_file(
            c + "/DISK.STK",
            tools::build_stk({packed("GENE.LET", font()),
                              {"STAT1.RXY",
                               tools::build_rxy({{0, 19, 0, 19}, {-1, 0, 0, 99}, {20, 39, 0, 29}, {40, 59, 0, 14}}),
                               false, false},
                              packed("STAT1.CMP", tools::encode_cmp(sheet()))})));
        ASSERT_TRUE(tools::write_file(c + "/back.cmp", tools::encode_cmp(back())));
        ASSERT_TRUE(tools::write_file(
            c + "/ORV.256",
            tools::build_pack({{"LOGO.BIN", tools::orv_pack(logo())}, {"SAT1.PAL", palette()}})));
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    int run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 500ms\nscreenshot pictures\npress Esc\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
             files.dir + "/frames.log", "--run-bound", "5000", "GXPICS.EXE", "sound"},
            files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(GxPictures, PicturesTextAndSpritesAreDrawnAsExpected) {
    ASSERT_EQ(run("one"), 0);
    ASSERT_EQ(run("two"), 0);
    const std::string png = read_file(dir_ + "/one/shots/pictures.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kPicturesPngHash) << dir_ + "/one/shots/pictures.png";
    EXPECT_EQ(read_file(dir_ + "/two/shots/pictures.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
    std::istringstream in(log);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), kPicturesFrameHash);
}

}  // namespace
