// Save-under slots and the small routines every screen of the play module
// and of the control centre uses: 32 numbered slots, each holding a copy of
// a screen rectangle taken before a screen draws over it and put back
// afterwards; one sprite of a sprite set drawn (saving what it covers
// first when asked); a text padded on the left; a point tested against a
// rectangle.
#pragma once
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr int16_t UI_SAVE_SLOTS = 32;
inline constexpr int16_t UI_SLOT_FILLED = -30;  // fatal: saving into a filled slot
inline constexpr int16_t UI_SLOT_EMPTY = -31;   // fatal: restoring or dropping an empty slot

struct SaveUnderSlot {
    GxSurface* picture;  // the saved pixels; null while the slot is empty
    int16_t x0;          // the saved screen rectangle, edges inclusive
    int16_t x1;
    int16_t y0;
    int16_t y1;
};
extern SaveUnderSlot ui_save_slots[UI_SAVE_SLOTS];

// Marks every slot empty without freeing anything (at program start, and
// after a release when the slots are used again).
void ui_clear_save_slots();
// Frees every slot's picture and marks the slot empty.
void ui_release_save_slots();
// Saves the screen rectangle (x0, y0)-(x1, y1), corners inclusive, into
// slot n; a filled slot is fatal -30 with the number.
void ui_save_under(int16_t n, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// n >= 0: puts slot n back on the screen and empties it; n < 0: puts slot
// -n back and keeps it. An empty slot is fatal -31 with the number.
void ui_restore_under(int16_t n);
// Empties slot n without drawing; an empty slot is fatal -31.
void ui_drop_save_slot(int16_t n);
// Sprite n of a sprite set with its top-left pixel at (x, y) of dst in blit
// mode (0 opaque, 1 transparent); a slot other than 0 first saves the
// screen rectangle the sprite will cover into that slot (the screen's,
// also when dst is another surface).
void ui_draw_sheet_sprite(int16_t n, GxSurface* sheet, RxyRect* rects, int16_t x, int16_t y, int16_t mode,
                          GxSurface* dst, int16_t slot);
// Brings a zero-terminated text to exactly width characters in place (at
// most 31): a longer one keeps its last width characters, a shorter one
// gets fill characters in front.
void ui_pad_left(char* text, char fill, uint16_t width);
// 1 when x1 <= px <= x2 and y1 <= py <= y2, else 0.
uint8_t ui_point_in_rect(int16_t px, int16_t py, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
