// Any file as a .SND through pcm_load on each sound device, with each
// load flag (the DMA preparation, the extended-memory store), a short
// play, a stop and pcm_free.
#include "scriptplay_harness.h"

#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dma_play.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/xms.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"

// Sets the sound cards up once, writes the input to disk once, then runs that file through fifteen
// passes, five devices by three flag values. Each pass opens its own store and harness state, and
// a fatal error jumps back into the same cleanup that a normal pass reaches.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool cards = false;
    fuzz_sp::boot_once();
    if (!cards) {
        cards = true;
        sound_found = SND_SILENT_OK | SND_SPEAKER;
        card_dma = card_irq = -1;
        sb_detect();
        card_dma_entry = snd_dma_table[1];
        card_irq_entry = snd_irq_table[3];
        tick_set_dma_port(card_dma_entry[3]);
        tick_start();
    }
    fuzz_sp::write_host("FUZZ.SND", data, len);
    static constexpr uint16_t devices[] = {SND_SPEAKER, SND_LPT_DAC, SND_BLASTER, SND_MEDIA | SND_SPEAKER,
                                           SND_ADLIB_PCM | SND_SPEAKER};
    for (uint16_t device : devices) {
        for (uint16_t flags = 0; flags < 3; ++flags) {
            fuzz_sp::start_input();
            no_high = 0;
            xms_store_init(60, 200000);
            sound_flags = device;
            // Assigned after setjmp, so its value is indeterminate once a fatal jump lands; the
            // cleanup below must not read it.
            SampleRecord* r = nullptr;
            if (setjmp(fuzz_sp::fatal_jump) == 0) {
                char name[] = "FUZZ.SND";
                r = pcm_load(name, flags);
                if (r) {
                    pcm_play(r, 2, int16_t(flags == 1 ? -3 : 0));
                    // Interrupts have to be on before the clock moves, or handlers due in these 5
                    // ms would stay pending.
                    pc::sti();
                    pc::advance(5 * pc::kPsPerMs);
                    pcm_stop(flags);
                    pc::advance(2 * pc::kPsPerMs);
                    // Stopped again with 0 whatever the flags were, so that the record is freed
                    // only after this stop.
                    pcm_stop(0);
                    pcm_free(r);
                }
            }
            // A fatal jump can leave from the middle of a load or play, skipping the stops and
            // pcm_free, so interrupts, player state and block count are reset here for the next
            // pass.
            pc::sti();
            pcm_stop(0);
            pcm_state = 0;
            pcm_irq_unhook(card_irq_entry[4]);
            xms_blocks = 0;
            xms_store_shutdown();
            fuzz_sp::end_input();
        }
    }
    return 0;
}
