// The library's drawing on 320 x 200 surfaces: a full-screen blit and fill,
// a 320-pixel line and a 20-vertex polygon clipped on two edges, beside a
// memcpy of the 64,000 bytes of a screen in the same run; and blits onto
// the mode 13h screen of a booted machine with and without charging their
// work (the "virtual_ms" counter: what one call costs the program in
// virtual time on the default machine).
#include "orvlib/gx/line.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/system.h"
#include "pc/core/clock.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/bios/vga_bios.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The program hooks the library calls; nothing here reaches them.
int module_entry(int, char**) { return 0; }
void mus_error_hook(int16_t, const char*) {}

namespace {

// A 256-colour surface over host memory (the drawing needs no machine).
struct Surface {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64000, 3);
    GxSurface s{320, 200, 1, uint16_t(19 + GX_MEMORY_SURFACE), nullptr, 0};
    Surface() { s.pixels = bytes.data(); }
};

void setup() {
    lib_config.clip_enabled = 1;
    lib_config.display_type = 19;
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
BENCHMARK(BM_Memcpy64000);

void BM_BlitFullScreen(benchmark::State& state) {
    setup();
    Surface src, dst;
    for (auto _ : state) {
        gx_blit(&src.s, &dst.s, 0, 0, 319, 199, 0, 0, 0);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_BlitFullScreen);

void BM_BlitFullScreenTransparent(benchmark::State& state) {
    setup();
    Surface src, dst;
    for (size_t i = 0; i < src.bytes.size(); i += 3) src.bytes[i] = 0;
    for (auto _ : state) {
        gx_blit(&src.s, &dst.s, 0, 0, 319, 199, 0, 0, GX_TRANSPARENT);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_BlitFullScreenTransparent);

// A memory surface onto the screen in mode 13h, opaque (range 1 = 0) or
// transparent (1), charged (range 0 = 1) or not.
void BM_BlitOntoTheScreen(benchmark::State& state) {
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    pc::video_set_mode(0x13);
    setup();
    Surface src;
    for (size_t i = 0; i < src.bytes.size(); i += 3) src.bytes[i] = 0;
    GxSurface screen{320, 200, 1, 19, pc::mem_at(0xA0000), 0};
    const uint16_t mode = state.range(1) ? GX_TRANSPARENT : 0;
    pc::clock_internal::set_charging(state.range(0) != 0);
    const uint64_t t0 = pc::now_ps();
    for (auto _ : state) {
        gx_blit(&src.s, &screen, 0, 0, 319, 199, 0, 0, mode);
        benchmark::ClobberMemory();
    }
    state.counters["virtual_ms"] = double(pc::now_ps() - t0) / 1e9 / double(state.iterations());
    pc::clock_internal::set_charging(true);
    pc::shutdown();
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_BlitOntoTheScreen)->ArgsProduct({{1, 0}, {0, 1}})->ArgNames({"charged", "transparent"});

void BM_FillFullScreen(benchmark::State& state) {
    setup();
    Surface dst;
    uint8_t c = 0;
    for (auto _ : state) {
        gx_fill_rect(&dst.s, 0, 0, 319, 199, c++);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_FillFullScreen);

void BM_Line320(benchmark::State& state) {
    setup();
    Surface dst;
    for (auto _ : state) {
        gx_draw_line(&dst.s, 0, 20, 319, 180, 9);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 320);
}
BENCHMARK(BM_Line320);

void BM_Polygon20ClippedOnTwoEdges(benchmark::State& state) {
    // A star reaching past the left and top edges.
    GxPoint star[20];
    for (int i = 0; i < 20; ++i) {
        const double a = 6.283185307179586 * i / 20, r = i % 2 ? 50 : 110;
        star[i] = {int16_t(100 + r * std::cos(a)), int16_t(70 + r * std::sin(a))};
    }
    GxPoint pts[GX_POLY_MAX_OUT];
    int16_t n = 0;
    for (auto _ : state) {
        memcpy(pts, star, sizeof star);
        n = gx_clip_polygon(20, pts, 0, 0, 319, 199);
        benchmark::DoNotOptimize(pts);
        benchmark::DoNotOptimize(n);
    }
    state.counters["vertices_out"] = n;
}
BENCHMARK(BM_Polygon20ClippedOnTwoEdges);

}  // namespace

BENCHMARK_MAIN();
