// The orbit screen: the clock by time speed with its orbit ticks, the
// speed buttons' bounds, the fuel estimate, the map's sprites and the
// selection's blink, the picking with its margin, ELL.DAT loaded and a short
// one refused, the return dialog, the firing sequence's refusal and its
// missed second burn, and the screen itself: the first entry's centring,
// the fire button without a target, the return refused for a heavy load.
#include "orv/play/tests/play_fixture.h"
#include "orvlib/memory.h"
#include "orvlib/timer.h"
#include "pc/bios/mouse.h"
#include "tools/orv/ell_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }

namespace {

using playtest::PlayFixture;

class Orbit : public PlayFixture {};

TEST_F(Orbit, TheClockTicksByTheTimeSpeed) {
    struct Case {
        int16_t speed;
        int passes;
        int32_t seconds;  // game seconds that passed
        int ticks;        // orbit ticks flagged
    } cases[] = {
        {0, 13, 13, 0},   {0, 14, 14, 1},   {0, 27, 27, 2},  {40, 41, 1, 0}, {40, 42, 2, 0},
        {40, 83, 3, 0},   {-10, 1, 10, 0},  {-10, 2, 20, 1}, {-10, 3, 30, 2}, {-50, 1, 50, 1},
        {-50, 2, 100, 2}, {-2, 4, 8, 0},    {-2, 5, 10, 1},  {-2, 8, 16, 1}, {-2, 9, 18, 2},
    };
    for (bool quiet : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (quiet ? "quiet " : "") << c.speed << " x " << c.passes);
            new_game(tools::pim_new_game());
            pim_state.time_speed = c.speed;
            pim_state.frame_countdown = 0;
            orbit_tick_acc = 0;
            orbit_tick = 0;
            const int32_t t0 = orb_elapsed_seconds();
            int ticks = 0;
            for (int i = 0; i < c.passes; ++i) {
                if (quiet)
                    orb_clock_tick_quiet();
                else
                    orb_clock_tick();
                ticks += orbit_tick;
                orbit_tick = 0;
            }
            EXPECT_EQ(orb_elapsed_seconds() - t0, c.seconds);
            EXPECT_EQ(ticks, quiet ? 0 : c.ticks);
        }
}

TEST_F(Orbit, TheSpeedButtonsStopAtMinusFiftyAndForty) {
    struct Case {
        int16_t from;
        uint8_t up;
        int16_t to;
    } cases[] = {{0, 1, 2}, {38, 1, 40}, {40, 1, 40}, {39, 1, 41}, {0, 0, -2}, {-48, 0, -50}, {-50, 0, -50}, {-49, 0, -51}};
    for (const Case& c : cases) {
        pim_state.time_speed = c.from;
        pim_state.frame_countdown = 17;
        orb_speed_step(c.up);
        EXPECT_EQ(pim_state.time_speed, c.to) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(pim_state.frame_countdown, 1);
    }
}

TEST_F(Orbit, TheFuelEstimate) {
    struct Case {
        int16_t orbit, point;          // the target's
        int16_t station_orbit, station_point;
        int16_t estimate;
    } cases[] = {
        {4, 0, 4, 0, 5},       // the same place: the least
        {4, 20, 4, 0, 5},      // 40 / 16 raised to 5
        {4, 100, 4, 0, 12},    // 200 / 16
        {3, 0, 4, 0, 18},      // one orbit apart: 300 / 16
        {3, 5, 4, 5, 18},
        {4, 0, 4, 10, 48},     // behind the station: 390 points ahead
        {2, 399, 4, 0, 87},    // (600 + 798) / 16
        {0, 399, 4, 0, 99},    // (1200 + 798) / 16 lowered
        {0, 0, 4, 0, 75},
    };
    for (const Case& c : cases) {
        pim_state.orbit_of[7] = c.orbit;
        pim_state.orbit_pos[7] = c.point;
        pim_state.orbit_of[ORB_STATION] = c.station_orbit;
        pim_state.orbit_pos[ORB_STATION] = c.station_point;
        EXPECT_EQ(orb_fuel_estimate(7), c.estimate) << c.orbit << ":" << c.point;
    }
}

