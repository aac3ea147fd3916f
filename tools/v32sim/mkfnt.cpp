// mkfnt OUT PICTURE [METHOD]: writes a flight simulator font from a text
// picture of its glyphs (the format is at the top of font_writer.h;
// METHOD of a proportional font's stream: 0 stored, 1 run-length, 2 LZW).
// mkfnt --picture NAME prints the picture of a start-up font.
//   mkfnt 6x6.fnt 6x6.txt
//   mkfnt --picture text.fnt > text.txt
#include "tools/v32sim/font_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--picture") {
        const std::string p = start_up_font_picture(argv[2]);
        if (p.empty()) {
            std::fprintf(stderr, "mkfnt: %s is no start-up font\n", argv[2]);
            return 2;
        }
        std::fputs(p.c_str(), stdout);
        return 0;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: mkfnt OUT PICTURE [METHOD] | mkfnt --picture NAME\n");
        return 2;
    }
    const long method = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    if (method < 0 || method > 2) {
        std::fprintf(stderr, "mkfnt: METHOD is 0, 1 or 2\n");
        return 2;
    }
    Bytes text;
    if (!read_file(argv[2], text)) {
        std::fprintf(stderr, "mkfnt: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string error;
    Bytes font = font_file_from_picture(std::string(text.begin(), text.end()), &error, uint8_t(method));
    if (font.empty()) {
        std::fprintf(stderr, "mkfnt: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!write_file(argv[1], font)) {
        std::fprintf(stderr, "mkfnt: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
