/*
 * Flies one aircraft through the flight model with parameters chosen for hand arithmetic, and
 * compares rates, velocities, position, attitude and flags with worked numbers. The Flight fixture
 * owns the object, matrix, parameter block and FlightState; place initialises them and gives the
 * aircraft a motion, then frame runs flight_frame or step runs flight_step directly. Flags and
 * severities that a test presets must be written after place, because flight_init inside it clears
 * them. Time, random numbers, gravity and distance scale are global, so SetUp puts them back.
 * FlightHook separately checks the altitude callback bound at the program's start.
 */
#include "game_fixture.h"

#include "v32sim/game/flight.h"
#include "v32sim/world/world.h"

#include "v32sim/world/random.h"
#include "v32sim/world/time.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The tests' own aircraft: no gravity, lift, drag or automatic levelling
// unless a test sets them, so that each quantity can be followed alone.
AircraftParams quiet_params() {
    // Value initialisation leaves the fields not set below at zero, which is what switches off
    // thrust, drag, lift and the spin thresholds.
    AircraftParams p{};
    // Angles count 65536 to a turn, so 0x1000 is 22.5 degrees, here and in the landing limits
    // below.
    p.stall_alpha = 0x1000;
    p.roll_accel_out = 100;
    p.roll_accel_back = 200;
    p.pitch_accel_out = 1000;
    p.pitch_accel_back = 1000;
    p.roll_rate_max = 300;
    p.pitch_rate_max = 256;
    p.slip_yaw = 512;
    p.rudder_rate = 64;
    p.gear_height = 67;
    p.settle_rate = 64;
    // Two other speeds follow from this one: a quarter of it, 50, below which the rudder's turn on
    // the ground is scaled down, and one and a half times it, 300, which step puts in
    // nose_full_speed.
    p.rotation_speed = 200;
    p.snap_threshold = 0x100;
    p.land_speed_max = 2000;
    // The landing grades step at this sink rate, at twice it and at four times it: 50, 100 and
    // 200.
    p.land_sink_max = 50;
    p.land_roll_max = 0x1000;
    p.land_pitch_max = 0x1000;
    p.land_pitch_min = -0x1000;
    return p;
}

class Flight : public ::testing::Test {
protected:
    // Some tests call this again between their cases, so it must set everything a case can change.
    // It also replaces params, so a test's own parameters have to be written after such a call.
    void SetUp() override {
        time_reset();
        // The model draws random numbers to round fractions, so the table and both indexes go back
        // together; with one of them left over, the draws would depend on the tests run before.
        std::memcpy(random_table, random_table_initial, sizeof random_table);
        random_i = 24;
        random_j = 55;
        inp_keyboard_steering = 0;
        flight_gravity = 0;
        flight_distance_scale = 1024;
        params = quiet_params();
        object = DisplayObject{};
        state = FlightState{};
    }
    void TearDown() override { time_reset(); }

    // Starts at rest, then puts the aircraft at the height with the body
    // velocity and attitude given.
    void place(int32_t z, Vec3 body, Angles att = {0, 0, 0}) {
        object.position = LVec3{0, 0, z};
        object.attitude = att;
        // This comes before the velocities are written: it builds the matrix from the attitude
        // and, at throttle 0, sets the speed to 0, which would overwrite them. It also stores
        // top_speed in params.
        flight_init(&state, &object, &params, &matrix, 0);
        state.body_velocity = body;
        Vec3 w;
        // The state holds the same motion in body and in world axes. Rotating the one by the new
        // matrix gives the other, so that a step does not start from two velocities that disagree.
        r3_rotate(&body, &matrix, &w);
        state.world_velocity = w;
    }
    // Goes through flight_frame, which works on its own copy of the parameter block and splits a
    // frame of scale 256 or more into two steps at half the scale. Tests of exact single-step
    // numbers use step instead.
    void frame(ControlInput c, int n = 1) {
        for (int i = 0; i < n; ++i) flight_frame(&state, &c);
    }
    // Steps of a nominal frame's time (a frame at scale 512 is two of
    // them) on the working copy's values, for exact numbers.
    void step(ControlInput c, int n = 1) {
        // The state is pointed at a local copy for the length of the loop and must be pointed back
        // before returning, since the copy ends with this function. Tests can therefore go on
        // changing params between calls.
        AircraftParams* real = state.params;
        AircraftParams copy = *real;
        // With the rotation speed of 200 this is 300. Calling flight_step directly bypasses
        // flight_frame, so the values that one puts in its copy have to be set here by hand.
        copy.nose_full_speed = int16_t(real->rotation_speed + real->rotation_speed / 2);
        copy.stall_model = 1;
        copy.slip_bank_limit = 0;
        state.params = &copy;
        for (int i = 0; i < n; ++i) flight_step(&state, &c);
        state.params = real;
    }

