// unp_lzss of a 60 KB member (both variants, the ring block from the
// memory manager, input and output in the machine image) beside zlib's
// inflate of the same bytes in the same run.
#include "scriptplay/base/memory.h"
#include "scriptplay/base/unpack.h"

#include "pc/core/machine.h"
#include "pc/dos/dos_process.h"
#include "tools/chunk/sample_data.h"
#include "tools/scriptplay/stk_writer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>

using namespace tools;

namespace {

// Both decoders are timed on the same 61,440 plain bytes, held in memory and packed before the
// timed loop by each one's own packer. Throughput counts unpacked bytes on both sides, so the
// rates compare directly even though the packed sizes differ.
constexpr size_t kBytes = 60 * 1024;

const Bytes& plain() {
    static const Bytes data = mixed_data(kBytes, 31);
    return data;
}

// The library can enter a benchmark function many times, but the machine and its memory manager
// are set up on the first call only and stay up for later ones.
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

void BM_UnpLzss(benchmark::State& state) {
    boot_once();
    Bytes packed = pack_stk_data(plain(), state.range(0) != 0);
    auto* in = static_cast<uint8_t*>(ram_alloc(int32_t(packed.size())));
    auto* out = static_cast<uint8_t*>(ram_alloc(int32_t(kBytes)));
    memcpy(in, packed.data(), packed.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(unp_lzss(in, out, int32_t(packed.size())));
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, so the comparison costs no measured time.
    if (memcmp(out, plain().data(), kBytes) != 0) state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    // Packed over plain size: 30,720 bytes would give 0.5, and smaller is tighter.
    state.counters["ratio"] = double(packed.size()) / double(kBytes);
    ram_free(out);
    ram_free(in);
}

void BM_Inflate(benchmark::State& state) {
    uLongf n = compressBound(uLong(kBytes));
    Bytes z(n);
    compress2(z.data(), &n, plain().data(), uLong(kBytes), Z_DEFAULT_COMPRESSION);
    z.resize(n);
    Bytes out(kBytes);
    for (auto _ : state) {
        // uncompress reads this as the room in out and overwrites it with the length produced, so
        // it is set again each time.
        uLongf got = uLongf(kBytes);
        uncompress(out.data(), &got, z.data(), uLong(z.size()));
        benchmark::DoNotOptimize(out.data());
        if (got != kBytes) state.SkipWithError("short inflate");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    state.counters["ratio"] = double(z.size()) / double(kBytes);
}

} // namespace

BENCHMARK(BM_UnpLzss)->Arg(0)->Arg(1)->ArgName("long_match");
BENCHMARK(BM_Inflate);
BENCHMARK_MAIN();
