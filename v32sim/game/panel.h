// Panels and hot regions: every menu-like screen of the flight is a list
// of rectangular regions whose handlers draw them and react to the
// pointer (moved by the mouse, the stick or the keys; Tab and Shift+Tab
// step through the keyboard-selectable ones). Here too the options panel
// and the end-of-flight panel, the panel graphics by display class and the
// drawing routines of the panel look, which the head-up and target
// displays use as well. The colour set itself is the engine's
// (panel_look.h).
#pragma once
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/engine/bitmap.h"
#include "v32sim/world/rect.h"

#include <cstdint>

// A hot region. (x, y) is absolute for the first region of a list and for
// one with PANEL_ABSOLUTE, which becomes the origin of the regions after
// it; the others are placed from that origin. The handler's word is a
// text (caption, label, option text) or, for a slider, its knob's x.
struct PanelRegion {
    int16_t x, y, width, height;
    void (*handler)();
    uint8_t mask;   // the events that call the handler
    uint8_t flags;
    const char* text;
    int16_t knob;
    int16_t value;  // a caption's y offset, an icon's border, a slider's 0..62
};

inline constexpr uint8_t PANEL_ABSOLUTE = 0x01;
inline constexpr uint8_t PANEL_SELECTABLE = 0x02;
inline constexpr uint8_t PANEL_SLIDER = 0x04;

// Events, computed for every region on every update.
inline constexpr uint8_t PANEL_INSIDE = 0x01;
inline constexpr uint8_t PANEL_OUTSIDE = 0x02;
inline constexpr uint8_t PANEL_PRESS = 0x04;    // went down inside
inline constexpr uint8_t PANEL_HELD = 0x08;     // still down inside
inline constexpr uint8_t PANEL_CLICK = 0x10;    // came up inside a pressed region
inline constexpr uint8_t PANEL_CANCEL = 0x20;   // left a pressed region
inline constexpr uint8_t PANEL_REDRAW = 0x40;   // the whole panel is redrawn

inline constexpr int PANEL_MAX_REGIONS = 26;
inline constexpr int16_t PANEL_SLIDER_MAX = 62;


// The panel state, one panel at a time.
extern PanelRegion* panel_regions;
extern int16_t panel_region_count;
extern uint8_t panel_pressed[PANEL_MAX_REGIONS];
extern uint8_t panel_redrawn[PANEL_MAX_REGIONS];
extern int16_t panel_selectable[PANEL_MAX_REGIONS];
extern int16_t panel_selectable_count;
extern int16_t panel_selected;  // entry of panel_selectable, -1 none
// The current region while its handler or a drawing routine runs.
extern int16_t panel_current;
extern PanelRegion* panel_region;
extern Rect panel_rect;
extern uint8_t panel_events;
extern int16_t panel_pointer_x, panel_pointer_y, panel_button;
extern int16_t panel_redraw_all;
extern int16_t panel_result;
extern int16_t panel_hover;  // the region under the pointer, -1 none

// The pointer's bitmap (null: none), its save block, hot spot (1: the
// bitmap centred on the pointer) and drawing flags, and the rectangle
// drawn last (width 0: none).
extern const BitmapRecord* panel_cursor;
extern void* panel_cursor_save;
extern int16_t panel_cursor_centred;
extern int16_t panel_cursor_flags;
extern Rect panel_cursor_last;

// The panel bitmap set and the first 96 bytes of the panel palette.
extern BitmapSet panel_bitmaps;
inline constexpr int PANEL_PALETTE_BYTES = 96;
extern uint8_t panel_palette[PANEL_PALETTE_BYTES];
extern uint8_t panel_palette_kept;

// ---- Region list and input ----
int16_t panel_set_regions(PanelRegion* list, int16_t count);
int16_t panel_update(int16_t x, int16_t y, int16_t button, int16_t redraw_all);
void panel_draw(int16_t ignored);
int16_t panel_select_next();
int16_t panel_select_prev();
int16_t panel_set_cursor(const BitmapRecord* bitmap, int16_t flags);
// The current region's absolute rectangle into panel_rect.
void panel_region_rect();
int16_t panel_point_in_region(int16_t x, int16_t y);
// Region n made current (its record and rectangle).
void panel_walk_to(int16_t n);
void panel_pointer_to_region();
int16_t panel_find_selection();

// ---- The options and end panels ----
inline constexpr int PANEL_OPTIONS_REGIONS = 14;
inline constexpr int PANEL_END_REGIONS = 4;
extern PanelRegion panel_options[PANEL_OPTIONS_REGIONS];
extern PanelRegion panel_end[PANEL_END_REGIONS];
// The regions of the options panel by number; the end panel's are 14 to 17.
inline constexpr int16_t PANEL_SOUND_LABEL = 9, PANEL_JOYSTICK_LABEL = 10, PANEL_MOUSE_LABEL = 11,
                         PANEL_VIEW_LABEL = 12;
void panel_icons_init();
int16_t panel_toggle_icon(int16_t region);
void panel_sound_icon();
void panel_joystick_icon();
void panel_mouse_icon();
void panel_button_mode_icon();
void panel_set_caption(const char* caption, const char* message);

// Handlers.
void panel_slider(void* save, const char* caption);
void panel_world_detail_slider();
void panel_window_detail_slider();
void panel_message_wait_slider();
void panel_option_button();
void panel_option_label();
void panel_value_box();
void panel_exit_icon();
void panel_end_button();
void panel_message_box();

// ---- Graphics and drawing ----
int16_t panel_load_graphics();
void panel_fill_region();
void panel_outset(int16_t n);
void panel_inset(int16_t n);
void panel_draw_text(const char* text, int16_t x, int16_t y, int16_t font);
void panel_draw_text_shadow(const char* text, int16_t x, int16_t y, int16_t font);
int16_t panel_center_x(const char* text, int16_t x, int16_t width, int16_t ignored);
int16_t panel_draw_bevel();
void panel_draw_label(const char* text);
void panel_draw_button();
void panel_draw_value_box();
void panel_draw_frame();
int16_t panel_draw_icon(int16_t bitmap);
int16_t panel_draw_toggle();
void panel_look_outline();
void panel_look_pressed();
void panel_look_raised();
void panel_look_caption(uint8_t colour);
