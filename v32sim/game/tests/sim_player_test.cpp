// The player aircraft's step: the start on the ground and in the air, the
// gear, touch-down, landing and crash against each kind of ground, the
// invulnerable flag, the crash sequence to the end of the mission, the
// rudder, the mission clock and the pull-up warning.
#include "cockpit_fixture.h"

#include "tools/v32sim/terrain_writer.h"
#include "v32sim/files/mem.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/enhance.h"
#include "v32sim/game/sim.h"

namespace {

using namespace v32test;

// Terrain shapes 0..3: flat tops at 300 of kinds 0, 8 and 9, and a hill
// of two slopes up to 500 along x = 0; shape 8 the aircraft, of eight
// animation channels.
constexpr uint16_t PLAIN_TOP = 0, KIND8_TOP = 1, KIND9_TOP = 2, HILL = 3;
// A full turn is 0x10000. EAST does not fit a signed 16-bit field, so it goes into the attitude
// through an int16_t cast and becomes negative.
constexpr uint16_t EAST = 0xC000, WEST = 0x4000;

// Runs the player's step over small ground shapes of the test's own. A test lists carriers with
// ground, starts the aircraft with start_at, then calls the step or a part of it and reads the
// sim_ globals.
class PlayerStep : public CockpitTest {
protected:
    void SetUp() override {
        CockpitTest::SetUp();
        std::vector<tools::TerrainShape> t;
        // The order of the pushes gives the shape numbers: three plateaus that differ in kind
        // alone become 0, 1 and 2, and the hill becomes 3.
        for (uint8_t kind : {0, 8, 9}) {
            tools::TerrainShape top = tools::terrain_plateau();
            top.shape.kind = kind;
            t.push_back(top);
        }
        t.push_back(tools::terrain_hill());
        put("GAME/ter.dat", tools::terrain_table_file(t));
        ASSERT_EQ(ts_load_set(0, "ter.dat"), 0);
        ter_load("ter.dat");
        ASSERT_NE(ter_table, nullptr);
        tools::ShapeDesc plane = tools::shape_cube(40, 5);
        plane.limits = {3, 3, 3, 3, 3, 3, 3, 6};
        // Set 1 is numbered on from the four terrain shapes, so the four dots take 4 to 7 and the
        // plane comes out as 8, the shape the start gives the aircraft.
        ShapeTest::load(1, {tools::shape_dot(1, 1), tools::shape_dot(1, 1), tools::shape_dot(1, 1),
                            tools::shape_dot(1, 1), plane});
        world_solid_count = world_terrain_count = 0;
        enh_model = ModelFile{};
        enh_music = 1;
        sim_in.invulnerable = 0;
        sim_out = SimOutRecord{};
        sim_flags = sim_x = sim_y = 0;
        sim_continue = 1;
        panel_optional_set = nullptr;
        // The step reaches the matrix through this pointer. It points into the fixture, so
        // TearDown has to clear it before the fixture goes away.
        flight_state.matrix = &matrix;
        sim_player_bind_hooks();
    }
    void TearDown() override {
        ter_free();
        world_solid_count = 0;
        sim_in.invulnerable = 0;
        sim_gear_word_hook = nullptr;
        sim_gear_down_hook = nullptr;
        ac_anim_counters_hook = nullptr;
        panel_optional_set = nullptr;
        enh_music = 0;
        flight_state.object = nullptr;
        flight_state.matrix = nullptr;
        CockpitTest::TearDown();
    }
    // A ground carrier in the near heap on the solid list.
    static void ground(uint16_t shape, LVec3 at) {
        auto* o = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
        o->draw_flags = DOBJ_WORLD_SHAPE;
        o->shape = shape;
        o->position = at;
        world_solid_list[world_solid_count++] = o;
    }
    // Puts a fresh aircraft at a place and runs the start on it. The position has to be set first,
    // because the start goes by it: height 0 gives the start on the ground, 2,000 the one in the
    // air.
    void start_at(LVec3 at, uint16_t heading = 0) {
        aircraft = DisplayObject{};
        aircraft.position = at;
        aircraft.attitude.heading = int16_t(heading);
        sim_player_setup();
    }
    uint8_t gear_byte() const { return r3_near(aircraft.anim_counters)[SIM_GEAR_BYTE]; }
    Matrix matrix{};
};

TEST_F(PlayerStep, TheStartOnTheGroundAndInTheAir) {
    struct Case {
        const char* label;
        int32_t z;
        int16_t throttle, gear_down, gear_byte, engine;
    };
    const Case cases[] = {
        {"on the ground", 0, 0, 1, SIM_GEAR_DOWN, 0},
        {"in the air", 2000, 256, 0, SIM_GEAR_UP, 200},
    };
    for (const Case& c : cases) {
        // The start puts the aircraft on the draw list, so the counts go back to 0 for the second
        // case to find one entry as well.
        dobj_active_count = dobj_draw_count = 0;
        snario_clock = 777;
        start_at({1000, -2000, c.z}, 0x1234);
        EXPECT_EQ(sim_throttle, c.throttle) << c.label;
        EXPECT_EQ(sim_gear_down(), c.gear_down) << c.label;
        EXPECT_EQ(gear_byte(), c.gear_byte) << c.label;
        EXPECT_EQ(sim_engine_value, c.engine) << c.label;
        EXPECT_EQ(snario_clock, 0) << c.label;
        // Hidden, the aircraft's shape, on the draw list once.
        EXPECT_EQ(aircraft.shape, 8) << c.label;
        EXPECT_TRUE(aircraft.draw_flags & DOBJ_HIDDEN) << c.label;
        EXPECT_EQ(dobj_draw_count, 1) << c.label;
        EXPECT_EQ(dobj_draw_list[0], &aircraft) << c.label;
        EXPECT_EQ(sim_restart_position.z, c.z) << c.label;
        EXPECT_EQ(sim_restart_attitude.heading, 0x1234) << c.label;
        // The damage states fill the first counters: all whole.
        for (int k = 0; k < 7; ++k) EXPECT_EQ(r3_near(aircraft.anim_counters)[k], 0) << c.label;
        EXPECT_EQ(matrix.level, 1) << c.label;
    }
}

// By these cases bytes 0 and 1 count as down with the word at -1 or 0, bytes 2 to 4 count as down
// with the word at 1 but not with 0 or -1, and bytes 5 and 6 count as up even with the word at 1.
TEST_F(PlayerStep, TheGearByteAndTheGearWord) {
    struct Case {
        uint8_t byte;
        int16_t word, down;
    };
    const Case cases[] = {
        {0, -1, 1}, {1, 0, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}, {2, 0, 0},
        {4, 0, 0},  {3, -1, 0}, {5, 1, 0}, {6, 1, 0}, {5, -1, 0},
    };
    start_at({0, 0, 2000});
    for (const Case& c : cases) {
        r3_near(aircraft.anim_counters)[SIM_GEAR_BYTE] = c.byte;
        sim_set_gear_flag(c.word);
        EXPECT_EQ(sim_gear_down(), c.down) << int(c.byte) << " " << c.word;
    }
}

TEST_F(PlayerStep, TheGearKeyWorksInEveryView) {
    start_at({0, 0, 2000});
    for (const int16_t m : {int16_t(0), int16_t(2), int16_t(3), int16_t(6), int16_t(8)}) {
        mode(m);
        // At -1 the word is at rest, the value a finished animation leaves too. The key then sets
        // the byte straight to its end value, with no animation step between press and check.
        sim_set_gear_flag(-1);
        sim_gear_key();
        EXPECT_EQ(gear_byte(), SIM_GEAR_DOWN) << m;
        EXPECT_EQ(sim_gear_down(), 1) << m;
        sim_gear_key();
        EXPECT_EQ(gear_byte(), SIM_GEAR_UP) << m;
        EXPECT_EQ(sim_gear_down(), 0) << m;
    }
}

TEST_F(PlayerStep, TheAnimationMovesTheGearThroughTheHooks) {
    // The shapes' counter step goes by the gear word until the gear is up.
    start_at({0, 0, 0});
    sim_set_gear_flag(1);
    std::vector<int> bytes;
    // The movement takes four steps: 2, 3, 4, 5. The last two show that the counter stays at 5
    // once the gear is up.
    for (int k = 0; k < 6; ++k) {
        anim_advance(&aircraft, 0);
        bytes.push_back(gear_byte());
    }
    EXPECT_EQ(bytes, (std::vector<int>{2, 3, 4, 5, 5, 5}));
    EXPECT_EQ(sim_gear_word, -1);
    EXPECT_EQ(sim_gear_down(), 0);
}

// The wheels rest 67 above the ground. From 60 the first sinking gives 50, so the step sets the
// aircraft to 67; each later sinking to 57 is undone the same way, and the touch-down sounds once.
// From 100 three steps reach 70, still clear. The invulnerable aircraft is lifted to 267 above the
// ground and then sinks again: 50 becomes 267, then 257, then 247. A kind 9 top at 300 holds down
// to 250; with its top at 30 that limit would be -20, and 67 applies instead.
TEST_F(PlayerStep, GroundContactByKindOfGround) {
    struct Case {
        const char* label;
        bool gear_down, invulnerable;
        int ground_shape;  // -1 plain ground
        int32_t ground_z;  // the carrier's z: its top at 300 above it
        int32_t z0;
        int steps;
        int32_t z;  // after the steps
        int16_t landed, crash, touch_downs, continues, result;
    };
    // Before every step the aircraft sinks 10 units, as gravity would.
    const Case cases[] = {
        {"gear down, plain ground", true, false, -1, 0, 60, 3, 67, 1, 0, 1, 1, 0},
        {"gear down, kind 8", true, false, KIND8_TOP, 0, 360, 3, 367, 1, 0, 1, 1, 0},
        {"gear down, above the wheels", true, false, -1, 0, 100, 3, 70, 0, 0, 0, 1, 0},
        {"gear down, other ground crashes", true, false, PLAIN_TOP, 0, 360, 1, 350, 0, 1, 0, 1, 2},
        {"gear up, plain ground crashes", false, false, -1, 0, 60, 1, 50, 0, 1, 0, 1, 0},
        {"kind 9 holds down to ground - 50", true, false, KIND9_TOP, 0, 270, 2, 250, 0, 0, 0, 1, 0},
        {"kind 9 below ground - 50", true, false, KIND9_TOP, 0, 260, 2, 240, 0, 1, 0, 1, 2},
        {"kind 9 low: at 67 it holds", true, false, KIND9_TOP, -270, 77, 1, 67, 0, 0, 0, 1, 0},
        {"kind 9 low: below 67 it crashes", true, false, KIND9_TOP, -270, 76, 1, 66, 0, 1, 0, 1, 2},
        {"invulnerable, gear up: lifted", false, true, -1, 0, 60, 3, 247, 0, 0, 0, 1, 0},
        {"invulnerable, other ground: lifted", true, true, PLAIN_TOP, 0, 360, 3, 547, 0, 0, 0, 1, 0},
        {"invulnerable, kind 9 below: lifted", true, true, KIND9_TOP, 0, 250, 1, 567, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        world_solid_count = 0;
        if (c.ground_shape >= 0) ground(uint16_t(c.ground_shape), {0, 0, c.ground_z});
        sim_in.invulnerable = c.invulnerable ? 1 : 0;
        sim_out = SimOutRecord{};
        sim_continue = 1;
        plain_sounds.clear();
        dobj_active_count = dobj_draw_count = 0;
        start_at({0, 0, c.z0});
        // The start chooses the gear by itself, so the key is pressed just where the case wants
        // the other state.
        if (c.gear_down != (sim_gear_down() == 1)) sim_gear_key();
        for (int s = 0; s < c.steps; ++s) {
            aircraft.position.z -= 10;
            sim_player_step();
        }
        EXPECT_EQ(aircraft.position.z, c.z) << c.label;
        EXPECT_EQ(sim_landed, c.landed) << c.label;
        EXPECT_EQ(sim_crash_state, c.crash) << c.label;
        EXPECT_EQ(sounds_of(SIM_SFX_TOUCH_DOWN), c.touch_downs) << c.label;
        EXPECT_EQ(sim_continue, c.continues) << c.label;
        // After one step a gear-up crash on plain ground has no result yet, while a touch on other
        // ground already has 2; the next test finds 2 for both at the end.
        EXPECT_EQ(sim_out.result, c.result) << c.label;
    }
}

// The crash comes in step 1, when the sinking takes the aircraft to 50, or to 350 over the top at
// 300. Without entry 27 step 2 ends the mission; with it the crash time takes ten more steps, 1 +
// 10 = 11.
TEST_F(PlayerStep, ACrashEndsTheMissionAtOnceOrAfterTheCrashTime) {
    struct Case {
        const char* label;
        bool optional_entry;  // the optional panel set has an entry 27
        bool gear_up;         // a gear-up touch, else a touch on other ground
        int last_step;        // the step after which the mission has ended
    };
    const Case cases[] = {
        {"gear up, no entry 27: the next step", false, true, 2},
        {"other ground, no entry 27: the next step", false, false, 2},
        {"gear up, entry 27: ten steps of 256 later", true, true, 11},
        {"other ground, entry 27: ten steps of 256 later", true, false, 11},
    };
    for (const Case& c : cases) {
        again();
        world_solid_count = 0;
        if (!c.gear_up) ground(PLAIN_TOP, {0, 0, 0});
        // Twenty-eight pictures are numbered 0 to 27, so the set just reaches entry 27.
        panel_optional_set = c.optional_entry ? bitmaps("opt" + std::to_string(c.last_step) + ".bmp", 28, 2, 2, 60)
                                              : nullptr;
        sim_out = SimOutRecord{};
        sim_continue = 1;
        enh_music = 1;
        plain_sounds.clear();
        dobj_active_count = dobj_draw_count = 0;
        start_at({0, 0, c.gear_up ? 60 : 360});
        // The comparison is the other way round from the contact test, because this case names
        // gear up and not gear down.
        if (c.gear_up == (sim_gear_down() == 1)) sim_gear_key();
        int ended = 0;
        for (int s = 1; s <= 20 && !ended; ++s) {
            aircraft.position.z -= 10;
            sim_player_step();
            if (sim_continue == 0) ended = s;
            // The end sound comes with the end only.
            EXPECT_EQ(sounds_of(SIM_SFX_CRASH_END), sim_continue ? 0 : 1) << c.label << " step " << s;
        }
        EXPECT_EQ(ended, c.last_step) << c.label;
        EXPECT_EQ(sim_out.result, 2) << c.label;
        EXPECT_EQ(sim_crash_state, 1) << c.label;
        // The engine sound is off, an explosion burns at the aircraft.
        EXPECT_EQ(enh_music, 0) << c.label;
        EXPECT_TRUE(pyro_effects[0].obj.state_flags & DOBJ_IN_USE) << c.label;
        EXPECT_EQ(pyro_effects[0].obj.position.x, 0) << c.label;
        // The crash froze the aircraft's step: the clock ran on.
        EXPECT_EQ(snario_clock, 150 * ended) << c.label;
    }
}

TEST_F(PlayerStep, RudderFromTheFlagsAndTheClock) {
    struct Case {
        int16_t flags, rudder;
    };
    // Bits 0x40 and 0x80 give -1 and 1 and cancel when both are set. The lower bits do not count:
    // 0x4F acts as 0x40, and 0xB0, which is 0x80 with 0x30, as 0x80.
    const Case cases[] = {{0x00, 0}, {0x40, -1}, {0x80, 1}, {0xC0, 0}, {0x4F, -1}, {0xB0, 1}};
    start_at({0, 0, 3000});
    int steps = 0;
    for (const Case& c : cases) {
        sim_flags = c.flags;
        sim_player_step();
        ++steps;
        EXPECT_EQ(sim_rudder, c.rudder) << c.flags;
    }
    EXPECT_EQ(sim_step_count, steps);
    EXPECT_EQ(snario_clock, 150 * steps);
    // At half a nominal frame the clock goes half as fast.
    time_set_scale(128);
    sim_player_step();
    // A scale of 256 is a full frame, so 128 gives 150 * 128 / 256 = 75.
    EXPECT_EQ(snario_clock, 150 * steps + 75);
}

TEST_F(PlayerStep, TheOwnUnitFollowsTheAircraft) {
    // The mission's start places the program's own aircraft.
    sim_own_object = DisplayObject{};
    load_with(0x04, 31, {5000, 5000, 0}, {100, 200, 3000});
    // The mission's start has moved flight_state to the program's own object and matrix, so the
    // step no longer works on the fixture's.
    ASSERT_EQ(flight_state.object, &sim_own_object);
    ASSERT_EQ(flight_state.matrix, &sim_own_matrix);
    DisplayObject& own = sim_own_object;
    own.position = LVec3{-4000, 7000, 3000};
    own.attitude = Angles{0, 0, 0x2000};
    sim_player_setup();
    sim_player_step();
    EXPECT_EQ(unit(1)->position.x, -4000);
    EXPECT_EQ(unit(1)->position.y, 7000);
    EXPECT_EQ(sim_previous_position.z, 3000);
    EXPECT_EQ(sim_previous_attitude.heading, 0x2000);
    // Beyond the map area the aircraft is held at its edge.
    own.position.x = 200000;
    sim_player_step();
    EXPECT_EQ(own.position.x, SMAP_AREA_X);
    EXPECT_EQ(sim_restart_position.x, SMAP_AREA_X);
    // The unit takes the position before the aircraft is held at the edge, so it still shows
    // 200,000 and gets the edge value one step later.
    EXPECT_EQ(unit(1)->position.x, 200000);
    sim_player_step();
    EXPECT_EQ(unit(1)->position.x, SMAP_AREA_X);
    flight_state.object = &aircraft;
}

TEST_F(PlayerStep, TheHillAheadBlinksThePullUpLight) {
    ground(HILL, {0, 0, 0});
    start_at({-2200, 0, 100}, EAST);
    struct Seen {
        int16_t sound;
        uint8_t light;
    };
    std::vector<int> sounds, lights;
    // Calls the ground check alone, so the aircraft stays where it is. The pixel inside the light
    // is set to 1 beforehand; reading 1 back means that the light was not drawn in this step.
    auto step = [&] {
        plain_sounds.clear();
        screen()[(SIM_PULL_UP_Y + 1) * 320 + SIM_PULL_UP_X + 1] = 1;
        sim_ground_ahead();
        sounds.push_back(sounds_of(SIM_SFX_PULL_UP));
        lights.push_back(at(SIM_PULL_UP_X + 1, SIM_PULL_UP_Y + 1));
    };
    for (int k = 0; k < 3; ++k) step();
    EXPECT_EQ(sim_ground_distance, 2000);
    // Turned away: the light is drawn out for two steps, then left alone.
    aircraft.attitude.heading = int16_t(WEST);
    for (int k = 0; k < 3; ++k) step();
    EXPECT_EQ(sim_ground_distance, 1000000);
    const int lit = 150 + SIM_BM_PULL_UP + 1, out = 150 + SIM_BM_PULL_UP;
    EXPECT_EQ(sounds, (std::vector<int>{1, 1, 1, 0, 0, 0}));
    // Near the hill the light alternates while the sound comes in each step. After the turn two
    // steps draw it out, and the last one leaves the 1 in place.
    EXPECT_EQ(lights, (std::vector<int>{lit, out, lit, out, out, 1}));
    EXPECT_EQ(sim_crash_state, 0);
    // Outside the cockpit the warning sounds but draws nothing.
    mode(3);
    aircraft.attitude.heading = int16_t(EAST);
    sounds.clear(), lights.clear();
    step();
    EXPECT_EQ(sounds, (std::vector<int>{1}));
    EXPECT_EQ(lights, (std::vector<int>{1}));
}

// No carrier is on the list, so the distance comes from the height over plain ground and the
// pitch. A pitch of -0x0800 is 11.25 degrees: 2,800 over its cosine is about 2,855, and 2,600
// gives about 2,651. The timer is set for the second and not for the first, so the warning's limit
// lies between them.
TEST_F(PlayerStep, SinkingNoseDownTheCosineFallback) {
    struct Case {
        const char* label;
        int32_t z;
        int16_t pitch, sink;
        bool invulnerable;
        int32_t near, far;  // the distance lies in near..far
        int16_t timer, crash;
        int32_t z_after;
    };
    const Case cases[] = {
        {"level: nothing ahead", 1000, 0, -50, false, 1000000, 1000000, 0, 0, 1000},
        {"nose down, climbing: nothing", 1000, -0x0800, 50, false, 1000000, 1000000, 0, 0, 1000},
        {"nose down, sinking, high", 2800, -0x0800, -50, false, 2800, 2900, 0, 0, 2800},
        {"nose down, sinking, 2,600", 2600, -0x0800, -50, false, 2600, 2700, 3, 0, 2600},
        {"nose down, sinking, below 200: a crash", 150, -0x0800, -50, false, 150, 170, 3, 1, 150},
        {"the same, invulnerable: lifted", 150, -0x0800, -50, true, 150, 170, 3, 0, 267},
    };
    for (const Case& c : cases) {
        sim_in.invulnerable = c.invulnerable ? 1 : 0;
        start_at({0, 0, c.z});
        // Set after start_at, which clears the whole aircraft.
        aircraft.attitude.pitch = c.pitch;
        flight_state.world_velocity = Vec3{0, 500, c.sink};
        sim_ground_ahead();
        EXPECT_GE(sim_ground_distance, c.near) << c.label;
        EXPECT_LE(sim_ground_distance, c.far) << c.label;
        EXPECT_EQ(sim_pull_up_timer, c.timer) << c.label;
        EXPECT_EQ(sim_crash_state, c.crash) << c.label;
        EXPECT_EQ(aircraft.position.z, c.z_after) << c.label;
    }
}

}  // namespace