    AircraftParams params{};
    DisplayObject object{};
    Matrix matrix{};
    FlightState state{};
};

// At scale 512 the first step adds 100. The second is weakened by the distance left to the target:
// (300 - 100) x 256 / 300 = 170, and 100 x 170 / 256 = 66, so the rate ends at 166. With the
// keyboard a quarter of the acceleration, 25, is followed by 25 x 234 / 256 = 22, together 47.
TEST_F(Flight, FullStickRaisesTheRollRateByTheAccelerationTimesTheScaleNeverPastTheTarget) {
    // Below a nominal frame one step; from it on two at half the scale, the
    // second slowed as the rate nears the target (k below 256).
    struct Case {
        const char* label;
        int16_t scale, rate_max;
        uint8_t keyboard;
        int16_t lo, hi;
    } cases[] = {
        {"half a frame, one step: half of P[22]", 128, 300, 0, 50, 50},
        {"200/256 of a frame: 78.1, the fraction drawn", 200, 300, 0, 78, 79},
        {"one frame: two steps of 128", 256, 300, 0, 90, 93},
        {"scale 512: 100, then 66", 512, 300, 0, 166, 166},
        {"the target 60 is not passed", 512, 60, 0, 60, 60},
        {"keyboard: P[22] / 4, then 22", 512, 300, 1, 47, 47},
    };
    for (const Case& c : cases) {
        // Without a fresh start the roll rate and the random draws of one case would carry over
        // into the next.
        SetUp();
        params.roll_rate_max = c.rate_max;
        inp_keyboard_steering = c.keyboard;
        place(5000, {0, 1000, 0});
        time_set_scale(c.scale);
        frame({256, 0, 0, 0});
        EXPECT_GE(state.roll_rate, c.lo) << c.label;
        EXPECT_LE(state.roll_rate, c.hi) << c.label;
        // The bound is the unweakened acceleration rounded up: for scale 200, 20000 / 256 = 78.1
        // gives 79, the most a drawn fraction can add.
        EXPECT_LE(state.roll_rate, (100 * c.scale + 255) / 256) << c.label;
        EXPECT_LE(state.roll_rate, c.rate_max) << c.label;
        // A turn of less than about 20 units is lost to the table steps of
        // the angles taken back from the matrix.
        if (c.lo >= 90) {
            EXPECT_GT(+object.attitude.roll, 0) << c.label << ": the right wing goes down";
        }
        EXPECT_EQ(time_scale(), c.scale) << c.label;
        EXPECT_EQ(state.params, &params) << c.label << ": back at the real block";
        EXPECT_EQ(+params.roll_accel_out, 100) << c.label << ": the real block is not changed";
    }
}

