// The station view's per-frame motion and spin, and the radar's plots, on
// a booted machine with the play fixture: poses from the engine, the craft
// starting level at the origin.
#include "orv/play/tests/play_fixture.h"
#include "orv/play/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace playtest {
namespace {

// The items stand for three scene objects and shuttle for the craft at object_count + 2, which is
// index 5; the astronaut has only a pose. The objects are members of the fixture, so the pointers
// in station_view hold only while a test runs. A test sets the state, calls a per-frame function
// and reads back the state, the poses or the pixels.
class View : public PlayFixture {
protected:
    Object3D shuttle{}, items[3]{};
    void SetUp() override {
        PlayFixture::SetUp();
        station_view = StationView{};
        station_view.in_shuttle = 1;
        station_view.object_count = 3;
        station_view.radar_scale = 1000;
        for (int i = 0; i < 3; ++i) {
            items[i].pose = r3d_new_pose(POSE_FULL, 0, 0, 0);
            items[i].flags = OBJ3D_ACTIVE;
            station_view.objects[i] = &items[i];
        }
        shuttle.pose = r3d_new_pose(POSE_FULL, 0, 0, 0);
        station_view.objects[5] = &shuttle;
        station_view.astronaut_pose = r3d_new_pose(POSE_FULL, 0, 0, 0);
        sta_radar_reset();
        radar_work = memory(58, 44, 0);
        radar_background = memory(58, 44, 9);
    }
    void TearDown() override {
        // The surfaces are globals and are set to null once freed. Of the objects only the poses
        // are freed, since the objects themselves are members of the fixture.
        gx_free_surface(radar_work);
        gx_free_surface(radar_background);
        radar_work = radar_background = nullptr;
        mem_free(station_view.astronaut_pose);
        mem_free(shuttle.pose);
        for (Object3D& o : items) mem_free(o.pose);
        PlayFixture::TearDown();
    }
    // Lists pixels row by row from the top as (x,y)=colour with a space after each, the form in
    // which the radar test writes its marks. Rows are stepped by the surface's width, but only the
    // first 58 columns are looked at.
    static std::string pixels_not(GxSurface* s, uint8_t colour) {
        std::string out;
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < 58; ++x)
                if (s->pixels[y * s->width + x] != colour)
                    out += "(" + std::to_string(x) + "," + std::to_string(y) + ")=" +
                           std::to_string(s->pixels[y * s->width + x]) + " ";
        return out;
    }
};

// The shuttle's state before or after a frame. Thrust is ordered forward, y, x and so runs against
// velocity and position, which are x, y, z: thrust {30, -6, 3} adds {3, -6, 30} to the velocity.
struct Craft {
    int16_t rate[3], thrust[3];
    int32_t vel[3], pos[3];
    int16_t reserve;
};

