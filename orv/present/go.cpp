/*
 * Checks the machine, plays a short introduction and hands over to the next program.
 * go_module_entry sets the library up and puts go_run between mem_mark and mem_release; go_run
 * opens the archives, shows the parts in order and leaves a picture on the screen. go_aborted
 * links the parts: once set, the later steps of sun, flight and sequence are passed over, while
 * logo and text still follow.
 */
#include "orv/present/go.h"

#include "orv/present/seq.h"
#include "orv/present/show.h"
#include "orv/present/text_pages.h"
#include "orv/station/music.h"
#include "orvlib/chain.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/delta.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/sound/sample.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

const char* const go_requirement_lines[4] = {
    "Pour utiliser ce programme, il vous faut",
    "  --> Une carte VGA",
    "  --> Une souris Microsoft ou compatible",
    "  --> 640 kO de RAM",
};
uint8_t go_aborted = 0;

namespace {

// The sun samples play on the converter or the Sound Blaster.
constexpr uint16_t kSampleDevices = SOUND_DAC | SOUND_BLASTER;

// False with only the speaker or the AdLib; the sample calls in go_run are then left out.
bool samples_on() { return (lib_config.sound_flags & kSampleDevices) != 0; }

}  // namespace

void go_show_requirements() {
    pc::dosc::clrscr();
    for (const char* line : go_requirement_lines) pc::dosc::printf("%s\n", line);
}

// Returns 0 whether the hardware test fails or the introduction runs to its end, so the result
// does not tell the two apart.
int16_t go_run() {
    const LibConfig& c = lib_config;
    if (c.colour_count != 256 || c.has_mouse_driver != 1 || c.memory_kb < 400) {
        go_show_requirements();
        return 0;
    }
    const uint8_t fast = play_cpu_speed_test();
    mus_start();
    go_aborted = 0;
    stk_open("PRESENT");
    Font* mini = font_load("MINIFNT.LET");
    pack_open("ORV.256");
    lib_config.speed_class = fast;
    gx_set_mode(19);
    pres_build_flight_path(&intro_flight_path);
    vga_set_transparent(0);
    // With a black palette, what is drawn next stays unseen until colours are set.
    gx_black_palette();

    // The sun; a key ends it and skips the flight.
    go_aborted = pres_sun(PresSunStage{kSampleDevices, 1, nullptr});
    Sample* chh = nullptr;
    if (samples_on() && !go_aborted) {
        chh = smp_load("CHH.SND");
        smp_play(chh, 0, 0);
    }

    // The flight and the sequence.
    if (!go_aborted) {
        // The sequence is loaded before the flight starts, so that it can follow without a pause
        // for loading.
        SeqFile* seq = seq_full_load("INTRO.SEQ", 1);
        uint8_t* film = dlt_open("GENEA.CND");
        if (dlt_play_path(film, intro_flight_path.x, intro_flight_path.y, FLIGHT_PATH_LENGTH, 12, 1))
            go_aborted = 1;
        // Keys typed during the flight are dropped, so they do not abort the sequence at once.
        kbd_flush();
        if (samples_on()) smp_stop(0);
        if (!go_aborted && seq_full_run(seq, SEQ_KEY_ABORT, nullptr) == SEQ_ABORTED) go_aborted = 1;
        gx_fill_rect(gx_screen, 300, 0, 319, 9, 148);
        seq_full_free(seq, 1);
    }

    // The logo, then the text pages.
    PresLogo logo = pres_logo(PresLogoStage{0, nullptr}, &mini);
    if (samples_on()) pres_start_sun_samples();
    pres_page.small_font = logo.small_font;
    pres_page.big_font = logo.big_font;
    pres_page.font = nullptr;
    pres_page.flush = go_flush_page;
    pres_page.not_first = 0;
    pres_put_line(0, nullptr);
    pres_page.not_first = 1;
    kbd_flush();
    go_aborted = 0;
    // pres_text_line returns the next line, or null after the last. p walks through the script
    // while logo.script keeps its start for mem_free.
    for (char* p = logo.script; p;) {
        p = pres_text_line(p);
        if (kbd_poll()) {
            go_aborted = 1;
            break;
        }
    }
    mem_free(logo.script);
    if (samples_on()) {
        smp_stop(0);
        pres_free_sun_samples();
    }
    gx_free_surface(logo.surface);
    mus_stop();

    // The picture the control centre starts on.
    pres_palette_from_pack("LASER2.PAL");
    // The screen goes black before the picture is loaded, so LASER2 does not appear in the colours
    // of the text pages. The pack is closed only after both files have been read from it.
    gx_fade_to(nullptr, 0, 0);
    gx_load_picture("LASER2.CMP", gx_screen);
    gx_fade_to(gx_palette, 0, 0);

    pack_close();
    stk_close();
    mus_shutdown();
    if (chh) smp_free(chh);
    font_free(logo.small_font);
    font_free(logo.big_font);
    pres_free_page();
    return 0;
}

int go_module_entry(int, char**) {
    perm_heap_limit = 50000;
    play_set_hard_disk_flag();
    smp_install_hooks();
    lib_config.input_device = 1;
    lib_config.display_type = 19;
    gx_init(256, 1);
    // Everything go_run allocates comes after this mark; mem_release gives it back before the next
    // program is chained.
    mem_mark();
    go_run();
    mem_release();
    gxclose();
    // The next program hears the AdLib with the speaker's word beside it.
    if (lib_config.sound_flags & SOUND_ADLIB) lib_config.sound_flags |= SOUND_SPEAKER;
    sys_chain("DVOX1", nullptr);
}
