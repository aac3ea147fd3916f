/*
 * Checks the type table, shape choice, position lookup and destruction of units, then the
 * explosions and fires that destruction starts. Units here are plain local records with no mission
 * loaded; they meet the effects through the shared pool of display objects and its active count.
 * Hooks replace the shape radius and the sound player, so no shape or sound files are needed. The
 * effect tests step the pool with pyro_update, whose pace depends on the time scale, so the
 * fixture resets time and effects before and after each test.
 */
#include "v32sim/game/units.h"

#include "v32sim/game/hooks.h"
#include "v32sim/game/pyro.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fields of the packed records are read by value (+x).
int32_t radius_of(uint16_t shape) { return shape >= 1104 ? 10 * (shape - 1100) : 7; }

struct Sound {
    int16_t effect;
    LVec3 at;
};
// Shared by the tests and filled by the hook below; SetUp empties it, so indices count from the
// start of a test.
std::vector<Sound> sounds;
int16_t record_sound(int16_t effect, const LVec3* position) {
    sounds.push_back({effect, position ? *position : LVec3{}});
    return 1;
}

struct Units : testing::Test {
    void SetUp() override {
        std::memset(dobj_projectiles, 0, sizeof dobj_projectiles);
        dobj_active_count = 0;
        dobj_draw_count = 0;
        // Shapes from 1104 up get a radius that grows by 10 with the number, 1106 giving 60. A
        // change of effect shape thus changes the radius, and the height checks notice if the
        // effect does not follow.
        ts_radius_hook = radius_of;
        sfx_play_hook = record_sound;
        sounds.clear();
        // A round base, so the expected shape numbers read as offsets: 1025 is shape 25 of the
        // set.
        unit_shape_base = 1000;
        unit_hulks = nullptr;
        time_reset();
        pyro_init();
    }
    void TearDown() override {
        pyro_init();
        ts_radius_hook = nullptr;
        sfx_play_hook = nullptr;
        unit_hulks = nullptr;
        dobj_active_count = 0;
        dobj_draw_count = 0;
        time_reset();
    }
    static MissionObject unit(uint8_t kind, uint8_t type) {
        MissionObject u{};
        u.kind = kind;
        u.type = type;
        // Zero would mean display object slot 0, so a unit without an object needs this value
        // written.
        u.display_object = UNIT_NO_OBJECT;
        u.position = LVec3{100, 200, 0};
        return u;
    }
    // The unit given display object slot n at its position.
    static void give_object(MissionObject* u, uint8_t slot) {
        // The slot is stored first, then the object is set up with the shape and position the unit
        // has at that moment.
        u->display_object = slot;
        ASSERT_NE(dobj_init(&dobj_projectiles[slot].obj, unit_shape_number(u), &u->position), nullptr);
    }
    static int running() {
        int n = 0;
        for (const PyroEffect& e : pyro_effects) n += (e.obj.state_flags & DOBJ_IN_USE) != 0;
        return n;
    }
};

