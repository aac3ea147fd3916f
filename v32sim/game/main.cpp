#include "v32sim/game/main.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/music.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/color.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/input.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/swap.h"
#include "v32sim/game/units.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"
#include "pc/core/cpu.h"
#include "pc/core/clock.h"

uint8_t main_shutdown_done = 0;
uint8_t main_one_colour_set = 0;

char* main_mode_file_name(const char* base, const char* extension) {
    const uint8_t code = draw_state.video_mode;
    return color_file_name(base, code == 5 || code == 8 ? 256 : 16, extension);
}

void main_bind_services() {
    vol_bind_services();
    vol_disk_prompt_hook = swap_request_disk;
    vol_system_error_hook = system_error_exit;
    kb_quit_hook = main_quit;
    fatal_shutdown_hook = main_shutdown;
    main_sound_shutdown_hook = music_driver_stop;
    ac_altitude_hook = flight_altitude;
    unit_position_hook = unit_position_at;
    inp_bind_hooks();
    sfx_bind_hooks();
}

void main_shutdown() {
    if (main_shutdown_done) return;
    main_shutdown_done = 1;
    if (main_sound_shutdown_hook) main_sound_shutdown_hook();
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

uint8_t main_developer = 0;

int16_t main_is_developer() { return main_developer ? 1 : 0; }

void main_quit() {
    main_shutdown();
    pc::Regs r;
    r.ax = 0x4CFF;
    pc::int86(0x21, r);
    PC_FAIL("interrupt 21h function 4Ch returned");
}