// The command acts on the rates and thrusts first, then the thrust is added to the velocity and
// paid for, then velocity / 5 is added to the position. Braking with thrusts {100, -50, 7} halves
// them to {50, -25, 3}; the reserve loses 10 and then 78 / 3 = 26, leaving 64, and the position
// moves by {0, -5, 10}. Divisions cut toward zero. A rate that halves to 1 becomes 0, while a rate
// of 1 without a command becomes 2.
TEST_F(View, TheShuttleMovesByItsRatesThrustsAndVelocities) {
    struct Case {
        const char* name;
        int16_t command;
        Craft before, after;
    } cases[] = {
        {"roll up from -2 skips -1", 1, {{-2, 0, 0}, {}, {}, {}, 100}, {{0, 0, 0}, {}, {}, {}, 100}},
        {"roll up stops at 20", 1, {{20, 0, 0}, {}, {}, {}, 100}, {{20, 0, 0}, {}, {}, {}, 100}},
        {"roll down from 2 skips 1", 2, {{2, 0, 0}, {}, {}, {}, 100}, {{0, 0, 0}, {}, {}, {}, 100}},
        {"roll down from 0 gives -2", 2, {{0, 0, 0}, {}, {}, {}, 100}, {{-2, 0, 0}, {}, {}, {}, 100}},
        {"a rate of 1 becomes 2", 0, {{0, -1, 1}, {}, {}, {}, 100}, {{0, -2, 2}, {}, {}, {}, 100}},
        {"the brake halves rates and velocities, costs 10", 5,
         {{8, -6, 3}, {}, {1000, -999, 3}, {}, 100}, {{4, -3, 0}, {}, {500, -499, 1}, {100, -99, 0}, 90}},
        {"the brake halves thrusts, then they push", 5, {{}, {100, -50, 7}, {}, {}, 100},
         {{}, {50, -25, 3}, {3, -25, 50}, {0, -5, 10}, 64}},
        {"the brake does nothing without reserve", 5, {{8, 0, 0}, {}, {10, 0, 0}, {}, 0},
         {{8, 0, 0}, {}, {10, 0, 0}, {2, 0, 0}, 0}},
        {"the brake takes the reserve to 0, not below", 5, {{}, {}, {}, {}, 4}, {{}, {}, {}, {}, 0}},
        {"stop rotation halves the rates only", 10, {{5, -3, 2}, {}, {10, 0, 0}, {}, 100},
         {{2, 0, 0}, {}, {10, 0, 0}, {2, 0, 0}, 100}},
        {"thrust costs (|f| + |y| + |x|) / 3", 0, {{}, {30, -6, 3}, {}, {}, 1000},
         {{}, {30, -6, 3}, {3, -6, 30}, {0, -1, 6}, 987}},
        {"no reserve: the thrust pushes nothing", 0, {{}, {30, 0, 0}, {}, {}, 0},
         {{}, {30, 0, 0}, {}, {}, 0}},
        {"the position moves by velocity / 5", 0, {{}, {}, {-12, 7, 5000}, {1, 2, 3}, 0},
         {{}, {}, {-12, 7, 5000}, {-1, 3, 1003}, 0}},
        {"32-bit positions wrap", 0, {{}, {}, {0, 0, 10}, {0, 0, INT32_MAX}, 0},
         {{}, {}, {0, 0, 10}, {0, 0, INT32_MIN + 1}, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationView& sv = station_view;
        // The pose is put back for each case, since the turns of earlier cases would add up in its
        // matrix.
        r3d_init_pose(shuttle.pose, POSE_FULL, 0, 0, 0);
        sv.command = c.command;
        memcpy(sv.shuttle_rate, c.before.rate, 6);
        memcpy(sv.shuttle_thrust, c.before.thrust, 6);
        memcpy(sv.shuttle_vel, c.before.vel, 12);
        memcpy(sv.shuttle_pos, c.before.pos, 12);
        sv.approach_reserve = c.before.reserve;
        sta_update_motion();
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(sv.shuttle_rate[a], c.after.rate[a]) << a;
            EXPECT_EQ(sv.shuttle_thrust[a], c.after.thrust[a]) << a;
            EXPECT_EQ(sv.shuttle_vel[a], c.after.vel[a]) << a;
            EXPECT_EQ(sv.shuttle_pos[a], c.after.pos[a]) << a;
        }
        EXPECT_EQ(sv.approach_reserve, c.after.reserve);
        // The pose took the position the frame started with.
        EXPECT_EQ(shuttle.pose->x, int16_t(c.before.pos[0]));
        EXPECT_EQ(shuttle.pose->z, int16_t(c.before.pos[2]));
    }
}

// Both poses start level, so each matrix must equal the single axis rotation exactly. The shuttle
// is the craft being flown, yet the astronaut's rate turns the suit too. Both rates are even and
// halve without a remainder.
TEST_F(View, TheCraftTurnsByHalfItsRatesWhoeverFlies) {
    StationView& sv = station_view;
    sv.shuttle_rate[STA_YAW] = 10;       // 5 degrees about axis 1
    sv.astronaut_rate[STA_PITCH] = -6;  // -3 about axis 0
    sta_update_motion();
    int16_t yaw[9], pitch[9];
    r3d_axis_rotation(1, 5, yaw);
    r3d_axis_rotation(0, -3, pitch);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(shuttle.pose->matrix[i], yaw[i]) << i;
        EXPECT_EQ(sv.astronaut_pose->matrix[i], pitch[i]) << i;
    }
}

