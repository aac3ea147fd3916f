// Combat between units and the weapons table: the hit rolls, the delayed
// hits, the visible missiles and the slots' limits.
#include "unit_fixture.h"

#include <gtest/gtest.h>

namespace {

using tools::MissionDesc;
using v32test::UnitTest;

// Fixture for a small battle. battle() loads a fresh mission and show() gives a unit its display
// object. Only a test that needs visible missiles calls show(), because an attack between units
// without one leaves no missile in the air, only a pending hit at most.
class Combat : public UnitTest {
protected:
    // Unit 2 an enemy T-72 at the origin's side, 3 a friendly truck, 4 a
    // friendly Blackhawk, 5 an enemy BRDM-3; the player far away.
    void battle(int32_t truck_x = 1000) {
        MissionDesc m = mission();
        // Unit 1 is what units are measured against when they are shown, so at 900000 it keeps the
        // others undisplayed until show() moves it next to one of them.
        m.units[1].x = 900000;
        // The order of these pushes gives the units their numbers 2 to 5, which the tests use
        // directly. A unit inserted in between would shift them all.
        m.units.push_back({0x10, 0, 0, 0x40, 1, 0, 0, 0, 0, 0, 0});
        m.units.push_back({0x08, 28, 0, 0x40, 1, 0, 0, 0, truck_x, 0, 0});
        m.units.push_back({0x01, 47, 0, 0x40, 1, 0, 0, 0, 0, 1000, 0});
        m.units.push_back({0x13, 5, 0, 0x40, 1, 0, 0, 0, 0, -1000, 0});
        load(m);
    }
    // Both units shown (close enough to the player for the check).
    static void show(int n) {
        // Only unit n is checked after the move, so a unit shown earlier keeps its display object
        // although the player has left it. That lets a test show attacker and target one after the
        // other.
        mission_objects[1].position = unit(n)->position;
        check(n);
        ASSERT_NE(unit(n)->display_object, UNIT_NO_OBJECT);
    }
};

// The draw is forced, so each case pins one side of a limit. Of the 4096 values of a 12-bit draw,
// 0 to 3279 hit the truck, and the third case shows that the top four bits do not count. The
// helicopter is missed even with draw 0, the best there is.
TEST_F(Combat, TheGunHitsByTheTableOfClassAndCategory) {
    struct Case {
        int target;
        uint16_t draw;
        int16_t result;
    } cases[] = {
        {3, 3279, 1}, {3, 3280, 0}, {3, 0xF000 + 3279, 1},  // truck: 80 %, random12 of the draw
        {4, 0, 0},                                        // helicopter: never
    };
    for (const Case& c : cases) {
        battle();
        draws({c.draw});
        EXPECT_EQ(npc_gun_attack(unit(2), unit(c.target)), c.result) << c.draw;
        // The roll only marks the target as doomed and queues a hit. Destruction comes later, when
        // npc_hits_advance() has counted the delay down.
        EXPECT_EQ((unit(c.target)->status & UNIT_DOOMED) != 0, c.result == 1);
        EXPECT_EQ(npc_hit_count, c.result);
        // A doomed target: 1 at once, no draw.
        if (c.result) {
            // random_j moves with each draw, so its value before the call tells whether the second
            // attack used the generator.
            const uint16_t j = random_j;
            EXPECT_EQ(npc_gun_attack(unit(2), unit(c.target)), 1);
            EXPECT_EQ(drawn_since(j), 0);
            EXPECT_EQ(npc_hit_count, 1);
        }
        // A pending hit holds a pointer to its target unit, so the queue is emptied before the
        // mission's units are freed.
        npc_hits_clear();
        snario_free();
    }
}

// The delay grows with the range and then stops: 5000 and 90000 both give 21 frames. With 1000 the
// target survives seven advances and falls on the eighth. With 100 the loop does not run and the
// first advance destroys it.
TEST_F(Combat, AHitDestroysTheTargetAfterItsDelay) {
    struct Case {
        int32_t range;
        int frames;
    } cases[] = {{1000, 8}, {5000, 21}, {90000, 21}, {100, 1}};
    for (const Case& c : cases) {
        battle(c.range);
        draws({0});
        ASSERT_EQ(npc_gun_attack(unit(2), unit(3)), 1);
        for (int f = 1; f < c.frames; ++f) npc_hits_advance();
        EXPECT_EQ(unit(3)->status & UNIT_DESTROYED, 0) << c.range;
        npc_hits_advance();
        EXPECT_EQ(unit(3)->status & UNIT_DESTROYED, UNIT_DESTROYED) << c.range;
        EXPECT_EQ(npc_hit_count, 0);
        // An advance on an empty queue must be harmless, since the count is already 0 here.
        npc_hits_advance();  // nothing left to do
        snario_free();
    }
}

// The queue holds five hits. A sixth is not lost and does not push another one out unfinished: the
// entry with the smallest delay takes effect early and its place is reused.
TEST_F(Combat, ASixthPendingHitCompletesTheEarliestDueAtOnce) {
    battle();
    const uint8_t delays[5] = {9, 4, 12, 7, 15};
    // Only entry 1, the one with delay 4, aims at unit 3. Its destruction therefore shows which
    // entry was completed, while the four others share unit 5 as target.
    for (int i = 0; i < 5; ++i) npc_schedule_hit(unit(i == 1 ? 3 : 5), delays[i], 1);
    EXPECT_EQ(npc_hit_count, 5);
    EXPECT_EQ(unit(3)->status & UNIT_DESTROYED, 0);
    npc_schedule_hit(unit(4), 10, 1);
    EXPECT_EQ(unit(3)->status & UNIT_DESTROYED, UNIT_DESTROYED);  // the delay-4 one
    EXPECT_EQ(npc_hit_count, 5);
    // The new hit takes over index 1, the freed place, and the other entries stay where they are.
    EXPECT_EQ(npc_hits[1].target, unit(4));
    EXPECT_EQ(npc_hits[1].delay, 10);
}

TEST_F(Combat, AMissileAtADoomedTargetIsUnrolledButStillFlies) {
    battle();
    show(3);
    show(5);
    // The mark is set by hand, so the attack finds a target whose fate is settled and has nothing
    // to roll for.
    unit(3)->status |= UNIT_DOOMED;
    const uint16_t j = random_j;
    EXPECT_EQ(npc_missile_attack(unit(5), unit(3), 0), 1);
    EXPECT_EQ(drawn_since(j), 0);
    const WeaponSlot& s = wpn_table[0];
    ASSERT_TRUE(s.flags & WPN_IN_USE);
    // The missile is for the eye only: without this flag its arrival destroys nothing, and no
    // pending hit is added either.
    EXPECT_EQ(s.flags & WPN_WILL_HIT, 0);
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.unit, unit(3));
    EXPECT_EQ(+s.object->shape, 1000 + 59 + 3);
    EXPECT_TRUE(s.object->state_flags & DOBJ_IN_USE);
    // The counters hold the free places of each kind, so one missile takes this one from 8 to 7.
    EXPECT_EQ(wpn_counters[0], 7);
    EXPECT_TRUE(dobj_projectiles[unit(3)->display_object].obj.state_flags & UNIT_MISSILE_INCOMING);
    EXPECT_EQ(npc_hit_count, 0);
}

