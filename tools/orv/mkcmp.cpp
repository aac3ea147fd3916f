// mkcmp OUT PIXELS [--long] [--cut N]: writes a .CMP picture from raw
// pixels (a byte each, colours 0..15, 320 a row); --long writes every run
// in the long form.
//   mkcmp logo.cmp logo.raw
#include "tools/orv/orv_formats.h"

#include <cstdio>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    bool long_only = false;
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == "--long") {
            long_only = true;
            words.erase(words.begin() + long(i));
            break;
        }
    if (words.size() != 2) {
        std::fprintf(stderr, "usage: mkcmp OUT PIXELS [--long] [--cut N]\n");
        return 2;
    }
    Bytes pixels;
    if (!read_file(words[1], pixels)) {
        std::fprintf(stderr, "mkcmp: cannot read %s\n", words[1].c_str());
        return 1;
    }
    Bytes out = encode_cmp(pixels, long_only);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkcmp: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
