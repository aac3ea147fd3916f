// The list box of the file dialog: a scrolling list of fixed-width names
// with a selection bar, two scroll arrows and a name field below the list.
// It is built on the text input field: the name field is that field, and
// the list's lines, the arrows and the field itself are its hot zones.
// Choosing a line copies its name into the field; the player may also
// type a name; clicking the field or Enter ends the choice. The caller
// loads the sprite set LISTMGR (0 the box's upper part, 1 its lower part,
// 2 the pressed down arrow, 3 the pressed up arrow) and the font, and
// hands them over in list_sprites, list_sheet and list_font.
#pragma once
#include "orv/hub/edit.h"
#include "orvlib/gx/font.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr int16_t LIST_LINES = 11;
inline constexpr uint16_t LIST_FIELD_FLAGS = 0x20D;  // 13 characters, the mouse and the zones
inline constexpr int16_t LIST_ZONE_UP = 11, LIST_ZONE_DOWN = 12, LIST_ZONE_FIELD = 13;
// The save-under slots of the box's two parts and of a pressed arrow.
inline constexpr int16_t LIST_SLOT_UPPER = 31, LIST_SLOT_LOWER = 30, LIST_SLOT_ARROW = 29;

struct ListState {
    char* names;     // the caller's table, one NUL-terminated name every stride bytes
    int16_t stride;
    int16_t count;
    int16_t selection;  // 0..count - 1
    int16_t first;      // the name on the first line; negative below a full list
    int16_t visible;    // lines: the list's height / the font's
    int16_t x1, y1, x2, y2;  // the lines' screen rectangle
    int16_t bx, by;          // the box's top-left corner
    char* field;             // the caller's name buffer (14 bytes)
};
extern ListState list_state;

// The names' and the selection bar's colour, and the list's background.
extern int16_t list_text_colour;
extern int16_t list_back_colour;
// LISTMGR and the font, the caller's.
extern RxyRect* list_sprites;
extern GxSurface* list_sheet;
extern const Font* list_font;

// The selection when the choice ended; the field holds the chosen or typed name.
int16_t list_choose(char* field, int16_t bx, int16_t by, char* names, int16_t stride, int16_t count);
void list_setup(char* names, int16_t stride, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t count,
                int16_t selection);
void list_draw();
// Selection n, scrolled into view, its name copied into the field.
void list_select(int16_t n);
// The zones' routines: the arrows scroll while held, a line selects (each
// returns 0, the choice goes on), the field ends the choice (1).
uint8_t list_scroll_up();
uint8_t list_scroll_down();
extern const EditZoneRoutine list_line_zone[LIST_LINES];
uint8_t list_field_zone();
// Up and Down step, PgUp and PgDn move ten (these four are then dropped);
// a..z come back in upper case.
uint16_t list_key_filter(char* buffer, uint16_t key);
// Called when the choice ends; nothing to do.
void list_hook();