TEST_F(Combat, ASecondMissileAtAShownTargetIsAPendingHitOf10Frames) {
    battle();
    show(3);
    show(5);
    show(2);
    draws({0, 0});
    EXPECT_EQ(npc_missile_attack(unit(5), unit(3), 0), 1);
    // The first hit doomed the truck. With the mark left on, the second attack would answer 1
    // without using its draw.
    unit(3)->status &= uint8_t(~UNIT_DOOMED);  // so the second one rolls
    EXPECT_EQ(npc_missile_attack(unit(2), unit(3), 0), 1);
    EXPECT_EQ(wpn_counters[0], 7);  // one visible missile
    ASSERT_EQ(npc_hit_count, 1);
    EXPECT_EQ(npc_hits[0].delay, 10);
    EXPECT_EQ(npc_hits[0].target, unit(3));
    // Without a shown attacker a missed shot schedules nothing.
    npc_hits_clear();
    // Cleared again, as the second attack doomed the truck too and a miss can only come from a
    // real roll. Unit 4 was never shown in this test.
    unit(3)->status &= uint8_t(~UNIT_DOOMED);
    draws({4095});
    EXPECT_EQ(npc_missile_attack(unit(4), unit(3), 5), 0);
    EXPECT_EQ(npc_hit_count, 0);
}

TEST_F(Combat, AVisibleMissileFliesToItsTargetAndDestroysItOnAHit) {
    struct Case {
        uint16_t draw;
        bool destroyed;
    } cases[] = {{0, true}, {4095, false}};
    for (const Case& c : cases) {
        battle(3000);
        show(3);
        show(5);
        unit(5)->position = LVec3{0, 0, 0};
        // The display object has its own copy of the position, so both are moved to the origin.
        // The range to the truck is then exactly 3000 and the budget below 1500.
        dobj_projectiles[unit(5)->display_object].obj.position = LVec3{0, 0, 0};
        draws({c.draw});
        npc_missile_attack(unit(5), unit(3), 0);
        const WeaponSlot& s = wpn_table[0];
        ASSERT_TRUE(s.flags & WPN_IN_USE);
        EXPECT_EQ(s.offset, 1500);  // half the distance: the climb budget
        // Weapon 0 lofts while its budget lasts.
        wpn_update_all();
        EXPECT_EQ(s.speed, 20);
        EXPECT_EQ(+s.object->attitude.pitch, 0x400);  // the level aim lofted
        // The limit of 200 frames keeps a missile that never arrives from hanging the test. It
        // then fails on the count instead.
        int f = 0;
        while ((s.flags & WPN_IN_USE) && f < 200) {
            wpn_update_all();
            ++f;
        }
        EXPECT_LT(f, 200);
        EXPECT_FALSE(s.object->state_flags & DOBJ_IN_USE);
        EXPECT_EQ((unit(3)->status & UNIT_DESTROYED) != 0, c.destroyed);
        EXPECT_FALSE(dobj_projectiles[unit(3)->display_object].obj.state_flags & UNIT_MISSILE_INCOMING);
        // Hit or miss, the arrival gives back the slot, the display object and the target's
        // incoming mark.
        EXPECT_EQ(wpn_counters[0], 8);
        wpn_reset();
        snario_free();
    }
}

