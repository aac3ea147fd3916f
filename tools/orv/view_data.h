// The station view's data, all our own: the models of the scene and the
// tools, the cockpit panel TAB2 (scene, picture, sprite set, palette), the
// station drawing STAT1.DEC whose parts count the cargo slots, the station
// model's placement table STATION.STR, the thruster, laser, satellite and
// breathing samples, the view's tracks and the storage module's; the
// suit's panel FAUT and the hatch SCAPH2.ANI, the storage screen STOCMOD
// with NAVMOD.PAL, and 3D_POS.STR. Part of the play data.
#pragma once
#include "tools/orv/play_data.h"

#include <vector>

namespace tools {

std::vector<PlayFile> view_members();
// TAB2.PAL and NAVMOD.PAL, for the picture pack.
std::vector<PlayFile> view_palettes();

// STATION.STR: level n's rows "y,x,z" (offsets + 1000 in the first two
// columns), the list closed by an empty line, so that the number reader
// (which stops before the closing line's line end) keeps the last row.
Bytes view_station_table();
// 3D_POS.STR: DATA STATION, a row a level of four numbers (x, y, z of the
// docking point as 1000 + 2/5 of the offset, then the module in service at
// a new game's start); DATA SATEL, rows 1 to 3 of three numbers, where the
// astronaut works on a satellite of each model. Both lists closed by an
// empty line. The module in service is first_module(level), 0 without it.
Bytes view_positions_text(int (*first_module)(int level) = nullptr);
// The docking point lies this far before the station along z; the
// astronaut works this far before a satellite.
inline constexpr int kDockBefore = 600, kRepairBefore = 400;
// The modules of each level's station in STATION.STR and STAT1.DEC.
inline constexpr int kViewLevels = 8;
inline constexpr int kViewModules = 12;

}  // namespace tools
