// The simulation's states and frame: the flight's key commands, the
// tables of the terrain number, the paced frame and its tick count, the
// screens entered from the flight, the end of the mission once the goals
// are decided, the crash's view and the shake.
#include "arms_fixture.h"

#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/ticks.h"
#include "v32sim/engine/timer.h"
#include "v32sim/game/input.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/smap.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/views.h"
#include "tools/v32sim/v32_scene.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/enhance.h"
#include "v32sim/game/hooks.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using v32test::ArmsTest;

// Keyboard scan codes, not characters: the digit row runs from 1 at 0x02 to 9 at 0x0A, with 0
// behind it at 0x0B.
enum : int16_t {
    kKey1 = 0x02, kKey5 = 0x06, kKey9 = 0x0A, kKey0 = 0x0B, kKeyMinus = 0x0C, kKeyEquals = 0x0D,
    kKeyQ = 0x10, kKeyS = 0x1F, kKeyD = 0x20, kKeyA = 0x1E, kKeyF1 = 0x3B, kKeyF4 = 0x3E,
    kKeyPadMinus = 0x4A, kKeyPadPlus = 0x4E,
};

// Kept at file scope because the hooks are lambdas without captures and can reach nothing of the
// fixture.
int player_steps = 0;
uint32_t step_ticks = 0;  // ticks the player step takes
int16_t aircraft_down = 0;

// Runs the states with the player's step replaced by a counter. sim_dispatch does one whole pass
// with the input it is given, and a state asked for in one pass is entered in the next. sim_step
// and sim_key_commands are smaller pieces that tests call alone, after setting sim_key or
// sim_flags by hand.
class Sim : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        ASSERT_EQ(start(), 8);
        draw_state.drawing_page = draw_state.front_page;
        draw_state.work_page = draw_state.back_page;
        player_steps = 0;
        step_ticks = 0;
        aircraft_down = 0;
        // Moving the tick counter on makes the step seem to take time, so that frames of chosen
        // lengths can be tested.
        sim_player_step_hook = [] {
            ++player_steps;
            sys_tick_count += step_ticks;
        };
        sim_aircraft_down_hook = [] { return aircraft_down; };
        view_state = ViewState{};
        view_state.cockpit = 1;
        sim_viewport = view;
        sim_detail_scale_init();
        time_set_rate(SIM_FRAME_RATE);
        sim_key = sim_flags = sim_x = sim_y = 0;
        sim_requested_state = sim_flight_frame;
        sim_current_state = nullptr;
        sim_continue = 1;
        sim_redraw_request = sim_redraw_countdown = 0;
        sim_skip_step = sim_flip_skip = 0;
        sim_end_countdown = SIM_END_START;
        sim_throttle = 0;
        sim_reset_view_pending = sim_release_request = sim_crash_view = 0;
        sim_shake_amplitude = sim_flash_index = 0;
        sim_flash_colour = 0;
        sim_trigger = sim_release = sim_look = sim_view_toggle = SimAction{0, 0};
        panel_end[1].text = nullptr;
    }
    void TearDown() override {
        sim_player_step_hook = nullptr;
        sim_aircraft_down_hook = nullptr;
        sim_viewport = nullptr;
        sim_requested_state = sim_current_state = nullptr;
        view_state = ViewState{};
        panel_regions = nullptr;
        panel_region_count = 0;
        ArmsTest::TearDown();
    }
    // The mission with one goal, open or decided by its triggers.
    void mission_with_goal(bool decided) {
        tools::MissionDesc m = mission();
        // Object 0 is alive at the start: not(destroyed 0) holds at once and decides the goal,
        // while destroyed 0 leaves it open. The losing trigger holds in neither case.
        const uint16_t yes = m.trigger(decided ? "not(destroyed 0)" : "destroyed 0");
        const uint16_t no = m.trigger("destroyed 0");
        m.goals = {{yes, no, m.message("WON"), m.message("LOST"), 100}};
        load(m);
    }
    // The timer running as the sound set-up starts it, the tick counter its
    // task.
    static void timer_on() {
        ASSERT_EQ(timer_install(13), 1);
        ASSERT_EQ(task_add(sys_tick_isr, 1), 1);
        // Ticks arrive by interrupt, so with interrupts off the counter would stand still and a
        // paced frame would wait for ever.
        pc::sti();
    }
    static std::string caption() { return panel_end[1].text ? panel_end[1].text : ""; }
};

