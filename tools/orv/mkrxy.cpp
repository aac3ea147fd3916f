// mkrxy OUT [--cut N] X1,X2,Y1,Y2...: writes a .RXY rectangle list (x1 of
// -1 marks an empty place).
//   mkrxy stat1.rxy 0,15,0,9 16,31,0,39 -1,0,0,90
#include "tools/orv/orv_formats.h"

#include <cstdio>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    // The option has to leave the list before anything is counted, because words[0] is then read
    // as OUT and each word after it as a rectangle.
    const bool cutting = take_cut(words, &cut);
    if (words.empty()) {
        std::fprintf(stderr, "usage: mkrxy OUT [--cut N] X1,X2,Y1,Y2...\n");
        return 2;
    }
    std::vector<RxyEntry> rects;
    for (size_t i = 1; i < words.size(); ++i) {
        int v[4];
        // Four conversions are required: -1,0,0,90 gives v = {-1, 0, 0, 90}, so an empty place
        // still needs its other three numbers. Text behind the fourth number is not looked at.
        if (std::sscanf(words[i].c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4) {
            std::fprintf(stderr, "mkrxy: bad rectangle %s (X1,X2,Y1,Y2)\n", words[i].c_str());
            return 2;
        }
        rects.push_back({int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3])});
    }
    Bytes out = build_rxy(rects);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkrxy: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
