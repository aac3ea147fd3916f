// mklink FILE PROGRAM: writes a link file (a DOS executable of our drives)
// at FILE that starts the host program PROGRAM when a DOS program execs it.
//   mklink disc/GO.EXE go
#include "tools/machine/link_file.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3 || strcmp(argv[1], "--help") == 0) {
        fprintf(stderr, "usage: mklink FILE PROGRAM\n"
                        "  writes at FILE a link to the host program PROGRAM (a bare name,\n"
                        "  found in the folder PC_BIN_DIR names when a DOS program execs FILE)\n");
        return 2;
    }
    std::string error;
    if (!tools::write_link_file(argv[1], argv[2], &error)) {
        fprintf(stderr, "mklink: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