TEST_F(Sim, ThrottleKeys) {
    struct Case {
        int16_t before, key, after;
    };
    // Plus and minus move by 30 within 0 to 256, and a move that would leave the range is refused,
    // not cut short: 226 goes to 256 but 227 stays, 30 goes to 0 but 20 stays. Of the digits, 1
    // gives 0, 9 gives 256 and 0 changes nothing.
    const Case cases[] = {
        {100, kKey1, 0},         {100, kKey9, 256},        {100, kKey0, 100},      {100, kKey5, 160},
        {100, 0x03, 43},         {100, 0x08, 208},         {20, kKeyMinus, 20},    {30, kKeyMinus, 0},
        {100, kKeyPadMinus, 70}, {227, kKeyEquals, 227},   {226, kKeyEquals, 256}, {100, kKeyPadPlus, 130},
        {256, kKeyPadPlus, 256}, {0, kKeyPadMinus, 0},     {128, kKeyA, 128},
    };
    for (const Case& c : cases) {
        sim_throttle = c.before;
        sim_key = c.key;
        sim_key_commands();
        EXPECT_EQ(sim_throttle, c.after) << "key " << c.key << " at " << c.before;
    }
}

TEST_F(Sim, TablesOfTheTerrainNumberFromTheCampaignDirectory) {
    const tools::Bytes terrain = tools::terrain_table_file(tools::test_terrain());
    put("GAME/CMP1/trr3V32.TBL", terrain);
    // The two object tables differ in length, two shapes and one, so the count in set 1 tells
    // which of them was loaded.
    put("GAME/eshape.tbl", tools::shape_set_file({tools::shape_cube(50, 3), tools::shape_pyramid(50, 4)}));
    put("GAME/dshape.tbl", tools::shape_set_file({tools::shape_cube(50, 3)}));
    control_prefs.campaign = 1;
    sim_terrain_count_kept = 0;
    unit_shape_base = 1000;
    sim_load_tables(3);
    EXPECT_EQ(ter_count, 4);
    EXPECT_EQ(ts_sets[0].count, 4);
    EXPECT_EQ(unit_shape_base, 4) << "the first object shape follows the terrain's";
    EXPECT_EQ(ts_sets[1].count, 2);
    EXPECT_STREQ(sim_object_table, "eshape.tbl");
    sim_free_tables();
    EXPECT_EQ(ts_sets[0].block, 0u);
    EXPECT_EQ(ts_sets[1].block, 0u);
    EXPECT_EQ(ter_table, nullptr);

    // The enhanced panel's campaign: the object table becomes dshape.tbl
    // for good; the first count taken stays.
    control_prefs.campaign = 3;
    put("GAME/CMP3/trr2V32.TBL", tools::terrain_table_file({tools::terrain_runway()}));
    sim_load_tables(2);
    EXPECT_EQ(ts_sets[0].count, 1);
    // Still 4 although this terrain has one shape: the base comes from the count kept at the first
    // load.
    EXPECT_EQ(unit_shape_base, 4);
    EXPECT_EQ(ts_sets[1].count, 1);
    EXPECT_STREQ(sim_object_table, "dshape.tbl");
    sim_free_tables();
    // The switch has overwritten the name in place, and that would last into later tests; 11 bytes
    // are the ten characters and the closing zero.
    std::memcpy(sim_object_table, "eshape.tbl", 11);

    // Not in the campaign directory: the program stops.
    put("GAME/trr5V32.TBL", terrain);
    // The file lies in GAME and not in GAME/CMP1, so this shows that the loader does not fall back
    // to the directory above.
    control_prefs.campaign = 1;
    EXPECT_EQ(exit_status([] { sim_load_tables(5); }), 255);
}

