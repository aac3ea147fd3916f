// The 3D file builder's bytes at the offsets the files have them, and mk3d
// writing the same bytes as the functions.
#include "tools/orv/model3d_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tools;

// Joins two bytes, low one first; the cast through int16_t brings the sign back, so FF FF reads as
// -1. The index is not checked, so a test must know the size first.
int s16(const Bytes& b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }
// Each byte is widened to unsigned before its shift, so a high byte of 80h or more does not shift
// into the sign of an int.
int32_t s32(const Bytes& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Gives nearly every field its own value, so a field written at another's offset shows up as a
// wrong number.
TEST(Model3DBuilder, ModelFieldsAtTheirOffsets) {
    Model3DFile m;
    m.radius = 11;
    m.collision_size = 12;
    m.far_limit = -1;
    m.spare = 14;
    m.flags = 0x8001;
    m.vertices = {{1, -2, 3}, {4, 5, -6}};
    m.faces = {{{0, 1}, 2, -5}};
    m.parts = {{0, 0, 1, 99}};
    const Bytes b = build_model3d(m);
    // The 52 bytes are the header's 20, two vertices of 6, one face of 12 and one part of 8. The
    // assertion stops the test here on a wrong size, before the reads below index past the end.
    ASSERT_EQ(b.size(), 20u + 2 * 6 + 12 + 8);
    // The flags need the cast because s16 reads 0x8001 back as a negative number.
    const int header[10] = {-1, 3, 2, 1, 1, 11, 12, -1, 14, int16_t(0x8001)};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s16(b, size_t(2 * i)), header[i]) << i;
    // The second vertex starts at 26, and its third word, at 30, is z.
    EXPECT_EQ(s16(b, 20 + 10), -6);
    // The face: its count, eight index bytes, type, colour.
    EXPECT_EQ(s16(b, 32), 2);
    EXPECT_EQ(b[34], 0);
    EXPECT_EQ(b[35], 1);
    EXPECT_EQ(b[36], 0);  // unused slots are 0
    EXPECT_EQ(b[42], 2);
    // The colour is a single byte, so -5 is stored as FBh.
    EXPECT_EQ(b[43], 0xFB);
    // The part follows the face at 44 (20 + 12 + 12); its last two words are checked.
    EXPECT_EQ(s16(b, 44 + 4), 1);
    EXPECT_EQ(s16(b, 44 + 6), 99);
    // Counts that disagree with the data.
    m.vertex_count = 300;
    m.faces[0].count = 9;
    const Bytes d = build_model3d(m);
    EXPECT_EQ(s16(d, 4), 300);
    EXPECT_EQ(s16(d, 32), 9);
}

