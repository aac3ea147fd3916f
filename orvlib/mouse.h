// The mouse: read through the resident driver (interrupt 33h), whose
// units are eight times the screen's pixels, and kept by the library as
// its own position inside a mouse window; the pointer drawn by the library
// as a sprite over the screen surface, with the screen under it kept in a
// background surface. A short move is composed off screen in a surface
// twice the sprite's size and shown with one blit, so the pointer never
// flickers; only a jump touches the screen in three steps.
#pragma once
#include "orvlib/gx/surface.h"

#include <cstdint>

// The library's mouse state: the position (screen pixels) and the
// driver's buttons (1 left, 2 right) as mou_poll left them.
extern int16_t mou_x, mou_y, mou_buttons;

// The mouse window: origin and maximum, both inclusive.
struct MouseWindow {
    int16_t x0, y0;
    int16_t x1, y1;
};
extern MouseWindow mou_window;

// 1 lets the pointer picture reach past the window's right and bottom
// edges; mou_set_window clears it.
extern uint8_t cursor_unclamped;

// The pointer: the sprite (null when none), its width - 1 and height - 1,
// the hot spot inside it, where it was last drawn, the screen under it and
// the composition surface of twice its width and height.
struct MouseCursor {
    GxSurface* sprite;
    int16_t w1, h1;
    int16_t hot_x, hot_y;
    int16_t drawn_x, drawn_y;
    GxSurface* back;
    GxSurface* work;
    uint8_t visible;
};
extern MouseCursor mou_cursor;

// One driver read, the position divided by 8; each value stored only where
// its pointer is not null.
void mou_read(int16_t* x, int16_t* y, int16_t* buttons);
// The driver's range (0..screen width x 8, 0..screen height x 8), its
// speed (7 mickeys per 8 units) and its position (x x 8, y x 8).
void mou_set_range(int16_t x, int16_t y);
void mou_set_window(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void mou_set_pos(int16_t x, int16_t y);
// The driver read and the window applied; 1 when the position differs
// from where the pointer was last drawn.
int16_t mou_poll(int16_t* x, int16_t* y, int16_t* buttons);
int16_t mou_in_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The pointer's two surfaces are made on the configured adapter type and
// count as surfaces for gxclose's leak check: a screen frees its pointer
// before its surfaces. When either cannot be made (an empty result under
// LIB_RETURN_FAILURES) there is no pointer.
void mou_set_cursor(GxSurface* sprite, int16_t hot_x, int16_t hot_y);
int16_t mou_update_cursor();
void mou_hide_cursor();
void mou_show_cursor();
void mou_hide_in_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void mou_free_cursor();

void mou_wait_release();
void mou_wait_press();
