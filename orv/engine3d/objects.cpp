#include "orv/engine3d/objects.h"

#include "orv/engine3d/variant.h"
#include "orv/engine3d/world_walk.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"

#include <cstring>

namespace {

using r3d_walk::bad_file;
using r3d_walk::get_s16;
using r3d_walk::get_u16;

// The checks of a model's counts, faces and parts against the format's
// limits and the file's length.
bool model_sound(const uint8_t* f, uint32_t size) {
    const int16_t nv = get_s16(f + 4), nf = get_s16(f + 6), np = get_s16(f + 8);
    if (nv < 0 || nv > R3D_MAX_VERTICES || nf < 0 || nf > R3D_MAX_FACES || np < 0 || np > R3D_MAX_PARTS) return false;
    const uint32_t faces = 20u + 6u * uint32_t(nv), parts = faces + 12u * uint32_t(nf);
    if (parts + 8u * uint32_t(np) > size) return false;
    for (int16_t i = 0; i < nf; ++i) {
        const uint8_t* face = f + faces + 12u * uint32_t(i);
        const int16_t n = get_s16(face);
        if (n < 1 || n > R3D_MAX_FACE_VERTICES) return false;
        for (int16_t k = 0; k < n; ++k)
            if (face[2 + k] >= nv) return false;
    }
    for (int16_t i = 0; i < np; ++i) {
        const uint8_t* part = f + parts + 8u * uint32_t(i);
        const int16_t first = get_s16(part), last = get_s16(part + 2), ref = get_s16(part + 4);
        if (first < 0 || first >= nf || last < 0 || last >= nf || ref < 0 || ref >= nv) return false;
    }
    return true;
}

}  // namespace

// In scene_world.cpp: the block handed over is freed there.
Object3D* scn_load_sprite_file(const char* name, uint8_t* block, uint32_t size, uint8_t kind, int16_t x,
                               int16_t y, int16_t z);

Object3D* r3d_load_object(const char* name, uint8_t kind, int16_t x, int16_t y, int16_t z) {
    const int16_t pose_size = r3d_pose_size(kind);
    // One byte more, so that the records start on an even address behind
    // a file of odd length.
    load_extra = uint32_t(sizeof(Object3D) + sizeof(Model3D)) + uint32_t(pose_size) + 1u;
    uint8_t* block = file_load(name);
    if (!block) {
        load_extra = 0;
        System_Err(-50, nullptr);
        return nullptr;
    }
    // The picture pack's loader (a name ending in CMP) gives a block
    // without the room, leaving the request standing: not a model.
    if (load_extra != 0) {
        load_extra = 0;
        mem_free(block);
        bad_file(name);
        return nullptr;
    }
    const uint32_t size = uint32_t(file_loaded_size);
    // The introduction's sprite model files: -1 where a model has its vertex count.
    if (r3d_variant.sprite_models && size >= 6 && get_s16(block + 4) == -1)
        return scn_load_sprite_file(name, block, size, kind, x, y, z);
    uint8_t* area = load_extra_ptr + (reinterpret_cast<uintptr_t>(load_extra_ptr) & 1);
    Object3D* object = reinterpret_cast<Object3D*>(area);
    Model3D* model = reinterpret_cast<Model3D*>(area + sizeof(Object3D));
    object->model = model;
    // No pose for POSE_NONE (nor for a kind that has no record).
    object->pose = pose_size == 0 ? nullptr : reinterpret_cast<Pose3D*>(area + sizeof(Object3D) + sizeof(Model3D));
    object->flags = OBJ3D_ACTIVE;
    model->file_block = block;
    const uint16_t version = size >= 4 ? get_u16(block + 2) : 0;
    const bool version_ok = r3d_variant.model_version_from_3 ? version >= R3D_MODEL_VERSION : version == R3D_MODEL_VERSION;
    if (size < 20 || get_u16(block) != R3D_MODEL_MARKER || !version_ok || !model_sound(block, size)) {
        mem_free(block);
        bad_file(name);
        return nullptr;
    }
    model->vertex_count = get_s16(block + 4);
    model->face_count = get_s16(block + 6);
    model->part_count = get_s16(block + 8);
    model->radius = get_s16(block + 10);
    model->collision_size = get_s16(block + 12);
    model->far_limit = get_s16(block + 14);
    model->spare = get_s16(block + 16);
    object->flags |= get_u16(block + 18);
    model->vertices = reinterpret_cast<int16_t*>(block + 20);
    model->faces = reinterpret_cast<Face3D*>(block + 20 + 6 * model->vertex_count);
    model->parts = reinterpret_cast<Part3D*>(reinterpret_cast<uint8_t*>(model->faces) + 12 * model->face_count);
    if (object->pose) r3d_init_pose(object->pose, kind, x, y, z);
    object->spare[0] = 0;
    return object;
}

