// The joystick on the game port (stick A): its axes read by counting the
// port's passes while an axis bit stays set, the centre readings taken
// when gx_init finds a stick, and from them the eight directions; the two
// buttons. Without a stick (joystick_present 0) direction and buttons read
// 0 and the port is left alone.
#pragma once
#include <cstdint>

// The centre readings (loop counts), 0 until joy_calibrate ran.
extern int16_t joy_centre_x, joy_centre_y;

// joy_direction's bits, combined for the diagonals (5 up-left, 9 up-right,
// 6 down-left, 10 down-right).
inline constexpr int16_t JOY_UP = 1;
inline constexpr int16_t JOY_DOWN = 2;
inline constexpr int16_t JOY_LEFT = 4;
inline constexpr int16_t JOY_RIGHT = 8;

// Fires the port's timers and counts, for each axis, the passes while its
// bit is set. A pointer may be null. An axis whose bit is still set when
// the count gives up (a stick that never answers) reads 0.
void joy_read_axes(int16_t* x, int16_t* y);
// The readings of the stick where it stands become the centre.
void joy_calibrate();
// 0 centre or no joystick; else the JOY_ bits of the axes that stand 30 %
// or more of their centre reading away from it.
int16_t joy_direction();
// Bit 0 the first button held, bit 1 the second; 0 without a joystick.
int16_t joy_buttons();
