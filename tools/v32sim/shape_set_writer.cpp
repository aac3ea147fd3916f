/*
 * Serialises shapes into one block of bytes linked by offsets from the block's start, and supplies
 * sample shapes and deliberately damaged blocks. shape_set_block writes the shape table, then for
 * each shape a header, its limits and its levels; write_list and write_part descend through the
 * tree of parts. Throughout, a record is reserved as zeros, the data it refers to is appended
 * behind it, and the offset is then patched in. Offsets are stored in 16 bits, so a block has to
 * stay below 65,536 bytes.
 */
#include "tools/v32sim/shape_set_writer.h"

#include <cstring>

namespace tools {

namespace {

void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
uint16_t get16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// Returns an offset, not a pointer, because the resize may move the buffer: a pointer or reference
// into b does not survive the next call.
size_t reserve(Bytes& b, size_t n) {
    const size_t at = b.size();
    b.resize(at + n, 0);
    return at;
}

// Declared ahead because write_part and write_list call each other for child parts.
size_t write_list(Bytes& b, const std::vector<ShapePart>& parts);

// Fills the 14-byte record already reserved at rec: four single bytes, then vertex offset, frame
// count, frame offset, child count and child offset, two bytes each. The vertex count has one
// byte, so a part can have at most 255 vertices.
void write_part(Bytes& b, size_t rec, const ShapePart& p) {
    b[rec] = p.channel;
    b[rec + 1] = p.sort_normal;
    b[rec + 2] = p.sort_point;
    b[rec + 3] = uint8_t(p.vertices.size());
    const size_t verts = reserve(b, p.vertices.size() * 6);
    for (size_t i = 0; i < p.vertices.size(); ++i) {
        put16(b, verts + i * 6, uint16_t(p.vertices[i].x));
        put16(b, verts + i * 6 + 2, uint16_t(p.vertices[i].y));
        put16(b, verts + i * 6 + 4, uint16_t(p.vertices[i].z));
    }
    put16(b, rec + 4, uint16_t(verts));
    put16(b, rec + 6, uint16_t(p.frames.size()));
    // The 8-byte frame entries are reserved together, so frame f lies at prims + f * 8 whatever
    // amount of polygon data the earlier frames append.
    const size_t prims = reserve(b, p.frames.size() * 8);
    put16(b, rec + 8, uint16_t(prims));
    for (size_t f = 0; f < p.frames.size(); ++f) {
        const ShapePrimitive& q = p.frames[f];
        const size_t e = prims + f * 8;
        b[e] = uint8_t(q.type);
        if (q.type == ShapePrimitiveType::Polygons) {
            put16(b, e + 2, uint16_t(q.polygons.size()));
            const size_t recs = reserve(b, q.polygons.size() * 8);
            put16(b, e + 4, uint16_t(recs));
            for (size_t k = 0; k < q.polygons.size(); ++k) {
                const ShapePolygon& g = q.polygons[k];
                const size_t r = recs + k * 8;
                b[r] = g.flags;
                b[r + 1] = g.line256;
                b[r + 2] = g.fill256;
                b[r + 3] = g.line;
                b[r + 4] = g.fill;
                b[r + 5] = g.normal;
                const size_t c = reserve(b, g.corners.size() + 1);
                std::memcpy(&b[c], g.corners.data(), g.corners.size());
                // 0xFF ends the corner list, as no corner count is stored; vertex number 255
                // therefore cannot be a corner.
                b[c + g.corners.size()] = 0xFF;
                put16(b, r + 6, uint16_t(c));
            }
        } else if (q.type == ShapePrimitiveType::Dot) {
            put16(b, e + 2, uint16_t(q.radius));
            b[e + 4] = q.vertex;
            b[e + 5] = q.colour256;
            b[e + 6] = q.colour;
        } else {
            put16(b, e + 2, uint16_t(q.bitmap));
            put16(b, e + 4, uint16_t(q.world_size));
            b[e + 6] = q.nominal;
            b[e + 7] = q.vertex;
        }
    }
    put16(b, rec + 10, uint16_t(p.children.size()));
    // A part without children stores offset 0. Otherwise write_list has finished growing b before
    // put16 indexes it, so the nested call is sound.
    put16(b, rec + 12, p.children.empty() ? 0 : uint16_t(write_list(b, p.children)));
}

size_t write_list(Bytes& b, const std::vector<ShapePart>& parts) {
    // All sibling records are reserved before any is filled, which keeps them 14 bytes apart;
    // their vertices, frames and children land behind the last of them.
    const size_t at = reserve(b, parts.size() * 14);
    for (size_t i = 0; i < parts.size(); ++i) write_part(b, at + i * 14, parts[i]);
    return at;
}

// The cube's corners and its faces' normals, as one vertex table.
std::vector<ShapeVertex> box_vertices(int16_t h) {
    const auto m = int16_t(-h);
    // Corners 0 to 3 are the bottom and 4 to 7 lie directly above them. Entries 8 to 13 are
    // normals of length 2048, in the order down, up, -y, +y, -x, +x.
    return {{m, m, m}, {h, m, m}, {h, h, m}, {m, h, m}, {m, m, h}, {h, m, h}, {h, h, h}, {m, h, h},
            {0, 0, -2048}, {0, 0, 2048}, {0, -2048, 0}, {0, 2048, 0}, {-2048, 0, 0}, {2048, 0, 0}};
}

ShapePolygon face(uint8_t flags, uint8_t colour, uint8_t normal, std::vector<uint8_t> corners) {
    ShapePolygon g;
    g.flags = flags;
    g.line256 = g.fill256 = colour;
    // The 16-colour value is the low nibble of the 256-colour one: 81 becomes 1, while 32, 48 and
    // 64 all become 0.
    g.line = g.fill = uint8_t(colour & 15);
    g.normal = normal;
    g.corners = std::move(corners);
    return g;
}

ShapeDesc with_box(int16_t half, ShapePart part) {
    ShapeDesc d;
    // Twice the half size covers the corners of the box: for 100 the radius is 200 and a corner
    // lies about 173 from the centre.
    d.radius = int16_t(half * 2);
    const auto m = int16_t(-half);
    const int16_t box[6] = {m, m, m, half, half, half};
    std::memcpy(d.box, box, sizeof box);
    ShapeLod lod;
    lod.parts.push_back(std::move(part));
    d.lods.push_back(std::move(lod));
    return d;
}

}  // namespace

Bytes shape_set_block(const std::vector<ShapeDesc>& shapes) {
    Bytes b;
    // One 4-byte entry per shape and a last one left zero: with six shapes the table takes 28
    // bytes, so the first header starts at 28.
    reserve(b, (shapes.size() + 1) * 4);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const ShapeDesc& d = shapes[s];
        // The 26 bytes are four single bytes, five 16-bit values up to the radius at 12, and six
        // box values from 14 on.
        const size_t h = reserve(b, 26);
        b[s * 4] = uint8_t(h);
        b[s * 4 + 1] = uint8_t(h >> 8);
        b[h] = d.flags;
        b[h + 1] = d.kind;
        b[h + 2] = d.flat_layer;
        b[h + 3] = d.scale_shift;
        put16(b, h + 4, uint16_t(d.limits.size()));
        const size_t limits = reserve(b, d.limits.size());
        // With no limits nothing was reserved, and b[limits] would index past the end of the
        // block.
        if (!d.limits.empty()) std::memcpy(&b[limits], d.limits.data(), d.limits.size());
        put16(b, h + 6, uint16_t(limits));
        put16(b, h + 8, uint16_t(d.lods.size()));
        const size_t lods = reserve(b, d.lods.size() * 6);
        put16(b, h + 10, uint16_t(lods));
        put16(b, h + 12, uint16_t(d.radius));
        for (int k = 0; k < 6; ++k) put16(b, h + 14 + size_t(k) * 2, uint16_t(d.box[k]));
        for (size_t k = 0; k < d.lods.size(); ++k) {
            put16(b, lods + k * 6, uint16_t(d.lods[k].threshold));
            // Each 6-byte level entry holds threshold, part offset and part count. The parts are
            // appended behind the whole level table, so the entries stay where lods says.
            put16(b, lods + k * 6 + 2, uint16_t(write_list(b, d.lods[k].parts)));
            put16(b, lods + k * 6 + 4, uint16_t(d.lods[k].parts.size()));
        }
    }
    return b;
}

