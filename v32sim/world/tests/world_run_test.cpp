// The world test program under pcrun: the writers' terrain table, world
// file and two object shapes on drive C: with the build's vmcode.ovl; the
// script takes a screenshot of each of the three views and presses a key
// after it. The PNGs are the expected pictures, and they and the frame
// log are the same on two runs; the log's draw orders put the flat
// runway first and the rest far to near.
#include "tools/machine/link_file.h"
#include "tools/v32sim/shape_set_writer.h"
#include "tools/v32sim/terrain_writer.h"
#include "pc/testing/pcrun_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// FNV-1a (64 bits) of each view's PNG file. They change with the scene,
// the culling, the renderer or the drivers: look at the kept screenshots
// the failure names, then copy the values it prints.
constexpr const char* kViewPngHashes[3] = {"1327af68424011fc", "c2c0740b68ff2915", "39d5489d567b6a77"};

class V32World : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/v32_world.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/V32WORLD.EXE", "v32test_world", &error)) << error;
        fs::copy_file(V32_VMCODE, dir_ + "/c/vmcode.ovl");
        ASSERT_TRUE(tools::write_file(dir_ + "/c/ter.dat", tools::terrain_table_file(tools::test_terrain())));
        ASSERT_TRUE(tools::write_file(dir_ + "/c/w3.wld", tools::world_file(tools::test_world())));
        const std::vector<tools::ShapeDesc> objects = {tools::shape_cube(100, 32), tools::shape_pyramid(150, 48)};
        ASSERT_TRUE(tools::write_file(dir_ + "/c/objects.dat", tools::shape_set_file(objects)));
    }
    void TearDown() override {
        if (!HasFailure() && !getenv("V32_KEEP_WORLD")) fs::remove_all(dir_);
    }

    // The run's log, moved out of the drive.
    std::string run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script =
            "wait 300ms\nscreenshot view1\npress Space\nwait 300ms\nscreenshot view2\npress Space\n"
            "wait 300ms\nscreenshot view3\npress Esc\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--run-bound", "5000", "V32WORLD.EXE"},
            files);
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string log = pc_test::read_file(dir_ + "/c/WORLD.LOG");
        fs::remove(dir_ + "/c/WORLD.LOG");
        return log;
    }
    std::string dir_;
};

struct Entry {
    unsigned shape;
    long x, y, z, key;
};
struct Frame {
    int visible = 0, solid = 0, terrain = 0, drawn = -1;
    std::vector<Entry> order;
};

std::vector<Frame> frames_of(const std::string& log) {
    std::vector<Frame> frames;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string word;
        w >> word;
        if (word == "frame") {
            frames.emplace_back();
        } else if (frames.empty()) {
            continue;
        } else if (word == "visible") {
            std::string s, t;
            w >> frames.back().visible >> s >> frames.back().solid >> t >> frames.back().terrain;
        } else if (word == "drawn") {
            w >> frames.back().drawn;
        } else {
            Entry e{};
            std::string shape, at, key;
            w >> shape >> e.shape >> at >> e.x >> e.y >> e.z >> key >> e.key;
            frames.back().order.push_back(e);
        }
    }
    return frames;
}

TEST_F(V32World, ThreeViewsInDrawOrderTheSameOnEveryRun) {
    const std::string log = run("one");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(run("two"), log);
    for (int v = 0; v < 3; ++v) {
        const std::string name = "/shots/view" + std::to_string(v + 1) + ".png";
        const std::string png = pc_test::read_file(dir_ + "/one" + name);
        ASSERT_FALSE(png.empty()) << name;
        EXPECT_EQ(pc_test::png_hash(png), kViewPngHashes[v]) << "the picture: " << dir_ << "/one" << name;
        EXPECT_EQ(pc_test::read_file(dir_ + "/two" + name), png) << name;
    }

    // Each frame: the objects within range at detail 255 (from the east
    // the ridge, small and over 40,000 away, is not), the runway (flat
    // layer 1) first, then decreasing distances; the hill and the ridge in
    // the terrain-kind list, the hill, the plateau and the ridge in the
    // solid list; the moving objects always.
    const std::vector<Frame> frames = frames_of(log);
    ASSERT_EQ(frames.size(), 3u) << log;
    const struct {
        int visible, solid, terrain;
        bool ridge;
    } expected[3] = {{7, 3, 2, true}, {7, 3, 2, true}, {6, 2, 1, false}};
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        const Frame& fr = frames[f];
        EXPECT_EQ(fr.visible, expected[f].visible);
        EXPECT_EQ(fr.solid, expected[f].solid);
        EXPECT_EQ(fr.terrain, expected[f].terrain);
        EXPECT_EQ(fr.drawn, fr.visible);
        ASSERT_EQ(fr.order.size(), size_t(fr.visible));
        EXPECT_EQ(fr.order[0].shape, 0u);
        EXPECT_EQ(fr.order[0].key, 1);
        int moving = 0, ridge = 0;
        for (size_t i = 1; i < fr.order.size(); ++i) {
            if (i >= 2) EXPECT_GE(fr.order[i - 1].key, fr.order[i].key) << i;
            moving += fr.order[i].shape >= 4;
            ridge += fr.order[i].shape == 3;
        }
        EXPECT_EQ(moving, 3);
        EXPECT_EQ(ridge, expected[f].ridge ? 1 : 0);
    }
}

}  // namespace
