// What every screen of the play module shares, set up once by the
// program's entry (the play program's and the control centre's alike).
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// From the permanent heap; a screen puts the palette it loads into it.
extern PaletteDesc* play_palette;
extern Font* panel_font;  // MINIFNT.LET
extern Font* bold_font;   // MICRONB.LET
extern Font* small_font;  // MICROFNT.LET
// 16 x 25 with a mask plane: the mouse pointer.
extern GxSurface* pointer_sprite;
// 1 when the speed test found a fast machine.
extern uint8_t fast_cpu;
// 1 when there is no AdLib: the short confirmation beeps are given.
extern uint8_t beep_enabled;
// The name of the text resource file (".STR" is added), "ZEDODERI" in
// the play program.
extern char text_file_name[16];
