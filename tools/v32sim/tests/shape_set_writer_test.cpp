// The shape-set writer: every field of a description at its offset in the
// block, the damaged forms differing from the good block where they say,
// and mkshapes writing what the functions write.
#include "tools/v32sim/shape_set_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tools::Bytes;

// Also used to follow links: offsets in the block are words counted from its start, so the result
// of one read can be the position of the next.
uint16_t u16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

TEST(ShapeSetWriter, EveryFieldAtItsOffset) {
    tools::ShapeDesc d;
    d.flags = 0x60, d.kind = 8, d.flat_layer = 3, d.scale_shift = 2;
    d.limits = {4, 5};
    d.radius = 321;
    const int16_t box[6] = {-1, -2, -3, 4, 5, 6};
    // An array member cannot be assigned as a whole, so the six values are copied one by one.
    for (int k = 0; k < 6; ++k) d.box[k] = box[k];
    tools::ShapePart p;
    p.channel = 1, p.sort_normal = 1, p.sort_point = 0;
    p.vertices = {{7, 8, 9}, {0, 0, 2048}};
    tools::ShapePrimitive poly, dot, sprite;
    tools::ShapePolygon g;
    // The corners are indexes into the part's vertices, so with two vertices only 0 and 1 are
    // used.
    g.flags = 0xA1, g.line256 = 11, g.fill256 = 12, g.line = 13, g.fill = 14, g.normal = 1, g.corners = {0, 1, 0};
    poly.polygons = {g};
    dot.type = tools::ShapePrimitiveType::Dot, dot.radius = 40, dot.vertex = 0, dot.colour256 = 50, dot.colour = 5;
    sprite.type = tools::ShapePrimitiveType::Sprite, sprite.bitmap = 6, sprite.world_size = 70, sprite.nominal = 8,
    sprite.vertex = 0xFF;
    p.frames = {poly, dot, sprite};
    // A default part is enough here: the test looks only at the child count and at its offset not
    // being 0.
    p.children = {tools::ShapePart{}};
    d.lods = {tools::ShapeLod{33, {p}}};
    const Bytes b = tools::shape_set_block({d});
    // The table takes 8 bytes here, one offset and three zero words, so the only shape starts
    // right behind it.
    ASSERT_EQ(u16(b, 0), 8);
    EXPECT_EQ(u16(b, 2) | u16(b, 4) | u16(b, 6), 0) << "the table ends in 0";
    const size_t h = 8;
    EXPECT_EQ(b[h], 0x60);
    EXPECT_EQ(b[h + 1], 8);
    EXPECT_EQ(b[h + 2], 3);
    EXPECT_EQ(b[h + 3], 2);
    // The limits are kept outside the record, which holds their count and then their offset.
    EXPECT_EQ(u16(b, h + 4), 2);
    EXPECT_EQ(b[u16(b, h + 6)], 4);
    EXPECT_EQ(b[u16(b, h + 6) + 1], 5);
    EXPECT_EQ(u16(b, h + 8), 1);
    EXPECT_EQ(int16_t(u16(b, h + 12)), 321);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(int16_t(u16(b, h + 14 + size_t(k) * 2)), box[k]);
    // This record has its offset and count the other way round: the parts' offset at 2 and their
    // number at 4.
    const size_t lod = u16(b, h + 10);
    EXPECT_EQ(u16(b, lod), 33);
    EXPECT_EQ(u16(b, lod + 4), 1);
    const size_t part = u16(b, lod + 2);
    EXPECT_EQ(b[part], 1);
    EXPECT_EQ(b[part + 1], 1);
    EXPECT_EQ(b[part + 2], 0);
    EXPECT_EQ(b[part + 3], 2);
    // A vertex is three words, so the second one starts 6 bytes in and its third coordinate is 4
    // further on.
    EXPECT_EQ(u16(b, u16(b, part + 4) + 6 + 4), 2048);
    EXPECT_EQ(u16(b, part + 6), 3);
    EXPECT_EQ(u16(b, part + 10), 1);
    EXPECT_NE(u16(b, part + 12), 0);
    // Primitives of every type take 8 bytes, so the three are found at 0, 8 and 16 whatever they
    // hold.
    const size_t prims = u16(b, part + 8);
    EXPECT_EQ(b[prims], 0);
    EXPECT_EQ(u16(b, prims + 2), 1);
    // The polygon's primitive holds only a count and an offset. The polygon itself is a separate
    // record: six bytes, then the offset of its corners.
    const size_t rec = u16(b, prims + 4);
    const Bytes want_rec = {0xA1, 11, 12, 13, 14, 1};
    EXPECT_EQ(Bytes(b.begin() + long(rec), b.begin() + long(rec) + 6), want_rec);
    const size_t corners = u16(b, rec + 6);
    // The corner list has no count. A 0xFF after the last corner ends it.
    EXPECT_EQ(Bytes(b.begin() + long(corners), b.begin() + long(corners) + 4), (Bytes{0, 1, 0, 0xFF}));
    EXPECT_EQ(Bytes(b.begin() + long(prims) + 8, b.begin() + long(prims) + 15), (Bytes{1, 0, 40, 0, 0, 50, 5}));
    // The sprite fills all 8 bytes: type 2, a zero, the words 6 and 70, then 8 and 0xFF as single
    // bytes.
    EXPECT_EQ(Bytes(b.begin() + long(prims) + 16, b.begin() + long(prims) + 24), (Bytes{2, 0, 6, 0, 70, 0, 8, 0xFF}));
}

