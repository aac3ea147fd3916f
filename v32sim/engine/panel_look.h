// The panels' look as the other modules see it: whether the enhanced
// panel is used, the panel colour set the boxes and frames take their
// colours from, and the copy of the panel palette into a picture's
// palette. The engine's palettes read them; the panel module of the game
// (regions, drawing, its graphics loader) builds on them.
#pragma once
#include <cstdint>

// 1 when the campaign number of CONTROL.PRF is above 2.
int16_t panel_is_enhanced();

// The colour set: byte 0 the background of text boxes, bytes 1 to 56 the
// colour indices 0 to 55 (written [n]); loaded with the panel graphics.
inline constexpr int PANEL_COLOUR_SET_BYTES = 57;
inline constexpr int16_t PANEL_COLOURS = 56;
extern uint8_t panel_colour_set[PANEL_COLOUR_SET_BYTES];
// [n]; 0 for an index outside 0 to 55.
uint8_t panel_colour(int16_t n);

// The 96 bytes of the panel palette over the start of the palette, in
// 256-colour mode; the kept copy, or null (not 256-colour, no palette).
// Until the panel graphics are loaded here the copy goes through the
// hook; without one nothing is copied and the answer is null.
extern uint8_t* (*panel_copy_palette_hook)(uint8_t* palette);
uint8_t* panel_copy_palette(uint8_t* palette);