TEST_F(Sim, FrameTicksAreCountedUpTo511) {
    load(mission());
    timer_on();
    struct Case {
        uint32_t taken;
        int16_t counted;
    };
    // A step of no time still waits the 6 ticks of a frame; a longer one
    // counts its ticks (and the drawing's), at most 511.
    const Case cases[] = {{0, 6}, {10, 10}, {100, 100}, {511, 511}, {512, 511}, {5000, 511}};
    for (const Case& c : cases) {
        step_ticks = c.taken;
        const uint32_t t0 = sys_ticks();
        sim_dispatch(0, 0, 0, 0);
        const uint32_t elapsed = sys_ticks() - t0;
        EXPECT_GE(elapsed, c.taken);
        EXPECT_GE(sim_frame_ticks, c.counted) << c.taken;
        // The two ticks allowed on top are for what the drawing takes; at the limit of 511 no
        // excess is allowed.
        EXPECT_LE(sim_frame_ticks, c.counted == 511 ? 511 : c.counted + 2) << c.taken;
        if (elapsed <= 511) {
            EXPECT_LE(uint32_t(sim_frame_ticks), elapsed) << c.taken;
        }
        // The scale is worked out from the limited count, so a stall of 5,000 ticks moves the
        // simulation on by no more than 511.
        EXPECT_EQ(time_scale(), time_compute_scale(SIM_FRAME_RATE, sim_frame_ticks));
    }
    timer_remove();
}

TEST_F(Sim, FramesArePacedAtSixTicks) {
    load(mission());
    timer_on();
    // Sync to a tick, then N frames.
    const uint32_t s = sys_ticks();
    while (sys_ticks() == s) pc::idle();
    const uint32_t t0 = sys_ticks();
    // Checks the length of the ticks as well as their number: at 13 times the BIOS rate of 18.2 a
    // second a tick lasts about 4.2 ms, so 40 frames of 6 ticks take more than 240 * 4 = 960 ms.
    const uint64_t p0 = pc::now_ps();
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) {
        sim_dispatch(0, 0, 0, 0);
        EXPECT_GE(sim_frame_ticks, SIM_FRAME_TICKS);
    }
    EXPECT_GE(sys_ticks() - t0, uint32_t(SIM_FRAME_TICKS * kFrames));
    EXPECT_LE(sys_ticks() - t0, uint32_t(SIM_FRAME_TICKS * kFrames + kFrames));
    // The ticks run at 13 times the BIOS rate.
    EXPECT_GE(pc::now_ps() - p0, uint64_t(kFrames) * 6 * 4 * pc::kPsPerMs);
    EXPECT_EQ(player_steps, kFrames);
    timer_remove();
}

TEST_F(Sim, WithoutTheTimerFramesAreUnpaced) {
    load(mission());
    // With no timer the tick counter stands still, so a frame that waited for its 6 ticks would
    // never end. The flight has to run on instead, counting 0 ticks.
    ASSERT_EQ(timer_installed, 0);
    const uint64_t p0 = pc::now_ps();
    for (int i = 0; i < 10; ++i) sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(sim_frame_ticks, 0);
    EXPECT_EQ(player_steps, 10);
    EXPECT_LT(pc::now_ps() - p0, 10 * 6 * 4 * pc::kPsPerMs);
}

TEST_F(Sim, StatusScreenSkipsOnePlayerStep) {
    load(mission());
    // The flight is still current in this pass, so the player's step runs once more before the
    // screen is entered in the next one.
    sim_dispatch(kKeyS, 0, 0, 0);
    EXPECT_EQ(player_steps, 1);
    EXPECT_EQ(sim_requested_state, sim_status_state);
    EXPECT_EQ(sim_skip_step, 1);
    // In the screen: no player step; a key and its release leave it.
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(sim_current_state, sim_status_state);
    EXPECT_EQ(inp_panel_state, 1);
    sim_dispatch(kKeyA, 0, 0, 0);
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(sim_requested_state, sim_flight_frame);
    EXPECT_EQ(player_steps, 1);
    // The first flight frame after it skips the player step, the next not.
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(sim_current_state, sim_flight_frame);
    EXPECT_EQ(inp_panel_state, 0);
    // sim_skip_step was set when the screen was asked for and is used up by this pass.
    EXPECT_EQ(player_steps, 1);
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(player_steps, 2);
}

