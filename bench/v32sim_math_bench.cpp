// The flight simulator's fixed-point maths, called for every object and
// vertex of a frame: each operation well under 20 ns.
#include "v32sim/world/fxmath.h"

#include <benchmark/benchmark.h>

namespace {

// The step is odd, so the 16-bit angle passes through all 65,536 values before one repeats.
void BM_fx_sin(benchmark::State& state) {
    uint16_t a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx_sin(a));
        a = uint16_t(a + 0x1235);
    }
}
BENCHMARK(BM_fx_sin);

// Both arguments change after each call and wrap at 16 bits, so their signs and sizes vary: the
// second call gets 6187 and -952.
void BM_fx_atan2(benchmark::State& state) {
    int16_t a = 1234, b = -321;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fx_atan2(a, b));
        a = int16_t(a * 5 + 17);
        b = int16_t(b * 3 + 11);
    }
}
BENCHMARK(BM_fx_atan2);

void BM_isqrt32(benchmark::State& state) {
    uint32_t v = 12345;
    for (auto _ : state) {
        // Clearing the top bit keeps the argument from being negative as an int32_t.
        benchmark::DoNotOptimize(isqrt32(int32_t(v & 0x7FFFFFFFu), 4));
        v = v * 1103515245u + 12345u;
    }
}
BENCHMARK(BM_isqrt32);

void BM_vec2_rotate(benchmark::State& state) {
    Vec3 v{1000, -2000, 5};
    uint16_t a = 0;
    for (auto _ : state) {
        // A fresh copy each pass, so every rotation starts from the same vector.
        Vec3 w = v;
        benchmark::DoNotOptimize(vec2_rotate(&w, a));
        benchmark::DoNotOptimize(w);
        a = uint16_t(a + 0x0733);
    }
}
BENCHMARK(BM_vec2_rotate);

} // namespace

BENCHMARK_MAIN();
