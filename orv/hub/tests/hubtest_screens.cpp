// The control centre's screens test program: started as the control
// centre starts (the library, the music, the picture pack, the state read
// from PIM.PIM, the archive DISK, the palette, the fonts, the two pointers
// of STAT1, the texts), it runs the screen its word names (BAY, ORBIT or
// STATUS) until the screen's exit, writes the state back to PIM.PIM and
// ends with 0; without a mouse driver it ends with 1.
#include "orv/hub/bay.h"
#include "orv/hub/hub.h"
#include "orv/hub/orbit.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

#include <cstring>

namespace {

// STAT1's rectangle n into a new 16 x 25 pointer.
GxSurface* pointer_from(const RxyRect* rects, GxSurface* sheet, int16_t n) {
    GxSurface* p = gx_create_surface(lib_config.display_type, 16, 25, GX_WITH_MASK);
    gx_clear(p);
    int16_t i = 0;
    while (i < n && rects[i].x1 != RXY_END) ++i;
    if (i == n && rects[n].x1 != RXY_END && rects[n].x1 != RXY_EMPTY) {
        const RxyRect& r = rects[n];
        gx_blit(sheet, p, r.x1, r.y1, r.x2, r.y2, 0, 0, 0);
    }
    return p;
}

}  // namespace

int module_entry(int argc, char** argv) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    if (!lib_config.has_mouse_driver) {
        gxclose();
        return 1;
    }
    mem_mark();
    mus_start();
    beep_enabled = (lib_config.sound_flags & SOUND_ADLIB) ? 0 : 1;
    pack_open("ORV.256");
    fast_cpu = play_cpu_speed_test();
    lib_config.speed_class = fast_cpu;
    pim_read_state();
    stk_open("DISK");
    vga_set_transparent(0x8000);
    auto* palette = static_cast<PaletteDesc*>(mem_alloc_perm(int32_t(sizeof(PaletteDesc) + 768)));
    palette->rgb = reinterpret_cast<uint8_t*>(palette) + sizeof(PaletteDesc);
    palette->cga_table = gx_default_cga;
    palette->ega_table = gx_default_ega;
    play_palette = palette;
    gx_set_mode(lib_config.display_type);
    for (int16_t& step : pim_state.orbit_step) step = 0;
    ui_clear_save_slots();
    panel_font = font_load("MINIFNT.LET");
    bold_font = font_load("MICRONB.LET");
    small_font = font_load("MICROFNT.LET");
    strcpy(text_file_name, "ZEDODERI");
    txt_load_str_file(text_file_name);
    {
        RxyRect* rects = nullptr;
        GxSurface* sheet = nullptr;
        spr_load_set("STAT1", &rects, &sheet);
        pointer_sprite = pointer_from(rects, sheet, 14);
        hub_pointer_sprite = pointer_from(rects, sheet, 15);
        spr_release_set(rects, sheet);
    }
    memcpy(play_palette->rgb, pack_load_palette("SALCON2.PAL"), 768);
    mou_set_window(0, 0, 319, 199);
    mou_set_pos(160, 100);

    const char* word = argc > 1 ? argv[1] : "";
    if (strcmp(word, "BAY") == 0) {
        bay_screen();
        mus_stop();
    } else if (strcmp(word, "ORBIT") == 0) {
        hub_orbit_screen();
    } else if (strcmp(word, "STATUS") == 0) {
        hub_station_status();
    }
    pim_write_state();

    mus_stop();
    gx_free_surface(pointer_sprite);
    gx_free_surface(hub_pointer_sprite);
    pointer_sprite = hub_pointer_sprite = nullptr;
    for (Font* f : {panel_font, small_font, bold_font}) font_free(f);
    panel_font = small_font = bold_font = nullptr;
    txt_free_str_file();
    ui_release_save_slots();
    if (clock_rects) {
        spr_release_set(clock_rects, clock_sheet);
        clock_rects = nullptr;
        clock_sheet = nullptr;
    }
    pack_close();
    mus_shutdown();
    stk_close();
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "HUBTEST", lib_main); }
