// Flares and chaff: the drop, the pools' reuse, the fall and the missiles'
// take.
#include "arms_fixture.h"

#include <gtest/gtest.h>

namespace {

using v32test::ArmsTest;
using v32test::store_stock;

// SetUpMission() is not run by the framework: each test calls it first, and it places the aircraft
// at (1000, 2000, 3000).
class Decoys : public ArmsTest {
protected:
    void SetUpMission() { load_with(0x16, 6, {0, 0, 0}, {1000, 2000, 3000}); }
};

TEST_F(Decoys, ADropTakesOneFromTheStoreAndStartsBehindTheAircraft) {
    SetUpMission();
    // Three different values, one of them negative, so that a mixed-up axis or sign would show in
    // the position.
    flight_state.scaled[3] = 10;
    flight_state.scaled[4] = 200;
    flight_state.scaled[5] = -4;
    store_stock[STORE_FLARES] = 2;
    ASSERT_EQ(flare_drop(), 1);
    const DisplayObject75& r = decoy_flares.records[0];
    EXPECT_EQ(store_stock[STORE_FLARES], 1);
    EXPECT_EQ(int(r.obj.shape), unit_shape_base + 88);
    // The start is a fixed offset of (-75, -10, 0) from the aircraft, less its movement in
    // scaled[3] to scaled[5]: (915, 1790, 3004). The decoy is thus put one frame's movement back,
    // while its own velocity keeps the aircraft's 200.
    EXPECT_EQ(int(r.obj.position.x), 1000 - 75 - 10);
    EXPECT_EQ(int(r.obj.position.y), 2000 - 10 - 200);
    EXPECT_EQ(int(r.obj.position.z), 3000 + 4);
    EXPECT_EQ(int(r.velocity.y), 200);
    EXPECT_EQ(decoy_flares.alive, 1);
    EXPECT_EQ(decoy_flares.available, 1);
    EXPECT_EQ(dobj_draw_count, 1);
    // Chaff from its own store and pool.
    store_stock[STORE_CHAFF] = 1;
    EXPECT_EQ(chaff_drop(), 1);
    EXPECT_EQ(int(decoy_chaff.records[0].obj.shape), unit_shape_base + 89);
    EXPECT_EQ(store_stock[STORE_CHAFF], 0);
}

TEST_F(Decoys, AnEmptyStoreDropsNothing) {
    SetUpMission();
    struct Case {
        int16_t (*drop)();
        int16_t store;
    } cases[] = {{flare_drop, STORE_FLARES}, {chaff_drop, STORE_CHAFF}};
    for (const Case& c : cases) {
        store_stock[c.store] = 0;
        EXPECT_EQ(c.drop(), 0);
        // The key bound to the drop does no more.
        decoys_bind_hooks();
        // Both hooks are called on each pass. The flare store is already empty on the first, and
        // the chaff hook must also cope with whatever the fresh mission left in its store.
        inp_flare_hook();
        inp_chaff_hook();
    }
    EXPECT_EQ(decoy_flares.alive + decoy_chaff.alive, 0);
    EXPECT_EQ(dobj_draw_count, 0);
}

TEST_F(Decoys, ADecoyYoungerThanFiveFramesFoolsNothing) {
    SetUpMission();
    store_stock[STORE_FLARES] = 1;
    ASSERT_EQ(flare_drop(), 1);
    // Each update adds one to the age, so after four the decoy is still refused and the fifth
    // makes it ready.
    for (int f = 0; f < 4; ++f) {
        decoys_update();
        EXPECT_EQ(flare_take_decoy(), nullptr) << f;
    }
    decoys_update();
    DisplayObject75* d = flare_take_decoy();
    ASSERT_EQ(d, &decoy_flares.records[0]);
    EXPECT_EQ(d->obj.state_flags & (DECOY_USED | DECOY_HELD | DECOY_FLARE), DECOY_USED | DECOY_HELD | DECOY_FLARE);
    // A decoy that a missile follows is not available, although it is still alive.
    EXPECT_EQ(decoy_flares.available, 0);
    // Used once, never again; given back it counts as available.
    EXPECT_EQ(flare_take_decoy(), nullptr);
    decoy_release(&d->obj);
    EXPECT_FALSE(d->obj.state_flags & DECOY_HELD);
    EXPECT_EQ(decoy_flares.available, 1);
    // Being available is not enough: the release clears DECOY_HELD, but the decoy has been used
    // and is passed over.
    EXPECT_EQ(flare_take_decoy(), nullptr);
    // Null is accepted and changes no count, so a missile without a decoy can release all the
    // same.
    decoy_release(nullptr);
    EXPECT_EQ(decoy_flares.available, 1);
}

TEST_F(Decoys, ANinthDropReusesTheOldestNotChased) {
    SetUpMission();
    store_stock[STORE_FLARES] = 20;
    for (int i = 0; i < DECOY_RECORDS; ++i) {
        ASSERT_EQ(flare_drop(), 1);
        // One update after each drop gives the records different ages, 8 for record 0 down to 1
        // for the last. The three below make that 11 to 4.
        decoys_update();
    }
    for (int i = 0; i < 3; ++i) decoys_update();
    EXPECT_EQ(decoy_flares.alive, 8);
    // The oldest (record 0) is chased.
    ASSERT_EQ(flare_take_decoy(), &decoy_flares.records[0]);
    const int16_t draws_before = dobj_draw_count;
    ASSERT_EQ(flare_drop(), 1);
    // Record 1 was the oldest that no missile follows. It starts again at age 0, while record 0
    // keeps its 11 and its missile.
    EXPECT_EQ(int(decoy_flares.records[1].age), 0);
    EXPECT_EQ(int(decoy_flares.records[0].age), 11);
    EXPECT_TRUE(decoy_flares.records[0].obj.state_flags & DECOY_HELD);
    EXPECT_EQ(decoy_flares.alive, 8);
    // The reused record was already being drawn, so it must not be counted a second time.
    EXPECT_EQ(dobj_draw_count, draws_before);
    EXPECT_EQ(store_stock[STORE_FLARES], 20 - 9);
    // All eight held: nothing dropped, nothing taken from the store.
    for (DisplayObject75& r : decoy_flares.records) r.obj.state_flags |= DECOY_HELD;
    // The search for a record comes before the store is charged, so a drop that finds none costs
    // nothing.
    EXPECT_EQ(flare_drop(), 0);
    EXPECT_EQ(store_stock[STORE_FLARES], 20 - 9);
}

TEST_F(Decoys, ADecoyOnTheGroundGoesAtTheNextUpdateUnlessChased) {
    SetUpMission();
    store_stock[STORE_FLARES] = 2;
    ASSERT_EQ(flare_drop(), 1);
    ASSERT_EQ(flare_drop(), 1);
    for (int i = 0; i < 5; ++i) decoys_update();
    ASSERT_EQ(flare_take_decoy(), &decoy_flares.records[0]);
    // Both are put on the ground, so being held is the only difference between them when the
    // update decides.
    for (DisplayObject75& r : decoy_flares.records) r.obj.position.z = 0;
    decoys_update();
    EXPECT_TRUE(decoy_flares.records[0].obj.state_flags & DOBJ_IN_USE);
    EXPECT_FALSE(decoy_flares.records[1].obj.state_flags & DOBJ_IN_USE);
    EXPECT_EQ(decoy_flares.alive, 1);
    // The one left is held and the other is gone, so neither can be taken.
    EXPECT_EQ(decoy_flares.available, 0);
    EXPECT_EQ(dobj_draw_count, 1);
}

TEST_F(Decoys, InTheAirADecoySlowsAndFalls) {
    SetUpMission();
    flight_state.scaled[4] = 100;
    store_stock[STORE_CHAFF] = 1;
    ASSERT_EQ(chaff_drop(), 1);
    const DisplayObject75& r = decoy_chaff.records[0];
    const LVec3 p0 = r.obj.position;
    decoys_update();
    EXPECT_EQ(int(r.velocity.y), 95);
    EXPECT_EQ(int(r.velocity.z), -3);
    // The velocity changes first and the position then moves by the new value, 95 and not 100.
    EXPECT_EQ(int(r.obj.position.y), p0.y + 95);
    EXPECT_EQ(int(r.obj.position.z), p0.z - 3);
    for (int i = 0; i < 40; ++i) decoys_update();
    EXPECT_EQ(int(r.velocity.y), 0);
    // Both speeds have an end: 41 updates at 3 each would make -123, but the fall stops at -100,
    // and the forward speed stays at 0 instead of turning negative.
    EXPECT_EQ(int(r.velocity.z), -100);
    EXPECT_EQ(int(r.age), 41);
}

}  // namespace
