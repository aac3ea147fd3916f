// The panels test program under pcrun: the options panel over a picture,
// Tab, a slider dragged by the scripted mouse, the sound switched on, then
// the end panel and its RETURN TO BASE; by screenshot, and the same frames
// on a second run.
#include "v32sim/game/tests/run_fixture.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/sound_builder.h"
#include "tools/v32sim/volume_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;
using tools::Bytes;

// The pictures, looked at once: the options panel over the stripes; the
// pointer moved by Tab to the second slider; the first slider dragged to
// 22; SOUNDS ON; the end panel with its caption.
constexpr const char* kOptionsHash = "28c6959f7b20a8d2";
constexpr const char* kTabHash = "11ddb7400343f2b7";
constexpr const char* kSliderHash = "6b4461a8a67aaf49";
constexpr const char* kSoundHash = "da264f5f9006cd22";
constexpr const char* kEndHash = "3892de249658e14f";

Bytes bitmap(uint16_t w, uint16_t h, uint8_t colour, uint8_t other = 0) {
    Bytes px(size_t(w) * h, colour);
    if (other)
        for (size_t i = 0; i < px.size(); ++i)
            if ((i / w + i % w) % 4 == 0) px[i] = other;
    return px;
}

class PanelsRun : public ProgramRun {
protected:
    void SetUp() override {
        lay_out_disc("V32PANEL.EXE", "v32test_panels");
        const std::string c = this->c();
        std::string error;
        fs::copy_file(V32_VMCODE, c + "/vmcode.ovl");
        fs::copy_file(std::string(V32_FILES) + "/sxcode.ovl", c + "/sxcode.ovl");
        fs::copy_file(std::string(V32_FILES) + "/sounds.sng", c + "/sounds.sng");
        for (const auto& [name, bytes] : tools::start_up_fonts()) ASSERT_TRUE(tools::write_file(c + "/" + name, bytes));
        ControlPrefs prefs{};
        prefs.campaign = 1;
        prefs.video_mode = 8;
        prefs.sound_device = 2;
        prefs.sound_on = 0;
        prefs.mouse_on = 1;
        ASSERT_TRUE(tools::write_file(c + "/CONTROL.PRF", tools::control_prefs_file(prefs)));
        ASSERT_TRUE(tools::write_file(c + "/snd.dat", tools::sound_ranges_file(std::vector<uint16_t>(22, 5000))));
        // The colour set: index n is colour 64 + n, the text boxes' 15.
        std::vector<int> set = {15};
        for (int n = 0; n < 56; ++n) set.push_back(64 + n);
        ASSERT_TRUE(tools::write_file(c + "/esimovl.dat", tools::panel_colour_set_file(set)));
        Bytes rgb(768);
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = uint8_t((i * 5) & 0x3F);
            rgb[3 * i + 1] = uint8_t((i * 3 + 20) & 0x3F);
            rgb[3 * i + 2] = uint8_t((63 - i) & 0x3F);
        }
        ASSERT_TRUE(tools::write_file(c + "/epart.pal", tools::palette_file("VGA", rgb, &error))) << error;
        std::vector<tools::BitmapPicture> bitmaps(6, tools::BitmapPicture{1, 1, {1}});
        bitmaps.push_back({24, 26, bitmap(24, 26, 100, 101)});  // 6, 7: the exit icon up and pressed
        bitmaps.push_back({24, 26, bitmap(24, 26, 102, 103)});
        bitmaps.push_back({6, 5, bitmap(6, 5, 104)});           // 8: the frame corner
        bitmaps.push_back({8, 10, bitmap(8, 10, 105, 106)});    // 9: the slider knob
        bitmaps.push_back({129, 12, bitmap(129, 12, 107, 108)});  // 10: the frame background
        bitmaps.push_back({5, 5, bitmap(5, 5, 15)});            // 11: the pointer
        const Bytes set_file = tools::bitmap_set_file(bitmaps, {}, &error);
        ASSERT_FALSE(set_file.empty()) << error;
        ASSERT_TRUE(tools::write_file(c + "/epart.bmp", set_file));
    }
    pc_test::PcrunRun run(const std::string& name, const std::string& script) {
        Options o;
        o.bound = "60000";
        o.text_capture = true;
        return run_program(name, script, o);
    }
};

const char* const kScript =
    "wait 1s\nscreenshot options\n"
    "press Tab\nwait 300ms\nscreenshot tab\n"
    "mouse move 139 81\nwait 200ms\nmouse button left down\nwait 200ms\n"
    "mouse move 100 81\nwait 200ms\nmouse button left up\nwait 300ms\nscreenshot slider\n"
    "mouse move 171 74\nwait 200ms\nmouse click left\nwait 300ms\nscreenshot sound\n"
    "mouse move 165 170\nwait 200ms\nmouse click left\nwait 500ms\nscreenshot end\n"
    "mouse move 160 76\nwait 200ms\nmouse click left\nwait 500ms\n";

TEST_F(PanelsRun, OptionsThenTheEndPanel) {
    const pc_test::PcrunRun r = run("one", kScript);
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.screen.find("world 22 window 62 wait 31 sound 1"), std::string::npos) << r.screen;
    struct Shot {
        const char* name;
        const char* hash;
    } shots[] = {{"options", kOptionsHash}, {"tab", kTabHash}, {"slider", kSliderHash}, {"sound", kSoundHash},
                 {"end", kEndHash}};
    for (const Shot& s : shots) EXPECT_EQ(shot("one", s.name), s.hash) << dir_ << "/one/shots/" << s.name << ".png";
    const pc_test::PcrunRun again = run("two", kScript);
    EXPECT_EQ(again.status, 5);
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), read_file(dir_ + "/one/frames.log"));
}

}  // namespace
