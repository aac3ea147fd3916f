// mkcnd OUT WIDTH HEIGHT FRAMES [--cut N]: writes a .CND delta film of the
// sample pattern (a ball over moving stripes) with its palette.
//   mkcnd shuttle.cnd 100 50 120
#include "tools/orv/orv_formats.h"

#include <cstdio>
#include <cstdlib>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.size() != 4) {
        std::fprintf(stderr, "usage: mkcnd OUT WIDTH HEIGHT FRAMES [--cut N]\n");
        return 2;
    }
    const long w = std::strtol(words[1].c_str(), nullptr, 10), h = std::strtol(words[2].c_str(), nullptr, 10);
    const long n = std::strtol(words[3].c_str(), nullptr, 10);
    if (w < 1 || h < 1 || w * h >= 32768 || n < 1 || n > 65535) {
        std::fprintf(stderr, "mkcnd: WIDTH x HEIGHT below 32768, FRAMES 1..65535\n");
        return 2;
    }
    Bytes out = build_cnd(uint16_t(w), uint16_t(h), sample_film_palette(),
                          sample_film_frames(uint16_t(w), uint16_t(h), uint16_t(n)));
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkcnd: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
