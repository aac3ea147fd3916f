// The control centre's widgets test program: the file dialog's look
// without its logic. On the picture HUBTEST.CMP with two rows of lamps in
// the cycled colours, a flag of the sheet FLAGS drawn transparent; the
// lamps run (both lists rotated every second frame) while a zoom box opens
// the panel; then the list box of eleven names over the font MINIFNT.LET
// with its name field, until Enter. Back in text mode it prints the name
// chosen and ends with 0 through gxclose; without a mouse driver it ends
// with 1, as the programs whose screens these are.
#include "orv/engine3d/sheet.h"
#include "orv/hub/edit.h"
#include "orv/hub/listbox.h"
#include "orv/hub/vfx.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

void mus_error_hook(int16_t, const char*) {}

namespace {

constexpr int16_t kListX = 177, kListY = 54;
constexpr int16_t kLampFirst = 64, kLampLast = 79;

// Lamps in the two lists' colours, a ramp of reds then of greens.
void lamps() {
    for (int16_t i = kLampFirst; i <= kLampLast; ++i) {
        const uint8_t k = uint8_t(8 + (i - kLampFirst) * 3);
        if (i <= 70)
            gx_set_palette_entry(i, k + 10, 4, 4, 0, lib_config.display_type);
        else
            gx_set_palette_entry(i, 4, k, 8, 0, lib_config.display_type);
        const int16_t x = int16_t(12 + (i - kLampFirst) * 9);
        gx_fill_rect(gx_screen, x, 12, int16_t(x + 6), 18, uint8_t(i));
        gx_fill_rect(gx_screen, x, 184, int16_t(x + 6), 190, uint8_t(i));
    }
    for (int16_t i = 0; i < 7; ++i) vfx_cycle_lists[0][i] = int16_t(64 + i);
    vfx_cycle_lists[0][7] = VFX_CYCLE_END;
    for (int16_t i = 0; i < 9; ++i) vfx_cycle_lists[1][i] = int16_t(71 + i);
    vfx_cycle_lists[1][9] = VFX_CYCLE_END;
}

// frames frames of the lamps running: both lists every second frame.
void run_lamps(int16_t frames) {
    for (int16_t f = 0; f < frames; ++f) {
        if (f & 1) {
            vfx_cycle_palette(0);
            vfx_cycle_palette(1);
        } else {
            gx_wait_retrace(lib_config.display_type);
        }
    }
}

// The pointer: a small white arrow with a black edge, colour 0 transparent.
GxSurface* make_pointer() {
    GxSurface* p = gx_create_surface(lib_config.display_type, 7, 10, GX_WITH_MASK);
    if (!p) return nullptr;
    gx_clear(p);
    for (int16_t y = 0; y < 10; ++y)
        for (int16_t x = 0; x <= y && x < 7; ++x) gx_put_pixel(x, y, x == 0 || x == y || y == 9 ? 16 : 15, p);
    return p;
}

}  // namespace

int module_entry(int, char**) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    if (!lib_config.has_mouse_driver) {
        gxclose();
        return 1;
    }
    mem_mark();
    gx_set_mode(lib_config.display_type);
    ui_clear_save_slots();
    gx_set_palette_entry(16, 0, 0, 0, 0, lib_config.display_type);
    gx_set_palette_entry(94, 63, 52, 10, 0, lib_config.display_type);
    gx_load_picture("HUBTEST.CMP", gx_screen);
    lamps();
    SpriteSheet* flags = spr_sheet_load("FLAGS");
    spr_sheet_draw(1, flags, 24, 40, GX_TRANSPARENT, gx_screen);
    spr_sheet_draw(0, flags, 24, 100, 0, gx_screen);
    Font* font = font_load("MINIFNT.LET");
    spr_load_set("LISTMGR", &list_sprites, &list_sheet);
    list_font = font;
    list_text_colour = 94;
    list_back_colour = 1;
    GxSurface* pointer = make_pointer();
    mou_set_pos(160, 100);
    if (pointer) mou_set_cursor(pointer, 0, 0);

    run_lamps(30);
    mou_hide_cursor();
    vfx_zoom_box(40, 150, 90, 170, 170, 46, 312, 170);
    gx_fill_rect(gx_screen, 170, 46, 312, 170, 8);
    gx_fill_rect(gx_screen, 170, 46, 312, 46, 15);
    gx_fill_rect(gx_screen, 170, 170, 312, 170, 7);
    mou_show_cursor();
    run_lamps(30);

    static char names[11][14];
    for (int i = 0; i < 11; ++i) pc::dosc::snprintf(names[i], sizeof names[i], "SAVE%02d", i + 1);
    char chosen[14] = "ZOZORA";
    edit_zones_clear();
    const int16_t line = list_choose(chosen, kListX, kListY, &names[0][0], 14, 11);

    mou_free_cursor();
    if (pointer) gx_free_surface(pointer);
    spr_release_set(list_sprites, list_sheet);
    font_free(font);
    spr_sheet_free(flags);
    gx_set_mode(3);
    pc::dosc::printf("CHOSEN %s LINE %d\r\n", chosen, int(line));
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "HUBTEST", lib_main); }
