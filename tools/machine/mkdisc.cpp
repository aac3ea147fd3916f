// mkdisc FOLDER: writes the whole sample disc into FOLDER (missing or
// empty): the installer and its titles, the script player's
// demonstration in the demonstrations' folders, the marks of the hidden
// and system files, READ.ME.
//   mkdisc disc && pcrun --drive D=disc,ro --drive C=hd --cwd 'D:\' INSTALL.EXE
#include "tools/machine/sample_disc.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || strcmp(argv[1], "--help") == 0) {
        fprintf(stderr, "usage: mkdisc FOLDER\n"
                        "  writes the sample disc into FOLDER (missing or empty): INSTALL.EXE,\n"
                        "  a link to the host program installer, its titles' folders, the\n"
                        "  demonstrations' installers (links to scriptplay, with its\n"
                        "  demonstration and setup_stand_in beside them), the marks file\n"
                        "  .pcattrib and READ.ME\n");
        return 2;
    }
    std::string error;
    if (!tools::write_sample_disc(argv[1], &error)) {
        fprintf(stderr, "mkdisc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
