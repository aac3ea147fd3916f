// The 256-colour picture test program: sets the code its argument names (19
// or 20) with the palette of PIC.PAL as the screen's, installs the picture
// hooks and draws TITLE.CMP (which the name hook turns into 2ITLE.IMS, a
// packed 320 x 200 picture) over the screen, then LOGO.CMP (LOGO.IMS, raw)
// opaque, transparent and across the top left corner; the screen is faded
// to black and back; waits for a key and ends with 0.
#include "scriptplay/base/config.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"

#include <cstdlib>
#include <cstring>

namespace {

int entry(int argc, char** argv) {
    pc::sti();
    ram_reserve = -5000;
    ram_init(1000);
    tick_start();
    gdr_set_line_routine();
    vid_clip_on = 1;
    const int16_t code = int16_t(argc > 1 ? atoi(argv[1]) : 19);
    colour_count = 256;
    display_mode = code;
    pic256_install_hooks();
    PaletteRecord* record = pal_startup_create(code);
    char pal_name[] = "PIC.PAL";
    if (auto* pal = static_cast<uint8_t*>(fio_load(pal_name))) {
        memcpy(pal_tables->rgb256, pal, PAL_RGB_BYTES);
        ram_free(pal);
    }
    pal_current = record;
    vid_set_mode(code);
    char title[] = "TITLE.CMP";
    if (auto* p = static_cast<uint8_t*>(fio_load(title))) {
        vid_draw_packed(p, 320, 200, 0, 0, 0, &vid_screen);
        ram_free(p);
    }
    char logo[] = "LOGO.CMP";
    if (auto* p = static_cast<uint8_t*>(fio_load(logo))) {
        vid_draw_packed(p, 64, 40, 20, 140, 0, &vid_screen);
        vid_draw_packed(p, 64, 40, 100, 140, 1, &vid_screen);
        vid_draw_packed(p, 64, 40, -24, -16, 0, &vid_screen);
        ram_free(p);
    }
    dac_fade_to(nullptr, -8, 0);
    dac_fade_to(pal_current, -8, 0);
    key_get();
    pal_current = nullptr;
    pal_startup_free(record);
    gdr_unload_all();
    tick_stop();
    ram_done();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_pic256", entry); }
