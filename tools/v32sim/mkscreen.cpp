// mkscreen OUT FILE: writes a flight simulator full screen from FILE, a
// 320 x 200 picture of 8-bit colours (64,000 bytes, row by row): "SCR:BIN:"
// with the low nibbles and "SCR:VGA:" with the high ones, run-length
// streams.
//   mkscreen ebr256.scr briefing.raw
#include "tools/v32sim/picture_writer.h"

#include <cstdio>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkscreen OUT FILE\n");
        return 2;
    }
    Bytes pixels;
    if (!read_file(argv[2], pixels)) {
        std::fprintf(stderr, "mkscreen: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string error;
    const Bytes file = screen_file(pixels, ScreenLayers{}, &error);
    if (file.empty()) {
        std::fprintf(stderr, "mkscreen: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!write_file(argv[1], file)) {
        std::fprintf(stderr, "mkscreen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
