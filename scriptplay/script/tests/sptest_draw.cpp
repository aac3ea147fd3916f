// The drawing test program: on the 320 x 200 screen in 256 colours it
// plays DRAW.TOT as a scene (its font DRAW.LET in slot 0): the script
// draws with every drawing command, a resource picture and a banded slot
// copied back, prints a value, loads a palette, cycles a range for some
// frames and ends with the wave. Then it waits for a key and ends with 0.
#include "scriptplay/base/config.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"

#include <cstring>

namespace {

int entry(int, char**) {
    pc::sti();
    ram_reserve = -5000;
    ram_init(1000);
    tick_start();
    gdr_set_line_routine();
    vid_clip_on = 1;
    colour_count = 256;
    display_mode = 19;
    vid_set_mode(19);
    demo_palette = pal_startup_create(19);
    pal_current = demo_palette;
    char font[] = "DRAW.LET";
    font_slots[0] = fnt_load(font);
    script_vars_size = 400;
    script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
    memset(script_vars, 0, script_vars_size);
    tot_ext_handle = -1;
    strcpy(tot_name, "DRAW.TOT");
    demo_run();
    key_get();
    ram_free(script_vars);
    script_vars = nullptr;
    script_vars_size = 0;
    tot_free_scene();
    fnt_free(font_slots[0]);
    font_slots[0] = nullptr;
    pal_current = nullptr;
    pal_startup_free(demo_palette);
    demo_palette = nullptr;
    gdr_unload_all();
    tick_stop();
    ram_done();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_draw", entry); }
