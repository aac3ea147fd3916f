// The flight's set-up and the states of the simulation: what other
// modules read of it before the state machine is in.
#pragma once
#include <cstdint>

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
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"

// What the frame stores of the pass and keeps for the flight; the
// player's step reads the flags and the stick and clears the continue
// flag at the end of a crash.
extern int16_t sim_key, sim_flags, sim_x, sim_y;
extern int16_t sim_continue;  // 1 while the mission runs
extern int16_t sim_throttle;  // 0..256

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
