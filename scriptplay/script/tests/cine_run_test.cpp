// The sequence test program under pcrun, headless: a sequence over a
// background composed from a static layer, two objects crossing each
// other at two depths (a transparent ball in front moving right, a box
// behind moving left), a colour cycle on the sign's four stripes until
// frame 40, then a stepwise fade to a dusk palette, and a sample on the
// Sound Blaster from frame 0; on the 320 x 200 screen in 256 colours with
// a script in screen pixels, and on the 640 x 400 screen in 16 colours
// with a half-resolution script. The screenshots, in the crossing and at
// the end, are the expected pictures (looked at once: run with
// SPTEST_KEEP_CINE set to keep them as /tmp/sp_cine_NAME_SHOT.png); the
// frame logs are the same on two runs, and the port log shows the
// sample's transfer.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/scene_writer.h"
#include "tools/scriptplay/tot_assembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;
using tools::Bytes;

// The day's colours and the dusk's (the second bank palette).
Bytes day_colours() {
    return {0,  0,  0,  63, 0,  0,  0,  50, 0,  0,  0,  63, 63, 63, 0,  20, 40, 63, 40, 24,
            8,  50, 36, 16, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50, 60, 10, 10, 40,
            40, 0,  63, 50, 0,  63, 63, 63};
}
Bytes dusk_colours() {
    Bytes c = day_colours();
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i % 3 == 2 ? std::min(63, c[i] / 2 + 12) : c[i] / 2);
    return c;
}

// The layers' picture, 64 x 16 in script units: a ground tile, the sign's
// four stripes (colours 1 to 4), a ball (colour 0 around it) and a box.
uint8_t picture_pixel(int x, int y) {
    if (x < 16) return (x + y) % 5 == 0 ? 7 : 6;
    if (x < 32) return uint8_t(1 + (x - 16) / 4);
    if (x < 48) {
        const int dx = 2 * (x - 40) + 1, dy = 2 * (y - 8) + 1;
        if (dx * dx + dy * dy > 15 * 15) return 0;
        return dx < -4 && dy < -4 ? 15 : 12;
    }
    if (x == 48 || x == 63 || y == 0 || y == 15) return 15;
    return x - 48 == y ? 13 : 14;
}

// The script: screen pixels (level 2) or half resolution (level 3, the
// picture's data twice as large).
std::string cine_script(const std::string& name, int level) {
    const int scale = level == 3 ? 2 : 1;
    std::string s = "name " + name + "\nheader vars=100 elem=8 version=3 level=" + std::to_string(level) +
                    "\nmain start\nres w=64 h=16 pixels";
    for (int y = 0; y < 16 * scale; ++y) {
        s += ' ';
        for (int x = 0; x < 64 * scale; ++x) s += "0123456789ABCDEF"[picture_pixel(x / scale, y / scale)];
    }
    s += "\n" + tools::res_line(tools::write_rects({{0, 15, 0, 15}, {16, 31, 0, 15}, {32, 47, 0, 15}, {48, 63, 0, 15}}));
    tools::ScenePiece piece;
    for (int16_t x = 0; x < 320; x = int16_t(x + 16))
        for (int16_t y : {int16_t(168), int16_t(184)}) piece.elements.push_back({1, 0, 0, x, y, 0});
    // The sign: a stripe block over two others, by depth.
    piece.elements.push_back({1, 1, 1, 152, 44, 0});
    piece.elements.push_back({1, 1, 0, 144, 40, 0});
    piece.elements.push_back({1, 1, 0, 160, 40, 0});
    s += "\n" + tools::res_line(tools::write_static_layer({piece}));
    const tools::SceneAnimation ball{0, 0, 0, 4, 0, 1, {{tools::AnimPiece{1, 2, 0, 0}}}};
    const tools::SceneAnimation box{0, 0, 0, -4, 0, 0, {{tools::AnimPiece{1, 3, 0, 0}}}};
    Bytes colours = day_colours();
    colours.resize(768, 0);
    s += "\n" + tools::res_line(tools::write_anim_layer({ball, box})) + "\nres snd 8000 4000\n" +
         tools::res_line(colours) + "\n";
    tools::CineSpec q;
    q.statics = 1;
    q.anims = 1;
    q.rate = 20;
    q.backgrounds = {{0, 0}};
    q.anim_lists[0] = {{0, 0, 20, 120, 2}};
    q.anim_lists[1] = {{0, 1, 284, 116, 1}};
    // An object never used, hidden at frame 60: the play lasts until then.
    q.anim_lists[2] = {{60, -1, 0, 0, 0}};
    q.cycles = {{0, 0, {2, 0, 0, 0}, {{1, 2, 3, 4}, {}, {}, {}}}, {40, -1, {0, 0, 0, 0}, {}}};
    const Bytes day = day_colours(), dusk = dusk_colours();
    std::copy(day.begin(), day.end(), q.bank.begin());
    std::copy(dusk.begin(), dusk.end(), q.bank.begin() + 48);
    q.palette_loads = {{42, 4, 1, 3}};
    q.sounds = {{0, 1, 0, 0, 1}};
    s += tools::ext_line(tools::write_sequence(q)) + "\nstart:\nblock {\npalette 4 hex";
    char b[4];
    for (uint8_t v : day) {
        std::snprintf(b, sizeof b, " %X", v);
        s += b;
    }
    const std::vector<uint16_t> pictures{0};
    const std::vector<std::string> names;
    // The 16 colours on the 640 x 400 screen, the 256 of res 5 on the
    // other.
    s += "\npalette 5 word 5\nop D3 word 21 ; 0 ; 0 ; 320 ; 200 ; 5\n" +
         tools::sequence_load(30000, -1, {{0, true, {0xFFFF}, 2, {{1, 64, 16, 0}}}, {0, false, {}, 3, {{1, 64, 16, 0}}}},
                              {4}, &pictures, &names) +
         "\nassign v:57 = -1\nxop 1 0\n}\n";
    return s;
}