TEST_F(Orbit, TheMapsSpritesByKindAndState) {
    struct Case {
        int16_t kind, state, pos;
        int16_t sprite;
    } cases[] = {
        {-2, 3, 0, -1}, {-1, 0, 0, 11}, {0, 0, 0, 15}, {0, 1, 0, 12}, {0, 2, 0, 13}, {0, 3, 0, 14},
        {1, 0, 0, 7},   {1, 1, 0, 4},   {1, 2, 0, 5},  {1, 3, 0, 6},  {2, 0, 0, 17}, {2, 1, 0, 8},
        {2, 2, 0, 9},   {2, 3, 0, 16},  {3, 0, 0, 3},  {3, 1, 0, 2},  {3, 2, 0, 1},  {3, 3, 0, 0},
        {4, 3, 0, 10},  {2, 4, 0, -1},  {1, -1, 0, -1}, {6, 3, 0, -1},
        // The station by where it is along its orbit.
        {5, 3, 0, 32},  {5, 3, 25, 32}, {5, 3, 26, 27}, {5, 3, 75, 27}, {5, 3, 76, 26}, {5, 3, 125, 26},
        {5, 3, 126, 25}, {5, 3, 176, 31}, {5, 3, 226, 28}, {5, 3, 276, 29}, {5, 3, 326, 30}, {5, 3, 374, 30},
        {5, 3, 375, 32}, {5, 3, 399, 32},
    };
    for (const Case& c : cases) {
        OrbitObject& o = pim_state.orbit_objects[9];
        o.kind = c.kind;
        o.state = c.state;
        pim_state.orbit_pos[9] = c.pos;
        EXPECT_EQ(orb_object_sprite(9), c.sprite) << c.kind << "/" << c.state << " at " << c.pos;
    }
}

// The play data's SAT1: sprite 16 (kind 2, OK) is 9 x 9 of colour 10 in
// its middle.
TEST_F(Orbit, TheSelectedObjectBlinksAndEveryObjectHasItsHitBox) {
    map_up();
    for (int i = 0; i < PIM_ORBIT_USED; ++i) pim_state.orbit_objects[i].kind = -2;
    OrbitObject& o = pim_state.orbit_objects[5];
    o = {2, 3, 3, 0, 0};
    pim_state.orbit_of[5] = 2;
    pim_state.orbit_pos[5] = 100;
    int16_t x = 0, y = 0;
    ASSERT_TRUE(orb_point(5, &x, &y));
    // The sample orbits: orbit 2, point 100 lies straight below the Earth.
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 82 + 22 + 26);
    const std::vector<tools::EllOrbit> orbits = tools::sample_ell_orbits();
    EXPECT_EQ(orbits[2].y[100], y);
    pim_state.orbit_objects[ORB_STATION].kind = -2;
    std::vector<bool> drawn;
    orb_frames = 0;
    for (int16_t selected : {int16_t(-1), int16_t(5)}) {
        orb_selected = selected;
        for (int f = 0; f < 4; ++f) {
            orb_draw_objects();
            drawn.push_back(pixel(x, y) == 10);
        }
    }
    EXPECT_EQ(drawn, (std::vector<bool>{true, true, true, true, true, false, true, false}));
    const int16_t* box = orb_hit_boxes[5];
    EXPECT_EQ(box[0], x - 4);
    EXPECT_EQ(box[1], y - 4);
    EXPECT_EQ(box[2], x + 4);
    EXPECT_EQ(box[3], y + 4);
    // The hidden ones cannot be picked; the station got its kind back.
    EXPECT_EQ(orb_hit_boxes[3][0], -1);
    EXPECT_EQ(pim_state.orbit_objects[ORB_STATION].kind, 5);
    map_down();
}

