// The flight simulator's music tick with its slots full: 16 songs of 16
// tracks, each track a note on and off every tick, looping, on the
// recording driver. The "of_tick" counter is the share of the 16.9 ms a
// music tick lasts that one tick takes here; it must stay under 0.01 (the
// library prints it with a unit of seconds: "2.5ms" is 0.0025).
#include "tools/v32sim/sound_builder.h"
#include "v32sim/engine/music.h"
#include "v32sim/engine/sound_driver.h"
#include "v32sim/files/volume.h"
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

uint8_t** songs = nullptr;
Voice voices[MUSIC_SLOTS];

tools::Bytes busy_song(int n) {
    tools::Song s;
    s.prefix = true;
    s.priority = uint8_t(n);
    for (int t = 0; t < 16; ++t) {
        const uint8_t c = uint8_t(t % 15);
        tools::Bytes track = tools::track_header(c, 0x11, uint8_t(t), 100, 64, 0);
        for (int k = 0; k < 8; ++k)
            track.insert(track.end(), {uint8_t(0x90 | c), uint8_t(40 + k + t), 100, 0, uint8_t(0x80 | c),
                                       uint8_t(40 + k + t), 0, 1});
        track.push_back(0xFC);
        s.tracks.push_back(track);
    }
    tools::SongSection all{9, {}};
    for (size_t t = 0; t < 16; ++t) all.tracks.push_back(t);
    s.sections = {all};
    return tools::song_block(s);
}

bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) return false;
    char tmpl[] = "/tmp/v32_music_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    const std::string folder = tmpl;
    std::vector<tools::Bytes> blocks;
    for (int n = 0; n < MUSIC_SLOTS; ++n) blocks.push_back(busy_song(n));
    if (!tools::write_file(folder + "/SXCODE.OVL", tools::sxcode_file({{"ADL:", tools::sxcode_image("recorder")}})) ||
        !tools::write_file(folder + "/BUSY.SNG", tools::song_file(blocks)))
        return false;
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) return false;
    pc::dos::select_drive(2);
    pc::dos::begin_program("V32SIM", {"V32SIM"});
    vol_bind_services();
    ok = music_load_driver(2, "SXCODE.OVL") == 1;
    songs = music_load_songs("BUSY.SNG");
    ok = ok && songs;
    for (int n = 0; ok && n < MUSIC_SLOTS; ++n) {
        voices[n] = Voice{};
        voices[n].block = songs[n];
        voices[n].volume = 127;
        voices[n].loop = 1;
        music_start_voice(&voices[n], 0);
        ok = music.slots[0] == &voices[n];  // its priority n above the others
    }
    std::filesystem::remove_all(folder);
    return ok;
}

void BM_MusicTick16Songs16Tracks(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no player");
    for (auto _ : state) {
        sd_record_clear();
        music_tick();
    }
    // A music tick: 4 x 5041 counts of the 1,193,182 Hz timer.
    state.counters["of_tick"] = benchmark::Counter(double(state.iterations()) * 4.0 * 5041.0 / 1193182.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MusicTick16Songs16Tracks);

}  // namespace

BENCHMARK_MAIN();
