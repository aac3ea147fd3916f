// The simulation: everything between the start-up and the debriefing.
// sim_setup loads the mission and builds the flight, the main loop calls
// sim_dispatch once a pass with the polled input, the dispatch runs the
// current state (the flight, or one of five full-screen or panel states)
// and sim_teardown ends the flight with the debriefing.
#pragma once
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/lerp.h"

#include <cstdint>

struct PanelRegion;
struct Viewport;
struct CameraPose;

// A state handler, run once a pass.
using SimState = void (*)();

// The pass's input as sim_dispatch stored it: scan code, flag byte
// (INP_* bits), stick x and y (-127..127).
extern int16_t sim_key, sim_flags, sim_x, sim_y;
// A change of state takes effect at the next dispatch.
extern SimState sim_requested_state, sim_current_state;
extern int16_t sim_continue;          // 1 while the mission runs
extern int16_t sim_redraw_request;    // set whenever a state is entered
extern int16_t sim_redraw_countdown;  // frames still drawn whole
extern int16_t sim_skip_step;         // the next flight step skips the player step
extern int16_t sim_flip_skip;         // a panel was installed: the next flip is not made
extern int16_t sim_frame_ticks;       // the last frame's ticks as counted (at most 511)
inline constexpr int16_t SIM_FRAME_TICKS = 6, SIM_FRAME_TICKS_MAX = 511, SIM_FRAME_RATE = 40;
// The end of the mission once its goals are decided: a frame-time count
// from 13,000; held at 0 while a stick button is down.
extern int32_t sim_end_countdown;
inline constexpr int32_t SIM_END_START = 13000, SIM_END_AGAIN = 6500000;
extern int16_t sim_throttle;          // 0..256
inline constexpr int16_t SIM_THROTTLE_MAX = 256, SIM_THROTTLE_STEP = 30;
extern int16_t sim_reset_view_pending;  // the next key step acts as F1
extern int16_t sim_release_request;     // Backspace: release at the end of the key step
extern int16_t sim_crash_view;          // the crash's outside view was taken (latched)
// The screen shake: the amplitude moves 5 toward 0 each 3D frame and
// changes sign; the flash colour runs through four colours meanwhile.
extern int16_t sim_shake_amplitude, sim_flash_index;
extern uint8_t sim_flash_colour;
inline constexpr int16_t SIM_SHAKE_START = 20, SIM_SHAKE_STEP = 5;
// The flight's main viewport and the own camera pose, its camera in the
// cockpit view, which each frame puts at the aircraft; made by sim_setup
// (the player's set-up gives the viewport its tables), freed by
// sim_teardown.
extern Viewport* sim_viewport;
extern CameraPose* sim_own_pose;
// The object shape table's name: its first letter becomes d once with
// the enhanced panel and stays so.
inline constexpr int SIM_TABLE_NAME = 12;
extern char sim_object_table[SIM_TABLE_NAME];
extern int16_t sim_terrain_count_kept;  // shape set 0's count was taken
// The detail sliders' 0..62 onto 0..255.
extern LerpStepper sim_detail_map;
inline constexpr int16_t SIM_DETAIL_START = 62;
inline constexpr uint16_t SIM_MODULE_COCKPIT = 450, SIM_MODULE_WORK_PAGE = 494;

void sim_setup();
void sim_teardown();
int16_t sim_dispatch(int16_t key, int16_t flags, int16_t x, int16_t y);
// Requests a state; with a region list the panel regions are installed
// and the panel-full-draw and flip-skip flags set.
void sim_set_state(SimState handler, PanelRegion* regions, int16_t count);

// The six states.
void sim_flight_frame();
void sim_status_state();
void sim_log_state();
void sim_map_state();
void sim_options_state();
void sim_quit_state();
// The end state with the caption of the goals' state.
void sim_enter_end_state();

// One flight step; 1 when it asks for a full redraw.
int16_t sim_step();
// The flight's key commands (after the trigger); 1 when the view changed.
int16_t sim_key_commands();
// One flight frame drawn (r: non-zero draws everything); flip 0 leaves
// the page unshown (the options panel's picture behind it).
void sim_draw_frame(int16_t r, int16_t flip);
void sim_draw_world(int16_t r);
void sim_draw_3d();
void sim_flip(int16_t r, int16_t flip);
void sim_shake();
void sim_request_shake();
void sim_reset_view();

// trr<terrain>V32.TBL of the campaign directory as ground table and shape
// set 0, the object shapes as set 1; and both freed with the ground table.
void sim_load_tables(int16_t terrain);
void sim_free_tables();
// cp<n>.scr into the work page; 0 when it could not be put.
int16_t sim_load_cockpit();
void sim_detail_scale_init();
int16_t sim_detail_scale(int16_t slider);

// Binds what the modules below call back: the shake of a hit, the reset
// of the view, the full work page.
void sim_bind_hooks();

// What later modules give the simulation; each null until bound, a null
// hook does nothing. The player aircraft: its set-up and step, the gear
// key, and whether it has crashed or been destroyed.
extern void (*sim_player_setup_hook)();
extern void (*sim_player_step_hook)();
extern void (*sim_gear_key_hook)();
extern int16_t (*sim_aircraft_down_hook)();
// The panel bitmap sets of the start-up: loaded and freed; the optional
// set freed and the empty table put in its place.
extern void (*main_load_panel_sets_hook)();
extern void (*main_free_panel_sets_hook)();
extern void (*main_free_optional_set_hook)();
extern void (*main_alloc_empty_set_hook)();
// The colour scheme (0..2) of the start-up; null: 0.
extern int16_t (*main_colour_scheme_hook)();
// The main palette of the start-up (null: none to set).
extern uint8_t* (*main_palette_hook)();
// The target display, head-up display, threat warning and cockpit map:
// set-up or reset, the next-target key, drawing with the redraw count.
extern void (*tad_init_hook)();
extern void (*tad_next_target_hook)();
extern void (*tad_update_hook)(int16_t r);
extern void (*hud_draw_hook)(int16_t r);
extern void (*rwr_reset_hook)();
extern void (*rwr_clear_threats_hook)();
extern void (*rwr_draw_hook)(int16_t r);
extern void (*map_init_hook)();
extern void (*map_draw_hook)(int16_t r);

