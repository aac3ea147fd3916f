// The film test program: on the 320 x 200 screen in 256 colours it plays
// the script its argument names (F19.TOT, F20.TOT or SCROLL.TOT) as a
// scene: IMD films in codes 19 and 20 (one from a library), a scroll over
// a 640-wide screen with a 40-row split and a page flip. Then it waits
// for a key and ends with 0.
#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/ltk.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/imd_script.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"

#include <cstring>

namespace {

int entry(int argc, char** argv) {
    pc::sti();
    ram_reserve = -5000;
    ram_init(1000);
    tick_start();
    gdr_set_line_routine();
    vid_clip_on = 1;
    colour_count = 256;
    display_mode = 19;
    pic256_on = 1;
    vid_set_mode(19);
    demo_palette = pal_startup_create(19);
    pal_current = demo_palette;
    script_vars_size = 400;
    script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
    memset(script_vars, 0, script_vars_size);
    tot_ext_handle = -1;
    const char* name = argc > 1 ? argv[1] : "F19";
    strncpy(tot_name, name, sizeof tot_name - 5);
    tot_name[sizeof tot_name - 5] = '\0';
    strcat(tot_name, ".TOT");
    demo_run();
    key_get();
    scr_imd_release();
    ltk_close_all();
    ram_free(script_vars);
    script_vars = nullptr;
    script_vars_size = 0;
    tot_free_scene();
    pal_current = nullptr;
    pal_startup_free(demo_palette);
    demo_palette = nullptr;
    gdr_unload_all();
    tick_stop();
    ram_done();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_film", entry); }
