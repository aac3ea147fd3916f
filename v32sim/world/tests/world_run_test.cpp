// The world test program under pcrun: the scene's files on drive C: with
// the build's vmcode.ovl; the script takes a screenshot of each view and
// presses a key after it. The PNGs are the expected pictures, and they and
// the frame log are the same on two runs; the log's draw orders put the
// flat runway first and the rest far to near, its windows are those of
// each view's class and WINDOW DETAIL.
#include "tools/machine/link_file.h"
#include "tools/v32sim/v32_scene.h"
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
constexpr const char* kViews[] = {"fixed1",      "fixed2",    "fixed3",    "cockpit255", "cockpit220", "cockpit100",
                                  "leftside",    "frontfree", "victim",    "roll",       "dive"};
constexpr int kViewCount = int(std::size(kViews));
constexpr const char* kViewPngHashes[kViewCount] = {
    "ab9439c28daf6071", "676afcee6a31c412", "6cd6a7d60d01f470", "90b594481eeb8dff",
    "a47345c9084e609e", "ca2441c76286e950", "4d369df96aebc346", "c06d4ae8f7ed0e89",
    "de8f1793988e2672", "2e85488790a8ea66", "025d94d778f97083"};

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
        const std::vector<tools::SceneFile> scene = tools::v32_scene(&error);
        ASSERT_FALSE(scene.empty()) << error;
        for (const tools::SceneFile& f : scene) ASSERT_TRUE(tools::write_file(dir_ + "/c/" + f.name, f.bytes));
    }
    void TearDown() override {
        if (!HasFailure() && !getenv("V32_KEEP_WORLD")) fs::remove_all(dir_);
    }

    // The run's log, moved out of the drive.
    std::string run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        for (int v = 0; v < kViewCount; ++v)
            files.script += std::string("wait 300ms\nscreenshot ") + kViews[v] + (v + 1 < kViewCount ? "\npress Space\n" : "\npress Esc\n");
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--run-bound", "20000", "V32WORLD.EXE"},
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
    std::string name;
    long window[4] = {};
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
            std::string number, skip;
            w >> number >> frames.back().name;
            while (w >> skip && skip != "window") {
            }
            for (long& c : frames.back().window) w >> c;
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

TEST_F(V32World, EveryViewInDrawOrderTheSameOnEveryRun) {
    const std::string log = run("one");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(run("two"), log);
    for (int v = 0; v < kViewCount; ++v) {
        const std::string name = std::string("/shots/") + kViews[v] + ".png";
        const std::string png = pc_test::read_file(dir_ + "/one" + name);
        ASSERT_FALSE(png.empty()) << name;
        EXPECT_EQ(pc_test::png_hash(png), kViewPngHashes[v]) << "the picture: " << dir_ << "/one" << name;
        EXPECT_EQ(pc_test::read_file(dir_ + "/two" + name), png) << name;
    }

    // The fixed cameras: the objects within range at detail 255 (from the
    // east the ridge, small and over 40,000 away, is not), the hill and
    // the ridge in the terrain-kind list, the hill, the plateau and the
    // ridge in the solid list; the four moving objects always.
    const std::vector<Frame> frames = frames_of(log);
    ASSERT_EQ(frames.size(), 3u + 1 + 1 + 1 + 1 + 8 + 2 + 3 + 1) << log;
    const struct {
        int visible, solid, terrain;
        bool ridge;
    } fixed[3] = {{8, 3, 2, true}, {8, 3, 2, true}, {7, 2, 1, false}};
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1) + " " + frames[f].name);
        const Frame& fr = frames[f];
        EXPECT_EQ(fr.drawn, fr.visible);
        ASSERT_EQ(fr.order.size(), size_t(fr.visible));
        // The flat runway first, then far to near.
        EXPECT_EQ(fr.order[0].shape, 0u);
        EXPECT_EQ(fr.order[0].key, 1);
        int moving = 0, ridge = 0;
        for (size_t i = 1; i < fr.order.size(); ++i) {
            if (i >= 2) {
                EXPECT_GE(fr.order[i - 1].key, fr.order[i].key) << i;
            }
            moving += fr.order[i].shape >= 4;
            ridge += fr.order[i].shape == 3;
        }
        EXPECT_EQ(moving, 4);
        if (f < 3) {
            EXPECT_EQ(fr.name, "fixed");
            EXPECT_EQ(fr.visible, fixed[f].visible);
            EXPECT_EQ(fr.solid, fixed[f].solid);
            EXPECT_EQ(fr.terrain, fixed[f].terrain);
            EXPECT_EQ(ridge, fixed[f].ridge ? 1 : 0);
        }
    }
    // The windows: mode 0 at 255 and 220 the whole width down to row 104,
    // at 100 a smaller one; the side view to row 132, the outside views to
    // row 140.
    struct Window {
        const char* view;
        long x, y, width, height;
    } windows[] = {{"fixed", 0, 0, 320, 200},          {"cockpit-255", 0, 0, 320, 105},
                   {"cockpit-220", 0, 0, 320, 105},    {"left-side", 0, 0, 320, 133},
                   {"front-free-look", 0, 0, 320, 141}, {"victim", 0, 0, 320, 141},
                   {"roll", 0, 0, 320, 105},           {"dive", 0, 0, 320, 105}};
    for (const Frame& fr : frames) {
        bool known = false;
        for (const Window& w : windows)
            if (fr.name == w.view) {
                known = true;
                EXPECT_EQ(fr.window[0], w.x) << fr.name;
                EXPECT_EQ(fr.window[1], w.y) << fr.name;
                EXPECT_EQ(fr.window[2], w.width) << fr.name;
                EXPECT_EQ(fr.window[3], w.height) << fr.name;
            }
        if (fr.name == "cockpit-100") {
            known = true;
            EXPECT_GT(fr.window[0], 0);
            EXPECT_LT(fr.window[2], 320);
            EXPECT_GT(fr.window[1], 0);
            EXPECT_EQ(fr.window[1] + fr.window[3], 105);
        }
        EXPECT_TRUE(known) << fr.name;
    }
}

}  // namespace
