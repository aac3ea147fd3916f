/*
 * Loads and frees the introduction's worlds and sprite objects. IntroWorld is the set of constants
 * and static functions that the shared walk, r3d_walk::load_world and release_world, takes as its
 * template argument. sections_sound measures the trailing sections, and read_sections copies the
 * same layout without size tests of its own, so it relies on that check having passed. Each sprite
 * model read on the way leaves its sheet name in scn_sheet_name, and once the walk is done
 * scn_load_world loads the sheet named last and makes it current.
 */
#include "orv/engine3d/scene_world.h"

#include "orv/engine3d/draw.h"
#include "orv/engine3d/variant.h"
#include "orv/engine3d/world_walk.h"

#include <cstring>

// Borrowed, not owned: the sheet belongs to the world that loaded it and is freed with that world.
SpriteSheet* scn_current_sheet = nullptr;
char scn_sheet_name[14] = {};

namespace {

using r3d_walk::Cursor;

constexpr uint32_t kTableEntryBytes = 16, kSequenceBytes = 6, kKeyframeBytes = 32;

// The scene worlds, version 14: 16-byte instructions counted as such,
// 20- and 28-byte records in tables B and C, then the polygons' centres,
// the 16-byte table and the keyframe sequences.
struct IntroWorld {
    using World = SceneWorld;
    using Record = ActorInstruction;
    using Zone = TriggerZone;
    static constexpr int16_t kVersion = SCN_WORLD_VERSION;
    static constexpr bool kCountIsRecords = true;
    static constexpr uint32_t kRecordBytes = 16, kTableBBytes = 20, kTableCBytes = 28;
    static int16_t spare_class_id() { return 9999; }
    static void set_records(ScriptBlock* b, uint8_t* at) {
        b->instructions = reinterpret_cast<ActorInstruction*>(at);
    }
    static Object3D* load_object(const char* name, uint8_t kind) { return scn_load_object(name, kind, 0, 0, 0); }
    static void free_object(Object3D* o) { scn_free_object(o); }

    // Tests each stretch before stepping over it, in file order: table count, one byte per table,
    // 16 bytes per table, sequence count, sequence records, key count, keys. A change to this
    // order must be made in read_sections too.
    static bool sections_sound(Cursor& c) {
        if (!c.has(2)) return false;
        const uint32_t tables = c.u16();
        // Two tables, for instance, need 2 + 32 = 34 bytes.
        if (!c.has(tables + tables * kTableEntryBytes)) return false;
        c.pos += tables + tables * kTableEntryBytes;
        if (!c.has(2)) return false;
        const uint32_t sequences = c.u16();
        // With no sequences the file has no key count either, so nothing more is read.
        if (sequences == 0) return true;
        // The 2 extra bytes are the key count read after the records.
        if (!c.has(sequences * kSequenceBytes + 2)) return false;
        const uint8_t* defs = c.data + c.pos;
        c.pos += sequences * kSequenceBytes;
        const int32_t keys = c.u16();
        if (!c.has(uint32_t(keys) * kKeyframeBytes)) return false;
        // The world keeps no key count: every sequence must lie within the keys stored.
        for (uint32_t i = 0; i < sequences; ++i) {
            // Offsets 2 and 4 are first_key and key_count. With 10 keys stored, first 8 and count
            // 2 pass, while first 9 and count 2 reach 11 and fail. The sum is made in 32 bits, so
            // it cannot overflow.
            const int32_t first = r3d_walk::get_s16(defs + 6 * i + 2), n = r3d_walk::get_s16(defs + 6 * i + 4);
            if (first < 0 || n < 0 || first + n > keys) return false;
        }
        return true;
    }