TEST_F(View, TheAstronautPushesOnlyOutsideAndForFree) {
    StationView& sv = station_view;
    sv.approach_reserve = 500;
    sv.astronaut_thrust[STA_FORWARD] = 10;
    sv.astronaut_thrust[STA_THRUST_X] = -5;
    sta_update_motion();  // in the shuttle: the suit stays
    EXPECT_EQ(sv.astronaut_vel[2], 0);
    sv.in_shuttle = 0;
    sta_update_motion();
    sta_update_motion();
    EXPECT_EQ(sv.astronaut_vel[0], -10);
    EXPECT_EQ(sv.astronaut_vel[2], 20);
    // The suit's pose has already moved by the velocity of the same frame, unlike the shuttle's,
    // which shows the position from before the frame.
    EXPECT_EQ(sv.astronaut_pose->z, 2 + 4);  // 10 / 5, then 20 / 5
    EXPECT_EQ(sv.astronaut_pose->x, -1 - 2);
    EXPECT_EQ(sv.approach_reserve, 500);
    // The suit's thrust commands stop at 1000 and -1000.
    sv.astronaut_thrust[STA_FORWARD] = 1000;
    sv.command = STA_CMD_SUIT_FORWARD;
    sta_update_motion();
    EXPECT_EQ(sv.astronaut_thrust[STA_FORWARD], 1000);
    sv.astronaut_thrust[STA_FORWARD] = -999;
    sv.command = STA_CMD_SUIT_BACK;
    // Two frames from -999 show that the thrust reaches -1000 and is then held there.
    sta_update_motion();
    sta_update_motion();
    EXPECT_EQ(sv.astronaut_thrust[STA_FORWARD], -1000);
}

TEST_F(View, ActiveObjectsSpinAndALaunchDriftsSixtyFrames) {
    StationView& sv = station_view;
    sv.object_spin[0] = 2;
    sv.object_spin[1] = 2;
    items[1].flags = 0;  // inactive: still
    sv.object_spin[2] = 0;
    sta_update_rotations();
    int16_t turn[9];
    // A spin of 2 turns the object 6 degrees in a frame, 3 for each unit.
    r3d_axis_rotation(0, 6, turn);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(items[0].pose->matrix[i], turn[i]) << i;
        EXPECT_EQ(items[1].pose->matrix[i], i % 4 == 0 ? R3D_ONE : 0) << i;
        EXPECT_EQ(items[2].pose->matrix[i], i % 4 == 0 ? R3D_ONE : 0) << i;
    }
    // Debris tumbles about all three axes whatever its spin.
    sv.object_source[2] = STA_DEBRIS_SOURCE;
    sta_update_rotations();
    // A turn about axis 0 alone would leave element 0 at R3D_ONE, and one about axis 1 alone would
    // leave element 4, so neither axis by itself explains both changes.
    EXPECT_NE(items[2].pose->matrix[0], R3D_ONE);
    EXPECT_NE(items[2].pose->matrix[4], R3D_ONE);

    sv.launching = 1;
    // The launched object is moved through launch_pose, so it drifts although item 1 is inactive.
    // It goes 30 along z in each of the 60 frames, the last one included, and ends at 1800.
    sv.launch_pose = items[1].pose;
    for (int f = 0; f < 59; ++f) sta_update_rotations();
    EXPECT_EQ(sv.launching, 1);
    EXPECT_EQ(sv.launch_frames, 59);
    sta_update_rotations();
    EXPECT_EQ(sv.launching, 0);
    EXPECT_EQ(sv.launch_frames, 0);
    EXPECT_EQ(items[1].pose->z, 60 * 30);
}