TEST_F(Orbit, AnOrbitTickMovesTheObjectsByTheirSteps) {
    map_up();
    pim_state.orbit_step[5] = 7;
    pim_state.orbit_pos[5] = 396;
    pim_state.orbit_objects[5] = {1, 0, 3, 0, 0};
    orbit_tick = 1;
    orb_draw_objects();
    EXPECT_EQ(pim_state.orbit_pos[5], 3);
    EXPECT_EQ(orbit_tick, 0);
    orb_draw_objects();
    EXPECT_EQ(pim_state.orbit_pos[5], 3);
    map_down();
}

TEST_F(Orbit, PickingWithItsMarginWhereTheLaterObjectWins) {
    for (int i = 0; i < PIM_ORBIT_USED; ++i) {
        orb_hit_boxes[i][0] = -1;
        pim_state.orbit_objects[i].kind = 2;
    }
    auto box = [](int i, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        orb_hit_boxes[i][0] = x1;
        orb_hit_boxes[i][1] = y1;
        orb_hit_boxes[i][2] = x2;
        orb_hit_boxes[i][3] = y2;
    };
    box(3, 100, 100, 108, 108);
    box(8, 106, 100, 114, 108);  // overlaps 3 on its right
    box(12, 6, 184, 14, 192);    // over the fire button
    box(13, 200, 50, 208, 58);
    pim_state.orbit_objects[13].kind = -1;  // a free position
    box(14, 250, 50, 258, 58);
    box(20, 40, 40, 48, 48);
    pim_state.orbit_objects[14].kind = -2;  // hidden, with a stale box
    struct Case {
        int16_t x, y;
        uint8_t take_free;
        int16_t object;
        int16_t cx, cy;  // where the click goes
    } cases[] = {
        // A hit on 3 moves the click to its centre, which 8's grown box
        // takes too: the later object wins.
        {100, 100, 1, 8, 110, 104}, {96, 96, 1, 8, 110, 104},  {95, 100, 1, -1, 95, 100},
        {36, 36, 1, 20, 44, 44},    {52, 52, 1, 20, 44, 44},   {35, 44, 1, -1, 35, 44},
        {112, 104, 1, 8, 110, 104}, {107, 104, 1, 8, 110, 104}, {15, 190, 1, 12, 10, 188},
        {204, 54, 1, 13, 204, 54},  {204, 54, 0, -1, 204, 54},  {254, 54, 1, -1, 254, 54},
        {100, 113, 1, -1, 100, 113}, {100, 112, 1, 8, 110, 104},
    };
    for (const Case& c : cases) {
        orb_click = {1, 1, c.x, c.y};
        orb_pick_object(c.take_free);
        EXPECT_EQ(orb_clicked, c.object) << c.x << ", " << c.y;
        EXPECT_EQ(orb_click.x, c.cx);
        EXPECT_EQ(orb_click.y, c.cy);
    }
    // Without a latched click nothing is under it.
    orb_click = {};
    orb_clicked = 3;
    orb_pick_object(1);
    EXPECT_EQ(orb_clicked, -1);
}

TEST_F(Orbit, EllDatIsOneLoadSplitAndAShortOneIsFatalWithItsName) {
    orb_load_tables();
    int16_t x = 0, y = 0;
    pim_state.orbit_of[2] = 4;
    pim_state.orbit_pos[2] = 0;
    ASSERT_TRUE(orb_point(2, &x, &y));
    const std::vector<tools::EllOrbit> orbits = tools::sample_ell_orbits();
    EXPECT_EQ(x, orbits[4].x[0]);
    EXPECT_EQ(y, orbits[4].y[0]);
    // An orbit or a point outside the tables has no place.
    pim_state.orbit_pos[2] = 400;
    EXPECT_FALSE(orb_point(2, &x, &y));
    pim_state.orbit_pos[2] = 0;
    pim_state.orbit_of[2] = 5;
    EXPECT_FALSE(orb_point(2, &x, &y));
    orb_free_tables();
    EXPECT_FALSE(orb_point(2, &x, &y));
    const int32_t blocks = mem_heaps[0].count;
    for (size_t n : {size_t(15999), size_t(8000), size_t(0)}) {
        disk->put("ELL.DAT", tools::cut_short(tools::build_ell(orbits), n));
        const libtest::Outcome out = libtest::Disk::run([] { orb_load_tables(); });
        EXPECT_EQ(out.code, -1) << n;
        EXPECT_EQ(out.text, "ELL.DAT");
        EXPECT_EQ(orb_ell_x, nullptr);
        EXPECT_EQ(mem_heaps[0].count, blocks);
    }
    disk->remove("ELL.DAT");
    EXPECT_EQ(libtest::Disk::run([] { orb_load_tables(); }).code, -1);
}

