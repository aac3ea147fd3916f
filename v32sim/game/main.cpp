#include "v32sim/game/main.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/volume.h"
#include "pc/core/cpu.h"
#include "pc/core/clock.h"

uint8_t main_shutdown_done = 0;

void main_shutdown() {
    if (main_shutdown_done) return;
    main_shutdown_done = 1;
    if (main_sound_shutdown_hook) main_sound_shutdown_hook();
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

void main_quit() {
    main_shutdown();
    pc::Regs r;
    r.ax = 0x4CFF;
    pc::int86(0x21, r);
    PC_FAIL("interrupt 21h function 4Ch returned");
}
