// The flight simulator's 256-colour driver through its slots: a full
// screen of spans (one colour and dithered), the polygon spans of a full
// screen, and a page copy; the library's full-screen rectangle and a
// filled polygon of 40 vertices over most of the screen; each beside a
// memcpy of the screen's 64,000 bytes in the same run (the figures should
// stay within 3 x of it).
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <benchmark/benchmark.h>

#include <cmath>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string folder;

// A machine with the video set up from our vmcode.ovl.
bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) return false;
    char tmpl[] = "/tmp/v32_video_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    folder = tmpl;
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) return false;
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) return false;
    pc::dos::select_drive(2);
    pc::dos::begin_program("V32SIM", {"V32SIM"});
    vol_bind_services();
    ok = gr_video_init(8, 0, "vmcode.ovl") == 8;
    std::filesystem::remove_all(folder);
    return ok;
}

void BM_Memcpy64000(benchmark::State& state) {
    std::vector<uint8_t> a(64000, 1), b(64000);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), 64000);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void spans(benchmark::State& state, uint8_t second) {
    if (!setup()) return state.SkipWithError("no video");
    for (auto _ : state) {
        for (int16_t y = 0; y < 200; ++y)
            gr_drv_span(pc::FarPtr(draw_state.drawing_page, screen_desc.row_offset[y]), 0, 320, 9, second);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
void BM_SpanFillScreen(benchmark::State& state) { spans(state, 9); }
void BM_SpanFillScreenDithered(benchmark::State& state) { spans(state, 10); }

void BM_FillSpansScreen(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no video");
    std::vector<uint16_t> t(2 + 2 * 200);
    t[0] = 0, t[1] = 200;
    for (int r = 0; r < 200; ++r) t[2 + 2 * r] = 0, t[3 + 2 * r] = 319;
    for (auto _ : state) {
        gr_fill_spans(t.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void BM_PageCopy(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no video");
    for (auto _ : state) {
        gr_copy_to_screen(0, 0, 320, 200);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

void BM_FillRectScreen(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no video");
    draw_state.clip_enable = 1;
    draw_state.fill_enable = 1;
    draw_state.line_colour = uint8_t(state.range(0));  // 9: no outline, 12: outlined
    draw_state.fill_colour = 9;
    draw_state.fill_colour2 = 10;
    for (auto _ : state) {
        gr_fill_rect(0, 0, 320, 200);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}

// An ellipse of 40 vertices across the screen, filled (no outline: the
// line colour is the fill's). A polygon holds at most 20 points, so it
// goes as its upper and lower halves, each 20 vertices from one end of the
// long axis to the other; outlined, the halves would draw the axis too.
void BM_FillPolygon40(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no video");
    int16_t xs[2][20], ys[2][20];
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 20; ++i) {
            const double a = 3.14159265358979 * (h + i / 19.0);
            xs[h][i] = int16_t(std::lround(160 - 159 * std::cos(a)));
            ys[h][i] = int16_t(std::lround(100 - 99 * std::sin(a)));
        }
    draw_state.clip_enable = 1;
    draw_state.fill_enable = 1;
    draw_state.line_colour = 9;
    draw_state.fill_colour = 9;
    for (auto _ : state) {
        gr_fill_polygon(20, xs[0], ys[0]);
        gr_fill_polygon(20, xs[1], ys[1]);
        benchmark::ClobberMemory();
    }
    // About pi / 4 of the screen.
    state.SetBytesProcessed(int64_t(state.iterations()) * 50000);
}

}  // namespace

BENCHMARK(BM_Memcpy64000);
BENCHMARK(BM_SpanFillScreen);
BENCHMARK(BM_SpanFillScreenDithered);
BENCHMARK(BM_FillSpansScreen);
BENCHMARK(BM_PageCopy);
BENCHMARK(BM_FillRectScreen)->Arg(9)->Arg(12);
BENCHMARK(BM_FillPolygon40);
BENCHMARK_MAIN();
