// The mission test program: reads CONTROL.PRF and SIM.IN, starts the
// video from vmcode.ovl in 256 colours and the keyboard, loads campaign 1's
// mission of the current folder with its briefing (keys page the texts,
// Esc ends them), destroys the units named on the command line by their
// indexes, runs 40 steps of the mission's rules with the clock advancing
// 100 a step, shows the debriefing and writes SIM.OUT and CONTROL.PRF. It
// ends with 1, the simulator's normal end. "-c" books the aircraft as
// crashed before the debriefing.
#include "v32sim/engine/font.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/main.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/snario.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdlib>
#include <cstring>

namespace {

int mission_main(int argc, char** argv) {
    main_bind_services();
    main_read_control_prefs();
    main_read_sim_in();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        main_shutdown();
        pc::dosc::printf("no video driver\n");
        return 2;
    }
    // The pages as the flight's set-up leaves them in 256 colours: the
    // pictures drawn in the work page, which is the back page.
    draw_state.drawing_page = draw_state.front_page;
    draw_state.work_page = draw_state.back_page;
    sim_full_work_page = 1;
    if (!font_load_all()) system_error_exit("v32mission.c", 1, "fonts");
    kb_install(0);
    // The text boxes' colours, as the panel graphics set them.
    panel_colour_set[1 + 16] = 20;
    panel_colour_set[1 + 17] = 15;
    panel_colour_set[1 + 39] = 14;
    campaign_load_info();
    pyro_init();
    snario_load();
    bool crash = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-c") == 0) {
            crash = true;
            continue;
        }
        snario_count_kill(snario_unit(uint16_t(std::atoi(argv[i]))));
    }
    for (int step = 0; step < 40; ++step) {
        snario_clock += 100;
        snario_update();
    }
    if (crash) sim_out.result = 2;
    snario_debrief();
    main_shutdown();
    return 1;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32MISS", mission_main); }