TEST_F(Units, TheTypeTableRowsAndTheZeroRow) {
    struct Row {
        uint8_t type;
        const char* name;
        uint8_t kind, category, weapon_class, target_class;
    } rows[] = {
        {0, "T-72", 0x10, 0, 1, 0},         {3, "ACRV-2", 0x18, 1, 0, 1},
        {4, "Zil-157", 0x18, 1, 0, 2},      {11, "Scud Launcher", 0x1A, 1, 0, 2},
        {14, "G-5 Howitzer", 0x10, 0, 1, 1}, {15, "ZSU-23", 0x19, 1, 4, 4},
        {25, "EA_O", 0x18, 1, 0, 2},        {26, "MiG-27", 0x14, 2, 8, 5},
        {27, "M1 Abrams", 0x00, 0, 1, 0},   {31, "V32", 0x04, 2, 11, 0},
        {34, "A-6 Wreck", 0x0C, 2, 0, 0},   {35, "FA_D", 0x08, 1, 0, 0},
        {46, "FA_O", 0x08, 1, 0, 0},        {47, "UH-60 Blackhawk", 0x01, 2, 0, 0},
        {52, "Heliport", 0x17, 5, 0, 6},    {57, "Bridge", 0x17, 4, 0, 3},
        {58, "Airstrip", 0x17, 3, 0, 6},    {61, "Comm Tower", 0x17, 5, 0, 7},
        {62, "Kuwait Towers", 0x07, 5, 0, 7}, {75, "Water Tower", 0x17, 5, 0, 7},
        {76, "US Base", 0x07, 5, 0, 0},     {78, "Runway", 0x07, 3, 0, 0},
        {84, "Water Tower", 0x07, 5, 0, 0}, {86, "FT_B", 0x07, 5, 0, 0},
        {100, "US Bridge", 0x07, 5, 0, 0},  {101, "", 0, 0, 0, 0},
        {255, "", 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.type));
        const ObjectType* t = unit_type_row(r.type);
        EXPECT_EQ(std::string(t->name), r.name);
        EXPECT_EQ(t->kind, r.kind);
        EXPECT_EQ(t->category, r.category);
        EXPECT_EQ(t->weapon_class, r.weapon_class);
        EXPECT_EQ(t->target_class, r.target_class);
        // The same values must come out when asked through a unit record. Types 101 and 255 have
        // no row and give an empty name and zeros.
        MissionObject u = unit(r.kind, r.type);
        EXPECT_EQ(type_category(&u), r.category);
        EXPECT_EQ(type_threat_class(&u), r.weapon_class);
    }
}

TEST_F(Units, ShapesBySideAndState) {
    MissionObject t72 = unit(0x10, 0), abrams = unit(0x00, 27), wreck = unit(0x10, 5);
    // Once destroyed, a tank's own type no longer matters: type 5 here and type 0 in the next
    // destruction test both get 1055.
    wreck.status = UNIT_DESTROYED;
    EXPECT_EQ(unit_shape_number(&t72), 1025);
    EXPECT_EQ(unit_shape_number(&abrams), 1000);
    EXPECT_EQ(unit_shape_number(&wreck), 1055);
}

TEST_F(Units, ThePositionFollowsTheDisplayObjectOrTheLinkedWorldObject) {
    MissionObject tank = unit(0x10, 0);
    // The addresses are compared, so the function has to return the unit's own field and not a
    // copy.
    EXPECT_EQ(unit_position(&tank), &tank.position);
    give_object(&tank, 3);
    dobj_projectiles[3].obj.position = LVec3{7, 8, 9};
    EXPECT_EQ(+unit_position(&tank)->x, 7);
    auto* world = static_cast<DisplayObject*>(sys_calloc(1, sizeof(DisplayObject)));
    ASSERT_NE(world, nullptr);
    world->position = LVec3{-5, -6, -7};
    MissionObject depot = unit(0x17, 53);
    // With no link yet, a fixed target falls back on the position in its own record.
    EXPECT_EQ(unit_position(&depot), &depot.position);
    depot.target = sys_near_offset(world);
    EXPECT_EQ(+unit_position(&depot)->y, -6);
    sys_free(world);
}

