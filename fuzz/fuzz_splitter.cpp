// splitter on a whole archive part: the input is the part's file; members
// go to a scratch directory that is emptied after each input.
#include "chunk/splitter/splitter.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {
struct Scratch {
    fs::path dir;
    std::string part, out;
    Scratch() {
        dir = fs::temp_directory_path() / ("fuzz_splitter." + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        part = (dir / "part").string();
        out = (dir / "out").string();
        // Progress lines are not what is being tested.
        if (!std::freopen("/dev/null", "w", stdout)) return;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static Scratch s;
    std::FILE* f = std::fopen(s.part.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, len, f);
    std::fclose(f);
    splitter_extract(s.part.c_str(), s.out.c_str());
    std::error_code ec;
    fs::remove_all(s.out, ec);
    // Nothing may land beside the output directory.
    for (const auto& e : fs::directory_iterator(s.dir, ec)) {
        if (e.path().filename() != "part") __builtin_trap();
    }
    return 0;
}
