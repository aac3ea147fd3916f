// The texts of the scripts: the items of the text table printed (20-2F)
// with their boxes, lines, framed clickable texts and inserted values,
// framed texts in hot spots (FB), a run of an item copied to a variable
// (FA); the text fields of the input blocks and their editor.
//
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

// A text field's descriptor as the input block gives it: its font slot,
// background and text colours, and 4 bytes the editor does not use.
struct HotField {
    int16_t font, back_colour, text_colour;
    uint8_t unused[4];
};
static_assert(sizeof(HotField) == 10);

// The wait options of the text fields (the input block's wait kind), and
// the keyboard pointer that Escape switches when no mouse is in use.
extern int16_t hot_field_options;
extern uint8_t hot_key_pointer;

// The numeric fields' filter: the character a typed one becomes, 0 when
// it is refused ("." becomes ",", and a comma is a full stop with
// language 2).
uint8_t hot_numeric_filter(uint8_t c);

// Edits the string (room bytes with its terminator) in place in the field
// at (x, y), width in pixels; returns the key that ended the edit, or 0
// (a click, whose hot spot is in the out values; the budget run out; the
// executor leaving the script).
int16_t hot_edit_field(int16_t x, int16_t y, int16_t width, int16_t height, int16_t back_colour,
                       int16_t text_colour, char* s, int32_t room, int16_t font, int16_t type, int32_t budget,
                       uint16_t* id, int16_t* index);
// The text fields of the table edited one after the other from the
// current one (descriptor j for field j in table order).
int16_t hot_edit_fields(int32_t budget, int16_t count, int16_t* current, const HotField* fields, uint16_t* id,
                        int16_t* index);
// The string variable at a byte offset of the variable block and the
// bytes it may take with its terminator; null outside the block.
char* strv_at(uint32_t offset, int32_t* room);

// Prints the item whose number follows in the script (nothing past the
// table or without one).
void prt_text_item();  // 20-2F
// The text centred in the rectangle (screen coordinates) after the
// script's function 12, when it has one, has drawn the frame.
void prt_hotspot_text(int16_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text, int16_t font,
                      int16_t colour);
// After a fatal error's recovery: the hook is not running any more.
void prt_hook_reset();
void op_hotspot_text();  // FB
void op_text_to_var();   // FA

void op_str_normalise();  // C1
void op_str_insert();     // C2
void op_str_cut();        // C3
void op_str_find();       // C4
void op_str_length();     // C5
void op_str_to_number();  // D5
