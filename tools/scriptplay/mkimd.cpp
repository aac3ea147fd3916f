// mkimd [options] OUT: the test animation of the script player's IMD
// reader (bands moving a column a frame; frame 0 whole, the others by the
// box's two halves from version 3 on).
//   -v N        version 2, 3 or 4 (default 3)
//   -s WxH      box size (default 64x40)
//   -a X,Y      box position (default 0,0)
//   -n N        frames (default 8)
//   -p | -l     frames packed in the frame LZSS (standard, long-match)
//   -c          a palette of 256 colours
//   -t          a frame table (version 4)
//   -k          a coordinate table
//   mkimd -v 4 -s 160x100 -a 80,50 -n 12 -p -c -t FILM.IMD
#include "tools/scriptplay/imd_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tools;

namespace {

int usage() {
    std::fprintf(stderr, "usage: mkimd [-v N] [-s WxH] [-a X,Y] [-n N] [-p|-l] [-c] [-t] [-k] OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int version = 3, w = 64, h = 40, x = 0, y = 0, frames = 8;
    ImdPacking packing = ImdPacking::none;
    bool palette = false, table = false, coords = false;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "-v" && more) version = std::atoi(argv[++i]);
        else if (a == "-s" && more && std::sscanf(argv[++i], "%dx%d", &w, &h) == 2) {}
        else if (a == "-a" && more && std::sscanf(argv[++i], "%d,%d", &x, &y) == 2) {}
        else if (a == "-n" && more) frames = std::atoi(argv[++i]);
        else if (a == "-p") packing = ImdPacking::standard;
        else if (a == "-l") packing = ImdPacking::long_match;
        else if (a == "-c") palette = true;
        else if (a == "-t") table = true;
        else if (a == "-k") coords = true;
        else if (a[0] != '-' && out.empty()) out = a;
        else return usage();
    }
    if (out.empty() || version < 2 || version > 255 || w <= 0 || h <= 0 || w * h > 64000 || frames <= 0 ||
        frames > 1000)
        return usage();
    const ImdSpec s = imd_test_spec(uint8_t(version), int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), frames,
                                    packing, palette, table, coords);
    if (!write_file(out, write_imd(s))) {
        std::fprintf(stderr, "mkimd: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
