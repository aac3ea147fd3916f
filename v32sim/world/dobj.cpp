/*
 * Hands out records from two fixed pools and keeps registered objects in two unordered pointer
 * arrays. Both pool allocators zero a free record and pass it through dobj_register, whose in-use
 * bit is what marks it taken; dobj_remove clears that bit and so frees the record. The lists hold
 * pointers only, so an object must stay in place while it is registered.
 */
#include "v32sim/world/dobj.h"

#include <cstring>

DisplayObject75 dobj_projectiles[DOBJ_PROJECTILES];
DisplayObject52 dobj_ring[DOBJ_RING_RECORDS];
int16_t dobj_ring_cursor = 0;

DisplayObject* dobj_active_list[DOBJ_ACTIVE_MAX];
int16_t dobj_active_count = 0;
DisplayObject* dobj_draw_list[DOBJ_DRAW_MAX];
int16_t dobj_draw_count = 0;

void (*anim_alloc_hook)(DisplayObject* obj) = nullptr;
void (*anim_release_hook)(DisplayObject* obj) = nullptr;
int32_t (*ts_radius_hook)(uint16_t shape) = nullptr;

namespace {

// A registration past either list's end would write beyond it: refused.
bool lists_full() { return dobj_active_count >= DOBJ_ACTIVE_MAX || dobj_draw_count >= DOBJ_DRAW_MAX; }

bool take_out(DisplayObject** list, int16_t* count, const DisplayObject* obj) {
    for (int16_t i = 0; i < *count; ++i) {
        if (list[i] == obj) {
            // The order is not kept. A loop that removes while walking forward must look at the
            // same slot again, as it now holds the former last entry.
            list[i] = list[*count - 1];
            --*count;
            return true;
        }
    }
    return false;
}

} // namespace

DisplayObject* dobj_register(DisplayObject* obj) {
    // Both lists are tested before anything is changed, so an object cannot end up in just one of
    // them.
    if (lists_full()) return nullptr;
    obj->state_flags |= DOBJ_IN_USE;
    if (anim_alloc_hook) anim_alloc_hook(obj);
    dobj_draw_list[dobj_draw_count++] = obj;
    dobj_active_list[dobj_active_count++] = obj;
    return obj;
}

void dobj_remove(DisplayObject* obj) {
    obj->state_flags &= uint8_t(~DOBJ_IN_USE);
    // Only the active list decides whether the object was registered; the draw list is rebuilt by
    // culling and may lack it.
    bool registered = take_out(dobj_active_list, &dobj_active_count, obj);
    take_out(dobj_draw_list, &dobj_draw_count, obj);
    // The counters go back with the registration, so that reusing a pool
    // record does not take a new block each time.
    if (registered && obj->anim_counters) {
        if (anim_release_hook) anim_release_hook(obj);
        obj->anim_counters = 0;
    }
}

void dobj_set_shape(DisplayObject* obj, uint16_t shape) {
    obj->shape = shape;
    obj->radius = ts_radius_hook ? ts_radius_hook(shape) : 0;
}

DisplayObject* dobj_init(DisplayObject* obj, uint16_t shape, const LVec3* position) {
    dobj_set_shape(obj, shape);
    if (position) obj->position = *position;
    return dobj_register(obj);
}

int16_t dobj_new_projectile(uint16_t shape, const LVec3* position) {
    // Tested before the search so that a refusal leaves the free record untouched and the
    // dobj_init below cannot fail.
    if (lists_full()) return -1;
    for (int16_t i = 0; i < DOBJ_PROJECTILES; ++i) {
        DisplayObject75* rec = &dobj_projectiles[i];
        if (rec->obj.state_flags & DOBJ_IN_USE) continue;
        // A free record holds no counters (they went back on removal), so
        // after the zero fill there are none to clear.
        std::memset(rec, 0, sizeof *rec);
        dobj_init(&rec->obj, shape, position);
        rec->obj.draw_flags = DOBJ_WANTS_BOX;
        return i;
    }
    return -1;
}

DisplayObject* dobj_new_ring_object() {
    if (lists_full()) return nullptr;
    // Counting up to the pool size inclusive tries the cursor's own record last. From cursor 63, n
    // = 1 gives record 0.
    for (int n = 1; n <= DOBJ_RING_RECORDS; ++n) {
        int16_t i = int16_t((dobj_ring_cursor + n) % DOBJ_RING_RECORDS);
        DisplayObject52* rec = &dobj_ring[i];
        if (rec->obj.state_flags & DOBJ_IN_USE) continue;
        std::memset(rec, 0, sizeof *rec);
        dobj_ring_cursor = i;
        return dobj_register(&rec->obj);
    }
    return nullptr;
}

void* dobj_find_free(void* start, const uint8_t* flag0, uint16_t size, int16_t count, uint8_t mask) {
    uint8_t* base = static_cast<uint8_t*>(start);
    // The flag's offset is measured once in record 0 and applied to each record.
    ptrdiff_t flag = flag0 - base;
    for (int16_t i = 0; i < count; ++i) {
        uint8_t* rec = base + ptrdiff_t(i) * size;
        if ((rec[flag] & mask) == 0) return rec;
    }
    return nullptr;
}
