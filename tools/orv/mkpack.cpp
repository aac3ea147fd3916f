// mkpack OUT [--cut N] NAME=FILE...: writes a 256-colour picture pack. A
// NAME ending in ".BIN" takes FILE as raw pixels (a byte each) and packs
// them; any other entry (a palette of 768 bytes) is written as it is.
//   mkpack orv.256 LOGO.BIN=logo.raw SAT1.PAL=sat1.pal
#include "tools/orv/orv_formats.h"

#include <cstdio>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.empty()) {
        std::fprintf(stderr, "usage: mkpack OUT [--cut N] NAME=FILE...\n");
        return 2;
    }
    std::vector<PackEntry> entries;
    for (size_t i = 1; i < words.size(); ++i) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0 || eq > 12) {
            std::fprintf(stderr, "mkpack: bad entry %s (NAME=FILE, a name of 1 to 12 characters)\n",
                         words[i].c_str());
            return 2;
        }
        PackEntry e;
        e.name = words[i].substr(0, eq);
        for (char& c : e.name)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!read_file(words[i].substr(eq + 1), e.data)) {
            std::fprintf(stderr, "mkpack: cannot read %s\n", words[i].c_str() + eq + 1);
            return 1;
        }
        if (e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".BIN") e.data = orv_pack(e.data);
        entries.push_back(e);
    }
    Bytes out = build_pack(entries);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkpack: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
