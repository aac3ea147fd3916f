// The flight simulator's full screens: gr_load_screen of a run-length
// picture with its 256-colour layer (both streams decoded and put through
// the driver's slots 17 and 18) beside decoding the same two streams alone
// from the same file; the load should stay within 2 x of the decoding.
#include "chunk/chunk.h"
#include "chunk/stream.h"
#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/screen.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string folder;
struct RemoveFolder {
    ~RemoveFolder() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
} remove_folder;

// A picture as pictures go: bands of sky, a horizon of short runs, a
// panel of blocks and a few noisy rows.
tools::Bytes picture() {
    tools::Bytes p(tools::kScreenPixels);
    for (uint32_t i = 0; i < p.size(); ++i) {
        const uint32_t x = i % 320, y = i / 320;
        p[i] = uint8_t(y < 80 ? 32 + y / 10 : y < 100 ? 48 + (x / 5) % 7 : y < 190 ? 64 + (x / 40) * 3 + (y / 30)
                                                                                   : (x * 7 + y * 13) % 251);
    }
    return p;
}

// A machine with the video set up and the picture on drive C:.
bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) return false;
    char tmpl[] = "/tmp/v32_picture_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    folder = tmpl;
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) return false;
    if (!tools::write_file(folder + "/PIC.SCR", tools::screen_file(picture(), {}, &error))) return false;
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) return false;
    pc::dos::select_drive(2);
    pc::dos::begin_program("V32SIM", {"V32SIM"});
    vol_bind_services();
    ok = gr_video_init(8, 0, "vmcode.ovl") == 8;
    return ok;
}

void BM_DecodeScreenStreams(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no video");
    std::vector<uint8_t> buffer(32000);
    for (auto _ : state) {
        FileHandle h = chunk_open("pic.scr");
        for (const char* path : {"SCR:BIN:", "SCR:VGA:"}) {
            chunk_find(h, path, 1);
            const int s = cs_open(0, h, "r", chunk_length(h));
            cs_read(s, buffer.data(), 32000);
            cs_close(s);
        }
        chunk_close(h);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void BM_LoadScreen(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no video");
    for (auto _ : state) {
        if (gr_load_screen("pic.scr") != 5) return state.SkipWithError("the picture did not load");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

}  // namespace

BENCHMARK(BM_DecodeScreenStreams);
BENCHMARK(BM_LoadScreen);
BENCHMARK_MAIN();
