#include "orv/engine3d/objects.h"

#include "orv/engine3d/variant.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"

#include <cstring>

namespace {

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t get_s16(const uint8_t* p) { return int16_t(get_u16(p)); }
int32_t get_s32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// A damaged or wrong file: fatal -50 with its name (as a string, never as
// a format).
void bad_file(const char* name) { System_Err(-50, "%s", name); }

uint32_t even(uint32_t v) { return v + (v & 1); }

// The file read front to back. Every read is checked against the data's
// length first: a section that runs past it makes the file damaged.
struct Cursor {
    const uint8_t* data;
    uint32_t size;
    uint32_t pos = 0;
    bool has(uint32_t n) const { return n <= size - pos; }
    uint8_t u8() { return data[pos++]; }
    uint16_t u16() {
        uint16_t v = get_u16(data + pos);
        pos += 2;
        return v;
    }
    int16_t s16() { return int16_t(u16()); }
    int32_t s32() {
        int32_t v = get_s32(data + pos);
        pos += 4;
        return v;
    }
};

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

// The instance record's fixed part (name index, a byte not used, flags,
// kind, class id, x, y, z), then the orientation its kind has.
constexpr uint32_t kInstanceHead = 2 + 1 + 1 + 1 + 2 + 12;
uint32_t instance_tail(uint8_t kind) { return kind == POSE_FULL ? 24u : kind == POSE_FIXED ? 0u : 2u; }

constexpr uint32_t kZoneBytes = 34, kTableBBytes = 19, kTableCBytes = 27, kPointBytes = 8, kReservedBytes = 64;

// The walk that checks a world file before anything is built from it:
// every count against the format's limits, every section against the
// file's length. It also sizes the two shared allocations as the loader's
// own sizing walks do: the script blocks (a header each, their records,
// the next header on the even byte after them) and the instance block.
bool world_sound(const uint8_t* file, uint32_t size, uint32_t* script_room, uint32_t* instance_room) {
    Cursor c{file, size};
    if (!c.has(3) || c.s16() != R3D_WORLD_VERSION) return false;
    *script_room = 0;
    if (c.u8() != 0) {
        *script_room = sizeof(ScriptBlock);
        for (;;) {
            if (!c.has(4)) return false;
            c.u16();
            const uint16_t bytes = c.u16();
            if (!c.has(uint32_t(bytes) + 1u)) return false;
            c.pos += bytes;
            *script_room += even(bytes);
            if (c.u8() != 0xFF) break;
            *script_room += sizeof(ScriptBlock);
        }
    }
    if (!c.has(24)) return false;
    c.pos += 20;
    const uint16_t count = c.u16();
    c.pos += 2;
    if (count > R3D_MAX_INSTANCES) return false;

    // Names of up to 12 characters ended within their 13 bytes.
    int16_t names = 0;
    for (;;) {
        if (!c.has(2)) return false;
        if (file[c.pos] == 0) {
            c.pos += 2;
            break;
        }
        if (names == R3D_MAX_NAMES || !c.has(13) || !memchr(file + c.pos, 0, 13)) return false;
        ++names;
        c.pos += 13;
    }

    // Each instance names a model of the list and has a pose.
    bool owned[R3D_MAX_NAMES] = {};
    *instance_room = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (!c.has(kInstanceHead)) return false;
        const uint16_t index = c.u16();
        c.u8();
        const uint8_t flags = c.u8(), kind = c.u8();
        if (index >= uint16_t(names) || kind > POSE_COMPACT) return false;
        c.pos += 2 + 12;
        if (!c.has(instance_tail(kind))) return false;
        c.pos += instance_tail(kind);
        if (flags & 1) continue;
        if (owned[index])
            *instance_room += uint32_t(sizeof(Object3D)) + uint32_t(r3d_pose_size(kind));
        else
            owned[index] = true;
    }

    // Zones, the reserved bytes, tables B and C: a count, as many bytes,
    // the records.
    auto table = [&](uint32_t record) {
        if (!c.has(2)) return false;
        const uint32_t n = c.u16();
        if (!c.has(n + n * record)) return false;
        c.pos += n + n * record;
        return true;
    };
    if (!table(kZoneBytes) || !c.has(kReservedBytes)) return false;
    c.pos += kReservedBytes;
    if (!table(kTableBBytes) || !table(kTableCBytes) || !c.has(2)) return false;
    const uint32_t polygons = c.u16();
    if (!c.has(2 * polygons)) return false;
    uint32_t points = 0;
    for (uint32_t i = 0; i < polygons; ++i) points += file[c.pos + 2 * i];
    return c.has(2 * polygons + kPointBytes * points);
}

