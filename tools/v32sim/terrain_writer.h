// Flight simulator terrain: the terrain table file (the terrain shapes'
// "DAT:" block and the "GID:" ground table of their descriptors, areas,
// edges and planes), the ready-made terrain shapes and the damaged tables
// the loader must refuse.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/v32sim/shape_set_writer.h"

#include <cstdint>
#include <vector>

namespace tools {

struct GroundEdgeDesc {
    int16_t nx, ny, px, py;
};
struct GroundAreaDesc {
    int16_t normal[3] = {0, 0, 16384};
    uint8_t k = 0, slope = 0, slope_direction = 0;
    std::vector<GroundEdgeDesc> edges;
    int16_t base_height = 0;
    int16_t a = 0, b = 0, x0 = 0, y0 = 0;  // the plane
};
struct GroundDesc {
    int16_t half_x = 0, half_y = 0;
    uint8_t single_area = 0;
    std::vector<GroundAreaDesc> areas;
};
struct TerrainShape {
    ShapeDesc shape;
    GroundDesc ground;
};

// One descriptor a shape, in order; each written with its areas, edges and
// planes after it.
Bytes ground_table_block(const std::vector<GroundDesc>& grounds);
// A chunk file of the shapes' "DAT:" and their "GID:".
Bytes terrain_table_file(const std::vector<TerrainShape>& shapes);

// The four edges of the box x0..x1, y0..y1, normals outward.
std::vector<GroundEdgeDesc> box_edges(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Ready-made: a flat runway (flat layer 1, one area), a hill of two areas
// sloping up from its sides to 500 along x = 0, a plateau at 300 (the
// single-area flag) and a ridge of kind 8, two slopes up to 150.
TerrainShape terrain_runway();
TerrainShape terrain_hill();
TerrainShape terrain_plateau();
TerrainShape terrain_ridge();
std::vector<TerrainShape> test_terrain();  // the four, in that order

enum class GroundDamage {
    EntryPastPayload,  // a descriptor offset beyond the payload
    AreasPastPayload,  // an area count running past the payload
    EdgesPastPayload,  // an edge list running past the payload
    PlanePastPayload,  // a plane record beyond the payload
    TooManyEdges,      // an area of 33 edges
    AreasInEntries,    // an area list overlapping the entry list
    SingleAreaPast,    // a single-area descriptor of no area records, its area 0 past the payload
};
// The test terrain's ground table with one fault, and its file.
Bytes damaged_ground_table(GroundDamage damage);
Bytes damaged_terrain_file(GroundDamage damage);

// A world file: headerless 20-byte records, little-endian.
struct WorldRecord {
    uint16_t shape;
    int16_t pitch, roll, heading;
    int32_t x, y, z;
};
Bytes world_file(const std::vector<WorldRecord>& records);
// The test terrain placed: the runway at the origin along y, the hill to
// the north, the plateau to the east, the ridge to the west, turned.
std::vector<WorldRecord> test_world();

}  // namespace tools
