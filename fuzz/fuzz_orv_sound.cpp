// The simulation library's sound loaders on any bytes, one target each
// (FUZZ_LOADER): 0 a .MDY song, loaded, started (looping or not) and
// stepped to its end with its events copied to a host block of exactly
// their size, so that a read past them is a finding; 1 a .TBR bank, every
// timbre asked for and set, and the same bytes as a single-timbre file;
// 2 a .SND sample, played on the converter, the speaker and the Sound
// Blaster with its bytes in an exact host block, at a fast rate, with a
// fade, and in a sequence.
#include "orvlib_harness.h"

#include "orvlib/sound/adlib.h"
#include "orvlib/sound/sample.h"
#include "orvlib/sound/song.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "tools/orv/song_builder.h"

#include <cstring>
#include <memory>

namespace {

void sound_reset() {
    song_stop();
    smp_stop(0);
    tmr_remove();
    song_playing = 0;
    song_state = SongState{};
    smp_playing = 0;
    smp_engine = SmpEngine{};
    smp_engine.volume = 32767;
    tmr_sample_link = nullptr;
    tmr_step_hook = nullptr;
    pc::sti();
}

[[maybe_unused]] void song(const uint8_t* data, size_t size) {
    static bool bank_written = false;
    if (!bank_written) {
        bank_written = true;
        tools::Bytes b = tools::build_tbr({tools::sample_timbre(0), tools::sample_timbre(1)});
        fuzz_orv::write_host("FUZZ.TBR", b.data(), b.size());
    }
    fuzz_orv::write_host("FUZZ.MDY", data, size);
    lib_config.sound_flags = SOUND_ADLIB;
    opl_init();
    const TimbreBank* bank = reinterpret_cast<const TimbreBank*>(song_load_file("FUZZ.TBR"));
    Song* s = song_load("FUZZ.MDY");
    if (s) {
        const uint16_t n = uint16_t(s->header.data_size);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
        memcpy(exact.get(), pc::mem_at(pc::FarPtr::from_dword(s->events)), n);
        song_play(s, bank, uint8_t(size & 1), 0);
        pc::cli();
        song_state.start = exact.get();
        // To its end, or three times round a looping one (each start
        // sets every slot of the chip again).
        int rounds = 0;
        for (int i = 0; i < 600 && song_playing && rounds < 3; ++i) {
            const uint16_t before = song_state.pos;
            song_step();
            if (song_state.pos > song_state.size) abort();
            if (song_state.pos <= before) ++rounds;
        }
        // Stopped before the timer's interrupts come back: a song whose
        // steps take longer than their waits would keep its handler
        // stepping (as on the machine).
        song_stop();
        pc::sti();
        song_free(s);
    }
    if (bank) mem_free(const_cast<TimbreBank*>(bank));
}

[[maybe_unused]] void bank(const uint8_t* data, size_t size) {
    fuzz_orv::write_host("FUZZ.TBR", data, size);
    lib_config.sound_flags = SOUND_ADLIB;
    opl_init();
    opl_set_rhythm(int16_t(size & 1));
    uint8_t* b = song_load_file("FUZZ.TBR");
    if (b) {
        const TimbreBank* tb = reinterpret_cast<const TimbreBank*>(b);
        const int16_t count = tb->count;
        for (int16_t n = -1; n <= count && n < 64; ++n) {
            if (song_has_timbre(n, tb) && uint32_t(tb->offset) + 56u * uint32_t(n + 1) > size) abort();
            Timbre t;
            memset(&t, 0, sizeof t);
            song_get_timbre(n, &t, tb);
            opl_set_timbre(int16_t(n & 15), &t);
            opl_note_on(int16_t(n % 11), int16_t(n * 7));
        }
        mem_free(b);
    }
    Timbre t;
    opl_load_timbre("FUZZ.TBR", &t);
}

[[maybe_unused]] void sample(const uint8_t* data, size_t size) {
    fuzz_orv::write_host("FUZZ.SND", data, size);
    const uint16_t modes[] = {SOUND_DAC, SOUND_SPEAKER, SOUND_BLASTER};
    lib_config.sound_flags = modes[size % 3];
    lib_config.speed_class = int16_t(size & 1);
    smp_blaster_port = (size & 2) ? 0x22C : 0;
    Sample* s = smp_load("FUZZ.SND");
    if (!s) return;
    const uint16_t n = uint16_t(s->length);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 65536]);
    memcpy(exact.get(), pc::mem_at(pc::FarPtr::from_dword(s->data)), n ? n : 65536);
    Sample* table[] = {s, s};
    const int16_t seq[] = {0, 1, 1, 2, -1, -1};
    for (int round = 0; round < 2; ++round) {
        if (round == 0) {
            smp_play(s, 2, int16_t((size & 4) ? -3 : 30000));
        } else {
            smp_play_sequence(table, seq, int16_t(size & 8 ? 2 : 0));
            smp_play(nullptr, 0, 30000);
        }
        pc::cli();
        smp_engine.start = smp_engine.pos = exact.get();
        pc::sti();
        for (int i = 0; i < 3000 && smp_playing; ++i) {
            pc::idle();
            // A sequence's next pair reads the image's copy again.
            if (smp_engine.start != exact.get()) continue;
            if (smp_engine.pos < exact.get() || smp_engine.pos > exact.get() + (n ? n : 65536)) abort();
        }
        smp_stop(0);
    }
    smp_free(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_orv::boot_once();
    fuzz_orv::start_input();
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
#if FUZZ_LOADER == 0
        song(data, size);
#elif FUZZ_LOADER == 1
        bank(data, size);
#else
        sample(data, size);
#endif
    }
    sound_reset();
    fuzz_orv::end_input();
    return 0;
}
