// Cockpit window, frame and lower panels: the 3D view does not always
// fill the screen. The cockpit picture in the work page surrounds it, and
// the WINDOW DETAIL level (0 to 255) shrinks the 3D window from the full
// width to a small window in the canopy, picture size traded for speed.
// This module computes each view class's window for the level, puts it
// into the main viewport, blacks out the border between it and the class's
// largest window, draws the canopy frame in the cockpit view and redraws
// the lower part of the screen that belongs to the view mode: the
// cockpit's lower panel, the side views' panel strip, or a black band.
#pragma once
#include "v32sim/engine/bitmap.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/lerp.h"

#include <cstdint>

inline constexpr int VIEW_CLASSES = 4;
inline constexpr int16_t VIEW_DETAIL_LOW = 10, VIEW_DETAIL_HIGH = 215;
inline constexpr int16_t VIEW_DETAIL_CORNERS = 235;  // the upper canopy corners from here
inline constexpr int16_t VIEW_STRIP_ROWS = 52;
inline constexpr int16_t VIEW_STRIP_TOP = 148;
inline constexpr int16_t VIEW_STRIP_TILE_Y = 132;
// The bitmaps: of the optional set the upper corners, the struts and the
// centre post; of the essential set the lower corners and the strip tile.
inline constexpr int16_t VIEW_BM_CORNER_LEFT = 27, VIEW_BM_CORNER_RIGHT = 28;
inline constexpr int16_t VIEW_BM_STRUT_LEFT = 29, VIEW_BM_STRUT_RIGHT = 30, VIEW_BM_POST = 31;
inline constexpr int16_t VIEW_BM_LOWER_LEFT = 13, VIEW_BM_LOWER_RIGHT = 14, VIEW_BM_TILE = 16;
// The frame colours A, B and C: these bytes of the panel colour set.
inline constexpr int VIEW_FRAME_COLOUR_A = 28, VIEW_FRAME_COLOUR_B = 29, VIEW_FRAME_COLOUR_C = 30;

// Inclusive screen bounds.
struct ViewWindow {
    int16_t x0, x1, y0, y1;
};
struct ViewWindowRecord {
    ViewWindow low, high;  // at levels 10 and 215
    LerpStepper maps[4];   // x0, x1, y0, y1 from level 10 to 215
    ViewWindow current;    // at the WINDOW DETAIL level
};
// Classes 0, 1 and 3 are used; class 2 holds class 3's values.
extern ViewWindowRecord view_window_table[VIEW_CLASSES];
extern int16_t view_window_detail;
// The window and the outer frame (the class's level-215 window) of the
// class last put into the viewport.
extern ViewWindow view_window, view_outer;
// Frames that still redraw the lower panel.
extern int16_t view_panel_counter;

// The start-up's: the optional panel set (it may be an empty table) and
// the essential one, and the frames a view change redraws the lower panel
// on (the dirty-rectangle switch plus one).
extern BitmapSet panel_optional_set;
extern BitmapSet panel_essential_set;
extern int16_t panel_redraw_count;
// What the flight's set-up answers: whether the work page holds the whole
// cockpit picture. Unset, it holds only its lower band.
extern uint8_t (*sim_full_work_page_hook)();

void view_init_window_ramps();
void view_set_window_detail(int16_t level);
void view_setup_viewport(Viewport* viewport);
// full: the frame redraws everything.
void view_draw_frame(int16_t full);
void view_draw_canopy(int16_t full);
void view_draw_panel(int16_t frames);
void view_draw_lower_panel(int16_t first_row);
// Nothing unless width and height are both positive.
void view_fill(int16_t x, int16_t y, int16_t width, int16_t height);
// From the 8-pixel boundary at or left of x up to x - 1.
void view_fill_left(int16_t x, int16_t y, int16_t height);
// From x + 1 up to, not including, the next 8-pixel boundary.
void view_fill_right(int16_t x, int16_t y, int16_t height);
// The set's entry when the set has it (the sets end at a null entry).
const BitmapRecord* view_bitmap(BitmapSet set, int16_t index);
void view_draw_bitmap(const BitmapRecord* bitmap, int16_t x, int16_t y);
