// The spacesuit: turning with a satellite, the SATEL rows, the repair and
// the capture by the satellite's state with their costs and messages, only
// the first satellite near worked on, the harpoon that brings the
// astronaut back into the cockpit, and the way out through the hatch.
#include "orv/play/cockpit.h"
#include "orv/play/suit.h"
#include "orv/play/tests/view_fixture.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "pc/bios/mouse.h"
#include "pc/core/clock.h"
#include "tools/orv/view_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace libtest {
// These names and module_entry below have external linkage, so only one translation unit linked
// into the test program may define them.
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }

namespace playtest {
namespace {

// Adds to the panel fixture what the suit's work needs: cleared message variables, known repair
// prices, capital far above them, and helpers that place the astronaut and press a panel button.
class Suit : public ViewPanelFixture {
protected:
    void SetUp() override {
        ViewPanelFixture::SetUp();
        mou_set_window(0, 0, 319, 199);
        msg_current = msg_box = MSG_NONE;
        // A part n is charged at ten times rep_cost[n], as the cost column of the state test
        // shows: part 1 costs 10 * 55 = 550.
        pim_state.rep_cost[0] = 40;
        pim_state.rep_cost[1] = 55;
        pim_state.rep_cost[2] = 70;
        pim_state.capital = 100000;
    }
    void TearDown() override {
        pc::mouse_set_buttons(0);
        ViewPanelFixture::TearDown();
    }
    // The astronaut out, where the play data's rows put it to work on
    // scene object i (400 before it along z), turning with it.
    void at_work(int16_t i) {
        // Here i is a scene index as index_of gives it, not a place in the orbit table. Pitch and
        // yaw rates are left as they were, so a test that wants them changed sets them after this
        // call.
        sv.in_shuttle = 0;
        Pose3D* a = sv.astronaut_pose;
        const Pose3D* o = sv.objects[i]->pose;
        a->x = o->x;
        a->y = o->y;
        a->z = int16_t(o->z - tools::kRepairBefore);
        // The roll rate that matches a spin is -6 times it: a spin of 3 asks for -18, the middle
        // of the range sta_turns_with accepts.
        sv.astronaut_rate[STA_ROLL] = int16_t(-6 * sv.object_spin[i]);
    }
    // Two passes, as a real click spans two frames: the first sees the button down, the second
    // sees it up again, by which time the pressed picture must be gone and the next click can
    // start fresh.
    static void click(int x, int y) {
        pc::mouse_move_to(x, y);
        pc::mouse_set_buttons(1);
        sta_eva_actions();
        pc::mouse_set_buttons(0);
        sta_eva_actions();
    }
};

TEST_F(Suit, TheAstronautTurnsWithTheSatellite) {
    // The roll may miss -6 * spin by 2 but not by 4: for a spin of 3, -20 and -16 pass while -22
    // and -14 fail. The sign counts, and pitch and yaw must be 0 even when the roll fits.
    struct Case {
        int16_t roll, pitch, yaw, spin;
        bool with;
    } cases[] = {{-20, 0, 0, 3, true},  {-16, 0, 0, 3, true},   {-18, 0, 0, 3, true},  {-22, 0, 0, 3, false},
                 {-14, 0, 0, 3, false}, {-18, 1, 0, 3, false},  {-18, 0, -2, 3, false}, {0, 0, 0, 0, true},
                 {2, 0, 0, 0, true},    {4, 0, 0, 0, false},    {20, 0, 0, 3, false}};
    for (const Case& c : cases) {
        const int16_t rate[3] = {c.roll, c.pitch, c.yaw};
        EXPECT_EQ(sta_turns_with(rate, c.spin), c.with) << c.roll << " " << c.pitch << " " << c.yaw << " " << c.spin;
    }
    // The rows are not in the order of the argument: 2 and 3 change places, and a value without a
    // row, such as 4 or -1, gives -1.
    EXPECT_EQ(sta_satel_row(1), 1);
    EXPECT_EQ(sta_satel_row(2), 3);
    EXPECT_EQ(sta_satel_row(3), 2);
    EXPECT_EQ(sta_satel_row(4), -1);
    EXPECT_EQ(sta_satel_row(-1), -1);
}

TEST_F(Suit, TheWorkGoesByTheSatellitesState) {
    // A cost of 0 means that nothing was charged. The part is paid for even when it is the wrong
    // one, when the hold is full at 8, or when the malfunction is unknown; a part of 7 ends the
    // work before any charge. Message -1 stands for no message.
    struct Case {
        const char* label;
        int16_t state, malfunction, carried, hold;
        int16_t message;
        int32_t cost;
        int16_t state_after;
        bool captured;
    } cases[] = {
        {"in order: nothing to do", 3, 1, 1, 0, 18, 0, 3, false},
        {"out of order: nothing to do", 0, 1, 1, 0, 6, 0, 0, false},
        {"the right part repairs", 2, 1, 1, 0, 5, 550, 3, false},
        {"a mechanical fault, the wrong part", 2, 0, 2, 0, 14, 700, 2, false},
        {"a communication fault, the wrong part", 2, 1, 0, 0, 15, 400, 2, false},
        {"a computer fault, the wrong part", 2, 2, 0, 0, 16, 400, 2, false},
        {"a major breakdown: captured", 1, 0, 0, 3, 23, 400, 1, true},
        {"a major breakdown with the hold full", 1, 0, 2, 8, 25, 700, 1, false},
        {"a part the state does not know", 2, 1, 7, 0, -1, 0, 2, false},
        {"a malfunction the state does not know", 2, 5, 1, 0, -1, 550, 2, false},
    };
    const int16_t sat = index_of(kSat);
    ASSERT_GE(sat, 0);
    OrbitObject& o = pim_state.orbit_objects[kSat];
    // A captured satellite goes into the hold as 512 plus this number, so the item expected below
    // is 521.
    o.sat = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        o.state = c.state;
        o.malfunction = c.malfunction;
        // An old value, so that the new launch time written by a repair can be told from it.
        o.launch_time = 5;
        sv.carried_item = c.carried;
        pim_state.hold_count = c.hold;
        pim_state.capital = 100000;
        // A capture clears this flag and moves the target, so both are set again for each row.
        sv.objects[sat]->flags |= OBJ3D_ACTIVE;
        sv.target = sat;
        EXPECT_EQ(sta_work_on(sat), c.message);
        EXPECT_EQ(pim_state.capital, 100000 - c.cost);
        EXPECT_EQ(o.state, c.state_after);
        if (c.message == 5) {
            EXPECT_EQ(o.launch_time, orb_elapsed_seconds());
        }
        EXPECT_EQ(bool(sv.objects[sat]->flags & OBJ3D_ACTIVE), !c.captured);
        if (c.captured) {
            // The new item goes at the old count: with 3 items held it lands at index 3 and the
            // count becomes 4.
            EXPECT_EQ(pim_state.hold_count, c.hold + 1);
            EXPECT_EQ(pim_state.hold_items[c.hold], 512 + 9);
            EXPECT_EQ(sv.target, sv.object_count + 2);
        } else {
            EXPECT_EQ(pim_state.hold_count, c.hold);
        }
        // msg_box is not reset between rows, so without a message it may still hold the box of an
        // earlier row.
        if (c.message >= 0) {
            EXPECT_EQ(msg_box, 3);
        }
    }
}

TEST_F(Suit, OnlyTheFirstSatelliteNearCanBeWorkedOn) {
    // A second satellite after the first in the scene's order.
    place(16, 1, 5);
    // The scene is built from the orbit table, so the new satellite appears only after this. It
    // also starts station_view anew, which is why the carried part is set afterwards.
    rebuild();
    const int16_t first = index_of(kSat), second = index_of(16);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // Part 1 and state 2 are the setting of a successful repair, so only the choice of satellite
    // can stop the work.
    sv.carried_item = 1;
    pim_state.orbit_objects[16].state = 2;
    pim_state.orbit_objects[kSat].state = 2;
    at_work(second);
    click(45, 150);
    EXPECT_EQ(msg_current, 27);
    EXPECT_EQ(pim_state.orbit_objects[16].state, 2);
    EXPECT_FALSE(ui_save_slots[1].picture);  // the pressed button put back
    at_work(first);
    sv.astronaut_rate[STA_ROLL] = int16_t(-6 * sv.object_spin[first]);
    click(45, 150);
    EXPECT_EQ(msg_current, 5);
    EXPECT_EQ(pim_state.orbit_objects[kSat].state, 3);
    // Not turning with it: message 4, no work.
    pim_state.orbit_objects[kSat].state = 2;
    at_work(first);
    // Set after at_work, which touches the roll alone: the place and the roll are right and the
    // pitch by itself refuses the work.
    sv.astronaut_rate[STA_PITCH] = 3;
    click(45, 150);
    EXPECT_EQ(msg_current, 4);
    EXPECT_EQ(pim_state.orbit_objects[kSat].state, 2);
}

TEST_F(Suit, TheHarpoonHooksTheShuttleAndReentryBringsBackTheCockpit) {
    sv.in_shuttle = 0;
    sta_open_noise_surface();
    Pose3D* a = sv.astronaut_pose;
    const Pose3D* s = sta_shuttle_pose();
    // 400 before the shuttle, looking at it along z.
    a->x = s->x;
    a->y = s->y;
    a->z = int16_t(s->z - 400);
    memcpy(a->matrix, s->matrix, sizeof a->matrix);
    sv.objects[sv.object_count + 2]->flags |= OBJ3D_ACTIVE;  // out there, as the suit button leaves it
    click(30, 150);
    // The flight has 60 frames at 70 a frame, so the 400 units to the shuttle are covered within
    // six frames, long before the time runs out.
    EXPECT_EQ(sv.harpoon_frames, 60);
    EXPECT_EQ(sv.harpoon_out, 1);
    EXPECT_EQ(harpoon_vel[2], 70);
    int frames = 0;
    // The limit of 200 frames makes a harpoon that never hooks fail the check below instead of
    // running on forever.
    for (; frames < 200 && !sv.in_shuttle; ++frames) {
        sta_update_tools();
        sta_draw_view();
    }
    EXPECT_EQ(sv.in_shuttle, 1) << frames;
    EXPECT_TRUE(panel_scene && panel_sheet && view_surface && radar_work);
    // Pulled home along the line.
    EXPECT_GT(a->z, s->z - 400);
    sta_close_noise_surface();
}

TEST_F(Suit, OutsideTheBreathIsTheTracksWithoutSamplesElseTheTwoSamples) {
    sv.in_shuttle = 0;
    // The breath changes at a life reserve of 4000: 3999 still gives the first track, 4000 the
    // other.
    struct Case {
        int16_t life;
        const char* track;
    } cases[] = {{3999, "RESPTEND"}, {4000, "RESPLENT"}, {20000, "RESPLENT"}};
    lib_config.sound_flags = SOUND_ADLIB;
    hard_disk_flag = 1;
    for (const Case& c : cases) {
        // Stopped before each row, so that the track read below is the one this call has chosen.
        mus_stop();
        sv.life_reserve = c.life;
        sv.approach_reserve = 20000;
        sta_view_sound();
        EXPECT_STREQ(mus_state.track, c.track) << c.life;
    }
    mus_stop();
    lib_config.sound_flags = SOUND_SPEAKER;
    // Low enough for RESPTEND, yet with the speaker the samples are loaded and the track name
    // stays empty.
    sv.life_reserve = 100;
    sta_view_sound();
    EXPECT_EQ(breathing_loaded, 1);
    EXPECT_NE(view_samples[6], nullptr);
    EXPECT_NE(view_samples[7], nullptr);
    EXPECT_STREQ(mus_state.track, "");
    // Back in the shuttle they go.
    sv.in_shuttle = 1;
    sta_view_sound();
    EXPECT_EQ(breathing_loaded, 0);
    EXPECT_EQ(view_samples[6], nullptr);
    lib_config.sound_flags = 0;
}

// Out through the hatch by script: the cockpit's suit button, the part
// chosen in the computer, the animation and the suit's panel.
TEST_F(Suit, TheSuitButtonTakesTheChosenPartOutside) {
    pim_state.hold_count = 2;
    pim_state.hold_items[0] = item_code(2, 4);
    pim_state.hold_items[1] = item_code(3, 2);
    rebuild();
    panel_moved = true;
    // The script lasts 0.5 + 0.1 + 1 + 0.1 + 12 = 13.7 seconds, so the loop's limit of 14 seconds
    // outlasts it.
    const int status = child("wait 500ms\n" + click_at(280, 20, "1s") + click_at(94, 146, "12s"), [&] {
        cpt_view_panel_down_hook = sta_panel_down;
        cpt_view_panel_up_hook = sta_panel_up;
        const uint64_t end = pc::now_ps() + 14 * pc::kPsPerSecond;
        while (pc::now_ps() < end && sv.in_shuttle) {
            sta_cockpit_panel();
            pc::idle();
        }
        // Each failed check returns a number of its own, so the status tells which step went
        // wrong.
        if (sv.in_shuttle) return 10;
        if (sv.carried_item != 2) return 11;
        const Pose3D* a = sv.astronaut_pose;
        const Pose3D* s = sta_shuttle_pose();
        if (a->z != s->z + 200 || a->x != s->x || a->y != s->y) return 12;
        // Turned to face the shuttle: its forward axis reversed.
        if (a->matrix[8] > -16000) return 13;
        if (sv.astronaut_thrust[STA_FORWARD] != -10) return 14;
        if (!(sv.objects[sv.object_count + 2]->flags & OBJ3D_ACTIVE)) return 15;
        if (!panel_scene || !view_surface || !radar_background) return 16;
        return 0;
    }, 60);
    EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace playtest
