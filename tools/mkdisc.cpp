// mkdisc FOLDER [LETTER]: writes the installer's disc layout into FOLDER and
// prints the PC_ATTRIB word that marks its hidden and system files when the
// disc is drive LETTER (D by default).
//   mkdisc disc D && pcrun --drive D=disc,ro --env ... --cwd D:\ INSTALL.EXE
#include "tools/disc_layout.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || strcmp(argv[1], "--help") == 0 ||
        (argc == 3 && (strlen(argv[2]) != 1 || !isalpha(uint8_t(argv[2][0]))))) {
        fprintf(stderr, "usage: mkdisc FOLDER [LETTER]\n"
                        "  writes the installer's disc into FOLDER (links to the host programs\n"
                        "  installer and demo_stand_in) and prints the PC_ATTRIB word of its\n"
                        "  hidden and system files for the disc as drive LETTER (default D)\n");
        return 2;
    }
    char letter = argc == 3 ? char(toupper(uint8_t(argv[2][0]))) : 'D';
    std::string attrib, error;
    if (!tools::write_disc_layout(argv[1], letter, "installer", "demo_stand_in", &attrib, &error)) {
        fprintf(stderr, "mkdisc: %s\n", error.c_str());
        return 1;
    }
    printf("PC_ATTRIB=%s\n", attrib.c_str());
    return 0;
}