TEST_F(Combat, TheLoftEndsWithTheBudget) {
    battle(2000);
    show(3);
    show(5);
    draws({4095});
    npc_missile_attack(unit(5), unit(3), 0);
    WeaponSlot& s = wpn_table[0];
    // The budget is tested before each frame's distance is taken off and is not held at 0: 30 - 20
    // leaves 10, which still lofts, and 10 - 40 gives -30, which ends it.
    s.offset = 30;  // two frames of 20 and 40
    std::vector<int16_t> lofted;
    for (int f = 0; f < 4; ++f) {
        const int32_t before = s.offset;
        wpn_update_all();
        lofted.push_back(int16_t(s.offset != before));
    }
    EXPECT_EQ(lofted, (std::vector<int16_t>{1, 1, 0, 0}));
    EXPECT_LT(s.offset, 0);
}

TEST_F(Combat, TheSlotsHoldEightOfAKindAndComeBackAtOnce) {
    // Each kind has its own limit of eight within the shared table of 24, so a ninth of kind 1
    // fails while kind 2 still gets the next slot, index 8.
    for (int i = 0; i < 8; ++i) ASSERT_NE(wpn_new(1), nullptr) << i;
    EXPECT_EQ(wpn_new(1), nullptr);  // 16 slots still free
    WeaponSlot* two = wpn_new(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two, &wpn_table[8]);
    EXPECT_EQ(two->kind, 2);
    EXPECT_EQ(two->flags, WPN_IN_USE);
    // A slot given back during the update is taken again in the same frame.
    static WeaponSlot* released;
    static WeaponSlot* retaken;
    released = retaken = nullptr;
    // The hook is a plain function pointer and its lambda cannot capture, hence the static
    // variables. It acts on its first call only, otherwise it would release each slot the update
    // visits.
    npc_weapon_vs_player_hook = [] {
        if (released) return;
        released = wpn_current;
        wpn_release();
        retaken = wpn_new(1);
    };
    wpn_update_all();
    EXPECT_EQ(released, &wpn_table[0]);
    EXPECT_EQ(retaken, &wpn_table[0]);
    // The release raises the counter to 1 and the new missile takes it back to 0.
    EXPECT_EQ(wpn_counters[1], 0);
    // The reset: nothing drawn, 8 of each again.
    battle();
    show(3);
    show(5);
    draws({0});
    npc_missile_attack(unit(5), unit(3), 0);
    const int16_t drawn = dobj_draw_count;
    wpn_reset();
    // One missile was drawn, so the reset must take exactly one object off the draw count.
    EXPECT_EQ(dobj_draw_count, drawn - 1);
    for (const DisplayObject& d : wpn_displays) EXPECT_FALSE(d.state_flags & DOBJ_IN_USE);
    for (const WeaponSlot& s : wpn_table) EXPECT_FALSE(s.flags & WPN_IN_USE);
    for (int16_t c : wpn_counters) EXPECT_EQ(c, 8);
    EXPECT_EQ(npc_hit_count, 0);
    for (uint8_t k = 0; k < 3; ++k)
        for (int i = 0; i < 8; ++i) EXPECT_NE(wpn_new(k), nullptr);
    // All 24 slots were taken by the loop above, so nothing is left to give.
    EXPECT_EQ(wpn_new(3), nullptr);
}

TEST_F(Combat, TheHitTableRowsAndTheWeaponSpeeds) {
    struct Row {
        uint8_t row;
        uint8_t values[6];
    } rows[] = {{1, {50, 80, 0, 0, 0, 50}},   {8, {60, 80, 90, 0, 0, 20}},   {11, {80, 100, 80, 0, 0, 0}},
                {12, {20, 80, 0, 80, 100, 100}}, {14, {80, 80, 0, 100, 50, 50}}, {15, {0, 0, 100, 0, 0, 0}},
                {16, {0, 0, 0, 0, 0, 0}}};
    for (const Row& r : rows)
        for (uint8_t c = 0; c < 6; ++c) EXPECT_EQ(wpn_table_byte(r.row, c), r.values[c]) << int(r.row) << " " << int(c);
    // A row has six columns. One past the last answers 0 instead of running into the next row.
    EXPECT_EQ(wpn_table_byte(1, 6), 0);
    WeaponSlot* s = wpn_new(0);
    // wpn_step() takes no slot but works on wpn_current, which the update normally sets.
    wpn_current = s;
    for (int f = 0; f < 20; ++f) wpn_step(2);
    EXPECT_EQ(s->speed, 833);
    // Back to rest, so that 70 is the gain of a single step.
    s->speed = 0;
    wpn_step(5);
    EXPECT_EQ(s->speed, 70);
}

}  // namespace
