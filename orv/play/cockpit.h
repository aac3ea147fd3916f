// The shuttle's cockpit panel in the station view's lower band: the
// thrusters, the radar zoom, the laser, the targets, leaving the view,
// going out in the spacesuit, putting a satellite from the hold on orbit,
// docking at the storage station and the flight recorder; once a frame
// while the crew is in the shuttle.
#pragma once
#include <cstdint>

// Commands the panel leaves for the motion step and the controls, and the
// ones only its own release reads.
inline constexpr int16_t STA_CMD_FORWARD = 3;
inline constexpr int16_t STA_CMD_BACK = 4;
inline constexpr int16_t STA_CMD_PANEL = 12;
inline constexpr int16_t STA_CMD_TARGET = 13;
inline constexpr int16_t STA_CMD_MOUSE = 100;

// The rows of 3D_POS.STR the docking and the repair read: STATION a row a
// level of four numbers (x, y, z and the module the control centre puts in
// service at the start), SATEL a row a satellite model of three; a row the
// file does not hold is 1000 everywhere.
inline constexpr int16_t STA_POSITION_ROWS = 50;
struct PositionRows {
    uint16_t x[STA_POSITION_ROWS], y[STA_POSITION_ROWS], z[STA_POSITION_ROWS], w[STA_POSITION_ROWS];
};
// Reads the section (STATION with four columns, SATEL with three) of the
// text loaded; false when a row lies beyond the table, which then reads as
// missing rows.
bool sta_read_position_rows(const char* section, bool four, PositionRows* rows);
// The place a craft must reach near an object whose row numbers are v:
// off = (v - 1000) x 5 / 2 per axis, and the craft is there when
// off - 50 < (object - off) - craft < off + 50 on all three axes.
bool sta_in_place(const int16_t* object, const int16_t* craft, const uint16_t* v);
// The point on the orbit a launch looks from (0..399) and the circular
// distance of two points.
int16_t sta_launch_point(int16_t orbit_pos, int32_t z);
int16_t sta_point_distance(int16_t a, int16_t b);
// The orbit a satellite of this number fits: 3 - (n mod 4).
inline constexpr int16_t sta_orbit_for_satellite(int16_t n) { return int16_t(3 - (n % 4)); }
// Lists an item code among the used items: only a code not yet listed,
// and only while there is room.
void sta_note_used_item(int16_t code);

void sta_cockpit_panel();
// The computer screen's take-down and put-up of the panel (TAB2's scene
// and sprite set), bound while the view runs.
void sta_panel_down();
void sta_panel_up();
// The previous target: back to the shuttle, an active object or a free
// position, the label redrawn at each step.
void sta_previous_target();
