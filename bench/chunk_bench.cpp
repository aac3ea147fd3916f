// Decoding speed of the four stream methods on 64 MB of mixed data, beside
// zlib's inflate of the same bytes in the same run. Streams are read from
// memory in 64 KB requests, as a loader reads them.
#include "chunk/stream.h"

#include "tools/sample_data.h"
#include "tools/stream_writer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>

using namespace tools;

namespace {

constexpr size_t kBytes = 64u << 20;
constexpr uint32_t kRequest = 65536;

const Bytes& plain() {
    static const Bytes data = mixed_data(kBytes, 2024);
    return data;
}

const Bytes& coded(int method) {
    static std::map<int, Bytes> cache;
    auto it = cache.find(method);
    if (it == cache.end()) it = cache.emplace(method, encode_stream(uint8_t(method), plain())).first;
    return it->second;
}

const Bytes& deflated() {
    static const Bytes data = [] {
        uLongf n = compressBound(uLong(plain().size()));
        Bytes out(n);
        compress2(out.data(), &n, plain().data(), uLong(plain().size()), Z_DEFAULT_COMPRESSION);
        out.resize(n);
        return out;
    }();
    return data;
}

void BM_Decode(benchmark::State& state) {
    const int method = int(state.range(0));
    const Bytes& s = coded(method);
    Bytes out(kRequest);
    for (auto _ : state) {
        int n = cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
        size_t total = 0;
        int32_t got;
        while ((got = cs_read(n, out.data(), kRequest)) > 0) total += size_t(got);
        cs_close(n);
        if (total != kBytes) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    state.counters["ratio"] = double(s.size()) / double(kBytes);
}

void BM_Inflate(benchmark::State& state) {
    const Bytes& z = deflated();
    Bytes out(kRequest);
    for (auto _ : state) {
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<Bytef*>(z.data());
        zs.avail_in = uInt(z.size());
        size_t total = 0;
        int r;
        do {
            zs.next_out = out.data();
            zs.avail_out = kRequest;
            r = inflate(&zs, Z_NO_FLUSH);
            total += kRequest - zs.avail_out;
        } while (r == Z_OK);
        inflateEnd(&zs);
        if (total != kBytes) state.SkipWithError("short inflate");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    state.counters["ratio"] = double(z.size()) / double(kBytes);
}

// Keeps each run's speed so that the summary can set them side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) speed_[r.benchmark_name()] = double(it->second) / 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void summary() const {
        auto find = [&](const std::string& prefix) {
            for (const auto& [name, mbs] : speed_)
                if (name.rfind(prefix, 0) == 0) return mbs;
            return 0.0;
        };
        double inflate = find("BM_Inflate");
        static const char* const names[] = {"stored", "run-length", "LZW", "LZHUF"};
        std::printf("\n%-12s %10s %10s %8s\n", "method", "MB/s", "inflate", "ratio");
        for (int m = 0; m < CS_METHODS; ++m) {
            double mbs = find("BM_Decode/" + std::to_string(m));
            std::printf("%-12s %10.1f %10.1f %8.2f\n", names[m], mbs, inflate, inflate > 0 ? mbs / inflate : 0.0);
        }
    }

private:
    std::map<std::string, double> speed_;
};

} // namespace

BENCHMARK(BM_Decode)->DenseRange(0, CS_METHODS - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Build the inputs before any timing starts.
    plain();
    deflated();
    for (int m = 0; m < CS_METHODS; ++m) coded(m);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
