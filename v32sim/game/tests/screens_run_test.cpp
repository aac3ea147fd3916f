// The screens test program under pcrun: the arming screen with the
// mission's preset 0, a load placed and cleared by the scripted mouse,
// then the stores and status screen, the strategic map and the message
// log of a small mission from the mission builder; by screenshot, and the
// same frames on a second run.
#include "v32sim/game/tests/run_fixture.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/mission_builder.h"
#include "tools/v32sim/picture_writer.h"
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

// The pictures, looked at once: the arming screen with MAVERICK on
// stations 2 and 6 and station 1 empty (11,471 pounds); the status screen
// (no shapes are loaded, so the model windows stay empty); the map with
// the tank selected, its information and route; the log with the two
// messages, newest first, the names expanded.
constexpr const char* kArmingHash = "e6de76b7a2a2c2f5";
constexpr const char* kStatusHash = "6b4ac06275bce1b9";
constexpr const char* kMapHash = "98bf0aa6a0241616";
constexpr const char* kLogHash = "5609303f9b5b8571";

Bytes pattern(uint16_t w, uint16_t h, uint8_t colour, uint8_t other) {
    Bytes px(size_t(w) * h, colour);
    for (size_t i = 0; i < px.size(); ++i)
        if ((i / w + i % w) % 3 == 0) px[i] = other;
    return px;
}

// Units: a friendly base, the aircraft, an enemy tank, a friendly SAM
// site and two enemy helicopters in a group; four map entries and two
// messages that the first step sends.
tools::MissionDesc mission() {
    tools::MissionDesc m;
    auto add = [&](uint8_t kind, uint8_t type, int32_t x, int32_t y, int16_t heading = 0) {
        tools::MissionUnitDesc u;
        u.kind = kind, u.type = type, u.x = x, u.y = y, u.heading = heading;
        m.units.push_back(u);
    };
    add(0x07, 76, -30000, -40000);
    add(0x04, 31, 0, 0, 0x4000);
    add(0x10, 0, 24000, 18000);
    add(0x02, 30, -36000, 6000);
    add(0x11, 10, 48000, -30000);
    add(0x11, 10, 50000, -30000);
    m.points.push_back({});
    m.groups.push_back({2, m.list({4, 5})});
    const uint16_t route = m.text(std::string("ADVANCING NORTH\0TO THE RIVER", 28));
    m.map_entries.push_back({1, 2, 1, 0, route, 2});
    m.map_entries.push_back({1, 0, 1, 0, 0, 3});
    m.map_entries.push_back({2, 0, 1, 0, 0, 0});
    m.map_entries.push_back({1, 0, 1, 0, 0, 0});
    const uint16_t hello = m.message("%C, THIS IS TOWER.\nYOU ARE CLEARED FOR TAKEOFF.");
    const uint16_t armour = m.message("ENEMY ARMOUR NORTH OF THE RIVER.\nGOOD HUNTING, %f.\nOUT.");
    const uint16_t go = m.trigger("mode2");
    m.events.push_back({2, go, m.list({uint16_t(0x8000 | hello), uint16_t(0x8000 | armour)})});
    return m;
}

