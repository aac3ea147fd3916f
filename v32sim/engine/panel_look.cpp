/*
 * Holds the panel colour set and passes palette copies to a hook, so pal_load can call
 * panel_copy_palette whether or not a hook is set.
 */
#include "v32sim/engine/panel_look.h"

#include "v32sim/files/exchange.h"

uint8_t panel_colour_set[PANEL_COLOUR_SET_BYTES] = {};
uint8_t* (*panel_copy_palette_hook)(uint8_t* palette) = nullptr;

int16_t panel_is_enhanced() { return control_prefs.campaign > 2 ? 1 : 0; }

uint8_t panel_colour(int16_t n) { return n >= 0 && n < PANEL_COLOURS ? panel_colour_set[1 + n] : 0; }

uint8_t* panel_copy_palette(uint8_t* palette) {
    return panel_copy_palette_hook ? panel_copy_palette_hook(palette) : nullptr;
}
