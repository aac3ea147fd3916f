// The landing's start data and flight model: the heading tables, the
// ATTER.POS reader over separators, wide numbers and short files, and the
// flight steps (speed from glide and gear, motion with its remainders,
// braking, descent that never passes the ground after touchdown).
#include "orv/play/landing.h"

#include "orv/engine3d/math3d.h"
#include "orv/engine3d/objects.h"
#include "orv/play/tests/play_fixture.h"
#include "orvlib/memory.h"
#include "tools/orv/atter_writer.h"
#include "tools/orv/model3d_builder.h"

#include <cmath>
#include <string>
#include <vector>

namespace libtest {
// These three variables and module_entry stand outside the unnamed namespace further down, so they
// have external linkage and other translation units can refer to them.
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
// The tests call the lnd_ functions directly and do not go through a program entry, so this one
// just returns 0.
int module_entry(int, char**) { return 0; }

namespace {

using playtest::PlayFixture;
using namespace std::string_literals;

// The tables step by 2 degrees, hence 180 entries for a full circle. With pi taken as 3.1416 the
// angles come out a touch large and the cast truncates toward zero, so exact values slip: the
// cosine of 60 degrees gives 99.9996 and is stored as 99, and that of 180 degrees is stored as
// -199.
TEST(LandingTables, HoldTruncatedProductsWithPiAs31416) {
    for (int i = 0; i < 180; ++i) {
        EXPECT_EQ(COS200[i], int16_t(200.0 * cos(2.0 * i * 3.1416 / 180.0))) << i;
        EXPECT_EQ(SIN200[i], int16_t(200.0 * sin(2.0 * i * 3.1416 / 180.0))) << i;
    }
    // These fixed numbers hold the table down without cos and sin of the host, which the loop
    // above shares with the formula. SIN200[45] is the telling one: 200 x sin(1.5708) falls just
    // short of 200 and truncates to 199, and the motion tests below count on that 199.
    struct Case {
        const int16_t* table;
        int i;
        int16_t v;
    } cases[] = {{COS200, 0, 200}, {COS200, 30, 99}, {COS200, 45, 0},
                 {COS200, 90, -199}, {SIN200, 15, 100}, {SIN200, 45, 199}};
    for (const Case& c : cases) EXPECT_EQ(c.table[c.i], c.v) << c.i;
}

TEST(LandingState, StartsAtItsStartValues) {
    // A heading other than the start value is put in first, so the check on 315 fails if the reset
    // leaves the field alone.
    landing_state.heading = 7;
    lnd_reset_state();
    const LandingState& s = landing_state;
    EXPECT_EQ(s.heading, 315);
    EXPECT_EQ(s.glide, 10);
    // 500 lies outside the 0 to 359 that a heading takes, so it equals no heading until
    // lnd_draw_instruments stores the one it has drawn.
    EXPECT_EQ(s.shown_heading, 500);
    EXPECT_EQ(s.bank_mark_x, 93);
    EXPECT_EQ(s.pitch_mark_y, 180);
    // The fields are joined with OR, which gives 0 just when all of them are 0; a failure here
    // does not tell which one was set.
    EXPECT_EQ(s.bank | s.pitch_steps | s.idle_frames | s.readout_phase | s.stick_shown, 0);
    EXPECT_EQ(s.gear_down | s.brake_on | s.landed | s.finished | s.brake_lamp, 0);
}

// The functions under test work on the one global landing_state, so the fixture resets it before
// and after a test. Tests put values straight into its fields and call a single step, which lets
// them check that step apart from the rest of the flight. A world is not released by TearDown: a
// test that loads one has to free it and clear the pointer itself.
class LandingTest : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        lnd_reset_state();
    }
    void TearDown() override {
        // This releases a viewer the test left behind. Tests that free their own viewer must set
        // the pointer to null, or it would be freed a second time here.
        if (landing_state.viewer) mem_free(landing_state.viewer);
        lnd_reset_state();
        PlayFixture::TearDown();
    }
    // The text goes in with its length and not as a C string, so it may hold zero bytes. Running
    // it through Disk::run gives the caller an Outcome to inspect when the parser ends in a fatal
    // error.
    static libtest::Outcome parse(const std::string& text) {
        return libtest::Disk::run([&] {
            lnd_parse_positions(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        });
    }
    // Eleven values for thirteen numbers: the 7th and the 9th number of the file have no field
    // here, so in the cases below 1 to 13 comes back without 7 and 9.
    static std::vector<int32_t> fields() {
        const LandingState& s = landing_state;
        return {s.runway_object, s.start_offset[0], s.start_offset[1], s.start_offset[2],
                s.start_speed, s.projection_distance, s.blend_colour_base, s.fill_colour,
                s.track_colour, s.sky_colour, s.ground_colour};
    }
    // The old pointer is overwritten without being freed, so a caller must have released the
    // previous viewer first.
    Pose3D* viewer_at(int32_t x, int32_t y, int32_t z) {
        landing_state.viewer = r3d_new_pose_at(POSE_FULL, x, y, z);
        return landing_state.viewer;
    }
    static int32_t vx() { return landing_state.viewer->world_x; }
    static int32_t vy() { return landing_state.viewer->world_y; }
    static int32_t vz() { return landing_state.viewer->world_z; }
};

TEST_F(LandingTest, PositionsReadAcrossEverySeparator) {
    // The first six numbers keep 16 bits (65537 is read as 1), while the later ones keep 8 (300
    // becomes 44, 1000 becomes 232). A word is read as far as its digits go and the rest is
    // dropped, so 4.5 counts as one number, 4. In the control byte case the s suffix keeps the
    // text whole across its zero byte, and the split literals stop a hex escape from swallowing
    // the digit after it.
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> want;  // the fields in LandingState's order
    } cases[] = {
        {"blanks", "1 2 3 4 5 6 7 8 9 10 11 12 13", {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13}},
        {"control bytes and high bytes",
         "\r\n\t1\x7f\x01" "2\x80\xff" "3\0004\x1f" "5\xa0" "6\x7f 7 8 9 10 11 12 13\x1a"s,
         {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13}},
        {"the rest of a word skipped", "12,5 -7;x 0009 4.5 100abc 6 7 8 9 10 11 12 13",
         {12, -7, 9, 4, 100, 6, 8, 10, 11, 12, 13}},
        {"low bytes from number 7 on", "1 2 3 4 5 6 300 300 -1 256 511 -256 1000",
         {1, 2, 3, 4, 5, 6, 44, 0, 255, 0, 232}},
        {"negative and signed", "-1 -2000 +30 -32768 32767 65537 0 0 0 0 0 0 0",
         {-1, -2000, 30, -32768, 32767, 1, 0, 0, 0, 0, 0}},
        {"a word without a number counts as 0", "abc 2 - 3 4 5 6 7 8 9 10 11 12", {0, 2, 0, 3, 4, 5, 7, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        // The state is reset for each case so that a field the parser failed to write cannot pass
        // with the value of the case before.
        lnd_reset_state();
        EXPECT_FALSE(parse(c.text).fatal()) << c.name;
        EXPECT_EQ(fields(), c.want) << c.name;
    }
}

TEST_F(LandingTest, PositionsShortOfThirteenNumbersAreFatal) {
    // Twelve numbers are one too few, and separators behind them do not make a thirteenth. The
    // same goes for an empty text and for 1,2,3, where the commas belong to the skipped rest of a
    // single word.
    for (const std::string& text :
         {std::string(""), std::string("1 2 3 4 5 6 7 8 9 10 11 12"), std::string("1 2 3 4 5 6 7 8 9 10 11 12 \r\n\xff"),
          std::string("1,2,3")}) {
        const libtest::Outcome o = parse(text);
        EXPECT_EQ(o.code, -1) << text;
        EXPECT_NE(o.text.find("ATTER.POS"), std::string::npos) << o.text;
    }
    // The scan stops at the data's end: a digit right behind it is not read.
    const std::string padded = "1 2 3 4 5 6 7 8 9 10 11 12 13";
    lnd_reset_state();
    EXPECT_FALSE(libtest::Disk::run([&] {
                     lnd_parse_positions(reinterpret_cast<const uint8_t*>(padded.data()), int32_t(padded.size() - 1));
                 }).fatal());
    // With the last byte left out the final word is 1 in place of 13. It still counts as the
    // thirteenth number, so the parse succeeds, and a reader that ran past the given length would
    // store 13.
    EXPECT_EQ(landing_state.ground_colour, 1);
}

TEST_F(LandingTest, PositionsComeFromTheFileAndItsBlockIsFreed) {
    // The separator lists mix blanks with a tab and 0xFF, a comma and 0x1A, and a line end, so the
    // path through the file meets the same separators as the direct parse. The zeros are the 7th
    // and 9th numbers, which fields() leaves out.
    disk->put("ATTER.POS", tools::build_atter({4, -5, 6, 7, 100, 256, 0, 1, 0, 2, 3, 4, 5},
                                              {{' '}, {'\t', 0xFF}, {',', 0x1A}, {' '}, {' '}, {' '}, {' '}, {' '},
                                               {' '}, {' '}, {' '}, {' '}, {'\r', '\n'}}));
    // The free memory is taken before the read and compared after it, so a file block that was
    // kept would show as a difference.
    const int32_t before = mem_total_free(0);
    ASSERT_FALSE(libtest::Disk::run([] { lnd_read_positions(); }).fatal());
    EXPECT_EQ(mem_total_free(0), before);
    EXPECT_EQ(fields(), (std::vector<int32_t>{4, -5, 6, 7, 100, 256, 1, 2, 3, 4, 5}));
    disk->remove("ATTER.POS");
    disk->put("ATTER.POS", tools::cut_short(tools::build_atter({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), 24));
    const libtest::Outcome o = libtest::Disk::run([] { lnd_read_positions(); });
    EXPECT_EQ(o.code, -1);
}

// The expected numbers follow from b, which is the base speed, or with the gear down 4/5 of it.
// The speed is b x (180 - glide) / 180 and the sink rate is twice what the glide took away. For
// base 100, glide 10 and no gear that is 94, and 2 x (100 - 94) = 12; with the gear down b is 80,
// the speed 75 and the sink rate 10. The divisions truncate, so a rewrite that rounds or reorders
// them changes the results.
TEST_F(LandingTest, SpeedFollowsGlideAndGear) {
    struct Case {
        int16_t base, glide;
        uint8_t gear;
        int32_t speed, sink;
    } cases[] = {
        {100, 10, 0, 94, 12},  // 100 x 170 / 180 = 94.4
        {100, 10, 1, 75, 10},  // b = 80
        {100, 0, 0, 100, 0},
        {100, 0, 1, 80, 0},
        {99, 12, 1, 73, 12},     // b = 396 / 5 = 79, 79 x 168 / 180 = 73.7
        {-50, 10, 0, -47, -6},   // truncated toward zero
        {10000, 2, 1, -5050, -114},  // b x 4 wraps in 16 bits: -25536 / 5 = -5107
    };
    for (const Case& c : cases) {
        lnd_reset_state();
        landing_state.base_speed = c.base;
        landing_state.glide = c.glide;
        landing_state.gear_down = c.gear;
        lnd_update_speed();
        EXPECT_EQ(landing_state.speed, c.speed) << c.base << " " << c.glide;
        EXPECT_EQ(landing_state.sink_rate, c.sink) << c.base << " " << c.glide;
    }
}

// A frame moves s = speed / 16 along the table's direction: s x COS200 goes to z and s x SIN200 to
// x, both divided by 200 with the remainder kept for the next frame. Heading 315 uses entry 157,
// which is 138 and -143. With s = -10 the z sums are -1380, then -1560 and -1540 with the
// remainders in, giving -6, -7, -7; x gets 7 from 1430, 1460 and 1490.
TEST_F(LandingTest, MotionFollowsTheHeadingAndCarriesRemainders) {
    struct Case {
        int16_t heading;
        int32_t speed;
        std::vector<int32_t> dz, dx;  // per frame
    } cases[] = {
        {0, 416, {26, 26, 26}, {0, 0, 0}},
        {0, 15, {0, 0, 0}, {0, 0, 0}},
        {2, 416, {25, 26, 26}, {0, 1, 1}},  // 26 x 199 = 5174: 25 r 174, then 5348: 26 r 148
        {90, 416, {0, 0, 0}, {25, 26, 26}},  // SIN200[45] is 199
        {180, 416, {-25, -26, -26}, {0, 0, 0}},
        {315, -160, {-6, -7, -7}, {7, 7, 7}},  // s = -10
    };
    for (const Case& c : cases) {
        // The reset clears the remainders of the case before, which would otherwise shift a step
        // by one unit. At speed 15 no remainder builds up at all, because s is already 0 after the
        // division by 16.
        lnd_reset_state();
        viewer_at(1000, -500, -2000);
        landing_state.heading = c.heading;
        landing_state.speed = c.speed;
        for (size_t f = 0; f < c.dz.size(); ++f) {
            const int32_t x = vx(), z = vz();
            lnd_move_viewer();
            EXPECT_EQ(vz() - z, c.dz[f]) << c.heading << " frame " << f;
            EXPECT_EQ(vx() - x, c.dx[f]) << c.heading << " frame " << f;
            EXPECT_EQ(vy(), -500);
        }
        mem_free(landing_state.viewer);
        landing_state.viewer = nullptr;
    }
}

// The division truncates toward zero and the remainder keeps the sign of the sum. A division that
// rounds down would give -1 with remainder 1 on the first frame already, and the viewer would move
// one frame early.
TEST_F(LandingTest, MotionRemaindersKeepTheSignOfTheSum) {
    viewer_at(0, 0, 0);
    landing_state.heading = 180;  // COS200[90] = -199
    landing_state.speed = 16;     // s = 1
    lnd_move_viewer();
    EXPECT_EQ(vz(), 0);
    EXPECT_EQ(landing_state.frac_z, -199);
    lnd_move_viewer();  // -398: -1 r -198
    EXPECT_EQ(vz(), -1);
    EXPECT_EQ(landing_state.frac_z, -198);
}

TEST_F(LandingTest, MotionWrapsAtThe32BitEdge) {
    viewer_at(0, 0, INT32_MAX - 10);
    landing_state.heading = 0;
    landing_state.speed = 416;
    lnd_move_viewer();
    // The step is 26 x 200 / 200 = 26, which takes the position 16 past INT32_MAX. It has to wrap
    // round to the negative end, where the first step past the edge lands on INT32_MIN itself,
    // hence 15.
    EXPECT_EQ(vz(), INT32_MIN + 15);
}

// The brake takes a third of the start speed off per frame, rounded down. From 100 that is 33, so
// 67, 34 and 1, and the last 1 is below a third and drops to 0 in a fourth frame. From 99 it comes
// out even after three: 33 is not below 33, so it is subtracted once more. Heights are negative
// upwards, and 59 units up is the highest at which these cases brake.
TEST_F(LandingTest, BrakingStopsInThreeOrFourFramesOnlyNearTheGround) {
    struct Case {
        int16_t start;
        int32_t y;
        uint8_t brake;
        std::vector<int16_t> base;  // after each frame
    } cases[] = {
        {100, -10, 1, {67, 34, 1, 0, 0}},
        {99, -59, 1, {66, 33, 0, 0}},
        {100, -60, 1, {100, 100}},  // 60 units up: too high
        {100, -10, 0, {100, 100}},  // no brake
    };
    for (const Case& c : cases) {
        lnd_reset_state();
        viewer_at(0, c.y, 0);
        landing_state.start_speed = c.start;
        landing_state.base_speed = c.start;
        landing_state.brake_on = c.brake;
        for (size_t f = 0; f < c.base.size(); ++f) {
            lnd_brake_step();
            EXPECT_EQ(landing_state.base_speed, c.base[f]) << c.start << " " << c.y << " frame " << f;
        }
        mem_free(landing_state.viewer);
        landing_state.viewer = nullptr;
    }
    // Below a third of the start speed the base speed drops to 0 at once,
    // brake or not.
    lnd_reset_state();
    viewer_at(0, -1000, 0);
    landing_state.start_speed = 100;
    // 32 is just below 100 / 3 = 33. The viewer is 1000 units up with the brake off, so neither of
    // the two braking conditions can be the cause of the stop.
    landing_state.base_speed = 32;
    lnd_brake_step();
    EXPECT_EQ(landing_state.base_speed, 0);
}

// height16 counts sixteenths of a unit, negative above the ground, and y is height16 / 16
// truncated toward zero. So the start of -48 stands for the viewer's -3. Only y may change here; x
// and z belong to lnd_move_viewer.
TEST_F(LandingTest, DescentNeverPassesTheGroundOnceLanded) {
    viewer_at(5, -3, 7);
    landing_state.height16 = -48;
    landing_state.sink_rate = 20;
    lnd_descent_step();  // -28: y = -1 (toward zero)
    EXPECT_EQ(landing_state.height16, -28);
    EXPECT_EQ(vy(), -1);
    EXPECT_EQ(vx(), 5);
    EXPECT_EQ(vz(), 7);
    landing_state.landed = 1;
    lnd_descent_step();  // -8: still at or above 0
    EXPECT_EQ(landing_state.height16, -8);
    lnd_descent_step();  // would be 12: skipped
    EXPECT_EQ(landing_state.height16, -8);
    EXPECT_EQ(vy(), 0);
    landing_state.landed = 0;
    lnd_descent_step();  // not landed: through the plane
    EXPECT_EQ(landing_state.height16, 12);
    // 12 / 16 truncates to 0, so y alone cannot show that the plane was passed. height16 does,
    // which is why both are checked.
    EXPECT_EQ(vy(), 0);
    landing_state.height16 = INT32_MAX;
    landing_state.sink_rate = 16;
    lnd_descent_step();
    EXPECT_EQ(landing_state.height16, INT32_MIN + 15);
}

// A world of two boxes, the runway second, far out on every axis.
tools::Bytes two_box_world() {
    // The second instance, index 1, is the one the tests name as the runway. Its 70000 and -90000
    // do not fit in 16 bits, so code that cuts a world position down to a short gives visibly
    // wrong distances.
    tools::Model3DFile box;
    tools::add_box(box, {0, 0, 0}, {10, 2, 10}, 5);
    box.radius = 15;
    tools::World3DFile w;
    w.names = {"PISTE.3D"};
    tools::World3DInstance in;
    in.kind = POSE_FULL;
    in.x = 100;
    w.instances.push_back(in);
    in.x = 70000;
    in.y = 20;
    in.z = -90000;
    w.instances.push_back(in);
    return tools::build_world3d(w);
}

// The start is the runway object's position plus the three offsets of the state, with a further
// 500 to 999 along x that depends on the random seed. The height is also set up in sixteenths: 20
// - 400 = -380 units give -380 x 16.
TEST_F(LandingTest, TheFlightStartsOffTheRunwayObject) {
    tools::Model3DFile box;
    tools::add_box(box, {0, 0, 0}, {10, 2, 10}, 5);
    // The world refers to the model by this name, so both files are put on the disk before the
    // flight starts.
    disk->put("PISTE.3D", tools::build_model3d(box));
    disk->put("ATTER.3DW", two_box_world());
    for (uint16_t seed : {1, 2, 3, 77}) {
        lnd_reset_state();
        landing_state.runway_object = 1;
        landing_state.start_offset[0] = -3000;
        landing_state.start_offset[1] = -400;
        landing_state.start_offset[2] = 5000;
        sys_random_seed(seed);
        ASSERT_FALSE(libtest::Disk::run([] { lnd_start_flight(); }).fatal());
        // What is left of x after the runway and its offset are taken away is the random part,
        // tested as a range so that it holds for any of the seeds.
        const int32_t r = vx() - (70000 - 3000);
        EXPECT_GE(r, 500) << seed;
        EXPECT_LE(r, 999) << seed;
        EXPECT_EQ(vy(), 20 - 400);
        EXPECT_EQ(vz(), -90000 + 5000);
        EXPECT_EQ(landing_state.height16, -380 * 16);
        EXPECT_EQ(landing_state.viewer->kind, POSE_FULL);
        EXPECT_EQ(landing_state.viewer->angle[1], 315);
        EXPECT_EQ(landing_state.viewer->angle[0] | landing_state.viewer->angle[2], 0);
        r3d_free_world(landing_state.world);
        landing_state.world = nullptr;
        mem_free(landing_state.viewer);
        landing_state.viewer = nullptr;
    }
    // The world has two instances, so 2 is the first index past the end, with -1 and 300 as a
    // negative and a far one. The error names ATTER.POS because the index comes from that file.
    for (int16_t outside : {2, -1, 300}) {
        lnd_reset_state();
        landing_state.runway_object = outside;
        const libtest::Outcome o = libtest::Disk::run([] { lnd_start_flight(); });
        EXPECT_EQ(o.code, -1) << outside;
        EXPECT_NE(o.text.find("ATTER.POS"), std::string::npos) << o.text;
        // The fatal error may come after the world was loaded, so whatever was stored is released
        // here before the next index is tried.
        if (landing_state.world) r3d_free_world(landing_state.world);
        landing_state.world = nullptr;
    }
}

// The surface has the size of the view above the panel, 320 x 146, so its centre is column 160 and
// row 73. The position checks below are counted from there.
class GroundDotsTest : public LandingTest {
protected:
    void SetUp() override {
        LandingTest::SetUp();
        surface = memory(320, 146, 0);
        lib_config.display_type = 19;
    }
    void TearDown() override {
        gx_free_surface(surface);
        LandingTest::TearDown();
    }
    // The surface is cleared to 0 before the dots are drawn, and lit() counts what is no longer 0.
    // A dot in colour 0 would therefore not be counted. The viewer is made once and then moved, so
    // one test can draw from several places.
    void draw(int32_t x, int32_t y, int32_t z, int16_t d = 16, int16_t shift = 0) {
        memset(surface->pixels, 0, 320 * 146);
        if (!landing_state.viewer) viewer_at(x, y, z);
        r3d_set_pose_position(landing_state.viewer, x, y, z);
        lnd_draw_ground_dots(surface, landing_state.viewer, d, shift);
    }
    int lit() const { return 320 * 146 - int(count(surface, 0)); }
    GxSurface* surface = nullptr;
};

TEST_F(GroundDotsTest, StyleStoresItsLimitsAboveSixteen) {
    // The last two arguments are kept with 16 added, 5 as 21 and 7 as 23, so they can be compared
    // with depth colours, which start at 16.
    lnd_set_ground_style(30000, 12, 9, 8, 1, 5, 7);
    EXPECT_EQ(ground_style.range, 30000);
    EXPECT_EQ(ground_style.spacing_shift, 12);
    EXPECT_EQ(ground_style.blend_colour, 9);
    EXPECT_EQ(ground_style.dot_colour, 8);
    EXPECT_EQ(ground_style.depth_shift, 1);
    EXPECT_EQ(ground_style.near_limit, 21);
    EXPECT_EQ(ground_style.mid_limit, 23);
}

TEST_F(GroundDotsTest, WithoutDepthEveryVisibleDotIsACrossAndNothingBehind) {
    // Spacing 16, one point each way: only the row ahead (z 16) is seen;
    // the row at z 0 and the one behind draw nothing.
    lnd_set_ground_style(32, 4, 0, 8, 0, 5, 5);
    draw(0, -5, 0);
    // Three dots of five pixels each. With z and d both 16 a world unit is one pixel: the dots 16
    // apart fall on columns 144, 160 and 176, and the 5 units of height put them on row 73 + 5 =
    // 78.
    EXPECT_EQ(lit(), 15);
    for (int x : {144, 160, 176}) {
        EXPECT_EQ(at(surface, x, 78), 8) << x;
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) EXPECT_EQ(at(surface, x + dx, 78 + dy), 8) << x;
    }
    EXPECT_EQ(at(surface, 160, 73), 0);
    // The grid stays in the world: a step of 3 along x slides the dots,
    // a whole spacing brings the same picture back.
    draw(3, -5, 0);
    EXPECT_EQ(at(surface, 157, 78), 8);
    EXPECT_EQ(at(surface, 160, 78), 0);
    draw(16, -5, 0);
    EXPECT_EQ(at(surface, 160, 78), 8);
    EXPECT_EQ(lit(), 15);
    // The centre row moves by shift / 128 of half the height.
    draw(0, -5, 0, 16, 64);
    EXPECT_EQ(at(surface, 160, 78 + 36), 8);
}

// The distance is the sum of the three axis distances, and the expected colours are 16 plus a
// quarter of it. At height 2 the middle dot has 18, so 16 + 4 = 20, and the side dots have 34, so
// 24. Colour 20 is below the near limit of 21 and gives a cross; at height 4 the distance 20 gives
// 21, which no longer is. Seven lit pixels are one cross and two single dots.
TEST_F(GroundDotsTest, DepthColoursAndCrossesOnlyNearby) {
    lnd_set_ground_style(32, 4, 0, 8, 1, 5, 5);
    struct Case {
        int32_t y;
        int lit;
        uint8_t centre, side;  // colours at the middle dot and its right neighbour
    } cases[] = {
        {-2, 7, 20, 24},  // 0 + 2 + 16 = 18 below 20: a cross; the sides 34: one pixel
        {-4, 3, 21, 25},  // 20: one pixel
    };
    for (const Case& c : cases) {
        draw(0, c.y, 0);
        const int row = 73 + int(-c.y);
        EXPECT_EQ(lit(), c.lit) << c.y;
        EXPECT_EQ(at(surface, 160, row), c.centre) << c.y;
        EXPECT_EQ(at(surface, 176, row), c.side) << c.y;
    }
    // Off 256 colours the dots take the style's colour.
    lib_config.display_type = 13;
    draw(0, -2, 0);
    EXPECT_EQ(at(surface, 160, 75), 8);
    EXPECT_EQ(at(surface, 176, 75), 8);
    // Still seven pixels: leaving the 256 colours changes the colour of the dots but not the
    // choice between cross and single pixel.
    EXPECT_EQ(lit(), 7);
}

TEST_F(GroundDotsTest, TheRightEdgeClipsACrossAndDropsADotPastIt) {
    lnd_set_ground_style(320, 4, 0, 8, 0, 5, 5);  // ten points each way
    draw(1, -5, 0);  // x of the last column 159: it lands on 319
    EXPECT_EQ(at(surface, 319, 78), 8);
    EXPECT_EQ(at(surface, 318, 78), 8);
    EXPECT_EQ(at(surface, 319, 77), 8);
    // The rows lie one behind the other in memory, so an arm written one past column 319 of row 78
    // would show up in column 0 of row 79.
    EXPECT_EQ(at(surface, 0, 79), 0);  // the right arm does not wrap
    draw(0, -5, 0);  // 160: lands on 320
    // A dot whose centre is past the edge is dropped whole. Its left arm would still fall on
    // column 319, but it is not drawn.
    EXPECT_EQ(at(surface, 319, 78), 0);
}

// The touchdown holds from 60 down to 15 units up, with the gear down, less than 60 units to
// either side of the runway and less than 150 along it. Higher than that, the flight goes on and
// just the brake is released. In the window and the box, finished is set once the base speed is 0;
// outside the box, too low or with the gear up, it is set at once and landed is cleared. So
// finished with landed is a success, and finished without it a failure.
TEST_F(LandingTest, TouchdownHoldsOnlyInTheWindowAndTheBox) {
    tools::Model3DFile box;
    tools::add_box(box, {0, 0, 0}, {10, 2, 10}, 5);
    disk->put("PISTE.3D", tools::build_model3d(box));
    disk->put("ATTER.3DW", two_box_world());
    struct Case {
        const char* name;
        int32_t dx, h, dz;
        uint8_t gear;
        int16_t base;
        uint8_t landed, finished, brake;  // after the test, the brake on before it
    } cases[] = {
        {"high: brake released, the rest kept", 0, -61, 0, 1, 50, 1, 0, 0},
        {"in the window, rolling", 0, -60, 0, 1, 50, 1, 0, 1},
        {"stopped at the box's corner", 59, -15, 149, 1, 0, 1, 1, 1},
        {"stopped, other corner", -59, -30, -149, 1, 0, 1, 1, 1},
        {"100 beside the centre line", 100, -20, 0, 1, 0, 0, 1, 1},
        {"60 beside", -60, -20, 0, 1, 0, 0, 1, 1},
        {"rolled 150 past", 0, -20, 150, 1, 50, 0, 1, 1},
        {"gear up", 0, -20, 0, 0, 0, 0, 1, 1},
        {"too low", 0, -14, 0, 1, 0, 0, 1, 1},
        {"through the ground", 0, 5, 0, 1, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        lnd_reset_state();
        landing_state.runway_object = 1;
        ASSERT_FALSE(libtest::Disk::run([] { landing_state.world = r3d_load_world("ATTER.3DW", 0); }).fatal());
        viewer_at(70000 + c.dx, 20 + c.h, -90000 + c.dz);
        landing_state.gear_down = c.gear;
        landing_state.base_speed = c.base;
        landing_state.brake_on = 1;
        // Starting from 1 shows the two outcomes apart: above the window the value is kept, while
        // a failed touchdown has to clear it.
        landing_state.landed = 1;  // a landing that held before
        lnd_touchdown_test();
        EXPECT_EQ(landing_state.landed, c.landed) << c.name;
        EXPECT_EQ(landing_state.finished, c.finished) << c.name;
        EXPECT_EQ(landing_state.brake_on, c.brake) << c.name;
        r3d_free_world(landing_state.world);
        landing_state.world = nullptr;
        mem_free(landing_state.viewer);
        landing_state.viewer = nullptr;
    }
}

// Satellites and modules from the hold go onto the used list in hold order, leaving out what is
// listed already, while the spare part and the experiment simply vanish with the hold. The crew,
// the three supplies and 10000 of the capital are lost as well. From 5 items with one already
// listed the count thus goes from 1 to 3.
TEST_F(LandingTest, AFailureDestroysTheHoldsSatellitesAndModules) {
    PimState& p = pim_state;
    const CargoSlot sat = item_code(ITEM_SATELLITE, 3), module = item_code(ITEM_MODULE, 1);
    const CargoSlot spare = item_code(ITEM_SPARE_PART, 0), experiment = item_code(ITEM_EXPERIMENT, 2);
    const CargoSlot sat2 = item_code(ITEM_SATELLITE, 4);
    p.hold_count = 5;
    p.hold_items[0] = sat;
    p.hold_items[1] = spare;
    p.hold_items[2] = module;
    p.hold_items[3] = experiment;
    p.hold_items[4] = sat2;
    p.used_count = 1;
    p.used_items[0] = sat;  // already listed: not again
    p.crew_count = 2;
    p.crew_items[0] = 1;
    p.crew_items[1] = 2;
    p.capital = 10000;
    p.approach_energy = p.orbit_energy = p.life_support = 9;
    lnd_failure_losses();
    EXPECT_EQ(p.used_count, 3);
    EXPECT_EQ(p.used_items[0], sat);
    EXPECT_EQ(p.used_items[1], module);
    EXPECT_EQ(p.used_items[2], sat2);
    EXPECT_EQ(p.hold_count, 0);
    EXPECT_EQ(p.crew_count, 0);
    EXPECT_EQ(p.crew_items[0], -1);
    EXPECT_EQ(p.crew_items[1], -1);
    EXPECT_EQ(p.capital, 0);
    EXPECT_EQ(p.approach_energy | p.orbit_energy | p.life_support, 0);

    // Room for one more only: the list stops at 128.
    p.hold_count = 2;
    // The first call emptied the hold, so it is filled again. Both items qualify, but with 127
    // entries taken the satellite gets the last place and the module is dropped without an error.
    p.hold_items[0] = sat;
    p.hold_items[1] = module;
    p.used_count = 127;
    // The filler numbers run from 100 to 199, so none of them equals satellite 3. Otherwise that
    // one would be skipped as already listed and the last place would go to the module.
    for (int i = 0; i < 127; ++i) p.used_items[i] = item_code(ITEM_SATELLITE, int16_t(100 + i % 100));
    p.capital = 9999;
    lnd_failure_losses();
    EXPECT_EQ(p.used_count, 128);
    EXPECT_EQ(p.used_items[127], sat);
    // The loss is not cut off at 0. The capital must be able to go negative, since a value below 0
    // is what ends the game.
    EXPECT_EQ(p.capital, -1);
}

// Ground is drawn in 3 and sky in 4 on a surface cleared to 0, so a count of 0 for colour 0 proves
// that the horizon painted the whole surface with no gap along the line.
class HorizonTest : public GroundDotsTest {
protected:
    void horizon(int16_t roll, int16_t pitch = 0) {
        memset(surface->pixels, 0, 320 * 146);
        // A new pose is made for each picture, so roll and pitch start from 0 and do not add to
        // those of the picture before.
        if (landing_state.viewer) mem_free(landing_state.viewer);
        landing_state.viewer = r3d_new_pose_at(POSE_FULL, 0, -100, 0);
        if (roll) r3d_set_pose_angle(2, roll, landing_state.viewer);
        if (pitch) r3d_set_pose_angle(0, pitch, landing_state.viewer);
        lnd_draw_horizon(landing_state.viewer, surface, 256, 3, 4, 0);
    }
    // The search goes from the top, so the result is the split row only where the sky is above. A
    // column with ground at its top gives 0, and one that is all sky gives 146.
    int column_split(int x) const {  // the first ground row of the column
        for (int y = 0; y < 146; ++y)
            if (at(surface, x, y) == 3) return y;
        return 146;
    }
};

TEST_F(HorizonTest, ALevelCameraSplitsAtTheCentreRow) {
    horizon(0);
    EXPECT_EQ(count(surface, 0), 0);
    for (int x : {0, 160, 319}) {
        // Rows 72 and 74 are tested and row 73, the centre row itself, is left open, so the test
        // does not fix which colour the line has.
        EXPECT_EQ(at(surface, x, 72), 4) << x;
        EXPECT_EQ(at(surface, x, 74), 3) << x;
        EXPECT_EQ(at(surface, x, 0), 4) << x;
        EXPECT_EQ(at(surface, x, 145), 3) << x;
    }
}

TEST_F(HorizonTest, UpsideDownSwapsTheColours) {
    horizon(180);
    EXPECT_EQ(count(surface, 0), 0);
    for (int x : {0, 160, 319}) {
        EXPECT_EQ(at(surface, x, 71), 3) << x;
        EXPECT_EQ(at(surface, x, 75), 4) << x;
    }
}

TEST_F(HorizonTest, ARolledCameraTiltsTheLine) {
    horizon(20);
    EXPECT_EQ(count(surface, 0), 0);
    const int left = column_split(10), mid = column_split(160), right = column_split(310);
    EXPECT_NEAR(mid, 73, 2);
    // tan 20 degrees over 150 columns: about 55 rows each way.
    EXPECT_NEAR(std::abs(left - mid), 55, 4);
    EXPECT_NEAR(std::abs(right - mid), 55, 4);
    // One end has to be above the middle and the other below it. Which one it is stays open, so
    // the test does not depend on the sign of the roll.
    EXPECT_NE(left < mid, right < mid);
    // Clipped: the far ends of the line fall off the surface.
    EXPECT_TRUE(column_split(0) == 146 || column_split(0) <= 17 || column_split(319) == 146 || column_split(319) <= 17);
}

TEST_F(HorizonTest, LookingStraightUpOrDownFillsWithOneColour) {
    horizon(0, 90);  // pitch up: both far points level with each other, above
    EXPECT_EQ(count(surface, 4), 320 * 146);
    horizon(0, -90);
    EXPECT_EQ(count(surface, 3), 320 * 146);
}

// Whether every column holds one colour, and the first column whose top
// is ground (-1 for none).
struct Columns {
    bool vertical;
    int first_ground;
};

TEST_F(HorizonTest, FarPointsOver4000ApartTakeTheVerticalSplit) {
    // The separation of the far points grows in proportion to d, roughly 0.35 x d at this roll, so
    // the limit of 4000 is reached at a d of about 11000. The two values used lie well to either
    // side of it.
    auto columns = [&](int16_t d) {
        if (landing_state.viewer) mem_free(landing_state.viewer);
        landing_state.viewer = r3d_new_pose_at(POSE_FULL, 0, -100, 0);
        r3d_set_pose_angle(2, 20, landing_state.viewer);
        memset(surface->pixels, 0, 320 * 146);
        lnd_draw_horizon(landing_state.viewer, surface, d, 3, 4, 0);
        Columns c{true, -1};
        for (int x = 0; x < 320; ++x) {
            // A column counts as uniform when all its pixels match its top one; a single mismatch
            // anywhere clears the flag for the whole picture.
            for (int y = 1; y < 146; ++y) c.vertical = c.vertical && at(surface, x, y) == at(surface, x, 0);
            if (c.first_ground < 0 && at(surface, x, 0) == 3) c.first_ground = x;
        }
        return c;
    };
    // Rolled 20 degrees: at d 8000 the far points lie some 2800 apart and
    // the line is tilted; at 30000, some 10600 apart, the split is a
    // column near the centre with the ground right of it.
    EXPECT_FALSE(columns(8000).vertical);
    const Columns far = columns(30000);
    EXPECT_TRUE(far.vertical);
    EXPECT_NEAR(far.first_ground, 156, 4);
    EXPECT_EQ(count(surface, 0), 0);
}

TEST_F(HorizonTest, ASplitColumnOffTheSurfaceFillsItWithOneSide) {
    // Every d here is above the point where the vertical split takes over, so the result is a
    // column and not a tilted line. From d 15000 to 20000 the column moves by 27 or 28. Another
    // 10000 would put it at about 322 or -6, both off the surface, which is why the cases at 30000
    // expect one colour.
    struct Case {
        int16_t pitch, d;
        int first_ground;  // the split column, ground right of it; -1: all sky, 0: all ground
    } cases[] = {
        // Nose a degree up: the column moves right as d grows, and once
        // past the right edge (X0 < X1) the surface is sky.
        {1, 15000, 241}, {1, 20000, 268}, {1, 30000, -1},
        // Nose a degree down: it moves left, and left of the surface the rule
        // is the reverse: ground.
        {-1, 15000, 78}, {-1, 20000, 50}, {-1, 30000, 0},
    };
    for (const Case& c : cases) {
        if (landing_state.viewer) mem_free(landing_state.viewer);
        landing_state.viewer = r3d_new_pose_at(POSE_FULL, 0, -100, 0);
        r3d_set_pose_angle(2, 20, landing_state.viewer);
        r3d_set_pose_angle(0, c.pitch, landing_state.viewer);
        memset(surface->pixels, 0, 320 * 146);
        lnd_draw_horizon(landing_state.viewer, surface, c.d, 3, 4, 0);
        EXPECT_EQ(count(surface, 0), 0);
        if (c.first_ground == -1) {
            EXPECT_EQ(count(surface, 4), 320 * 146) << c.pitch << " " << c.d;
        } else if (c.first_ground == 0) {
            EXPECT_EQ(count(surface, 3), 320 * 146) << c.pitch << " " << c.d;
        } else {
            // The top, centre and bottom rows must split at the same column, which shows that the
            // line is vertical and exact to the pixel.
            for (int y : {0, 73, 145}) {
                EXPECT_EQ(at(surface, c.first_ground - 1, y), 4) << c.pitch << " " << c.d;
                EXPECT_EQ(at(surface, c.first_ground, y), 3) << c.pitch << " " << c.d;
                EXPECT_EQ(at(surface, 319, y), 3) << c.pitch << " " << c.d;
            }
        }
    }
}

// The mouse rests at 100, 100, and the distance from there is the motion. Both axes must have
// moved, then the larger one picks the key: 120, 101 is 20 right and 1 down, so Right. A single
// button is taken before the motion, as the cases with 120, 101 show, while both together fall
// back to the motion.
TEST(LandingMouse, GivesAKeyOnlyForADiagonalMotion) {
    struct Case {
        int16_t x, y, buttons, key;
    } cases[] = {
        {120, 100, 0, 0},  // straight right
        {100, 80, 0, 0},   // straight up
        {100, 100, 0, 0},
        {120, 101, 0, LND_KEY_RIGHT},
        {80, 99, 0, LND_KEY_LEFT},
        {101, 120, 0, LND_KEY_DOWN},
        {99, 80, 0, LND_KEY_UP},
        {110, 110, 0, LND_KEY_DOWN},  // a tie is vertical
        {90, 90, 0, LND_KEY_UP},
        {120, 101, 1, LND_KEY_ENTER},
        {120, 101, 2, LND_KEY_SPACE},
        {120, 101, 3, LND_KEY_RIGHT},  // both buttons: not a button
    };
    for (const Case& c : cases) EXPECT_EQ(lnd_mouse_key(c.x, c.y, c.buttons), c.key) << c.x << "," << c.y << " " << c.buttons;
}

// The tests write into the keyboard table and call lnd_controls once per frame, then read the
// state and the screen. The viewer starts 1000 units up, well clear of the heights where the flare
// or the steering stop sets in, and the input device 0 keeps the mouse out until a test asks for
// it.
class LandingControlsTest : public LandingTest {
protected:
    void SetUp() override {
        LandingTest::SetUp();
        lib_config.input_device = 0;
        // Each column of the panel its own colour, so a copy shows where it came from.
        landing_state.panel_picture = memory(320, 100, 0);
        // The colour is the column modulo 256, so column 261 shows as 5. All rows are alike, so a
        // copied pixel tells its source column but not its source row.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x) landing_state.panel_picture->pixels[y * 320 + x] = uint8_t(x);
        viewer_at(0, -1000, 0);
        landing_state.start_speed = landing_state.base_speed = 100;
    }
    void TearDown() override {
        // The keyboard table is global, so a key left down would be seen by the next test. The
        // cast is there because memset does not take volatile storage.
        memset(const_cast<uint8_t*>(kbd_keys), 0, 128);
        ui_clear_save_slots();
        gx_free_surface(landing_state.panel_picture);
        landing_state.panel_picture = nullptr;
        LandingTest::TearDown();
    }
    // One frame of controls with key held (0: none).
    static void frame(int16_t key) {
        // All keys are let go first, so a frame sees at most the one key given and nothing is
        // still held from the frame before.
        memset(const_cast<uint8_t*>(kbd_keys), 0, 128);
        if (key) kbd_keys[key] = 0xFF;
        lnd_controls();
    }
    static std::vector<int16_t> headings(int16_t key, int n) {
        std::vector<int16_t> v;
        for (int i = 0; i < n; ++i) {
            frame(key);
            v.push_back(landing_state.heading);
        }
        return v;
    }
};

// The sign of the bank gives the direction, and its size does not matter: 1 and 20 turn alike. A
// turn that would land on 90, 180 or 270 goes one degree further, so 88 runs 89, 91, 92. Heading 0
// is not skipped, and the count wraps there both ways.
TEST_F(LandingControlsTest, TurnsADegreeAFrameSkippingTheQuarters) {
    struct Case {
        int16_t heading, bank;
        std::vector<int16_t> want;
    } cases[] = {
        {88, 1, {89, 91, 92}},
        {88, 20, {89, 91, 92}},
        {182, -1, {181, 179, 178}},
        {268, 5, {269, 271, 272}},
        {1, -1, {0, 359, 358}},
        {359, 2, {0, 1, 2}},
        {0, 0, {0, 0, 0}},  // level wings hold the heading, 0 too
    };
    for (const Case& c : cases) {
        landing_state.heading = c.heading;
        landing_state.bank = c.bank;
        // Three frames from a count of 0 stay below the eleventh, where the idle levelling would
        // start to take the bank away.
        landing_state.idle_frames = 0;
        // The viewer is not reset between the cases, so its yaw is taken here and the turn is
        // measured as a difference.
        const int16_t yaw = landing_state.viewer->angle[1];
        EXPECT_EQ(headings(0, 3), c.want) << c.heading << " bank " << c.bank;
        // The viewer turned with the heading, the skipped quarter included.
        const int16_t turned = int16_t(((c.want[2] - c.heading) % 360 + 540) % 360 - 180);
        // Both differences are brought into -180 to 179 before they are compared. From 1 to 358 is
        // 357, and (357 + 540) % 360 - 180 gives -3, the short way round.
        EXPECT_EQ(int16_t(((landing_state.viewer->angle[1] - yaw) % 360 + 540) % 360 - 180), turned) << c.heading;
    }
}

TEST_F(LandingControlsTest, BanksUpToTwentyEachWay) {
    landing_state.bank = 18;
    frame(LND_KEY_RIGHT);
    frame(LND_KEY_RIGHT);
    frame(LND_KEY_RIGHT);
    EXPECT_EQ(landing_state.bank, 20);
    // The bank went from 18 to 20 in two frames and the third key was dropped. The viewer has to
    // stop as well: an angle of 3 would mean that it rolled on past the limit.
    EXPECT_EQ(landing_state.viewer->angle[2], 2);
    landing_state.bank = -19;
    frame(LND_KEY_LEFT);
    frame(LND_KEY_LEFT);
    EXPECT_EQ(landing_state.bank, -20);
}

TEST_F(LandingControlsTest, GlideAndPitchSteps) {
    // Glide 2: Down is dropped.
    landing_state.glide = 2;
    frame(LND_KEY_DOWN);
    EXPECT_EQ(landing_state.glide, 2);
    EXPECT_EQ(landing_state.pitch_steps, 0);
    EXPECT_EQ(landing_state.viewer->angle[0], 0);
    EXPECT_EQ(landing_state.stick_shown, 0);
    // Up from 8 raises the glide, not the nose; Down from 9 lowers the nose.
    landing_state.glide = 4;
    landing_state.pitch_steps = 8;
    frame(LND_KEY_UP);
    EXPECT_EQ(landing_state.pitch_steps, 9);
    EXPECT_EQ(landing_state.glide, 6);
    EXPECT_EQ(landing_state.viewer->angle[0], 0);
    frame(LND_KEY_UP);  // at 9: nothing
    EXPECT_EQ(landing_state.pitch_steps, 9);
    EXPECT_EQ(landing_state.glide, 6);
    frame(LND_KEY_DOWN);
    EXPECT_EQ(landing_state.pitch_steps, 8);
    EXPECT_EQ(landing_state.glide, 4);
    EXPECT_EQ(landing_state.viewer->angle[0], 1);
    // The glide never passes 12.
    landing_state.glide = 12;
    landing_state.pitch_steps = 0;
    const int16_t nose = landing_state.viewer->angle[0];
    frame(LND_KEY_UP);
    EXPECT_EQ(landing_state.glide, 12);
    EXPECT_EQ(landing_state.pitch_steps, 1);
    EXPECT_NE(landing_state.viewer->angle[0], nose);  // the nose went down
}

// At 40 units up with a glide of 2 the program takes over. It brings the bank down by one a frame,
// with keys ignored, and only with level wings does it take the glide to 0, which counts as one
// step down and shows stick picture 2.
TEST_F(LandingControlsTest, FlareLevelsTheWingsFirst) {
    r3d_set_pose_position(landing_state.viewer, 0, -40, 0);
    landing_state.glide = 2;
    landing_state.bank = 2;
    frame(0);
    EXPECT_EQ(landing_state.bank, 1);
    EXPECT_EQ(landing_state.glide, 2);
    frame(LND_KEY_UP);
    EXPECT_EQ(landing_state.bank, 0);
    EXPECT_EQ(landing_state.glide, 2);
    frame(0);  // level: the flare takes the glide from 2 to 0 in one frame
    EXPECT_EQ(landing_state.glide, 0);
    EXPECT_EQ(landing_state.pitch_steps, -1);
    EXPECT_EQ(landing_state.stick_shown, 2);
    frame(LND_KEY_UP);  // at 0 an Up key is dropped
    EXPECT_EQ(landing_state.glide, 0);
    EXPECT_EQ(landing_state.pitch_steps, -1);
    EXPECT_EQ(landing_state.stick_shown, 0);
}

// After ten frames without a key the bank is still whole; from the eleventh on it loses one a
// frame, so 3 is level after the thirteenth. Banks of 4 and more are left alone, which lets a
// pilot hold a turn without a key.
TEST_F(LandingControlsTest, IdleLevellingFromTheEleventhFrame) {
    struct Case {
        int16_t bank;
        int16_t after10, after13;
    } cases[] = {{3, 3, 0}, {-2, -2, 0}, {1, 1, 0}, {4, 4, 4}, {-4, -4, -4}};
    for (const Case& c : cases) {
        landing_state.bank = c.bank;
        landing_state.idle_frames = 0;
        for (int i = 0; i < 10; ++i) frame(0);
        EXPECT_EQ(landing_state.bank, c.after10) << c.bank;
        for (int i = 0; i < 3; ++i) frame(0);
        EXPECT_EQ(landing_state.bank, c.after13) << c.bank;
    }
    // Level wings start the count again.
    landing_state.bank = 0;
    landing_state.idle_frames = 0;
    for (int i = 0; i < 11; ++i) frame(0);
    EXPECT_EQ(landing_state.idle_frames, 0);
    // A key starts the count again.
    landing_state.bank = 2;
    landing_state.idle_frames = 10;
    frame(LND_KEY_UP);
    EXPECT_EQ(landing_state.idle_frames, 0);
}

TEST_F(LandingControlsTest, NearTheGroundNothingSteers) {
    r3d_set_pose_position(landing_state.viewer, 0, -29, 0);
    // A glide of 0 is where the flare ends, so nothing but the keys could change pitch_steps in
    // this test.
    landing_state.glide = 0;
    for (int16_t key : {LND_KEY_RIGHT, LND_KEY_LEFT, LND_KEY_UP, LND_KEY_DOWN, LND_KEY_ENTER}) frame(key);
    landing_state.bank = 3;  // no turn either
    frame(0);
    EXPECT_EQ(landing_state.heading, 315);
    EXPECT_EQ(landing_state.pitch_steps, 0);
    EXPECT_EQ(landing_state.gear_down, 0);
    EXPECT_EQ(landing_state.viewer->angle[0] | landing_state.viewer->angle[2], 0);
    // The brake still works.
    frame(LND_KEY_SPACE);
    EXPECT_EQ(landing_state.brake_on, 1);
}

// The colours give the source columns: the lower lamp at 30 shows 142, which is 112 further right
// on the panel picture, and the upper one at 30 shows 32, just 2 further right. For the stick,
// columns past 255 wrap, so 31 at screen column 175 is picture column 287.
TEST_F(LandingControlsTest, GearLampAndStickPictures) {
    frame(LND_KEY_ENTER);
    EXPECT_EQ(landing_state.gear_down, 1);
    EXPECT_EQ(at(gx_screen, 30, 180), 142);  // lower lamp
    EXPECT_EQ(at(gx_screen, 47, 199), 159);
    EXPECT_EQ(at(gx_screen, 30, 170), 32);  // upper lamp
    frame(LND_KEY_UP);
    EXPECT_EQ(landing_state.stick_shown, 1);
    EXPECT_EQ(at(gx_screen, 149, 157), 5);  // column 261 of the picture
    EXPECT_EQ(at(gx_screen, 175, 199), 31);  // its last rows clipped
    frame(LND_KEY_RIGHT);
    EXPECT_EQ(at(gx_screen, 144, 157), 160);
    frame(0);
    EXPECT_EQ(landing_state.stick_shown, 0);
    EXPECT_EQ(at(gx_screen, 149, 157), uint8_t(293));
}

TEST_F(LandingControlsTest, SpaceHeldTogglesTheBrakeOnAlternateFrames) {
    // The pixel is kept from before the lamp was lit, so the later checks show that the panel
    // underneath was put back and not just painted over.
    const uint8_t under = at(gx_screen, 48, 170);
    std::vector<int> brake, lamp;
    for (int i = 0; i < 4; ++i) {
        frame(LND_KEY_SPACE);
        brake.push_back(landing_state.brake_on);
        lamp.push_back(landing_state.brake_lamp);
    }
    EXPECT_EQ(brake, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(lamp, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(at(gx_screen, 48, 170), under);  // the lamp's place restored
    // Released from outside (the touchdown test): the lamp goes off the next frame.
    frame(LND_KEY_SPACE);
    EXPECT_EQ(at(gx_screen, 48, 170), 32);
    // This does by hand what lnd_touchdown_test does above its window. It clears brake_on but not
    // brake_lamp, so the two differ until the next lnd_controls compares them and restores the
    // panel.
    landing_state.brake_on = 0;
    EXPECT_EQ(landing_state.brake_lamp, 1);
    frame(0);
    EXPECT_EQ(landing_state.brake_lamp, 0);
    EXPECT_EQ(at(gx_screen, 48, 170), under);
    // While braking there is no steering.
    frame(LND_KEY_SPACE);
    landing_state.bank = 0;
    memset(const_cast<uint8_t*>(kbd_keys), 0, 128);
    kbd_keys[LND_KEY_RIGHT] = 0xFF;
    lnd_controls();
    EXPECT_EQ(landing_state.bank, 0);
}

TEST_F(LandingControlsTest, TheMouseSteersWhenNoKeyIsHeld) {
    lib_config.input_device = 2;
    // The mouse is now 30 right and 1 down from its rest, which lnd_mouse_key turns into Right;
    // without the 1 it would be a straight motion and give no key.
    mou_set_range(130, 101);
    frame(0);
    EXPECT_EQ(landing_state.bank, 1);
    int16_t x, y, b;
    mou_read(&x, &y, &b);
    // lnd_controls has put the mouse back to its rest, so a motion counts for one frame and does
    // not go on steering.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    mou_set_range(130, 101);
    frame(LND_KEY_LEFT);  // the key wins
    // The bank was 1. Left from the keyboard takes it to 0, while the mouse's Right would have
    // made it 2.
    EXPECT_EQ(landing_state.bank, 0);
}

// The sum wraps at 360 and is shown with three digits: 315 + 90 = 405 reads 045, and 271 + 90 =
// 361 reads 001.
TEST_F(LandingControlsTest, HeadingReadoutIsTheHeadingPlusNinety) {
    struct Case {
        int16_t heading;
        uint8_t d0, d1, d2;  // digit n shows as colour 8n (its column of the panel)
    } cases[] = {{315, 0, 4, 5}, {359, 0, 8, 9}, {0, 0, 9, 0}, {271, 0, 0, 1}, {89, 1, 7, 9}};
    for (const Case& c : cases) {
        landing_state.heading = c.heading;
        lnd_draw_instruments();
        EXPECT_EQ(at(gx_screen, 193, 158), 8 * c.d0) << c.heading;
        EXPECT_EQ(at(gx_screen, 200, 158), 8 * c.d1) << c.heading;
        EXPECT_EQ(at(gx_screen, 207, 158), 8 * c.d2) << c.heading;
        EXPECT_EQ(landing_state.shown_heading, c.heading);
    }
}

// One readout is drawn per frame, in the order of the places listed, and the eight frames go round
// twice to show that the turn starts again. Colour 250 marks a place as untouched, since no digit
// or sign is drawn in it.
TEST_F(LandingControlsTest, ReadoutsTakeTurnsSinkRateFirst) {
    landing_state.sink_rate = -123;
    landing_state.speed = 416;
    const std::pair<int, int> places[4] = {{74, 158}, {110, 158}, {110, 170}, {36, 158}};
    for (int f = 0; f < 8; ++f) {
        // Paint every place over; only the frame's readout redraws its own.
        for (const auto& [px, py] : places) gx_put_pixel(int16_t(px), int16_t(py), 250, gx_screen);
        lnd_draw_instruments();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(at(gx_screen, places[k].first, places[k].second) != 250, k == f % 4)
                << "frame " << f << " place " << k;
        if (f == 0) {
            EXPECT_EQ(at(gx_screen, 74, 158), 8);  // the minus sign
            EXPECT_EQ(at(gx_screen, 81, 158), 8);  // 1 2 3
            EXPECT_EQ(at(gx_screen, 88, 158), 16);
            EXPECT_EQ(at(gx_screen, 95, 158), 24);
        }
        if (f == 1) {
            EXPECT_EQ(at(gx_screen, 110, 158), 0);  // 0 4 1 6
            EXPECT_EQ(at(gx_screen, 117, 158), 32);
            EXPECT_EQ(at(gx_screen, 124, 158), 8);
            EXPECT_EQ(at(gx_screen, 131, 158), 48);
        }
    }
    landing_state.sink_rate = 5;
    // Eight frames have brought the turn back to the sink rate, so this ninth call draws it, now
    // with the plus sign from column 0.
    lnd_draw_instruments();
    EXPECT_EQ(at(gx_screen, 74, 158), 0);  // the plus sign
}

TEST_F(LandingControlsTest, TrackPlotPutsTheRunwayAt305And176) {
    landing_state.track_colour = 77;
    r3d_set_pose_position(landing_state.viewer, 0, -500, 0);
    lnd_draw_instruments();
    EXPECT_EQ(at(gx_screen, 305, 176), 77);
    // The plot swaps the axes: 380 units along z are 10 columns and 90 units along x are 2 rows,
    // so this position goes to 305 - 10 and 176 + 2.
    r3d_set_pose_position(landing_state.viewer, 90, -500, -380);  // b 2, a -10
    lnd_draw_instruments();
    EXPECT_EQ(at(gx_screen, 295, 178), 77);
    EXPECT_EQ(at(gx_screen, 305, 176), 77);  // never erased
    r3d_set_pose_position(landing_state.viewer, 0, -500, 38 * 11);  // a + 305 = 316: outside
    const uint8_t before = at(gx_screen, 316, 176);
    lnd_draw_instruments();
    EXPECT_EQ(at(gx_screen, 316, 176), before);
}

// The bank mark stands at 93 + bank and the pitch mark at 180 - pitch_steps, so 5 and 3 give
// column 98 and row 177.
TEST_F(LandingControlsTest, AttitudeMarksMoveWithBankAndPitch) {
    landing_state.bank = 5;
    landing_state.pitch_steps = 3;
    lnd_draw_instruments();
    EXPECT_EQ(at(gx_screen, 98, 196), 120);
    EXPECT_EQ(at(gx_screen, 93, 177), 120);
    // Keys cannot bank beyond 20, so the value is set directly. The mark's position is stored even
    // when it is off the scale, and the next frame's erasing starts from it.
    landing_state.bank = -30;  // 63: outside, nothing drawn; the old mark erased
    lnd_draw_instruments();
    EXPECT_EQ(at(gx_screen, 98, 196), 0);
    EXPECT_EQ(at(gx_screen, 99, 197), 0);
    EXPECT_EQ(landing_state.bank_mark_x, 63);
}

TEST_F(LandingControlsTest, TextGoesOntoWorkEightPixelsACharacter) {
    landing_state.work = memory(320, 200, 0);
    landing_state.text_font = panel_font;
    lnd_write_text("II", 10, 20);
    // The loops look for the leftmost lit column in each character's cell. The same letter is
    // written twice, so its offset within the cell is equal and the difference is the advance
    // alone. If nothing was drawn, first stays -1 and the check below fails.
    int first = -1, second = -1;
    for (int x = 10; x < 18 && first < 0; ++x)
        for (int y = 20; y < 30; ++y)
            if (at(landing_state.work, x, y) == 9) first = x;
    for (int x = 18; x < 26 && second < 0; ++x)
        for (int y = 20; y < 30; ++y)
            if (at(landing_state.work, x, y) == 9) second = x;
    EXPECT_GE(first, 10);
    EXPECT_EQ(second, first + 8);
    gx_free_surface(landing_state.work);
    landing_state.work = nullptr;
}

}  // namespace
