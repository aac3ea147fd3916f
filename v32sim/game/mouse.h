// Mouse use in the flight simulator: whether the mouse may be used at all
// (DOS 3 or later and the mouse-use flag, toggled by the options panel's
// mouse icon) and the driver's calls behind that test.
#pragma once
#include <cstdint>

// 1 at start.
extern uint8_t mou_use;

// The mouse-use flag switched; answers the new flag.
int16_t mou_toggle();
// DOS 3 or later and the mouse-use flag set.
int16_t mou_usable();
// Usable and the driver present.
int16_t mou_active();
// Each of these does nothing (answers 0) while the mouse is not usable.
int16_t mou_init();
int16_t mou_position(int16_t* x, int16_t* y);
int16_t mou_button(int16_t n);
int16_t mou_set_position(int16_t x, int16_t y);
