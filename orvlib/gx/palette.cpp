#include "orvlib/gx/palette.h"

#include "orvlib/memory.h"

PaletteDesc* gx_palette = nullptr;
PaletteDesc* gx_default_palette = nullptr;
void (*gx_set_palette16_hook)(PaletteDesc*) = nullptr;

// The standard 16 colours of the EGA and VGA: levels 0, 21, 42, 63, with
// colour 6 brown rather than dark yellow.
uint8_t gx_default_rgb[16 * 3] = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63,
};
// The CGA's four colours for the sixteen (colour mod 4), then its palette
// number and background: nothing is drawn on a CGA, only the shape counts.
uint16_t gx_default_cga[18] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 1, 0};
uint16_t gx_default_ega[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void gx_palette_init() {
    auto* p = static_cast<PaletteDesc*>(mem_alloc_perm(int32_t(sizeof(PaletteDesc))));
    if (!p) return;
    p->rgb = gx_default_rgb;
    p->cga_table = gx_default_cga;
    p->ega_table = gx_default_ega;
    gx_default_palette = p;
    gx_palette = p;
}

void gx_palette_done() {
    // Forgotten once freed: the nested gxclose of a leak would free it twice.
    PaletteDesc* p = gx_default_palette;
    if (!p) return;
    gx_default_palette = nullptr;
    if (gx_palette == p) gx_palette = nullptr;
    mem_free(p);
}