// Runs the same flight twice from one saved start, as three long frames and as six single steps,
// and requires identical bytes. The parameters are uneven numbers so that fractions occur and the
// order of the random draws matters.
TEST_F(Flight, AFrameAtScale512IsTwoStepsAt256) {
    params.roll_accel_out = 37;
    params.wings_level_rate = 13;
    params.drag_y = 20;
    params.max_thrust = 50;
    params.lift_coeff = 300;
    params.rotation_speed = 300;
    flight_gravity = 30;
    const ControlInput c{-150, 90, 1, 200};
    place(4000, {3, 700, -40}, {0x300, -0x900, 0x1234});
    // The object, the matrix and the random generator live outside FlightState, so each is saved
    // beside it; restoring the state alone would start the second run from the end of the first.
    const FlightState start = state;
    const DisplayObject obj0 = object;
    const Matrix m0 = matrix;
    uint16_t table[56];
    std::memcpy(table, random_table, sizeof table);
    const uint16_t i0 = random_i, j0 = random_j;

    time_set_scale(512);
    frame(c, 3);
    EXPECT_EQ(time_scale(), 512);
    const FlightState long_frames = state;
    const DisplayObject obj_long = object;

    // The same six steps on the working copy's values, one at a time.
    state = start;
    object = obj0;
    matrix = m0;
    std::memcpy(random_table, table, sizeof table);
    random_i = i0, random_j = j0;
    time_set_scale(256);
    AircraftParams copy = params;
    // The values flight_frame gives its copy, written out: 300 + 300 / 2 = 450 and the stall model
    // on. The bank limit is already zero in the quiet block.
    copy.nose_full_speed = 450;
    copy.stall_model = 1;
    state.params = &copy;
    for (int i = 0; i < 6; ++i) flight_step(&state, &c);
    // The byte comparison below covers the pointer to the parameters too, so it must point at the
    // real block again, as it did when long_frames was taken.
    state.params = &params;
    EXPECT_EQ(std::memcmp(&state, &long_frames, sizeof state), 0);
    EXPECT_EQ(std::memcmp(&object, &obj_long, sizeof object), 0);
    EXPECT_NE(std::memcmp(&object, &obj0, sizeof object), 0) << "the frames moved the aircraft";
}

// At z 67, the gear height, and speed 100 the aircraft is below its rotation speed of 200, so
// neither a full pull nor a full push may move the nose from the rest pitch.
TEST_F(Flight, OnTheGroundBelowRotationSpeedTheStickLeavesThePitchAndTheRudderTurnsTheHeadingOnly) {
    flight_gravity = 50;  // holds it on the wheels
    params.rest_pitch = 0x100;
    place(67, {0, 100, 0}, {0x100, 0, 0});
    step({0, 256, 0, 100}, 5);
    EXPECT_EQ(+object.attitude.pitch, 0x100) << "full pull below rotation speed";
    EXPECT_EQ(state.pitch_rate, 0);
    step({0, -256, 0, 100}, 5);
    EXPECT_EQ(+object.attitude.pitch, 0x100) << "full push";

    // One frame of right pedal: the rudder -64, y = 2048, Y = -256, the turn
    // smoothed to a quarter; below P[74]/4 = 50 scaled by speed / 50.
    struct Case {
        const char* label;
        int16_t speed, heading_change;
    } cases[] = {
        {"at P[74]/4", 50, -64},
        {"above it", 150, -64},
        {"half of it", 25, -32},
        {"a tenth of it", 5, -6},
    };
    for (const Case& c : cases) {
        place(67, {0, c.speed, 0});
        // The throttle of 100 matters although there is no thrust: at 40 or less the aircraft in
        // the case of speed 5 would count as parked and be stopped. Its heading change is 64 x 5 /
        // 50 = 6.4, cut to 6.
        step({0, 0, 1, 100});
        EXPECT_EQ(+object.attitude.heading, c.heading_change) << c.label;
        EXPECT_EQ(+object.attitude.pitch, 0) << c.label;
        EXPECT_EQ(+object.attitude.roll, 0) << c.label;
        EXPECT_EQ(state.rudder, -64) << c.label;
    }
}

