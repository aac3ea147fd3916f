// mkpalette OUT TAG FILE: writes a flight simulator palette file, one chunk
// "PAL:<TAG>:" in our driver's layout: FILE holds 3 to 768 bytes of 6-bit
// red, green, blue (three a colour), or for TAG AMG the 64 bytes of 32
// little-endian words of 12-bit RGB.
//   mkpalette eBR256.PAL VGA br.rgb
//   mkpalette eBR256.PAL AMG br.amg
#include "tools/v32sim/picture_writer.h"

#include <cstdio>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkpalette OUT TAG FILE\n");
        return 2;
    }
    Bytes data;
    if (!read_file(argv[3], data)) {
        std::fprintf(stderr, "mkpalette: cannot read %s\n", argv[3]);
        return 1;
    }
    std::string error;
    const Bytes file = palette_file(argv[2], data, &error);
    if (file.empty()) {
        std::fprintf(stderr, "mkpalette: %s\n", error.c_str());
        return 1;
    }
    if (!write_file(argv[1], file)) {
        std::fprintf(stderr, "mkpalette: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
