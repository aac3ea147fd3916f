// Any bytes as a sound resource inside a script and as an item of its
// ".EXT" file, loaded into the sound slots as samples and as music (DA),
// played with a timed stop, as a list and as a song (D8, DD), stopped (D9)
// and freed (DB), on the Sound Blaster with and without the extended-memory
// store, from a version-3 and a version-2 script. The slots must come back
// empty and every block given back.
#include "scriptplay_harness.h"

#include "scriptplay/base/adlib.h"
#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dma_play.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/xms.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"
#include "tools/scriptplay/tot_assembler.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"

#include <cstring>
#include <string>

namespace {

// Slots 1 and 2 are loaded with plain numbers, 3 and 4 with negative ones, and the plays then name
// all four as positive. The list starts at v:10 and reads 1, 2, 2, 1, 0, 0. Slot 4 is loaded and
// played but not freed here, which leaves one for the sweep that follows the script.
const char* kCode =
    "start:\nblock {\n"
    "sound load 1 ; 0\nsound load 2 ; 30000\nsound load -3 ; 30000\nsound load -4 ; 0\n"
    "sound play 1 ; -2 ; 0\nsound play 2 ; -1 ; 9000\n"
    "assign v:10 = 1\nassign v:11 = 2\nassign v:12 = 2\nassign v:13 = 1\nassign v:14 = 0\nassign v:15 = 0\n"
    "sound list v:10 ; 0\nsound stop 0\n"
    "sound play 3 ; 2 ; 1100\nsound play 4 ; 1 ; 0\nsound stop -3\n"
    "sound free 1\nsound free 2\nsound free 3\n"
    "}\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    // Each byte becomes three characters of source and the text is used twice, so 4096 bytes
    // already make 24576 characters for the assembler.
    if (len > 4096) return 0;
    static bool cards = false;
    fuzz_sp::boot_once();
    if (!cards) {
        cards = true;
        sound_found = SND_SILENT_OK | SND_SPEAKER;
        card_dma = card_irq = -1;
        sb_detect();
        // These entries are set after the detection, so they hold whatever it chose, and before
        // the tick starts, which needs the DMA port from the first.
        card_dma_entry = snd_dma_table[1];
        card_irq_entry = snd_irq_table[3];
        tick_set_dma_port(card_dma_entry[3]);
        tick_start();
    }
    // An empty input has no digits to write, so it becomes a fill. Bytes 4A 07 become " hex 4A
    // 07".
    std::string hex = len ? " hex" : " fill 0 0";
    static const char* digits = "0123456789ABCDEF";
    for (size_t i = 0; i < len; ++i) {
        hex += ' ';
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    // Round 0 assembles a version-3 script and gives the store 200000; round 1 assembles version 2
    // and gives it 0.
    for (int round = 0; round < 2; ++round) {
        const std::string source = std::string("name GAME\nheader vars=40 elem=2 version=") + (round ? "2" : "3") +
                                   "\nmain start\nres" + hex + "\next" + hex + "\n" + kCode;
        tools::TotFiles f;
        std::string error;
        // Only the hex digits vary between inputs, so a source that does not assemble is a failure
        // of the harness, not a finding about the input.
        if (!tools::assemble_tot(source, &f, &error)) __builtin_trap();
        fuzz_sp::write_host("GAME.TOT", f.tot.data(), f.tot.size());
        fuzz_sp::write_host("GAME.EXT", f.ext.data(), f.ext.size());
        fuzz_sp::start_input();
        no_high = 0;
        xms_store_init(60, round ? 0 : 200000);
        // Counted after the store is set up and before the scene loads, so the later comparison
        // covers just the script, its variables and its sounds.
        const int16_t blocks = ram_counts[0];
        debug_flag = 0;
        sound_flags = SND_BLASTER | SND_MIDI;
        scr_flags = 0;
        snd_end_time = 0;
        adl_end_pause = 50;
        snd_slots_clear();
        snd_play_table = nullptr;
        fuzz_sp::reset_executor(4000);
        if (setjmp(fuzz_sp::fatal_jump) == 0) {
            tot_load_scene("game.tot");
            if (!script_base) __builtin_trap();
            // Matches vars=40 in the header above, at four bytes a variable.
            script_vars_size = 4 * 40;
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
            if (script_vars) {
                memset(script_vars, 0, script_vars_size);
                script_pos = script_base + (script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
                scr_exec_blocks();
                pc::sti();
                // Lets 30 ms of simulated time pass so that playing sounds and timed stops can
                // progress before everything is stopped.
                pc::advance(30 * pc::kPsPerMs);
                pcm_stop(0);
                adl_music_stop(0);
                pc::sti();
                while (pcm_state != 0) pc::idle();
                // Checked before the sweep below, which would otherwise hide a slot the script
                // failed to free.
                for (int i = 1; i <= 3; ++i)
                    if (snd_slots[i].pointer) __builtin_trap();
                snd_slots_free(1);
                for (const SndSlot& s : snd_slots)
                    if (s.pointer) __builtin_trap();
                ram_free(script_vars);
                tot_free_scene();
                if (ram_counts[0] != blocks) __builtin_trap();
            }
        }
        // Reached after a fatal error too, when the jump has skipped the stops and frees above.
        // The pointers are therefore dropped, not freed, and the sample state is forced to 0
        // instead of waited for.
        pc::sti();
        pcm_stop(0);
        pcm_state = 0;
        adl_music_stop(0);
        pcm_irq_unhook(card_irq_entry[4]);
        fuzz_sp::reset_executor(4000);
        script_pos = nullptr;
        script_vars = nullptr;
        script_vars_size = 0;
        script_base = nullptr;
        script_end = nullptr;
        tot_texts = tot_resources = tot_ima = tot_ext_index = nullptr;
        tot_texts_loaded = 0;
        tot_ext_handle = -1;
        snd_slots_clear();
        snd_play_table = nullptr;
        xms_blocks = 0;
        xms_store_shutdown();
        fuzz_sp::end_input();
    }
    return 0;
}
