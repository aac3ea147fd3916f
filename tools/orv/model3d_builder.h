// Writers of the 3D engine's files: polygon models (.3D) and worlds
// (.3DW) of version 10, every field and section as the files hold them,
// for the engine's tests, its fuzz seeds and the sample disc; mk3d for the
// shell. Each field can be given a value the loaders must refuse (a count
// that disagrees with the data, a name without its end, a pose kind past
// 3, ...), and tools::cut_short cuts a file anywhere.
// The sections are written one function each, in file order, so that the
// scene worlds of version 14 (instructions of 16 bytes, wider tables, the
// sections they add) and the sprite model files become further writers
// beside these.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct Model3DFace {
    std::vector<uint8_t> vertices;  // the indices used (at most 8 are written)
    uint8_t type = 0;               // face_type
    int8_t colour = 0;
    int16_t count = -1;             // the vertex count written; -1: vertices.size()
};
struct Model3DPart {
    int16_t first_face = 0, last_face = 0, ref_vertex = 0, lod_limit = -1;
};
struct Model3DFile {
    uint16_t marker = 0xFFFF;
    uint16_t version = 3;
    int16_t radius = 0, collision_size = 0, far_limit = -1, spare = 0;
    uint16_t flags = 0;  // ORed into the object's flags
    std::vector<std::array<int16_t, 3>> vertices;
    std::vector<Model3DFace> faces;
    std::vector<Model3DPart> parts;
    // The counts the header gives; -1: the lengths of the lists.
    int32_t vertex_count = -1, face_count = -1, part_count = -1;
};
Bytes build_model3d(const Model3DFile& model);

// Shapes for scenes, appended to a model. A face is wound so that its
// front (the side the one-sided faces show) looks away from the point
// inside; a box is one part of six such faces, its reference vertex at
// its centre (added as a ninth vertex). The radius is left to the caller.
void wind_outward(const Model3DFile& model, Model3DFace& face, std::array<int16_t, 3> inside);
void add_box(Model3DFile& model, std::array<int16_t, 3> centre, std::array<int16_t, 3> half, int8_t colour,
             uint8_t type = 0, int16_t lod_limit = -1);

struct World3DScriptRecord {  // 15 bytes; 16 in version 14, with a reserved second byte
    uint8_t opcode = 0;
    int32_t a = 0, b = 0, c = 0;
    int16_t d = 0;
    uint8_t reserved = 0;  // version 14 only
};
struct World3DScriptBlock {
    uint16_t key = 0;
    std::vector<World3DScriptRecord> records;
    Bytes tail;  // bytes behind the records inside the byte count (not a whole record)
    int32_t byte_count = -1;  // -1: 15 x records + tail; version 14: the instruction count, -1 records
};
struct World3DInstance {
    uint16_t name = 0;    // index into the names
    uint8_t unused = 0;
    uint8_t flags = 0;    // bit 0: the instance loads its own copy of the model
    uint8_t kind = 1;     // pose kind 0 to 3; the orientation written follows it
    int16_t class_id = 0;
    int32_t x = 0, y = 0, z = 0;
    std::array<int16_t, 9> matrix{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000};  // kind 0, row by row
    std::array<int16_t, 3> angles{};  // kind 0
    int16_t angle = 0;                // kinds 2 and 3
};
struct World3DZone {  // 34 bytes
    std::array<int32_t, 6> v{};
    std::array<uint8_t, 2> b{};
    std::array<int16_t, 4> w{};
    uint8_t lead = 0;  // its byte of the run that comes before the records
};
struct World3DRecordB {  // 19 bytes; 20 in version 14, with a second skipped byte
    std::array<int32_t, 4> v{};
    int16_t w = 0;
    uint8_t last = 0;  // skipped by the loader
    uint8_t lead = 0;
    uint8_t last2 = 0;  // version 14 only
};
struct World3DRecordC {  // 27 bytes; 28 in version 14
    std::array<int32_t, 6> v{};
    int16_t w = 0;
    uint8_t last = 0;
    uint8_t lead = 0;
    uint8_t last2 = 0;  // version 14 only
};
struct World3DPolygon {
    uint8_t tag = 0;
    std::vector<std::array<int32_t, 2>> points;  // x, z
    int32_t point_count = -1;  // the count written; -1: points.size()
};
// The sections version 14 adds behind the polygons.
struct World3DTableEntry {
    uint8_t byte = 0;
    std::array<uint8_t, 16> entry{};
};
struct World3DSequence {
    int16_t id = 0, first_key = 0, key_count = 0;
};
struct World3DKeyframe {
    int32_t x = 0, y = 0, z = 0;
    std::array<int16_t, 9> matrix{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000};
    int16_t frames = 0;
};
struct World3DFile {
    // 10: the play module's world; 14 a scene world: 16-byte instructions
    // counted as such, tables B and C of 20 and 28 bytes, then the table,
    // the sequences and the keyframes.
    int16_t version = 10;
    int32_t scripts_flag = -1;  // -1: 1 when there are scripts, else 0
    std::vector<World3DScriptBlock> scripts;
    uint8_t scripts_end = 0;  // the byte after the last block (any but 0xFF)
    std::array<int16_t, 11> view_words{};  // in memory order; the file swaps 7 and 8
    int32_t object_count = -1;  // -1: instances.size()
    std::vector<std::string> names;  // 12 characters at most; a longer one loses its end
    std::vector<World3DInstance> instances;
    std::vector<World3DZone> zones;
    std::array<uint8_t, 64> reserved{};
    std::vector<World3DRecordB> table_b;
    std::vector<World3DRecordC> table_c;
    std::vector<World3DPolygon> polygons;
    std::vector<World3DTableEntry> table;
    std::vector<World3DSequence> sequences;
    std::vector<World3DKeyframe> keyframes;  // written only when there are sequences
    int32_t key_count = -1;                  // the count written; -1: keyframes.size()
};
Bytes build_world3d(const World3DFile& world);

// A sprite model file: the words -1 and 4, the 38-byte sprite model, the
// sheet's name in 14 bytes.
struct SpriteModelFile {
    int16_t marker = -1, version = 4;
    std::array<int16_t, 8> thresholds{};  // levels 0 to 7
    std::array<int16_t, 8> frames{-1, -1, -1, -1, -1, -1, -1, -1};
    int16_t radius = 0, far_limit = -1;
    std::string sheet;  // 14 bytes at most; a longer one loses its end (and its NUL)
};
Bytes build_sprite_model(const SpriteModelFile& sprite);

}  // namespace tools
