// The control centre's own module-wide variables, set up by its entry.
// The resources it shares with the play module's screens (the palette,
// the fonts, the pointer, fast_cpu, beep_enabled, the text file's name)
// are the station's, declared in orv/station/resources.h.
#pragma once
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// 0 normal, 1 after HISTO, 2 after SYNTH; after start-up 1 when the
// loading bay is to open a catalogue at once, else 0.
extern uint8_t hub_start_mode;
// The words "N=" (catalogue kind) and "M=" (its entry); 0 when absent.
extern int16_t hub_synth_kind;
extern int16_t hub_synth_item;
// 16 x 25 with a mask plane: the pointer of the control centre's own
// screen, the file dialog and the history browser.
extern GxSurface* hub_pointer_sprite;
// SANI1: the pressed images of the six buttons.
extern SpriteSet hub_buttons;
// The monthly income of the control-centre screen, recomputed each pass.
extern int32_t hub_month_income;
// The status sheet's quit button of the control centre; made by the
// orbit and station status screens.
extern GxSurface* hub_quit_button;