TEST_F(Orbit, TheFuelGaugeShowsWhatTheManoeuvreWouldUse) {
    pim_state.orbit_energy = 50;
    fuel_estimate = 60;  // 10 of the energy
    orb_draw_fuel_gauge();
    // 58 pixels are 100: 40 remain in colour 1 (23 pixels), 10 in colour 5.
    EXPECT_EQ(pixel(28, 169), 1);
    EXPECT_EQ(pixel(28 + 22, 170), 1);
    EXPECT_EQ(pixel(28 + 23, 169), 5);
    EXPECT_EQ(pixel(28 + 28, 169), 5);
    EXPECT_EQ(pixel(28 + 29, 169), 11);
    fuel_estimate = 0;
    orb_draw_fuel_gauge();
    EXPECT_EQ(pixel(28 + 28, 169), 1);
    EXPECT_EQ(pixel(28 + 29, 169), 11);
    orb_draw_thrust_gauges(100, 50);
    EXPECT_EQ(pixel(85, 192), 8);
    EXPECT_EQ(pixel(86, 193), 11);
    EXPECT_EQ(pixel(56, 195), 9);
    EXPECT_EQ(pixel(57, 196), 11);
    EXPECT_EQ(orb_thrust_a, 100);
    EXPECT_EQ(orb_thrust_b, 50);
}

// The return dialog: Y, or a button on YES (the right one skips the
// landing), or N, or a button on NO.
struct DialogCase {
    const char* label;
    const char* script;
    int16_t result;
    uint8_t skip;
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.label; }
class ReturnDialog : public Orbit, public testing::WithParamInterface<DialogCase> {};

