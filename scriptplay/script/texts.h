// The string operations of the scripts: the answer normaliser, insert,
// cut and find on string variables, and commands C1-C5 and D5. A string
// variable lives in the variable block; no write goes past the block's
// end or past the longest string a variable holds, and the string keeps
// its terminator.
#pragma once
#include <cstdint>

// Folds in place: letters to lower case, the accented lower-case letters
// of code page 437 to their plain letter, / to :, digits, the apostrophe
// and + - : < = > kept, every other code a blank (codes below 32 too);
// blanks trimmed and runs of them made one.
void strv_normalise(char* s);
// Inserts before position (beyond the end: appended), keeping the result
// within room bytes with its terminator.
void strv_insert(const char* insert, char* s, int16_t position, int32_t room);
void strv_cut(char* s, int16_t position, int16_t count);
// 1-based; 0 when absent; an empty pattern is found at 1.
int16_t strv_find(const char* pattern, const char* s);

void op_str_normalise();  // C1
void op_str_insert();     // C2
void op_str_cut();        // C3
void op_str_find();       // C4
void op_str_length();     // C5
void op_str_to_number();  // D5