TEST_F(Sim, DecidedGoalsEndOnlyAfterTheButtonsAreLetGo) {
    for (int16_t held : {INP_BUTTON1, INP_BUTTON2, int16_t(INP_BUTTON1 | INP_BUTTON2)}) {
        again();
        mission_with_goal(true);
        sim_requested_state = sim_flight_frame;
        panel_end[1].text = nullptr;
        sim_end_countdown = 1;
        // The countdown reaches 0 in the first step and stays there; for all three steps the held
        // button makes the end wait.
        for (int i = 0; i < 3; ++i) {
            sim_flags = held;
            sim_step();
            EXPECT_EQ(sim_end_countdown, 0) << held;
            EXPECT_EQ(sim_requested_state, sim_flight_frame) << held;
        }
        sim_flags = 0;
        sim_step();
        EXPECT_EQ(sim_requested_state, sim_quit_state) << held;
        EXPECT_EQ(caption(), "THE BATTLE IS OVER.");
        // The countdown is loaded again with SIM_END_AGAIN, not SIM_END_START, as the player may
        // choose to fly on.
        EXPECT_EQ(sim_end_countdown, SIM_END_AGAIN);
    }
}

TEST_F(Sim, EndCountdownRunsByTheFrameTime) {
    mission_with_goal(true);
    time_update(SIM_FRAME_TICKS);  // 38 a frame
    const int16_t scale = time_scale();
    ASSERT_EQ(scale, 38);
    int frames = 0;
    // sim_step does not change the scale, so the countdown falls by 38 each time. The 1,000 stops
    // the loop if the end state never comes.
    while (sim_requested_state == sim_flight_frame && frames < 1000) {
        sim_step();
        ++frames;
    }
    // Rounded up, since the step that reaches or passes 0 is the one that ends it: a start of 100
    // would go to 62, then 24, and end in the third step, (100 + 37) / 38 = 3.
    EXPECT_EQ(frames, (SIM_END_START + scale - 1) / scale);
    // Open goals never end it.
    again();
    mission_with_goal(false);
    sim_requested_state = sim_flight_frame;
    // At 1 the countdown would run out in the first step, so it is the open goal alone that keeps
    // the flight going.
    sim_end_countdown = 1;
    for (int i = 0; i < 5; ++i) sim_step();
    EXPECT_EQ(sim_requested_state, sim_flight_frame);
}

TEST_F(Sim, EndStateCaptionByTheGoals) {
    struct Case {
        bool decided;
        int16_t key;
        const char* caption;
    };
    const Case cases[] = {
        {false, INP_KEY_ESC, "THE MISSION IS NOT COMPLETE!"},
        {false, kKeyQ, "THE MISSION IS NOT COMPLETE!"},
        {true, INP_KEY_ESC, "THE BATTLE IS OVER."},
    };
    for (const Case& c : cases) {
        again();
        mission_with_goal(c.decided);
        sim_requested_state = sim_flight_frame;
        sim_skip_step = 0;
        panel_end[1].text = nullptr;
        sim_key = c.key;
        sim_key_commands();
        EXPECT_EQ(sim_requested_state, sim_quit_state);
        EXPECT_EQ(caption(), c.caption);
        EXPECT_EQ(panel_regions, panel_end);
        // Asking for the end state sets both flags: the first flight frame after it leaves out the
        // player's step, and the frame of the key is not shown.
        EXPECT_EQ(sim_skip_step, 1);
        EXPECT_EQ(sim_flip_skip, 1);
    }
}

TEST_F(Sim, CrashTakesTheOutsideViewOnceAndNoKeys) {
    load(mission());
    aircraft_down = 1;
    sim_in.invulnerable = 0;
    sim_key = INP_KEY_ESC;
    EXPECT_EQ(sim_step(), 1);
    EXPECT_EQ(view_state.mode, 6);
    EXPECT_TRUE(aircraft.draw_flags & DOBJ_HIDDEN);
    EXPECT_EQ(sim_requested_state, sim_flight_frame) << "no end state after a crash";
    // Once: a cockpit key later changes nothing either.
    sim_key = kKeyF1;
    EXPECT_EQ(sim_step(), 0);
    EXPECT_EQ(view_state.mode, 6);
    // Invulnerable: the keys go on.
    sim_in.invulnerable = 1;
    sim_key = kKeyF4;
    EXPECT_EQ(sim_step(), 1);
    EXPECT_EQ(view_state.mode, 3);
    sim_in.invulnerable = 0;
}