// Walks the built world with a running offset. Each section's size is added by hand, so a section
// of the wrong length also breaks the checks of those behind it.
TEST(Model3DBuilder, WorldSectionsInFileOrder) {
    World3DFile w;
    w.scripts = {{7, {{1, 2, 3, 4, 5}}, {0xAA}, -1}, {8, {}, {}, -1}};
    w.scripts_end = 0x12;
    // The words are numbered by position, which lets the check below show the order they are
    // written in.
    for (int i = 0; i < 11; ++i) w.view_words[size_t(i)] = int16_t(i + 1);
    w.names = {"A.3D", "TOOLONGNAME.3D"};
    // One instance of each of three kinds, since the kind decides how many bytes follow the common
    // 19.
    World3DInstance full, fixed, yaw;
    full.kind = 0;
    full.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    full.angles = {10, 11, 12};
    fixed.kind = 1;
    fixed.name = 1;
    fixed.flags = 1;
    fixed.class_id = -3;
    fixed.x = -100000;
    yaw.kind = 3;
    yaw.angle = 91;
    w.instances = {full, fixed, yaw};
    w.zones = {{{1, 2, 3, 4, 5, 6}, {7, 8}, {9, 10, 11, 12}, 0x33}};
    w.table_b = {{{1, 2, 3, 4}, 5, 6, 0x44}};
    w.table_c = {{{1, 2, 3, 4, 5, 6}, 7, 8, 0x55}};
    w.polygons = {{9, {{-1, 2}, {3, -4}}}};
    const Bytes b = build_world3d(w);
    size_t at = 0;
    EXPECT_EQ(s16(b, at), 10);
    EXPECT_EQ(b[at + 2], 1);  // scripts
    at = 3;
    // Block: key, byte count (one record and a byte), records, continuation.
    EXPECT_EQ(s16(b, at), 7);
    // The 16 bytes are one 15-byte record (a byte, three 32-bit values and a word) and the extra
    // byte AAh.
    EXPECT_EQ(s16(b, at + 2), 16);
    EXPECT_EQ(b[at + 4], 1);
    EXPECT_EQ(s32(b, at + 5), 2);
    EXPECT_EQ(s16(b, at + 17), 5);
    EXPECT_EQ(b[at + 19], 0xAA);
    // FFh after a block says that another follows; the last block closes with scripts_end instead,
    // 12h here.
    EXPECT_EQ(b[at + 20], 0xFF);
    at += 21;
    EXPECT_EQ(s16(b, at), 8);
    // A block without records still writes its key, a zero count and its closing byte, 5 bytes in
    // all.
    EXPECT_EQ(s16(b, at + 2), 0);
    EXPECT_EQ(b[at + 4], 0x12);
    at += 5;
    // View words 0 to 6, 8, 7, 9, the count, 10.
    const int words[12] = {1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 3, 11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s16(b, at + size_t(2 * i)), words[i]) << i;
    at += 24;
    // Names of 13 bytes; a longer one keeps 13 characters and no end; the
    // list's end in 2 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at])), "A.3D");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 13]), 13), "TOOLONGNAME.3");
    EXPECT_EQ(b[at + 26], 0);
    EXPECT_EQ(b[at + 27], 0);
    at += 28;
    // Instances: 19 bytes, then 24, 0 or 2 by kind.
    EXPECT_EQ(b[at + 4], 0);
    // Kind 0 adds nine matrix words and three angles, 24 bytes; the last of each group is checked,
    // at 16 and 22.
    EXPECT_EQ(s16(b, at + 19 + 16), 9);
    EXPECT_EQ(s16(b, at + 19 + 22), 12);
    at += 19 + 24;
    EXPECT_EQ(s16(b, at), 1);
    EXPECT_EQ(b[at + 3], 1);
    EXPECT_EQ(b[at + 4], 1);
    EXPECT_EQ(s16(b, at + 5), -3);
    // -100000 does not fit in 16 bits, so this also proves the coordinate's full width.
    EXPECT_EQ(s32(b, at + 7), -100000);
    at += 19;
    EXPECT_EQ(b[at + 4], 3);
    EXPECT_EQ(s16(b, at + 19), 91);
    at += 21;
    // Zones: the count, a byte each, the 34-byte records.
    EXPECT_EQ(s16(b, at), 1);
    EXPECT_EQ(b[at + 2], 0x33);
    // A zone record is six 32-bit values, two bytes and four words: 24 + 2 + 8 = 34. The checks
    // read the last of each group.
    EXPECT_EQ(s32(b, at + 3 + 20), 6);
    EXPECT_EQ(b[at + 3 + 25], 8);
    EXPECT_EQ(s16(b, at + 3 + 32), 12);
    // The 64 bytes behind the zone record are stepped over unchecked; table B is found only if
    // they are there.
    at += 3 + 34 + 64;
    // Tables B (19 bytes) and C (27), each after its count and lead bytes.
    EXPECT_EQ(s16(b, at), 1);
    EXPECT_EQ(b[at + 2], 0x44);
    // Four 32-bit values put the word at 16 and the byte at 18.
    EXPECT_EQ(s16(b, at + 3 + 16), 5);
    EXPECT_EQ(b[at + 3 + 18], 6);
    at += 3 + 19;
    EXPECT_EQ(s16(b, at), 1);
    EXPECT_EQ(b[at + 2], 0x55);
    // Six 32-bit values put the word at 24 and the byte at 26.
    EXPECT_EQ(s16(b, at + 3 + 24), 7);
    EXPECT_EQ(b[at + 3 + 26], 8);
    at += 3 + 27;
    // Polygons: the count, (points, tag) pairs, the points.
    EXPECT_EQ(s16(b, at), 1);
    EXPECT_EQ(b[at + 2], 2);
    EXPECT_EQ(b[at + 3], 9);
    EXPECT_EQ(s32(b, at + 4), -1);
    EXPECT_EQ(s32(b, at + 16), -4);
    // Four bytes of count and pair plus two points of 8 bytes must reach the file's exact end.
    EXPECT_EQ(b.size(), at + 20);
}

