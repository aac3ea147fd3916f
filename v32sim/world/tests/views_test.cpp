// Cameras and view modes: selecting a mode, the outside camera's place,
// the pitch limit over the ground, free look, framing two positions, the
// cockpit modes and the labels.
#include "shape_fixture.h"

#include "tools/v32sim/terrain_writer.h"
#include "v32sim/files/mem.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/time.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace v32test;

// The subtraction wraps at 16 bits like the angles themselves, so the result is the shorter way
// round: 32000 against -32000 differs by 64000, which wraps to -1536 and gives 1536.
int16_t angle_gap(int16_t a, int16_t b) {
    const int16_t d = int16_t(a - b);
    return d < 0 ? int16_t(-d) : d;
}

// Runs each test on fresh view state over bare ground at height 0. The view code keeps its state
// in globals, so whatever a test changes there has to be put back, or the result would depend on
// the order of the tests.
class Views : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        // Saved because view_reset writes into view_profiles itself; without the copy back in
        // TearDown its 500 would reach later tests.
        std::memcpy(saved, view_profiles, sizeof saved);
        view_state = ViewState{};
        unit_position_hook = nullptr;
        sim_reset_view_hook = nullptr;
        resets = 0;
        time_reset();
        ter_table = nullptr;
        ter_count = 0;
        world_solid_count = 0;
        // The zoom is a shift: framing distances come out as (extent << 7) / window size * 2, so
        // the expected values below depend on 7, 320 and 105.
        view->zoom = 7;
        view->window_width = 320, view->window_height = 105;
        // The own pose and the own object start out equal. Tests that move just one of them show
        // which of the two a mode reads.
        camera->position = LVec3{1000, 2000, 3000};
        camera->angles = Angles{2000, 300, 5000};
        own = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
        ASSERT_NE(own, nullptr);
        own->position = LVec3{1000, 2000, 3000};
        own->attitude = Angles{2000, 300, 5000};
    }
    void TearDown() override {
        std::memcpy(view_profiles, saved, sizeof saved);
        // view_state points to the own object and the external camera, so it is cleared before the
        // next test can follow those pointers.
        view_state = ViewState{};
        unit_position_hook = nullptr;
        sim_reset_view_hook = nullptr;
        ter_free();
        world_solid_count = 0;
        ShapeTest::TearDown();
    }
    int16_t select(int16_t mode, int16_t unit = 0) { return view_set_mode(mode, view, own, unit); }
    // The viewport holds its camera as a near offset, which has to go through r3_near before it
    // can be compared with a pointer.
    CameraPose* viewport_camera() const { return reinterpret_cast<CameraPose*>(r3_near(view->camera)); }

    CameraProfile saved[VIEW_PROFILES];
    DisplayObject* own = nullptr;
    // Static because the reset hook is a plain function pointer: the lambda that counts here can
    // capture nothing, not even the fixture.
    static inline int resets = 0;
};

TEST_F(Views, AModeSelectedAgainChangesNothingUnlessFreeLookIsOn) {
    EXPECT_EQ(view_mode(), 0);
    EXPECT_EQ(view_is_cockpit(), 1);
    EXPECT_EQ(select(3), 1);
    EXPECT_EQ(view_mode(), 3);
    EXPECT_EQ(view_is_cockpit(), 0);
    EXPECT_EQ(view_state.cockpit, 0);
    EXPECT_EQ(view_state.view_class, 3);
    EXPECT_EQ(viewport_camera(), view_state.external);
    view_state.panel_mode = 3;  // the cockpit drew the panel for it
    // With mode 3 selected and its panel marked as drawn there is nothing to do, so the answer is
    // 0. Free look makes the same call start the mode afresh, answer 1 and clear the flag.
    EXPECT_EQ(select(3), 0);
    view_state.free_look = 1;
    EXPECT_EQ(select(3), 1);
    EXPECT_EQ(view_state.free_look, 0);
    // Back to mode 0: the own pose is the viewport's camera again.
    view_state.panel_mode = 3;
    EXPECT_EQ(select(0), 1);
    EXPECT_EQ(viewport_camera(), camera);
    EXPECT_EQ(view_is_cockpit(), 1);
    EXPECT_EQ(view_state.cockpit, 1);
    EXPECT_EQ(view_state.view_class, 0);
}

