// The script player's music tick: one adl_music_tick of a four-voice song
// whose events come every millisecond (notes on and off, volumes and bends
// in turn), host time against the 1 ms it stands for (asked: under 1 %).
// The "share" counter is the host time a tick over 1 ms.
#include "scriptplay/base/adlib.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/memory.h"

#include "pc/core/machine.h"
#include "pc/dos/dos_process.h"
#include "tools/scriptplay/adl_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

void boot_once() {
    static bool done = false;
    if (done) return;
    done = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    pc::dos::begin_program("BENCH", {"BENCH"});
    ram_init(1000);
}

tools::Bytes four_voices() {
    tools::AdlSongText s;
    s.instruments.push_back(tools::make_timbre({1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1}, {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0}));
    s.instruments.push_back(tools::make_timbre({0, 2, 2, 12, 6, 1, 4, 6, 18, 0, 0, 0, 0}, {0, 1, 0, 11, 6, 1, 4, 7, 0, 0, 0, 1, 0}));
    for (int v = 0; v < 4; ++v) s.events.push_back({tools::adl_timbre(v, v % 2), {1, false}});
    for (int bar = 0; bar < 50; ++bar)
        for (int v = 0; v < 4; ++v) {
            s.events.push_back({tools::adl_on(v, 48 + 3 * v + bar % 12, 100), {1, false}});
            s.events.push_back({tools::adl_volume(v, 80 + bar % 40), {1, false}});
            s.events.push_back({tools::adl_bend(v, 64 + bar % 64), {1, false}});
            s.events.push_back({tools::adl_off(v), {1, false}});
        }
    return tools::build_adl(s);
}

void BM_AdlMusicTick(benchmark::State& state) {
    boot_once();
    debug_flag = 0;
    sound_flags = SND_MIDI;
    adl_end_pause = 1;
    const tools::Bytes bytes = four_voices();
    auto* song = static_cast<uint8_t*>(ram_alloc(int32_t(bytes.size())));
    memcpy(song, bytes.data(), bytes.size());
    adl_music_start(song, 0, 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) adl_music_tick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (music_state != 2) state.SkipWithError("the song stopped");
    state.counters["share"] = seconds / double(state.iterations()) / 0.001;
    adl_music_stop(0);
    ram_free(song);
}
BENCHMARK(BM_AdlMusicTick);

}  // namespace

BENCHMARK_MAIN();
