// Head-up display and external-view data panel: each frame one of two
// instrument overlays. In the cockpit views the head-up display: speed
// and altitude tapes, the heading scale, the pitch readout, the caret of
// the map target's bearing and the vertical-speed needle of the panel
// below. In the outside views a text panel at the bottom of the screen:
// heading, altitude, speed, map square, weapon, target, range and a
// warning line. The flight's frame calls hud_draw after the target
// display; each screen page keeps its own copy of what the panel showed,
// so only changed fields are cleared.
#pragma once
#include "v32sim/engine/bitmap.h"

#include <cstdint>

// The HUD bitmap set, loaded by the start-up (null: no symbols drawn).
// Indices: 0..99 the two-digit numbers "00".."99", 100..109 the digits,
// 110..119 the digits half a cell to the left, then the symbols below.
extern BitmapSet hud_bitmaps;
inline constexpr int16_t HUD_BM_PAIRS = 0, HUD_BM_DIGITS = 100, HUD_BM_HALF_DIGITS = 110;
inline constexpr int16_t HUD_BM_PLUS = 121, HUD_BM_SPEED_TAPE = 122, HUD_BM_ALTITUDE_TAPE = 123;
inline constexpr int16_t HUD_BM_FLIGHT_PATH = 124, HUD_BM_SIDE_LEFT = 125, HUD_BM_SIDE_RIGHT = 126;
inline constexpr int16_t HUD_BM_CARET = 127;

inline constexpr uint8_t HUD_COLOUR = 15;
inline constexpr int16_t HUD_CLIP_Y0 = 26, HUD_CLIP_Y1 = 91;
inline constexpr int16_t HUD_SCALE_X0 = 120, HUD_SCALE_X1 = 199;
inline constexpr int16_t HUD_COMPASS_TURN = 11520;  // 1/32 degree
inline constexpr int16_t HUD_CARET_LEFT = 122, HUD_CARET_RIGHT = 197, HUD_CARET_Y = 92;
inline constexpr int16_t HUD_NEEDLE_X = 226, HUD_NEEDLE_Y = 161, HUD_NEEDLE_LENGTH = 17;
inline constexpr int16_t HUD_CLIMB_LIMIT = 150;
inline constexpr int16_t HUD_NEEDLE_COLOUR = 53;  // of the panel colour set

// The values of the frame, computed first by hud_draw: knots, feet,
// degrees (signed) and the compass heading in 1/32 degree, 0..11,519
// growing clockwise with north 0.
extern int16_t hud_speed;
extern int32_t hud_altitude;
extern int16_t hud_pitch;
extern int16_t hud_heading;

// The external panel: its origin and the label records, (x, y) from it.
inline constexpr int16_t HUD_PANEL_X = 16, HUD_PANEL_Y = 154;
struct HudLabel {
    const char* text;  // null: the view's name
    int16_t x, y;
};
inline constexpr int HUD_LABELS = 10;
extern const HudLabel hud_labels[HUD_LABELS];
inline constexpr int16_t HUD_WARNING_X = 56, HUD_WARNING_Y = 178, HUD_WARNING_WIDTH = 248;
// The warnings: none, collision, infrared missile, radar missile; and the
// state the first frame after a view change takes (no text, the line
// cleared).
enum : int16_t { HUD_WARN_NONE, HUD_WARN_COLLISION, HUD_WARN_IR, HUD_WARN_RADAR, HUD_WARN_CLEARING = -1 };
extern const char* const hud_warning_texts[4];  // [0] null

// What one screen page last showed of the panel.
struct HudPageMemory {
    int16_t weapon_length, target_length, range_length;
    int16_t warning;
};
extern HudPageMemory hud_page_memory[2];
// The needle's old end on each page (the centre: none drawn).
extern int16_t hud_needle_x[2], hud_needle_y[2];

// What later modules answer, null until they land (null: no warning):
// the frame's collision warning and the radar warning receiver's missile
// flags handed on at the end of the last frame.
extern int16_t (*hud_collision_warning_hook)();
extern int16_t (*hud_ir_warning_hook)();
extern int16_t (*hud_radar_warning_hook)();

// The page being drawn on: 1 when it is the back page (distinct from the
// front one), else 0.
int16_t hud_page();
// The compass heading of an angle read unsigned; 11,520 (the angles just
// left of north) wraps to 0.
int16_t hud_compass(uint16_t heading);
void hud_compute_values();
// first: the first frame after a view change.
void hud_draw(int16_t first);
void hud_draw_panel(int16_t first);
void hud_draw_needle();
void hud_draw_number(const char* text, int16_t x, int16_t y);
// The parts of the head-up display, each in its clip window.
void hud_speed_tape(int16_t speed);
void hud_altitude_tape(int32_t altitude);
void hud_heading_scale(int16_t heading);
void hud_target_caret();
void hud_pitch_readout(int16_t pitch);
// The warning the frame reports: collision before infrared before radar.
int16_t hud_warning(int16_t first);
