// A program for the sound tests under pcrun: plays the song NAME (NAME.MDY
// with the bank NAME.TBR) on the AdLib for MS milliseconds of the BIOS's
// clock, stops it and exits 0; 1 when the song is not there.
//   sndtest_play NAME MS
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/sound/adlib.h"
#include "orvlib/sound/song.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/bios/bios.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdio>

void mus_error_hook(int16_t, const char*) { song_stop(); }

int module_entry(int argc, char** argv) {
    if (argc < 3) return 2;
    char song_name[80], bank_name[80];
    snprintf(song_name, sizeof song_name, "%s.MDY", argv[1]);
    snprintf(bank_name, sizeof bank_name, "%s.TBR", argv[1]);
    const int32_t ms = util_atol(argv[2]);
    lib_config.sound_flags = SOUND_ADLIB;
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    mem_init(1000);
    opl_init();
    TimbreBank* bank = reinterpret_cast<TimbreBank*>(song_load_file(bank_name));
    Song* song = song_load(song_name);
    if (!song) return 1;
    pc::sti();
    song_play(song, bank, 1, 0);
    const uint32_t ticks = uint32_t(int64_t(ms) * 182 / 10000) + 1;
    const uint32_t t0 = pc::peekd(pc::bda(pc::kBdaTicks));
    while (pc::peekd(pc::bda(pc::kBdaTicks)) - t0 < ticks) pc::idle();
    song_stop();
    song_free(song);
    if (bank) mem_free(bank);
    mem_done();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sndtest_play", lib_main); }
