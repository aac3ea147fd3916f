// mkims [-r|-p|-l] PIXELS OUT: a 256-colour picture of the script player from
// a file of raw pixels (a byte each, rows from the top): raw (-r, the
// default), LZSS-packed (-p) or packed in the long-match variant (-l).
// mkims --test WIDTH HEIGHT [-r|-p|-l] OUT [PALETTE]: the test picture of that
// size instead, and its 768-byte palette.
//   mkims -p title.raw 2ITLE.IMS
//   mkims --test 320 200 -l 2ITLE.IMS TITLE.PAL
#include "tools/scriptplay/pic256_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tools;

namespace {

bool form_word(const char* w, Pic256Form* form) {
    if (!std::strcmp(w, "-r")) *form = Pic256Form::raw;
    else if (!std::strcmp(w, "-p")) *form = Pic256Form::packed;
    else if (!std::strcmp(w, "-l")) *form = Pic256Form::long_match;
    else return false;
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: mkims [-r|-p|-l] PIXELS OUT\n       mkims --test WIDTH HEIGHT [-r|-p|-l] OUT [PALETTE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    Pic256Form form = Pic256Form::raw;
    if (!words.empty() && words[0] == "--test") {
        if (words.size() < 4) return usage();
        const int w = std::atoi(words[1].c_str()), h = std::atoi(words[2].c_str());
        size_t i = 3;
        if (form_word(words[i].c_str(), &form)) ++i;
        if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || i >= words.size()) return usage();
        if (!write_file(words[i], write_pic256(pic256_test_pixels(w, h), form))) {
            std::fprintf(stderr, "mkims: cannot write %s\n", words[i].c_str());
            return 1;
        }
        if (i + 1 < words.size() && !write_file(words[i + 1], pic256_test_palette())) {
            std::fprintf(stderr, "mkims: cannot write %s\n", words[i + 1].c_str());
            return 1;
        }
        return 0;
    }
    size_t i = 0;
    if (!words.empty() && form_word(words[0].c_str(), &form)) ++i;
    if (words.size() != i + 2) return usage();
    Bytes pixels;
    if (!read_file(words[i], pixels)) {
        std::fprintf(stderr, "mkims: cannot read %s\n", words[i].c_str());
        return 1;
    }
    if (!write_file(words[i + 1], write_pic256(pixels, form))) {
        std::fprintf(stderr, "mkims: cannot write %s\n", words[i + 1].c_str());
        return 1;
    }
    return 0;
}
