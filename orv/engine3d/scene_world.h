// The introduction's scene worlds (.3DW, version 14): the version-10 world
// with actor scripts of 16-byte instructions, wider tables B and C, each
// polygon's centre and half size, a 16-byte table, the keyframe
// sequences of the actors' motions, and sprite models whose sheet the
// world loads. Read by the same section walk as the play module's worlds;
// its models by the engine's object loader under the introduction's
// variant (versions from 3 on, sprite model files).
#pragma once
#include "orv/engine3d/objects.h"
#include "orv/engine3d/sheet.h"

#include <cstdint>

inline constexpr int16_t SCN_WORLD_VERSION = 14;
// A sprite model file: these two words, the SpriteModel, the sheet's name.
inline constexpr int16_t SCN_SPRITE_MARKER = -1;
inline constexpr int16_t SCN_SPRITE_VERSION = 4;
inline constexpr uint32_t SCN_SPRITE_FILE_BYTES = 4 + 38 + 14;

// On 2-byte boundaries, as the heaps' blocks are: every field lies where
// the file has it.
#pragma pack(push, 2)
struct ActorInstruction {  // 16 bytes, the same in file and memory
    uint8_t opcode;
    uint8_t reserved;
    int32_t a1, a2, a3;
    int16_t d;
};
struct TriggerZone {  // 34 bytes, the same in file and memory
    int32_t x1, y1, z1, x2, y2, z2;  // only x and z are tested
    uint8_t off;                      // 0xFF: inactive
    uint8_t inside;                   // the camera was inside at the last pass
    int16_t enter_class, leave_class;  // -1 none
    int16_t anchor;                   // instance whose position moves the box; -1 none
    int16_t zone_id;
};
struct SequenceDef {
    int16_t id, first_key, key_count;
};
struct Keyframe {
    int32_t x, y, z;
    int16_t matrix[9];
    int16_t frames;  // the interpolation towards this key
};
struct SpriteModel {  // 38 bytes, as in the file
    int16_t marker;  // -1
    int16_t near_thresholds[4];  // levels 0 to 3
    int16_t near_frames[4];
    int16_t radius;
    int16_t far_limit;
    int16_t far_thresholds[4];  // levels 4 to 7
    int16_t far_frames[4];
};
struct SceneTableBRecord {  // four s32 and an s16 from the file; the rest 0
    int32_t v[4];
    int16_t w;
    uint8_t zero, spare;
};
struct SceneTableCRecord {  // six s32 and an s16 from the file; the rest 0
    int32_t v[6];
    int16_t w;
    uint8_t zero, spare;
};
#pragma pack(pop)
static_assert(sizeof(ActorInstruction) == 16 && sizeof(TriggerZone) == 34 && sizeof(SequenceDef) == 6);
static_assert(sizeof(Keyframe) == 32 && sizeof(SpriteModel) == 38);
static_assert(sizeof(SceneTableBRecord) == 20 && sizeof(SceneTableCRecord) == 28);

#pragma pack(push, 2)
// A sprite object's model: a Model3D head that the drawer's depth and view
// tests read (vertex count -1, the sprite's radius and far limit, no
// faces), the sprite model behind it.
struct SceneSpriteModel {
    Model3D head;
    SpriteModel sprite;
};
// The fields of World3D in its order, then those version 14 adds.
struct SceneWorld {
    Object3DSlot* objects;
    uint8_t* instance_block;
    TriggerZone* zones;
    SceneTableBRecord* table_b;
    SceneTableCRecord* table_c;
    int16_t* class_ids;
    void* owned_extra;
    uint16_t object_count, zone_count, table_b_count, table_c_count;
    ScriptBlock* scripts;  // their instructions are ActorInstructions
    int16_t view_words[11];
    uint16_t polygon_count;
    uint8_t* polygon_sizes;
    uint8_t* polygon_tags;
    PolygonSlot* polygons;
    int16_t* polygon_half_sizes;
    PolygonPoint* polygon_centres;
    uint16_t table_count;
    uint8_t* table_entries;  // 16 bytes each
    uint8_t* table_bytes;
    SpriteSheet* sprite_sheet;  // null without sprite models
    uint16_t sequence_count;
    SequenceDef* sequences;
    Keyframe* keyframes;
};
#pragma pack(pop)

// The sheet the scene drawer's sprites come from, and the name the last
// sprite model loaded gave (NUL-ended within its 14 bytes).
extern SpriteSheet* scn_current_sheet;
extern char scn_sheet_name[14];

SceneWorld* scn_load_world(const char* name, int16_t extra_slots);
void scn_free_world(SceneWorld* world);
// r3d_load_object, under the introduction's variant.
Object3D* scn_load_object(const char* name, uint8_t kind, int16_t x, int16_t y, int16_t z);
void scn_free_object(Object3D* object);
bool scn_pose_right_angle(Pose3D* pose, int16_t a0, int16_t a1, int16_t a2);
// The sprite model behind a sprite object's model, else null.
SpriteModel* scn_sprite_model(Model3D* model);