TEST_F(Units, DestroyingByKind) {
    // A helicopter loses its object, a tank turns into the wreck; each
    // starts one explosion with selector 0's sound at the object.
    MissionObject hind = unit(0x11, 10), tank = unit(0x10, 0), abrams = unit(0x00, 27);
    give_object(&hind, 0);
    give_object(&tank, 1);
    // Taken with both objects in place. The helicopter then gives one back and two explosions are
    // added, hence before - 1 + 2.
    const int16_t before = dobj_active_count;
    // The answer is 1 when a friendly unit is destroyed for the first time. Enemy units give 0,
    // and so does a unit already destroyed.
    EXPECT_EQ(unit_destroy(&hind), 0);
    EXPECT_EQ(hind.display_object, UNIT_NO_OBJECT);
    EXPECT_FALSE(dobj_projectiles[0].obj.state_flags & DOBJ_IN_USE);
    EXPECT_EQ(unit_destroy(&tank), 0);
    EXPECT_EQ(tank.display_object, 1);
    EXPECT_EQ(+dobj_projectiles[1].obj.shape, 1055);
    EXPECT_EQ(running(), 2);
    EXPECT_EQ(dobj_active_count, before - 1 + 2);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].effect, 5);
    // Again: nothing.
    EXPECT_EQ(unit_destroy(&tank), 0);
    EXPECT_EQ(running(), 2);
    // A friendly unit without an object: destroyed, no effect, answers 1.
    EXPECT_EQ(unit_destroy(&abrams), 1);
    EXPECT_TRUE(abrams.status & UNIT_DESTROYED);
    EXPECT_EQ(running(), 2);
    EXPECT_EQ(unit_destroy(&abrams), 0);
}

TEST_F(Units, AFixedTargetsWorldObjectTakesTheNextShapeOrItsHulk) {
    auto* world = static_cast<DisplayObject*>(sys_calloc(2, sizeof(DisplayObject)));
    ASSERT_NE(world, nullptr);
    world[0].shape = 40;
    world[1].shape = 41;
    MissionObject bridge = unit(0x17, 57), tower = unit(0x07, 62), lone = unit(0x17, 49);
    bridge.target = sys_near_offset(&world[0]);
    tower.target = sys_near_offset(&world[1]);
    // With no hulk table set, the world object simply takes the following shape number, 40 to 41.
    EXPECT_EQ(unit_destroy(&bridge), 0);
    EXPECT_EQ(+world[0].shape, 41);
    EXPECT_EQ(running(), 1);
    HulkTable hulks{};
    hulks.terrain = 3;
    // A pair holds a shape and its hulk. Shape 41 must become 77 and not 42, and the pair sits in
    // the fifth row, so the search has to get past the empty rows before it.
    hulks.pairs[4][0] = 41;
    hulks.pairs[4][1] = 77;
    // The table is local to this test; TearDown drops the pointer to it.
    unit_hulks = &hulks;
    EXPECT_EQ(unit_destroy(&tower), 1);
    EXPECT_EQ(+world[1].shape, 77);
    EXPECT_EQ(running(), 2);
    // No linked object: only the bit.
    EXPECT_EQ(unit_destroy(&lone), 0);
    EXPECT_TRUE(lone.status & UNIT_DESTROYED);
    EXPECT_EQ(running(), 2);
    sys_free(world);
}

struct Effects : Units {
    // The effect's z above its start, less the shape's radius, each frame.
    static int32_t height_of(const PyroEffect& e, int32_t ground) { return e.obj.position.z - ground - e.obj.radius; }
};

TEST_F(Effects, TheSequenceIndexAndTheShapes) {
    // The starts 0, 10 and 16 give sequence 0 ten entries and sequence 1 six, so entry 13 below is
    // the fourth of sequence 1.
    EXPECT_EQ(pyro_sequence_start[0], 0);
    EXPECT_EQ(pyro_sequence_start[1], 10);
    EXPECT_EQ(pyro_sequence_start[2], 16);
    EXPECT_EQ(pyro_entry_shape(&pyro_sequence_table[0]), 1000 + 104 + 2);
    EXPECT_EQ(pyro_entry_shape(&pyro_sequence_table[13]), 1000 + 104 + 20 + 10);
}