// The full work page is used (every video code but 5 without its 64,320
// bytes): pictures are drawn in the work page and the whole screen is
// copied from it. The set-up decides it along with the work page.
extern uint8_t sim_full_work_page;

// A panel state's next update draws every region (set when a panel
// screen opens, cleared by its poll).
extern int16_t sim_panel_full_draw;
// The flight's shade table (near offset, 0 none), for the views the
// screens draw.
extern uint16_t sim_shade_table;

// The stick-button schemes: four actions, each on while active is 1 and
// consumed is 0. Scheme 0: trigger while button 1 is held, release in the
// frame button 2 goes down; scheme 1 a state machine over the previous
// and current bits of buttons 1 (10h) and 2 (20h) that also gives the
// look (the stick moves the view) and the view toggle.
struct SimAction {
    uint8_t active, consumed;
};
extern SimAction sim_look, sim_view_toggle, sim_trigger, sim_release;
extern int16_t sim_button_scheme;
extern int16_t sim_button_previous;          // the 30h bits of the last evaluation
extern int16_t sim_stick_kept_x, sim_stick_kept_y;  // the remembered stick position
inline bool sim_action_on(const SimAction& a) { return a.active == 1 && a.consumed == 0; }
// One evaluation with the pass's flag byte and stick values.
void sim_button_logic(int16_t flags, int16_t x, int16_t y);
// Scheme 1 clears the four actions; scheme 0 drops button 2 from the
// previous bits.
void sim_button_mode(int16_t scheme);

// The sound manager's frame for the current view: the listener at the
// eye, the outside views from view mode 3 on.
void sim_view_sound();

// ---- The player aircraft: set-up, step, ground contact and crash ----
// (The step reads the frame's flags and stick above and clears the
// continue flag at the end of a crash.)

inline constexpr int16_t SIM_GEAR_BYTE = 7;  // of the own aircraft's counters
inline constexpr int16_t SIM_GEAR_DOWN = 1, SIM_GEAR_UP = 5;
inline constexpr int32_t SIM_WHEEL_HEIGHT = 67;      // above the ground while rolling
inline constexpr int32_t SIM_SOFT_DEPTH = 50;        // kind 9 ground gives this much
inline constexpr int32_t SIM_LIFT_HEIGHT = 267;      // an invulnerable crash lifts the aircraft here
inline constexpr int16_t SIM_CRASH_TIME = 2560;      // with the optional panel set's entry 27
inline constexpr int16_t SIM_CLOCK_STEP = 150;
inline constexpr int16_t SIM_LOOK_AHEAD = 32000, SIM_GROUND_RANGE = 16000;
inline constexpr int32_t SIM_PULL_UP = 2700, SIM_TOO_LOW = 200;
inline constexpr int16_t SIM_PULL_UP_X = 182, SIM_PULL_UP_Y = 132;
inline constexpr int16_t SIM_BM_PULL_UP = 19;        // the light out; 20 lit (essential panel set)
// Sound effects of the step.
inline constexpr int16_t SIM_SFX_TOUCH_DOWN = 20, SIM_SFX_PULL_UP = 7, SIM_SFX_CRASH_END = 5;

// The own aircraft: its display object and orientation (the flight
// model's), placed at the mission's start point.
extern DisplayObject sim_own_object;
extern Matrix sim_own_matrix;
// The restart copies: position and attitude saved every step, and the
// previous step's with the orientation.
extern LVec3 sim_restart_position;
extern Angles sim_restart_attitude;
extern LVec3 sim_previous_position;
extern Angles sim_previous_attitude;
extern Matrix sim_previous_matrix;
// The gear word (-1: the gear does not move), the landed flag, the crash
// state (0 flying, else crashed or crashing), the destroyed flag, the
// crash timer.
extern int16_t sim_gear_word;
extern int16_t sim_landed;
extern int16_t sim_crash_state;
extern int16_t sim_destroyed;
extern int16_t sim_crash_timer;
// The pull-up warning's timer (0..3) and blink bit; the step counter, the
// rudder of the last step, the engine value of the start.
extern int16_t sim_pull_up_timer, sim_pull_up_blink;
extern uint16_t sim_step_count;
extern int16_t sim_rudder;
extern int16_t sim_engine_value;
// The ground found under the aircraft by the last step: its height (0
// none) and its kind (-1 none).
extern int32_t sim_ground_height;
extern int16_t sim_ground_kind;
// The last distance the pull-up warning measured.
extern int32_t sim_ground_distance;

void sim_player_setup();
void sim_player_step();
// 1 while the gear is down: the gear byte below 2, or 2..4 with the gear
// word 1 (the gear going up from down).
int16_t sim_gear_down();
void sim_set_gear_flag(int16_t value);
// The landing-gear key, in every view: the gear byte 5 (up) when the gear
// is down, else 1 (down).
void sim_gear_key();
void sim_ground_ahead();
void sim_crash(int32_t ground_height);
void sim_crash_countdown();
// The gear hooks of the shapes, the aircraft's start placement.
void sim_player_bind_hooks();