    // A failed allocation returns false and leaves the blocks already taken in the world's fields.
    // The release functions test each pointer before freeing, so a partly filled world can be
    // released as long as its pointers began as null.
    static bool read_sections(World* w, Cursor& c) {
        const uint16_t np = w->polygon_count;
        if (np) {
            w->polygon_centres = static_cast<PolygonPoint*>(mem_alloc(int32_t(np * sizeof(PolygonPoint))));
            w->polygon_half_sizes = static_cast<int16_t*>(mem_alloc(int32_t(np * sizeof(int16_t))));
            if (!w->polygon_centres || !w->polygon_half_sizes) return false;
            for (uint16_t i = 0; i < np; ++i) {
                const PolygonPoint* p = w->polygons[i];
                const uint32_t n = w->polygon_sizes[i];
                // Both extremes start from the first point, so one comparison chain per axis is
                // enough; a polygon without points gets centre and half size 0.
                int32_t max_x = n ? p[0].x : 0, min_x = max_x, max_z = n ? p[0].z : 0, min_z = max_z;
                for (uint32_t k = 1; k < n; ++k) {
                    if (p[k].x > max_x)
                        max_x = p[k].x;
                    else if (p[k].x < min_x)
                        min_x = p[k].x;
                    if (p[k].z > max_z)
                        max_z = p[k].z;
                    else if (p[k].z < min_z)
                        min_z = p[k].z;
                }
                // Sums and differences of 32-bit values, as the machine wrapped them.
                w->polygon_centres[i] = {r3d_add32(max_x, min_x) / 2, r3d_add32(max_z, min_z) / 2};
                const int32_t dx = r3d_sub32(max_x, min_x), dz = r3d_sub32(max_z, min_z);
                // Half of the longer side, so a square of this half size about the centre covers
                // the box, give or take rounding: x from 10 to 50 and z from 0 to 20 give centre
                // (30, 10) and half size 20.
                w->polygon_half_sizes[i] = r3d_low16((dx > dz ? dx : dz) / 2);
            }
        }
        const uint16_t tables = c.u16();
        if (tables) {
            w->table_bytes = static_cast<uint8_t*>(mem_alloc(tables));
            w->table_entries = static_cast<uint8_t*>(mem_alloc(int32_t(tables * kTableEntryBytes)));
            if (!w->table_bytes || !w->table_entries) return false;
            // The single bytes of all tables come first in the file, then all the 16-byte entries.
            memcpy(w->table_bytes, c.data + c.pos, tables);
            c.pos += tables;
            memcpy(w->table_entries, c.data + c.pos, tables * kTableEntryBytes);
            c.pos += tables * kTableEntryBytes;
        }
        w->table_count = tables;
        const uint16_t sequences = c.u16();
        if (sequences) {
            w->sequences = static_cast<SequenceDef*>(mem_alloc(int32_t(sequences * kSequenceBytes)));
            if (!w->sequences) return false;
            memcpy(w->sequences, c.data + c.pos, sequences * kSequenceBytes);
            c.pos += sequences * kSequenceBytes;
            // Set once the records are in place, so the count does not promise sequences that
            // failed to allocate.
            w->sequence_count = sequences;
            const uint16_t keys = c.u16();
            if (keys) {
                w->keyframes = static_cast<Keyframe*>(mem_alloc(int32_t(keys * kKeyframeBytes)));
                if (!w->keyframes) return false;
            }
            if (keys) memcpy(w->keyframes, c.data + c.pos, keys * kKeyframeBytes);
            c.pos += keys * kKeyframeBytes;
        }
        return true;
    }

    static void release_after_polygons(World* w) {
        if (w->polygon_centres) mem_free(w->polygon_centres);
        if (w->polygon_half_sizes) mem_free(w->polygon_half_sizes);
        if (w->table_entries) mem_free(w->table_entries);
        if (w->table_bytes) mem_free(w->table_bytes);
    }
    static void release_last(World* w) {
        if (w->sequences) mem_free(w->sequences);
        if (w->keyframes) mem_free(w->keyframes);
        if (w->sprite_sheet) {
            spr_sheet_free(w->sprite_sheet);
            // Cleared only if it still points at this sheet; a world loaded later may have made
            // its own sheet current, and that one must stay.
            if (scn_current_sheet == w->sprite_sheet) scn_current_sheet = nullptr;
        }
    }
};

}  // namespace

