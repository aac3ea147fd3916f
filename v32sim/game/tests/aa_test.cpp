// Anti-aircraft sites: the table's load, the odds of a target in the cone,
// the roll, and a site's fire at units and at the player with the random
// draws steered.
#include "arms_fixture.h"

#include "tools/v32sim/aa_writer.h"
#include "v32sim/game/aa.h"

#include <gtest/gtest.h>

namespace {

using v32test::ArmsTest;
using v32test::radio_texts;
using v32test::shakes;

constexpr uint8_t ZSU_KIND = 0x19, ZSU_TYPE = 15;

// Elevation points 0, 22.5 and 45 degrees (in angle units already).
AaTable cone() {
    AaTable t{};
    t.range = 10000;
    t.near_odds[0] = 1000;
    t.near_odds[1] = 2000;
    t.near_odds[2] = 3000;
    t.far_odds[0] = 5000;
    t.far_odds[1] = 6000;
    t.far_odds[2] = 9000;
    t.slant_max[0] = 8000;
    t.slant_max[1] = 9000;
    t.slant_max[2] = 10000;
    t.elevation[0] = 0;
    t.elevation[1] = 4096;
    t.elevation[2] = 8192;
    t.hits_to_destroy = 3;
    return t;
}

// The next random32 answers v.
void draw32(std::vector<uint32_t> values) {
    std::memset(random_table, 0, sizeof random_table);
    int n = 0;
    for (uint32_t v : values) {
        random_table[(random_j + n++) % 56] = uint16_t(v);
        random_table[(random_j + n++) % 56] = uint16_t(v >> 16);
    }
}

TEST(AaOdds, TheOddsOfATargetInTheCone) {
    const AaTable t = cone();
    AaTable far = t;
    far.range = 200000;
    far.slant_max[0] = 100000;
    far.far_odds[0] = 101000;
    AaTable flat = t;  // two points alike
    flat.elevation[1] = 0;
    struct Case {
        const char* what;
        const AaTable* table;
        LVec3 target;
        int32_t odds;
    } cases[] = {
        // On the ground 4000 off: 1000 + (5000 - 1000) x 4000 / 8000.
        {"level", &t, {0, 4000, 0}, 3000},
        {"just inside the slant", &t, {0, 7999, 0}, 4999},
        {"at the slant distance", &t, {0, 8000, 0}, -1},
        {"at the range", &t, {0, 10000, 0}, -1},
        {"below the lowest point", &t, {0, 4000, -10}, -1},
        {"above the highest point", &t, {0, 1000, 2000}, -1},
        // 60001 and 100000 shifted right by 2 (100000 needs 17 bits):
        // 15000 / 25000 of the 100000 between the odds.
        {"both distances shifted", &far, {0, 60001, 0}, 61000},
        {"equal points: the lower one", &flat, {0, 4000, 0}, 3000},
    };
    const LVec3 gun{0, 0, 0};
    for (const Case& c : cases) EXPECT_EQ(aa_hit_chance(c.table, &gun, &c.target), c.odds) << c.what;
}

TEST(AaOdds, BetweenTwoPointsTheOddsInterpolate) {
    const AaTable t = cone();
    // From a gun at (100, 200, 50) to (100, 3200, 1050): 3000 across and
    // 1000 up. The elevation is 3328 (18.3 degrees through the tables),
    // so t = 3328 / 4096 of the way from point 0 to point 1: Smax = 8000
    // + 1000 x 3328 / 4096 = 8812, A = 1812, B = 5812. The slant is 3375
    // (3000 + 1000 / 4 + 1000 / 8), so 1812 + 4000 x 3375 / 8812 = 3344.
    const LVec3 gun{100, 200, 50}, target{100, 3200, 1050};
    EXPECT_EQ(pitch_between(&target, &gun), 3328);
    EXPECT_EQ(fx_dist3d(&gun, &target), 3375);
    EXPECT_EQ(aa_hit_chance(&t, &gun, &target), 3344);
}

class Aa : public ArmsTest {
protected:
    void reset() override {
        ArmsTest::reset();
        aa_table = cone();
        aa_bind_hooks();
    }
    // The site at the origin, the player at me, A-6s of the player's side
    // at the points (units 3 on), all of them targets.
    void site(LVec3 me, const std::vector<LVec3>& aircraft, uint8_t movement = 1, uint8_t status = 0x40) {
        tools::MissionDesc m = mission();
        m.units[1].x = me.x;
        m.units[1].y = me.y;
        m.units[1].z = me.z;
        m.units.push_back({ZSU_KIND, ZSU_TYPE, 0, status, movement, 0, 0, 0, 0, 0, 0});
        for (const LVec3& p : aircraft) {
            m.friendly_targets.push_back(uint16_t(m.units.size()));
            m.units.push_back({0x04, 33, 0, 0x40, 1, 0, 0, 0, p.x, p.y, p.z});
        }
        load(m);
        place_player(me);
        unit_current = unit(2);
    }
    void show_site() {
        const LVec3 at{0, 0, 0};
        const int16_t n = dobj_new_projectile(1000, &at);
        ASSERT_GE(n, 0);
        unit(2)->display_object = uint8_t(n);
    }
    static int32_t odds_of(const MissionObject* u) {
        const LVec3 gun{0, 0, 0};
        return aa_hit_chance(&aa_table, &gun, unit_position(u));
    }
};

constexpr LVec3 AWAY{0, 900000, 1000};
int sounds;  // effect 17 requested

TEST_F(Aa, TheTableIsReadAndItsElevationsTurnedIntoAngles) {
    put("GAME/AA.DAT", tools::aa_file(tools::our_aa()));
    aa_load_table();
    EXPECT_EQ(aa_range(), 12000);
    EXPECT_EQ(aa_table.elevation[0], 2 * 65536 / 360);
    EXPECT_EQ(aa_table.elevation[1], 40 * 65536 / 360);
    EXPECT_EQ(aa_table.elevation[2], 85 * 65536 / 360);
    EXPECT_EQ(aa_table.hits_to_destroy, 3);
    EXPECT_EQ(aa_table.slant_max[1], 14000);
}

TEST_F(Aa, TheRollGrowsTheOddsByTheOtherTargets) {
    struct Case {
        int32_t odds;
        int16_t others, best, scale;
        uint32_t draw;
        int16_t hit;
    } cases[] = {
        {1000, 0, 0, 256, 1100, 1},  {1000, 0, 0, 256, 1300, 0},  // n = 1000
        {1000, 2, 0, 256, 3100, 1},  {1000, 2, 0, 256, 1100, 0},  // n = 3000
        {1000, 2, 1, 256, 1600, 1},  {1000, 2, 1, 256, 1100, 0},  // n = 1500
        {1000, 0, 0, 128, 1200, 0},  {1000, 0, 0, 128, 1100, 1},  // half a frame
    };
    for (const Case& c : cases) {
        time_set_scale(c.scale);
        draw32({c.draw});
        EXPECT_EQ(aa_roll(c.odds, c.others, c.best), c.hit) << c.odds << " " << c.others << " " << c.best << " "
                                                              << c.draw;
    }
}

TEST_F(Aa, OneUnitAloneIsRolledWithItsOdds) {
    struct Case {
        int k;  // the draw: odds x k / 2 + 100
        int hit;
    } cases[] = {{2, 1}, {3, 0}, {6, 1}, {4, 1}, {5, 0}};
    for (const Case& c : cases) {
        again();
        site(AWAY, {{0, 4000, 100}});
        const int32_t v = odds_of(unit(3));
        ASSERT_GT(v, 400);
        draw32({uint32_t(v * c.k / 2 + 100)});
        const uint16_t j = random_j;
        aa_fire();
        EXPECT_EQ(drawn_since(j), 2);
        EXPECT_EQ(unit(3)->aa_hits, c.hit) << c.k;
    }
}

TEST_F(Aa, WithThePlayerAndTwoUnitsTheBestIsRolledAtOneAndAHalfTheOthersAtThree) {
    struct Case {
        uint32_t a_half, b_half;  // each unit's draw: odds x half / 2 + 100
        int hit_a, hit_b;
    } cases[] = {
        {3, 3, 1, 0},  // 1.5 odds: the best hit, the other not
        {2, 2, 0, 0},  // odds alone: neither
        {6, 6, 1, 1},  // three times: both
        {4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        again();
        // Unit 3 nearer (smaller odds, the best), unit 4 farther; the
        // player farther still, in the cone.
        site({0, 6000, 100}, {{0, 2000, 100}, {0, 4000, 100}});
        show_site();
        const int32_t a = odds_of(unit(3)), b = odds_of(unit(4));
        ASSERT_LT(a, b);
        draw32({0x3FFFFFFF, uint32_t(a * int32_t(c.a_half) / 2 + 100), uint32_t(b * int32_t(c.b_half) / 2 + 100)});
        aa_fire();
        EXPECT_EQ(unit(3)->aa_hits, c.hit_a) << c.a_half;
        EXPECT_EQ(unit(4)->aa_hits, c.hit_b) << c.b_half;
        EXPECT_TRUE(radio_texts.empty());
    }
}

TEST_F(Aa, ThePlayerBestOrHitDamagesASystem) {
    // The player nearer than the unit: no unit is best.
    site({0, 2000, 100}, {{0, 4000, 100}});
    show_site();
    const int32_t b = odds_of(unit(3));
    sounds = 0;
    sfx_play_hook = [](int16_t effect, const LVec3*) -> int16_t {
        if (effect == 17) ++sounds;
        return 1;
    };
    dmg_apply(0, 0);  // the mission's first hit only counts
    draw32({0, 0, uint32_t(b * 3 / 2 + 100)});
    aa_fire();
    EXPECT_EQ(unit(3)->aa_hits, 0) << "1.5 times: rolled as not best, at 3 times";
    ASSERT_EQ(radio_texts.size(), 1u);
    EXPECT_EQ(radio_texts[0], "We've been hit by AA!");
    EXPECT_EQ(shakes, 1);
    EXPECT_EQ(sounds, 1);
    int damaged = 0;
    for (int16_t p : dmg_percent) damaged += p < 100;
    EXPECT_EQ(damaged, 1);
}

TEST_F(Aa, ASiteNotShownNeverFiresAtThePlayer) {
    for (bool shown : {false, true}) {
        again();
        site({0, 2000, 100}, {{0, 4000, 100}});
        if (shown) show_site();
        // Shown, the player's roll misses and the unit's hits; not shown,
        // the unit's is the first.
        draw32({0x3FFFFFFF, 0});
        const uint16_t j = random_j;
        aa_fire();
        EXPECT_EQ(drawn_since(j), shown ? 4 : 2);
        EXPECT_EQ(unit(3)->aa_hits, shown ? 1 : 0);
    }
}

TEST_F(Aa, AUnitSurvivesOneHitLessThanTheTableGives) {
    site(AWAY, {{0, 4000, 100}});
    for (int i = 1; i < aa_table.hits_to_destroy; ++i) {
        draw32({0});
        aa_fire();
        EXPECT_FALSE(unit(3)->status & UNIT_DESTROYED) << i;
    }
    draw32({0});
    aa_fire();
    EXPECT_TRUE(unit(3)->status & UNIT_DESTROYED);
    // Destroyed, it is no longer a candidate.
    const uint16_t j = random_j;
    aa_fire();
    EXPECT_EQ(drawn_since(j), 0);
}

TEST_F(Aa, TenUnitsAtMostAreRolledAndOnlyInTheCone) {
    std::vector<LVec3> many;
    many.push_back({0, 20000, 100});  // out of range: skipped, not counted
    for (int i = 0; i < 11; ++i) many.push_back({0, 2000 + 300 * i, 100});
    site(AWAY, many);
    unit(4)->mission_flags |= UNIT_NOT_TARGET;
    unit(5)->status |= UNIT_DOOMED;
    unit(6)->status &= uint8_t(~UNIT_ACTIVE);
    for (int i = 0; i < 56; ++i) random_table[i] = 0xFFFF;
    uint16_t j = random_j;
    aa_fire();
    EXPECT_EQ(drawn_since(j), 2 * 8);  // three of the eleven skipped
    unit(4)->mission_flags = 0;
    unit(5)->status = 0x40;
    unit(6)->status = 0x40;
    j = random_j;
    aa_fire();
    EXPECT_EQ(drawn_since(j), 2 * 10);  // the eleventh in the cone not rolled
}

TEST_F(Aa, OnlyAStoppedOrWeaponsFreeSiteFires) {
    struct Case {
        uint8_t movement, status;
        int draws;
    } cases[] = {{1, 0x40, 2}, {0, 0x40, 0}, {2, 0x40, 0}, {0, 0x40 | UNIT_WEAPONS_FREE, 2}};
    for (const Case& c : cases) {
        again();
        site(AWAY, {{0, 4000, 100}}, c.movement, c.status);
        const uint16_t j = random_j;
        aa_fire();
        EXPECT_EQ(drawn_since(j), c.draws) << int(c.movement) << " " << int(c.status);
    }
}

}  // namespace

namespace {

class AaFile : public v32test::ArmsTest {};

TEST_F(AaFile, AMissingOrShortTableStopsTheProgram) {
    struct Case {
        bool present;
        const char* line;
    } cases[] = {{false, "UTIL:237 (AA.DAT)"}, {true, "UTIL:239 (AA.DAT)"}};
    for (const Case& c : cases) {
        if (c.present) put("GAME/AA.DAT", tools::Bytes(40, 1));
        clear_screen();
        EXPECT_EQ(exit_status([] { aa_load_table(); }), 0);
        EXPECT_NE(screen_text().find(c.line), std::string::npos) << c.line;
    }
}

}  // namespace
