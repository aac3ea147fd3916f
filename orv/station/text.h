// Text resources (.STR): one file held in memory at a time, whose TEXT,
// GRAPH and DATA sections are found by key; a TEXT body is drawn through a
// small formatting language into the one text window, copied out as a
// line, or a DATA body parsed into arrays of 16-bit numbers.
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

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