TEST_P(ReturnDialog, AsksYesOrNo) {
    const DialogCase& c = GetParam();
    const int status = child(c.script, [&] {
        if (orb_return_dialog() != c.result) return 10;
        if (skip_landing != c.skip) return 11;
        if (mou_cursor.sprite) return 12;
        if (mou_buttons) return 13;
        return 0;
    });
    EXPECT_EQ(status, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReturnDialog,
    testing::Values(DialogCase{"Y", "wait 300ms\npress Y\n", 1, 0},
                    DialogCase{"N", "wait 300ms\npress N\n", 0, 0},
                    DialogCase{"left_on_yes", "wait 300ms\nmouse move 220 192\nmouse click left\n", 1, 0},
                    DialogCase{"right_on_yes", "wait 300ms\nmouse move 220 192\nmouse click right\n", 1, 1},
                    DialogCase{"left_on_no", "wait 300ms\nmouse move 268 190\nmouse click left\n", 0, 0},
                    DialogCase{"elsewhere_then_yes",
                               "wait 300ms\nmouse move 100 100\nmouse click left\nwait 200ms\npress Y\n", 1, 0}),
    [](const testing::TestParamInfo<DialogCase>& i) { return std::string(i.param.label); });

TEST_F(Orbit, FiringWithoutOrbitEnergyIsRefusedWithMessage31) {
    map_up();
    for (int16_t energy : {int16_t(0), int16_t(-3)}) {
        pim_state.orbit_energy = energy;
        orb_burn_counts[0] = orb_burn_counts[1] = -7;
        pim_state.orbit_of[ORB_STATION] = 4;
        pim_state.orbit_pos[ORB_STATION] = 0;
        orb_fire_manoeuvre(20, 2, 100);
        EXPECT_EQ(msg_current, 31);
        EXPECT_EQ(orb_burn_counts[0], -7);
        EXPECT_EQ(pim_state.orbit_of[ORB_STATION], 4);
        EXPECT_EQ(pim_state.orbit_pos[ORB_STATION], 0);
        EXPECT_NE(orb_background, nullptr);
        orb_message_box(-1, 1);
    }
    map_down();
}

// The two burns held by the script: estimate 5 gives t1 2 and t2 3; the
// second burn held to 9 misses by 6 and sends the station to orbit 4 at the
// target point + 5 x (9 - 3); held to 8 it misses by 5 only.
struct BurnCase {
    const char* label;
    int second_hold_ms;
};
void PrintTo(const BurnCase& c, std::ostream* os) { *os << c.label; }
class Firing : public Orbit, public testing::WithParamInterface<BurnCase> {};

TEST_P(Firing, TheSecondBurnsAccuracyPlacesTheStation) {
    const BurnCase& c = GetParam();
    const std::string script = "wait 2s\nmouse button left down\nwait 200ms\nmouse button left up\nwait 2s\n"
                               "mouse button left down\nwait " +
                               std::to_string(c.second_hold_ms) + "ms\nmouse button left up\n";
    const int status = child(script, [&] {
        // The library's millisecond clock on the real-time clock, as
        // gx_init leaves it: the burns count at 10 a second.
        rtc_start();
        lib_config.rtc_clock_on = 1;
        lib_config.loops_per_ms = 5000;
        map_up();
        pack_open("ORV.256");
        pim_state.orbit_energy = 90;
        pim_state.orbit_of[ORB_STATION] = 4;
        pim_state.orbit_pos[ORB_STATION] = 0;
        orb_burn_counts[0] = orb_burn_counts[1] = -1;
        orb_fire_manoeuvre(5, 2, 397);
        const int16_t n = orb_burn_counts[0], m = orb_burn_counts[1];
        fprintf(stderr, "burns %d %d\n", n, m);
        if (n < 0 || m < 0) return 10;
        const int16_t orbit = std::abs(3 - m) > 5 ? 4 : 2;
        if (pim_state.orbit_of[ORB_STATION] != orbit) return 11;
        if (pim_state.orbit_pos[ORB_STATION] != ((397 + 5 * (m - 3)) % 400 + 400) % 400) return 12;
        // The energy went in both burns.
        if (pim_state.orbit_energy != 90 - n / 6 - m / 6) return 13;
        if (fuel_estimate != -1) return 14;
        if (c.second_hold_ms == 900 && m != 9) return 15;
        if (c.second_hold_ms == 800 && m != 8) return 16;
        return 0;
    }, 60);
    EXPECT_EQ(status, -1);
}

INSTANTIATE_TEST_SUITE_P(Holds, Firing,
                         testing::Values(BurnCase{"missed_by_6", 900}, BurnCase{"missed_by_5", 800},
                                         BurnCase{"on_target", 300}),
                         [](const testing::TestParamInfo<BurnCase>& i) { return std::string(i.param.label); });

}  // namespace

