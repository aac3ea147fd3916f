// Expressions and variables of the scripts: the variable block, the token
// language, the general evaluator expr_parse (32-bit numbers, strings,
// truth values), the integer one expr_eval (16-bit), conditions, variable
// references, the skipper and the assignment command 90h-9Fh. Every reader
// takes its bytes at script_pos and leaves it behind what it consumed; it
// never reads at or past script_end (there it sees the end of the
// expression).
#pragma once
#include <cstdint>

extern uint8_t* script_pos;
extern const uint8_t* script_end;

// The variable block (all scripts of a run share it) and its size in
// bytes; references outside it read 0 and write nothing.
extern uint8_t* script_vars;
extern uint32_t script_vars_size;
// The little-endian value of width bytes (1, 2 or 4) at a byte offset of
// the block, and its store; outside the block they read 0 and write
// nothing.
uint32_t expr_var_get(uint32_t offset, int width);
void expr_var_put(uint32_t offset, int width, uint32_t value);

extern int32_t result_number;
inline constexpr int EXPR_STRING_ROOM = 200;  // strings up to 199 characters
extern char result_string[EXPR_STRING_ROOM];

// Token codes.
inline constexpr uint8_t TK_NEG = 1;
inline constexpr uint8_t TK_ADD = 2;
inline constexpr uint8_t TK_SUB = 3;
inline constexpr uint8_t TK_OR_BITS = 4;
inline constexpr uint8_t TK_MUL = 5;
inline constexpr uint8_t TK_DIV = 6;
inline constexpr uint8_t TK_MOD = 7;
inline constexpr uint8_t TK_AND_BITS = 8;
inline constexpr uint8_t TK_OPEN = 9;
inline constexpr uint8_t TK_CLOSE = 10;
inline constexpr uint8_t TK_NOT = 11;
inline constexpr uint8_t TK_END_INDEX = 12;
inline constexpr uint8_t TK_CHAR_INDEX = 13;
inline constexpr uint8_t TK_BYTE_ARRAY = 16;
inline constexpr uint8_t TK_WORD_AT = 17;
inline constexpr uint8_t TK_BYTE_AT = 18;
inline constexpr uint8_t TK_IMM32 = 19;
inline constexpr uint8_t TK_IMM16 = 20;
inline constexpr uint8_t TK_IMM8 = 21;
inline constexpr uint8_t TK_STRING = 22;
inline constexpr uint8_t TK_VAR = 23;
inline constexpr uint8_t TK_VAR16 = 24;
inline constexpr uint8_t TK_STRVAR = 25;
inline constexpr uint8_t TK_ARRAY32 = 26;
inline constexpr uint8_t TK_ARRAY16 = 27;
inline constexpr uint8_t TK_STRARRAY = 28;
inline constexpr uint8_t TK_FUNCTION = 29;
inline constexpr uint8_t TK_OR = 30;
inline constexpr uint8_t TK_AND = 31;
inline constexpr uint8_t TK_LT = 32;
inline constexpr uint8_t TK_LE = 33;
inline constexpr uint8_t TK_GT = 34;
inline constexpr uint8_t TK_GE = 35;
inline constexpr uint8_t TK_EQ = 36;
inline constexpr uint8_t TK_NE = 37;
inline constexpr uint8_t TK_END = 99;
// Value kinds on the evaluation stack.
inline constexpr uint8_t KIND_NUMBER = 20;
inline constexpr uint8_t KIND_STRING = 22;
inline constexpr uint8_t KIND_FALSE = 23;
inline constexpr uint8_t KIND_TRUE = 24;

inline constexpr int EXPR_STACK = 20;
// Deeper nesting of indexes and function arguments than this is the same
// fatal error as a full stack.
inline constexpr int EXPR_NESTING = 32;
// How deep the readers are now; 0 between expressions (a program that
// leaves an expression through a fatal error's recovery sets it back).
extern int expr_nesting;
inline constexpr int16_t EXPR_FULL_CODE = -12;

void expr_parse(uint8_t end_token, uint8_t* kind);
int16_t expr_eval();
bool expr_cond();
uint8_t expr_eval_store(int16_t* out);
uint16_t expr_var_index();
uint8_t expr_skip(uint8_t end_token);
void op_assign();
int16_t chr_upper(int16_t c);
