// The wave of a picture's arrival (E5): the back buffer copied to the screen
// row by row, each row shifted by a damped sine offset, for 64 frames
// while the colours fade to the script palette, then straight.
#pragma once
#include <cstdint>

struct Surface;

// 16,384 x sin(n degrees), rounded.
extern const int16_t wave_sine[360];
// The offsets of the last frame (one per row, 0 to 64).
extern uint8_t wave_offsets[200];

// The area (0, 0)-(319, 199) of the source; returns the frames drawn.
int16_t wave_run(Surface* source);
void op_wave();  // E5
