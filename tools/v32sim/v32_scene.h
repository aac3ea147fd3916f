// One flight simulator scene from the writers, for the world test program
// and the sample disc: the test terrain (runway, hill, plateau, ridge) and
// its ground table, two object shapes, the world file placing the
// terrain, a palette whose colours 48 to 63 are the banded sky, the shade
// table of the object colours, the cockpit picture (its lower panel and
// the side views' strips) and both panel sets with the canopy bitmaps.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

// The scene's colours.
inline constexpr uint8_t kSceneSky = 63;      // the banded sky runs 63 down to 48
inline constexpr uint8_t kSceneGround = 3;
inline constexpr uint8_t kSceneCube = 32;     // shaded ramps of 16 around these
inline constexpr uint8_t kScenePyramid = 96;
inline constexpr uint8_t kSceneFrame[3] = {200, 201, 202};  // the canopy frame's colours A, B, C

struct SceneFile {
    std::string name;
    Bytes bytes;
};
// t3.dat, objects.dat (the cube and the pyramid, shapes 4 and 5 after the
// terrain), w3.wld, scene.pal, shades.tab (256 bytes), cockpit.scr,
// esntl256.bmp (17 bitmaps), optnl256.bmp (32). Empty, with the error,
// when a writer refuses its input.
std::vector<SceneFile> v32_scene(std::string* error);

// 768 bytes of 6-bit RGB.
Bytes scene_palette_rgb();
Bytes scene_shade_table();
// 64,000 colours, row by row.
Bytes scene_cockpit_pixels();

}  // namespace tools
