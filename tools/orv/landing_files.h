// The landing's files, made by our builders: ATTER.POS, the world
// ATTER.3DW (a runway on a plain, hangars beside it, markers past its
// far end) with its models, the cockpit panel taba.cmp with its pictures
// where the landing takes them from, its palette TABA.PAL and the GAGNE
// track. For the landing's tests, its test program and the sample disc.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/orv/model3d_builder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// The thirteen numbers of ATTER.POS.
struct LandingStart {
    int16_t runway_object = 0;
    int16_t offset[3] = {1100, -400, -2600};  // x (plus 500 to 999), y (negative: higher), z
    int16_t start_speed = 100;
    int16_t projection_distance = 240;
    uint8_t blend_colour_base = 15, fill_colour = 12, track_colour = 10, sky_colour = 3, ground_colour = 4;
};
inline constexpr int kLandingRunwayObject = 0;
Bytes landing_positions(const LandingStart& start = {});

// taba.cmp's pixels, 320 x 100: the panel in rows 0 to 53 and below it the
// sticks, lamps, compass marks, digits, signs, marks and heading lamps.
Bytes landing_panel_pixels();
// TABA.PAL: the panel's sixteen colours, the ground dots' ramp in 16 to
// 47 (bright near, the ground's colour far), the world's greys above.
Bytes landing_palette();

// The world and its models by name (PISTE.3D, the runway object, first).
World3DFile landing_world();
std::vector<std::pair<std::string, Model3DFile>> landing_models();

// ATTER.POS, ATTER.3DW, its models, TABA.CMP and the GAGNE track (the
// INTRO track the play data has already).
std::vector<std::pair<std::string, Bytes>> landing_members(const LandingStart& start = {});

}  // namespace tools
