#include "v32sim/game/main.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/volume.h"
#include "pc/core/cpu.h"
#include "pc/core/clock.h"

void main_quit() {
    if (main_sound_shutdown_hook) main_sound_shutdown_hook();
    gr_restore_video_mode();
    gr_shutdown();
    vol_shutdown();
    pc::Regs r;
    r.ax = 0x4CFF;
    pc::int86(0x21, r);
    PC_FAIL("interrupt 21h function 4Ch returned");
}