TEST_F(Views, ModeThreeLooksBackFromFourHundredInFront) {
    select(3);
    view_update(0, 0, 0);
    const CameraPose* c = view_state.external;
    // The profile adds -1000 to the own pitch and 32000, just short of the half turn 32768, to the
    // heading; 5000 + 32000 wraps to -28536. Roll is dropped so the horizon stays level. The unary
    // plus hands the macro, which binds references, a temporary instead of the field.
    EXPECT_EQ(+c->angles.pitch, 2000 - 1000);
    EXPECT_EQ(+c->angles.roll, 0);
    EXPECT_EQ(+c->angles.heading, int16_t(5000 + 32000));
    // From the camera the aircraft lies along the camera's direction, 400
    // away.
    const LVec3 eye = c->position, at = own->position;
    Angles g{0, 0, 0};
    // The target comes first and the viewer second: g receives the direction from the eye to the
    // aircraft.
    const int32_t across = angles_between(&g, &at, &eye);
    EXPECT_LE(angle_gap(g.heading, c->angles.heading), 200);
    EXPECT_LE(angle_gap(g.pitch, c->angles.pitch), 200);
    (void)across;
    const double dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 400, 4);
    // The camera lags: the aircraft turns, the camera follows by steps.
    camera->angles = Angles{2000, 300, 9000};
    // Only the pose has turned, not own->attitude, and the heading still follows. The first update
    // after a selection lands exactly, as checked above; the lag shows from the second on.
    view_update(0, 0, 0);
    const int16_t heading = c->angles.heading;
    EXPECT_NE(heading, int16_t(9000 + 32000));
    // The signed difference is taken after wrapping, so a positive value means the camera turned
    // towards the new heading, not the long way round.
    EXPECT_GT(int16_t(heading - int16_t(5000 + 32000)), 0);
    for (int i = 0; i < 200; ++i) view_update(0, 0, 0);
    EXPECT_LE(angle_gap(c->angles.heading, int16_t(9000 + 32000)), 4);
}

TEST_F(Views, TheSideAndSlotModesAndTheFixedPitch) {
    // Modes 4 and 5 hold the pitch at -1000 whatever the own pitch is, while mode 6 adds -1000 to
    // the own 2000.
    struct Case {
        int16_t mode, pitch, heading;
    } cases[] = {{4, -1000, 5000 - 16000}, {5, -1000, 5000 + 16000}, {6, 2000 - 1000, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        view_state = ViewState{};
        // Clearing view_state does not touch the viewport, which still points to the external
        // camera of the previous case, so the own pose is put back by hand.
        view->camera = sys_near_offset(camera);
        EXPECT_EQ(select(c.mode), 1);
        view_update(0, 0, 0);
        EXPECT_EQ(+view_state.external->angles.pitch, c.pitch);
        EXPECT_EQ(+view_state.external->angles.heading, c.heading);
    }
}

TEST_F(Views, ThePitchIsLimitedSoTheCameraStaysAboveTheGround) {
    // No mode is selected here, so the object whose height sets the limit is given directly.
    view_state.own_object = own;
    struct Case {
        const char* label;
        int32_t z;
        int16_t pitch, distance, expected;
    } cases[] = {
        {"300 up: asin 175/400", 300, 16000, 400, 4723},
        {"100 up: asin -25/400", 100, 16000, 400, -652},
        {"on the ground at distance 100", 0, 16000, 100, -16000},
        {"5,000 up: unchanged", 5000, 16000, 400, 16000},
        {"a pitch under the limit stays", 300, 1000, 400, 1000},
    };
    // The limit is asin((z - 125) / distance): at 300 up, 175/400 gives 4723. At height 0 and
    // distance 100 the ratio -1.25 is outside the arcsine's range and the answer stops at -16000.
    // The tolerance of 16 is one step of the angle tables.
    for (const Case& c : cases) {
        own->position.z = c.z;
        EXPECT_NEAR(view_limit_pitch(c.pitch, c.distance), c.expected, 16) << c.label;
    }
}

TEST_F(Views, FreeLookMovesTheOffsetsOrTheDistance) {
    select(3);
    view_update(0, 0, 0);
    const Angles before = view_state.external->angles;
    // Stick with flags 10h: free look starts, only the distance moves.
    view_update(VIEW_FLAG_DISTANCE, 0, 100);
    EXPECT_EQ(view_state.free_look, 1);
    EXPECT_EQ(view_state.callback, view_free_step);
    EXPECT_EQ(view_state.distance, 400 + 100 * 4);
    // Free look takes over without a jump: the pitch offset is the camera's absolute pitch, the
    // heading offset is relative to the own heading, here 32000.
    EXPECT_EQ(view_state.pitch_offset, before.pitch);
    EXPECT_EQ(view_state.heading_offset, int16_t(before.heading - 5000));
    for (int i = 0; i < 100; ++i) view_update(VIEW_FLAG_DISTANCE, 0, 127);
    EXPECT_EQ(view_state.distance, 18000);
    view_update(VIEW_FLAG_DISTANCE, 0, -8000);
    // A single update takes the distance from 18000 to its floor of 400, so the 4,000 a frame
    // limit on the angles does not hold for it.
    EXPECT_EQ(view_state.distance, 400);
    // Without it: at most 4,000 a frame each, the pitch offset within
    // -16,000..16,000 (before the height limit, which 3,000 up leaves be).
    const int16_t h = view_state.heading_offset, p = view_state.pitch_offset;
    view_update(0, 1000, 100);
    EXPECT_EQ(view_state.heading_offset, int16_t(h + 4000));
    // The stick's 100 counts 16 times, giving 1600; a stick of 2000 would give 32000 and is cut to
    // 4000.
    EXPECT_EQ(view_state.pitch_offset, p + 1600);
    for (int i = 0; i < 10; ++i) view_update(0, 0, -2000);
    EXPECT_EQ(view_state.pitch_offset, -16000);
    for (int i = 0; i < 10; ++i) view_update(0, -2000, 2000);
    EXPECT_EQ(view_state.pitch_offset, view_limit_pitch(16000, view_state.distance));
    // The heading offset has no end stops and wraps: 32000 + 4000 - 40000 is -4000.
    EXPECT_EQ(view_state.heading_offset, int16_t(h + 4000 - 40000));
}

TEST_F(Views, FramingTwoPositions) {
    struct Case {
        const char* label;
        int32_t apart;
        int16_t distance, answer;
    } cases[] = {
        {"100 apart: the least", 100, 800, 0},
        {"10,000 apart", 10000, 8000, 0},
        {"40,000 apart: the limit", 40000, 20000, 1},
        {"70,000 apart: the limit, not wrapped", 70000, 20000, 1},
    };
    // 10,000 apart gives (10000 << 7) / 320 * 2 = 8000. 100 apart gives 80, raised to 800; 40,000
    // gives 32000, cut to 20000 with the answer 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LVec3 b{-500, 1000, 2000}, a{-500 + c.apart, 1000, 2000};
        Angles g{};
        LVec3 at{};
        int16_t d = 0;
        EXPECT_EQ(cam_frame_two(&a, &b, view, 0, &g, &at, &d), c.answer);
        EXPECT_EQ(d, c.distance);
        EXPECT_EQ(at.x, -500 + c.apart / 2);
        EXPECT_EQ(at.y, 1000);
        // From b, a lies at heading 0xC000 (+x); the camera looks from the
        // side, a quarter turn on, the first position clear.
        EXPECT_EQ(g.heading, int16_t(0xC000 + 0x4000));
        EXPECT_EQ(g.pitch, 0);
        EXPECT_EQ(g.roll, 0);
        cam_frame_two(&a, &b, view, 1, &g, &at, &d);
        // The reverse flag puts the camera on the opposite side: the sum wraps to 0x8000, half a
        // turn from the 0 found above.
        EXPECT_EQ(g.heading, int16_t(0xC000 + 0xC000));
    }
    // Height counts through the window's height.
    const LVec3 b{0, 0, 0}, a{0, 0, 3000};
    Angles g{};
    LVec3 at{};
    int16_t d = 0;
    cam_frame_two(&a, &b, view, 0, &g, &at, &d);
    // One position is straight above the other, so the width adds nothing: 384000 / 105 is 3657 in
    // whole numbers, doubled 7314.
    EXPECT_EQ(d, (3000 << 7) / 105 * 2);
}