TEST_F(Sim, ResetViewActsAsF1) {
    load(mission());
    sim_dispatch(kKeyF4, 0, 0, 0);
    EXPECT_EQ(view_state.mode, 3);
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(view_state.mode, 3);
    // Leaves a request, which the next pass carries out as if F1 had been pressed.
    sim_reset_view();
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(view_state.mode, 0);
    EXPECT_EQ(sim_reset_view_pending, 0);
    // One less than the full number, because the pass that took the request has already used up
    // one redraw.
    EXPECT_EQ(sim_redraw_countdown, panel_redraw_count - 1) << "a full redraw asked";
}

TEST_F(Sim, ShakeSwingsFiveNearerZeroEachFrame) {
    // Colour n of the set stands at index 1 + n, so these are the flash colours 50 to 53, one for
    // each frame of the swing.
    panel_colour_set[1 + 50] = 90, panel_colour_set[1 + 51] = 91, panel_colour_set[1 + 52] = 92,
    panel_colour_set[1 + 53] = 93;
    view->window_x = 0, view->window_y = 0, view->window_width = 320, view->window_height = 200;
    std::memset(random_table, 0, sizeof random_table);  // the random parts 0
    sim_request_shake();
    struct Frame {
        int16_t offset;  // of this frame
        uint8_t flash;
    };
    // The offset changes sign and loses 5 with each frame: 20, -15, 10, -5, then 0. It counts once
    // across and four times down, so the first frame moves the centre of the 320 by 200 window
    // from 160, 100 to 180, 180.
    const Frame frames[] = {{20, 90}, {-15, 91}, {10, 92}, {-5, 93}};
    for (const Frame& f : frames) {
        r3_centre_x = r3_centre_y = 0;
        sim_shake();
        EXPECT_EQ(r3_centre_x, 160 + f.offset);
        EXPECT_EQ(r3_centre_y, 100 + 4 * f.offset);
        EXPECT_EQ(sim_flash_colour, f.flash);
    }
    EXPECT_EQ(sim_shake_amplitude, 0);
    r3_centre_x = r3_centre_y = 0;
    sim_shake();
    EXPECT_EQ(r3_centre_x, 0) << "at rest";
    EXPECT_EQ(sim_flash_colour, 0);
    EXPECT_EQ(sim_flash_index, 0);
    // Outside the cockpit nothing shakes, but the swing runs on.
    view_state.cockpit = 0;
    sim_request_shake();
    sim_shake();
    EXPECT_EQ(r3_centre_x, 0);
    EXPECT_EQ(sim_flash_colour, 0);
    EXPECT_EQ(sim_shake_amplitude, -15);
}

TEST_F(Sim, DetailSlidersScaleOntoTheWholeRange) {
    // The value times 255 over 62, rounded down: 31 gives 127.5 and so 127, 1 gives 4.1 and so 4.
    const int16_t cases[][2] = {{0, 0}, {62, 255}, {31, 127}, {1, 4}};
    for (const auto& c : cases) EXPECT_EQ(sim_detail_scale(c[0]), c[1]) << c[0];
}

TEST_F(Sim, LogScreenTellsTheInputItsState) {
    load(mission());
    sim_dispatch(kKeyD, 0, 0, 0);
    EXPECT_EQ(sim_requested_state, sim_log_state);
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(sim_current_state, sim_log_state);
    EXPECT_EQ(inp_panel_state, 1);
    // D again leaves the log.
    sim_dispatch(kKeyD, 0, 0, 0);
    EXPECT_EQ(sim_requested_state, sim_flight_frame);
    EXPECT_EQ(sim_dispatch(0, 0, 0, 0), 1);
    EXPECT_EQ(inp_panel_state, 0);
}

}  // namespace

namespace {

// The flight's whole set-up from files: the scene's terrain, objects,
// world and cockpit as campaign 1's terrain 3.
class SimSetUp : public Sim {
protected:
    // The way from the hooks, which capture nothing, back to the running test; it is null between
    // tests.
    static inline SimSetUp* self = nullptr;
    static inline int optional_freed = 0, empty_set = 0, songs = 0;

