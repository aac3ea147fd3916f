// The 3D station view's working state and its per-frame updates: the
// craft's motion (turn rates, thrusts, velocities and the energy they
// cost), the spin of the scene's objects, and the radar window that plots
// them seen from above the flying craft.
#pragma once
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/objects.h"

#include <cstdint>

struct GxSurface;

// Scene objects built from the orbit table and the hold; four tools follow.
inline constexpr int16_t STA_MAX_OBJECTS = 64;
inline constexpr int16_t STA_DEBRIS_SOURCE = -99;

// Panel commands the motion step acts on.
inline constexpr int16_t STA_CMD_ROLL_UP = 1;
inline constexpr int16_t STA_CMD_ROLL_DOWN = 2;
inline constexpr int16_t STA_CMD_BRAKE = 5;
inline constexpr int16_t STA_CMD_STOP_TURN = 10;
inline constexpr int16_t STA_CMD_SUIT_ROLL_UP = 20;
inline constexpr int16_t STA_CMD_SUIT_ROLL_DOWN = 21;
inline constexpr int16_t STA_CMD_SUIT_BRAKE = 22;
inline constexpr int16_t STA_CMD_SUIT_FORWARD = 23;
inline constexpr int16_t STA_CMD_SUIT_BACK = 24;

// Rates: roll, pitch, yaw. Thrusts: forward, y, x. Positions and
// velocities: x, y, z (z along the orbit).
struct StationView {
    uint8_t in_shuttle;
    uint8_t leave_request;
    int16_t command;
    uint8_t rotate_mode;
    uint8_t flight_keys;
    int16_t target;
    int16_t object_count;
    Object3DSlot objects[STA_MAX_OBJECTS + 4];
    int16_t object_source[STA_MAX_OBJECTS + 4];
    int16_t object_spin[STA_MAX_OBJECTS + 4];
    int16_t station_index;
    int16_t space_count;
    int16_t debris_count;
    int16_t hold_sat_count;
    int16_t hold_sat_slot[8], hold_sat_model[8], hold_sat_object[8];
    int16_t hold_module_count;
    int32_t shuttle_pos[3];
    int32_t shuttle_vel[3], astronaut_vel[3];
    int16_t shuttle_rate[3], astronaut_rate[3];
    int16_t shuttle_thrust[3], astronaut_thrust[3];
    Pose3D* astronaut_pose;
    int16_t approach_reserve, life_reserve;
    int16_t laser_frames, bolt_frames, harpoon_frames;
    uint8_t harpoon_out;
    int16_t harpoon_steps;
    uint8_t returning;
    uint8_t launching;
    int16_t launch_frames;
    Pose3D* launch_pose;
    int16_t collision_state;
    int16_t saved_velocity[3];
    int16_t carried_item;
    int16_t view_distance;
    int16_t zoom, radar_scale;
    uint8_t laser_armed, recording, readout_target, steer_by_mouse;
    int16_t star_count, star_x[20], star_y[20];
};
inline constexpr int16_t STA_ROLL = 0, STA_PITCH = 1, STA_YAW = 2;
inline constexpr int16_t STA_FORWARD = 0, STA_THRUST_Y = 1, STA_THRUST_X = 2;

extern StationView station_view;

// The shuttle's pose is that of its scene object (object_count + 2).
Pose3D* sta_shuttle_pose();

void sta_update_motion();
void sta_update_rotations();

// The radar's module state: the frame counter, the blink flag and the two
// sweep positions with their steps.
struct RadarState {
    int16_t frame;
    uint8_t blink;
    int16_t h, h_step, v, v_step;
};
extern RadarState radar_state;
// The work surface the plots go to (58 x 44), and the background.
extern GxSurface* radar_work;
extern GxSurface* radar_background;
void sta_radar_reset();
void sta_radar_plot(const Pose3D* object, const Pose3D* viewer, int16_t colour);
void sta_draw_radar();

