// mkltk BASE NAME:WxH@X,Y:FRAMES[:p] ...: an animation library BASE.LTK
// and BASE.ITK of test animations (mkimd's bands, frame 0 whole and the
// others by one rectangle, the box's right half), each named NAME, with
// the test palette; ":p" packs its frames in the frame LZSS.
//   mkltk FILMS CAT:64x40@10,20:6 DOG:32x32@200,100:4:p
#include "tools/scriptplay/ltk_writer.h"

#include <cstdio>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkltk BASE NAME:WxH@X,Y:FRAMES[:p] ...\n");
        return 2;
    }
    std::vector<LtkAnimation> all;
    for (int i = 2; i < argc; ++i) {
        char name[16] = {};
        int w = 0, h = 0, x = 0, y = 0, n = 0;
        char flag = 0;
        const int got = std::sscanf(argv[i], "%15[^:]:%dx%d@%d,%d:%d:%c", name, &w, &h, &x, &y, &n, &flag);
        if (got < 6 || w <= 0 || h <= 0 || w * h > 64000 || n <= 0 || n > 1000) {
            std::fprintf(stderr, "mkltk: bad animation %s\n", argv[i]);
            return 2;
        }
        ImdSpec s = imd_test_spec(3, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), n,
                                  flag == 'p' ? ImdPacking::standard : ImdPacking::none, true, false, false);
        // One rectangle: the right half, frames after the first.
        for (size_t f = 1; f < s.frames.size(); ++f) s.frames[f].erase(s.frames[f].begin());
        s.rects.erase(s.rects.begin());
        all.push_back({name, s});
    }
    const LtkFiles f = write_ltk(all);
    const std::string base = argv[1];
    if (!write_file(base + ".LTK", f.ltk) || !write_file(base + ".ITK", f.itk)) {
        std::fprintf(stderr, "mkltk: cannot write %s\n", base.c_str());
        return 1;
    }
    return 0;
}
