// The start-up's configuration values that the base layer reads: the
// language of the run, the _SET_/_SET2_ flag, the video mode code, what
// the adapter detection and the mouse test found, and the Print Screen
// vector saved before anything was hooked. The start-up sets them; the
// requirements check and the message lookup read them.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

extern int16_t language;       // 0 French ... 5 American English, 6-8 more; 0x8000 not decided
extern uint8_t set_flag;       // 1 after _SET_, 2 after _SET2_
extern int16_t display_mode;   // video mode code; 0 not decided
// Colours of the adapter: 2, 4, 16 or 256 (0: derived from display_mode).
extern int16_t colour_count;
// Set when another program started this one.
extern uint8_t called_flag;

// The adapter detection's four flags and the mouse driver's presence.
extern uint8_t hw_vga_found, hw_ega_found, hw_cga_found, hw_hercules_found;
extern uint8_t hw_mouse_found;

// Interrupt 5 as the program found it.
extern pc::FarPtr boot_saved_int5;
