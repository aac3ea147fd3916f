// The one-line text input field of the control centre: drawn over the
// screen with a blinking cursor, insert and overwrite modes, the editing
// keys, an optional key filter, and up to 16 hot zones the caller attaches:
// a click on a zone calls its routine, which may end the input. The file
// dialog edits its names with it; the list box is built on its zones.
// Only one field is active at a time; its state is module-wide.
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr uint16_t EDIT_MAX_LENGTH = 0x00FF;  // low byte of the flags: longest text
inline constexpr uint16_t EDIT_RESTORE = 0x100;     // the saved background put back at the end
inline constexpr uint16_t EDIT_MOUSE = 0x200;       // the mouse and the zones active
inline constexpr uint16_t EDIT_CLICK_ENDS = 0x400;  // any click ends the input (with -1)

inline constexpr int16_t EDIT_ENTER = -1;
inline constexpr int16_t EDIT_NO_SURFACES = -2;
inline constexpr int16_t EDIT_TRANSPARENT = -1;  // second colour: glyphs without background
inline constexpr int16_t EDIT_ZONES = 16;
inline constexpr int16_t EDIT_BEEP_HZ = 5000;

// Called with (buffer, key) for every key: the key to act on, 0 to drop it.
using EditKeyFilter = uint16_t (*)(char* buffer, uint16_t key);
// Called once a call with the overwrite-cursor image (which = 0), then the
// insert-cursor image (which = 1), to paint them.
using EditCursorPainter = void (*)(GxSurface* surface, int16_t which);
// A zone's routine: non-zero ends the input.
using EditZoneRoutine = uint8_t (*)();

struct EditField {
    char* buffer;  // the caller's, at least max_length + 1 bytes
    uint8_t max_length;
    uint16_t flags;
    int16_t x, y;
    int16_t colour;         // the text's and the drawn cursor's
    int16_t second_colour;  // the glyphs' background; -1 transparent
    const Font* font;
    EditKeyFilter key_filter;
    EditCursorPainter cursor_painter;
    int16_t cursor_index;   // 0..length
    int16_t cursor_column;  // x + cursor index x w, where the cursor was last shown
    uint8_t insert_mode;
    uint8_t cursor_visible;
    uint8_t selected;       // the initial text shown as one selection
    int16_t w, h;           // the font's cell
    int16_t blink_period;   // polls
    int16_t blink_counter;
    GxSurface* background;  // the screen under the field, max_length x w by h
    GxSurface* work;        // the text composed, the same size
    GxSurface* insert_image;     // w by h each
    GxSurface* overwrite_image;
    GxSurface* cursor_back;
};
extern EditField edit_state;

struct EditZone {
    int16_t x1, y1, x2, y2;  // x1 = -1: free
    EditZoneRoutine routine;  // null: the zone ends the input at once
};
extern EditZone edit_zones[EDIT_ZONES];

// -1 when Enter (or a click with EDIT_CLICK_ENDS) ended the input, the zone
// 0..15 that ended it, -2 when its surfaces could not be made (nothing
// drawn, the buffer unchanged). The buffer keeps the edited text.
int16_t edit_field(char* buffer, uint16_t flags, int16_t x, int16_t y, int16_t colour, int16_t second_colour,
                   const Font* font, EditKeyFilter key_filter, EditCursorPainter cursor_painter);
void edit_zones_clear();
void edit_zone_set(int16_t n, int16_t x1, int16_t y1, int16_t x2, int16_t y2, EditZoneRoutine routine);
void edit_zone_clear(int16_t n);

// The field's own steps, open to tests: the three cell surfaces (the two
// cursor images cleared, and the cursor background) made, false with none
// left when one cannot be; the cursor taken off and the three freed; the
// cursor cell shown and taken off; the text drawn over the saved
// background in the colours given.
bool edit_alloc_buffers();
void edit_free_buffers();
void edit_cursor_show();
void edit_cursor_hide();
void edit_draw_text(int16_t colour, int16_t second_colour);
