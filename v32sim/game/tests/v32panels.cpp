// The panels test program: reads CONTROL.PRF, starts the video from
// vmcode.ovl in 256 colours, the input, the sound side from sxcode.ovl and
// sounds.sng and the panel graphics; draws a striped picture and runs the
// options panel over it (Tab and Shift+Tab step through its regions, the
// pointer follows the mouse) until its exit icon or Esc, then the end
// panel until one of its buttons. It ends with the end panel's answer (4
// continue flying, 5 return to base); the options panel's sliders and
// sound switch are printed on the text screen at the end.
#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/util.h"
#include "v32sim/world/pages.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

// One panel until the answer wanted: each pass polls, updates and draws,
// then waits a tick.
int16_t run_panel(PanelRegion* regions, int16_t count, int16_t lo, int16_t hi) {
    panel_set_regions(regions, count);
    int16_t first = 1;
    for (;;) {
        int16_t key = 0, flags = 0;
        inp_poll(&key, &flags, nullptr, nullptr);
        inp_panel_poll(flags, key);
        if (key == INP_KEY_TAB) panel_select_next();
        if (key == INP_KEY_SHIFT_TAB) panel_select_prev();
        const int16_t r = panel_update(inp_pointer_x, inp_pointer_y, inp_pointer_b1, first);
        panel_draw(0);
        first = 0;
        if (r >= lo && r <= hi) return r;
        if (key == INP_KEY_ESC) return lo;
        util_wait_ticks(1);
    }
}

void stripes() {
    for (int16_t y = 0; y < 200; y = int16_t(y + 10)) {
        page_set_fill(uint8_t(32 + (y / 10) % 8));
        gr_fill_rect(0, y, 320, 10);
    }
}


int panels_main(int, char**) {
    main_bind_services();
    main_read_control_prefs();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        main_shutdown();
        pc::dosc::printf("no video driver\n");
        return 2;
    }
    // Handlers draw on the hidden page; panel_draw brings it to the screen.
    const uint16_t hidden = draw_state.back_page;
    draw_state.back_page = draw_state.front_page;
    draw_state.front_page = hidden;
    draw_state.drawing_page = draw_state.second_page = hidden;
    inp_init();
    if (!font_load_all()) system_error_exit("v32panels.c", 1, "fonts");
    sfx_init("sxcode.ovl", "sounds.sng", control_prefs.sound_device, 0);
    sfx_set_enabled(control_prefs.sound_on);
    panel_load_graphics();
    panel_icons_init();
    if (control_prefs.sound_on) panel_toggle_icon(PANEL_SOUND_LABEL);
    panel_set_cursor(panel_bitmaps[11], 0);
    draw_state.drawing_page = draw_state.front_page;
    stripes();
    inp_set_panel_state();
    inp_panel_mode();
    run_panel(panel_options, PANEL_OPTIONS_REGIONS, 4, 4);
    const int16_t sound = sfx_is_enabled();
    draw_state.drawing_page = draw_state.front_page;
    stripes();
    panel_set_caption("FLIGHT OVER", "ALL TARGETS DESTROYED");
    const int16_t answer = run_panel(panel_end, PANEL_END_REGIONS, 4, 5);
    sfx_shutdown(1);
    main_shutdown();
    pc::dosc::printf("world %d window %d wait %d sound %d\n", panel_options[2].value, panel_options[3].value,
                     panel_options[4].value, sound);
    return answer;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32PANEL", panels_main); }
