// The joystick: each axis of the game port timed by counting reads of
// port 201h with interrupts disabled, against centres found by
// calibration.
#pragma once
#include <cstdint>

extern uint16_t stick_centre[4];  // stick 0 X, Y; stick 1 X, Y
extern uint8_t stick_present[2];
extern int16_t stick_x, stick_y;  // the last reading

// Bit 0 stick 0 present, bit 1 stick 1.
int16_t stick_calibrate();
// 1 with X and Y (-128 to 127); 0 when the stick is absent or a centre 0.
int16_t stick_get_axes(int16_t stick, int16_t* x, int16_t* y);
// X's direction * 4 + Y's: 1 below -50, 2 above 50.
int16_t stick_get_directions(int16_t stick);
// 0 to 3; 1 while pressed.
int16_t stick_button(int16_t button);