// A mark is placed by its left end: column 27 in the shuttle or 29 outside, plus x / scale, and
// row 22 plus y / scale, so 450 at scale 45 starts at column 37. An object ahead, or level at z 0,
// is three pixels with one under the middle; one behind is a 2 by 2 square. At y 210 and scale 10
// the row is 43, the last, and the lower pixel falls off.
TEST_F(View, TheRadarPlotsInTheViewersOwnAxes) {
    StationView& sv = station_view;
    fast_cpu = 1;
    struct Case {
        const char* name;
        uint8_t in_shuttle;
        int16_t zoom_scale;
        int16_t x, y, z;
        int16_t colour;
        uint8_t blink;
        std::string marks;
    } cases[] = {
        {"zoom 21: 450 right is 10 pixels right", 1, 45, 450, 0, 100, -1, 0,
         "(37,22)=8 (38,22)=8 (39,22)=8 (38,23)=8 "},
        {"straight behind: a square at the centre", 1, 1000, 0, 0, -100, -1, 0,
         "(27,22)=8 (28,22)=8 (27,23)=8 (28,23)=8 "},
        {"outside the centre is column 29", 0, 1000, 0, 0, 5, -1, 0, "(29,22)=8 (30,22)=8 (31,22)=8 (30,23)=8 "},
        {"down is down", 1, 100, -500, 300, 0, -1, 0, "(22,25)=8 (23,25)=8 (24,25)=8 (23,26)=8 "},
        {"the target: its colour while the blink is set", 1, 1000, 0, 0, 1, 3, 1,
         "(27,22)=3 (28,22)=3 (29,22)=3 (28,23)=3 "},
        {"the target: 8 while it is not", 1, 1000, 0, 0, 1, 3, 0, "(27,22)=8 (28,22)=8 (29,22)=8 (28,23)=8 "},
        {"fast: the surface clips", 1, 10, 0, 210, 0, -1, 0, "(27,43)=8 (28,43)=8 (29,43)=8 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gx_clear(radar_work);
        sv.in_shuttle = c.in_shuttle;
        sv.radar_scale = c.zoom_scale;
        radar_state.blink = c.blink;
        r3d_init_pose(items[0].pose, POSE_FULL, c.x, c.y, c.z);
        sta_radar_plot(items[0].pose, shuttle.pose, c.colour);
        EXPECT_EQ(pixels_not(radar_work, 0), c.marks);
    }
    // The viewer's turn: yawed 90 degrees, an object ahead of the world's
    // z lies to its side.
    gx_clear(radar_work);
    sv.in_shuttle = 1;
    sv.radar_scale = 100;
    r3d_rotate_pose(1, 90, shuttle.pose);
    r3d_init_pose(items[0].pose, POSE_FULL, 0, 0, 1000);
    sta_radar_plot(items[0].pose, shuttle.pose, -1);
    EXPECT_NE(pixels_not(radar_work, 0).find("=8"), std::string::npos);
    // At 1000 / 100 the mark lies 10 columns to one side. Which side is left open; the centre only
    // has to be empty.
    EXPECT_EQ(radar_work->pixels[22 * radar_work->width + 27], 0);
}

// At scale 10 a coordinate of 10 is one pixel away from (27, 22). Marks at columns 14 and 45 and
// at rows 13 and 35 are drawn; those at columns 13 and 47 and at rows 12 and 36 are not.
TEST_F(View, SlowMachinesPlotOnlyInsideTheInnerArea) {
    StationView& sv = station_view;
    fast_cpu = 0;
    sv.radar_scale = 10;
    struct Case {
        int16_t x, y;
        bool drawn;
    } cases[] = {{-130, 0, true}, {-140, 0, false}, {180, 0, true}, {200, 0, false},
                 {0, -90, true},  {0, -100, false}, {0, 130, true}, {0, 140, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        gx_clear(radar_work);
        r3d_init_pose(items[0].pose, POSE_FULL, c.x, c.y, 10);
        sta_radar_plot(items[0].pose, shuttle.pose, -1);
        EXPECT_EQ(pixels_not(radar_work, 0).empty(), !c.drawn);
    }
}

TEST_F(View, TheRadarFrameShowsTheBackgroundAndOnFastMachinesTheSweep) {
    StationView& sv = station_view;
    for (Object3D& o : items) o.flags = 0;  // nothing near
    // Slow: every fifth frame the background, nothing else.
    fast_cpu = 0;
    paint_screen();
    for (int f = 0; f < 4; ++f) sta_draw_radar();
    EXPECT_EQ(changed_in(0, 0, 319, 199), "");
    sta_draw_radar();
    // The copy is 54 columns by 44 rows from (224, 154), so it ends at (277, 197), and the pixels
    // on either side keep the painted screen.
    EXPECT_EQ(pixel(224, 154), 9);
    EXPECT_EQ(pixel(277, 197), 9);
    EXPECT_EQ(pixel(278, 154), background(278, 154));
    EXPECT_EQ(pixel(223, 154), background(223, 154));
    // Fast: the sweep's lines over a cleared surface, the background laid
    // over them where it is not colour 13, at (225, 154).
    fast_cpu = 1;
    // Colour 13 lets the surface below show through, so that the lines can be seen; the one pixel
    // of 9 in the corner proves that the background is laid over them.
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 58; ++x) radar_background->pixels[y * radar_background->width + x] = 13;
    radar_background->pixels[0] = 9;
    paint_screen();
    sta_radar_reset();
    sta_draw_radar();
    EXPECT_EQ(pixel(225, 154), 9);         // the frame lies over the lines
    EXPECT_EQ(pixel(225, 160), 3);         // column 0
    EXPECT_EQ(pixel(225 + 54 - 1, 160), 0);  // column 54 is past the copy
    EXPECT_EQ(pixel(230, 154 + 43), 3);    // row 43
    EXPECT_EQ(pixel(230, 160), 0);
    EXPECT_EQ(radar_state.v, 1);
    EXPECT_EQ(radar_state.h, 1);
    // The sweep turns back at its ends.
    for (int f = 1; f < 54; ++f) sta_draw_radar();
    // The end is held for one frame while the direction turns: v is 53 after 53 frames, still 53
    // after the 54th and 52 after the 55th. At the other end a step of -1 likewise gives 0 once
    // more and then 1.
    EXPECT_EQ(radar_state.v, 53);
    sta_draw_radar();
    EXPECT_EQ(radar_state.v, 52);
    radar_state = RadarState{0, 0, 0, -1, 0, -1};
    sta_draw_radar();
    EXPECT_EQ(radar_state.v, 0);
    EXPECT_EQ(radar_state.h, 0);
    sta_draw_radar();
    EXPECT_EQ(radar_state.v, 1);
    // The target among the objects blinks: colour 3 on every other frame.
    items[0].flags = OBJ3D_ACTIVE;
    r3d_init_pose(items[0].pose, POSE_FULL, 0, 0, 10);
    sv.target = 0;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 58; ++x) radar_background->pixels[y * radar_background->width + x] = 13;
    // The sweep starts away from the mark because its lines are colour 3 as well and would hide
    // the blink. The pixel tested is the lower one of the mark placed at (27, 22).
    radar_state = RadarState{0, 1, 20, 1, 10, 1};
    sta_draw_radar();
    EXPECT_EQ(pixel(225 + 28, 154 + 23), 3);
    sta_draw_radar();
    EXPECT_EQ(pixel(225 + 28, 154 + 23), 8);
}