// Frees what a world holds: the objects of its first object_count slots,
// then its blocks. A world given up while it was being built has only
// what it got so far (its counts say how far it got; the rest is null).
void release_world(World3D* w) {
    for (uint16_t i = 0; i < w->object_count; ++i) r3d_free_object(w->objects[i]);
    mem_free(w->instance_block);
    if (w->scripts) mem_free(w->scripts);
    if (w->owned_extra) mem_free(w->owned_extra);
    if (w->zones) mem_free(w->zones);
    if (w->table_b) mem_free(w->table_b);
    if (w->table_c) mem_free(w->table_c);
    if (w->polygons) {
        for (uint16_t i = 0; i < w->polygon_count; ++i) mem_free(w->polygons[i]);
        mem_free(w->polygons);
    }
    mem_free(w->polygon_tags);
    mem_free(w->polygon_sizes);
    mem_free(w->class_ids);
    mem_free(w->objects);
    mem_free(w);
}

}  // namespace

World3D* r3d_load_world(const char* name, int16_t spare_slots) {
    World3D* w = static_cast<World3D*>(mem_alloc(sizeof(World3D)));
    if (!w) return nullptr;
    // Every pointer null and every count 0 until its section is built.
    memset(w, 0, sizeof *w);
    uint8_t* file = file_load_perm(name);
    if (!file) {
        mem_free(w);
        return nullptr;
    }
    uint32_t script_room = 0, instance_room = 0;
    if (!world_sound(file, uint32_t(file_loaded_size), &script_room, &instance_room)) {
        mem_free(file);
        mem_free(w);
        bad_file(name);
        return nullptr;
    }
    // Only an allocation that returned nothing (LIB_RETURN_FAILURES) or a
    // model whose fatal error returned ends the building early.
    auto give_up = [&]() -> World3D* {
        release_world(w);
        mem_free(file);
        return nullptr;
    };
    Cursor c{file, uint32_t(file_loaded_size), 2};

    // Scripts: one allocation, each header followed by its records.
    if (c.u8() != 0) {
        uint8_t* room = static_cast<uint8_t*>(mem_alloc(int32_t(script_room)));
        if (!room) return give_up();
        w->scripts = reinterpret_cast<ScriptBlock*>(room);
        ScriptBlock* b = w->scripts;
        for (;;) {
            b->key = c.u16();
            const uint16_t bytes = c.u16();
            const uint32_t n = bytes / sizeof(ScriptRecord);
            b->records = reinterpret_cast<ScriptRecord*>(reinterpret_cast<uint8_t*>(b) + sizeof(ScriptBlock));
            memcpy(b->records, file + c.pos, n * sizeof(ScriptRecord));
            c.pos += bytes;
            b->next = nullptr;
            if (c.u8() != 0xFF) break;
            b->next = reinterpret_cast<ScriptBlock*>(reinterpret_cast<uint8_t*>(b->records) + even(n * sizeof(ScriptRecord)));
            b = b->next;
        }
    }

    // Twelve words: view words 7 and 8 change places in the file.
    static constexpr int kViewOrder[12] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, -1, 10};
    uint16_t count = 0;
    for (int i = 0; i < 12; ++i) {
        const int16_t v = c.s16();
        if (kViewOrder[i] < 0)
            count = uint16_t(v);
        else
            w->view_words[kViewOrder[i]] = v;
    }
    const uint32_t slots = uint32_t(count) + uint32_t(spare_slots > 0 ? spare_slots : 0);
    w->objects = static_cast<Object3DSlot*>(mem_alloc(int32_t(slots * sizeof(Object3DSlot))));
    w->class_ids = static_cast<int16_t*>(mem_alloc(int32_t(slots * sizeof(int16_t))));
    if (!w->objects || !w->class_ids) return give_up();
    for (uint32_t i = count; i < slots; ++i) w->class_ids[i] = r3d_variant.spare_class_id;

    // Model names into 16-byte slots.
    char names[R3D_MAX_NAMES][16];
    int16_t name_count = 0;
    while (file[c.pos] != 0) {
        memcpy(names[name_count++], file + c.pos, 13);
        c.pos += 13;
    }
    c.pos += 2;

    w->instance_block = static_cast<uint8_t*>(mem_alloc(int32_t(instance_room)));
    if (!w->instance_block) return give_up();

    // Instances in file order: a name's first instance without the private
    // bit owns its model; its later ones share it from the instance block.
    Object3D* owner[R3D_MAX_NAMES] = {};
    uint8_t* carve = w->instance_block;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t index = c.u16();
        c.u8();
        const uint8_t flags = c.u8(), kind = c.u8();
        w->class_ids[i] = c.s16();
        const int32_t x = c.s32(), y = c.s32(), z = c.s32();
        Object3D* o;
        if (!owner[index] || (flags & 1)) {
            o = r3d_load_object(names[index], kind, 0, 0, 0);
            if (!o) return give_up();
            if (!(flags & 1)) owner[index] = o;
        } else {
            o = reinterpret_cast<Object3D*>(carve);
            o->pose = reinterpret_cast<Pose3D*>(carve + sizeof(Object3D));
            carve += sizeof(Object3D) + uint32_t(r3d_pose_size(kind));
            o->model = owner[index]->model;
            o->flags = owner[index]->flags | OBJ3D_SHARED_MODEL | OBJ3D_IN_WORLD_BLOCK;
            o->spare[0] = 0;
            r3d_init_pose(o->pose, kind, 0, 0, 0);
        }
        w->objects[i] = o;
        w->object_count = uint16_t(i + 1);
        Pose3D* p = o->pose;
        p->kind = kind;
        if (kind == POSE_COMPACT) {
            r3d_set_pose_position(p, x, y, z);
        } else {
            p->world_x = x;
            p->world_y = y;
            p->world_z = z;
        }
        if (kind == POSE_FULL) {
            for (int k = 0; k < 9; ++k) p->matrix[k] = c.s16();
            int16_t a[3];
            for (int k = 0; k < 3; ++k) p->angle[k] = a[k] = c.s16();
            r3d_pose_right_angle(p, a[0], a[1], a[2]);
        } else if (kind == POSE_YAW) {
            p->yaw = c.s16();
        } else if (kind == POSE_COMPACT) {
            r3d_rotate_pose(1, c.s16(), p);
        }
    }

    // Zones: the count, a byte a zone (skipped), the records.
    const uint16_t zones = c.u16();
    if (zones) {
        c.pos += zones;
        w->zones = static_cast<ZoneRecord*>(mem_alloc(int32_t(zones * sizeof(ZoneRecord))));
        if (!w->zones) return give_up();
        memcpy(w->zones, file + c.pos, zones * sizeof(ZoneRecord));
        c.pos += zones * kZoneBytes;
    }
    w->zone_count = zones;
    c.pos += kReservedBytes;

    // Tables B and C: the count, a byte a record (skipped), the records,
    // each with its last byte skipped and set to 0 in memory.
    const uint16_t nb = c.u16();
    if (nb) {
        c.pos += nb;
        w->table_b = static_cast<TableBRecord*>(mem_alloc(int32_t(nb * sizeof(TableBRecord))));
        if (!w->table_b) return give_up();
        for (uint32_t i = 0; i < nb; ++i) {
            memcpy(&w->table_b[i], file + c.pos, kTableBBytes - 1);
            w->table_b[i].zero = 0;
            c.pos += kTableBBytes;
        }
    }
    w->table_b_count = nb;
    const uint16_t nc = c.u16();
    if (nc) {
        c.pos += nc;
        w->table_c = static_cast<TableCRecord*>(mem_alloc(int32_t(nc * sizeof(TableCRecord))));
        if (!w->table_c) return give_up();
        for (uint32_t i = 0; i < nc; ++i) {
            memcpy(&w->table_c[i], file + c.pos, kTableCBytes - 1);
            w->table_c[i].zero = 0;
            c.pos += kTableCBytes;
        }
    }
    w->table_c_count = nc;

    // Polygons: the count, a (points, tag) pair each, then their points.
    const uint16_t np = c.u16();
    if (np) {
        w->polygon_sizes = static_cast<uint8_t*>(mem_alloc(np));
        w->polygon_tags = static_cast<uint8_t*>(mem_alloc(np));
        w->polygons = static_cast<PolygonSlot*>(mem_alloc(int32_t(np * sizeof(PolygonSlot))));
        if (!w->polygon_sizes || !w->polygon_tags || !w->polygons) return give_up();
        for (uint32_t i = 0; i < np; ++i) {
            w->polygon_sizes[i] = c.u8();
            w->polygon_tags[i] = c.u8();
        }
        for (uint16_t i = 0; i < np; ++i) {
            const uint32_t k = w->polygon_sizes[i];
            PolygonPoint* points = static_cast<PolygonPoint*>(mem_alloc(int32_t(kPointBytes * k)));
            if (!points) return give_up();
            w->polygons[i] = points;
            w->polygon_count = uint16_t(i + 1);
            for (uint32_t j = 0; j < k; ++j) {
                points[j].x = c.s32();
                points[j].z = c.s32();
            }
        }
    }
    w->object_count = count;
    w->owned_extra = nullptr;
    mem_free(file);
    return w;
}

void r3d_free_world(World3D* world) { release_world(world); }
