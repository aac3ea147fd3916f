// mklet OUT WIDTH HEIGHT FIRST LAST GLYPHS [--cut N]: writes a .LET font
// whose glyphs are the bytes of the file GLYPHS, first character first.
//   mklet minifnt.let 8 8 32 127 glyphs.bin
#include "tools/orv/orv_formats.h"

#include <cstdio>
#include <cstdlib>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.size() != 6) {
        std::fprintf(stderr, "usage: mklet OUT WIDTH HEIGHT FIRST LAST GLYPHS [--cut N]\n");
        return 2;
    }
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = std::atoi(words[size_t(i) + 1].c_str());
    if (v[0] < 1 || v[0] > 16 || v[1] < 0 || v[1] > 255 || v[2] < 0 || v[3] > 255 || v[3] < v[2]) {
        std::fprintf(stderr, "mklet: width 1..16, height 0..255, 0 <= FIRST <= LAST <= 255\n");
        return 2;
    }
    Bytes glyphs;
    if (!read_file(words[5], glyphs)) {
        std::fprintf(stderr, "mklet: cannot read %s\n", words[5].c_str());
        return 1;
    }
    Bytes out = build_let(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]), glyphs);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mklet: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