namespace {

// The screen itself, in a child: the script clicks, then F1 reaches the
// game-over hook through the pause keys, which looks at the screen's state
// and ends the child with 0; a screen that returns first ends it with -1.
struct ScreenCase {
    const char* label;
    const char* script;
    uint8_t first_entry;
    int32_t load;
    int16_t object_on_button;  // an object placed on the fire button, or -1
    int16_t message;           // shown when F1 comes (MSG_NONE: none)
    int16_t selected;
    int status;
    int16_t first_module = 1;  // modules[0]: 0 keeps the storage station hidden
    int16_t result = ORB_TO_VIEW;  // what the screen returns when it ends first
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.label; }
class Screen : public Orbit, public testing::WithParamInterface<ScreenCase> {};

int16_t want_message, want_selected;

TEST_P(Screen, ClicksAndWhatTheyDo) {
    const ScreenCase& c = GetParam();
    if (c.object_on_button >= 0) {
        // Orbit 0's point 50 on the fire button.
        std::vector<tools::EllOrbit> orbits = tools::sample_ell_orbits();
        orbits[0].x[50] = 14;
        orbits[0].y[50] = 190;
        disk->put("ELL.DAT", tools::build_ell(orbits));
        pim_state.orbit_objects[c.object_on_button] = {2, 4, 3, 0, 0};
        pim_state.orbit_of[c.object_on_button] = 0;
        pim_state.orbit_pos[c.object_on_button] = 50;
    }
    pim_state.load_total = c.load;
    pim_state.modules[0] = c.first_module;
    want_message = c.message;
    want_selected = c.selected;
    const int status = child(c.script, [&] {
        // As the program runs it: the steps cleared, the clock on the
        // real-time clock.
        for (int16_t& step : pim_state.orbit_step) step = 0;
        rtc_start();
        lib_config.rtc_clock_on = 1;
        lib_config.loops_per_ms = 5000;
        pack_open("ORV.256");
        first_orbit_entry = c.first_entry;
        mou_set_window(0, 0, 319, 199);
        mou_set_pos(210, 172);  // over the 3D view's button
        play_game_over_hook = [](int16_t) {
            // MSG_NONE: neither the fire button's nor the load's message.
            if (want_message == MSG_NONE ? (msg_current == 32 || msg_current == 28) : msg_current != want_message)
                _exit(20);
            if (orb_selected != want_selected) _exit(21);
            _exit(0);
        };
        const int16_t r = orb_screen();
        if (r != c.result) return 10;
        if (first_orbit_entry) return 11;
        return 0;
    }, 60);
    EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, Screen,
    testing::Values(
        // The run's first screen puts the mouse in the middle: the click
        // finds nothing there; a later screen leaves it on the 3D button.
        ScreenCase{"first_entry_centres", "wait 3s\nmouse click left\nwait 1s\npress F1 for 600ms\n", 1, 0, -1, MSG_NONE, -1, 0},
        ScreenCase{"later_entry_does_not", "wait 3s\nmouse click left\nwait 1s\npress F1 for 600ms\n", 0, 0, -1, MSG_NONE, -1,
                   -1},
        ScreenCase{"fire_without_target", "wait 3s\nmouse move 14 190\nmouse click left\nwait 1s\npress F1 for 600ms\n", 1, 0,
                   -1, 32, -1, 0},
        ScreenCase{"fire_at_the_station",
                   "wait 3s\nmouse move 300 82\nmouse click left\nwait 1s\nmouse move 14 190\nmouse click left\n"
                   "wait 1s\npress F1 for 600ms\n",
                   1, 0, -1, 32, 24, 0},
        ScreenCase{"an_object_over_a_button", "wait 3s\nmouse move 14 190\nmouse click left\nwait 1s\npress F1 for 600ms\n", 1,
                   0, 3, MSG_NONE, 3, 0},
        ScreenCase{"heavy_load_stays", "wait 3s\nmouse move 79 180\nmouse click left\nwait 500ms\npress Y\nwait 1s\npress F1 for 600ms\n",
                   1, 7001, -1, 28, -1, 0},
        ScreenCase{"the_storage_station_hidden",
                   "wait 3s\nmouse move 182 101\nmouse click left\nwait 1s\npress F1 for 600ms\n", 1, 0, -1, MSG_NONE, -1, 0, 0},
        ScreenCase{"the_storage_station_shown",
                   "wait 3s\nmouse move 182 101\nmouse click left\nwait 1s\npress F1 for 600ms\n", 1, 0, -1, MSG_NONE, 1, 0, 1},
        // The return to Earth: Y with the landing, the right button on YES
        // without it.
        ScreenCase{"return_by_y", "wait 3s\nmouse move 79 180\nmouse click left\nwait 1s\npress Y for 300ms\n", 1,
                   7000, -1, MSG_NONE, -1, -1, 1, ORB_TO_EARTH},
        ScreenCase{"return_by_the_right_button",
                   "wait 3s\nmouse move 79 180\nmouse click left\nwait 1s\nmouse move 224 192\nmouse click right\n",
                   1, 0, -1, MSG_NONE, -1, -1, 1, ORB_TO_EARTH_NO_LANDING}),
    [](const testing::TestParamInfo<ScreenCase>& i) { return std::string(i.param.label); });

}  // namespace