struct Screen {
    const char* name;
    int level;
    const char* code;  // the program's screen
    const char* size;  // in the frame log
    int crossing_ms;   // the objects over each other (the big screen's frames are slower)
    const char* crossing_hash;
    const char* end_hash;
};

const Screen kScreens[] = {
    {"C19", 2, "19", " 320x200 ", 2000, "4d68fe8d82e7b87b", "ede6c18b848e3bb9"},
    {"C16", 3, "16", " 640x400 ", 2350, "e1a9cf5270b2e63a", "bbef34abff17a3eb"},
};

class CineRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sptest_cine.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/CINE.EXE", "sptest_cine", &error)) << error;
        ASSERT_TRUE(tools::write_gdr_files(dir_ + "/c"));
        for (const Screen& s : kScreens) {
            tools::TotFiles f;
            ASSERT_TRUE(tools::assemble_tot(cine_script(s.name, s.level), &f, &error)) << error;
            ASSERT_TRUE(tools::write_file(dir_ + "/c/" + s.name + ".TOT", f.tot));
            ASSERT_TRUE(tools::write_file(dir_ + "/c/" + s.name + ".EXT", f.ext));
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& run_name, const Screen& s) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + run_name;
        fs::create_directories(files.dir);
        files.script = "wait " + std::to_string(s.crossing_ms) + "ms\nscreenshot crossing\nwait 6s\nscreenshot end\npress Space\n";
        files.screenshots = true;
        pc_test::Start start;
        start.env = {"PC_PORT_LOG=" + files.dir + "/ports.log", "PC_PORT_LOG_PORTS=22C"};
        pc_test::PcrunRun r = pc_test::run_pcrun({"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\",
                                                  "--frame-log", files.dir + "/frames.log", "--run-bound", "15000",
                                                  "CINE.EXE", s.name, s.code},
                                                 files, start);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(CineRun, ASequenceOverAComposedBackgroundWithACycleAFadeAndASample) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(run(std::string("one") + s.name, s), 0);
        ASSERT_EQ(run(std::string("two") + s.name, s), 0);
        for (const char* shot : {"crossing", "end"}) {
            const std::string at = std::string("/shots/") + shot + ".png";
            const std::string png = read_file(dir_ + "/one" + s.name + at);
            ASSERT_FALSE(png.empty()) << shot;
            if (getenv("SPTEST_KEEP_CINE"))
                fs::copy_file(dir_ + "/one" + s.name + at, std::string("/tmp/sp_cine_") + s.name + "_" + shot + ".png",
                              fs::copy_options::overwrite_existing);
            EXPECT_EQ(png_hash(png), std::string(shot[0] == 'c' ? s.crossing_hash : s.end_hash)) << shot;
            EXPECT_EQ(read_file(dir_ + "/two" + s.name + at), png) << shot;
        }
        const std::string log = read_file(dir_ + "/one" + s.name + "/frames.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(read_file(dir_ + "/two" + s.name + "/frames.log"), log);
        EXPECT_NE(log.find(s.size), std::string::npos);
        // The sample's DMA transfer: DSP command 14h with 4,000 - 1 bytes.
        const std::string ports = read_file(dir_ + "/one" + s.name + "/ports.log");
        EXPECT_NE(ports.find(" 022C 14\n"), std::string::npos) << ports.substr(0, 400);
        EXPECT_NE(ports.find(" 022C 9F\n"), std::string::npos);
    }
}

}  // namespace