    void SetUp() override {
        Sim::SetUp();
        self = this;
        optional_freed = empty_set = songs = 0;
        // Sim::SetUp has put the fixture's own viewport here. It is dropped so that the one
        // TearDown frees is the one sim_setup has built.
        sim_viewport = nullptr;
        sim_own_pose = nullptr;
        view_init_window_ramps();
        std::string error;
        for (const tools::SceneFile& f : tools::v32_scene(&error)) scene.push_back(f);
        ASSERT_FALSE(scene.empty()) << error;
        put("GAME/CMP1/trr3V32.TBL", file("t3.dat"));
        put("GAME/eshape.tbl", file("objects.dat"));
        put("GAME/CMP1/w3.wld", file("w3.wld"));
        campaign_info = CampaignInfo{};
        // Mission 0 takes its terrain number from entry 0: 3 leads to trr3V32.TBL and w3.wld, the
        // names put above.
        campaign_info.terrain[0] = 3;
        sim_terrain_count_kept = 0;
        control_prefs = ControlPrefs{1, 8, 0, 0, 0, 0, 0};
        main_free_optional_set_hook = [] { ++optional_freed; };
        main_alloc_empty_set_hook = [] { ++empty_set; };
        // Songs belong to the debriefing presentation, so their number tells whether it ran.
        music_song_start_hook = [](const char*) { ++songs; };
    }
    void TearDown() override {
        main_free_optional_set_hook = nullptr;
        main_alloc_empty_set_hook = nullptr;
        music_song_start_hook = nullptr;
        // What the set-up built, given back to the near heap, which lives
        // on from test to test.
        sim_free_tables();
        // This comes before Sim::TearDown, which sets sim_viewport to null without freeing it.
        ts_free_viewport(sim_viewport);
        sim_viewport = nullptr;
        if (sim_own_pose) sys_free(sim_own_pose);
        sim_own_pose = nullptr;
        self = nullptr;
        Sim::TearDown();
    }
    tools::Bytes file(const std::string& name) const {
        for (const auto& f : scene)
            if (f.name == name) return f.bytes;
        ADD_FAILURE() << name;
        return {};
    }
    std::vector<tools::SceneFile> scene;

public:
    // Public because a hook calls it through self: a class derived from the fixture may not use a
    // protected member function through a pointer to the base.
    void with_cockpit() { put("GAME/cp256.scr", file("cockpit.scr")); }
};

TEST_F(SimSetUp, BuildsTheFlight) {
    with_cockpit();
    tools::MissionDesc m = mission();
    m.units[1].z = 3000;
    put("GAME/CMP1/s0.sss", tools::mission_file(tools::mission_stream(m)));
    sim_in.mission = 0;
    sim_in.skip_briefing = 1;
    panel_options[2].value = panel_options[3].value = 10;
    sim_setup();
    EXPECT_EQ(mission_object_count, 2);
    EXPECT_EQ(ts_sets[0].count, 4);
    EXPECT_EQ(unit_shape_base, 4);
    EXPECT_EQ(ts_sets[1].count, 2);
    EXPECT_GT(world_static_count, 0) << "w3.wld";
    EXPECT_EQ(optional_freed, 0);
    EXPECT_EQ(panel_options[2].value, 62);
    EXPECT_EQ(panel_options[3].value, 62);
    EXPECT_EQ(enh_music, 1) << "the engine sound on in the flight with the music off";
    EXPECT_EQ(sim_full_work_page, 1);
    EXPECT_NE(sim_viewport, nullptr);
    EXPECT_EQ(sim_requested_state, sim_flight_frame);
    EXPECT_EQ(sim_continue, 1);
    EXPECT_EQ(sim_redraw_request, 1);
    EXPECT_EQ(sim_end_countdown, SIM_END_START);
    EXPECT_EQ(time_scale(), 256);
    // The cockpit picture dissolved onto the screen from the work page.
    const tools::Bytes pixels = tools::scene_cockpit_pixels();
    int same = 0;
    for (int i = 0; i < 64000; ++i) same += screen()[i] == pixels[size_t(i)];
    EXPECT_EQ(same, 64000);
    sim_free_tables();
}

TEST_F(SimSetUp, MissingCockpitTriesOnceMoreWithTheEmptySet) {
    put("GAME/CMP1/s0.sss", tools::mission_file(tools::mission_stream(mission())));
    sim_in.mission = 0;
    sim_in.skip_briefing = 1;
    // The second try finds it.
    main_alloc_empty_set_hook = [] {
        ++empty_set;
        // The picture appears just between the two tries, so the set-up can succeed only by trying
        // again after this hook.
        self->with_cockpit();
    };
    sim_setup();
    EXPECT_EQ(optional_freed, 1);
    EXPECT_EQ(empty_set, 1);
    EXPECT_EQ(sim_continue, 1);
    sim_free_tables();
    // Not there either time: the system error, code 0.
    main_alloc_empty_set_hook = [] { ++empty_set; };
    std::filesystem::remove(root / "GAME/cp256.scr");
    EXPECT_EQ(exit_status([] { sim_setup(); }), 0);
}

TEST_F(SimSetUp, CrashEndsWithResultTwoAndNoDebriefing) {
    with_cockpit();
    tools::MissionDesc m = mission();
    // The goal is met from the start, yet the record has to keep the crash's result 2.
    const uint16_t yes = m.trigger("not(destroyed 0)");
    m.goals = {{yes, m.trigger("destroyed 0"), m.message("WON"), m.message("LOST"), 100}};
    m.debrief_display = {{m.text("DEBRIEF"), 1}};
    m.debrief_results = {{m.text("RESULT"), 1}};
    put("GAME/CMP1/s0.sss", tools::mission_file(tools::mission_stream(m)));
    sim_in.mission = 0;
    sim_in.skip_briefing = 1;
    sim_setup();
    // The player's step crashes on the third pass and its crash sequence
    // ends the mission two passes later.
    sim_player_step_hook = [] {
        // Takes the place of the real step: it reports the aircraft down in step 3 and clears
        // sim_continue in step 5, which makes sim_dispatch answer 0 and ends the loop below.
        if (++player_steps == 3) aircraft_down = 1, sim_out.result = 2;
        if (player_steps == 5) sim_continue = 0;
    };
    // Esc begins with the third pass, the one whose player step crashes. The step comes before the
    // keys, so even this first Esc is dropped; were it taken, the end state would stop the
    // player's steps and they would not reach 5.
    int passes = 0;
    // Esc in every pass: after the crash no end state is offered.
    while (sim_dispatch(passes >= 2 ? INP_KEY_ESC : 0, 0, 0, 0) && passes < 100) ++passes;
    EXPECT_EQ(player_steps, 5);
    EXPECT_EQ(view_state.mode, 6);
    EXPECT_EQ(sim_current_state, sim_flight_frame);
    sim_teardown();
    EXPECT_EQ(songs, 0) << "no debriefing presentation";
    const tools::Bytes out = host("GAME/SIM.OUT");
    ASSERT_GE(out.size(), sizeof(SimOutRecord));
    SimOutRecord r;
    std::memcpy(&r, out.data(), sizeof r);
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(r.line_count, 1);
    // The text follows the record directly and ends with a zero byte. It is written although the
    // presentation was left out.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + sizeof r), "RESULT");
    EXPECT_EQ(host("GAME/CONTROL.PRF").size(), sizeof(ControlPrefs));
    EXPECT_EQ(sim_viewport, nullptr);
    EXPECT_EQ(ts_sets[0].block, 0u);
}

}  // namespace

