// Palettes, fades and screen transitions. The palette descriptor every
// palette operation takes, the library's current one (gx_palette) and the
// default one gx_init makes; the entries written for the configured
// adapter (the DAC, through its ports, on the VGA) with a mirror of what
// was written; fades one step at a time towards a palette or black; the
// transitions that copy a picture to the screen while they fade (blinds,
// iris, the 16-colour dissolve through 256 combined entries); the shake
// through the CRTC start address, and the retrace waits on the status
// ports.
#pragma once
#include "orvlib/gx/surface.h"

#include <cstdint>

// Allocated in the heaps, whose blocks are aligned on 2 bytes only.
#pragma pack(push, 2)
struct PaletteDesc {
    uint8_t* rgb;          // R, G, B of each entry, 0..63: 16 entries, 256 with the pack
    uint16_t* cga_table;   // 18 words for the CGA and Hercules palette code
    uint16_t* ega_table;   // 16 words: the EGA attribute value of each colour
};
#pragma pack(pop)

extern PaletteDesc* gx_palette;
// The one gx_init made (gxclose frees it).
extern PaletteDesc* gx_default_palette;

// The built-in tables the default descriptor points at. The colour table
// is a whole 256-entry one (the 16 colours, the rest black), so that the
// 256-entry paths of a program that opens the pack before it sets the
// mode read only colours.
extern uint8_t gx_default_rgb[256 * 3];
extern uint16_t gx_default_cga[18];
extern uint16_t gx_default_ega[16];

// gx_set_mode's palette step: gx_set_palette16.
extern void (*gx_set_palette16_hook)(PaletteDesc* palette);

// The current palette: what was last written through these routines.
extern uint8_t gx_current_r[256], gx_current_g[256], gx_current_b[256];
// The fade targets: 256 entries while the pack is on, 16 otherwise.
extern uint8_t gx_target256_r[256], gx_target256_g[256], gx_target256_b[256];
extern uint8_t gx_target16_r[16], gx_target16_g[16], gx_target16_b[16];
// The counters of the transitions, kept from one call to the next.
extern int16_t gx_blinds_counter, gx_iris_counter, gx_crossfade_counter;
// A CGA or Hercules screen descriptor pointed at the second work surface
// by a fade to black (drawing goes on unseen).
extern uint8_t gx_screen_redirected;

// gx_init: the default descriptor, allocated from the permanent heap and
// made gx_palette. gxclose: frees it.
void gx_palette_init();
void gx_palette_done();

void gx_set_palette_entry(int16_t index, uint8_t r, uint8_t g, uint8_t b, int16_t ega_value,
                          int16_t type);
void gx_set_palette16(PaletteDesc* palette);
void gx_set_palette_now(PaletteDesc* palette);
void gx_black_palette();
// palette null: to black. mode 0 all components together, 1 R then G then
// B, any other only the targets (the caller steps).
void gx_fade_to(PaletteDesc* palette, int16_t ms, int16_t mode);
int16_t gx_fade_step(int16_t component);
int16_t gx_fade_steps();

void gx_show_picture(GxSurface* picture, int16_t ms, PaletteDesc* palette);
void gx_blinds_reveal(GxSurface* picture, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t sx,
                      int16_t sy, int16_t ms, PaletteDesc* palette);
void gx_iris_reveal(GxSurface* picture, PaletteDesc* palette);
void gx_dissolve16(GxSurface* picture, int16_t interval, PaletteDesc* palette);
void gx_crossfade256(const uint8_t* target, int16_t interval, uint8_t* r_table, uint8_t* g_table,
                     uint8_t* b_table);

void gx_shake(int16_t on);
void gx_set_display_start(uint16_t offset);
void gx_wait_retrace(int16_t type);
void gx_retrace_delay(int16_t n);