// Runs the mk3d program through the shell and compares its whole files with what the builder
// functions return for the same data.
TEST(Model3DBuilder, Mk3dWritesWhatTheFunctionsWrite) {
    // The process number keeps test runs at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mk3d_test." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string model = (dir / "M.3D").string(), world = (dir / "W.3DW").string();
    const std::string mk3d = MK3D;
    // The face word gives type and colour first and the indices after them, while the structure
    // below has the indices first.
    ASSERT_EQ(std::system((mk3d + " model " + model +
                           " --radius 10 --flags 0x8000 v:-10,0,0 v:10,0,0 v:0,10,5 f:2,7,0,1,2 p:0,0,2,-1")
                              .c_str()),
              0);
    Model3DFile m;
    m.radius = 10;
    m.flags = 0x8000;
    m.vertices = {{-10, 0, 0}, {10, 0, 0}, {0, 10, 5}};
    m.faces = {{{0, 1, 2}, 2, 7}};
    m.parts = {{0, 0, 2, -1}};
    Bytes got;
    ASSERT_TRUE(read_file(model, got));
    EXPECT_EQ(got, build_model3d(m));

    // An i: word holds name, flags, kind, class and position, then what its kind needs: nothing
    // for 1, an angle for 3, matrix and angles for 0. A slash separates the records of a script
    // and the points of a polygon.
    ASSERT_EQ(std::system((mk3d + " world " + world +
                           " --view 1,2,3,4,5,6,7,8,9,10,11 name:M.3D i:0,0,1,7,100,0,-5 i:0,1,3,8,1,2,3,91"
                           " i:0,0,0,9,0,0,0,16384,0,0,0,16384,0,0,0,16384,0,-90,0 script:4:1,2,3,4,5/6,7,8,9,10"
                           " zone:1,2,3,4,5,6,255,0,-1,-1,-1,7 b:1,2,3,4,5 c:1,2,3,4,5,6,7 poly:3:0,0/10,0/0,10"
                           " --cut 200")
                              .c_str()),
              0);
    World3DFile w;
    for (int i = 0; i < 11; ++i) w.view_words[size_t(i)] = int16_t(i + 1);
    w.names = {"M.3D"};
    World3DInstance a, b, c;
    a.kind = 1;
    a.class_id = 7;
    a.x = 100;
    a.z = -5;
    b.flags = 1;
    b.kind = 3;
    b.class_id = 8;
    b.x = 1;
    b.y = 2;
    b.z = 3;
    b.angle = 91;
    // The matrix is not set here, so the default has to equal the diagonal of 16384 that the
    // command spells out.
    c.kind = 0;
    c.class_id = 9;
    c.angles = {0, -90, 0};
    w.instances = {a, b, c};
    w.scripts = {{4, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, {}, -1}};
    w.zones = {{{1, 2, 3, 4, 5, 6}, {255, 0}, {-1, -1, -1, 7}, 0}};
    // The command gives five values for table B and seven for C; the remaining fields are expected
    // to be 0.
    w.table_b = {{{1, 2, 3, 4}, 5, 0, 0}};
    w.table_c = {{{1, 2, 3, 4, 5, 6}, 7, 0, 0}};
    w.polygons = {{3, {{0, 0}, {10, 0}, {0, 10}}}};
    ASSERT_TRUE(read_file(world, got));
    EXPECT_EQ(got, cut_short(build_world3d(w), 200));
    // A scene world of version 14: 16-byte instructions, the wider tables,
    // the table, sequences and keyframes; and a sprite model file.
    ASSERT_EQ(std::system((mk3d + " world " + world +
                           " --version 14 name:M.3D i:0,0,1,7,100,0,-5 script:4:1,2,3,4,5/6,7,8,9,10"
                           " b:1,2,3,4,5 c:1,2,3,4,5,6,7 table:9,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16 seq:5,0,1"
                           " key:1,2,3,16384,0,0,0,16384,0,0,0,16384,4 --keys 2")
                              .c_str()),
              0);
    World3DFile s;
    s.version = 14;
    s.names = {"M.3D"};
    s.instances = {a};
    s.scripts = {{4, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, {}, -1}};
    s.table_b = {{{1, 2, 3, 4}, 5, 0, 0}};
    s.table_c = {{{1, 2, 3, 4, 5, 6}, 7, 0, 0}};
    s.table = {{9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}};
    s.sequences = {{5, 0, 1}};
    s.keyframes = {{1, 2, 3, {16384, 0, 0, 0, 16384, 0, 0, 0, 16384}, 4}};
    // The stored count is 2 although there is one keyframe, as --keys asks.
    s.key_count = 2;
    ASSERT_TRUE(read_file(world, got));
    const Bytes scene = build_world3d(s);
    EXPECT_EQ(got, scene);
    // Each block: key, count 2, two 16-byte records; the sequence section ends it.
    EXPECT_EQ(scene[5], 2);
    EXPECT_EQ(scene[3 + 4 + 16], 6);  // the second record: 16 bytes behind the first
    // The one keyframe takes the last 32 bytes, so its count is the word just before them.
    EXPECT_EQ(s16(scene, scene.size() - 32 - 2), 2);
    ASSERT_EQ(std::system((mk3d + " sprite " + model + " --radius 40 --far 900 --sheet TREES level:300,7 level:900,8")
                              .c_str()),
              0);
    tools::SpriteModelFile sprite;
    sprite.radius = 40;
    sprite.far_limit = 900;
    sprite.sheet = "TREES";
    sprite.thresholds[0] = 300;
    sprite.frames[0] = 7;
    sprite.thresholds[1] = 900;
    sprite.frames[1] = 8;
    ASSERT_TRUE(read_file(model, got));
    EXPECT_EQ(got, build_sprite_model(sprite));
    ASSERT_EQ(got.size(), 56u);
    EXPECT_EQ(s16(got, 0), -1);
    EXPECT_EQ(s16(got, 2), 4);
    EXPECT_EQ(s16(got, 4), -1);
    // Word 0 of this run is the -1 at offset 4, words 1 to 4 are the thresholds and words 5 to 8
    // the frames, which leaves the radius at word 9.
    EXPECT_EQ(s16(got, 4 + 2 * 5), 7);  // frame 0, behind the four thresholds
    EXPECT_EQ(s16(got, 4 + 2 * 9), 40);
    EXPECT_EQ(got[42], 'T');
    // The zero right behind the five letters of TREES ends the name.
    EXPECT_EQ(got[47], 0);
    // A word it does not know is refused.
    EXPECT_NE(std::system((mk3d + " model " + model + " q:1,2 2>/dev/null").c_str()), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
