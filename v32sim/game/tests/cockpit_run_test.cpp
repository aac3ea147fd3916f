// The cockpit test program under pcrun: the 3D world's scene with panel
// bitmaps of our own for the lamps, the pull-up light and the map's
// corners; the cockpit view after a low flight toward the hill (the scope
// with a blinking missile site and an infrared missile, the lit infrared
// lamp, the moving map, the pull-up light), then the FRONT outside view;
// by screenshot, what the program prints, and the same on a second run.
#include "tools/machine/link_file.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/v32_scene.h"
#include "pc/testing/pcrun_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;
using tools::Bytes;

// The pictures, looked at once (keep them with V32_KEEP_COCKPIT=1): the
// cockpit view filled by the hill's slope just ahead, the scope's two
// symbols (the site behind on the left over the panel's grey, the missile
// behind on the right over a gauge), the infrared lamp lit and the radar
// lamp dark, the map with the slope's edge on its right, the aircraft
// symbol and "K5", the pull-up light out between two blinks; the FRONT
// outside view of the aircraft over a black lower band.
constexpr const char* kCockpitHash = "2fe7ab93aa0718dc";
constexpr const char* kExternalHash = "f6892a33efcbbe76";

tools::BitmapPicture filled(uint16_t w, uint16_t h, uint8_t c) { return {w, h, Bytes(size_t(w) * h, c)}; }

class CockpitRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/v32_cockpit.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string c = dir_ + "/c";
        fs::create_directories(c);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c + "/V32COCKP.EXE", "v32test_cockpit", &error)) << error;
        fs::copy_file(V32_VMCODE, c + "/vmcode.ovl");
        for (const auto& [name, bytes] : tools::start_up_fonts()) ASSERT_TRUE(tools::write_file(c + "/" + name, bytes));
        const std::vector<tools::SceneFile> scene = tools::v32_scene(&error);
        ASSERT_FALSE(scene.empty()) << error;
        for (const tools::SceneFile& f : scene) {
            if (f.name != "esntl256.bmp") {
                ASSERT_TRUE(tools::write_file(c + "/" + f.name, f.bytes));
            }
        }
        // The essential set: grey placeholders, 19 and 20 the pull-up
        // light out and lit, 21 to 24 the map's corners.
        std::vector<tools::BitmapPicture> essential(25, filled(4, 4, 20));
        essential[19] = filled(10, 6, 21);
        essential[20] = filled(10, 6, 63);
        for (int k = 0; k < 4; ++k) essential[size_t(21 + k)] = filled(8, 3, uint8_t(200 + k % 3));
        ASSERT_TRUE(tools::write_file(c + "/esntl256.bmp", tools::bitmap_set_file(essential, {}, &error))) << error;
        // The panel bitmaps: 17 a lamp dark, 18 lit.
        std::vector<tools::BitmapPicture> panel(19, filled(2, 2, 20));
        panel[17] = filled(14, 8, 21);
        panel[18] = filled(14, 8, 63);
        ASSERT_TRUE(tools::write_file(c + "/epart.bmp", tools::bitmap_set_file(panel, {}, &error))) << error;
    }
    void TearDown() override {
        if (!HasFailure() && !getenv("V32_KEEP_COCKPIT")) fs::remove_all(dir_);
    }
    pc_test::PcrunRun run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 4s\nscreenshot cockpit\npress Space\nwait 4s\nscreenshot external\npress Space\nwait 1s\n";
        files.screenshots = true;
        files.text_capture = true;
        return pc_test::run_pcrun({"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
                                   files.dir + "/frames.log", "--run-bound", "20000", "V32COCKP.EXE"},
                                  files);
    }
    std::string shot(const std::string& run, const char* name) {
        return png_hash(read_file(dir_ + "/" + run + "/shots/" + name + ".png"));
    }
    std::string dir_;
};

TEST_F(CockpitRun, TheCockpitDisplaysThenAnOutsideView) {
    const pc_test::PcrunRun r = run("one");
    EXPECT_EQ(r.status, 0) << r.out;
    // The infrared missile's flag handed on, no radar missile; the map's
    // last picture where the aircraft was two frames before the end of the
    // cockpit flight (a picture every 7 frames of 2 pixels); the slope
    // near ahead on most frames.
    EXPECT_NE(r.screen.find("ir 1 radar 0 map -1184 20000 warned 26"), std::string::npos) << r.screen;
    struct Shot {
        const char* name;
        const char* hash;
    } shots[] = {{"cockpit", kCockpitHash}, {"external", kExternalHash}};
    for (const Shot& s : shots) EXPECT_EQ(shot("one", s.name), s.hash) << dir_ << "/one/shots/" << s.name << ".png";
    const pc_test::PcrunRun again = run("two");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.screen, r.screen);
    for (const Shot& s : shots) EXPECT_EQ(shot("two", s.name), shot("one", s.name)) << s.name;
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), read_file(dir_ + "/one/frames.log"));
}

}  // namespace