TEST_F(View, AContactShowsItsMessageAndBouncesTheNextFrame) {
    StationView& sv = station_view;
    // One state for all objects: a later one out of contact would reset it.
    r3d_init_pose(items[0].pose, POSE_FULL, 10, -49, 0);
    items[1].flags = items[2].flags = 0;
    sv.shuttle_vel[0] = 100;
    sv.shuttle_vel[1] = -3;
    sv.shuttle_vel[2] = 70000;
    sv.shuttle_thrust[0] = 40;
    sys_random_seed(1);
    sta_update_proximity();
    EXPECT_EQ(sv.collision_state, 1);
    EXPECT_EQ(msg_current, 1);
    EXPECT_EQ(msg_box, 4);
    EXPECT_EQ(sv.saved_velocity[0], 100);
    EXPECT_EQ(sv.saved_velocity[1], -3);
    // The velocity is saved in 16 bits, so 70000 is kept as 4464. The bounce is twice the saved
    // value turned round: 100 gives -200, and 70000 gives -8928.
    EXPECT_EQ(sv.saved_velocity[2], int16_t(70000 - 65536));
    EXPECT_EQ(sv.shuttle_vel[2], 70000);  // the first frame keeps the course
    // State 1 is a first contact and 2 one that has bounced. The bounce waits for this second call
    // and belongs to the change from 1 to 2, so a craft that is still touching keeps its new
    // course.
    sta_update_proximity();
    EXPECT_EQ(sv.collision_state, 2);
    EXPECT_EQ(sv.shuttle_vel[0], -200);
    EXPECT_EQ(sv.shuttle_vel[1], 6);
    EXPECT_EQ(sv.shuttle_vel[2], -2 * int32_t(70000 - 65536));
    EXPECT_EQ(sv.shuttle_thrust[0], 0);
    sta_update_proximity();  // still touching: no second bounce
    EXPECT_EQ(sv.collision_state, 2);
    EXPECT_EQ(sv.shuttle_vel[0], -200);
    // Away again: the state resets, and within 200 the approach warning.
    r3d_init_pose(items[0].pose, POSE_FULL, 199, 0, -199);
    sta_update_proximity();
    EXPECT_EQ(sv.collision_state, 0);
    EXPECT_EQ(msg_current, 0);
    EXPECT_EQ(msg_box, 4);
}

