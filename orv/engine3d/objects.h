// The engine's model files (.3D: one polygon model that becomes one
// Object3D with its Model3D and pose, all in the file's block) and world
// files (.3DW, version 10: instances of a set of models, those that share
// a model carved from one block, with the sections carried for the
// callers), how both are freed, the exact right-angle orientation the
// world loader applies and the radius of a deformed model.
#pragma once
#include "orv/engine3d/math3d.h"

#include <cstdint>

inline constexpr uint16_t OBJ3D_ACTIVE = 0x8000;
inline constexpr uint16_t OBJ3D_IN_WORLD_BLOCK = 0x0100;
inline constexpr uint16_t OBJ3D_SHARED_MODEL = 0x0080;
inline constexpr uint16_t OBJ3D_DRAWN = 0x0040;
inline constexpr uint16_t OBJ3D_SPRITE = 0x0001;

// Limits of the files: one-byte vertex indices, eight vertices a face, the
// scene drawer's tables of faces and parts, the world's name table and
// instance count.
inline constexpr int16_t R3D_MAX_VERTICES = 256;
inline constexpr int16_t R3D_MAX_FACE_VERTICES = 8;
inline constexpr int16_t R3D_MAX_FACES = 200;
inline constexpr int16_t R3D_MAX_PARTS = 50;
inline constexpr int16_t R3D_MAX_NAMES = 256;
inline constexpr uint16_t R3D_MAX_INSTANCES = 1000;

// Records live in the heaps, whose blocks are aligned on 2 bytes only.
#pragma pack(push, 2)
struct Face3D {  // the same in file and memory
    int16_t vertex_count;  // 1 a point, 2 a line, 3 to 8 a polygon
    uint8_t vertex[8];     // the first vertex_count are used
    uint8_t face_type;     // 0 one-sided, 1 back only, 2 two-sided, 3 never, other: no facing test
    int8_t colour;
};
struct Part3D {  // the same in file and memory
    int16_t first_face, last_face;  // inclusive
    int16_t ref_vertex;
    int16_t lod_limit;  // -1 always drawn
};
struct Model3D {
    int16_t vertex_count;
    int16_t* vertices;  // x, y, z per vertex
    int16_t face_count;
    Face3D* faces;
    int16_t part_count;
    Part3D* parts;
    int16_t radius;
    int16_t far_limit;
    int16_t spare;           // the header word at file offset 16
    int16_t collision_size;  // half size of the collision box
    uint8_t* file_block;     // null for a model built in memory
};
struct Object3D {
    Model3D* model;
    Pose3D* pose;  // null for POSE_NONE
    uint16_t flags;
    uint8_t spare[2];  // the callers'; the loaders set the first to 0
};
// An element of an array of object pointers kept in the heaps: read with
// the blocks' alignment of 2. An array of plain Object3D* converts to it.
typedef Object3D* Object3DSlot __attribute__((aligned(2)));
struct ZoneRecord {  // 34 bytes, the same in file and memory
    int32_t v[6];
    uint8_t b[2];
    int16_t w[4];
};
#pragma pack(pop)

#pragma pack(push, 1)
struct ScriptRecord {  // 15 bytes, the same in file and memory
    uint8_t opcode;
    int32_t a, b, c;
    int16_t d;
};
struct TableBRecord {  // four s32 and an s16 from the file, a byte set to 0
    int32_t v[4];
    int16_t w;
    uint8_t zero;
};
struct TableCRecord {  // six s32 and an s16 from the file, a byte set to 0
    int32_t v[6];
    int16_t w;
    uint8_t zero;
};
#pragma pack(pop)

#pragma pack(push, 2)
struct ActorInstruction;
// A script block of either world version: the 15-byte records of version
// 10 or the 16-byte instructions of version 14, right behind the header.
struct ScriptBlock {
    uint16_t key;
    union {
        ScriptRecord* records;
        ActorInstruction* instructions;
    };
    ScriptBlock* next;  // null ends the list
    uint16_t count;     // the records or instructions the block holds
};
struct PolygonPoint {
    int32_t x, z;
};
typedef PolygonPoint* PolygonSlot __attribute__((aligned(2)));
struct World3D {
    Object3DSlot* objects;    // object_count + spare slots; the spare ones are the caller's
    uint8_t* instance_block;  // records and poses of the instances that share a model
    ZoneRecord* zones;
    TableBRecord* table_b;
    TableCRecord* table_c;
    int16_t* class_ids;  // object_count + spare slots; the spare ones hold the spare class id
    void* owned_extra;   // a caller's block, freed with the world
    uint16_t object_count, zone_count, table_b_count, table_c_count;
    ScriptBlock* scripts;
    int16_t view_words[11];
    uint16_t polygon_count;
    uint8_t* polygon_sizes;  // points per polygon
    uint8_t* polygon_tags;
    PolygonSlot* polygons;
};
#pragma pack(pop)

static_assert(sizeof(Face3D) == 12 && sizeof(Part3D) == 8 && sizeof(ZoneRecord) == 34);
static_assert(sizeof(ScriptRecord) == 15 && sizeof(TableBRecord) == 19 && sizeof(TableCRecord) == 27);

// The model file's header and the world file's version.
inline constexpr uint16_t R3D_MODEL_MARKER = 0xFFFF;
inline constexpr uint16_t R3D_MODEL_VERSION = 3;
inline constexpr int16_t R3D_WORLD_VERSION = 10;

Object3D* r3d_load_object(const char* name, uint8_t kind, int16_t x, int16_t y, int16_t z);
void r3d_free_object(Object3D* object);
int16_t r3d_object_radius(const Object3D* object);
World3D* r3d_load_world(const char* name, int16_t spare_slots);
void r3d_free_world(World3D* world);
bool r3d_pose_right_angle(Pose3D* pose, int16_t a0, int16_t a1, int16_t a2);