TEST(ShapeSetWriter, DamagedFormsDifferFromTheGoodBlock) {
    // The damaged blocks are compared with this one, so a damage that changed nothing would be
    // noticed.
    const Bytes good = tools::shape_set_block(tools::test_shapes());
    for (auto d : {tools::ShapeDamage::TableOffsetPastBlock, tools::ShapeDamage::PartsPastBlock,
                   tools::ShapeDamage::NoLod, tools::ShapeDamage::CornerPastTable, tools::ShapeDamage::ChildLoop,
                   tools::ShapeDamage::TooDeep}) {
        const Bytes bad = tools::damaged_shape_set_block(d);
        EXPECT_NE(bad, good) << int(d);
        // Damage may change bytes or add some but not shorten the block, so a reader cannot refuse
        // it merely for being cut off.
        EXPECT_GE(bad.size(), good.size());
    }
}

TEST(ShapeSetWriter, MkshapesWritesWhatTheFunctionsWrite) {
    const auto dir = std::filesystem::temp_directory_path() / ("shape_writer." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto run = [](const std::string& line) { return WEXITSTATUS(std::system((line + " 2>/dev/null").c_str())); };
    auto read = [](const std::filesystem::path& p) {
        Bytes b;
        tools::read_file(p.string(), b);
        return b;
    };
    ASSERT_EQ(run(std::string(MKSHAPES) + " " + (dir / "a.dat").string()), 0);
    EXPECT_EQ(read(dir / "a.dat"), tools::shape_set_file(tools::test_shapes()));
    ASSERT_EQ(run(std::string(MKSHAPES) + " " + (dir / "b.dat").string() + " --damaged loop"), 0);
    // The expected file is put together by hand from the damaged block in a single DAT: chunk,
    // which checks that the word loop selects ChildLoop.
    EXPECT_EQ(read(dir / "b.dat"),
              tools::build_chunk_file({tools::chunk_leaf("DAT:", tools::damaged_shape_set_block(tools::ShapeDamage::ChildLoop))}));
    EXPECT_EQ(run(std::string(MKSHAPES)), 2);
    // An unknown kind of damage counts as a wrong command line, status 2. A file that cannot be
    // created gives 1.
    EXPECT_EQ(run(std::string(MKSHAPES) + " x.dat --damaged nothing"), 2);
    EXPECT_EQ(run(std::string(MKSHAPES) + " /no/such/folder/x.dat"), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
