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

extern int32_t result_number;
inline constexpr int EXPR_STRING_ROOM = 200;  // strings up to 199 characters
extern char result_string[EXPR_STRING_ROOM];

// Token codes.
enum : uint8_t {
    TK_NEG = 1, TK_ADD = 2, TK_SUB = 3, TK_OR_BITS = 4, TK_MUL = 5, TK_DIV = 6, TK_MOD = 7,
    TK_AND_BITS = 8, TK_OPEN = 9, TK_CLOSE = 10, TK_NOT = 11, TK_END_INDEX = 12, TK_CHAR_INDEX = 13,
    TK_BYTE_ARRAY = 16, TK_WORD_AT = 17, TK_BYTE_AT = 18, TK_IMM32 = 19, TK_IMM16 = 20, TK_IMM8 = 21,
    TK_STRING = 22, TK_VAR = 23, TK_VAR16 = 24, TK_STRVAR = 25, TK_ARRAY32 = 26, TK_ARRAY16 = 27,
    TK_STRARRAY = 28, TK_FUNCTION = 29, TK_OR = 30, TK_AND = 31, TK_LT = 32, TK_LE = 33, TK_GT = 34,
    TK_GE = 35, TK_EQ = 36, TK_NE = 37, TK_END = 99,
};
// Value kinds on the evaluation stack.
enum : uint8_t { KIND_NUMBER = 20, KIND_STRING = 22, KIND_FALSE = 23, KIND_TRUE = 24 };

inline constexpr int EXPR_STACK = 20;
// Deeper nesting of indexes and function arguments than this is the same
// fatal error as a full stack.
inline constexpr int EXPR_NESTING = 32;
inline constexpr int16_t EXPR_FULL_CODE = -12;

void expr_parse(uint8_t end_token, uint8_t* kind);
int16_t expr_eval();
bool expr_cond();
uint8_t expr_eval_store(int16_t* out);
uint16_t expr_var_index();
uint8_t expr_skip(uint8_t end_token);
void op_assign();
int16_t chr_upper(int16_t c);
