// mkdec OUT BACKGROUND SETS OBJECT... [--cut N]: writes a .DEC scene.
// BACKGROUND is the picture's name ("-" for none), SETS the names of sets
// 1, 2, ... separated by commas, an object SET.RECT.DEPTH.X.Y.MODE+...
//   mkdec bay.dec BAY.CMP CRATES.RXY 1.0.0.10.20.1+1.2.9.40.20.1
#include "tools/orv/orv_formats.h"

#include <cstdio>
#include <sstream>

using namespace tools;

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string w;
    while (std::getline(in, w, sep)) out.push_back(w);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.size() < 4) {
        std::fprintf(stderr, "usage: mkdec OUT BACKGROUND|- SETS S.R.D.X.Y.M+... [--cut N]\n");
        return 2;
    }
    std::vector<std::vector<DecPartSpec>> objects;
    for (size_t i = 3; i < words.size(); ++i) {
        std::vector<DecPartSpec> parts;
        for (const auto& p : split(words[i], '+')) {
            int s, r, d, x, y, m;
            if (std::sscanf(p.c_str(), "%d.%d.%d.%d.%d.%d", &s, &r, &d, &x, &y, &m) != 6) {
                std::fprintf(stderr, "mkdec: bad part %s\n", p.c_str());
                return 2;
            }
            parts.push_back({uint8_t(s), uint8_t(r), int8_t(d), int16_t(x), int16_t(y), uint8_t(m)});
        }
        objects.push_back(parts);
    }
    Bytes out = build_dec(words[1] == "-" ? "" : words[1], split(words[2], ','), objects);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkdec: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
