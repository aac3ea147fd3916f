// The sound test program of the script player under pcrun: the cards
// detected as the start-up detects them, then on the device its word
// names (AUTO: the start-up's automatic choice) TONE.SND played once,
// prepared for DMA and kept in extended memory where the device takes it,
// then TONE.SND and TWO.SND as a list, then the speaker at 440 Hz for half
// a second. Ends with 1 when everything was freed.
#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dma_play.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/xms.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

namespace {

uint16_t device_of(const char* word) {
    if (strcmp(word, "SPK") == 0) return SND_SPEAKER;
    if (strcmp(word, "LPT") == 0) return SND_LPT_DAC;
    if (strcmp(word, "SB") == 0) return SND_BLASTER;
    if (strcmp(word, "PAS") == 0) return SND_MEDIA;
    // The start-up's automatic choice.
    if (sound_found & SND_MEDIA) return 0x4011;
    if (sound_found & SND_BLASTER) return 0x4005;
    if (sound_found & SND_ADLIB_PCM) return 0x4001;
    return 0x0003;
}

void take_entries() {
    for (const auto& e : snd_dma_table)
        if (card_dma >= 0 && e[0] == card_dma) card_dma_entry = e;
    for (const auto& e : snd_irq_table)
        if (card_irq >= 0 && (e[0] | (e[1] << 8)) == card_irq) card_irq_entry = e;
    if (card_dma_entry) tick_set_dma_port(card_dma_entry[3]);
}

int entry(int argc, char** argv) {
    pc::sti();
    sound_found = SND_SILENT_OK | SND_SPEAKER;
    card_dma = card_irq = -1;
    pas_detect();
    sb_detect();
    adl_detect();
    sound_found |= SND_LPT_DAC;
    sound_flags = device_of(argc > 1 ? argv[1] : "AUTO");
    pc::dosc::printf("found %04X, playing on %04X, DMA %d, interrupt %d\n", unsigned(sound_found),
                     unsigned(sound_flags), int(card_dma), int(card_irq));
    ram_init(1000);
    tick_start();
    take_entries();
    xms_store_init(60, 0);
    char tone[] = "TONE.SND", two[] = "TWO.SND";
    SampleRecord* once = pcm_load(tone, PCM_KEEP_HIGH);
    if (!once) {
        pc::dosc::printf("TONE.SND missing\n");
        return 2;
    }
    pc::dosc::printf("once: rate %d, page %u\n", int(once->rate), unsigned(once->page));
    pcm_play(once, 1, 0);
    pcm_wait_end();
    pcm_free(once);
    SampleRecord* a = pcm_load(tone, 0);
    SampleRecord* b = pcm_load(two, 0);
    auto* table = static_cast<uint8_t*>(ram_alloc(8));
    auto* list = static_cast<uint8_t*>(ram_alloc(12));
    if (!a || !b || !table || !list) return 3;
    pc::poked(pc::far_of(table), pc::far_of(a).dword());
    pc::poked(pc::far_of(table) + 4, pc::far_of(b).dword());
    const uint16_t entries[] = {0, 1, 1, 1, 0, 0xFFFF};
    for (int i = 0; i < 6; ++i) pc::pokew(pc::far_of(list) + 2 * i, entries[i]);
    pcm_play_list(pc::far_of(table), pc::far_of(list), 0);
    pcm_wait_end();
    pc::dosc::printf("plays: %u\n", unsigned(pcm_done_count));
    ram_free(list);
    ram_free(table);
    pcm_free(a);
    pcm_free(b);
    spk_tone(440);
    tick_delay_ms(500);
    spk_off();
    xms_store_shutdown();
    tick_stop();
    const bool clean = ram_counts[0] == 0 && ram_counts[1] == 0;
    ram_done();
    pc::dosc::printf(clean ? "all freed\n" : "blocks left\n");
    return clean ? 1 : 4;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_sound", entry); }
