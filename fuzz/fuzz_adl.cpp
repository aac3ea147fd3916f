// Any bytes as an .ADL song in a block of the memory manager, started with
// a fade-in and two loops, played for a bounded time on the running clock,
// faded out and stopped: the player must stay inside the song's block and
// give its working copy back.
#include "scriptplay_harness.h"

#include "scriptplay/base/adlib.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/timer.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    if (len > 65536) return 0;
    static bool clock = false;
    fuzz_sp::boot_once();
    if (!clock) {
        clock = true;
        tick_start();
    }
    fuzz_sp::start_input();
    debug_flag = 0;
    sound_flags = SND_MIDI;
    adl_end_pause = 50;
    if (setjmp(fuzz_sp::fatal_jump) == 0) {
        auto* song = static_cast<uint8_t*>(ram_alloc(int32_t(len ? len : 1)));
        if (song) {
            if (len) memcpy(song, data, len);
            const int16_t blocks = ram_counts[0];
            // The first bytes pick the loops and the fade.
            const int16_t loops = int16_t(len > 2 ? data[2] % 3 : 1);
            const uint16_t fade = uint16_t(len > 3 ? data[3] * 2 : 0);
            adl_music_start(song, loops, fade);
            pc::sti();
            pc::advance(400 * pc::kPsPerMs);
            adl_music_stop(60);
            pc::advance(100 * pc::kPsPerMs);
            adl_music_stop(0);
            if (music_state != 0) __builtin_trap();
            if (ram_counts[0] != blocks) __builtin_trap();
            ram_free(song);
        }
    }
    pc::sti();
    adl_music_stop(0);
    fuzz_sp::end_input();
    return 0;
}
