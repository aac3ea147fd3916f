// The sequence test program: plays the script its first argument names
// (NAME.TOT) as a scene on the screen its second names: 19, the 320 x 200
// screen in 256 colours, or 16, the 640 x 400 screen in 16 colours. The
// cards are looked for as the start-up looks for them, so that the
// sequence's sample sounds on a Sound Blaster. Then it waits for a key and
// ends with 0.
#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/dma_play.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tot.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"

#include <cstring>

namespace {

void find_cards() {
    card_dma = card_irq = -1;
    sound_found = SND_SILENT_OK | SND_SPEAKER;
    pas_detect();
    sb_detect();
    adl_detect();
    card_dma_entry = card_irq_entry = nullptr;
    for (const auto& e : snd_dma_table)
        if (card_dma >= 0 && e[0] == card_dma) card_dma_entry = e;
    for (const auto& e : snd_irq_table)
        if (card_irq >= 0 && (e[0] | (e[1] << 8)) == card_irq) card_irq_entry = e;
    if (card_dma_entry) tick_set_dma_port(card_dma_entry[3]);
    sound_flags = uint16_t(sound_found & 0x1F);
}

int entry(int argc, char** argv) {
    pc::sti();
    ram_reserve = -5000;
    ram_init(1000);
    tick_start();
    find_cards();
    gdr_set_line_routine();
    vid_clip_on = 1;
    const int16_t code = argc > 2 && strcmp(argv[2], "16") == 0 ? 16 : 19;
    // A VGA's: the 640 x 400 screen shows 16 of its 256 colours.
    colour_count = 256;
    display_mode = code;
    vid_set_mode(code);
    demo_palette = pal_startup_create(code);
    pal_current = demo_palette;
    script_vars_size = 400;
    script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
    memset(script_vars, 0, script_vars_size);
    tot_ext_handle = -1;
    const char* name = argc > 1 ? argv[1] : "C19";
    strncpy(tot_name, name, sizeof tot_name - 5);
    tot_name[sizeof tot_name - 5] = '\0';
    strcat(tot_name, ".TOT");
    demo_run();
    key_get();
    pcm_stop(0);
    if (card_irq_entry) pcm_irq_unhook(card_irq_entry[4]);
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

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_cine", entry); }
