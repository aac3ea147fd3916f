// The frame pacing of the scripts: C7 sets a frame rate, C8 ends a frame
// (the screen updated, the rest of the frame's period waited, one step of
// colour cycling, the input polled). A late frame carries its lateness
// into the next one's wait.
#pragma once
#include <cstdint>

extern int32_t scr_frame_period;  // ms; 0 until a rate is set: no wait
extern uint32_t scr_frame_last;   // the millisecond clock at the last frame
extern int32_t scr_frame_carry;   // ms the last frame came late

// n = 0 counts as 1 frame a second.
void scr_frame_rate(int16_t n);
void scr_frame_wait();

void op_frame_rate();  // C7
void op_frame_end();   // C8
