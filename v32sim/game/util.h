// Services the game modules share: file names and whole-file loads, the
// waits on the timer's countdown and the input devices, the full-screen
// clip window, unit conversions for the displays, padded number texts, the
// model objects of the stores screen, the dissolve transition and the
// Tandy's port C4h.
#pragma once
#include "v32sim/world/dobj.h"

#include <cstdint>

inline constexpr int UTIL_NAME_BYTES = 80;
inline constexpr int UTIL_NUMBER_BYTES = 40;

// A copy of the name (static buffer, cut to fit) with everything from its
// first '.' replaced by '.' and the extension, or ".extension" appended.
char* util_change_ext(const char* name, const char* extension);
// Reads count items of size bytes of the file (my_fopen "rb"). A missing
// file is the system error UTIL:237, a short read UTIL:239, with the name.
void util_load_file(void* buffer, uint16_t size, uint16_t count, const char* name);

// The timer's countdown; 0 while the timer is not installed.
uint16_t util_countdown();
// Waits until the countdown is 0, a key waits in the queue, button 0 or 1
// of the first stick is down (when it is present) or a mouse button is
// down; answers the countdown.
uint16_t util_wait_input();
void util_flush_keys();
// n BIOS ticks (13 n timer ticks) or until input, the keys waiting before
// flushed; answers util_wait_input's countdown.
uint16_t util_wait_ticks(int16_t n);

// Clip window (0, 0)-(319, 199), clipping on.
void util_full_clip();

// The dissolve: ten passes, pass i copying the rows y + i, y + i + 10, ...
// up to y + height - 1 (width pixels from x) from the second page onto the
// drawing page (gr_copy_to_screen), then waiting until the countdown, set
// to 4 at the pass's start, has run out: about 40 timer ticks in all, no
// wait at all while the timer is not installed.
void util_dissolve(int16_t x, int16_t y, int16_t width, int16_t height);
// The whole screen dissolved from the back page onto the front page; the
// caller's drawing and second pages are put back afterwards.
void util_show_page();

// The full-screen pictures with their palettes: text background off;
// with the full work page the work page cleared first; the palette of
// pal_load (set before the picture in the one-colour-set mode, after it
// otherwise, then freed); with the enhanced panel the first letter of the
// caller's name becomes 'd' and stays so; the picture <name><n>.scr (n by
// video mode); then with the full work page the whole screen dissolved
// from the back page, otherwise the page cleared. The name must be
// writable: the game's are the arrays below.
void util_show_picture(char* name, int16_t palette);
inline constexpr int UTIL_PICTURE_NAME = 8;
extern char util_picture_ebr[UTIL_PICTURE_NAME];    // the briefing
extern char util_picture_scram[UTIL_PICTURE_NAME];  // the scramble briefing
extern char util_picture_edbrf[UTIL_PICTURE_NAME];  // the debriefing
extern char util_picture_ewld[UTIL_PICTURE_NAME];   // the weapon loading

// The box filled with c (colour-map entry c when c_is_index is not 0) and
// outlined 1, 2 and 3 pixels outside in colour-map entries f - 1, f - 2
// and f - 3 (the panel colour set's [n]).
void util_framed_box(int16_t f, int16_t c, int16_t x, int16_t y, int16_t width, int16_t height, int16_t c_is_index);

// Conversions for the displays.
int32_t util_to_km(int32_t units);        // units / 1640
int32_t util_to_kph(int16_t speed);       // speed * 100 >> 5
int16_t util_heading_deg(uint16_t angle); // north 360, degrees the other way round
int16_t util_angle_to_deg(int16_t angle); // signed: -0x4000 reads -90

// Decimal text right-aligned to width with the pad character, in a static
// buffer each; a width of -1 or one not wider than the text gives the
// plain text, a width past the buffer is held at its size.
char* util_itoa_pad(int16_t value, int16_t width, char pad);
char* util_ltoa_pad(int32_t value, int16_t width, char pad);

// A zeroed 50-byte display object of the near heap with the shape and its
// radius, not registered (null when the heap refuses); mem_cfree gives it
// back.
DisplayObject50* util_new_model_object(uint16_t shape);

// Writes 0 to port C4h (the Tandy 1000's sound set-up).
void sys_port_c4_clear();
