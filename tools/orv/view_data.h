// The station view's data, all our own: the models of the scene and the
// tools, the cockpit panel TAB2 (scene, picture, sprite set, palette), the
// station drawing STAT1.DEC whose parts count the cargo slots, the station
// model's placement table STATION.STR, the thruster, laser, satellite and
// breathing samples and the view's tracks. Part of the play data.
#pragma once
#include "tools/orv/play_data.h"

#include <vector>

namespace tools {

std::vector<PlayFile> view_members();
// TAB2.PAL, for the picture pack.
std::vector<PlayFile> view_palettes();

// STATION.STR: level n's rows "y,x,z" (offsets + 1000 in the first two
// columns), the list closed by an empty line, so that the number reader
// (which stops before the closing line's line end) keeps the last row.
Bytes view_station_table();
// The modules of each level's station in STATION.STR and STAT1.DEC.
inline constexpr int kViewLevels = 8;
inline constexpr int kViewModules = 12;

}  // namespace tools
