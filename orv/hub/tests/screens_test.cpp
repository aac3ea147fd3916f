// The screens test program under pcrun: the archive and the picture pack
// of our builders, a new game's PIM.PIM; for each screen a script that
// waits for it, changes something (an energy raised, the time speed, a
// module switched), takes a screenshot and clicks the exit. The PNG is
// the expected picture, the frame log and the PIM.PIM written the same on
// two runs, and the state written holds the change.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/hub_data.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/pim_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

std::string click(int x, int y) {
    return "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 200ms\nmouse click left\nwait 600ms\n";
}

struct Field {
    std::string name;
    int index;
    int32_t value;
};

class Screens : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_hubscreens.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The program on a fresh drive with word and script; the status.
    int run(const std::string& name, const std::string& word, const std::string& script) {
        const fs::path c = dir_ + "/" + name + "/c";
        fs::create_directories(c);
        std::string error;
        EXPECT_TRUE(tools::write_link_file((c / "HUBTEST.EXE").string(), "hubtest_screens", &error)) << error;
        for (const tools::PlayFile& f : tools::hub_disc_files()) EXPECT_TRUE(tools::write_file((c / f.name).string(), f.data));
        EXPECT_TRUE(tools::write_file((c / "PIM.PIM").string(), tools::pim_new_game().bytes));
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        files.script = script;
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun({"--headless", "--profile", "at386", "--drive", "C=" + c.string(),
                                                  "--cwd", "C:\\", "--frame-log", files.dir + "/frames.log",
                                                  "--run-bound", "120000", "HUBTEST.EXE", word, "VGA", "MOUSE", "NOSOUND", "LG_GB"},
                                                 files);
        out_ = r.out;
        return r.status;
    }
    std::string file(const std::string& name, const std::string& f) { return read_file(dir_ + "/" + name + "/" + f); }
    std::string dir_, out_;
};

TEST_F(Screens, EachScreenItsPictureItsChangeTheSameTwice) {
    struct Case {
        const char* word;
        std::string script;
        const char* png_hash;
        std::vector<Field> fields;  // of the state written
    } cases[] = {
        // The PNGs (FNV-1a, 64 bits) as looked at: the bay with the orbit
        // energy raised to 60 (A 01600, B -16000); the map with its dotted
        // orbits, its free places and markers cut from the SAT1 sprites;
        // the level's station with module 1 switched on.
        {"BAY",
         "wait 4s\n" + click(170, 50) + click(238, 56) + click(90, 170) + "wait 500ms\nscreenshot screen\n" +
             click(296, 190),
         "811f2d7ec71b0bdc", {{"orbit_energy", 0, 60}, {"load_total", 0, 1600}, {"launch_cost", 0, -1600}}},
        {"ORBIT", "wait 4s\n" + click(309, 169) + "wait 1s\nscreenshot screen\n" + click(55, 180), "b5ded38ed630cba7",
         {{"time_speed", 0, -8}}},
        {"STATUS",
         "wait 4s\nkey down Ctrl\nkey down LShift\n" + click(123, 77) + "key up LShift\nkey up Ctrl\n"
         "wait 500ms\nscreenshot screen\n" + click(248, 190),
         "a22a5ffde2dcc05a", {{"modules", 1, 1}}},
    };
    for (const Case& c : cases) {
        const std::string one = std::string(c.word) + "1", two = std::string(c.word) + "2";
        ASSERT_EQ(run(one, c.word, c.script), 0) << c.word << " " << out_;
        ASSERT_EQ(run(two, c.word, c.script), 0) << c.word << " " << out_;
        const std::string png = file(one, "shots/screen.png");
        ASSERT_FALSE(png.empty()) << c.word;
        EXPECT_EQ(pc_test::png_hash(png), c.png_hash) << c.word;
        EXPECT_EQ(file(two, "shots/screen.png"), png) << c.word;
        const std::string log = file(one, "frames.log");
        ASSERT_FALSE(log.empty()) << c.word;
        EXPECT_EQ(file(two, "frames.log"), log) << c.word;
        const std::string pim = file(one, "c/PIM.PIM");
        ASSERT_EQ(pim.size(), tools::pim_new_game().bytes.size()) << c.word;
        EXPECT_EQ(file(two, "c/PIM.PIM"), pim) << c.word;
        // What mkpim --show reads.
        tools::PimImage state;
        state.bytes = Bytes(pim.begin(), pim.end());
        const tools::PimImage before = tools::pim_new_game();
        for (const Field& f : c.fields) {
            EXPECT_NE(before.get(f.name, f.index), f.value) << c.word << ": " << f.name;
            EXPECT_EQ(state.get(f.name, f.index), f.value) << c.word << ": " << f.name;
        }
    }
}

}  // namespace
