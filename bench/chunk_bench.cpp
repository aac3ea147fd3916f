// Decoding speed of the four stream methods beside zlib's inflate of the
// same bytes in the same run, on data that is not easy for zlib: real text
// (this project's own sources), a compiled binary (this benchmark) and
// picture rows (a smooth scene with grain), in pieces of 16 KB taken in
// turn, the same mix for every decoder. Each method is read from memory
// and from a file through the file service set (splitter's way), in 32 KB
// requests as splitter asks; every request is checked byte for byte
// against the plain data. The summary sets the ratios side by side for
// the minimum and the median of the repetitions. The simulation's LZSS
// unpacking of the same bytes (one packed block, the ring the caller's)
// runs beside them.
#include "chunk/splitter/host_services.h"
#include "chunk/stream.h"
#include "orvlib/stk.h"

#include "tools/chunk/stream_writer.h"
#include "tools/orv/orv_formats.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tools;
namespace fs = std::filesystem;

// The simulation library's program hooks (nothing here fails).
int module_entry(int, char**) { return 0; }
void mus_error_hook(int16_t, const char*) {}

namespace {

constexpr size_t kBytes = 24u << 20;
constexpr uint32_t kRequest = 32768;
constexpr size_t kPiece = 16384;

Bytes slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The project's C++ sources, in name order.
Bytes real_text() {
    std::vector<fs::path> files;
    for (const char* dir : {"pc", "chunk", "orvlib", "installer", "tools"}) {
        fs::path d = fs::path(ORV_SOURCE_DIR) / dir;
        if (!fs::is_directory(d)) continue;
        for (const auto& e : fs::recursive_directory_iterator(d)) {
            auto ext = e.path().extension();
            if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    Bytes out;
    for (const auto& f : files) {
        Bytes b = slurp(f);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Rows of 320 palette indices: a smooth scene (sky, hills, a sun) with a
// little grain, as a scanned or rendered picture has.
Bytes picture_rows(size_t size) {
    Bytes out;
    out.reserve(size);
    uint32_t grain = 12345;
    for (uint32_t y = 0; out.size() < size; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            double fx = x / 320.0, fy = (y % 200) / 200.0, frame = double(y / 200);
            double hill = 0.6 + 0.1 * std::sin(fx * 9 + frame) + 0.05 * std::sin(fx * 23);
            double v = fy < hill ? 40 + 60 * fy : 120 + 80 * (fy - hill) + 20 * std::sin(fx * 40 + fy * 30);
            double sun = std::hypot(fx - 0.7, fy - 0.2);
            if (sun < 0.08) v = 230 - 200 * sun;
            grain = grain * 1103515245u + 12345u;
            v += double((grain >> 16) % 7) - 3;
            out.push_back(uint8_t(std::clamp(v, 0.0, 255.0)));
        }
    }
    out.resize(size);
    return out;
}

const Bytes& plain() {
    static const Bytes data = [] {
        Bytes sources[3] = {real_text(), slurp("/proc/self/exe"), picture_rows(4u << 20)};
        Bytes out;
        out.reserve(kBytes);
        size_t at[3] = {0, 0, 0};
        for (int turn = 0; out.size() < kBytes; turn = (turn + 1) % 3) {
            const Bytes& s = sources[turn];
            if (s.size() < kPiece) continue;
            if (at[turn] + kPiece > s.size()) at[turn] = 0;
            size_t n = std::min(kPiece, kBytes - out.size());
            out.insert(out.end(), s.begin() + long(at[turn]), s.begin() + long(at[turn] + n));
            at[turn] += kPiece;
        }
        return out;
    }();
    return data;
}

const Bytes& coded(int method) {
    static std::map<int, Bytes> cache;
    auto it = cache.find(method);
    if (it == cache.end()) it = cache.emplace(method, encode_stream(uint8_t(method), plain())).first;
    return it->second;
}

std::string coded_file(int method) {
    static std::map<int, std::string> cache;
    auto it = cache.find(method);
    if (it != cache.end()) return it->second;
    std::string path = (fs::temp_directory_path() / ("chunk_bench_" + std::to_string(getpid()) + "_" +
                                                     std::to_string(method)))
                           .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(coded(method).data()), std::streamsize(coded(method).size()));
    return cache.emplace(method, path).first->second;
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

// Reads stream n to its end in requests, checking each against the plain
// data; the bytes that came right.
size_t drain(int n, Bytes& out) {
    const Bytes& p = plain();
    size_t total = 0;
    int32_t got;
    while ((got = cs_read(n, out.data(), kRequest)) > 0) {
        if (total + size_t(got) > p.size() || memcmp(out.data(), p.data() + total, size_t(got)) != 0) return 0;
        total += size_t(got);
    }
    return total;
}

void BM_Memory(benchmark::State& state) {
    const int method = int(state.range(0));
    const Bytes& s = coded(method);
    Bytes out(kRequest);
    for (auto _ : state) {
        int n = cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
        size_t total = drain(n, out);
        cs_close(n);
        if (total != kBytes) state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    state.counters["ratio"] = double(s.size()) / double(kBytes);
}

void BM_File(benchmark::State& state) {
    const int method = int(state.range(0));
    const std::string path = coded_file(method);
    const uint32_t length = uint32_t(coded(method).size());
    Bytes out(kRequest);
    for (auto _ : state) {
        FileHandle h = file_services->fopen(path.c_str(), "rb");
        int n = h ? cs_open(0, h, "r", length) : -1;
        size_t total = n >= 0 ? drain(n, out) : 0;
        if (n >= 0) cs_close(n);
        if (h) file_services->fclose(h);
        if (total != kBytes) state.SkipWithError("wrong decode");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

const Bytes& lzss_packed() {
    static const Bytes data = orv_pack(plain());
    return data;
}

void BM_LzssUnpack(benchmark::State& state) {
    const Bytes& p = lzss_packed();
    Bytes out(kBytes), ring(LZSS_RING_ALLOC);
    for (auto _ : state) {
        int32_t n = lzss_unpack(p.data(), uint32_t(p.size()), out.data(), ring.data());
        if (n != int32_t(kBytes)) state.SkipWithError("short unpack");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != plain()) state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    state.counters["ratio"] = double(p.size()) / double(kBytes);
}

void BM_Inflate(benchmark::State& state) {
    const Bytes& z = deflated();
    const Bytes& p = plain();
    Bytes out(kRequest);
    for (auto _ : state) {
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<Bytef*>(z.data());
        zs.avail_in = uInt(z.size());
        size_t total = 0;
        int r;
        bool right = true;
        do {
            zs.next_out = out.data();
            zs.avail_out = kRequest;
            r = inflate(&zs, Z_NO_FLUSH);
            size_t got = kRequest - zs.avail_out;
            if (total + got > p.size() || memcmp(out.data(), p.data() + total, got) != 0) right = false;
            total += got;
        } while (r == Z_OK && right);
        inflateEnd(&zs);
        if (!right || total != kBytes) state.SkipWithError("wrong inflate");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    state.counters["ratio"] = double(z.size()) / double(kBytes);
}

// Keeps each repetition's time so that the summary can set them side by
// side.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)]
                    .push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // The minimum (which == 0) or the median (which == 1) of the times, in ms.
    double pick(const std::string& name, int which) const {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) return 0;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        return which == 0 ? t.front() : t[t.size() / 2];
    }
    void summary() const {
        static const char* const names[] = {"stored", "run-length", "LZW", "LZHUF"};
        const double zratio = double(deflated().size()) / double(kBytes);
        for (int which = 0; which < 2; ++which) {
            const double inflate = pick("BM_Inflate", which);
            printf("\n%s of the repetitions (inflate %.0f MB/s, deflated to %.2f):\n",
                   which == 0 ? "minimum" : "median", inflate > 0 ? double(kBytes) / inflate / 1e3 : 0.0, zratio);
            printf("%-11s %7s %9s %9s %12s %10s %12s\n", "method", "coded", "memory", "file",
                   "memory/infl", "file/infl", "file/memory");
            for (int m = 0; m < CS_METHODS; ++m) {
                std::string a = "/" + std::to_string(m);
                double mem = pick("BM_Memory" + a, which), file = pick("BM_File" + a, which);
                auto mbs = [](double ms) { return ms > 0 ? double(kBytes) / ms / 1e3 : 0.0; };
                auto ratio = [](double base, double t) { return t > 0 ? base / t : 0.0; };
                printf("%-11s %7.2f %9.0f %9.0f %12.2f %10.2f %12.2f\n", names[m],
                       double(coded(m).size()) / double(kBytes), mbs(mem), mbs(file), ratio(inflate, mem),
                       ratio(inflate, file), ratio(mem, file));
            }
            const double lzss = pick("BM_LzssUnpack", which);
            printf("%-11s %7.2f %9.0f %9s %12.2f\n", "LZSS", double(lzss_packed().size()) / double(kBytes),
                   lzss > 0 ? double(kBytes) / lzss / 1e3 : 0.0, "-", lzss > 0 ? inflate / lzss : 0.0);
        }
        printf("(MB/s of plain bytes; a ratio over 1 is faster than what it is set beside)\n");
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

} // namespace

BENCHMARK(BM_Memory)->DenseRange(0, CS_METHODS - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_File)->DenseRange(0, CS_METHODS - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LzssUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Three repetitions unless asked otherwise: the machine is noisy.
    std::vector<char*> args(argv, argv + argc);
    bool reps = false;
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--benchmark_repetitions", 23) == 0) reps = true;
    static char three[] = "--benchmark_repetitions=3";
    if (!reps) args.push_back(three);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    // The streams reach their files, and take their memory, through
    // splitter's service layer.
    file_services_bind(&cw_service_set);
    // Build the inputs before any timing starts.
    plain();
    deflated();
    for (int m = 0; m < CS_METHODS; ++m) coded_file(m);
    lzss_packed();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    for (int m = 0; m < CS_METHODS; ++m) fs::remove(coded_file(m));
    benchmark::Shutdown();
    return 0;
}
