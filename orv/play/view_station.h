// The storage station of the station view, assembled from the station's
// modules in service at the offsets of the level's placement table.
#pragma once
#include "orv/engine3d/objects.h"

#include <cstdint>

// Placed at the low 16 bits of (x, y, z); its radius is its largest
// vertex coordinate. No module in service: a free part.
Object3D* sta_build_station_model(int32_t x, int32_t y, int32_t z);
