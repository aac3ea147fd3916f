// One frame from the adapter's registers (render_now with its hash) in the
// main modes, beside a memcpy of the 64,000 bytes of a mode 13h screen in
// the same run. The summary gives, for the minimum and the median of the
// repetitions, the mode 13h frame in memcpys and the other frames in mode
// 13h frames.
#include "pc/bios/vga_bios.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/render.h"
#include "pc/video/vga.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each frame benchmark boots a new machine, sets a video mode, fills video memory with a pattern,
// then times render_now into this one shared frame. The reporter collects the repetitions' times
// as the library hands them over, and main prints the ratios once the runs are over. The ratios
// depend on the memcpy and mode 13h runs having succeeded, since those are the bases.
std::unique_ptr<pc::FrameBuffer> frame = std::make_unique<pc::FrameBuffer>();

// Shuts down whatever machine the previous run left, so no mode or memory contents carry over. The
// library may call a benchmark function several times, and each call comes through here, outside
// the timed loop.
bool boot() {
    pc::shutdown();
    pc::BootOptions o;
    o.watchdog_ms = 0;
    o.program = "render_bench";
    std::string error;
    if (!pc::boot(o, &error)) {
        fprintf(stderr, "render_bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

void BM_Memcpy64000(benchmark::State& state) {
    std::vector<uint8_t> a(64000), b(64000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i * 7);
    for (auto _ : state) {
        // This and the clobber below keep the optimiser from dropping a copy whose result nobody
        // reads.
        benchmark::DoNotOptimize(a.data());
        memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}

void BM_Mode13hFrame(benchmark::State& state) {
    if (!boot() || !pc::video_set_mode(0x13)) return state.SkipWithError("no mode 13h");
    // The i / 320 term adds the row number, so rows differ by more than the multiplier's step:
    // pixel 0 of row 1 is 320 * 13 + 1 = 4161, stored as 65.
    for (uint32_t i = 0; i < 64000; ++i) pc::pokeb(0xA0000 + i, uint8_t(i * 13 + i / 320));
    for (auto _ : state) {
        pc::render_now(*frame);
        benchmark::DoNotOptimize(frame->h.hash);
    }
    // The size is known only after a render. A run marked with an error is left out of the
    // summary's times.
    if (frame->h.width != 320 || frame->h.height != 200) state.SkipWithError("not 320 x 200");
}

void BM_TextFrame(benchmark::State& state) {
    if (!boot() || !pc::video_set_mode(0x03)) return state.SkipWithError("no mode 3");
    // 80 x 25 cells, the character at the even address and its attribute at the odd one.
    // Attributes run from 0x1F to 0x25, so bit 7 stays clear.
    for (uint32_t i = 0; i < 2000; ++i) {
        pc::pokeb(0xB8000 + i * 2, uint8_t(32 + i % 200));
        pc::pokeb(0xB8000 + i * 2 + 1, uint8_t(0x1F + i % 7));
    }
    for (auto _ : state) {
        pc::render_now(*frame);
        benchmark::DoNotOptimize(frame->h.hash);
    }
    if (frame->h.width != 720 || frame->h.height != 400) state.SkipWithError("not 720 x 400");
}

void BM_PlanarFrame(benchmark::State& state) {
    if (!boot() || !pc::video_set_mode(0x12)) return state.SkipWithError("no mode 12h");
    // 640 x 480 at eight pixels a byte is 38,400 bytes a plane. The multiplier differs by plane:
    // byte 10 gets 30, 40, 50 and 60.
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < 38400; ++i) pc::vga_plane_write(p, i, uint8_t(i * (p + 3)));
    for (auto _ : state) {
        pc::render_now(*frame);
        benchmark::DoNotOptimize(frame->h.hash);
    }
    if (frame->h.width != 640 || frame->h.height != 480) state.SkipWithError("not 640 x 480");
}

// Keeps each repetition's time so that the summary can set them side by
// side.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions the library also reports aggregates such as the mean; only real, error-free
    // runs are kept, or pick would sort averages in among them.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // The minimum (which == 0) or the median (which == 1) of a benchmark's times.
    double pick(const std::string& name, int which) const {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return 0;
        // Sorts a copy, leaving the stored order alone. With an even count the median is the upper
        // middle: of four times, t[2].
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        return which == 0 ? t.front() : t[t.size() / 2];
    }
    void summary() const {
        struct Row {
            const char* what;
            const char* name;
            const char* base;
            double asked;
        };
        static const Row rows[] = {
            {"mode 13h frame / memcpy 64000", "BM_Mode13hFrame", "BM_Memcpy64000", 30},
            {"text frame / mode 13h frame", "BM_TextFrame", "BM_Mode13hFrame", 4},
            {"mode 12h frame / mode 13h frame", "BM_PlanarFrame", "BM_Mode13hFrame", 0},
        };
        printf("\n%-34s %10s %10s %8s\n", "ratio", "minimum", "median", "asked");
        for (const Row& r : rows) {
            double v[2];
            for (int w = 0; w < 2; ++w) {
                // Minimum is divided by minimum and median by median. A base without times gives
                // 0, which prints as 0.0 instead of dividing by zero.
                double b = pick(r.base, w);
                v[w] = b > 0 ? pick(r.name, w) / b : 0;
            }
            char asked[16] = "-";
            if (r.asked > 0) snprintf(asked, sizeof asked, "<= %.0f", r.asked);
            printf("%-34s %10.1f %10.1f %8s\n", r.what, v[0], v[1], asked);
        }
        // The benchmarks keep the default nanosecond unit, so 1e3 turns the times into
        // microseconds; setting another Unit would break this.
        printf("%-34s %10.1f %10.1f\n", "mode 13h frame, us", pick("BM_Mode13hFrame", 0) / 1e3,
               pick("BM_Mode13hFrame", 1) / 1e3);
        printf("%-34s %10.1f %10.1f\n", "text frame, us", pick("BM_TextFrame", 0) / 1e3,
               pick("BM_TextFrame", 1) / 1e3);
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

} // namespace

// The summary looks times up by these function names, so a renamed benchmark needs its row changed
// too.
BENCHMARK(BM_Memcpy64000);
BENCHMARK(BM_Mode13hFrame);
BENCHMARK(BM_TextFrame);
BENCHMARK(BM_PlanarFrame);

int main(int argc, char** argv) {
    // Three repetitions unless asked otherwise: the machine is noisy.
    std::vector<char*> args(argv, argv + argc);
    bool reps = false;
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--benchmark_repetitions", 23) == 0) reps = true;
    // A writable array, because argv entries are char* and not const.
    static char three[] = "--benchmark_repetitions=3";
    if (!reps) args.push_back(three);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    // The last frame benchmark leaves its machine running.
    pc::shutdown();
    benchmark::Shutdown();
    return 0;
}
