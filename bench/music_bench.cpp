// Music and samples on the machine: a 60-second song of our builder on the
// AdLib (three voices, chords and a melody, looping) with an 8,000 Hz
// sample looping on the printer-port converter beneath it, one iteration
// a minute of virtual time, everything rendered into the mixed stream as
// the WAV file would get it. The "x_real_time" counter is how many seconds
// of it one second of this core makes; it must stay above 100. The same
// without the sample, and the sample alone, beside it.
#include "orvlib/memory.h"
#include "orvlib/sound/adlib.h"
#include "orvlib/sound/sample.h"
#include "orvlib/sound/song.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/sound/mixer.h"
#include "tools/orv/song_builder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int module_entry(int, char**) { return 0; }
void mus_error_hook(int16_t, const char*) {}

namespace {

using namespace tools;

// A minute of music: the sample tune's bar of chords, again and again.
Bytes minute_song() {
    MdySong s;
    s.ticks_per_beat = 48;
    s.tempo = 120;
    for (int v = 0; v < 3; ++v) s.events.push_back({0, mdy_timbre(v, v == 0 ? 0 : 2)});
    const int melody[] = {69, 72, 76, 74, 72, 69, 67, 69}, low[] = {57, 57, 53, 53, 48, 48, 55, 55};
    uint32_t delay = 1;
    for (int bar = 0; bar < 15; ++bar) {
        for (int b = 0; b < 8; ++b) {
            s.events.push_back({delay, mdy_note_on(0, melody[b], 110)});
            s.events.push_back({0, mdy_note_on(1, low[b], 80)});
            s.events.push_back({0, mdy_note_on(2, low[b] + 7, 80)});
            s.events.push_back({40, mdy_note_off(0)});
            s.events.push_back({0, mdy_note_off(1)});
            s.events.push_back({0, mdy_note_off(2)});
            delay = 8;
        }
    }
    s.end_delay = 8;
    return build_mdy(s);
}

struct Machine {
    std::string dir;
    Machine() {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        if (!pc::boot(o, &error)) abort();
        char tmpl[] = "/tmp/music_bench.XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        dir = tmpl;
        write_file(dir + "/SONG.MDY", minute_song());
        write_file(dir + "/SONG.TBR", sample_tune().tbr);
        write_file(dir + "/LOOP.SND", build_snd(8, 8000, snd_sine(330, 8000, 4000, 90)));
        pc::dos::DriveConfig c;
        c.folder = dir;
        if (!pc::dos::mount('C', c, &error)) abort();
        pc::dos::select_drive(2);
        pc::dos::begin_program("BENCH", {"BENCH"});
        lib_config.sound_flags = SOUND_ADLIB | SOUND_DAC;
        mem_init(2000);
        opl_init();
        pc::sti();
    }
    ~Machine() {
        mem_done();
        pc::dos::end_program(0);
        pc::shutdown();
        std::filesystem::remove_all(dir);
    }
};

void run_minute(benchmark::State& state, bool song, bool sample) {
    Machine m;
    TimbreBank* bank = reinterpret_cast<TimbreBank*>(song_load_file("SONG.TBR"));
    Song* s = song_load("SONG.MDY");
    Sample* loop = smp_load("LOOP.SND");
    for (auto _ : state) {
        if (song) song_play(s, bank, 1, 0);
        if (sample) smp_play(loop, 0, 0);
        const uint64_t end = pc::now_ps() + 60 * pc::kPsPerSecond;
        while (pc::now_ps() < end) pc::idle();
        smp_stop(0);
        song_stop();
        pc::mixer_flush();
    }
    state.counters["x_real_time"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    smp_free(loop);
    song_free(s);
    mem_free(bank);
}

void BM_SongWithALoopingSample(benchmark::State& state) { run_minute(state, true, true); }
void BM_SongAlone(benchmark::State& state) { run_minute(state, true, false); }
void BM_SampleAlone(benchmark::State& state) { run_minute(state, false, true); }
BENCHMARK(BM_SongWithALoopingSample)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SongAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SampleAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
