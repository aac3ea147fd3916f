// The script player's drawing on its 640 x 400 screen: a whole-screen
// update from the back buffer through the dirty list (one rectangle, the
// whole buffer) beside the video layer's blit of the same area, and one
// frame of the wave (the wave's 64 frames timed together). The summary
// sets the update against the blit (the aim: 3x or less) and the wave's
// frame against one 70 Hz frame.
#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/wave.h"

#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "tools/scriptplay/gdr_writer.h"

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

void machine() {
    static bool up = false;
    if (up) return;
    up = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    char tmpl[] = "/tmp/sp_draw_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    if (!tools::write_gdr_files(tmpl)) abort();
    pc::dos::DriveConfig c;
    c.folder = tmpl;
    if (!pc::dos::mount('C', c, &error)) abort();
    pc::dos::select_drive(2);
    pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
    ram_reserve = -5000;
    ram_init(1000);
    gdr_set_line_routine();
    vid_clip_on = 1;
    // No fade to make: the wave's frames alone.
    colour_count = 16;
    display_mode = 16;
    vid_set_mode(16);
    split_rows = 0;
    demo_screen_init();
    for (int16_t y = 0; y < 400; ++y) vid_fill_rect(pic_slots[PIC_BACK], 0, y, 639, y, int16_t(y & 15));
}

void BM_VidBlit640x400(benchmark::State& state) {
    machine();
    for (auto _ : state) {
        vid_blit(pic_slots[PIC_BACK], &vid_screen, 0, 0, 639, 399, 0, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VidBlit640x400)->Unit(benchmark::kMicrosecond);

void BM_ScreenUpdate640x400(benchmark::State& state) {
    machine();
    for (auto _ : state) {
        scr_dirty_add(0, 0, 639, 399);
        scr_screen_update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenUpdate640x400)->Unit(benchmark::kMicrosecond);

void BM_WaveFrames(benchmark::State& state) {
    machine();
    int64_t frames = 0;
    for (auto _ : state) {
        frames += wave_run(pic_slots[PIC_BACK]);
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_WaveFrames)->Unit(benchmark::kMicrosecond);

class SummaryReporter : public MedianReporter {
public:
    void summary() const {
        const double blit = ns("BM_VidBlit640x400"), update = ns("BM_ScreenUpdate640x400");
        printf("\n640 x 400 update %.0f ns beside vid_blit %.0f ns: %.2fx (the aim: 3x or less)\n", update, blit,
               blit > 0 ? update / blit : 0.0);
        const double frame = ns("BM_WaveFrames") / 64, tick = 1e9 / 70.0;
        printf("one wave frame: %.0f ns, %.4f of a 70 Hz frame (%.0f ns)\n", frame, frame / tick, tick);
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
