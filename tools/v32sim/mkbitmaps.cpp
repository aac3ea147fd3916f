// mkbitmaps OUT [--rle|--scl] W:H:FILE ...: writes a flight simulator
// bitmap set, each FILE a W x H picture of 8-bit colours (W x H bytes, row
// by row), in the order given: "BMP:INF:", "BMP:BIN:", "BMP:VGA:" when a
// colour passes 15, then the marker "RLE:" (pack the set after loading)
// or "SCL:" (every bitmap marked for scaling) when asked; LZW streams.
//   mkbitmaps ev.bmp 16:8:exit.raw 8:8:corner.raw
//   mkbitmaps esntl256.BMP --rle 12:12:knob.raw
#include "tools/v32sim/picture_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tools;

namespace {

bool size_word(const std::string& s, uint16_t* v) {
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const long n = std::strtol(s.c_str(), nullptr, 10);
    if (n > 0xFFFF) return false;
    *v = uint16_t(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkbitmaps OUT [--rle|--scl] W:H:FILE ...\n");
        return 2;
    }
    BitmapSetOptions options;
    std::vector<BitmapPicture> bitmaps;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rle" || a == "--scl") {
            if (options.marker != BitmapMarker::None) {
                std::fprintf(stderr, "mkbitmaps: one marker, --rle or --scl\n");
                return 2;
            }
            options.marker = a == "--rle" ? BitmapMarker::Rle : BitmapMarker::Scl;
            continue;
        }
        const size_t c1 = a.find(':'), c2 = c1 == std::string::npos ? c1 : a.find(':', c1 + 1);
        BitmapPicture b;
        if (c2 == std::string::npos || !size_word(a.substr(0, c1), &b.width) ||
            !size_word(a.substr(c1 + 1, c2 - c1 - 1), &b.height) || c2 + 1 == a.size()) {
            std::fprintf(stderr, "mkbitmaps: %s is not W:H:FILE\n", a.c_str());
            return 2;
        }
        const std::string file = a.substr(c2 + 1);
        if (!read_file(file, b.pixels)) {
            std::fprintf(stderr, "mkbitmaps: cannot read %s\n", file.c_str());
            return 1;
        }
        bitmaps.push_back(b);
    }
    std::string error;
    const Bytes set = bitmap_set_file(bitmaps, options, &error);
    if (set.empty()) {
        std::fprintf(stderr, "mkbitmaps: %s\n", error.c_str());
        return 1;
    }
    if (!write_file(argv[1], set)) {
        std::fprintf(stderr, "mkbitmaps: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