Bytes shape_set_file(const std::vector<ShapeDesc>& shapes) {
    return build_chunk_file({chunk_leaf("DAT:", shape_set_block(shapes))});
}

ShapeDesc shape_cube(int16_t half, uint8_t colour) {
    ShapePart p;
    p.vertices = box_vertices(half);
    ShapePrimitive q;
    const uint8_t f = 0x80 | 0x20 | 1;  // filled, shaded, one-sided
    // Each face names its outward normal, and its corners run counter-clockwise seen from outside.
    // Reordering them, or the table in box_vertices, breaks that match.
    q.polygons = {face(f, colour, 8, {0, 3, 2, 1}), face(f, colour, 9, {4, 5, 6, 7}),
                  face(f, colour, 10, {0, 1, 5, 4}), face(f, colour, 11, {3, 7, 6, 2}),
                  face(f, colour, 12, {0, 4, 7, 3}), face(f, colour, 13, {1, 2, 6, 5})};
    p.frames = {q};
    return with_box(half, p);
}

ShapeDesc shape_pyramid(int16_t half, uint8_t colour) {
    ShapePart p;
    const auto m = int16_t(-half);
    // The sides rise at 45 degrees, since the apex is as high as the base edge is far from the
    // centre. Their normals so have two equal components of 1448, which make a length of about
    // 2048.
    const auto n = int16_t(1448);  // 2048 / sqrt 2
    p.vertices = {{m, m, 0}, {half, m, 0}, {half, half, 0}, {m, half, 0}, {0, 0, half},
                  {0, 0, -2048}, {0, -n, n}, {n, 0, n}, {0, n, n}, {int16_t(-n), 0, n}};
    ShapePrimitive q;
    const uint8_t f = 0x80 | 0x20 | 1;  // one-sided
    q.polygons = {face(f, colour, 5, {0, 3, 2, 1}), face(f, colour, 6, {0, 1, 4}), face(f, colour, 7, {1, 2, 4}),
                  face(f, colour, 8, {2, 3, 4}), face(f, colour, 9, {3, 0, 4})};
    p.frames = {q};
    ShapeDesc d = with_box(half, p);
    // The base lies at z = 0, so the box from with_box must not reach below it.
    d.box[2] = 0;
    return d;
}

