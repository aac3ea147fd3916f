// Command blocks run by the executor: the input is a whole TOT script (the
// seeds are assembled ones, which the fuzzer mutates), loaded as the
// scene and run from its main block and from a few positions the input
// picks, on a variable block of its header's size, with a bound on the
// commands and loop turns run. Calls of other scripts load them by name
// (the input itself as GAME), at most five deep. The commands still to
// come end the run through System_Err, which comes back here.
#include "scriptplay_harness.h"

#include "scriptplay/script/exec.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    if (len < 130) return 0;
    fuzz_sp::boot_once();
    fuzz_sp::write_host("GAME.TOT", data, len);
    fuzz_sp::start_input();
    xop_stack_pos = 0;
    // The sound slots point into the arenas of the input before.
    snd_slots_clear();
    snd_play_table = nullptr;
    if (setjmp(fuzz_sp::fatal_jump) == 0) {
        tot_load_scene("game.tot");
        if (script_base) {
            uint32_t vars = uint32_t(script_base[TOT_VARIABLES] | script_base[TOT_VARIABLES + 1] << 8);
            script_vars_size = 4 * (vars > 2000 ? 2000 : vars);
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size ? script_vars_size : 4)));
            if (script_vars) {
                memset(script_vars, 0, script_vars_size);
                uint32_t starts[4] = {uint32_t(script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8),
                                      uint32_t(data[len - 1] | data[len - 2] << 8), 128, uint32_t(data[len / 2]) + 128};
                for (uint32_t at : starts) {
                    fuzz_sp::reset_executor(4000);
                    if (at >= uint32_t(tot_script_size)) continue;
                    script_pos = script_base + at;
                    scr_exec_blocks();
                    // The position is null, at the script's start, or (the
                    // bound reached inside a body) anywhere inside it.
                    if (script_pos && (script_pos < script_base || script_pos > script_base + tot_script_size))
                        __builtin_trap();
                }
            }
        }
    }
    // A fatal error may have left anything half done: the state goes back
    // to its start and the next input lays the arenas out afresh.
    fuzz_sp::reset_executor(4000);
    script_pos = nullptr;
    script_vars = nullptr;
    script_vars_size = 0;
    script_base = nullptr;
    script_end = nullptr;
    tot_texts = tot_resources = tot_ima = tot_ext_index = nullptr;
    tot_texts_loaded = 0;
    tot_ext_handle = -1;
    fuzz_sp::end_input();
    return 0;
}
