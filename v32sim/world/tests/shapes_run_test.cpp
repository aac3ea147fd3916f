// The shapes test program under pcrun: the writer's test shapes and a
// sprite bitmap on drive C: with the build's vmcode.ovl; the script takes
// a screenshot and presses Esc. The PNG is the expected picture and the
// same on two runs.
#include "tools/machine/link_file.h"
#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/shape_set_writer.h"
#include "pc/testing/pcrun_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// FNV-1a (64 bits) of the screenshot's PNG file. It changes with the
// shapes, the renderer or the drivers: look at the kept screenshot the
// failure names, then copy the value it prints.
constexpr const char* kShapesPngHash = "e5051e62f8cd2342";

class V32Shapes : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/v32_shapes.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/V32SHAPE.EXE", "v32test_shapes", &error)) << error;
        fs::copy_file(V32_VMCODE, dir_ + "/c/vmcode.ovl");
        ASSERT_TRUE(tools::write_file(dir_ + "/c/shapes.dat", tools::shape_set_file(tools::test_shapes())));
        // A ring of colour 14 around a blue middle, 12 x 12.
        tools::BitmapPicture ring{12, 12, tools::Bytes(144, 0)};
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const int d = (2 * x - 11) * (2 * x - 11) + (2 * y - 11) * (2 * y - 11);
                ring.pixels[size_t(y * 12 + x)] = d < 50 ? 9 : d < 130 ? 14 : 0;
            }
        const tools::Bytes bmp = tools::bitmap_set_file({ring}, {}, &error);
        ASSERT_FALSE(bmp.empty()) << error;
        ASSERT_TRUE(tools::write_file(dir_ + "/c/sprites.bmp", bmp));
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    int run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = "wait 500ms\nscreenshot shapes\npress Esc\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--run-bound", "5000", "V32SHAPE.EXE"},
            files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(V32Shapes, TheShapesAreDrawnTheSameOnEveryRun) {
    ASSERT_EQ(run("one"), 0);
    ASSERT_EQ(run("two"), 0);
    const std::string png = pc_test::read_file(dir_ + "/one/shots/shapes.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kShapesPngHash) << "the picture: " << dir_ << "/one/shots/shapes.png";
    EXPECT_EQ(pc_test::read_file(dir_ + "/two/shots/shapes.png"), png);
}

}  // namespace