// The places a and b are those of items 0 and 1, checked in that order against one shared state,
// so the later item decides: two contacts take it from 0 to 1 to 2 in a single call. Contact means
// under 50 on each axis, and the approach warning under 200 on each. Outside, item 1 at 1010 is 10
// from the astronaut at 1000, while item 0, at the shuttle's own place, counts as far.
TEST_F(View, ProximityTableByDistanceAndMode) {
    struct Case {
        const char* name;
        uint8_t in_shuttle;
        int16_t a[3], b[3];
        int16_t state;
        int16_t message, box;
    } cases[] = {
        {"49 on every axis is contact", 1, {9000, 0, 0}, {49, 49, -49}, 1, 1, 4},
        {"50 on one axis is not", 1, {9000, 0, 0}, {49, 50, 0}, 0, 0, 4},
        {"200 on one axis warns of nothing", 1, {9000, 0, 0}, {0, 0, 200}, 0, MSG_NONE, MSG_NONE},
        {"two contacts in a frame: the later bounces", 1, {0, 0, 0}, {5, 5, 5}, 2, 1, 4},
        {"a contact then a near object: the later resets", 1, {0, 0, 0}, {150, 0, 0}, 0, 0, 4},
        {"a contact then a far object: the later resets", 1, {0, 0, 0}, {9000, 0, 0}, 0, MSG_NONE, MSG_NONE},
        {"outside: the astronaut is the reference, box 3", 0, {0, 0, 0}, {1010, 0, 0}, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationView& sv = station_view;
        sv.collision_state = 0;
        sv.in_shuttle = c.in_shuttle;
        // Both boxes are emptied so that a message from the case before is not taken for this
        // one's.
        orb_message_box(-1, 4);
        orb_message_box(-1, 3);
        r3d_init_pose(sv.astronaut_pose, POSE_FULL, 1000, 0, 0);
        r3d_init_pose(items[0].pose, POSE_FULL, c.a[0], c.a[1], c.a[2]);
        r3d_init_pose(items[1].pose, POSE_FULL, c.b[0], c.b[1], c.b[2]);
        items[2].flags = 0;
        sta_update_proximity();
        EXPECT_EQ(sv.collision_state, c.state);
        EXPECT_EQ(msg_current, c.message);
        EXPECT_EQ(msg_box, c.box);
    }
}

// At one in 14, 280 contacts give about 20 failures; the bounds of 8 and 35 leave room for chance.
// In the shuttle systems 0 to 7 can fail, outside 8 to 14, and system 15 stays on.
TEST_F(View, ContactsBreakASystemOneTimeInFourteenOnTheCraftsSide) {
    StationView& sv = station_view;
    for (int inside = 1; inside >= 0; --inside) {
        SCOPED_TRACE(inside);
        sv.in_shuttle = uint8_t(inside);
        r3d_init_pose(sv.astronaut_pose, POSE_FULL, 0, 0, 0);
        for (Object3D& o : items) r3d_init_pose(o.pose, POSE_FULL, 0, 0, 0);
        items[1].flags = items[2].flags = 0;
        sys_random_seed(4321);
        int failures = 0;
        for (int f = 0; f < 280; ++f) {
            // All systems are switched on again before each frame, so what is off afterwards was
            // broken by that one call.
            for (uint8_t& s : systems_ok) s = 1;
            sta_update_proximity();
            int off = 0;
            for (int j = 0; j < 16; ++j)
                if (!systems_ok[j]) {
                    ++off;
                    EXPECT_EQ(j < 8, inside == 1) << j;
                }
            EXPECT_EQ(systems_ok[15], 1);
            EXPECT_LE(off, 1);
            failures += off;
        }
        EXPECT_GT(failures, 8);
        EXPECT_LT(failures, 35);
        // Every system already off: nothing to break, and no hang.
        for (uint8_t& s : systems_ok) s = 0;
        for (int f = 0; f < 20; ++f) sta_update_proximity();
    }
    for (uint8_t& s : systems_ok) s = 1;
}

// A target is a space object, here index 0 to 2, or a tool after the scene objects: 3 is the bolt,
// which has no label, and 5 the shuttle. For index 1 the source leads to orbit entry 12, whose
// kind and satellite number choose the text.
TEST_F(View, TheTargetsLabel) {
    StationView& sv = station_view;
    sv.space_count = 3;
    sv.object_source[0] = STA_DEBRIS_SOURCE;
    sv.object_source[1] = 12;
    sv.object_source[2] = 13;
    struct Case {
        const char* name;
        uint8_t in_shuttle;
        int16_t target, kind, sat;
        const char* label;  // null: nothing drawn
    } cases[] = {
        {"the shuttle", 1, 5, 0, 0, " VADI "},
        {"debris", 1, 0, 0, 0, "DEBRIS"},
        {"a free position", 1, 1, -1, 0, "FREE_P"},
        {"satellite 7", 1, 1, 1, 7, "SAT 07"},
        {"satellite 31 of kind 3", 1, 1, 3, 31, "SAT 31"},
        {"the storage station, outside", 0, 1, 4, 0, "ST_ORB"},
        {"a satellite number out of range", 1, 1, 2, 40, nullptr},
        {"kind 0", 1, 1, 0, 3, nullptr},
        {"the bolt", 1, 3, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sv.in_shuttle = c.in_shuttle;
        sv.target = c.target;
        pim_state.orbit_objects[12] = OrbitObject{c.kind, c.sat, 3, 0, 1};
        paint_screen();
        sta_draw_target_label();
        if (!c.label) {
            EXPECT_EQ(changed_in(0, 0, 319, 199), "");
            continue;
        }
        const int16_t x = c.in_shuttle ? 84 : 70, y = c.in_shuttle ? 180 : 10;
        GxSurface* want = memory(320, 200, 0);
        // The expected picture is the painted screen with the same text drawn at the expected
        // place. Comparing whole screens also catches pixels drawn elsewhere, and the changed_in
        // test at the end makes sure that the text left something to see.
        for (int i = 0; i < 320 * 200; ++i) want->pixels[i] = gx_screen->pixels[i];
        paint_screen();
        gx_draw_text(c.label, x, y, 15, 92, 0, want, panel_font);
        paint_screen();
        sta_draw_target_label();
        int diff = 0;
        for (int i = 0; i < 320 * 200; ++i) diff += want->pixels[i] != gx_screen->pixels[i];
        EXPECT_EQ(diff, 0);
        EXPECT_NE(changed_in(x, y, x + 40, y + 7), "");
        gx_free_surface(want);
    }
}

// The marks stand at 103 + approach / 400 and 167 + life / 400, but at most at 152 and 216: 4000
// gives 113, while 20,000 would give 153 and is stopped. Outside, both move 93 right. A mark is 2
// by 2 pixels, colour 3 except for the upper right one, which is 15.
TEST_F(View, TheEnergyGaugesMarks) {
    StationView& sv = station_view;
    fast_cpu = 1;
    struct Case {
        const char* name;
        uint8_t in_shuttle;
        int16_t approach, life;
        int16_t approach_x, life_x;
    } cases[] = {
        {"4000: 113", 1, 4000, 8000, 113, 187},
        {"20,000 stops at the limit", 1, 20000, 30000, 152, 216},
        {"empty", 1, 0, 4000, 103, 177},
        {"outside: 93 to the right", 0, 4000, 30000, 113 + 93, 216 + 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sv.in_shuttle = c.in_shuttle;
        sv.approach_reserve = c.approach;
        sv.life_reserve = c.life;
        paint_screen();
        sta_draw_counters(0);
        const int16_t y = c.in_shuttle ? 19 : 5, shift = c.in_shuttle ? 0 : 93;
        for (int16_t x : {c.approach_x, c.life_x}) {
            EXPECT_EQ(pixel(x, y), 3) << x;
            EXPECT_EQ(pixel(x, y + 1), 3) << x;
            EXPECT_EQ(pixel(x + 1, y + 1), 3) << x;
            EXPECT_EQ(pixel(x + 1, y), 15) << x;
        }
        // The strips are colour 5 elsewhere, and nothing past them.
        EXPECT_EQ(pixel(103 + shift + (c.approach_x == 103 + shift ? 10 : 0), y), 5);
        EXPECT_EQ(pixel(217 + shift, y + 1), c.life_x == 216 + shift ? 3 : 5);
        EXPECT_EQ(changed_in(0, y + 2, 319, 199), "");
        EXPECT_EQ(pixel(102 + shift, y), background(102 + shift, y));
    }
    // Low life support: its mark blinks; the approach mark stays.
    sv.in_shuttle = 1;
    // 3999 is low enough to blink, and 3999 / 400 = 9 puts the mark at 176. It is expected in two
    // of the four frames.
    sv.life_reserve = 3999;
    sv.approach_reserve = 4000;
    int shown = 0;
    for (int f = 0; f < 4; ++f) {
        paint_screen();
        sta_draw_counters(0);
        shown += pixel(176, 19) == 3;
        EXPECT_EQ(pixel(113, 19), 3);
    }
    EXPECT_EQ(shown, 2);
    // final = 1 draws nothing; slow machines every fifth frame.
    paint_screen();
    sta_draw_counters(1);
    EXPECT_EQ(changed_in(0, 0, 319, 199), "");
    fast_cpu = 0;
    // The frame count starts afresh, so the fifth call from here is the one that draws.
    counter_state = CounterState{};
    for (int f = 0; f < 4; ++f) sta_draw_counters(0);
    EXPECT_EQ(changed_in(0, 0, 319, 199), "");
    sta_draw_counters(0);
    EXPECT_EQ(pixel(113, 19), 3);
}

}  // namespace
}  // namespace playtest
