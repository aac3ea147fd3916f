// The music test program: loads the sound driver of a device code (its
// word, default 2) from sxcode.ovl, runs the timer at rate 13 with the
// music tick every 4 ticks, and plays song 0 of fighter.sng once; from the
// first second to the third the first effect of sounds.sng plays over it
// at a higher priority. Each marker of the song is shown with its music
// tick. It ends with 0 at a key or at the song's end.
#include "v32sim/engine/music.h"
#include "v32sim/engine/ticks.h"
#include "v32sim/engine/timer.h"
#include "v32sim/files/volume.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

bool key_waiting() {
    pc::Regs r;
    r.ah = 0x01;
    pc::int86(0x16, r);
    return !r.zf();
}

// A second of the tick counter: 236.70 ticks.
constexpr uint32_t kSecond = 237;

int music_main(int argc, char** argv) {
    vol_bind_services();
    const int16_t code = int16_t(argc > 1 ? argv[1][0] - '0' : 2);
    if (code < 0 || code > 6 || !music_load_driver(code, "sxcode.ovl")) {
        pc::dosc::printf("no sound driver\n");
        vol_shutdown();
        return 1;
    }
    Voice* list = music_load_song_list("fighter.sng");
    uint8_t** effects = music_load_songs("sounds.sng");
    Voice* voices = music_alloc_voices();
    if (!list || !effects || !effects[0] || !voices) {
        pc::dosc::printf("no songs\n");
        music_driver_stop();
        vol_shutdown();
        return 1;
    }
    timer_install(13);
    task_add(music_tick, 4);
    task_add(sys_tick_isr, 1);

    list->loop = 0;
    list->volume = 127;
    music_start_voice(list, 1);
    pc::dosc::printf("device %d: fighter.sng\n", code);
    const uint32_t start = sys_ticks();
    uint8_t marker = 0;
    int over = 0;  // 0 before, 1 playing, 2 done
    while (list->marker != 0xFF && !key_waiting()) {
        const uint32_t t = sys_ticks() - start;
        if (over == 0 && t >= kSecond) {
            Voice* e = &voices[0];
            e->block = effects[0];
            e->volume = 127;
            e->loop = 1;
            e->priority = 50;
            e->priority_lock = 1;
            music_start_voice(e, 0);
            pc::dosc::printf("tick %u: effect over it\n", unsigned(list->ticks));
            over = 1;
        } else if (over == 1 && t >= 3 * kSecond) {
            music_stop_voice(&voices[0]);
            pc::dosc::printf("tick %u: effect ends\n", unsigned(list->ticks));
            over = 2;
        }
        if (list->marker != marker && list->marker != 0xFF) {
            marker = list->marker;
            pc::dosc::printf("tick %u: marker %u\n", unsigned(list->ticks), unsigned(marker));
        }
        pc::idle();
    }
    pc::dosc::printf("tick %u: end\n", unsigned(list->ticks));
    music_stop_voice(list);
    music_free_voice(&voices[0]);
    music_driver_stop();
    timer_remove();
    music_free_song_list(list);
    music_free_songs(effects);
    vol_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32MUSIC", music_main); }
