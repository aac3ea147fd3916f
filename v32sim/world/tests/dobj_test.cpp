/*
 * Checks how display objects are taken from two fixed pools, entered in the active and draw lists,
 * and taken out again. A fixture zeroes the global pools, counts and ring cursor before a test and
 * installs hooks that hand out counter handles and derive a radius from the shape number. The
 * tests then read the globals directly: a successful creation sets DOBJ_IN_USE and appends to both
 * lists, a removal undoes this, and a refused creation must leave records, counts and cursor as
 * they were.
 */
#include "v32sim/world/dobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// Fields of the packed records are read by value (+x): they may sit at odd
// addresses, where a reference to them would be misaligned.
// Shape sets stand-in: each allocation a new handle, the live ones kept.
std::set<uint16_t> live_counters;
// Not reset between tests, so a handle from an earlier test can't pass for a new one. Starting at
// 0x100 keeps early handles apart from 0, the value a removed object shows.
uint16_t next_counters = 0x100;
void alloc_counters(DisplayObject* obj) {
    obj->anim_counters = next_counters++;
    live_counters.insert(uint16_t(obj->anim_counters));
}
void release_counters(DisplayObject* obj) { live_counters.erase(uint16_t(obj->anim_counters)); }
int32_t radius_of(uint16_t shape) { return int32_t(shape) * 100; }

struct DisplayObjects : testing::Test {
    void SetUp() override {
        std::memset(dobj_projectiles, 0, sizeof dobj_projectiles);
        std::memset(dobj_ring, 0, sizeof dobj_ring);
        dobj_ring_cursor = 0;
        dobj_active_count = 0;
        dobj_draw_count = 0;
        live_counters.clear();
        anim_alloc_hook = alloc_counters;
        anim_release_hook = release_counters;
        ts_radius_hook = radius_of;
    }
    // Several tests register objects on their own stack. Zeroing the counts drops those pointers
    // from the lists before the next test, and nulling the hooks unhooks the helpers above.
    void TearDown() override {
        anim_alloc_hook = nullptr;
        anim_release_hook = nullptr;
        ts_radius_hook = nullptr;
        dobj_active_count = 0;
        dobj_draw_count = 0;
    }
    static bool in(DisplayObject* const* list, int16_t count, const DisplayObject* obj) {
        for (int16_t i = 0; i < count; ++i)
            if (list[i] == obj) return true;
        return false;
    }
};

TEST_F(DisplayObjects, FiftyProjectilesThenMinusOne) {
    const LVec3 where{1000, -2000, 300};
    for (int k = 0; k < DOBJ_PROJECTILES; ++k) {
        // Stale contents of an earlier use are zeroed.
        dobj_projectiles[k].velocity = {7, 7, 7};
        dobj_projectiles[k].age = 99;
        ASSERT_EQ(dobj_new_projectile(uint16_t(3 + k), &where), k);
        const DisplayObject75& p = dobj_projectiles[k];
        EXPECT_EQ(p.obj.draw_flags, DOBJ_WANTS_BOX);
        EXPECT_EQ(p.obj.state_flags, DOBJ_IN_USE);
        EXPECT_EQ(+p.obj.shape, 3 + k);
        EXPECT_EQ(+p.obj.radius, (3 + k) * 100);
        EXPECT_EQ(+p.obj.position.x, 1000);
        EXPECT_EQ(+p.obj.position.z, 300);
        EXPECT_EQ(+p.velocity.x, 0);
        EXPECT_EQ(+p.age, 0);
        EXPECT_NE(+p.obj.anim_counters, 0);
        EXPECT_EQ(dobj_active_list[dobj_active_count - 1], &p.obj);
        EXPECT_EQ(dobj_draw_list[dobj_draw_count - 1], &p.obj);
    }
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(dobj_projectiles),
                                reinterpret_cast<uint8_t*>(dobj_projectiles) + sizeof dobj_projectiles);
    EXPECT_EQ(dobj_new_projectile(1, &where), -1);
    EXPECT_EQ(dobj_active_count, 50);
    EXPECT_EQ(dobj_draw_count, 50);
    EXPECT_EQ(std::memcmp(before.data(), dobj_projectiles, before.size()), 0);
    // A freed record is the next one handed out.
    dobj_remove(&dobj_projectiles[17].obj);
    EXPECT_EQ(dobj_new_projectile(1, nullptr), 17);
    EXPECT_EQ(+dobj_projectiles[17].obj.position.x, 0);  // zeroed, no position given
}

