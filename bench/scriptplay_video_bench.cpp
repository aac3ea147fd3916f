// The script player's video layer on a booted machine: a full-screen fill
// and full-screen blits (memory to screen, memory to memory, transparent)
// in code 19, beside a memcpy of the 64,000 bytes of a screen in the same
// run, and a fill of the player's 640 x 400 16-colour screen against one
// 70 Hz frame (14.3 ms). The summary sets them side by side.
#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"

#include "pc/core/bus.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "tools/scriptplay/gdr_writer.h"

#include "bench/median_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string folder;

// Runs once however many benchmarks call it through set_code; the video mode is left to set_code,
// since the benchmarks need different ones. Each failure aborts, so no later call meets a partly
// booted machine.
void machine() {
    static bool up = false;
    if (up) return;
    up = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    char tmpl[] = "/tmp/sp_video_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    folder = tmpl;
    if (!tools::write_gdr_files(folder)) abort();
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) abort();
    pc::dos::select_drive(2);
    pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
    ram_reserve = -5000;
    ram_init(1000);
    gdr_set_line_routine();
    vid_clip_on = 1;
}

// Puts the machine in the state a benchmark needs, so each one calls it first and none relies on
// the order of the runs. 400 is no video code but this function's own mark for the 640 x 400
// screen; other values go straight to vid_set_mode.
void set_code(int16_t code) {
    machine();
    if (code == 400) {
        display_mode = 18;
        vid_set_mode(14);
        // Port 3D4h picks the CRT controller's register and 3D5h writes it. Register 9 holds the
        // scan lines per row, less one, and the doubling bit; 0 shows each row once, which turns
        // the 200 doubled rows of mode 14 into 400. It must follow the mode set, which programs
        // the same register.
        pc::outb(0x3D4, 0x09);
        pc::outb(0x3D5, 0x00);
        display_mode = 16;
        // The surface has to know the new height, so that a fill down to row 399 lies within it.
        vid_screen.height = 400;
        return;
    }
    display_mode = code;
    vid_set_mode(code);
}

// The yardstick for the code 19 figures. It needs no machine: both buffers are plain host memory
// of 320 x 200 = 64,000 bytes.
void BM_Memcpy64000(benchmark::State& state) {
    std::vector<uint8_t> a(64000, 1), b(64000);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), 64000);
        // Keeps the compiler from dropping a copy whose result nobody reads.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Memcpy64000);

void BM_Code19FillScreen(benchmark::State& state) {
    set_code(19);
    int16_t c = 0;
    for (auto _ : state) {
        // Corners are inclusive, so 0 to 319 by 0 to 199 is the whole screen. The colour changes
        // with each pass.
        vid_fill_rect(&vid_screen, 0, 0, 319, 199, c++);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Code19FillScreen);

void BM_Code19BlitToScreen(benchmark::State& state) {
    set_code(19);
    Surface* m = vid_surface_create(19, 320, 200, 0);
    // The surface keeps an address in the machine's memory; mem_at turns it into a host pointer
    // that memset can use.
    memset(pc::mem_at(m->pixels), 5, 64000);
    for (auto _ : state) {
        vid_blit(m, &vid_screen, 0, 0, 319, 199, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    vid_surface_free(m);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Code19BlitToScreen);

void BM_Code19BlitMemory(benchmark::State& state) {
    set_code(19);
    // Both surfaces are created and freed outside the loop, so only the blit is timed.
    Surface* a = vid_surface_create(19, 320, 200, 0);
    Surface* b = vid_surface_create(19, 320, 200, 0);
    for (auto _ : state) {
        vid_blit(a, b, 0, 0, 319, 199, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    vid_surface_free(b);
    vid_surface_free(a);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Code19BlitMemory);

void BM_Code19BlitTransparent(benchmark::State& state) {
    set_code(19);
    Surface* m = vid_surface_create(19, 320, 200, 0);
    uint8_t* p = pc::mem_at(m->pixels);
    // The values 0 to 4 repeat, so no two neighbours in a row are equal and each value takes a
    // fifth of the picture, 12,800 pixels. The blit therefore cannot gain from long runs of one
    // colour.
    for (uint32_t i = 0; i < 64000; ++i) p[i] = uint8_t(i % 5);
    for (auto _ : state) {
        vid_blit(m, &vid_screen, 0, 0, 319, 199, 0, 0, 1);
        benchmark::ClobberMemory();
    }
    vid_surface_free(m);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Code19BlitTransparent);

void BM_Fill640x400(benchmark::State& state) {
    set_code(400);
    int16_t c = 0;
    for (auto _ : state) {
        // The mask keeps the colour within the 16 of this screen: after 15 comes 0 again.
        vid_fill_rect(&vid_screen, 0, 0, 639, 399, int16_t(c++ & 15));
        benchmark::ClobberMemory();
    }
    // At four bits a pixel, 640 x 400 pixels are 128,000 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 128000);
}
BENCHMARK(BM_Fill640x400)->Unit(benchmark::kMicrosecond);

// The medians compared after the runs.
class SummaryReporter : public MedianReporter {
public:
    void summary() const {
        const double copy = ns("BM_Memcpy64000");
        printf("\ncode 19 beside a memcpy of 64,000 bytes (%.0f ns; the aim: 3x or less):\n", copy);
        // The names serve both as lookup keys and as row labels, so a renamed benchmark must be
        // renamed here too. A missing memcpy time of 0 gives a ratio of 0 rather than a division
        // by zero.
        for (const char* n : {"BM_Code19FillScreen", "BM_Code19BlitToScreen", "BM_Code19BlitMemory",
                              "BM_Code19BlitTransparent"})
            printf("  %-26s %8.0f ns  %5.2fx\n", n, ns(n), copy > 0 ? ns(n) / copy : 0.0);
        // A frame is about 14,285,714 ns, so a fill of 1,000,000 ns would print as 0.0700 of it.
        const double fill = ns("BM_Fill640x400"), frame = 1e9 / 70.0;
        printf("640 x 400 fill: %.0f ns, %.4f of a 70 Hz frame (%.0f ns)\n", fill, fill / frame, frame);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reads the medians, so it can only come after the run.
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
