// Video memory in bulk: a full-screen fill in mode 13h (64,000 bytes
// through the chained window) and in mode 12h (38,400 bytes into the four
// planes at once), with and without charging their bus time, beside the
// byte-at-a-time planar road and the chained path's plain stores; a latch
// copy and a masked row in mode 12h. The "virtual_ms" counter is what one
// call costs the program in virtual time on the default machine.
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/bios/vga_bios.h"
#include "pc/video/vga.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void boot_mode(uint8_t mode) {
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    pc::video_set_mode(mode);
}

void gc(uint8_t index, uint8_t value) {
    pc::outb(0x3CE, index);
    pc::outb(0x3CF, value);
}

void report(benchmark::State& state, uint64_t t0) {
    state.counters["virtual_ms"] = double(pc::now_ps() - t0) / 1e9 / double(state.iterations());
}

void BM_Fill13h(benchmark::State& state) {
    boot_mode(0x13);
    pc::clock_internal::set_charging(state.range(0) != 0);
    uint64_t t0 = pc::now_ps();
    uint8_t v = 0;
    for (auto _ : state) pc::video_fill(0xA0000, v++, 64000);
    report(state, t0);
    pc::clock_internal::set_charging(true);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Fill13h)->Arg(1)->Arg(0)->ArgName("charged");

// The chained path as the 256-colour code takes it: plain stores into the
// window, which cost no virtual time at all.
void BM_Fill13hPlainStores(benchmark::State& state) {
    boot_mode(0x13);
    uint8_t v = 0;
    for (auto _ : state) {
        memset(pc::mem_at(0xA0000), v++, 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Fill13hPlainStores);

void BM_Fill12h(benchmark::State& state) {
    boot_mode(0x12);
    pc::clock_internal::set_charging(state.range(0) != 0);
    uint64_t t0 = pc::now_ps();
    uint8_t v = 0;
    for (auto _ : state) pc::video_fill(0xA0000, v++, 38400);
    report(state, t0);
    pc::clock_internal::set_charging(true);
    state.SetBytesProcessed(int64_t(state.iterations()) * 38400);
}
BENCHMARK(BM_Fill12h)->Arg(1)->Arg(0)->ArgName("charged");

// The same fill a byte at a time through the adapter.
void BM_Fill12hByteAtATime(benchmark::State& state) {
    boot_mode(0x12);
    uint8_t v = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 38400; ++i) pc::vga_write(0xA0000 + i, v);
        ++v;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 38400);
}
BENCHMARK(BM_Fill12hByteAtATime);

// The lower half of the screen copied to the upper half through the
// latches (write mode 1).
void BM_LatchCopy12h(benchmark::State& state) {
    boot_mode(0x12);
    gc(5, 0x01);
    uint64_t t0 = pc::now_ps();
    for (auto _ : state) pc::video_copy_latched(0xA0000, 0xA0000 + 19200, 19200);
    report(state, t0);
    state.SetBytesProcessed(int64_t(state.iterations()) * 19200);
}
BENCHMARK(BM_LatchCopy12h);

// Sprite rows: 480 rows of 80 bytes, each with its own mask.
void BM_MaskedRows12h(benchmark::State& state) {
    boot_mode(0x12);
    std::vector<uint8_t> src(80), mask(80);
    for (int i = 0; i < 80; ++i) {
        src[size_t(i)] = uint8_t(i * 29);
        mask[size_t(i)] = uint8_t(i % 7 ? 0xF0 : 0);
    }
    uint64_t t0 = pc::now_ps();
    for (auto _ : state)
        for (uint32_t row = 0; row < 480; ++row)
            pc::video_write_masked(0xA0000 + row * 80, src.data(), mask.data(), 80);
    report(state, t0);
    state.SetBytesProcessed(int64_t(state.iterations()) * 38400);
}
BENCHMARK(BM_MaskedRows12h);

} // namespace

BENCHMARK_MAIN();