TEST_F(DisplayObjects, RingRecordsInRotationFromRecordOne) {
    std::vector<int> order;
    for (int k = 0; k < 5; ++k) {
        DisplayObject* o = dobj_new_ring_object();
        ASSERT_NE(o, nullptr);
        // The cast back to the enclosing record relies on obj sitting at its start; the pointer
        // difference is then the index in the ring.
        order.push_back(int(reinterpret_cast<DisplayObject52*>(o) - dobj_ring));
        // The cursor holds the index last handed out, and the search begins one past it. With the
        // cursor at 0 after SetUp, the first record is therefore 1.
        EXPECT_EQ(dobj_ring_cursor, order.back());
        EXPECT_EQ(o->state_flags, DOBJ_IN_USE);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));

    // Records still in use are skipped; after 63 comes 0.
    dobj_remove(&dobj_ring[2].obj);
    // Marked by flag alone, without registering: the search goes by DOBJ_IN_USE, not by the lists.
    // With the cursor at 5, record 6 is next, and the call after that passes 7 and 8 and gives 9.
    // The freed record 2 waits until the cursor comes round.
    dobj_ring[7].obj.state_flags = DOBJ_IN_USE;
    dobj_ring[8].obj.state_flags = DOBJ_IN_USE;
    std::memset(dobj_ring[6].cannon, 0xEE, sizeof dobj_ring[6].cannon);
    DisplayObject* o = dobj_new_ring_object();
    EXPECT_EQ(o, &dobj_ring[6].obj);
    EXPECT_EQ(dobj_ring[6].cannon[19], 0);  // zeroed
    EXPECT_EQ(dobj_new_ring_object(), &dobj_ring[9].obj);
    dobj_ring_cursor = 62;
    EXPECT_EQ(dobj_new_ring_object(), &dobj_ring[63].obj);
    EXPECT_EQ(dobj_new_ring_object(), &dobj_ring[0].obj);
    EXPECT_EQ(dobj_new_ring_object(), &dobj_ring[2].obj);  // freed above; 1 is in use

    // Null when all 64 are in use, the cursor left alone.
    while (dobj_new_ring_object()) {
    }
    for (const DisplayObject52& r : dobj_ring) EXPECT_TRUE(r.obj.state_flags & DOBJ_IN_USE);
    int16_t cursor = dobj_ring_cursor;
    EXPECT_EQ(dobj_new_ring_object(), nullptr);
    EXPECT_EQ(dobj_ring_cursor, cursor);
}

TEST_F(DisplayObjects, RemovalMovesTheLastEntryIn) {
    DisplayObject objs[5] = {};
    for (DisplayObject& o : objs) ASSERT_EQ(dobj_register(&o), &o);
    dobj_remove(&objs[1]);
    EXPECT_EQ(dobj_active_count, 4);
    // The last entry fills the gap and nothing is shifted: 0 1 2 3 4 without 1 becomes 0 4 2 3.
    // After a removal, list order is no longer registration order.
    const DisplayObject* expected[] = {&objs[0], &objs[4], &objs[2], &objs[3]};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dobj_active_list[i], expected[i]) << i;
        EXPECT_EQ(dobj_draw_list[i], expected[i]) << i;
    }
    EXPECT_FALSE(objs[1].state_flags & DOBJ_IN_USE);
    EXPECT_EQ(+objs[1].anim_counters, 0);
    EXPECT_EQ(live_counters.size(), 4u);  // its counters went back

    // Removing the last entry shortens the list only.
    dobj_remove(&objs[3]);
    EXPECT_EQ(dobj_active_count, 3);
    EXPECT_EQ(dobj_active_list[2], &objs[2]);

    // Out of the draw list (the culling dropped it), still active.
    dobj_draw_count = 0;
    dobj_remove(&objs[0]);
    EXPECT_EQ(dobj_active_count, 2);
    EXPECT_EQ(dobj_active_list[0], &objs[2]);

    // In neither list: only unmarked.
    DisplayObject stray{};
    stray.state_flags = DOBJ_IN_USE | 0x01;
    stray.anim_counters = 0x55;
    dobj_remove(&stray);
    EXPECT_EQ(stray.state_flags, 0x01);  // the owner's bits stay
    EXPECT_EQ(+stray.anim_counters, 0x55);
    EXPECT_EQ(dobj_active_count, 2);
}

TEST_F(DisplayObjects, NewObjectIsInTheDrawListAtOnce) {
    DisplayObject statics[3] = {};
    for (DisplayObject& o : statics) dobj_register(&o);
    // The culling rebuilt the draw list with one candidate.
    dobj_draw_list[0] = &statics[2];
    // The draw list may be shorter than the active list, here 1 against 3, so a new object's index
    // differs between the two: 1 in the draw list, 3 in the active list.
    dobj_draw_count = 1;
    int16_t i = dobj_new_projectile(4, nullptr);
    ASSERT_EQ(i, 0);
    EXPECT_EQ(dobj_draw_count, 2);
    EXPECT_EQ(dobj_draw_list[1], &dobj_projectiles[0].obj);
    EXPECT_TRUE(in(dobj_active_list, dobj_active_count, &dobj_projectiles[0].obj));
}

