// The mouse driver: interrupt 33h, resident at slot 33h on a profile with
// a mouse (the vector stays null without one). Its coordinates are the
// driver's units of the current mode (640 across; 200, 350, 400 or 480
// down; 8 a character cell in text modes), limited by the ranges a
// program sets. Moves and buttons come
// from the input script through mouse_move_to and mouse_set_buttons; the
// program's event handler (function 0Ch) is called through IRQ 12 with
// the conditions its mask asked for.
#pragma once
#include "pc/core/profile.h"

#include <cstdint>

namespace pc {

struct MouseState {
    int16_t x, y;                  // driver units
    int16_t min_x, max_x, min_y, max_y;
    uint16_t buttons;              // bit 0 left, 1 right, 2 middle
    uint16_t mickey_x, mickey_y;   // mickeys per 8 units
    int32_t motion_x, motion_y;    // mickeys since function 0Bh last read them
    uint16_t presses[3], releases[3];
    int16_t press_x[3], press_y[3], release_x[3], release_y[3];
    uint16_t event_mask;
    uint16_t handler_seg, handler_off;
    int16_t shown;                 // the show counter: visible at 0
    uint16_t pending;              // conditions waiting for the IRQ
    int16_t last_dx, last_dy;      // mickeys of the last move, for the handler
    uint16_t threshold;
    uint16_t sens_x, sens_y, sens_speed;
    uint8_t page;
};

// The script's mouse: a pixel of the current picture, and the buttons
// held (bit 0 left, 1 right, 2 middle).
void mouse_move_to(int x_px, int y_px);
void mouse_set_buttons(uint16_t buttons);
// The viewer's mouse: a relative move in mickeys, turned into units at the
// program's mickey ratio and limited by its range.
void mouse_move_by(int dx_mickeys, int dy_mickeys);

// A pixel of the picture in the driver's units: the program's range
// spread over the picture (a range of 8 times the width gives x * 8).
int16_t mouse_units_x(int x_px);
int16_t mouse_units_y(int y_px);

namespace mouse_internal {
void bind(MouseState* state);
void boot(const Profile& p);
void register_residents(const Profile& p);
}

} // namespace pc
