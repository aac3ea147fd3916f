// The orbit screen: the map of the 25 objects on the five orbits around
// the Earth (ELL.DAT's point tables), the game clock at the chosen speed,
// the energy and thrust gauges, and the buttons: time speed, fuel
// estimate, the two-burn firing that moves the station to another orbit
// and point, the computer screens, the 3D station view and the return to
// Earth. The control centre links the map frame, the picking and the
// clock for its own orbit screen.
#pragma once
#include "orv/station/state.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr int16_t ORB_ORBITS = 5;
inline constexpr int16_t ORB_POINTS = 400;
// ELL.DAT: the X table, then the Y table, 8,000 bytes each, orbit-major
// (point p of orbit k at entry 400 k + p; each table's second half unused).
inline constexpr uint32_t ORB_ELL_TABLE = 8000;
inline constexpr uint32_t ORB_ELL_SIZE = 2 * ORB_ELL_TABLE;
inline constexpr const char* ORB_ELL_NAME = "ELL.DAT";
inline constexpr int16_t ORB_ELL_Y_SHIFT = 12;  // subtracted from every Y after loading

inline constexpr int16_t ORB_STORAGE = 1;   // the storage station's object
inline constexpr int16_t ORB_STATION = 24;  // the player's station's object
inline constexpr int16_t ORB_HOME_ORBIT = 4;
inline constexpr int16_t ORB_PICK_MARGIN = 4;
inline constexpr int16_t ORB_SPEED_MIN = -50;
inline constexpr int16_t ORB_SPEED_MAX = 40;
inline constexpr int16_t ORB_TICK_SPAN = 13;  // accumulated game time per orbit tick
inline constexpr int32_t ORB_LOAD_LIMIT = 7000;

// orb_screen's results.
inline constexpr int16_t ORB_TO_VIEW = 2;
inline constexpr int16_t ORB_TO_EARTH = 1;
inline constexpr int16_t ORB_TO_EARTH_NO_LANDING = -1;

// The first press seen while the screen was busy.
struct OrbitClick {
    uint8_t latched;
    int16_t buttons, x, y;
};

// The screen's module state.
extern int16_t* orb_ell_x;  // 2,000 points each; null while the screen is not up
extern int16_t* orb_ell_y;
extern RxyRect* orb_sat_rects;  // SAT1
extern GxSurface* orb_sat_sheet;
extern GxSurface* orb_background;  // 320 x 200: the map with its orbits and gauges
extern GxSurface* orb_work;        // 320 x 170: each frame composed here
extern int16_t orb_hit_boxes[PIM_ORBIT_USED][4];  // x1, y1, x2, y2; x1 = -1 not pickable
extern int16_t orb_selected;  // -1 none
extern int16_t orb_clicked;   // the object under the last click, -1 none
extern OrbitClick orb_click;
extern int16_t fuel_estimate;  // 0 none; -1 while firing
extern int16_t orb_thrust_a, orb_thrust_b;
extern uint8_t skip_landing;
extern int16_t orb_station_x, orb_station_y;  // where the station was last drawn
extern uint16_t orb_frames;                   // map frames drawn: the selection blinks by it
// 1 in the control centre: the map frame leaves the player's station's
// kind as it finds it (the play program's makes it the station again).
extern uint8_t orb_station_kind_kept;
// The counts of the last firing's two burns (0 until a burn ran).
extern int16_t orb_burn_counts[2];

// Runs the screen: ORB_TO_VIEW, ORB_TO_EARTH or ORB_TO_EARTH_NO_LANDING.
int16_t orb_screen();
// One frame of the map composed in the work surface and shown.
void orb_draw_objects();
// The object under the latched click into orb_clicked.
void orb_pick_object(uint8_t take_free);
void orb_draw_pointer();
void orb_clock_tick();
void orb_clock_tick_quiet();
void orb_draw_fuel_gauge();
void orb_draw_thrust_gauges(int16_t a, int16_t b);
void orb_fire_manoeuvre(int16_t estimate, int16_t target_orbit, int16_t target_point);
// 1 to return to Earth; skip_landing tells whether the right button said so.
int16_t orb_return_dialog();
// The energy a move of the station to the object would take, 5 to 99.
int16_t orb_fuel_estimate(int16_t object);

// The speed buttons: two game seconds a pass more (up) or less, within
// -50 and 40; the next pass ticks at once.
void orb_speed_step(uint8_t up);

// The pieces the screen and the control centre share.
// The SAT1 sprite of an object, -1 for none (a hidden one, or a kind or
// state the map has no picture for).
int16_t orb_object_sprite(int16_t object);
// ELL.DAT into orb_ell_x and orb_ell_y (one block, split), with the Y
// shift; a file shorter than the two tables is fatal -1 with its name.
void orb_load_tables();
void orb_free_tables();
// The orbit point of an object; false when its orbit or point lies
// outside the tables.
bool orb_point(int16_t object, int16_t* x, int16_t* y);
// Scene 0 of SAT2.DEC and every tenth point of each orbit into surface.
void orb_draw_map(GxSurface* surface);
// orb_work made from the top 170 rows of orb_background, and given back.
void orb_make_work();
void orb_free_work();
