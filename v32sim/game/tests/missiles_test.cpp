// Missiles of computer units at the player's aircraft: the launch turn,
// homing, decoys and the hit, with the random draws steered.
#include "arms_fixture.h"

#include <gtest/gtest.h>

namespace {

using v32test::ArmsTest;
using v32test::radio_texts;
using v32test::shakes;
using v32test::store_stock;

constexpr uint8_t SA6_KIND = 0x16, SA6_TYPE = 6, SA9_KIND = 0x15, SA9_TYPE = 8;

// Fixture for one missile at a time: launch() fires it from unit 2, and homing_at() skips the
// launch turn so that a test can begin right at the homing stage.
class Missiles : public ArmsTest {
protected:
    WeaponSlot* slot = nullptr;
    // Expects an empty weapon table, since the missile is looked for in slot 0; a test that
    // launches more than once calls again() in between. Weapon 1 is used with the radar missile
    // and 3 with the heat seeker.
    void launch(uint8_t kind, uint8_t type, LVec3 site, LVec3 me, uint8_t weapon) {
        load_with(kind, type, site, me);
        ASSERT_EQ(npc_launch_at_player(unit(2), weapon), 1);
        slot = &wpn_table[0];
        ASSERT_EQ(slot->kind, 1);
    }
    static void frame() { wpn_update_all(); }
    // The slot made to home from the point toward +y.
    void homing_at(LVec3 at) {
        slot->state = NPCW_HOMING;
        slot->timer = 180;
        slot->object->position = at;
        slot->object->attitude = Angles{0, 0, 0};
    }
    // Gives the store exactly one decoy so that the drop succeeds, then runs five decoy updates,
    // so the decoy has been in the air for a while when the missile meets it.
    void drop_aged(int16_t (*drop)(), int16_t store) {
        store_stock[store] = 1;
        ASSERT_EQ(drop(), 1);
        for (int i = 0; i < 5; ++i) decoys_update();
    }
};

TEST_F(Missiles, TheLaunchSetsUpTheSlotAndTheObject) {
    launch(SA6_KIND, SA6_TYPE, {0, 0, 0}, {0, 20000, 0}, 1);
    DisplayObject* o = slot->object;
    EXPECT_EQ(int(o->shape), unit_shape_base + 59 + 4);
    // A full circle is 65,536, so 4096 is a climb of 22.5 degrees.
    EXPECT_EQ(int(o->attitude.pitch), 4096);
    EXPECT_TRUE(o->state_flags & NPCW_VISIBLE);
    EXPECT_EQ(slot->flags, WPN_IN_USE | WPN_RADAR);
    EXPECT_EQ(slot->unit, unit(2));
    // These are the frames the missile has for its launch turn; a test below lets them run out.
    EXPECT_EQ(slot->timer, 36);
    EXPECT_EQ(slot->state, NPCW_LAUNCH);
    // The marker picks one of the aircraft's seven systems, 0 to 6, as the place to be hit.
    EXPECT_LT(slot->marker, 7);
    // No object free: the slot goes back.
    for (int i = 0; i < DOBJ_PROJECTILES; ++i) dobj_projectiles[i].obj.state_flags |= DOBJ_IN_USE;
    EXPECT_EQ(npc_launch_at_player(unit(2), 1), 0);
    // The first missile still holds its slot, so one less than the full number is right; a second
    // one missing would mean the refused launch kept its slot.
    EXPECT_EQ(wpn_counters[1], WPN_PER_KIND - 1);
}

TEST_F(Missiles, DeadAheadHomesAtOnceNinetyDegreesOffTurnsFourFrames) {
    struct Case {
        LVec3 me;
        int homing_from;  // the frame after which the state is homing
    } cases[] = {{{0, 20000, 0}, 1}, {{-20000, 0, 0}, 5}, {{20000, 0, 0}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.me.x);
        launch(SA6_KIND, SA6_TYPE, {0, 0, 0}, c.me, 1);
        // 90 degrees take four turns of 4096, and the missile's own way
        // while it turns one more.
        for (int f = 1; f <= c.homing_from; ++f) {
            frame();
            // Checks every frame on the way, so a turn that ends too early fails as well as one
            // that ends too late.
            EXPECT_EQ(slot->state, f < c.homing_from ? NPCW_LAUNCH : NPCW_HOMING) << f;
        }
        // The launch timer is replaced by the homing time of weapon 1 when the state changes.
        EXPECT_EQ(slot->timer, npc_homing_time[1]);
        again();
    }
}

TEST_F(Missiles, AnUnfinishedTurnGoesAstrayAfter36Frames) {
    launch(SA6_KIND, SA6_TYPE, {0, 0, 0}, {-20000, 0, 0}, 1);
    for (int f = 1; f <= 36; ++f) {
        // The aircraft kept 90 degrees to the missile's left.
        Angles left = slot->object->attitude;
        left.pitch = 0;
        // Adding 0x4000 is a quarter turn to the left. The point is worked out anew from the
        // missile's present heading each frame, so its turning gains nothing; the pitch of 0 keeps
        // the point level with it.
        left.heading = int16_t(left.heading + 0x4000);
        LVec3 me = slot->object->position;
        lvec3_move(&me, &left, 20000);
        place_player(me);
        frame();
        // The launch timer starts at 36, so the state must hold through frame 35 and change on the
        // 36th.
        ASSERT_EQ(slot->state, f < 36 ? NPCW_LAUNCH : NPCW_ASTRAY) << f;
    }
}

TEST_F(Missiles, RadarMissilesTakeChaffAndHeatSeekersFlares) {
    struct Case {
        uint8_t kind, type, weapon;
        DecoyPool* pool;
    } cases[] = {{SA6_KIND, SA6_TYPE, 1, &decoy_chaff}, {SA9_KIND, SA9_TYPE, 3, &decoy_flares}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        again();
        const LVec3 me{0, 20000, 1000};
        launch(c.kind, c.type, {0, 0, 0}, me, c.weapon);
        // Both kinds are in the air, so the missile has to choose the one that suits its guidance
        // and leave the other unused.
        drop_aged(flare_drop, STORE_FLARES);
        drop_aged(chaff_drop, STORE_CHAFF);
        homing_at({0, 10000, 1000});
        // A draw of 0 lies below the chance, so the missile is fooled on its first roll.
        draws({0});
        frame();
        EXPECT_EQ(slot->state, NPCW_DECOYED);
        EXPECT_EQ(slot->second, &c.pool->records[0].obj);
        EXPECT_TRUE(c.pool->records[0].obj.state_flags & DECOY_HELD);
        DecoyPool* other = c.pool == &decoy_chaff ? &decoy_flares : &decoy_chaff;
        EXPECT_FALSE(other->records[0].obj.state_flags & DECOY_USED);
        EXPECT_EQ(c.pool->available, 0);
        // It chases the decoy to the end: the decoy let go, the message.
        slot->object->position = c.pool->records[0].obj.position;
        frame();
        EXPECT_EQ(slot->state, NPCW_ASTRAY);
        EXPECT_FALSE(c.pool->records[0].obj.state_flags & DECOY_HELD);
        ASSERT_EQ(radio_texts.size(), 1u);
        EXPECT_EQ(radio_texts[0], c.pool == &decoy_flares ? "That flare distracted the missile!"
                                                          : "The missile was fooled by the chaff!");
    }
}

// The roll succeeds below 60 * 41 = 2460 of 4096, about 60 percent: 2459 fools the missile and
// 2460 does not. At 1,500 from the aircraft it is too near for a decoy to count.
TEST_F(Missiles, TheDecoyRollNeedsItsChanceADecoyAndTheDistance) {
    struct Case {
        const char* what;
        int32_t y;        // the missile's place; the aircraft at 20000
        bool flare;       // a flare in the air
        uint16_t draw;    // random12 of the roll
        int draws_made;
        uint8_t state;
    } cases[] = {
        {"fooled", 10000, true, 60 * 41 - 1, 1, NPCW_DECOYED},
        {"not fooled", 10000, true, 60 * 41, 1, NPCW_HOMING},
        {"no flare", 10000, false, 0, 0, NPCW_HOMING},
        {"too near", 18500, true, 0, 0, NPCW_HOMING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        again();
        launch(SA9_KIND, SA9_TYPE, {0, 0, 0}, {0, 20000, 1000}, 3);
        if (c.flare) drop_aged(flare_drop, STORE_FLARES);
        homing_at({0, c.y, 1000});
        draws({c.draw});
        const uint16_t j = random_j;
        frame();
        // With no flare, or too near, no number may be drawn at all: those conditions come before
        // the roll, and an extra draw would shift the random numbers that follow.
        EXPECT_EQ(drawn_since(j), c.draws_made);
        EXPECT_EQ(slot->state, c.state);
        // A refused decoy is given back but stays used.
        if (c.flare && c.state == NPCW_HOMING && c.draws_made) {
            EXPECT_FALSE(decoy_flares.records[0].obj.state_flags & DECOY_HELD);
            EXPECT_TRUE(decoy_flares.records[0].obj.state_flags & DECOY_USED);
            EXPECT_EQ(decoy_flares.available, 1);
        }
    }
}

TEST_F(Missiles, ARadarMissileStraysTheFrameItsSiteDies) {
    struct Case {
        uint8_t kind, type, weapon, state;
    } cases[] = {{SA6_KIND, SA6_TYPE, 1, NPCW_ASTRAY}, {SA9_KIND, SA9_TYPE, 3, NPCW_HOMING}};
    for (const Case& c : cases) {
        again();
        launch(c.kind, c.type, {0, 0, 0}, {0, 20000, 1000}, c.weapon);
        homing_at({0, 10000, 1000});
        // One frame with the site alive shows that the missile homes normally, so the change in
        // the next frame comes from the site's destruction.
        frame();
        EXPECT_EQ(slot->state, NPCW_HOMING);
        unit(2)->status |= UNIT_DESTROYED;
        frame();
        EXPECT_EQ(slot->state, c.state) << int(c.type);
    }
}

TEST_F(Missiles, ATargetFortyFiveDegreesOffInAFrameIsEvaded) {
    launch(SA9_KIND, SA9_TYPE, {0, 0, 0}, {0, 20000, 1000}, 3);
    homing_at({0, 10000, 1000});
    frame();
    EXPECT_EQ(slot->state, NPCW_HOMING);
    EXPECT_TRUE(radio_texts.empty());
    // The aircraft now far to the left: 90 degrees less a 2048 turn.
    place_player({-20000, 10000, 1000});
    // A quarter turn is 16,384; less the 2048 the missile can turn in a frame, about 79 degrees
    // remain, well over the 45 at which it loses the target.
    frame();
    EXPECT_EQ(slot->state, NPCW_ASTRAY);
    ASSERT_EQ(radio_texts.size(), 1u);
    EXPECT_EQ(radio_texts[0], "All right!  We evaded a missile!");
    // Astray it dives and is gone once it reaches the ground.
    int f = 0;
    // The limit of 200 frames makes a missile that does not come down fail the test instead of
    // hanging it.
    while ((slot->flags & WPN_IN_USE) && f < 200) {
        frame();
        ++f;
    }
    EXPECT_FALSE(slot->flags & WPN_IN_USE);
    EXPECT_FALSE(slot->object->state_flags & DOBJ_IN_USE);
    EXPECT_GT(f, 1);
}

TEST_F(Missiles, AHitDamagesTheSlotsSystemWithItsMessageAndAnExplosion) {
    const char* first[7] = {"The left wing has been hit!",   "The right wing has been hit!",
                            "The left engine has been hit!", "The right engine has been hit!",
                            "The left tail has been hit!",   "The right tail has been hit!",
                            "The fuselage has been hit!"};
    for (int16_t sys = 0; sys < 7; ++sys) {
        SCOPED_TRACE(sys);
        again();
        const LVec3 me{0, 20000, 1000};
        launch(SA9_KIND, SA9_TYPE, {0, 0, 0}, me, 3);
        dmg_apply(0, 0);  // the mission's first hit only counts
        slot->marker = uint8_t(sys);
        // The missile starts 300 short of the system's place, so at a speed of 400 it gets there
        // within one frame.
        slot->speed = 400;
        LVec3 at = me;
        lvec3_add_vec3(&at, dmg_vector(sys));
        at.y -= 300;
        homing_at(at);
        // Kept from before the hit, because the frame frees the slot and the object must be
        // checked on its own.
        DisplayObject* o = slot->object;
        // With zeros drawn the first of the system's alternative texts is chosen, the one listed
        // above.
        draws({0, 0, 0});
        frame();
        EXPECT_FALSE(slot->flags & WPN_IN_USE);
        EXPECT_FALSE(o->state_flags & DOBJ_IN_USE);
        EXPECT_EQ(shakes, 1);
        // Works both ways: the marked system must have lost something and the other six must still
        // be at 100.
        for (int16_t k = 0; k < 7; ++k) EXPECT_EQ(dmg_percent[k] < 100, k == sys) << k;
        ASSERT_EQ(radio_texts.size(), 1u);
        EXPECT_EQ(radio_texts[0], first[sys]);
        ASSERT_TRUE(pyro_effects[0].obj.state_flags & DOBJ_IN_USE);
        EXPECT_EQ(int(pyro_effects[0].sequence), 2);
    }
}

TEST_F(Missiles, TheTwoLineTextsAndTheAlternativesAreTheRadios) {
    EXPECT_EQ(npcw_hit_texts[DMG_RIGHT_ENGINE].count, 3);
    // The two lines stand one after the other, each with its NUL, and an empty string ends them,
    // the form msg_queue() is given elsewhere.
    const char* t = npcw_hit_texts[DMG_LEFT_WING].texts[1];
    EXPECT_STREQ(t, "That missile hit our left wing!  I");
    EXPECT_STREQ(t + std::strlen(t) + 1, "hope we didn't lose any weapons!");
    EXPECT_STREQ(t + std::strlen(t) + 1 + std::strlen("hope we didn't lose any weapons!") + 1, "");
}

}  // namespace

namespace {

class EcmPod : public v32test::ArmsTest {};

TEST_F(EcmPod, TheUnitsAskStoreFiveForThePod) {
    ASSERT_NE(ecm_pod_hook, nullptr);
    struct Case {
        int16_t stock5, other;
        int16_t pod;
    } cases[] = {{0, 5, 0}, {1, 0, 1}, {3, 3, 1}};
    for (const Case& c : cases) {
        // The other stores get a different stock where it matters: with 5 everywhere else and 0 in
        // store five the answer must still be 0. A stock of 3 gives 1, so the hook answers yes or
        // no and not the number.
        for (int16_t& s : v32test::store_stock) s = c.other;
        v32test::store_stock[5] = c.stock5;
        EXPECT_EQ(ecm_pod_hook(), c.pod) << c.stock5 << " " << c.other;
    }
    // With no stock hook to ask, the pod counts as absent.
    stores_stock_hook = nullptr;
    EXPECT_EQ(ecm_pod_hook(), 0);
}

}  // namespace
