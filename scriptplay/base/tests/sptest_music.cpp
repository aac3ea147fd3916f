// The music test program of the script player under pcrun: the AdLib
// detected, SONG.ADL (two melodic voices and a rhythm part) played with a
// fade-in of half a second and a short pause before its end, twice round,
// then faded out over half a second and followed by a second of silence.
// Ends with 1 when the song's memory was given back.
#include "scriptplay/base/adlib.h"
#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/timer.h"

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

int entry(int, char**) {
    pc::sti();
    sound_found = SND_SILENT_OK | SND_SPEAKER;
    adl_detect();
    if (!(sound_found & SND_ADLIB_PCM)) {
        pc::dosc::printf("no AdLib\n");
        return 2;
    }
    sound_flags = SND_MIDI;
    ram_init(1000);
    tick_start();
    char name[] = "SONG.ADL";
    auto* song = static_cast<uint8_t*>(fio_load(name));
    adl_end_pause = 200;
    adl_music_start(song, 0, 500);
    const uint32_t t0 = tick_ms();
    // The sample song runs 1,500 ms and its pause: two rounds.
    tick_delay_ms(2 * 1700);
    pc::dosc::printf("playing at %lu ms: %d\n", static_cast<unsigned long>(tick_ms() - t0), int(music_state));
    adl_music_stop(500);
    while (music_state != 0) pc::idle();
    pc::dosc::printf("stopped at %lu ms\n", static_cast<unsigned long>(tick_ms() - t0));
    tick_delay_ms(1000);
    ram_free(song);
    tick_stop();
    const bool clean = ram_counts[0] == 0 && ram_counts[1] == 0;
    ram_done();
    pc::dosc::printf(clean ? "all freed\n" : "blocks left\n");
    return clean ? 1 : 4;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_music", entry); }