TEST_F(Views, WithEveryPositionHiddenTheCameraLooksStraightDown) {
    // A box 60,000 wide whose ground lies at 30,000: every camera place
    // looks at the midpoint through it.
    tools::TerrainShape t{tools::shape_cube(100, 6), {}};
    t.ground.half_x = t.ground.half_y = 30000;
    t.ground.single_area = 1;
    tools::GroundAreaDesc area;
    area.edges = tools::box_edges(-30000, -30000, 30000, 30000);
    area.base_height = 30000;
    t.ground.areas = {area};
    put("GAME/wall.dat", tools::terrain_table_file({t}));
    ASSERT_EQ(ts_load_set(0, "wall.dat"), 0);
    ter_load("wall.dat");
    auto* carrier = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
    // Only the flag is set after the zeroed allocation, so the box stands at the origin as shape
    // 0, the one entry of wall.dat.
    carrier->draw_flags = DOBJ_WORLD_SHAPE;
    world_solid_list[0] = carrier;
    world_solid_count = 1;
    const LVec3 b{0, 0, 0}, a{40000, 0, 0};
    Angles g{};
    LVec3 at{};
    int16_t d = 0;
    // 40,000 apart answers 1 by distance alone, so it is the pitch that tells the hidden case from
    // the clear one.
    EXPECT_EQ(cam_frame_two(&a, &b, view, 0, &g, &at, &d), 1);
    EXPECT_EQ(g.pitch, -0x4000);
    // Without the box the first place is clear.
    world_solid_count = 0;
    cam_frame_two(&a, &b, view, 0, &g, &at, &d);
    EXPECT_EQ(g.pitch, 0);
}