// The scene's life: the objects near the shuttle on its orbit and those
// of the hold, then the four tools and the astronaut; leaving turns what
// vanished from space into free positions on the orbit.
void sta_build_scene_objects();
void sta_load_shuttle_objects();
void sta_free_objects();

// Contacts and approach warnings between the flying craft and every active
// object, the bounce a frame after a contact, and the failures it causes.
void sta_update_proximity();

// The target's name on the panel, and the two energy gauges (final = 1
// only winds them down at the end of the view).
void sta_draw_target_label();
void sta_draw_counters(uint8_t final);
// The gauges' every-fifth-frame counter and the life mark's blink.
struct CounterState {
    int16_t frame;
    uint8_t blink;
};
extern CounterState counter_state;

// The view's resources its steps share: the 3D view's surface (320 x 92,
// shown at row 53), the 8 x 23 background of the zoom slider, the noise
// surface over the machine's ROM, the panel's scene and sprite set (TAB2
// in the shuttle, FAUT outside) and the samples (the thruster; 0 the
// laser, 5 the satellite, 6 and 7 the breathing).
struct DecScene;
struct RxyRect;
struct Sample;
extern GxSurface* view_surface;
extern GxSurface* zoom_slider;
extern GxSurface* noise_surface;
extern DecScene* panel_scene;
extern RxyRect* panel_rects;
extern GxSurface* panel_sheet;
extern Sample* thruster_sample;
extern Sample* view_samples[8];
extern uint8_t breathing_loaded;
// The bolt flies on 32-bit positions; the harpoon moves its pose.
extern int32_t bolt_pos[3], bolt_vel[3];
extern int16_t harpoon_vel[3];
// The panels' state the steering shares: the pressed flag of a button
// shown pressed (its picture in save-under slot 1), the indicator last
// drawn (-1: none), the mouse's virtual arrow key and the steering centre.
extern uint8_t panel_pressed;
extern int16_t indicator_cache;
extern int16_t virtual_key;
extern int16_t steer_centre_x, steer_centre_y;

// A sample device in the sound flags: the view's samples play (else the
// view sounds by tracks).
bool sta_sound_configured();
// The radar zoom's mark on the slider at zoom.
void sta_draw_zoom_mark();

// The laser flash, the bolt's and the harpoon's flights, and the way back
// into the shuttle once the harpoon has pulled the astronaut home.
void sta_update_tools();
void sta_reenter_shuttle();

// The stars, the scene seen from the flying craft, the bolt's and the
// harpoon's hits, the sight; then the frame's wait and the copy to the
// screen.
void sta_draw_view();
// The next target as the panel's button picks it: on to the shuttle, an
// active object or a free position; the label redrawn.
void sta_next_target();
// The three readouts and the target-distance gauge (full = 1 redraws all).
void sta_draw_instruments(uint8_t full);

// Held keys and the held panel command into rates and thrusts, once a
// frame; then the panel and the mouse's virtual arrow key.
void sta_controls();
void sta_mouse_to_keys();

// The loop's own steps: the sound of the frame (samples, or the siren and
// the tracks without them), the game time (a second every eleventh frame,
// the crew's breath off the life reserve) and the point on the orbit the
// flight leaves the shuttle at (any distance, brought into 0..399).
void sta_view_sound();
void sta_game_time();
// The controls, then below 10 of approach reserve the flying craft's
// rates are zeroed.
void sta_steer();
int16_t sta_orbit_point_after(int16_t point, int32_t z);
// The noise surface: 320 x 200 over the ROM at F000:0000, given back as
// the 8 x 8 surface it was made.
void sta_open_noise_surface();
void sta_close_noise_surface();
// The star field: 20 stars when fast, else 10, at random in the view.
void sta_scatter_stars();
// The whole visit; 2, always.
int16_t sta_enter_station_view();
void sta_station_loop();
// cargo_slots from STAT1.DEC's object of the level: 4 plus each part in
// service whose sprite is 0 or 4, at most 16.
void sta_recount_cargo_slots();