// Both conditions have to hold for the aircraft to be stopped, throttle at most 40 and speed at
// most 12. The last two cases exceed one of them by a single unit and must move.
TEST_F(Flight, ParkedOnTheGroundAtThrottle40AndSpeed12) {
    params.max_thrust = 400;
    struct Case {
        const char* label;
        int16_t throttle, speed;
        bool parked;
    } cases[] = {
        {"throttle 40, speed 12", 40, 12, true},
        {"throttle 0, speed 0", 0, 0, true},
        {"throttle 41 rolls", 41, 12, false},
        {"speed 13 rolls on", 40, 13, false},
    };
    for (const Case& c : cases) {
        place(67, {0, c.speed, 0});
        step({0, 0, 0, c.throttle});
        if (c.parked) {
            EXPECT_EQ(+object.position.y, 0) << c.label;
            EXPECT_EQ(+state.body_velocity.y, 0) << c.label;
            EXPECT_EQ(+state.world_velocity.y, 0) << c.label;
        } else {
            EXPECT_GT(+object.position.y, 0) << c.label;
            EXPECT_GT(+state.body_velocity.y, 0) << c.label;
        }
        EXPECT_EQ(+object.position.x, 0) << c.label;
        EXPECT_EQ(+object.position.z, 67) << c.label;
    }
}

