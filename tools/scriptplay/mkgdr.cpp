// mkgdr FOLDER: writes LVGA.GDR, LEGA.GDR, LCGA.GDR, L360.GDR and
// LVESA.GDR, the script player's video drivers, into FOLDER.
#include "tools/scriptplay/gdr_writer.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkgdr FOLDER\n");
        return 2;
    }
    if (!tools::write_gdr_files(argv[1])) {
        std::fprintf(stderr, "mkgdr: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
