// mkccc OUT PIXELS [--cut N]: writes the loading bay's background from raw
// pixels (a byte each, 320 a row, 200 rows); --cut N keeps the first N bytes.
//   mkccc BACKFI.CCC backfi.raw
#include "tools/orv/orv_formats.h"

#include <cstdio>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.size() != 2) {
        std::fprintf(stderr, "usage: mkccc OUT PIXELS [--cut N]\n");
        return 2;
    }
    Bytes pixels;
    if (!read_file(words[1], pixels)) {
        std::fprintf(stderr, "mkccc: cannot read %s\n", words[1].c_str());
        return 1;
    }
    if (pixels.size() != 320 * 200) {
        std::fprintf(stderr, "mkccc: %s holds %zu bytes, not 64000\n", words[1].c_str(), pixels.size());
        return 1;
    }
    Bytes out = build_ccc(pixels);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkccc: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