// Called by r3d_load_object for a file whose third word is -1: the block
// is the whole file, given up here.
Object3D* scn_load_sprite_file(const char* name, uint8_t* block, uint32_t size, uint8_t kind, int16_t x, int16_t y,
                               int16_t z) {
    // The size is tested first, so the marker, version, model and name are all read within the
    // block.
    if (size < SCN_SPRITE_FILE_BYTES || r3d_walk::get_s16(block) != SCN_SPRITE_MARKER ||
        r3d_walk::get_s16(block + 2) != SCN_SPRITE_VERSION) {
        mem_free(block);
        r3d_walk::bad_file(name);
        return nullptr;
    }
    SpriteModel sprite;
    // The block is copied out and given back before the object's memory is asked for, so the two
    // need not fit in the heap together.
    memcpy(&sprite, block + 4, sizeof sprite);
    // The name follows the 4 bytes of marker and version and the 38 of the model, hence 42. Each
    // sprite model overwrites the previous name, so the sprite models of one world have to share a
    // sheet.
    memcpy(scn_sheet_name, block + 42, sizeof scn_sheet_name);
    scn_sheet_name[sizeof scn_sheet_name - 1] = 0;
    mem_free(block);
    const int16_t pose_size = r3d_pose_size(kind);
    // Object, model and pose share one allocation in that order, so freeing the object's address
    // frees all three.
    uint8_t* room =
        static_cast<uint8_t*>(mem_alloc(int32_t(sizeof(Object3D) + sizeof(SceneSpriteModel)) + pose_size));
    if (!room) return nullptr;
    Object3D* o = reinterpret_cast<Object3D*>(room);
    SceneSpriteModel* m = reinterpret_cast<SceneSpriteModel*>(room + sizeof(Object3D));
    memset(m, 0, sizeof *m);
    // This count is the mark by which scn_sprite_model recognises a sprite; the zeroed rest of the
    // head leaves it without faces.
    m->head.vertex_count = -1;
    m->head.radius = sprite.radius;
    m->head.far_limit = sprite.far_limit;
    m->sprite = sprite;
    o->model = &m->head;
    // A kind whose pose size is 0 gets no pose, and scn_place_sprite then skips the object.
    o->pose = pose_size ? reinterpret_cast<Pose3D*>(room + sizeof(Object3D) + sizeof(SceneSpriteModel)) : nullptr;
    o->flags = OBJ3D_ACTIVE;
    o->spare[0] = 0;
    if (o->pose) r3d_init_pose(o->pose, kind, x, y, z);
    return o;
}

SpriteModel* scn_sprite_model(Model3D* model) {
    // The cast below holds only for a head that lies at the start of a SceneSpriteModel, so an
    // ordinary model must never carry a vertex count of -1.
    if (!model || model->vertex_count != -1) return nullptr;
    return &reinterpret_cast<SceneSpriteModel*>(model)->sprite;
}

Object3D* scn_load_object(const char* name, uint8_t kind, int16_t x, int16_t y, int16_t z) {
    return r3d_load_object(name, kind, x, y, z);
}

void scn_free_object(Object3D* object) {
    // Sprites are kept away from r3d_free_object because their model is part of the object's own
    // allocation. One flagged OBJ3D_IN_WORLD_BLOCK is not freed here at all. The object must not
    // be null.
    if (scn_sprite_model(object->model)) {
        if (!(object->flags & OBJ3D_IN_WORLD_BLOCK)) mem_free(object);
        return;
    }
    r3d_free_object(object);
}

bool scn_pose_right_angle(Pose3D* pose, int16_t a0, int16_t a1, int16_t a2) {
    return r3d_pose_right_angle(pose, a0, a1, a2);
}

SceneWorld* scn_load_world(const char* name, int16_t extra_slots) {
    // Emptied before the walk, so a name left by an earlier load cannot bring in a sheet for a
    // world without sprites.
    scn_sheet_name[0] = 0;
    SceneWorld* w = r3d_walk::load_world<IntroWorld>(name, extra_slots);
    if (!w) return nullptr;
    w->sprite_sheet = nullptr;
    scn_current_sheet = nullptr;
    // A name here means that the walk met a sprite model. The loaded sheet is not tested: if it is
    // null the world is still returned, and scn_place_sprite stops before the blit.
    if (scn_sheet_name[0]) {
        w->sprite_sheet = spr_sheet_load(scn_sheet_name);
        scn_current_sheet = w->sprite_sheet;
    }
    // The depth bias is engine state, not part of the world: it stays that of the world loaded
    // last, even when an earlier one is drawn.
    r3d_set_depth_bias(w->view_words[0]);
    return w;
}

void scn_free_world(SceneWorld* world) { r3d_walk::release_world<IntroWorld>(world); }