namespace {

// The centre of a region of the installed list.
std::pair<int16_t, int16_t> centre_of(int16_t n) {
    // The walk selects the region, and panel_region_rect then fills panel_rect for it. panel_rect
    // keeps these values, and the slider test reads them afterwards.
    panel_walk_to(n);
    panel_region_rect();
    return {int16_t(panel_rect.x + panel_rect.width / 2), int16_t(panel_rect.y + panel_rect.height / 2)};
}

// A click on a region: down in one pass, up in the next.
int16_t click(int16_t n) {
    // The mouse has to be on the region before the button goes down. The answer returned is that
    // of the pass with the button up.
    const auto [x, y] = centre_of(n);
    inp_mouse_move_to(x, y);
    sim_dispatch(0, INP_BUTTON1, 0, 0);
    return sim_dispatch(0, 0, 0, 0);
}

TEST_F(Sim, EndStateAnswers) {
    struct Case {
        int16_t button;  // -1: Esc
        int16_t continues;
        const char* label;
    };
    const Case cases[] = {
        {3, 0, "RETURN TO BASE"},
        {2, 1, "CONTINUE FLYING"},
        {-1, 1, "Esc"},
    };
    for (const Case& c : cases) {
        again();
        load(mission());
        sim_requested_state = sim_flight_frame;
        sim_current_state = nullptr;
        sim_continue = 1;
        sim_dispatch(INP_KEY_ESC, 0, 0, 0);
        ASSERT_EQ(sim_requested_state, sim_quit_state) << c.label;
        // The pass of the key only asks for the end state; this one enters it, so that the answer
        // goes to it and not to the flight.
        sim_dispatch(0, 0, 0, 0);
        ASSERT_EQ(sim_current_state, sim_quit_state) << c.label;
        const int16_t steps = int16_t(player_steps);
        const int16_t answer = c.button >= 0 ? click(c.button) : sim_dispatch(INP_KEY_ESC, 0, 0, 0);
        EXPECT_EQ(answer, c.continues) << c.label;
        EXPECT_EQ(sim_continue, c.continues) << c.label;
        if (c.continues) {
            EXPECT_EQ(sim_requested_state, sim_flight_frame) << c.label;
            sim_dispatch(0, 0, 0, 0);
            EXPECT_EQ(player_steps, steps) << c.label << ": the first frame back skips the player";
        } else {
            EXPECT_EQ(sim_requested_state, sim_quit_state) << c.label;
        }
    }
}

TEST_F(Sim, OptionsSlidersAndLeaving) {
    load(mission());
    sim_dispatch(0x19, 0, 0, 0);  // P
    EXPECT_EQ(sim_requested_state, sim_options_state);
    EXPECT_EQ(panel_regions, panel_options);
    EXPECT_EQ(sim_flip_skip, 0) << "the frame of the key not shown";
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(sim_current_state, sim_options_state);
    // The WORLD DETAIL slider pressed at its left end: the level follows.
    world_detail = -1;
    const int16_t y = centre_of(2).second;
    // panel_rect is still that of region 2 from centre_of. Four pixels in from its left edge lies
    // near the low end, so the value has to drop below 62.
    inp_mouse_move_to(int16_t(panel_rect.x + 4), y);
    sim_dispatch(0, INP_BUTTON1, 0, 0);
    sim_dispatch(0, 0, 0, 0);
    EXPECT_LT(panel_options[2].value, 62);
    // world_detail was set to -1, which the scale from 0 to 255 does not give, so equality shows
    // that the slider wrote it.
    EXPECT_EQ(world_detail, sim_detail_scale(panel_options[2].value));
    EXPECT_EQ(sim_current_state, sim_options_state);
    // Enter leaves.
    sim_dispatch(INP_KEY_ENTER, 0, 0, 0);
    EXPECT_EQ(sim_requested_state, sim_flight_frame);
    // F10 comes back, the exit icon leaves.
    sim_dispatch(0, 0, 0, 0);
    sim_dispatch(0x44, 0, 0, 0);
    EXPECT_EQ(sim_requested_state, sim_options_state);
    sim_dispatch(0, 0, 0, 0);
    click(13);
    EXPECT_EQ(sim_requested_state, sim_flight_frame);
}

}  // namespace

namespace {

TEST_F(Sim, MapScreenComesAndGoes) {
    load(mission());
    sim_dispatch(0x32, 0, 0, 0);  // M
    EXPECT_EQ(sim_requested_state, sim_map_state);
    EXPECT_GT(smap_unit_count, 0) << "the map's units built";
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(sim_current_state, sim_map_state);
    EXPECT_EQ(inp_mouse_steers, 0);
    const int steps = player_steps;
    sim_dispatch(INP_KEY_ESC, 0, 0, 0);
    EXPECT_EQ(sim_requested_state, sim_flight_frame);
    // Steering comes back with the leaving pass itself, before the flight is current again.
    EXPECT_EQ(inp_mouse_steers, 1);
    EXPECT_EQ(sim_redraw_request, 1);
    sim_dispatch(0, 0, 0, 0);
    sim_dispatch(0, 0, 0, 0);
    EXPECT_EQ(player_steps, steps + 1) << "one step skipped";
}

}  // namespace
