// The cockpit panel: which orbit a satellite fits, the radar zoom's ends,
// the laser's sight and shots (one sample a visit), the docking point from
// 3D_POS.STR's STATION rows, the recorder's interval, the targets, the
// buttons refused with debris; and by scripted clicks the launch, the
// docking and the spacesuit's choice.
#include "orv/play/cockpit.h"
#include "orv/play/recorder.h"
#include "orv/play/storage.h"
#include "orv/play/tests/view_fixture.h"
#include "orv/station/calendar.h"
#include "orv/station/text.h"
#include "orvlib/memory.h"
#include "orvlib/sound/sample.h"
#include "pc/bios/mouse.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "tools/orv/str_writer.h"
#include "tools/orv/view_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace libtest {
// computer_test.cpp defines the same names with external linkage, so the two files cannot be
// linked into one program.
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }

namespace playtest {
namespace {

// Drives the panel directly, one call of sta_cockpit_panel a frame, with the mouse set by hand
// instead of by a script.
class Cockpit : public ViewPanelFixture {
protected:
    void SetUp() override {
        ViewPanelFixture::SetUp();
        // The whole 320 x 200 screen is opened to the pointer, so a press reaches the top strip
        // and the lower panel alike.
        mou_set_window(0, 0, 319, 199);
        rec_init();
        // Cleared so that a message found after a click was given by that click.
        msg_current = msg_box = MSG_NONE;
    }
    void TearDown() override {
        // The button is let go first, so a press left by a failed case does not carry over into
        // the next one.
        pc::mouse_set_buttons(0);
        rec_release();
        ViewPanelFixture::TearDown();
    }
    // One frame of the panel with the left button held at (x, y), then
    // one with it released.
    static void press(int x, int y) {
        pc::mouse_move_to(x, y);
        pc::mouse_set_buttons(1);
        sta_cockpit_panel();
    }
    // The frame without a button is part of a click: it is where the panel sets sv.command back to
    // 0.
    static void release() {
        pc::mouse_set_buttons(0);
        sta_cockpit_panel();
    }
    static void click(int x, int y) {
        press(x, y);
        release();
    }
};

// The orbit is 3 - n % 4: 5 % 4 is 1 and gives orbit 2, 31 % 4 is 3 and gives orbit 0.
TEST_F(Cockpit, ASatelliteFitsTheOrbitThreeLessItsNumberModuloFour) {
    struct Case {
        int16_t n, orbit;
    } cases[] = {{5, 2}, {8, 3}, {0, 3}, {1, 2}, {2, 1}, {3, 0}, {31, 0}, {12, 3}};
    for (const Case& c : cases) EXPECT_EQ(sta_orbit_for_satellite(c.n), c.orbit) << c.n;
}

// The scale is 1000 / (zoom + 1), cut to a whole number: zoom 4 gives 200, 6 gives 142 and 21
// gives 45.
TEST_F(Cockpit, TheZoomButtonsStopAt0And21) {
    struct Case {
        int16_t zoom;
        bool out;  // else in
        int16_t after, scale;
    } cases[] = {{0, true, 0, 1000}, {1, true, 0, 1000}, {5, true, 4, 200},
                 {21, false, 21, 45}, {20, false, 21, 45}, {5, false, 6, 142}};
    for (const Case& c : cases) {
        sv.zoom = c.zoom;
        // At the two stops the scale must come through the click unchanged, so it starts at the
        // value that belongs to the zoom.
        sv.radar_scale = int16_t(1000 / (c.zoom + 1));
        // The buttons are hit at the pointer's tip, 4 right and 1 down.
        click(280, c.out ? 155 : 192);
        EXPECT_EQ(sv.zoom, c.after) << c.zoom << (c.out ? " out" : " in");
        EXPECT_EQ(sv.radar_scale, c.scale) << c.zoom;
        if (c.after != c.zoom) {
            // The mark stands at row 165 + zoom in column 284. It is looked for just where the
            // zoom changed, as no redraw is expected at a stop.
            EXPECT_EQ(gx_screen->pixels[(165 + c.after) * 320 + 284], 15);  // the mark moved
        }
    }
}

// The same press at (290, 172) is made twice, before and after the click at (290, 156) that arms
// the sight, so the sight alone makes the difference. The bolt is the object at object_count, and
// its active flag shows whether it flies.
TEST_F(Cockpit, FireWithTheSightOffOnlySetsCommand12) {
    press(290, 172);
    EXPECT_EQ(sv.command, STA_CMD_PANEL);
    EXPECT_EQ(sv.laser_frames, 0);
    EXPECT_EQ(sv.bolt_frames, 0);
    EXPECT_FALSE(sv.objects[sv.object_count]->flags & OBJ3D_ACTIVE);
    EXPECT_FALSE(ui_save_slots[4].picture);
    release();
    EXPECT_EQ(sv.command, 0);
    // With the sight on, a shot: the flash, the bolt ahead of the shuttle.
    click(290, 156);
    EXPECT_EQ(sv.laser_armed, 1);
    EXPECT_TRUE(ui_save_slots[3].picture && ui_save_slots[5].picture);
    press(290, 172);
    // The flash is to last 10 frames and the bolt 30; both counters are read right after the
    // press, before a further frame can lower them.
    EXPECT_EQ(sv.laser_frames, 10);
    EXPECT_EQ(sv.bolt_frames, 30);
    EXPECT_TRUE(sv.objects[sv.object_count]->flags & OBJ3D_ACTIVE);
    EXPECT_EQ(bolt_vel[2], 300);  // the shuttle looks along z, no thrust
    EXPECT_EQ(bolt_pos[2], sv.shuttle_pos[2] + 100);
    release();
}

// Guards against a shot that loads its sample again or leaves memory behind: fifty shots have to
// end with the same largest free block as one.
TEST_F(Cockpit, FiftyShotsLeaveTheLargestFreeBlockAsItWas) {
    beep_enabled = 0;
    lib_config.sound_flags = SOUND_SPEAKER;
    click(290, 156);
    int32_t after_first = 0;
    for (int shot = 0; shot < 50; ++shot) {
        press(290, 172);
        ASSERT_EQ(sv.laser_frames, 10) << shot;
        release();
        smp_stop(0);
        // Cleared by hand, so that the 10 asserted after the next press comes from a new shot and
        // not from this one. Slot 4's saved picture is given back for the same reason: it would
        // still hold memory when the free block is measured.
        sv.laser_frames = 0;
        sv.bolt_frames = 0;
        ui_restore_under(4);
        // The first shot may load the sample, which then stays in view_samples[0], so the measure
        // to compare with is taken after it and not before the loop.
        if (shot == 0) after_first = mem_largest_free_main();
    }
    EXPECT_EQ(mem_largest_free_main(), after_first);
    EXPECT_NE(view_samples[0], nullptr);
    // The kept sample is given back here and its pointer cleared, so that a later case neither
    // finds nor frees a stale one.
    smp_free(view_samples[0]);
    view_samples[0] = nullptr;
    lib_config.sound_flags = 0;
}

TEST_F(Cockpit, TheRecordersIntervalIsSetByWhereTheButtonIsClicked) {
    // x + 4 within 292..316: x from 288 to 312; 13 is out of reach.
    struct Case {
        int16_t x, interval;
    } cases[] = {{288, 1}, {291, 1}, {299, 1}, {300, 5}, {307, 5}, {308, 9}, {312, 9}};
    for (const Case& c : cases) {
        // A value that none of the cases expects, so a click that leaves the interval alone is
        // noticed. The cases sit on both sides of each step: 299 gives 1 and 300 gives 5, 307
        // gives 5 and 308 gives 9.
        rec_interval = -7;
        click(c.x, 192);
        EXPECT_EQ(sv.recording, 1) << c.x;
        EXPECT_EQ(rec_interval, c.interval) << c.x;
        EXPECT_TRUE(ui_save_slots[6].picture);
        click(c.x, 192);  // off again: its slot back
        EXPECT_EQ(sv.recording, 0);
        EXPECT_FALSE(ui_save_slots[6].picture);
    }
}

TEST_F(Cockpit, WithDebrisTheLaunchButtonShowsMessage20) {
    sv.debris_count = 1;
    // A satellite is in the hold, so it is the debris and not an empty hold that refuses the
    // launch.
    sv.hold_sat_count = 1;
    click(10, 20);
    EXPECT_EQ(msg_current, 20);
    EXPECT_EQ(msg_box, 4);
    EXPECT_FALSE(sv.launching);
}

// A row value of 1000 means no offset, which is why y and z are wanted at 0 here. Along x the
// offset of -1250 counts twice and is taken from the station's place: 0 + 2500. The limit of 50 is
// itself outside, so 2451 passes and 2450 fails, and -2500 catches a wrong sign.
TEST_F(Cockpit, TheDockingPointIsTwiceTheRowsOffsetWithin50) {
    const int16_t station[3] = {0, 0, 0};
    const uint16_t v[3] = {500, 1000, 1000};  // off = -1250 along x
    struct Case {
        int16_t x;
        bool in;
    } cases[] = {{2500, true}, {2451, true}, {2549, true}, {2450, false}, {2550, false}, {-2500, false}, {0, false}};
    for (const Case& c : cases) {
        const int16_t craft[3] = {c.x, 0, 0};
        EXPECT_EQ(sta_in_place(station, craft, v), c.in) << c.x;
    }
    // The other axes keep their own tolerance.
    const int16_t off_y[3] = {2500, 50, 0}, near_y[3] = {2500, -49, 0};
    EXPECT_FALSE(sta_in_place(station, off_y, v));
    EXPECT_TRUE(sta_in_place(station, near_y, v));
}

TEST_F(Cockpit, TheStationRowsHoldFourNumbersAndTheSatelRowsThree) {
    // Four columns a row: row 1's numbers are its own, not row 0's fourth.
    disk->put("POS.STR", tools::str_file({tools::str_section(2, "STATION", -1, "500,1000,1200,3\n900,1100,1000,0\n\n"),
                                          tools::str_section(2, "SATEL", -1, "1,2,3\n4,5,6\n7,8,9\n")}));
    txt_load_str_file("POS");
    PositionRows rows;
    EXPECT_TRUE(sta_read_position_rows("STATION", true, &rows));
    EXPECT_EQ(rows.x[0], 500);
    EXPECT_EQ(rows.z[0], 1200);
    EXPECT_EQ(rows.w[0], 3);
    EXPECT_EQ(rows.x[1], 900);
    EXPECT_EQ(rows.y[1], 1100);
    // Rows the file does not give are filled with 1000, the value for no offset.
    EXPECT_EQ(rows.x[2], 1000);  // a row not in the file
    EXPECT_TRUE(sta_read_position_rows("SATEL", false, &rows));
    EXPECT_EQ(rows.x[1], 4);
    EXPECT_EQ(rows.z[2], 9);  // the last row, without its line end
    // A row beyond the table reads as no rows at all.
    disk->put("POS.STR", tools::str_file({tools::str_section(2, "STATION", -1, "1,2,3,4\n60:5,6,7,8\n")}));
    txt_load_str_file("POS");
    EXPECT_FALSE(sta_read_position_rows("STATION", true, &rows));
    // One row number out of range spoils the whole reading: row 0 was well formed with x = 1, yet
    // it reads as 1000.
    EXPECT_EQ(rows.x[0], 1000);
    // The message texts go back in place after each look at a position file, as the panel takes
    // its messages from ZEDODERI.
    txt_load_str_file("ZEDODERI");
    // The play data's table: the docking point 600 before the station.
    disk->put("3D_POS.STR", tools::view_positions_text());
    txt_load_str_file("3D_POS");
    EXPECT_TRUE(sta_read_position_rows("STATION", true, &rows));
    const int16_t at[3] = {0, 0, 9000}, craft[3] = {0, 0, 9000 - tools::kDockBefore};
    const uint16_t v[3] = {rows.x[0], rows.y[0], rows.z[0]};
    EXPECT_TRUE(sta_in_place(at, craft, v));
    txt_load_str_file("ZEDODERI");
}

TEST_F(Cockpit, ALaunchListsItsItemOnceAndOnlyWhileThereIsRoom) {
    PimState& s = pim_state;
    s.used_count = 2;
    s.used_items[0] = item_code(2, 4);
    s.used_items[1] = item_code(2, 9);
    // Already listed in the second place, so the count stays at 2; the next item is new and goes
    // to the end.
    sta_note_used_item(item_code(2, 9));
    EXPECT_EQ(s.used_count, 2);
    sta_note_used_item(item_code(2, 5));
    EXPECT_EQ(s.used_count, 3);
    EXPECT_EQ(s.used_items[2], item_code(2, 5));
    s.used_count = 128;
    sta_note_used_item(item_code(2, 6));
    EXPECT_EQ(s.used_count, 128);
}

// An orbit has 400 points, 0 to 399, and 1,000 units of the shuttle's way make one point: 398 + 3
// is 401, taken as 1, and 5 - 7 is -2, taken as 398. The distance is the shorter way round: 100 to
// 301 is 201 one way and 199 the other.
TEST_F(Cockpit, TheLaunchPointIsBroughtIntoTheOrbitAndItsDistanceIsCircular) {
    EXPECT_EQ(sta_launch_point(398, 3000), 1);
    EXPECT_EQ(sta_launch_point(5, -7000), 398);
    EXPECT_EQ(sta_launch_point(10, 0), 10);
    struct Case {
        int16_t a, b, d;
    } cases[] = {{0, 399, 1}, {399, 1, 2}, {1, 399, 2}, {100, 300, 200}, {100, 301, 199}, {5, 5, 0}};
    for (const Case& c : cases) EXPECT_EQ(sta_point_distance(c.a, c.b), c.d) << c.a << " " << c.b;
}

TEST_F(Cockpit, TargetsCycleOverTheShuttleActiveObjectsAndFreePositions) {
    const int16_t n = sv.object_count, sat = index_of(kSat), station = index_of(kStation);
    ASSERT_GE(sat, 0);
    ASSERT_GE(station, 0);
    sv.target = int16_t(n + 2);
    std::vector<int16_t> seen;
    for (int k = 0; k < 4; ++k) {
        sta_next_target();
        seen.push_back(sv.target);
    }
    std::vector<int16_t> back;
    for (int k = 0; k < 4; ++k) {
        sta_previous_target();
        back.push_back(sv.target);
    }
    // Forward from the shuttle to the first object, on, and round; back
    // the same way in reverse.
    EXPECT_EQ(seen.front(), 0);
    // Met once in four steps, the shuttle's entry closes a ring of three or four targets; in a
    // ring of two it would come up twice, in a longer one not at all.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), int16_t(n + 2)), 1);
    // Going back from the last target passes the earlier ones in reverse and then the start. If
    // forward gave a, b, c, shuttle, back must give c, b, a, shuttle.
    std::vector<int16_t> want_back(seen.rbegin() + 1, seen.rend());
    want_back.push_back(int16_t(n + 2));
    EXPECT_EQ(back, want_back);
    for (int16_t t : seen) EXPECT_TRUE(t == n + 2 || t < sv.space_count) << t;
}

// By scripted clicks, one visit of the panel each: the frames run until
// the script has ended, then the state is checked (0 when it holds).
struct PanelRun {
    // One scripted visit: given prepares the state, script moves the mouse, and check returns 0 or
    // a code of its own for the condition that failed.
    const char* label;
    std::function<void(Cockpit&)> given;
    std::string script;
    std::function<int(Cockpit&)> check;
};
// Found by the test framework when it prints a parameter; without it a failure would show the
// structure's bytes.
void PrintTo(const PanelRun& r, std::ostream* os) { *os << r.label; }
// The fixture's protected members are made public here because the functions in kRuns stand
// outside the class.
class PanelRuns : public Cockpit, public testing::WithParamInterface<PanelRun> {
public:
    using Cockpit::index_of;
    using Cockpit::rebuild;
    using Cockpit::beeps;
    using Cockpit::pitch;
    using Cockpit::kStation;
    StationView& view() { return sv; }
};

TEST_P(PanelRuns, DoWhatTheClicksAsk) {
    const PanelRun& r = GetParam();
    r.given(*this);
    panel_moved = true;
    watch_beeps();
    const int status = child("wait 500ms\n" + r.script + "wait 500ms\n", [&] {
        cpt_view_panel_down_hook = sta_panel_down;
        cpt_view_panel_up_hook = sta_panel_up;
        // Counted on the emulated clock. The waits in a script, with the half second before and
        // after it, have to fit in these 14 seconds, or check sees a visit half done.
        const uint64_t end = pc::now_ps() + 14 * pc::kPsPerSecond;
        while (pc::now_ps() < end) {
            sta_cockpit_panel();
            pc::idle();
        }
        const int c = r.check(*this);
        if (c) {
            fprintf(stderr, "message %d, beeps:", msg_current);
            // The recorded beeps are timer divisors; dividing the PC timer's 1193181 Hz by one
            // gives the pitch back for the message.
            for (uint16_t b : beeps()) fprintf(stderr, " %d", 1193181 / b);
            fprintf(stderr, "\n");
        }
        return c;
    }, 60);
    // A body that returned 0 is reported as -1, so a code of 10 or more names the condition that
    // did not hold.
    EXPECT_EQ(status, -1);
}

constexpr int16_t kFree = 13, kFarFree = 14;

// A hold satellite n, a free position 2 points on from the shuttle's point
// (399 + 2,000 / 1,000, taken as 1) and one 4 points on.
void launch_ready(Cockpit& t, int16_t n) {
    // The downcast holds because kRuns is handed to PanelRuns and to no other fixture.
    auto& p = static_cast<PanelRuns&>(t);
    PimState& s = pim_state;
    s.hold_count = 2;
    s.hold_items[0] = item_code(3, 0);
    s.hold_items[1] = item_code(2, n);
    s.orbit_pos[24] = 399;
    for (int16_t i : {kFree, kFarFree}) {
        s.orbit_objects[i].kind = -1;
        // Orbit 1 is where satellite 6 belongs (3 - 6 % 4 = 1). Satellite 5 belongs to orbit 2,
        // which is what the message 17 case relies on.
        s.orbit_of[i] = 1;
    }
    s.orbit_pos[kFree] = 2;
    // From point 1, position 2 is 1 away and within reach, while position 4 is 3 away and beyond
    // the limit of 2.
    s.orbit_pos[kFarFree] = 4;
    s.used_count = 0;
    p.rebuild();
    p.view().shuttle_pos[2] = 2000;
}

int16_t dock_station_z = 0;
// The shuttle where the play data's table docks it, 600 before the station.
void at_dock(Cockpit& t, int16_t dz, bool turning) {
    auto& p = static_cast<PanelRuns&>(t);
    StationView& v = p.view();
    const int16_t st = p.index_of(PanelRuns::kStation);
    dock_station_z = v.objects[st]->pose->z;
    Pose3D* shuttle = v.objects[v.object_count + 2]->pose;
    shuttle->z = int16_t(dock_station_z - 600 + dz);
    v.shuttle_pos[2] = shuttle->z;
    if (turning) v.shuttle_rate[STA_PITCH] = 2;
}

// kRuns copies these strings when the program starts, and globals of one file are built in the
// order they stand, so these have to come before it.
const std::string kLaunch = click_at(10, 20, "1s"), kDock = click_at(60, 20, "2s"), kSuit = click_at(280, 20);
const std::string kPickIt = click_at(94, 146, "1s");

const PanelRun kRuns[] = {
    {"a_launch_beyond_399_is_offered_within_2_points",
     [](Cockpit& t) { launch_ready(t, 6); },
     kLaunch + kPickIt,
     [](Cockpit&) {
         const PimState& s = pim_state;
         const OrbitObject& o = s.orbit_objects[kFree];
         if (!station_view.launching) return 10;
         if (o.kind != 3 || o.sat != 6 || o.state != 3 || o.launch_time != orb_elapsed_seconds()) return 11;
         if (s.orbit_objects[kFarFree].kind != -1) return 12;
         // The satellite leaves the second place of the hold and the part in the first stays where
         // it was.
         if (s.hold_count != 1 || s.hold_items[0] != item_code(3, 0)) return 13;
         if (s.used_count != 1 || s.used_items[0] != item_code(2, 6)) return 14;
         if (station_view.hold_sat_count != 0) return 15;
         return msg_current == 7 ? 0 : 16;
     }},
    {"a_satellite_for_another_orbit_gives_message_17",
     [](Cockpit& t) { launch_ready(t, 5); },
     kLaunch + kPickIt,
     [](Cockpit&) {
         const PimState& s = pim_state;
         if (station_view.launching || s.orbit_objects[kFree].kind != -1 || s.hold_count != 2) return 10;
         return msg_current == 17 ? 0 : 11;
     }},
    {"no_free_position_within_2_points_offers_nothing",
     [](Cockpit& t) {
         // With both free positions at 4, the nearest is 3 points from the shuttle's point.
         launch_ready(t, 6);
         pim_state.orbit_pos[kFree] = 4;
     },
     kLaunch + kPickIt,
     [](Cockpit&) { return !station_view.launching && pim_state.hold_count == 2 ? 0 : 10; }},
    {"docking_in_place_opens_the_storage_module",
     [](Cockpit& t) { at_dock(t, 0, false); },
     kDock + "wait 2s\n" + click_at(300, 193, "2s"),
     [](Cockpit& t) {
         // Nine rising beeps, the storage screen's quit, then 5000.
         std::vector<uint16_t> b = static_cast<PanelRuns&>(t).beeps();
         std::vector<uint16_t> want = {PanelRuns::pitch(1000), PanelRuns::pitch(7000)};
         // The rise from 1000 to 9000 comes after the place and the turning were accepted. With
         // two beeps before it and three after, a full docking makes 14, the number the 49-off
         // case counts.
         for (int f = 1000; f <= 9000; f += 1000) want.push_back(PanelRuns::pitch(f));
         for (int f : {2000, 4000, 5000}) want.push_back(PanelRuns::pitch(f));
         if (b != want) return 10;
         return panel_scene && view_surface ? 0 : 11;
     }},
    {"docking_49_off_still_in_place",
     [](Cockpit& t) { at_dock(t, 49, false); },
     kDock + "wait 2s\n" + click_at(300, 193, "2s"),
     [](Cockpit& t) {
         const std::vector<uint16_t> b = static_cast<PanelRuns&>(t).beeps();
         return b.size() == 14 && msg_current != 9 ? 0 : 10;
     }},
    {"docking_50_off_is_not_in_place",
     [](Cockpit& t) { at_dock(t, 50, false); },
     kDock,
     [](Cockpit&) { return msg_current == 9 ? 0 : 10; }},
    {"docking_while_turning_gives_message_10",
     [](Cockpit& t) { at_dock(t, 0, true); },
     kDock,
     [](Cockpit& t) {
         const std::vector<uint16_t> b = static_cast<PanelRuns&>(t).beeps();
         // Two beeps show that the place was accepted and that the turning stopped the docking
         // before the nine rising ones.
         return msg_current == 10 && b.size() == 2 ? 0 : 10;
     }},
    {"with_debris_the_suit_button_gives_message_20",
     [](Cockpit& t) { static_cast<PanelRuns&>(t).view().debris_count = 1; },
     kSuit,
     [](Cockpit&) { return msg_current == 20 && station_view.in_shuttle == 1 && !ui_save_slots[1].picture ? 0 : 10; }},
    {"the_suit_left_without_a_part_puts_the_panel_back",
     [](Cockpit& t) {
         pim_state.hold_count = 1;
         pim_state.hold_items[0] = item_code(3, 1);
         static_cast<PanelRuns&>(t).rebuild();
     },
     kSuit + click_at(94, 170, "1s"),
     [](Cockpit&) {
         if (station_view.in_shuttle != 1) return 10;
         // These surfaces have to exist again once the suit's choice is left, or the next frame of
         // the panel has nothing to draw with.
         return panel_scene && panel_sheet && view_surface && radar_work && radar_background ? 0 : 11;
     }},
};
// The label becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Clicks, PanelRuns, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<PanelRun>& i) { return std::string(i.param.label); });

}  // namespace
}  // namespace playtest