void r3d_free_object(Object3D* object) {
    if (!(object->flags & OBJ3D_SHARED_MODEL)) {
        Model3D* m = object->model;
        if (m->file_block) {
            mem_free(m->file_block);
            return;
        }
        mem_free(m->vertices);
        mem_free(m->faces);
        mem_free(m->parts);
        mem_free(m);
    }
    if (object->pose && !(object->flags & OBJ3D_IN_WORLD_BLOCK)) mem_free(object->pose);
    if (!(object->flags & OBJ3D_IN_WORLD_BLOCK)) mem_free(object);
}

int16_t r3d_object_radius(const Object3D* object) {
    const Model3D* m = object->model;
    int32_t r = 0;
    for (int32_t i = 0; i < 3 * int32_t(m->vertex_count); ++i) {
        int32_t v = m->vertices[i] < 0 ? -int32_t(m->vertices[i]) : m->vertices[i];
        if (v > r) r = v;
    }
    // The one value past 16 bits, 32768 from a coordinate of -32768, stays
    // the largest radius there is: wrapped, it would read as a tiny one.
    return int16_t(r > INT16_MAX ? INT16_MAX : r);
}

bool r3d_pose_right_angle(Pose3D* pose, int16_t a0, int16_t a1, int16_t a2) {
    if (a0 != 0 || a2 != 0) return false;
    // One step of 360, as the stored angles are reduced.
    int32_t a = a1 < 0 ? int32_t(a1) + 360 : a1 >= 360 ? int32_t(a1) - 360 : a1;
    if (a != 0 && a != 90 && a != 180 && a != 270) return false;
    pose->angle[0] = 0;
    pose->angle[1] = int16_t(a);
    pose->angle[2] = 0;
    int16_t* m = pose->matrix;
    for (int i = 0; i < 9; ++i) m[i] = 0;
    const int16_t one = R3D_ONE, minus = int16_t(-R3D_ONE);
    m[4] = one;
    if (a == 0) {
        m[0] = m[8] = one;
    } else if (a == 90) {
        m[2] = one;
        m[6] = minus;
    } else if (a == 180) {
        m[0] = m[8] = minus;
    } else {
        m[2] = minus;
        m[6] = one;
    }
    return true;
}


namespace {

// The play module's worlds, version 10: 15-byte records counted in bytes,
// 19- and 27-byte records in tables B and C, nothing after the polygons.
struct PlayWorld {
    using World = World3D;
    using Record = ScriptRecord;
    using Zone = ZoneRecord;
    static constexpr int16_t kVersion = R3D_WORLD_VERSION;
    static constexpr bool kCountIsRecords = false;
    static constexpr uint32_t kRecordBytes = 15, kTableBBytes = 19, kTableCBytes = 27;
    static int16_t spare_class_id() { return r3d_variant.spare_class_id; }
    static void set_records(ScriptBlock* b, uint8_t* at) { b->records = reinterpret_cast<ScriptRecord*>(at); }
    static Object3D* load_object(const char* name, uint8_t kind) { return r3d_load_object(name, kind, 0, 0, 0); }
    static void free_object(Object3D* o) { r3d_free_object(o); }
    static bool sections_sound(r3d_walk::Cursor&) { return true; }
    static bool read_sections(World*, r3d_walk::Cursor&) { return true; }
    static void release_after_polygons(World*) {}
    static void release_last(World*) {}
};

}  // namespace

World3D* r3d_load_world(const char* name, int16_t spare_slots) {
    return r3d_walk::load_world<PlayWorld>(name, spare_slots);
}

void r3d_free_world(World3D* world) { r3d_walk::release_world<PlayWorld>(world); }
