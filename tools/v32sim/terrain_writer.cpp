/*
 * Lays out terrain tables and world records as little-endian bytes, and supplies sample terrain
 * together with damaged variants of it. A TerrainShape pairs a visible shape with its ground;
 * terrain_table_file splits the pairs into two chunks in which the same index means the same
 * terrain. The ground table is grown with reserve and filled by put16 and put32 at offsets counted
 * from the block's start. The damaged tables are made from the sample terrain and depend on its
 * order.
 */
#include "tools/v32sim/terrain_writer.h"

namespace tools {

namespace {

// Overwrites bytes that must already exist, so space has to come from reserve first. Negative
// values are passed as their unsigned bit pattern.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}
// Returns an offset, which stays valid when a later call moves the storage. The new bytes are
// zero, so fields left unwritten read as 0.
size_t reserve(Bytes& b, size_t n) {
    const size_t at = b.size();
    b.resize(at + n, 0);
    return at;
}

// A hill's two slopes meeting at x = 0: area 0 the west side, rising
// toward +x (heading byte 0xC0), area 1 the east side.
GroundDesc two_slopes(int16_t half_x, int16_t half_y, int16_t top, uint8_t slope) {
    // half_x must not be zero, as it divides below. For a half width of 1000 and a top of 500, a =
    // 500 * 512 / 1000 = 256, and 256 * 1000 * 128 >> 16 gives 500 again.
    GroundDesc g;
    g.half_x = half_x;
    g.half_y = half_y;
    // top = (a * half_x * k) >> 16 with k = 128: a = top * 512 / half_x.
    const int16_t a = int16_t(int32_t(top) * 512 / half_x);
    GroundAreaDesc west;
    west.normal[0] = int16_t(-a * 8);
    west.k = 128;
    west.slope = slope;
    west.slope_direction = 0xC0;
    west.edges = box_edges(int16_t(-half_x), int16_t(-half_y), 0, half_y);
    // a and x0 have the same sign in both areas, so their product is positive on either side: -256
    // * -1000 here and 256 * 1000 in the east.
    west.a = int16_t(-a);
    west.x0 = int16_t(-half_x);
    // Starts as a copy, so k, slope and the defaults are shared; everything that differs between
    // the sides must be set again below.
    GroundAreaDesc east = west;
    east.normal[0] = int16_t(a * 8);
    east.slope_direction = 0x40;
    east.edges = box_edges(0, int16_t(-half_y), half_x, half_y);
    east.a = a;
    east.x0 = half_x;
    g.areas = {west, east};
    return g;
}

}  // namespace

// Each edge is an outward normal and one point on the edge, in the order +x, -x, +y, -y. The
// point's other coordinate can be 0 because the normal has no part in that direction.
std::vector<GroundEdgeDesc> box_edges(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    return {{1, 0, x1, 0}, {-1, 0, x0, 0}, {0, 1, 0, y1}, {0, -1, 0, y0}};
}

Bytes ground_table_block(const std::vector<GroundDesc>& grounds) {
    Bytes b;
    // One entry more than there are grounds; the last is never filled and stays 0.
    reserve(b, (grounds.size() + 1) * 4);
    for (size_t i = 0; i < grounds.size(); ++i) {
        const GroundDesc& g = grounds[i];
        const size_t d = reserve(b, 8);
        put32(b, i * 4, uint32_t(d));
        put16(b, d, uint16_t(g.half_x));
        put16(b, d + 2, uint16_t(g.half_y));
        b[d + 4] = g.single_area;
        b[d + 5] = uint8_t(g.areas.size());
        // All area records are reserved together before any edges, so record k lies at areas + k *
        // 16 however long the edge lists are. With one ground of one area and four edges, the
        // entries take 8 bytes, the descriptor is at 8, the area at 16, the edges at 32 and the
        // plane at 64.
        const size_t areas = reserve(b, g.areas.size() * 16);
        put16(b, d + 6, uint16_t(areas));
        for (size_t k = 0; k < g.areas.size(); ++k) {
            const GroundAreaDesc& a = g.areas[k];
            const size_t r = areas + k * 16;
            for (int j = 0; j < 3; ++j) put16(b, r + 2 * j, uint16_t(a.normal[j]));
            b[r + 6] = a.k;
            b[r + 7] = a.slope;
            b[r + 8] = a.slope_direction;
            b[r + 9] = uint8_t(a.edges.size());
            const size_t edges = reserve(b, a.edges.size() * 8);
            put16(b, r + 10, uint16_t(edges));
            for (size_t e = 0; e < a.edges.size(); ++e) {
                put16(b, edges + e * 8, uint16_t(a.edges[e].nx));
                put16(b, edges + e * 8 + 2, uint16_t(a.edges[e].ny));
                put16(b, edges + e * 8 + 4, uint16_t(a.edges[e].px));
                put16(b, edges + e * 8 + 6, uint16_t(a.edges[e].py));
            }
            put16(b, r + 12, uint16_t(a.base_height));
            const size_t plane = reserve(b, 8);
            put16(b, r + 14, uint16_t(plane));
            put16(b, plane, uint16_t(a.a));
            put16(b, plane + 2, uint16_t(a.b));
            put16(b, plane + 4, uint16_t(a.x0));
            put16(b, plane + 6, uint16_t(a.y0));
        }
    }
    return b;
}

Bytes terrain_table_file(const std::vector<TerrainShape>& shapes) {
    std::vector<ShapeDesc> s;
    std::vector<GroundDesc> g;
    for (const TerrainShape& t : shapes) {
        s.push_back(t.shape);
        g.push_back(t.ground);
    }
    return build_chunk_file({chunk_leaf("DAT:", shape_set_block(s)), chunk_leaf("GID:", ground_table_block(g))});
}

// Slope, height and plane keep their zero defaults and the normal points straight up, so only the
// outline has to be given.
TerrainShape terrain_runway() {
    TerrainShape t{shape_plane(1000, 8), {}};
    t.shape.flat_layer = 1;
    t.ground.half_x = 200;
    t.ground.half_y = 1000;
    GroundAreaDesc a;
    a.edges = box_edges(-200, -1000, 200, 1000);
    t.ground.areas = {a};
    return t;
}

TerrainShape terrain_hill() {
    TerrainShape t{shape_pyramid(1000, 2), two_slopes(1000, 1000, 500, 32)};
    t.shape.kind = 1;
    return t;
}

TerrainShape terrain_plateau() {
    TerrainShape t{shape_cube(500, 6), {}};
    t.ground.half_x = t.ground.half_y = 500;
    t.ground.single_area = 1;
    GroundAreaDesc a;
    a.edges = box_edges(-500, -500, 500, 500);
    a.base_height = 300;
    t.ground.areas = {a};
    return t;
}

TerrainShape terrain_ridge() {
    TerrainShape t{shape_pyramid(200, 4), two_slopes(200, 2000, 150, 48)};
    t.shape.kind = 8;
    return t;
}

std::vector<TerrainShape> test_terrain() {
    return {terrain_runway(), terrain_hill(), terrain_plateau(), terrain_ridge()};
}

Bytes damaged_ground_table(GroundDamage damage) {
    std::vector<GroundDesc> g;
    for (const TerrainShape& t : test_terrain()) g.push_back(t.ground);
    // This fault changes the layout, so it goes in before the block is built: the hill's 4 edges
    // plus 29 make 33. The other faults overwrite bytes of the finished block and leave its size
    // alone.
    if (damage == GroundDamage::TooManyEdges) {
        for (int i = 0; i < 29; ++i) g[1].areas[0].edges.push_back({1, 0, 0, 0});
    }
    Bytes block = ground_table_block(g);
    // The hill's descriptor, its first area record.
    const size_t hill = size_t(block[4] | (block[5] << 8));
    const size_t area = size_t(block[hill + 6] | (block[hill + 7] << 8));
    const uint16_t past = uint16_t(block.size());
    switch (damage) {
    // The offsets in these faults lie inside the block, but the record does not fit: here 4 bytes
    // remain for a descriptor of 8.
    case GroundDamage::EntryPastPayload: put32(block, 4, uint32_t(block.size()) - 4); break;
    case GroundDamage::AreasPastPayload: block[hill + 5] = 255; break;
    case GroundDamage::EdgesPastPayload: put16(block, area + 10, uint16_t(past - 8)); break;
    case GroundDamage::PlanePastPayload: put16(block, area + 14, uint16_t(past - 4)); break;
    case GroundDamage::TooManyEdges: break;
    case GroundDamage::AreasInEntries: put16(block, hill + 6, 0); break;
    case GroundDamage::SingleAreaPast: {
        const size_t plateau = size_t(block[8] | (block[9] << 8));
        // The single-area flag stays set while the count drops to 0, so checking the counted
        // records alone finds nothing wrong. Area 0 then starts 8 bytes before the end, though a
        // record takes 16.
        block[plateau + 5] = 0;
        put16(block, plateau + 6, uint16_t(past - 8));
        break;
    }
    }
    return block;
}

Bytes damaged_terrain_file(GroundDamage damage) {
    std::vector<ShapeDesc> s;
    for (const TerrainShape& t : test_terrain()) s.push_back(t.shape);
    // Only the ground table is damaged; the shapes are intact, so a refusal can be traced to
    // "GID:".
    return build_chunk_file(
        {chunk_leaf("DAT:", shape_set_block(s)), chunk_leaf("GID:", damaged_ground_table(damage))});
}

// Records follow each other without a count, so no records give an empty file. Coordinates take
// four bytes: -15000 is stored as 68 C5 FF FF.
Bytes world_file(const std::vector<WorldRecord>& records) {
    Bytes b;
    for (const WorldRecord& r : records) {
        const size_t at = reserve(b, 20);
        put16(b, at, r.shape);
        put16(b, at + 2, uint16_t(r.pitch));
        put16(b, at + 4, uint16_t(r.roll));
        put16(b, at + 6, uint16_t(r.heading));
        put32(b, at + 8, uint32_t(r.x));
        put32(b, at + 12, uint32_t(r.y));
        put32(b, at + 16, uint32_t(r.z));
    }
    return b;
}

std::vector<WorldRecord> test_world() {
    // The first number is an index into test_terrain, so the two lists must keep the same order.
    return {{0, 0, 0, 0, 0, 0, 0},
            {1, 0, 0, 0, 0, 20000, 0},
            {2, 0, 0, 0, 15000, 5000, 0},
            {3, 0, 0, 0x2000, -15000, 10000, 0}};
}

}  // namespace tools
