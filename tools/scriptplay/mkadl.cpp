// mkadl OUT [TEXT]: writes an .ADL song from its text (the file TEXT, or
// standard input; the format is at the top of adl_writer.h). mkadl OUT
// --sample writes the song of the tests and the sample disc.
#include "tools/scriptplay/adl_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkadl OUT [TEXT | --sample]\n");
        return 2;
    }
    Bytes song;
    if (argc == 3 && !std::strcmp(argv[2], "--sample")) {
        song = sample_adl_song();
    } else {
        std::stringstream text;
        if (argc == 3) {
            std::ifstream in(argv[2]);
            if (!in) {
                std::fprintf(stderr, "mkadl: cannot read %s\n", argv[2]);
                return 1;
            }
            text << in.rdbuf();
        } else {
            text << std::cin.rdbuf();
        }
        AdlSongText parsed;
        std::string error;
        if (!parse_adl(text.str(), &parsed, &error)) {
            std::fprintf(stderr, "mkadl: %s\n", error.c_str());
            return 2;
        }
        song = build_adl(parsed);
    }
    if (!write_file(argv[1], song)) {
        std::fprintf(stderr, "mkadl: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
