// mkworld OUT: writes a world file placing the test terrain of mkterrain
// (20-byte records: shape, attitude, position).
//   mkworld w3.wld
#include "tools/v32sim/terrain_writer.h"

#include <cstdio>

using namespace tools;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkworld OUT\n");
        return 2;
    }
    if (!write_file(argv[1], world_file(test_world()))) {
        std::fprintf(stderr, "mkworld: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
