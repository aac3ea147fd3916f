// The scene's files: every one written, the palette's banded sky growing
// lighter toward the horizon and the scene's colours apart, the shade
// table naming only the object colours, the cockpit picture's strips and
// lower panel, and each file what its writer makes of the same input.
#include "tools/v32sim/v32_scene.h"

#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/terrain_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using tools::Bytes;

int brightness(const Bytes& p, int c) { return p[size_t(c * 3)] + p[size_t(c * 3 + 1)] + p[size_t(c * 3 + 2)]; }

TEST(V32Scene, EveryFileFromItsWriter) {
    std::string error;
    const std::vector<tools::SceneFile> files = tools::v32_scene(&error);
    ASSERT_FALSE(files.empty()) << error;
    std::vector<std::string> names;
    for (const tools::SceneFile& f : files) {
        names.push_back(f.name);
        EXPECT_FALSE(f.bytes.empty()) << f.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"t3.dat", "objects.dat", "w3.wld", "scene.pal", "shades.tab",
                                               "cockpit.scr", "esntl256.bmp", "optnl256.bmp"}));
    EXPECT_EQ(files[0].bytes, tools::terrain_table_file(tools::test_terrain()));
    EXPECT_EQ(files[2].bytes, tools::world_file(tools::test_world()));
    EXPECT_EQ(files[3].bytes, tools::palette_file("VGA", tools::scene_palette_rgb(), &error));
    EXPECT_EQ(files[4].bytes, tools::scene_shade_table());
    EXPECT_EQ(files[5].bytes, tools::screen_file(tools::scene_cockpit_pixels(), tools::ScreenLayers{}, &error));
}

TEST(V32Scene, ThePaletteAndTheShades) {
    const Bytes p = tools::scene_palette_rgb();
    ASSERT_EQ(p.size(), 768u);
    for (uint8_t v : p) EXPECT_LT(v, 64);
    for (int c = 49; c <= 63; ++c) EXPECT_GT(brightness(p, c), brightness(p, c - 1)) << c;
    // Sky, ground, the terrain's flat colours and the frame all differ.
    std::set<Bytes> colours;
    const int used[] = {tools::kSceneSky, tools::kSceneGround, 2, 4, 6, 8, 200, 201, 202, 0};
    for (int c : used) colours.insert(Bytes(p.begin() + c * 3, p.begin() + c * 3 + 3));
    EXPECT_EQ(colours.size(), std::size(used));
    // The object ramps: 16 shades growing lighter around their bases.
    for (int base : {tools::kSceneCube, tools::kScenePyramid})
        for (int s = base - 7; s < base + 8; ++s) EXPECT_GT(brightness(p, s), brightness(p, s - 1)) << s;
    const Bytes t = tools::scene_shade_table();
    ASSERT_EQ(t.size(), 256u);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(t[size_t(c)], c == tools::kSceneCube || c == tools::kScenePyramid ? 8 : 0) << c;
}

TEST(V32Scene, TheCockpitPicturesStripsAndLowerPanel) {
    const Bytes px = tools::scene_cockpit_pixels();
    ASSERT_EQ(px.size(), 64000u);
    auto row = [&](int y) { return Bytes(px.begin() + y * 320, px.begin() + y * 320 + 320); };
    // The strips' edges on rows 0, 51, 52 and 103; the panel's top edge on 105.
    for (int y : {0, 51, 52, 103, 105}) EXPECT_EQ(row(y), Bytes(320, 21)) << y;
    // The two strips differ; so does the lower panel from both.
    EXPECT_NE(row(26), row(78));
    EXPECT_NE(row(150), row(26));
    for (uint8_t c : px) {
        EXPECT_GE(c, 16);
        EXPECT_LE(c, 23);
    }
}

}  // namespace
