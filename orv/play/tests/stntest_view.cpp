// The station view's test program: DVOX4's start-up over the state file
// PIM.PIM as the test wrote it (the start-up brings the station home, to
// point 0 of orbit 4), one visit to the view, the state written back and
// 0 through gxclose. A game over in the view ends it with 1, as DVOX4.
#include "orv/play/play.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/memory.h"
#include "orvlib/sound/sample.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

namespace {

void game_over(int16_t reason) { play_game_over(reason); }

}  // namespace

int module_entry(int, char**) {
    play_set_hard_disk_flag();
    smp_install_hooks();
    play_game_over_hook = game_over;
    play_start_up();
    sta_enter_station_view();
    pim_write_state();
    gx_free_surface(pointer_sprite);
    pointer_sprite = nullptr;
    for (Font** f : {&panel_font, &bold_font, &small_font}) {
        font_free(*f);
        *f = nullptr;
    }
    txt_free_str_file();
    mem_free(play_palette);
    play_palette = nullptr;
    ui_release_save_slots();
    stk_close();
    pack_close();
    mus_shutdown();
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "STNVIEW", lib_main); }
