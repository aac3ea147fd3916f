// The one walk over a world file that both world loaders share: the
// version-10 worlds of the play module and the version-14 scene worlds of
// the introduction. A format names its records and sizes and adds its
// own sections; everything the two have in common (scripts, the twelve
// words, the names, the instances and their shared models, zones, the
// reserved bytes, tables B and C, the polygons) is read here once. The
// engine's own loaders include it; nothing else does.
#pragma once
#include "orv/engine3d/objects.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"

#include <cstring>

namespace r3d_walk {

inline uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t get_s16(const uint8_t* p) { return int16_t(get_u16(p)); }
inline int32_t get_s32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
inline uint32_t even(uint32_t v) { return v + (v & 1); }

// A damaged or wrong file: fatal -50 with its name (as a string, never as
// a format).
inline void bad_file(const char* name) { System_Err(-50, "%s", name); }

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

// The instance record's fixed part (name index, a byte not used, flags,
// kind, class id, x, y, z), then the orientation its kind has.
constexpr uint32_t kInstanceHead = 2 + 1 + 1 + 1 + 2 + 12;
inline uint32_t instance_tail(uint8_t kind) { return kind == POSE_FULL ? 24u : kind == POSE_FIXED ? 0u : 2u; }
constexpr uint32_t kZoneBytes = 34, kPointBytes = 8, kReservedBytes = 64;

// The walk that checks a world file before anything is built from it:
// every count against the format's limits, every section against the
// file's length. It also sizes the two shared allocations as the loader's
// own sizing walks do: the script blocks (a header each, their records,
// the next header on the even byte after them) and the instance block.
template <class F>
bool world_sound(const uint8_t* file, uint32_t size, uint32_t* script_room, uint32_t* instance_room) {
    Cursor c{file, size};
    if (!c.has(3) || c.s16() != F::kVersion) return false;
    *script_room = 0;
    if (c.u8() != 0) {
        *script_room = sizeof(ScriptBlock);
        for (;;) {
            if (!c.has(4)) return false;
            c.u16();
            const uint16_t n = c.u16();
            // Version 10 counts the bytes of its records, version 14 its records.
            const uint32_t bytes = F::kCountIsRecords ? uint32_t(n) * F::kRecordBytes : n;
            if (!c.has(bytes + 1u)) return false;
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
    if (!table(F::kTableBBytes) || !table(F::kTableCBytes) || !c.has(2)) return false;
    const uint32_t polygons = c.u16();
    if (!c.has(2 * polygons)) return false;
    uint32_t points = 0;
    for (uint32_t i = 0; i < polygons; ++i) points += file[c.pos + 2 * i];
    if (!c.has(2 * polygons + kPointBytes * points)) return false;
    c.pos += 2 * polygons + kPointBytes * points;
    return F::sections_sound(c);
}

// Frees what a world holds: the objects of its first object_count slots,
// then its blocks. A world given up while it was being built has only
// what it got so far (its counts say how far it got; the rest is null).
template <class F>
void release_world(typename F::World* w) {
    for (uint16_t i = 0; i < w->object_count; ++i) F::free_object(w->objects[i]);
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
    F::release_after_polygons(w);
    mem_free(w->class_ids);
    mem_free(w->objects);
    F::release_last(w);
    mem_free(w);
}

// Records of tables B and C: the count, a byte a record (skipped), the
// records, each with its last bytes skipped and the byte behind its s16
// set to 0 in memory. False when the allocation gave nothing.
template <class R>
bool read_table(Cursor& c, uint32_t file_bytes, uint32_t kept, R*& out, uint16_t& count) {
    const uint16_t n = c.u16();
    count = 0;
    if (n) {
        c.pos += n;
        out = static_cast<R*>(mem_alloc(int32_t(n * sizeof(R))));
        if (!out) return false;
        for (uint32_t i = 0; i < n; ++i) {
            R& r = out[i];
            memset(&r, 0, sizeof r);
            memcpy(&r, c.data + c.pos, kept);
            c.pos += file_bytes;
        }
    }
    count = n;
    return true;
}

template <class F>
typename F::World* load_world(const char* name, int16_t spare_slots) {
    using World = typename F::World;
    World* w = static_cast<World*>(mem_alloc(sizeof(World)));
    if (!w) return nullptr;
    // Every pointer null and every count 0 until its section is built.
    memset(static_cast<void*>(w), 0, sizeof *w);
    uint8_t* file = file_load_perm(name);
    if (!file) {
        mem_free(w);
        return nullptr;
    }
    uint32_t script_room = 0, instance_room = 0;
    if (!world_sound<F>(file, uint32_t(file_loaded_size), &script_room, &instance_room)) {
        mem_free(file);
        mem_free(w);
        bad_file(name);
        return nullptr;
    }
    // Only an allocation that returned nothing (LIB_RETURN_FAILURES) or a
    // model whose fatal error returned ends the building early.
    auto give_up = [&]() -> World* {
        release_world<F>(w);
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
            const uint16_t given = c.u16();
            const uint32_t n = F::kCountIsRecords ? given : given / F::kRecordBytes;
            const uint32_t bytes = F::kCountIsRecords ? n * F::kRecordBytes : given;
            uint8_t* at = reinterpret_cast<uint8_t*>(b) + sizeof(ScriptBlock);
            F::set_records(b, at);
            b->count = uint16_t(n);
            memcpy(at, file + c.pos, n * sizeof(typename F::Record));
            c.pos += bytes;
            b->next = nullptr;
            if (c.u8() != 0xFF) break;
            b->next = reinterpret_cast<ScriptBlock*>(at + even(n * uint32_t(sizeof(typename F::Record))));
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
    for (uint32_t i = count; i < slots; ++i) w->class_ids[i] = F::spare_class_id();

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
            o = F::load_object(names[index], kind);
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
        w->zones = static_cast<typename F::Zone*>(mem_alloc(int32_t(zones * kZoneBytes)));
        if (!w->zones) return give_up();
        memcpy(static_cast<void*>(w->zones), file + c.pos, zones * kZoneBytes);
        c.pos += zones * kZoneBytes;
    }
    w->zone_count = zones;
    c.pos += kReservedBytes;

    // Through locals: the world's fields lie on 2-byte boundaries.
    {
        decltype(w->table_b) b = nullptr;
        uint16_t nb = 0;
        const bool got = read_table(c, F::kTableBBytes, 18, b, nb);
        w->table_b = b;
        w->table_b_count = nb;
        if (!got) return give_up();
        decltype(w->table_c) t = nullptr;
        uint16_t nt = 0;
        const bool got_c = read_table(c, F::kTableCBytes, 26, t, nt);
        w->table_c = t;
        w->table_c_count = nt;
        if (!got_c) return give_up();
    }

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
    w->polygon_count = np;
    if (!F::read_sections(w, c)) return give_up();
    w->object_count = count;
    w->owned_extra = nullptr;
    mem_free(file);
    return w;
}

}  // namespace r3d_walk