ShapeDesc shape_plane(int16_t half, uint8_t colour) {
    ShapePart p;
    const auto m = int16_t(-half);
    p.vertices = {{m, m, 0}, {half, m, 0}, {half, half, 0}, {m, half, 0}, {0, 0, 2048}};
    ShapePrimitive q;
    // Bit 0, the one-sided flag of the cube and pyramid, is left out here.
    q.polygons = {face(0x80 | 0x20, colour, 4, {0, 1, 2, 3})};
    p.frames = {q};
    ShapeDesc d = with_box(half, p);
    // A flat shape has no height, so both z limits of the box become 0; the radius stays twice the
    // half size.
    d.box[2] = d.box[5] = 0;
    return d;
}

ShapeDesc shape_animated(int16_t half, uint8_t colour) {
    // A base square on channel 0 whose two frames are the square and a
    // smaller one; its child is a raised square of another colour.
    ShapePart base;
    const auto m = int16_t(-half), hm = int16_t(-half / 2), hh = int16_t(half / 2);
    base.channel = 0;
    // Vertices 0 to 3 are the large square, 4 to 7 the half-size one and 8 the upward normal both
    // frames share.
    base.vertices = {{m, m, 0}, {half, m, 0}, {half, half, 0}, {m, half, 0}, {hm, hm, 0}, {hh, hm, 0},
                     {hh, hh, 0}, {hm, hh, 0}, {0, 0, 2048}};
    ShapePrimitive big, small;
    big.polygons = {face(0x80, colour, 8, {0, 1, 2, 3})};
    small.polygons = {face(0x80, colour, 8, {4, 5, 6, 7})};
    base.frames = {big, small};
    ShapePart child;
    child.vertices = {{hm, hm, hh}, {hh, hm, hh}, {hh, hh, hh}, {hm, hh, hh}, {0, 0, 2048}};
    ShapePrimitive top;
    top.polygons = {face(0x80, uint8_t(colour + 1), 4, {0, 1, 2, 3})};
    child.frames = {top};
    base.children = {child};
    ShapeDesc d = with_box(half, base);
    // The single limit equals the number of frames in the base part; change them together.
    d.limits = {2};
    return d;
}

