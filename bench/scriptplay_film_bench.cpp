// The script player's IMD frames on a booted machine: a full-screen
// (320 x 200) packed frame read and decoded by imd_frame straight into a
// memory surface, beside lzss_decode of the same stream alone (the aim:
// 1.5x or less), and the same frame onto the unchained screen of code 20
// through the unpack buffer and the plane copy, against one 70 Hz frame
// (14.3 ms). The summary sets them side by side.
#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/imd.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"

#include "chunk/lzss.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/imd_writer.h"

#include "bench/median_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string folder;
tools::Bytes pixels, packed;  // the frame and its part's LZSS (size word first)

void machine() {
    static bool up = false;
    if (up) return;
    up = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    char tmpl[] = "/tmp/sp_film_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    folder = tmpl;
    if (!tools::write_gdr_files(folder)) abort();
    pixels = tools::imd_test_pixels(320, 200, 0);
    tools::ImdSpec s;
    s.version = 2;
    s.width = 320;
    s.height = 200;
    s.frames = {{tools::ImdPart{false, 0x02, pixels, {}, tools::ImdPacking::standard, false}}};
    packed = tools::imd_pack(pixels, tools::ImdPacking::standard);
    if (!tools::write_file(folder + "/FULL.IMD", tools::write_imd(s))) abort();
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) abort();
    pc::dos::select_drive(2);
    pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
    ram_reserve = -5000;
    ram_init(1000);
    gdr_set_line_routine();
    vid_clip_on = 1;
    imd_frame_buffer_size = imd_unpack_buffer_size = 64500;
    imd_frame_buffer = static_cast<uint8_t*>(ram_alloc(64500));
    imd_unpack_buffer = static_cast<uint8_t*>(ram_alloc(64500));
}

void BM_LzssDecode(benchmark::State& state) {
    machine();
    std::vector<uint8_t> out(64000), ring(LZSS_RING);
    for (auto _ : state) {
        LzssRing r{ring.data(), 0};
        lzss_preset(&r, LzssVariant::standard, LzssPreset::below_start);
        lzss_decode(packed.data() + 2, packed.size() - 2, out.data(), out.size(), LzssVariant::standard, &r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_LzssDecode);

void frame_into(benchmark::State& state, int16_t code, bool screen) {
    machine();
    display_mode = code;
    vid_set_mode(code);
    Surface* m = screen ? &vid_screen : vid_surface_create(19, 320, 200, 0);
    ImdObject* o = imd_open("full", m, 0);
    if (!o) abort();
    for (auto _ : state) {
        imd_frame(o, 0);
        benchmark::ClobberMemory();
    }
    imd_close(o);
    if (!screen) vid_surface_free(m);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void BM_ImdFrameToMemory(benchmark::State& state) { frame_into(state, 19, false); }
BENCHMARK(BM_ImdFrameToMemory);
void BM_ImdFrameToCode20Screen(benchmark::State& state) { frame_into(state, 20, true); }
BENCHMARK(BM_ImdFrameToCode20Screen)->Unit(benchmark::kMicrosecond);

// The medians compared after the runs.
class SummaryReporter : public MedianReporter {
public:
    void summary() const {
        const double lz = ns("BM_LzssDecode"), mem = ns("BM_ImdFrameToMemory");
        printf("\nimd_frame into memory: %.0f ns beside lzss_decode's %.0f ns: %.2fx (the aim: 1.5x or less)\n", mem,
               lz, lz > 0 ? mem / lz : 0.0);
        const double scr = ns("BM_ImdFrameToCode20Screen"), frame = 1e9 / 70.0;
        printf("onto the code-20 screen: %.0f ns, %.4f of a 70 Hz frame (%.0f ns)\n", scr, scr / frame, frame);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
