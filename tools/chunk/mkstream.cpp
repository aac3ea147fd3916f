// mkstream METHOD IN OUT: writes IN as a compressed stream (0 stored,
// 1 run-length, 2 LZW, 3 LZHUF) with its 5-byte header.
#include "tools/chunk/stream_writer.h"

#include <cstdio>
#include <cstdlib>

using namespace tools;

int main(int argc, char** argv) {
    if (argc != 4 || argv[1][0] < '0' || argv[1][0] > '3' || argv[1][1]) {
        std::fprintf(stderr, "usage: mkstream METHOD(0-3) IN OUT\n");
        return 2;
    }
    Bytes data;
    if (!read_file(argv[2], data)) {
        std::fprintf(stderr, "mkstream: cannot read %s\n", argv[2]);
        return 1;
    }
    if (!write_file(argv[3], encode_stream(uint8_t(argv[1][0] - '0'), data))) {
        std::fprintf(stderr, "mkstream: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
