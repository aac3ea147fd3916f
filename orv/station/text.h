// Text resources (.STR): one file held in memory at a time, whose TEXT,
// GRAPH and DATA sections are found by key; a TEXT body is drawn through a
// small formatting language into the one text window, copied out as a
// line, or a DATA body parsed into arrays of 16-bit numbers.
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// The loaded text: the whole file in one permanent block of its size + 32
// bytes, a 0 where the text ends (the first ^Z or 0, else after the data).
struct StrTextFile {
    char* text;     // null when none is loaded
    uint32_t size;  // the file's bytes read
};
extern StrTextFile txt_file;

// The engine's one state; what txt_load_str_file resets is in brackets.
struct TextWindow {
    GxSurface* target;
    Font* font[2];
    int16_t glyph_width[2], glyph_height[2];
    int16_t current_font;
    int16_t x0, y0, x1, y1;      // inclusive (0, 0, 319, 199); y1 is not tested
    int16_t cursor_x, cursor_y;  // top-left of the next character (0, 0)
    int16_t draw_mode;           // gx_draw_glyph's flags (1: transparent paper)
    int16_t ink;                 // (15)
    int16_t paper;               // (0)
    int16_t colour_map[16];      // digit value -> colour (identity)
    int32_t* number_table[128];  // (each at txt_shared_value)
    const char* parse_pos;       // where txt_next_token reads
    int16_t no_wrap;             // set by "#R" until the next CR
    GxSurface* cursor_cell;      // 16 x 16: what the underline cursor covers
};
extern TextWindow txt_window;
// The one value 0 every number table entry points at after a load.
extern int32_t txt_shared_value;

void txt_load_str_file(const char* name);
void txt_free_str_file();
// kind 0 TEXT, 1 GRAPH, 2 DATA; number -1 for an unnumbered section.
char* txt_find_section(int16_t kind, const char* name, int16_t number);
void txt_set_window(GxSurface* target, Font* font0, Font* font1, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void txt_set_entry(int16_t n, int32_t* value);
void txt_set_colour_map(int16_t n, int16_t colour);
// mode 1: the typewriter (a retrace and a click per character).
void txt_draw_formatted(const char* text, int16_t mode);
// The first null array ends a row; rows is how many entries each array
// holds (a row beyond it is fatal -22).
void txt_parse_numbers(const char* text, uint16_t* a0, uint16_t* a1, uint16_t* a2, uint16_t* a3, uint16_t* a4,
                       uint16_t* a5, int16_t rows);
// buffer holds max + 1 bytes.
void txt_copy_to_bracket(const char* text, char* buffer, int16_t max);

// The engine's own steps, open to tests.
// The underline cursor: show saves the cell under it into cursor_cell and
// underlines it in the ink; hide puts the cell back.
void txt_cursor_show();
void txt_cursor_hide();
// The next token from parse_pos: a decimal value, or minus the code of its
// first byte when that is "#" or the token ends with ":" (a command).
int16_t txt_next_token();
// A drawing block from parse_pos (after "#>") up to its "#" token.
void txt_draw_block();
