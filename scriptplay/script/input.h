// The input variables of the scripts: one poll of the mouse and the
// keyboard into variables 0 to 4 and 12 (the frame end C8 and F4 use it),
// and the wait command F4.
#pragma once
#include <cstdint>

// Variables 2, 3 and 4: the mouse in script units and its buttons.
void hot_mouse_to_vars();
// Variable 0 the key mapped (arrows 8-11, Escape 27, Backspace 25, Delete
// 26, a character its code, others the BIOS word), 1 the sound playing,
// 12 the run's milliseconds, and the mouse variables. A key empties the
// keyboard buffer.
void hot_key_to_vars(uint16_t key);
// One poll: the ambient sequence, the mouse, a key (Escape passed on as
// 4200h) into the variables.
void hot_poll(int16_t* x, int16_t* y, int16_t* buttons, uint8_t f);
// The input poll of a frame's end, into the remembered mouse position.
void hot_frame_poll();

void op_wait_input();  // F4

// Block type 2 at script_pos: its entries become hot spots (ids 8000h +
// i), then the wait until one is chosen; the position is left at the
// chosen entry's second handler, null when the scene is being left.
void hot_input_block();
// After a fatal error's recovery: no block is waiting any more.
void hot_input_blocks_reset();
