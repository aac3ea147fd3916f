// The pictures test program: loads from its archive DISK.STK and its pack
// ORV.256 (written by the test) and draws into the screen surface a pack
// picture in the pack's palette, a .CMP picture, text from a .LET font
// drawn both ways, and the sprites of a set. It waits for a key, frees
// what it loaded and ends with 0 through gxclose.
#include "orvlib/fatal.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/core/bus.h"
#include "pc/dos/dos_process.h"

void mus_error_hook(int16_t, const char*) {}

namespace {

void load_dac(const uint8_t* rgb) {
    pc::outb(0x3C8, 0);
    for (int i = 0; i < 768; ++i) pc::outb(0x3C9, rgb[i]);
}

// A picture file loaded into a surface of its own, then copied to the screen.
void picture(const char* name, int16_t height, int16_t y) {
    GxSurface* p = gx_create_surface(19, 320, height, 0);
    gx_clear(p);
    gx_load_picture(name, p);
    gx_blit(p, gx_screen, 0, 0, 319, int16_t(height - 1), 0, y, 0);
    gx_free_surface(p);
}

}  // namespace

int module_entry(int, char**) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    mem_mark();
    stk_open("DISK");
    gx_set_mode(lib_config.display_type);
    gx_clear(gx_screen);
    pack_open("ORV.256");
    load_dac(pack_load_palette("SAT1.PAL"));
    picture("LOGO.CMP", 60, 0);
    pack_close();
    // With the pack closed the same kind of request reads the .CMP file.
    picture("BACK.CMP", 40, 60);

    Font* f = font_load("gene.let");
    gx_draw_text("ORV 1992", 8, 106, 15, 1, 0, gx_screen, f);
    gx_draw_text("ORV 1992", 8, 116, 14, 0, GX_TEXT_TRANSPARENT, gx_screen, f);
    gx_draw_text("OUT\x01OF\x7FRANGE", 160, 106, 12, 3, 0, gx_screen, f);
    font_free(f);
    gx_font_to_surface(1, "GENE.LET", 14, 92, 0);
    gx_font_surface_text(1, "SLOT 1", 160, 116, 0, gx_screen);
    gx_font_surface_text(1, "SLOT 1", 210, 116, GX_TRANSPARENT, gx_screen);

    RxyRect* list = nullptr;
    GxSurface* sheet = nullptr;
    spr_load_set("STAT1", &list, &sheet);
    int16_t x = 4;
    for (RxyRect* r = list; r && r->x1 != RXY_END; ++r) {
        if (r->x1 == RXY_EMPTY) continue;
        gx_blit(sheet, gx_screen, r->x1, r->y1, r->x2, r->y2, x, 132, GX_TRANSPARENT);
        x = int16_t(x + r->x2 - r->x1 + 4);
    }
    sys_wait_key();
    spr_release_set(list, sheet);
    gx_font_surface_free(1);
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "GXPICS", lib_main); }
