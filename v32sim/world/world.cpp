#include "v32sim/world/world.h"

DisplayObject* world_solid_list[WORLD_SPLIT_MAX];
int16_t world_solid_count;
int16_t world_terrain_count;
