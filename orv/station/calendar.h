// Game time and the economy: the calendar kept in pim_state (months of 30
// days, years of 12 months) and what happens when it moves (the monthly
// satellite income, the ageing of satellites into breakdowns, the
// contracts whose launch deadline has passed, the storage warnings, the
// end of the game after four years). Also the small pieces every screen
// of the play program and of the control centre uses: the clock, the
// scrolling banner, the pause, credits and quit keys, the one-line message
// boxes of the MSG_ texts, the satellite texts with their deadline dates
// and the rank titles.
#pragma once
#include "orv/station/state.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// Game seconds of four years of 365 days: the calendar ends the game there.
inline constexpr int32_t ORB_GAME_END = 126144000;

// Module state, for one run of a program.
extern int16_t orbit_tick_acc;  // game time toward the next orbit tick
extern uint8_t orbit_tick;      // an orbit tick is due
extern int16_t msg_current;     // the MSG_ number shown, -2 when none
extern int16_t msg_box;         // the box it is shown in, -2 when none
extern int32_t msg_visible;     // non-zero while a box is shown
extern int16_t msg_timer;       // refresh calls left before the box is cleared; 0: none
extern int16_t msg_rect[4];     // x1, y1, x2, y2 of the box shown
extern int16_t warn_counter;    // storage checks since the last warning

inline constexpr int16_t MSG_NONE = -2;
inline constexpr int16_t WARN_COUNTER_START = 6000;  // so the first check runs at once

// The sprite set the current screen has loaded as its panel set (SAT1 on
// the orbit screen, the station view's own in the 3D view): the clock's
// digit sprites come from it.
extern RxyRect* clock_rects;
extern GxSurface* clock_sheet;

// The game-over path: never returns in a program. The calendar's end of
// the game and the quit key call it; nothing happens while it is null.
extern void (*play_game_over_hook)(int16_t reason);

// The one-line message boxes.
struct MessageBoxStyle {
    int16_t box;
    int16_t x1, y1, x2, y2;  // for MSG_ texts
    int16_t tx1, ty1, tx2, ty2;  // for given texts
    uint8_t ink, paper;
};
inline constexpr MessageBoxStyle orb_message_boxes[3] = {
    {1, 94, 188, 318, 197, 94, 188, 318, 197, 1, 31},  // orbit screen, computer screens
    {3, 66, 152, 253, 160, 66, 153, 253, 161, 3, 92},  // station view from the spacesuit
    {4, 10, 2, 309, 10, 10, 2, 309, 10, 3, 92},        // station view from the shuttle
};
inline constexpr int16_t MSG_TIMEOUT = 40;
inline constexpr int16_t MSG_SHORT = 22;  // the message that times out after one refresh

// The banner's styles: text on background, then the colours of the eleven
// line pairs that open the band, from the centre outward.
struct BannerStyle {
    uint8_t ink, paper;
    uint8_t lines[11];
};
inline constexpr BannerStyle orb_banner_styles[7] = {
    {8, 0, {0, 0, 0, 0, 0, 0, 5, 4, 3, 2, 1}},
    {1, 31, {13, 13, 13, 13, 13, 8, 12, 12, 14, 14, 15}},
    {3, 8, {5, 5, 5, 5, 5, 5, 8, 9, 10, 11, 12}},
    {3, 92, {5, 5, 5, 5, 5, 5, 8, 9, 10, 11, 12}},
    {3, 92, {0, 0, 0, 0, 0, 5, 8, 9, 10, 11, 12}},
    {3, 8, {0, 0, 0, 0, 0, 5, 8, 9, 10, 11, 12}},
    {3, 0, {8, 1, 3, 3, 3, 3, 3, 0, 31, 8, 92}},
};

inline constexpr const char* orb_rank_titles[10] = {"MOSQUITO", "DRAGON FLY", "SPARROW", "SKYLARK", "HAWK",
                                                    "EAGLE",    "ANGEL",      "ARCHANGEL", "CHERUB", "SERAPH"};
// Levels 10 to 17: its last character becomes the digit level - 8.
inline constexpr const char* orb_rank_high = "SERAPH LEVEL 0";
inline constexpr int16_t ORB_RANK_TOP = 17;

// The clock's modes 1 to 4: where the pointer is hidden, the six digits'
// x and y; mode 0 draws the date as text.
struct ClockLayout {
    int16_t hx1, hy1, hx2, hy2;
    int16_t x[6];
    int16_t y;
};
inline constexpr ClockLayout orb_clock_layouts[5] = {
    {28, 14, 85, 27, {31, 0, 0, 0, 0, 0}, 18},
    {227, 169, 292, 181, {227, 237, 251, 261, 275, 285}, 169},
    {128, 29, 192, 41, {128, 137, 152, 161, 176, 185}, 29},
    {221, 15, 285, 27, {221, 230, 245, 254, 269, 278}, 15},
    {128, 29, 192, 41, {128, 137, 152, 161, 176, 185}, 29},
};
// Mode 1's digit sprites for 0 to 9; modes 2 and 4 use digit + 6, mode 3
// digit + 17.
inline constexpr int16_t orb_clock_digits1[10] = {34, 35, 36, 42, 43, 44, 51, 45, 46, 47};

// The only way the calendar moves: the amounts added, the economy run,
// the fields normalised, the contracts closed, date_text rebuilt and the
// four-year end tested. style picks the storage warning's form.
void orb_advance_calendar(int16_t hours, int16_t minutes, int16_t seconds, int16_t days, int16_t months,
                          int16_t years, int16_t style);
// The game second of the calendar (compared only with itself and the end).
int32_t orb_elapsed_seconds();
void orb_monthly_income();
void orb_age_satellites();
void orb_check_cargo_warning(int16_t style);

void orb_draw_clock(int16_t mode);
// Scrolls the text through a band across the screen until a key or a
// mouse button.
void orb_banner(const char* text, int16_t style);
// Pause (Esc), credits (Esc with Ctrl or Shift) and quit (F1); returns 0.
int16_t orb_poll_pause_keys(int16_t style);

// Shows MSG_<number> in box 1, 3 or 4 (-1 clears the box); 1 when the box
// shows (or already showed) that text, else 0.
int16_t orb_message_box(int16_t number, int16_t box);
void orb_message_text(const char* text, int16_t box);
// Once per loop pass: clears a box whose time is up.
void orb_message_refresh();

// The text SAT_<n> with its deadline date written over its placeholder.
char* orb_satellite_text(int16_t n);
// The deadline date written again just before the text's closing line.
void orb_satellite_text_date(int16_t n);
// The title of the capital's rank into title (16 bytes), its level into
// *level.
void orb_rank_title(char* title, int16_t* level);