// Apart from sink, attitude beyond its limit and speed are graded: 0x1100 exceeds the limit
// 0x1000, which is rough at 300 but hard at 1100, past half of 2000, and a speed of 2100 is a
// crash by itself.
TEST_F(Flight, TheLandingIsJudgedByTheSinkRateAndTheAttitudeAndOnlyEverRises) {
    // The sink is the world z velocity after the step (nothing changes it
    // here); P[64] = 50, P[62] = 2000.
    struct Case {
        const char* label;
        int16_t sink, speed;
        Angles att;
        uint8_t severity;
    } cases[] = {
        {"sink 50: clean", 50, 300, {0, 0, 0}, 0},
        {"sink 51: rough", 51, 300, {0, 0, 0}, 1},
        {"sink 100: rough", 100, 300, {0, 0, 0}, 1},
        {"sink 101: hard", 101, 300, {0, 0, 0}, 2},
        {"sink 200: hard", 200, 300, {0, 0, 0}, 2},
        {"sink 201: crash", 201, 300, {0, 0, 0}, 3},
        {"nose too high, slow: rough", 10, 300, {0x1100, 0, 0}, 1},
        {"too much roll, past half the landing speed: hard", 10, 1100, {0, 0x1100, 0}, 2},
        {"too fast: crash", 10, 2100, {0, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        // The height above the wheels equals the sink. At distance scale 1024 one unit of velocity
        // is one unit of height a step, so the single step below brings the aircraft exactly down
        // to 67.
        place(67 + c.sink, {0, 0, 0}, c.att);
        state.body_velocity = Vec3{0, c.speed, 0};
        Vec3 w;
        r3_rotate(&state.body_velocity, &matrix, &w);
        w.z = int16_t(-c.sink);
        state.world_velocity = w;
        // The sink was written into the world velocity, so the body velocity has to be derived
        // again. The transpose of a rotation matrix is its inverse and turns world axes back into
        // body axes.
        Matrix t = matrix;
        r3_transpose(&t);
        r3_rotate(&w, &t, &state.body_velocity);
        step({0, 0, 0, 0});
        EXPECT_EQ(+object.position.z, 67) << c.label;
        EXPECT_EQ(state.landing_severity, c.severity) << c.label;
        EXPECT_GE(+state.world_velocity.z, 0) << c.label;
    }

    place(67 + 250, {0, 0, 0});
    state.world_velocity = state.body_velocity = Vec3{0, 0, -250};
    step({0, 0, 0, 0});
    EXPECT_EQ(state.landing_severity, 3) << "more than 4 x P[64]";
    // The state is moved by hand here, because place would clear the severity. A sink of 60 alone
    // would be graded 1, yet the 3 from before has to stay.
    object.position.z = 67 + 60;
    state.world_velocity = state.body_velocity = Vec3{0, 0, -60};
    step({0, 0, 0, 0});
    EXPECT_EQ(state.landing_severity, 3) << "a gentler second touchdown leaves it";
}

// The pitch acceleration of 1000 exceeds the largest rate of 256, so one step reaches the target
// and the rate shows the shaped stick directly. A half push gives 128 x 128 / 256 = 64 before the
// bank halves it.
TEST_F(Flight, APushInABankIsHalved) {
    // With no angle of attack the pitch rate reaches the target, the
    // shaped stick, in one frame (P[32] = 256).
    struct Case {
        const char* label;
        int16_t stick_y, roll, rate;
    } cases[] = {
        {"wings level", -256, 0, -256},
        {"45 degrees", -256, 0x2000, -128},
        {"45 degrees left", -256, -0x2000, -128},
        {"at 22.5 degrees exactly: not yet", -256, 0x1000, -256},
        {"inverted past 0x6FFF: not halved", -256, 0x7100, -256},
        {"a half push at 45 degrees: shaped to -64, then -32", -128, 0x2000, -32},
        {"a pull is not halved", 256, 0x2000, 256},
    };
    for (const Case& c : cases) {
        place(5000, {0, 1000, 0}, {0, c.roll, 0});
        step({0, c.stick_y, 0, 0});
        EXPECT_EQ(state.pitch_rate, c.rate) << c.label;
    }
}

// The overspeed flag is set at 501 and must outlast the return to 300. While it stands the
// departed flag is held and the near-overspeed flag is off.
TEST_F(Flight, OneOverspeedLeavesTheAircraftDepartedForTheRestOfTheFlight) {
    params.overspeed = 500;
    place(8000, {0, 501, 0});
    step({0, 0, 0, 0});
    EXPECT_TRUE(state.flags & FLIGHT_OVERSPEED);
    state.body_velocity = Vec3{0, 300, 0};
    r3_rotate(&state.body_velocity, &matrix, &state.world_velocity);
    for (int i = 0; i < 20; ++i) {
        step({256, 256, 0, 0});
        EXPECT_TRUE(state.flags & FLIGHT_OVERSPEED) << "frame " << i;
        EXPECT_TRUE(state.flags & FLIGHT_DEPARTED) << "frame " << i;
        EXPECT_FALSE(state.flags & FLIGHT_NEAR_OVERSPEED) << "frame " << i;
    }
    EXPECT_EQ(state.roll_rate, 100) << "the roll axis acts once, before the overspeed departs the aircraft; "
                                       "then the stick does nothing";

    // The near-overspeed range starts above 500 - 62 = 438, so 460 is inside it and 430 is not.
    // The new placing has cleared the flags of the flight before.
    place(8000, {0, 460, 0});
    step({0, 0, 0, 0});
    EXPECT_EQ(state.flags & (FLIGHT_OVERSPEED | FLIGHT_NEAR_OVERSPEED), FLIGHT_NEAR_OVERSPEED)
        << "past 500 - 500/8";
    place(8000, {0, 430, 0});
    step({0, 0, 0, 0});
    EXPECT_EQ(state.flags & (FLIGHT_OVERSPEED | FLIGHT_NEAR_OVERSPEED), 0);
}

// The starting speed is where drag equals thrust, thrust x 1024 / drag: 60 x 1024 / 32 = 1920, and
// half of it at throttle 128. The case of 1000 over 10 gives 102400 and is held at 32767. Without
// drag nothing is divided: the speed is 0, and the top speed is 32767 with thrust and 0 without.
TEST_F(Flight, InitSetsTheSpeedAndTheTopSpeedFromThrustAndDrag) {
    struct Case {
        const char* label;
        int16_t thrust, drag, throttle;
        int16_t speed, top;
    } cases[] = {
        {"full throttle", 60, 32, 256, 1920, 1920},
        {"half throttle", 60, 32, 128, 960, 1920},
        {"on the ground", 60, 32, 0, 0, 1920},
        {"saturated", 1000, 10, 256, 32767, 32767},
        {"no drag: speed 0, top saturated", 60, 0, 256, 0, 32767},
        {"no drag and no thrust: 0 and 0", 0, 0, 256, 0, 0},
    };
    for (const Case& c : cases) {
        params.max_thrust = c.thrust;
        params.drag_y = c.drag;
        object.position = LVec3{0, 0, 3000};
        object.attitude = Angles{0, 0, 0x4000};
        // Left dirty on purpose, so that the zeros expected below prove that flight_init clears
        // them.
        state.flags = 0xFF;
        state.landing_severity = 3;
        flight_init(&state, &object, &params, &matrix, c.throttle);
        EXPECT_EQ(+state.body_velocity.y, c.speed) << c.label;
        EXPECT_EQ(+params.top_speed, c.top) << c.label;
        // Heading 90 degrees points along -x.
        EXPECT_EQ(+state.world_velocity.x, -c.speed) << c.label;
        EXPECT_EQ(+state.world_velocity.y, 0) << c.label;
        EXPECT_EQ(state.scaled[1], c.speed) << c.label << ": K = 1024";
        EXPECT_EQ(state.flags, 0) << c.label;
        EXPECT_EQ(state.landing_severity, 0) << c.label;
        EXPECT_EQ(state.lift_memory, int16_t(0x8000)) << c.label;
        EXPECT_EQ(matrix.level, 1) << c.label;
    }
}

// Being past the stall angle only raises the warning in the first step; the second step finds the
// warning and turns it into a departure, which also clears the warning.
TEST_F(Flight, ADepartureNeedsTheStallWarningOfTheStepBefore) {
    // Alpha about 31 degrees, past the stall angle of 22.5.
    place(8000, {0, 1000, -600});
    step({0, 0, 0, 0});
    EXPECT_EQ(state.flags & (FLIGHT_DEPARTED | FLIGHT_STALL_WARNING), FLIGHT_STALL_WARNING);
    step({0, 0, 0, 0});
    EXPECT_EQ(state.flags & (FLIGHT_DEPARTED | FLIGHT_STALL_WARNING), FLIGHT_DEPARTED);

    // Warned already: it departs at once, and into a spin when the roll
    // rate is far from the stick's.
    params.spin_threshold = 30;
    params.spin_roll_rate = 700;
    place(8000, {0, 1000, -600});
    state.flags = FLIGHT_STALL_WARNING;
    state.roll_rate = 200;
    step({0, 0, 0, 0});
    EXPECT_TRUE(state.flags & FLIGHT_DEPARTED);
    EXPECT_TRUE(state.flags & FLIGHT_SPIN) << "the roll axis slows 200 to 68; 68 x 256 / 300 = 58 from the stick";
    EXPECT_EQ(state.roll_rate, 700);

    // Not stalled: the warning only.
    place(8000, {0, 1000, -380});
    state.flags = FLIGHT_STALL_WARNING;
    step({0, 0, 0, 0});
    EXPECT_EQ(state.flags & FLIGHT_DEPARTED, 0);
    EXPECT_TRUE(state.flags & FLIGHT_STALL_WARNING) << "past 3/4 of the stall angle";
}

// The three rates fit a change of -400 x (k - 128) / 1024 with k = 256 + stick: centred -50, full
// right -150, full left +50.
TEST_F(Flight, ASpinBrakesWithTheStickCentredAndGrowsWithTheStickAgainstIt) {
    params.spin_roll_rate = 700;
    struct Case {
        const char* label;
        int16_t stick_x, rate;
    } cases[] = {
        {"centred: -400 x 128 / 1024", 0, 300 - 50},
        {"full right: k 512", 256, 300 - 150},
        {"full left: k 0", -256, 300 + 50},
    };
    for (const Case& c : cases) {
        params.roll_accel_out = 400;
        place(8000, {0, 1000, -600});
        state.flags = FLIGHT_DEPARTED | FLIGHT_SPIN;
        state.roll_rate = 300;
        step({c.stick_x, 0, 0, 0});
        EXPECT_EQ(state.roll_rate, c.rate) << c.label;
        EXPECT_TRUE(state.flags & FLIGHT_SPIN) << c.label;
    }
}

TEST_F(Flight, TheWorkingCopyOverridesOffsets44And50) {
    // A stall model switched off in the real block still stalls, and a bank
    // limit in offset 44 changes nothing: its branch is never taken.
    params.stall_model = 0;
    place(8000, {0, 1000, -600});
    frame({0, 0, 0, 0}, 2);
    EXPECT_TRUE(state.flags & FLIGHT_DEPARTED);

    params = quiet_params();
    params.lift_coeff = 400;
    flight_gravity = 40;
    // Starts from SetUp so that both flights get the same random draws and differ in the bank
    // limit alone; the final objects can then be compared byte by byte.
    auto fly = [&](int16_t limit) {
        SetUp();
        params.lift_coeff = 400;
        flight_gravity = 40;
        params.slip_bank_limit = limit;
        place(8000, {300, 900, -30}, {0x200, 0x2400, 0});
        frame({40, 60, -1, 128}, 30);
        return object;
    };
    const DisplayObject a = fly(0), b = fly(0x1800);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// A rotation speed of 3 divided by 4 is a zero divisor on the ground. In the air the preset
// warning and an alpha of about 34 degrees lead to the departure, where the roll rate is measured
// against a full-stick rate of zero.
TEST_F(Flight, ZeroDivisorsInTheBlockSaturate) {
    // Zero full-stick roll rate (steps 4 and 16) and a rotation speed below
    // 4 (step 8) on the ground and in the air.
    params.roll_rate_max = 0;
    params.rotation_speed = 3;
    params.spin_threshold = 10;
    place(67, {0, -5, 0});
    frame({200, 100, 1, 100}, 3);
    place(8000, {0, 900, -600});
    state.flags = FLIGHT_STALL_WARNING;
    frame({200, 100, 0, 100}, 3);
    EXPECT_TRUE(state.flags & FLIGHT_DEPARTED);
}

// Thrust 125 equals the drag of 500 x 256 / 1024 = 125, so the speed must hold for all eight
// steps. In the fall the velocities 0, -10, -20 and -30 have the means 5, 15 and 25, together 45.
TEST_F(Flight, LiftAndGravityAndTheCarriesMoveTheAircraft) {
    // Level at speed 500 with thrust equal to drag: 125 units a frame.
    params.max_thrust = 125;
    params.drag_y = 256;
    place(3000, {0, 500, 0});
    flight_distance_scale = 256;
    step({0, 0, 0, 256}, 8);
    EXPECT_EQ(+state.body_velocity.y, 500);
    EXPECT_EQ(+object.position.y, 8 * 125) << "500 x 256 / 1024 a frame";

    // Gravity without lift: the sink grows by G a frame.
    flight_gravity = 10;
    flight_distance_scale = 1024;
    place(3000, {0, 0, 0});
    step({0, 0, 0, 0}, 3);
    EXPECT_EQ(+state.world_velocity.z, -30);
    EXPECT_EQ(+object.position.z, 3000 - 5 - 15 - 25) << "the mean of the two velocities each frame";
    EXPECT_EQ(flight_altitude(), 0) << "flight_state is not the one used here";
    // flight_altitude reads the global flight_state, while the fixture flies its own state. The
    // pointer is cleared again afterwards, because object ends with the test.
    flight_state.object = &object;
    EXPECT_EQ(flight_altitude(), 3000 - 45);
    flight_state.object = nullptr;
}

class FlightHook : public v32test::GameTest {};

// The fixture's reset has called main_bind_services, so the hook is already bound. The height
// 123456 does not fit in 16 bits and would come back changed if it were narrowed; without an
// object the altitude is 0.
TEST_F(FlightHook, TheProgramsStartBindsTheOwnAltitudeForThe3DWorld) {
    ASSERT_EQ(ac_altitude_hook, &flight_altitude);
    DisplayObject own{};
    own.position = LVec3{5, 6, 123456};
    flight_state.object = &own;
    EXPECT_EQ(ac_altitude_hook(), 123456);
    flight_state.object = nullptr;
    EXPECT_EQ(ac_altitude_hook(), 0);
}

}  // namespace
