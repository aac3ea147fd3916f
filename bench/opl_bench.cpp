// FM synthesis: all nine channels playing (feedback, vibrato and tremolo
// on), one second of the chip's output per iteration. The "x_real_time"
// counter is how many seconds of sound one second of this core makes; it
// must stay above 50.
#include "pc/sound/opl_synth.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void nine_channels(pc::OplState& s, bool rhythm) {
    pc::opl_reset(s);
    pc::opl_write(s, 0x01, 0x20);
    pc::opl_write(s, 0xBD, uint8_t(0xC0 | (rhythm ? 0x3F : 0)));
    for (int ch = 0; ch < 9; ++ch) {
        for (int slot : {pc::opl_modulator_slot(ch), pc::opl_carrier_slot(ch)}) {
            uint8_t o = pc::kOplSlotOffset[slot];
            pc::opl_write(s, uint8_t(0x20 + o), uint8_t(0xE0 | (1 + ch % 4)));
            pc::opl_write(s, uint8_t(0x40 + o), uint8_t(0x40 | (slot % 2 ? 0 : 20)));
            pc::opl_write(s, uint8_t(0x60 + o), 0xF2);
            pc::opl_write(s, uint8_t(0x80 + o), 0x24);
            pc::opl_write(s, uint8_t(0xE0 + o), uint8_t(slot % 4));
        }
        uint16_t fnum = uint16_t(0x158 + 23 * ch);
        pc::opl_write(s, uint8_t(0xC0 + ch), uint8_t(0x0E | (ch % 2)));
        pc::opl_write(s, uint8_t(0xA0 + ch), uint8_t(fnum));
        pc::opl_write(s, uint8_t(0xB0 + ch), uint8_t(0x20 | (4 << 2) | (fnum >> 8)));
    }
}

void BM_OplNineChannels(benchmark::State& state) {
    pc::OplState s;
    nine_channels(s, state.range(0) != 0);
    std::vector<int32_t> out(pc::kOplRateHz);
    for (auto _ : state) {
        pc::opl_generate(s, out.data(), uint32_t(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pc::kOplRateHz);
    state.counters["x_real_time"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OplNineChannels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
