// mkaa: AA.DAT, the anti-aircraft sites' table.
//   mkaa OUT   our table (tools/v32sim/aa_writer.cpp gives the values)
#include "tools/v32sim/aa_writer.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mkaa OUT\n");
        return 2;
    }
    if (!tools::write_file(argv[1], tools::aa_file(tools::our_aa()))) {
        std::fprintf(stderr, "mkaa: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
