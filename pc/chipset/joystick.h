// The game port at 201h, on a profile with a joystick: a write fires the
// four one-shots; each axis bit (0-1 stick A's x and y, 2-3 stick B's)
// reads 1 until a time proportional to the stick's position has passed
// (costs.h), so a loop that counts reads measures the position through
// the port's I/O cost; bits 4-7 are the buttons, 0 while pressed. A stick
// not plugged in never lets its bits fall. Without a joystick nothing
// answers at 201h: it reads FFh, steady.
#pragma once
#include "pc/core/profile.h"

#include <cstdint>

namespace pc {

struct JoystickState {
    uint64_t fired_ps;
    uint8_t fired;
    uint8_t plugged;      // bit 0 stick A, bit 1 stick B
    uint8_t axis[4];      // 0..255, 128 the centre
    uint8_t buttons;      // bit n: button n held
};

// The script's joystick: a stick's position and its two buttons.
void joystick_set(int stick, uint8_t x, uint8_t y, uint8_t buttons);
void joystick_unplug(int stick);

namespace joystick_internal {
void bind(JoystickState* state);
void boot(const Profile& p);
void register_ports(const Profile& p);
}

} // namespace pc
