// The joystick on the game port (stick A): its axes read by counting the
// port's passes while an axis bit stays set, and the centre readings taken
// when gx_init finds a stick.
#pragma once
#include <cstdint>

// The centre readings (loop counts), 0 until joy_calibrate ran.
extern int16_t joy_centre_x, joy_centre_y;

// Fires the port's timers and counts, for each axis, the passes while its
// bit is set. A pointer may be null.
void joy_read_axes(int16_t* x, int16_t* y);
// The readings of the stick where it stands become the centre.
void joy_calibrate();
