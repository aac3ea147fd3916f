/*
 * Runs two fixed pools of decoys, one for flares and one for chaff, through the same helpers. A
 * drop fills a record and then takes one from the store; decoys_update ages the records, lets them
 * fall and removes the landed ones; a missile takes a decoy and must later hand it back through
 * decoy_release. The held bit ties these together: a held record is neither reused nor removed. In
 * each pool, available equals alive less the held records.
 */
#include "v32sim/game/decoys.h"

#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/input.h"
#include "v32sim/game/units.h"
#include "v32sim/world/approach.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/ground.h"

#include <cstring>

DecoyPool decoy_flares, decoy_chaff;

namespace {

constexpr Vec3 DROP_OFFSET{-75, -10, 0};

// The record a drop fills: a free one (counted), else the oldest one no
// missile holds, reused where it lies on the lists; null when all are held.
DisplayObject75* take_record(DecoyPool* pool, uint16_t shape) {
    for (DisplayObject75& r : pool->records) {
        if (r.obj.state_flags & DOBJ_IN_USE) continue;
        std::memset(&r, 0, sizeof r);
        dobj_set_shape(&r.obj, shape);
        if (!dobj_register(&r.obj)) return nullptr;
        ++pool->alive;
        ++pool->available;
        return &r;
    }
    // The pool is full, so an unheld record is recycled; on equal age the earlier one wins. Both
    // counts stay as they are, because the record was already counted as alive and not held.
    DisplayObject75* oldest = nullptr;
    for (DisplayObject75& r : pool->records)
        if (!(r.obj.state_flags & DECOY_HELD) && (!oldest || r.age > oldest->age)) oldest = &r;
    if (!oldest) return nullptr;
    // The record keeps its registration and is not registered again, so its counters must survive
    // the wipe. The new flags also clear the used bit, which lets missiles take it afresh.
    const uint16_t counters = oldest->obj.anim_counters;
    std::memset(oldest, 0, sizeof *oldest);
    oldest->obj.anim_counters = counters;
    oldest->obj.state_flags = DOBJ_IN_USE;
    dobj_set_shape(&oldest->obj, shape);
    return oldest;
}

int16_t drop(DecoyPool* pool, int16_t store, uint16_t shape) {
    if (!stores_stock_hook || stores_stock_hook(store) <= 0) return 0;
    const DisplayObject* aircraft = flight_state.object;
    if (!aircraft) return 0;
    DisplayObject75* r = take_record(pool, shape);
    if (!r) return 0;
    Vec3 offset = DROP_OFFSET;
    if (flight_state.matrix) r3_rotate(&DROP_OFFSET, flight_state.matrix, &offset);
    LVec3 p = aircraft->position;
    lvec3_add_vec3(&p, &offset);
    // The velocity is the aircraft's displacement over a frame; the decoy
    // starts one frame of it behind the drop point.
    const Vec3 v{flight_state.scaled[3], flight_state.scaled[4], flight_state.scaled[5]};
    // With no matrix, an aircraft at (1000, 2000, 500) and a velocity of (0, 40, 0), the drop
    // point is (925, 1990, 500) and the decoy starts at (925, 1950, 500).
    r->velocity = v;
    lvec3_sub_vec3(&p, &v);
    r->obj.position = p;
    // The store is charged only here, so a drop that found no record costs nothing.
    if (stores_take_hook) stores_take_hook(store);
    return 1;
}

void update_pool(DecoyPool* pool) {
    if (pool->alive <= 0) return;
    int16_t removed = 0;
    for (DisplayObject75& r : pool->records) {
        if (!(r.obj.state_flags & DOBJ_IN_USE)) continue;
        ++r.age;
        Vec3 v = r.velocity;
        const int32_t step = int32_t(v.x < 0 ? -v.x : v.x) + (v.y < 0 ? -v.y : v.y);
        const int32_t ground = ground_height_at(&r, step);
        LVec3 p = r.obj.position;
        // The height is tested before the move, so a decoy that sinks below the ground in this
        // frame is dealt with in the next. In the air the sideways speed tends to 0 and the
        // vertical speed to -100.
        if (p.z > ground) {
            acc_approach_scaled(&v.x, 0, 5);
            acc_approach_scaled(&v.y, 0, 5);
            acc_approach_scaled(&v.z, -100, 3);
            r.velocity = v;
            lvec3_add_timed(&p, &v);
            r.obj.position = p;
        } else if (r.obj.state_flags & DECOY_HELD) {
            // A chased decoy is pinned to the ground so that its missile keeps a target; once
            // released, it goes at the next update.
            p.z = ground;
            r.obj.position = p;
        } else {
            dobj_remove(&r.obj);
            ++removed;
        }
    }
    pool->alive = int16_t(pool->alive - removed);
    pool->available = int16_t(pool->available - removed);
}

DisplayObject75* take_decoy(DecoyPool* pool, uint8_t extra) {
    // Used decoys that were released still count as available, so a count above 0 does not promise
    // a find and the loop may end with null.
    if (pool->available == 0) return nullptr;
    for (DisplayObject75& r : pool->records) {
        const uint8_t f = r.obj.state_flags;
        if (!(f & DOBJ_IN_USE) || (f & DECOY_USED) || r.age < DECOY_MIN_AGE) continue;
        r.obj.state_flags = uint8_t(f | DECOY_USED | DECOY_HELD | extra);
        --pool->available;
        return &r;
    }
    return nullptr;
}

}  // namespace

void decoys_reset() {
    // Records in use leave the display before the wipe, which would erase the bit that identifies
    // them.
    for (DecoyPool* pool : {&decoy_flares, &decoy_chaff})
        for (DisplayObject75& r : pool->records)
            if (r.obj.state_flags & DOBJ_IN_USE) dobj_remove(&r.obj);
    std::memset(&decoy_flares, 0, sizeof decoy_flares);
    std::memset(&decoy_chaff, 0, sizeof decoy_chaff);
}

int16_t flare_drop() { return drop(&decoy_flares, STORE_FLARES, uint16_t(unit_shape_base + 88)); }
int16_t chaff_drop() { return drop(&decoy_chaff, STORE_CHAFF, uint16_t(unit_shape_base + 89)); }

void decoys_update() {
    update_pool(&decoy_flares);
    update_pool(&decoy_chaff);
}

DisplayObject75* flare_take_decoy() { return take_decoy(&decoy_flares, DECOY_FLARE); }
DisplayObject75* chaff_take_decoy() { return take_decoy(&decoy_chaff, 0); }

// Call this once for each decoy taken: the count rises without a look at the held bit. The flare
// bit set at the taking tells which pool to credit.
void decoy_release(DisplayObject* decoy) {
    if (!decoy) return;
    decoy->state_flags &= uint8_t(~DECOY_HELD);
    ++(decoy->state_flags & DECOY_FLARE ? decoy_flares : decoy_chaff).available;
}

void decoys_bind_hooks() {
    inp_flare_hook = [] { flare_drop(); };
    inp_chaff_hook = [] { chaff_drop(); };
}