TEST_F(Effects, AnExplosionLastsTenFramesAndLeavesOneFireAtItsFourth) {
    const LVec3 at{1000, 2000, 50};
    pyro_start(&at, 0, 0);
    ASSERT_EQ(running(), 1);
    PyroEffect& boom = pyro_effects[0];
    EXPECT_EQ(+boom.obj.position.z, 50 + boom.obj.radius);
    int fire_frame = -1, frames = 1;
    // The limit of 30 ends the loop even if the explosion never finishes; the count of frames
    // would then be wrong and fail the test.
    for (int f = 1; f < 30 && (boom.obj.state_flags & DOBJ_IN_USE); ++f) {
        pyro_update();
        if (boom.obj.state_flags & DOBJ_IN_USE) ++frames;
        if (fire_frame < 0 && (pyro_effects[1].obj.state_flags & DOBJ_IN_USE)) fire_frame = f;
        if (boom.obj.state_flags & DOBJ_IN_USE) {
            // The centre stays one radius above the start point, so the explosion keeps resting on
            // the ground while its shape changes.
            EXPECT_EQ(height_of(boom, 50), 0) << f;
        }
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(fire_frame, 3);  // the start is the first frame
    EXPECT_EQ(+pyro_effects[1].sequence, 1);
    ASSERT_EQ(sounds.size(), 1u);  // the fire is silent
    EXPECT_EQ(sounds[0].effect, 5);
}

TEST_F(Effects, AFireRisesFrom80To120AtItsThirdStep) {
    const LVec3 at{0, 0, 0};
    pyro_start(&at, 1, 0);
    // At the scale of 256 left by the fixture the effect moves on one entry an update, so the
    // second update reaches the third entry.
    PyroEffect& fire = pyro_effects[0];
    EXPECT_EQ(height_of(fire, 0), 80);
    pyro_update();
    EXPECT_EQ(height_of(fire, 0), 80);
    pyro_update();
    EXPECT_EQ(height_of(fire, 0), 120);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(Effects, SoundBySelectorAndTheTwelveRecords) {
    const LVec3 at{0, 0, 0};
    pyro_start(&at, 2, 1);
    pyro_start(&at, 0, 2);
    ASSERT_EQ(sounds.size(), 2u);
    // The third argument picks the sound: 0 gives 5, 1 gives 4 and 2 gives 3. Both sequences
    // started here make a sound, unlike sequence 1.
    EXPECT_EQ(sounds[0].effect, 4);
    EXPECT_EQ(sounds[1].effect, 3);
    // Two effects are running, so twelve more make fourteen starts for twelve records. The active
    // count must stay at 12 too, so a start that finds the records full may not count an object
    // twice.
    for (int i = 0; i < 12; ++i) pyro_start(&at, 1, 0);
    EXPECT_EQ(running(), 12);
    EXPECT_EQ(dobj_active_count, 12);
}

TEST_F(Effects, TheScaleDecidesTheStepsNeverTwoAFrame) {
    struct Case {
        int16_t ticks;     // of a rate-256 frame: the scale
        int frames_alive;  // the small explosion's six entries
    } cases[] = {{512, 6}, {256, 6}, {128, 12}, {64, 24}};
    // At 128 an entry lasts two frames, so six entries take 12; at 64 it lasts four and they take
    // 24. At 512 two entries would fit in a frame, but one step is the limit, so it stays at 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        pyro_init();
        time_reset();
        time_set_rate(256);
        time_update(c.ticks);
        const LVec3 at{0, 0, 0};
        pyro_start(&at, 2, 0);
        int frames = 1;
        uint16_t last_step = 0;
        while (pyro_effects[0].obj.state_flags & DOBJ_IN_USE) {
            pyro_update();
            // The update may have ended the effect, and its step then no longer belongs to a
            // running sequence.
            if (!(pyro_effects[0].obj.state_flags & DOBJ_IN_USE)) break;
            EXPECT_LE(pyro_effects[0].step - last_step, 1);
            last_step = pyro_effects[0].step;
            // Stops the test if the effect never ends.
            ASSERT_LT(++frames, 100);
        }
        // The last entry is shown its whole step too.
        EXPECT_EQ(frames, c.frames_alive);
    }
}

}  // namespace
