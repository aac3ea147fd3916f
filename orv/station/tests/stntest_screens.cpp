// The station's screens test program: with the fonts and the text file
// STNTEST.STR that the test writes, it draws a formatted page into a text
// window, a message box and the date, waits for a key (the test takes its
// screenshot then), runs the banner until the next key, writes C:\BANNER.TXT
// and ends with 0 through gxclose. Without a mouse driver it ends with 1.
#include "orv/station/calendar.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"  // the music glue is the fatal road's hook
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"


namespace {

int32_t shown_capital = 0;
int32_t shown_negative = -12;

}  // namespace

int module_entry(int, char**) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    // Like the programs whose screens these are, nothing runs without a
    // mouse driver: the banner reads the mouse.
    if (!lib_config.has_mouse_driver) {
        gxclose();
        return 1;
    }
    mem_mark();
    gx_set_mode(lib_config.display_type);
    beep_enabled = 0;
    ui_clear_save_slots();
    panel_font = font_load("MINIFNT.LET");
    bold_font = font_load("MICRONB.LET");
    small_font = font_load("MICROFNT.LET");

    // A game at 17:05:09 on 24/11/2012.
    pim_state = PimState{};
    pim_state.capital = 251601;
    pim_state.hour = 17;
    pim_state.minute = 5;
    pim_state.second = 9;
    pim_state.day = 24;
    pim_state.month = 11;
    pim_state.year = 2012;
    orb_advance_calendar(0, 0, 0, 0, 0, 0, 1);

    // Colour 31 a grey, so that the date's white stands out on it.
    gx_set_palette_entry(31, 24, 24, 28, 7, lib_config.display_type);
    gx_clear(gx_screen);
    gx_fill_rect(gx_screen, 0, 0, 319, 199, 31);
    gx_fill_rect(gx_screen, 20, 34, 299, 180, 1);

    txt_load_str_file("STNTEST");
    shown_capital = pim_state.capital;
    txt_set_entry('A', &shown_capital);
    txt_set_entry('B', &shown_negative);
    txt_set_colour_map(2, 14);
    txt_set_colour_map(5, 12);
    txt_set_window(gx_screen, panel_font, small_font, 24, 38, 295, 176);
    txt_draw_formatted(txt_find_section(0, "PAGE", -1), 0);

    char title[32];
    int16_t rank = 0;
    orb_rank_title(title, &rank);
    txt_set_window(gx_screen, bold_font, small_font, 24, 150, 295, 176);
    txt_draw_formatted(txt_find_section(0, "RANK", -1), 0);
    gx_draw_text(title, 120, 150, 15, 1, 0, gx_screen, bold_font);

    orb_draw_clock(0);
    orb_message_box(3, 1);

    sys_wait_key();
    orb_banner("STATION TEST BANNER", 2);

    pc::dosc::FILE* f = pc::dosc::fopen("C:\\BANNER.TXT", "w");
    if (f) {
        pc::dosc::fprintf(f, "banner ended rank=%d date=%s\n", int(rank), pim_state.date_text);
        pc::dosc::fclose(f);
    }
    txt_free_str_file();
    font_free(small_font);
    font_free(bold_font);
    font_free(panel_font);
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "STNTEST", lib_main); }
