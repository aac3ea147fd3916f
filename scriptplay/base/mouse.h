// The mouse driver (interrupt 33h) as the script player uses it: driver
// coordinates are screen coordinates shifted left by mse_shift_x and
// mse_shift_y (the start-up sets them per video mode), and the screen's
// size bounds the driver's range.
#pragma once
#include <cstdint>

extern int16_t mse_shift_x, mse_shift_y;
// The screen's width and height, kept by the video layer with the screen
// record.
extern int16_t mse_screen_width, mse_screen_height;

// Position and buttons (function 3); each result only where its pointer
// is not null.
void mse_get(int16_t* x, int16_t* y, int16_t* buttons);
// The ranges (functions 7 and 8), the mickey ratio 7, 7 (0Fh) and the
// position (4).
void mse_set(int16_t x, int16_t y);
// The buttons pressed since the last call (press counts, function 5),
// the counts cleared.
int16_t mse_latched();
