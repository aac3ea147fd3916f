// The radar warning receiver: where a threat lands on the scope for the
// aircraft's heading, what is refused, the lamps and the warning sound,
// blinking, and symbols that never overwrite one another.
#include "cockpit_fixture.h"

#include "v32sim/game/rwr.h"

namespace {

using namespace v32test;

constexpr uint16_t NORTH = 0, WEST = 0x4000, SOUTH = 0x8000, EAST = 0xC000;

class Rwr : public CockpitTest {
protected:
    void SetUp() override {
        CockpitTest::SetUp();
        rwr_init();
        rwr_reset();
        rwr_reset();
        rwr_bind_hooks();
        // The scope: its background, with one marking line across row 159.
        paint(colour(32), 78, 140, 40, 40);
        paint(MARK, 78, 159, 40, 1);
        std::memset(dobj_projectiles, 0, sizeof dobj_projectiles);
    }
    static constexpr uint8_t MARK = 7;
    DisplayObject* at(int32_t dx, int32_t dy, int slot = 0) {
        DisplayObject* o = &dobj_projectiles[slot].obj;
        const LVec3 me = aircraft.position;
        o->position = LVec3{me.x + dx, me.y + dy, 500};
        return o;
    }
    void heading(uint16_t h) { aircraft.attitude.heading = int16_t(h); }
    static uint8_t at_screen(int x, int y) { return CockpitTest::at(x, y); }
};

TEST_F(Rwr, WhereAThreatLandsOnTheScope) {
    struct Case {
        const char* label;
        uint16_t heading;
        int32_t dx, dy;
        int16_t listed;
        int x, y;
    };
    const Case cases[] = {
        {"17,000 straight ahead: the top edge", NORTH, 0, 17000, 1, 97, 143},
        {"17,000 ahead, 17,000 aside: outside the circle", NORTH, 17000, 17000, 0, 0, 0},
        {"beyond 17,408 on one axis", NORTH, 0, 17409, 0, 0, 0},
        {"just inside on one axis, far ahead", NORTH, 0, 17408, 0, 0, 0},
        {"east of a northbound aircraft: right", NORTH, 10000, 0, 1, 106, 159},
        {"west of a northbound aircraft: left", NORTH, -10000, 0, 1, 87, 159},
        {"flying west, a threat due north: right", WEST, 0, 10000, 1, 106, 159},
        {"flying east, a threat due north: left", EAST, 0, 10000, 1, 88, 159},
        {"flying south, a threat due north: behind", SOUTH, 0, 10000, 1, 97, 168},
        {"on top of the aircraft: the centre", NORTH, 0, 0, 1, 97, 159},
    };
    aircraft.position = LVec3{50000, -30000, 2000};
    for (const Case& c : cases) {
        rwr_reset();
        heading(c.heading);
        EXPECT_EQ(rwr_add_threat(at(c.dx, c.dy), RWR_AIRCRAFT), c.listed) << c.label;
        ASSERT_EQ(rwr_count, c.listed) << c.label;
        if (c.listed) {
            EXPECT_EQ(rwr_threats[0].x, c.x) << c.label;
            EXPECT_EQ(rwr_threats[0].y, c.y) << c.label;
            EXPECT_EQ(rwr_threats[0].type, RWR_AIRCRAFT) << c.label;
        }
    }
}

TEST_F(Rwr, TheScopeIsACircleOfRadiusSeventeen) {
    // Its widest row is the centre one; the top and bottom rows hold
    // nothing, the next ones only a few pixels.
    EXPECT_EQ(rwr_right[17] - rwr_left[17], 32);
    EXPECT_EQ(rwr_left[17], 81);
    EXPECT_EQ(rwr_right[0], 0);
    EXPECT_EQ(rwr_right[34], 0);
    for (int r = 1; r < 17; ++r) {
        EXPECT_GE(rwr_left[r], rwr_left[r + 1]) << r;
        EXPECT_EQ(rwr_left[r] + rwr_right[r], 2 * 97) << r;
        EXPECT_EQ(rwr_left[34 - r], rwr_left[r]) << r;
    }
}

TEST_F(Rwr, AnEleventhThreatIsIgnored) {
    for (int k = 0; k < 10; ++k) EXPECT_EQ(rwr_add_threat(at(1000 * k, 0, k), RWR_AIRCRAFT), 1) << k;
    EXPECT_EQ(rwr_add_threat(at(0, 2000, 10), RWR_IR_MISSILE), 0);
    EXPECT_EQ(rwr_count, 10);
    // The missile was not seen at all, so no lamp waits for it.
    EXPECT_EQ(rwr_ir_flag, 0);
}

TEST_F(Rwr, MissilesSetTheirFlagsAndOutsideTheCockpitNothingIsListed) {
    struct Case {
        const char* label;
        int16_t mode;
        uint8_t type;
        int32_t dy;
        int16_t listed;
        uint8_t ir, radar;
    };
    const Case cases[] = {
        {"infrared missile, cockpit", 0, RWR_IR_MISSILE, 5000, 1, 1, 0},
        {"radar missile, cockpit", 0, RWR_RADAR_MISSILE, 5000, 1, 0, 1},
        {"infrared missile, outside view", 3, RWR_IR_MISSILE, 5000, 0, 1, 0},
        {"radar missile, side view", 1, RWR_RADAR_MISSILE, 5000, 0, 0, 1},
        {"aircraft, outside view", 6, RWR_AIRCRAFT, 5000, 0, 0, 0},
        {"infrared missile out of range", 0, RWR_IR_MISSILE, 18000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        rwr_reset();
        mode(c.mode);
        EXPECT_EQ(rwr_add_threat(at(0, c.dy), c.type), c.listed) << c.label;
        EXPECT_EQ(rwr_count, c.listed) << c.label;
        EXPECT_EQ(rwr_ir_flag, c.ir) << c.label;
        EXPECT_EQ(rwr_radar_flag, c.radar) << c.label;
        // The end of the frame hands the flags on and empties the frame.
        rwr_reset();
        EXPECT_EQ(rwr_ir_handed, c.ir) << c.label;
        EXPECT_EQ(rwr_radar_handed, c.radar) << c.label;
        EXPECT_EQ(rwr_ir_flag | rwr_radar_flag, 0) << c.label;
        EXPECT_EQ(rwr_count, 0) << c.label;
    }
}

TEST_F(Rwr, ALockingSiteBlinksALockedOneNot) {
    unit_lock_countdown[4] = 300;
    unit_lock_countdown[5] = 0;
    // Through the units' hook, as the attack behaviour lists its radars.
    rwr_symbol_hook(RWR_SEARCH_RADAR, at(-5000, 5000, 4));
    rwr_symbol_hook(RWR_SEARCH_RADAR, at(5000, 5000, 5));
    ASSERT_EQ(rwr_count, 2);
    EXPECT_EQ(rwr_threats[0].type, RWR_SEARCH_RADAR | RWR_BLINK);
    EXPECT_EQ(rwr_threats[1].type, RWR_SEARCH_RADAR);
    const int lx = rwr_threats[0].x, ly = rwr_threats[0].y;
    const int sx = rwr_threats[1].x, sy = rwr_threats[1].y;
    std::vector<std::pair<bool, bool>> seen;
    for (int frame = 0; frame < 4; ++frame) {
        rwr_draw(frame == 0);
        seen.push_back({at_screen(lx, ly) == colour(23), at_screen(sx, sy) == colour(23)});
    }
    const std::vector<std::pair<bool, bool>> expected{{true, true}, {false, true}, {true, true}, {false, true}};
    EXPECT_EQ(seen, expected);
}

TEST_F(Rwr, AnInfraredMissileBlinksTheLampAndSoundsEveryFrame) {
    std::vector<uint8_t> ir_lamp, radar_lamp;
    for (int frame = 0; frame < 4; ++frame) {
        rwr_add_threat(at(0, 8000), RWR_IR_MISSILE);
        rwr_draw(frame == 0);
        ir_lamp.push_back(at_screen(RWR_LAMP_IR_X + 1, RWR_LAMP_Y + 1));
        radar_lamp.push_back(at_screen(RWR_LAMP_RADAR_X + 1, RWR_LAMP_Y + 1));
        rwr_reset();
    }
    const uint8_t lit = 100 + RWR_BM_LIT, dark = 100 + RWR_BM_DARK;
    EXPECT_EQ(ir_lamp, (std::vector<uint8_t>{lit, dark, lit, dark}));
    EXPECT_EQ(radar_lamp, (std::vector<uint8_t>{dark, dark, dark, dark}));
    EXPECT_EQ(sounds_of(RWR_WARNING_EFFECT), 4);
    // The missile gone: no sound, the lamp dark; with effects off none.
    rwr_draw(0);
    EXPECT_EQ(sounds_of(RWR_WARNING_EFFECT), 4);
    EXPECT_EQ(at_screen(RWR_LAMP_IR_X + 1, RWR_LAMP_Y + 1), dark);
    sfx_enabled = 0;
    rwr_add_threat(at(0, 8000), RWR_RADAR_MISSILE);
    rwr_draw(0);
    EXPECT_EQ(sounds_of(RWR_WARNING_EFFECT), 4);
    // Outside the cockpit the sound still plays, the scope is not drawn.
    sfx_enabled = 1;
    mode(3);
    clear(1);
    rwr_add_threat(at(0, 8000), RWR_RADAR_MISSILE);
    rwr_draw(1);
    EXPECT_EQ(sounds_of(RWR_WARNING_EFFECT), 5);
    EXPECT_EQ(count(1), 64000);
}

TEST_F(Rwr, ASymbolNeverOverwritesAnother) {
    clear(0);
    // An aircraft over the marking line, a radar missile on it a pixel
    // to the right, an own weapon over the background.
    rwr_add_threat(at(0, 0), RWR_AIRCRAFT);
    rwr_add_threat(at(1024, 0), RWR_RADAR_MISSILE);
    rwr_add_threat(at(0, 5000), RWR_OWN_WEAPON);
    rwr_draw(1);
    EXPECT_EQ(at_screen(97, 159), colour(31));
    EXPECT_EQ(at_screen(98, 159), colour(31));
    EXPECT_EQ(at_screen(99, 159), colour(26));
    EXPECT_EQ(at_screen(100, 159), MARK);
    EXPECT_EQ(at_screen(97, 155), colour(24));
    EXPECT_EQ(at_screen(98, 155), colour(24));
    // The next frame starts from the cockpit picture again.
    rwr_reset();
    rwr_draw(0);
    EXPECT_EQ(at_screen(97, 159), MARK);
    EXPECT_EQ(at_screen(97, 155), colour(32));
    EXPECT_EQ(at_screen(96, 155), colour(32));
}

}  // namespace
