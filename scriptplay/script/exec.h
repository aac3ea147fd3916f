// The script executor: runs the command blocks of the current script at
// script_pos (expr.h) from script_base (tot.h). A block is a type byte (1
// commands, 2 input), a command count, a u16 length counted from the
// length field, then the commands; the bodies of if, else, switch cases
// and loops are whole blocks standing inline. The executor runs the
// control commands itself and hands every other command byte to the
// handler table; the scene loop and the script calls build on it.
#pragma once
#include <array>
#include <cstdint>

// 0 run; 1 leave the scene; 2 stop every script level.
extern uint8_t leave_flag;
// Set by block end and loop exit; ends the enclosing blocks until a loop
// or a top-level block takes it back.
extern uint8_t block_break;
// The level state, reached through two pointers that each script level
// sets. Until a level sets them they point at a first level of their own
// (depth 0, exit -1), so that a block sequence runs alone.
extern int16_t* loop_depth;
extern int16_t* loop_exit;
extern int16_t scr_first_loop_depth;
extern int16_t scr_first_loop_exit;
// The third pointer of a level: its count of saved rectangles (the
// drawing operations count their pushes there).
extern int16_t* scr_rect_count;
extern int16_t scr_first_rect_count;

// The origin the drawing operations add (command D7).
extern int16_t draw_origin_x;
extern int16_t draw_origin_y;
// Where the visible window lies in the screen surface (the display
// start); (0, 0) from the start-up on.
extern int16_t scroll_x;
extern int16_t scroll_y;

// Run modes of scr_exec_block.
inline constexpr int16_t SCR_BODY = 0;  // the body of an if, an else or a case
inline constexpr int16_t SCR_LOOP = 1;  // a loop body
inline constexpr int16_t SCR_TOP = 2;   // a block run by scr_exec_blocks

// Blocks nest through bodies and calls at most this deep; one more ends
// the run with SCR_NESTING_CODE. A chain of jumps from the last command of
// a top-level block is a loop and never counts.
inline constexpr int SCR_NESTING = 200;
inline constexpr int16_t SCR_NESTING_CODE = -30;
extern int scr_nesting;  // how deep the blocks are now (0 between runs)

// A bound for harnesses: when scr_step_limit is not 0, the executor stops
// every level (leave_flag 2) once scr_steps (commands, loop turns and the
// turns of the input waits) reaches it.
extern uint32_t scr_steps;
extern uint32_t scr_step_limit;

// The command being run (its byte; for FE also the sub-operation number),
// for the messages of the handlers that end the run.
extern uint8_t scr_command;

// What a command handler sees of the block it runs in, and tells it back.
struct ScrStep {
    uint8_t byte;  // the command byte
    int16_t mode;
    uint16_t n, i;  // the block's count and the commands read so far
    enum Flow : uint8_t { GO_ON, END, JUMP } flow;
    // The last command of a top-level block jumps instead of calling.
    bool jump_when_last() const { return i == n && mode == SCR_TOP; }
};
using ScrHandler = void (*)(ScrStep& step);
// One handler for every command byte: below C0h the group b >> 4 decides
// (the low nibble is ignored), from C0h the low nibble too.
extern const std::array<ScrHandler, 256> scr_command_table;

// Runs blocks from script_pos until the position is null or equals
// script_base (then leave_flag becomes 1). A block whose type is not 1 or
// 2, or that does not lie inside the loaded script, ends the sequence.
void scr_exec_blocks();
// Runs the command block at script_pos and leaves the position null,
// except for a jump from the last command in mode SCR_TOP.
void scr_exec_block(int16_t mode);

// The control commands the executor runs itself.
void op_switch(uint8_t** chosen);
void op_repeat_until();
void op_while();

// The immediates every handler reads at script_pos, little-endian; the
// position moves past them. At the script's end they read 0.
uint16_t scr_read_u16();
uint8_t scr_read_u8();
