// Flight simulator shape sets: a "DAT:" block written from a description
// in which every record field is given, the ready-made test shapes, and
// the damaged blocks the loader must refuse.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <cstdint>
#include <vector>

namespace tools {

struct ShapeVertex {
    int16_t x, y, z;
};
struct ShapePolygon {
    uint8_t flags = 0x80;  // bits 0-1 visibility, bit 5 shaded, bit 7 filled
    uint8_t line256 = 0, fill256 = 0, line = 0, fill = 0;
    uint8_t normal = 0;    // index in the part's vertex table
    std::vector<uint8_t> corners;  // written with the ending 0xFF
};
enum class ShapePrimitiveType : uint8_t { Polygons = 0, Dot = 1, Sprite = 2 };
struct ShapePrimitive {
    ShapePrimitiveType type = ShapePrimitiveType::Polygons;
    std::vector<ShapePolygon> polygons;
    int16_t radius = 0;                 // dot
    uint8_t colour256 = 0, colour = 0;  // dot
    int16_t bitmap = 0, world_size = 0; // sprite
    uint8_t nominal = 0;                // sprite
    uint8_t vertex = 0xFF;              // dot and sprite
};
struct ShapePart {
    uint8_t channel = 0xFF, sort_normal = 0xFF, sort_point = 0xFF;
    std::vector<ShapeVertex> vertices;
    std::vector<ShapePrimitive> frames;  // one a frame
    std::vector<ShapePart> children;
};
struct ShapeLod {
    int16_t threshold = 256;
    std::vector<ShapePart> parts;
};
struct ShapeDesc {
    uint8_t flags = 0, kind = 0, flat_layer = 0, scale_shift = 0;
    std::vector<uint8_t> limits;  // one a channel
    int16_t radius = 0;
    int16_t box[6] = {0, 0, 0, 0, 0, 0};
    std::vector<ShapeLod> lods;
};

Bytes shape_set_block(const std::vector<ShapeDesc>& shapes);
// A chunk file of one "DAT:" chunk.
Bytes shape_set_file(const std::vector<ShapeDesc>& shapes);

// Ready-made shapes: a cube of shaded one-sided faces (normals of length
// 2048), a pyramid of one-sided faces on its base, a two-sided shaded square in the
// x-y plane, a part on channel 0 (two frames) with a child, a sprite of
// bitmap 0 and a dot.
ShapeDesc shape_cube(int16_t half, uint8_t colour);
ShapeDesc shape_pyramid(int16_t half, uint8_t colour);
ShapeDesc shape_plane(int16_t half, uint8_t colour);
ShapeDesc shape_animated(int16_t half, uint8_t colour);
ShapeDesc shape_sprite(int16_t bitmap, int16_t world_size);
ShapeDesc shape_dot(int16_t radius, uint8_t colour);
std::vector<ShapeDesc> test_shapes();

enum class ShapeDamage {
    TableOffsetPastBlock,  // a shape header offset beyond the block
    PartsPastBlock,        // a part count running past the block
    NoLod,                 // a shape without a level-of-detail entry
    CornerPastTable,       // a corner index at the vertex count
    ChildLoop,             // a child list naming its own parent's list
    TooDeep,               // child lists nested 17 deep
};
// The test shapes' block with one fault.
Bytes damaged_shape_set_block(ShapeDamage damage);

}  // namespace tools