ShapeDesc shape_sprite(int16_t bitmap, int16_t world_size) {
    ShapePart p;
    p.vertices = {{0, 0, 0}};
    ShapePrimitive q;
    q.type = ShapePrimitiveType::Sprite;
    q.bitmap = bitmap;
    q.world_size = world_size;
    q.vertex = 0xFF;
    p.frames = {q};
    // The box follows the sprite's size: 100 gives a half size of 50 and a radius of 100. A size
    // of zero or less falls back to 50, so the box never collapses.
    return with_box(int16_t(world_size > 0 ? world_size / 2 : 50), p);
}

ShapeDesc shape_dot(int16_t radius, uint8_t colour) {
    ShapePart p;
    p.vertices = {{0, 0, 0}};
    ShapePrimitive q;
    q.type = ShapePrimitiveType::Dot;
    q.radius = radius;
    q.vertex = 0;
    q.colour256 = colour;
    q.colour = uint8_t(colour & 15);
    p.frames = {q};
    return with_box(radius, p);
}

std::vector<ShapeDesc> test_shapes() {
    // The order matters: damaged_shape_set_block expects the animated shape at index 3.
    return {shape_cube(100, 32), shape_pyramid(100, 48), shape_plane(100, 64), shape_animated(100, 80),
            shape_sprite(0, 100), shape_dot(40, 96)};
}

Bytes damaged_shape_set_block(ShapeDamage damage) {
    Bytes b = shape_set_block(test_shapes());
    // Shape 3 (the animated part with its child) carries the faults.
    const size_t h = get16(b, 3 * 4);
    const size_t lods = get16(b, h + 10);
    const size_t parts = get16(b, lods + 2);
    switch (damage) {
    case ShapeDamage::TableOffsetPastBlock:
        // Only 10 bytes remain from this offset, so a 26-byte header there runs 16 bytes past the
        // end.
        put16(b, 3 * 4, uint16_t(b.size() - 10));
        break;
    case ShapeDamage::PartsPastBlock:
        // The smallest count that no longer fits: with 100 bytes left, 7 records fit and 8 are
        // claimed, needing 112.
        put16(b, lods + 4, uint16_t((b.size() - parts) / 14 + 1));
        break;
    case ShapeDamage::NoLod:
        put16(b, h + 8, 0);
        break;
    case ShapeDamage::CornerPastTable: {
        const size_t prims = get16(b, parts + 8);
        const size_t recs = get16(b, prims + 4);
        const size_t corners = get16(b, recs + 6);
        // The walk goes from the part to its first frame, first polygon and corner list. Valid
        // numbers are 0 to 8, so the third corner becomes 9, the first one outside the table.
        b[corners + 2] = b[parts + 3];  // the vertex count
        break;
    }
    case ShapeDamage::ChildLoop: {
        const size_t child = get16(b, parts + 12);
        put16(b, child + 10, 1);
        // The child now names its own parent as its only child, so following the offsets never
        // ends.
        put16(b, child + 12, uint16_t(parts));
        break;
    }
    case ShapeDamage::TooDeep: {
        // 17 part records, each the only child of the one before.
        const size_t chain = reserve(b, 17 * 14);
        for (size_t k = 0; k < 17; ++k) {
            // Copies of the original child share its vertices and frames; only child count and
            // offset differ, and the last copy has no child. The base's link is changed after the
            // loop because each pass still reads the original child through it.
            std::memcpy(&b[chain + k * 14], &b[get16(b, parts + 12)], 14);
            put16(b, chain + k * 14 + 10, k + 1 < 17 ? 1 : 0);
            put16(b, chain + k * 14 + 12, k + 1 < 17 ? uint16_t(chain + (k + 1) * 14) : 0);
        }
        put16(b, parts + 12, uint16_t(chain));
        break;
    }
    }
    return b;
}

}  // namespace tools