TEST_F(Views, TrackingFramesTheUnitAndGivesUpWhenTooFar) {
    static LVec3 tracked;
    tracked = LVec3{1000 + 10000, 2000, 3000};
    // Units other than 4 answer the origin, so the target of 8000 below also shows that the unit
    // number reaches the hook.
    unit_position_hook = [](int16_t unit) { return unit == 4 ? tracked : LVec3{0, 0, 0}; };
    sim_reset_view_hook = [] { ++resets; };
    EXPECT_EQ(select(7, 4), 1);
    EXPECT_EQ(view_state.reverse, 0);
    EXPECT_EQ(view_state.controllers[VIEW_DISTANCE].target, 8000);
    view_update(0, 0, 0);
    // The camera 8,000 back from the midpoint, looking at it from the side.
    const LVec3 eye = view_state.external->position, mid{6000, 2000, 3000};
    Angles g{};
    const int32_t across = angles_between(&g, &mid, &eye);
    EXPECT_NEAR(across, 8000, 400);
    EXPECT_LE(angle_gap(g.heading, int16_t(0xC000 + 0x4000)), 200);
    EXPECT_EQ(resets, 0);
    tracked.x = 1000 + 70000;
    view_update(0, 0, 0);
    // The reset hook is called from the update that finds the unit too far away; the distance
    // target still goes to the limit of 20000.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(view_state.controllers[VIEW_DISTANCE].target, 20000);
    // Mode 9 looks from the other side; unset, the own object is tracked.
    view_state.panel_mode = 7;
    unit_position_hook = nullptr;
    EXPECT_EQ(select(9, 4), 1);
    EXPECT_EQ(view_state.reverse, 1);
    // Tracking the own object puts both positions in one place, and the distance falls to the
    // least, 800.
    EXPECT_EQ(view_state.controllers[VIEW_DISTANCE].target, 800);
}

TEST_F(Views, ModeZeroDoesNothingAndTheSideModesSitAtTheOwnObject) {
    const LVec3 before = camera->position;
    view_update(0, 50, 50);
    // Mode 0 uses the own pose directly, so no external camera has been made and the stick moves
    // nothing.
    EXPECT_EQ(view_state.external, nullptr);
    EXPECT_EQ(+camera->position.x, before.x);
    for (int16_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        view_state.panel_mode = 0;
        own->position = LVec3{mode * 100, -7, 33};
        own->attitude = Angles{11, int16_t(22 * mode), 33};
        EXPECT_EQ(select(mode), 1);
        EXPECT_EQ(view_state.view_class, 1);
        EXPECT_EQ(view_state.cockpit, 1);
        // The two differ here: view_state.cockpit is set for modes 0, 1 and 2, view_is_cockpit for
        // mode 0 alone.
        EXPECT_EQ(view_is_cockpit(), 0);
        // Moved after the selection to show that each update reads the own object again. The own
        // pose still holds 1000, 2000, 3000, so the values below can come only from the object,
        // roll included.
        own->position.x += 5;
        view_update(0, 40, 40);  // no free look in the cockpit modes
        EXPECT_EQ(view_state.free_look, 0);
        const CameraPose* c = viewport_camera();
        ASSERT_EQ(c, view_state.external);
        EXPECT_EQ(+c->position.x, mode * 100 + 5);
        EXPECT_EQ(+c->position.y, -7);
        EXPECT_EQ(+c->position.z, 33);
        EXPECT_EQ(+c->angles.roll, 22 * mode);
        EXPECT_EQ(+c->angles.heading, 33);
    }
}

TEST_F(Views, TheLabelsAndTheReset) {
    struct Case {
        int16_t mode;
        const char* label;
    } cases[] = {{0, ""},          {1, "LEFT SIDE VIEW"}, {3, "FRONT VIEW"},
                 {6, "SLOT VIEW"}, {7, "VICTIM VIEW"},    {9, "REVERSE ENGAGEMENT VIEW"}};
    for (const Case& c : cases) {
        // The label follows panel_mode, so no mode has to be selected.
        view_state.panel_mode = c.mode;
        EXPECT_EQ(std::string(view_label()), c.label);
    }
    // The reset also changes the right side's distance for good.
    view_reset();
    EXPECT_EQ(view_state.distance, 500);
    EXPECT_EQ(view_profiles[2].distance, 500);
    // Loading the profile again still gives 500, since the reset changed the table and not just
    // the current distance; profile 0 keeps its 400.
    view_set_profile(2);
    EXPECT_EQ(view_state.distance, 500);
    view_set_profile(0);
    EXPECT_EQ(view_state.distance, 400);
    EXPECT_EQ(view_state.controllers[VIEW_HEADING].max_velocity, 500);
    EXPECT_EQ(view_state.controllers[VIEW_HEADING].accel_limit, 125);
}

}  // namespace
