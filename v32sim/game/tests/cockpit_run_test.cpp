// The cockpit test program under pcrun: the 3D world's scene with panel
// bitmaps of our own for the lamps, the pull-up light, the map's corners
// and the target window's frame, and a head-up display set of digits,
// tapes and symbols; the cockpit view after a low flight toward the hill
// (a ground unit boxed and in the close-up, the head-up display, the
// scope with a blinking missile site and an infrared missile, the lit
// infrared lamp, the moving map, the pull-up light), then the FRONT
// outside view with its data panel; by screenshot, what the program
// prints, and the same on a second run.
#include "tools/machine/link_file.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/v32_scene.h"
#include "pc/testing/pcrun_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// cockpit view of the hill's slope with the two units on it, the left
// one boxed, the head-up display's tapes, brackets, flight path marker,
// heading scale and pitch "0" over it; the close-up window at the lower
// right with the boxed unit, "460M" and "BMP-2" in red; the infrared
// lamp lit and the radar lamp dark, the map with "K5"; the FRONT outside
// view of the aircraft and the hill over the data panel: "FRONT VIEW",
// its labels, heading, altitude, speed, "K5", the weapon, "BMP-2" and its
// range, and "IR SAM WARNING!".
constexpr const char* kCockpitHash = "82e148a50395ce06";
constexpr const char* kExternalHash = "2e6f9d162434df7d";

constexpr uint8_t kRed = 14, kGreen = 15;  // the target's name; the head-up display

tools::BitmapPicture filled(uint16_t w, uint16_t h, uint8_t c) { return {w, h, Bytes(size_t(w) * h, c)}; }

// A picture from a rule of (x, y): its colour, 0 transparent.
template <class F>
tools::BitmapPicture drawn(uint16_t w, uint16_t h, F colour) {
    tools::BitmapPicture b{w, h, Bytes(size_t(w) * h, 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.pixels[size_t(y * w + x)] = uint8_t(colour(x, y));
    return b;
}

// Digits of 3 x 5 pixels, a row of three bits each, in cells of 4 x 6.
constexpr uint16_t kDigits[10] = {075557, 026227, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717};
bool digit_pixel(int d, int x, int y) { return x < 3 && y < 5 && (kDigits[d] >> ((4 - y) * 3 + (2 - x)) & 1); }

// The head-up display set: the pairs "00".."99", the digits, the digits
// half a cell to the right, the plus, the tapes (a long tick at each
// label's middle, 40 rows apart, short ones between), the flight path
// marker, the side brackets and the caret.
std::vector<tools::BitmapPicture> hud_set() {
    std::vector<tools::BitmapPicture> set(128, filled(1, 1, 0));
    for (int n = 0; n < 100; ++n)
        set[size_t(n)] = drawn(8, 6, [n](int x, int y) {
            return digit_pixel(x < 4 ? n / 10 : n % 10, x % 4, y) ? kGreen : 0;
        });
    for (int d = 0; d < 10; ++d) {
        set[size_t(100 + d)] = drawn(4, 6, [d](int x, int y) { return digit_pixel(d, x, y) ? kGreen : 0; });
        set[size_t(110 + d)] =
            drawn(8, 6, [d](int x, int y) { return x >= 4 && digit_pixel(d, x - 4, y) ? kGreen : 0; });
    }
    set[121] = drawn(3, 3, [](int x, int y) { return x == 1 || y == 1 ? kGreen : 0; });
    for (int t : {122, 123})
        set[size_t(t)] = drawn(4, 160, [t](int x, int y) {
            const bool major = y % 40 == 2, minor = y % 8 == 2;
            const bool near = t == 122 ? x < 2 : x >= 2;
            return major || (minor && near) ? kGreen : 0;
        });
    set[124] = drawn(15, 5, [](int x, int y) {
        const int dx = x - 7, dy = y - 2;
        return (dx * dx + dy * dy >= 3 && dx * dx + dy * dy <= 5) || (y == 2 && (x < 4 || x > 10)) ? kGreen : 0;
    });
    set[125] = drawn(4, 9, [](int x, int y) { return x == 0 || y == 0 || y == 8 ? kGreen : 0; });
    set[126] = drawn(4, 9, [](int x, int y) { return x == 3 || y == 0 || y == 8 ? kGreen : 0; });
    set[127] = drawn(5, 3, [](int x, int y) { return x >= y && x <= 4 - y ? kGreen : 0; });
    return set;
}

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
            if (f.name != "esntl256.bmp" && f.name != "scene.pal") {
                ASSERT_TRUE(tools::write_file(c + "/" + f.name, f.bytes));
            }
        }
        // The scene's palette with a red and a green.
        Bytes rgb = tools::scene_palette_rgb();
        const Bytes red{63, 12, 8}, green{16, 63, 16};
        std::copy(red.begin(), red.end(), rgb.begin() + kRed * 3);
        std::copy(green.begin(), green.end(), rgb.begin() + kGreen * 3);
        const Bytes palette = tools::palette_file("VGA", rgb, &error);
        ASSERT_FALSE(palette.empty()) << error;
        ASSERT_TRUE(tools::write_file(c + "/scene.pal", palette));
        // The essential set: grey placeholders, 19 and 20 the pull-up
        // light out and lit, 21 to 24 the map's corners.
        std::vector<tools::BitmapPicture> essential(25, filled(4, 4, 20));
        essential[19] = filled(10, 6, 21);
        essential[20] = filled(10, 6, 63);
        for (int k = 0; k < 4; ++k) essential[size_t(21 + k)] = filled(8, 3, uint8_t(200 + k % 3));
        ASSERT_TRUE(tools::write_file(c + "/esntl256.bmp", tools::bitmap_set_file(essential, {}, &error))) << error;
        // The panel bitmaps: 15 the target window's frame, 17 a lamp
        // dark, 18 lit.
        std::vector<tools::BitmapPicture> panel(19, filled(2, 2, 20));
        panel[15] = drawn(63, 48, [](int x, int y) { return x == 0 || y == 0 || x == 62 || y == 47 ? 21 : 0; });
        panel[17] = filled(14, 8, 21);
        panel[18] = filled(14, 8, 63);
        ASSERT_TRUE(tools::write_file(c + "/epart.bmp", tools::bitmap_set_file(panel, {}, &error))) << error;
        ASSERT_TRUE(tools::write_file(c + "/hud.bmp", tools::bitmap_set_file(hud_set(), {}, &error))) << error;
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
    // cockpit flight (a picture every 7 frames of 2 pixels); the pull-up
    // warning on 26 frames of the low flight toward the slope; the second
    // unit the target (the first one's centre on the view's lower edge,
    // not in the view), the head-up display's 480 knots, 960 feet and east.
    EXPECT_NE(r.screen.find("ir 1 radar 0 map -1184 20000 warned 26"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("target 3 speed 480 alt 960 heading 2880"), std::string::npos) << r.screen;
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