class ScreensRun : public ProgramRun {
protected:
    void SetUp() override {
        lay_out_disc("V32SCRN.EXE", "v32test_screens", true);
        const std::string c = this->c();
        std::string error;
        fs::copy_file(V32_VMCODE, c + "/vmcode.ovl");
        for (const auto& [name, bytes] : tools::start_up_fonts()) ASSERT_TRUE(tools::write_file(c + "/" + name, bytes));
        ControlPrefs prefs{};
        prefs.campaign = 1;
        prefs.video_mode = 8;
        prefs.mouse_on = 1;
        ASSERT_TRUE(tools::write_file(c + "/CONTROL.PRF", tools::control_prefs_file(prefs)));
        SimInRecord in{};
        in.play_mode = 2;
        in.level = 2;
        ASSERT_TRUE(tools::write_file(c + "/SIM.IN", tools::sim_in_file(in)));
        ASSERT_TRUE(tools::write_file(c + "/player.dat", tools::player_file("pete MITCHELL")));
        ASSERT_TRUE(tools::write_file(c + "/CMP1/s0.sss", tools::mission_file(tools::mission_stream(mission()))));
        // The panel colour set: index n is colour 64 + n; the ground of
        // the map's colour scheme 1 is colour 2 (cmpinf.dat).
        std::vector<int> set = {15};
        for (int n = 0; n < 56; ++n) set.push_back(64 + n);
        ASSERT_TRUE(tools::write_file(c + "/esimovl.dat", tools::panel_colour_set_file(set)));
        Bytes info(19, 0);
        info[9] = 2;
        ASSERT_TRUE(tools::write_file(c + "/CMP1/cmpinf.dat", info));
        Bytes rgb(768);
        for (int i = 0; i < 256; ++i) {
            rgb[3 * i] = uint8_t((i * 5) & 0x3F);
            rgb[3 * i + 1] = uint8_t((i * 3 + 20) & 0x3F);
            rgb[3 * i + 2] = uint8_t((63 - i) & 0x3F);
        }
        ASSERT_TRUE(tools::write_file(c + "/epart.pal", tools::palette_file("VGA", rgb, &error))) << error;
        std::vector<tools::BitmapPicture> panel(6, tools::BitmapPicture{1, 1, {1}});
        panel.push_back({24, 26, pattern(24, 26, 100, 101)});  // 6, 7: the exit icon up and pressed
        panel.push_back({24, 26, pattern(24, 26, 102, 103)});
        panel.push_back({6, 5, pattern(6, 5, 104, 104)});      // 8: the frame corner
        panel.push_back({8, 10, pattern(8, 10, 105, 106)});    // 9: the slider knob
        panel.push_back({129, 12, pattern(129, 12, 107, 108)});  // 10: the frame background
        panel.push_back({5, 5, pattern(5, 5, 15, 15)});        // 11: the pointer
        ASSERT_TRUE(tools::write_file(c + "/epart.bmp", tools::bitmap_set_file(panel, {}, &error))) << error;
        // The arming screen: its picture (sky over a grey hangar floor),
        // the store pictures by code (then the centre stations' and the
        // aircraft) and the pointers.
        Bytes picture(64000);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) picture[size_t(y * 320 + x)] = uint8_t(y < 60 ? 40 + y / 20 : y < 120 ? 24 : 20 + (x / 40) % 2);
        ASSERT_TRUE(tools::write_file(c + "/ewld256.scr", tools::screen_file(picture, {}, &error))) << error;
        std::vector<tools::BitmapPicture> stores;
        for (int k = 0; k < 18; ++k) stores.push_back({10, 14, pattern(10, 14, uint8_t(120 + k % 9), 15)});
        stores.push_back({40, 8, pattern(40, 8, 7, 8)});
        ASSERT_TRUE(tools::write_file(c + "/wload256.BMP", tools::bitmap_set_file(stores, {}, &error))) << error;
        std::vector<tools::BitmapPicture> pointers = {{5, 5, pattern(5, 5, 15, 15)}};
        for (int k = 0; k < 9; ++k) pointers.push_back({8, 8, pattern(8, 8, uint8_t(120 + k), 15)});
        ASSERT_TRUE(tools::write_file(c + "/ewld256.BMP", tools::bitmap_set_file(pointers, {}, &error))) << error;
    }
    pc_test::PcrunRun run(const std::string& name, const std::string& script) {
        Options o;
        o.bound = "90000";
        o.text_capture = true;
        return run_program(name, script, o);
    }
};

// The arming screen: MAVERICK chosen with the next button and placed over
// station 2's MAVERICKS (station 6 follows), then station 1 cleared with
// Backspace; DONE. Then a key leaves the status screen, the tank is
// clicked on the map and M leaves it, and D leaves the log.
const char* const kScript =
    "wait 2s\n"
    "mouse move 224 28\nwait 200ms\nmouse button left down\nwait 200ms\nmouse button left up\nwait 300ms\n"
    "mouse move 85 90\nwait 200ms\nmouse button left down\nwait 200ms\nmouse button left up\nwait 300ms\n"
    "mouse move 46 90\nwait 200ms\npress Backspace\nwait 300ms\nscreenshot arming\n"
    "mouse move 266 186\nwait 200ms\nmouse button left down\nwait 200ms\nmouse button left up\nwait 1s\n"
    "screenshot status\npress Space\nwait 1s\n"
    "mouse move 129 71\nwait 200ms\nmouse button left down\nwait 200ms\nmouse button left up\nwait 500ms\nscreenshot map\npress M\nwait 1s\n"
    "screenshot log\npress D\nwait 1s\n";

TEST_F(ScreensRun, ArmingStatusMapAndLog) {
    const pc_test::PcrunRun r = run("one", kScript);
    // Preset 0's MAVERICKS on stations 2 and 6 became one MAVERICK each.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.screen.find("mavericks 2 target 2"), std::string::npos) << r.screen;
    struct Shot {
        const char* name;
        const char* hash;
    } shots[] = {{"arming", kArmingHash}, {"status", kStatusHash}, {"map", kMapHash}, {"log", kLogHash}};
    for (const Shot& s : shots) EXPECT_EQ(shot("one", s.name), s.hash) << dir_ << "/one/shots/" << s.name << ".png";
    const pc_test::PcrunRun again = run("two", kScript);
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), read_file(dir_ + "/one/frames.log"));
}

}  // namespace
