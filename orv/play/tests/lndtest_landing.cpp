// The landing as a program of its own, run under pcrun by its test: the
// play data and the landing's files on its drive, the state in PIM.PIM.
// It starts as the play program does when started alone (the speed test,
// the mode, the music, the picture pack, the state, the archive), flies
// the landing, waits for Enter and writes the state back: exit 0 after a landing, 2 after
// a failure; a failure that leaves the capital below 0 ends the game
// (exit 1, no state left). Its two words, when given, are the random
// seed after the start-up and the start heading, so that a test knows
// where the flight begins.
#include "orv/play/landing.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/surface.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

namespace {

int16_t number(const char* s) {
    int16_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = int16_t(v * 10 + (*s - '0'));
    return v;
}

}  // namespace

int module_entry(int argc, char** argv) {
    play_set_hard_disk_flag();
    fast_cpu = play_cpu_speed_test();
    lib_config.speed_class = fast_cpu;
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    gx_set_mode(lib_config.display_type);
    mem_mark();
    mus_start();
    pack_open("ORV.256");
    pim_read_state();
    stk_open("DISK");
    if (argc > 1) sys_random_seed(uint16_t(number(argv[1])));
    if (argc > 2) landing_state.heading = number(argv[2]);
    const uint8_t landed = lnd_landing_sequence();
    // What the landing left on the screen stays there until Enter.
    while ((sys_wait_key() & 0xFF) != 13) {
    }
    mus_stop();
    stk_close();
    pim_write_state();
    pack_close();
    mus_shutdown();
    mem_release();
    gxclose();
    return landed ? 0 : 2;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "LNDTEST", lib_main); }
