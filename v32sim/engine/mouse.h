// The mouse: the driver set up to report into the program's own words
// through an event handler (4 driver units a pixel).
#pragma once
#include "pc/core/regs.h"

#include <cstdint>

extern uint8_t ms_installed;
extern uint8_t ms_buttons;  // bit 0 left, bit 1 right
extern uint16_t ms_x, ms_y;  // driver units

// 1 when the driver answered and is set up; 0 without a driver or when
// already set up.
int16_t ms_init();
void ms_event(pc::Regs& r);
int16_t ms_shutdown();
// The position in pixels; nothing is stored without a driver.
void ms_get_pos(int16_t* x, int16_t* y);
int16_t ms_set_pos(int16_t x, int16_t y);
// 0 left, non-zero right.
int16_t ms_button(int16_t which);
