// World objects, culling and draw order: the lists split off the draw
// list for the ground queries.
#pragma once
#include "v32sim/world/dobj.h"

#include <cstdint>

// One 200-entry area: the solid list (world shapes of flat layer 0), then
// the terrain-kind list (kinds 8 and 1) after its entries.
inline constexpr int WORLD_SPLIT_MAX = 200;
extern DisplayObject* world_solid_list[WORLD_SPLIT_MAX];
extern int16_t world_solid_count;
extern int16_t world_terrain_count;
