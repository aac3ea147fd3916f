// The palette descriptor every palette operation takes, the library's
// current one (gx_palette) and the default one gx_init makes over the
// built-in 16-colour tables. Loading a palette into the hardware belongs
// to the palettes; until they are in, gx_set_mode's palette step is the
// hook below.
#pragma once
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

// The built-in tables the default descriptor points at.
extern uint8_t gx_default_rgb[16 * 3];
extern uint16_t gx_default_cga[18];
extern uint16_t gx_default_ega[16];

// gx_set_mode's palette step: loads a descriptor for the configured adapter.
extern void (*gx_set_palette16_hook)(PaletteDesc* palette);

// gx_init: the default descriptor, allocated from the permanent heap and
// made gx_palette. gxclose: frees it.
void gx_palette_init();
void gx_palette_done();