TEST_F(DisplayObjects, RegistrationIntoAFullListIsRefused) {
    static DisplayObject statics[DOBJ_ACTIVE_MAX + 1];
    std::memset(statics, 0, sizeof statics);
    for (int k = 0; k < DOBJ_ACTIVE_MAX; ++k) ASSERT_EQ(dobj_register(&statics[k]), &statics[k]) << k;
    size_t counters = live_counters.size();
    EXPECT_EQ(dobj_register(&statics[200]), nullptr);  // the 201st
    EXPECT_EQ(statics[200].state_flags, 0);            // stays free
    EXPECT_EQ(+statics[200].anim_counters, 0);
    EXPECT_EQ(dobj_active_count, DOBJ_ACTIVE_MAX);
    EXPECT_EQ(dobj_draw_count, DOBJ_ACTIVE_MAX);
    EXPECT_EQ(live_counters.size(), counters);
    const LVec3 p{1, 2, 3};
    EXPECT_EQ(dobj_init(&statics[200], 5, &p), nullptr);
    EXPECT_FALSE(statics[200].state_flags & DOBJ_IN_USE);
    // Both pools still have free records; the full lists alone cause the refusal. The record has
    // to stay free, or a failed call would use it up.
    EXPECT_EQ(dobj_new_projectile(5, &p), -1);
    EXPECT_EQ(dobj_projectiles[0].obj.state_flags, 0);
    EXPECT_EQ(dobj_new_ring_object(), nullptr);
    EXPECT_EQ(dobj_ring_cursor, 0);
    EXPECT_EQ(dobj_ring[1].obj.state_flags, 0);

    // A full draw list refuses too.
    dobj_remove(&statics[0]);
    int16_t draw = dobj_draw_count;
    dobj_draw_count = DOBJ_DRAW_MAX;
    EXPECT_EQ(dobj_register(&statics[200]), nullptr);
    dobj_draw_count = draw;
    EXPECT_EQ(dobj_register(&statics[200]), &statics[200]);
}

TEST_F(DisplayObjects, PoolRecordsReusedWithoutGatheringCounters) {
    // Creation and removal must pair one allocation with one release. Without the release, ten
    // rounds would leave ten handles in live_counters.
    for (int round = 0; round < 10; ++round) {
        int16_t i = dobj_new_projectile(2, nullptr);
        ASSERT_EQ(i, 0);
        dobj_remove(&dobj_projectiles[i].obj);
    }
    EXPECT_TRUE(live_counters.empty());
}

TEST_F(DisplayObjects, SetShapeAndInit) {
    DisplayObject o{};
    o.position = {9, 9, 9};
    dobj_set_shape(&o, 12);
    EXPECT_EQ(+o.shape, 12);
    EXPECT_EQ(+o.radius, 1200);
    EXPECT_EQ(o.state_flags, 0);  // setting the shape registers nothing
    EXPECT_EQ(dobj_init(&o, 13, nullptr), &o);
    EXPECT_EQ(+o.position.x, 9);  // no position given: kept
    EXPECT_EQ(+o.radius, 1300);
    // Without a radius hook the radius becomes 0 and does not keep the 1300 set before.
    ts_radius_hook = nullptr;
    dobj_set_shape(&o, 14);
    EXPECT_EQ(+o.radius, 0);
}

TEST_F(DisplayObjects, FindFree) {
#pragma pack(push, 1)
    // Packed to 10 bytes with the flag byte at offset 3, so the search has to step by the given
    // record size and keep the flag address apart from the record address it returns.
    struct Rec {
        uint8_t pad[3];
        uint8_t flags;
        uint8_t rest[6];
    };
#pragma pack(pop)
    Rec recs[4] = {};
    for (Rec& r : recs) r.flags = 0x81;
    struct Row {
        const char* label;
        uint8_t mask;
        int16_t count;
        int expected;  // index, -1 for null
    };
    recs[2].flags = 0x01;
    // A record counts as free when flags & mask is 0: for mask 0x80, 0x81 gives 0x80 and is passed
    // over, while 0x01 in record 2 gives 0. The count is checked too, so a free record beyond it
    // is not found.
    const Row rows[] = {
        {"bit 7 free in record 2", 0x80, 4, 2},
        {"bit 0 set everywhere", 0x01, 4, -1},
        {"no mask bits: the first", 0x40, 4, 0},
        {"count stops before the free one", 0x80, 2, -1},
        {"count 0", 0x40, 0, -1},
    };
    for (const Row& r : rows) {
        void* got = dobj_find_free(recs, &recs[0].flags, sizeof(Rec), r.count, r.mask);
        EXPECT_EQ(got, r.expected < 0 ? nullptr : static_cast<void*>(&recs[r.expected])) << r.label;
    }
    // On the pools with the state byte.
    dobj_projectiles[0].obj.state_flags = DOBJ_IN_USE;
    EXPECT_EQ(dobj_find_free(dobj_projectiles, &dobj_projectiles[0].obj.state_flags, sizeof(DisplayObject75),
                             DOBJ_PROJECTILES, DOBJ_IN_USE),
              &dobj_projectiles[1]);
}

} // namespace
