// The screens test program: reads CONTROL.PRF and SIM.IN, starts the
// video from vmcode.ovl in 256 colours, the input and the panel graphics,
// reads the pilot from player.dat and loads campaign 1's mission of the
// current folder, whose arming screen runs with the mission's preset until
// DONE or Esc. Then the mission's radio messages are queued, and the
// stores and status screen, the strategic map and the message log run in
// turn, each until its leaving key (any key, M, D). It ends with the
// MAVERICK count, which the arming screen's script changes.
#include "v32sim/engine/font.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/message.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/status.h"
#include "v32sim/game/util.h"
#include "v32sim/game/wloade.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

// Until the BIOS tick counter moves on.
void wait_tick() {
    const uint32_t t = pc::peekd(pc::bda(0x6C));
    while (pc::peekd(pc::bda(0x6C)) == t) pc::idle();
}

// One screen until its frame answers 0: each pass polls, then waits a tick.
template <class Frame>
void run(Frame frame) {
    for (;;) {
        int16_t key = 0, flags = 0;
        inp_poll(&key, &flags, nullptr, nullptr);
        inp_panel_poll(flags, key);
        const int16_t buttons = int16_t((inp_pointer_b1 ? 1 : 0) | (inp_pointer_b2 ? 2 : 0));
        if (!frame(inp_pointer_x, inp_pointer_y, buttons, key)) return;
        wait_tick();
    }
}

int screens_main(int, char**) {
    main_bind_services();
    main_read_control_prefs();
    main_read_sim_in();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        main_shutdown();
        pc::dosc::printf("no video driver\n");
        return 2;
    }
    // The pages as the flight's set-up leaves them in 256 colours.
    draw_state.drawing_page = draw_state.front_page;
    draw_state.work_page = draw_state.back_page;
    sim_full_work_page = 1;
    inp_init();
    if (!font_load_all()) system_error_exit("v32screens.c", 1, "fonts");
    panel_load_graphics();
    msg_init();
    msg_load_pilot();
    wload_bind_hooks();
    campaign_load_info();
    pyro_init();
    inp_set_panel_state();
    inp_panel_mode();
    snario_load();
    // The mission's messages through its own events.
    snario_clock = 1000;
    snario_update();

    status_open();
    run(status_frame);
    status_close();

    snario_build_map_units();
    run(smap_frame);
    snario_take_map_selection();
    smap_close();

    msg_log_open();
    run(msg_log_poll);

    const int mavericks = wload_counts[WLOAD_MAVERICK];
    main_shutdown();
    pc::dosc::printf("mavericks %d target %d\n", mavericks,
                     snario_map_target ? int(snario_map_target - mission_objects) : -1);
    return mavericks;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32SCRN", screens_main); }
