// mkstk OUT [-p|-l|-s|-w] NAME=FILE...: writes an STK archive (names upper-cased); members after
// -p are LZSS-packed, after -l packed with the long-match marker, after -w
// packed over a ring of blanks throughout (the simulation's archives), after
// -s stored as they are (the default). --start N and --longest N set the
// packer's first ring position and longest match; --cut N writes only the
// first N bytes of the archive.
//   mkstk intro.stk INTRO.TOT=intro.tot -p JEULET1.LET=jeulet1.let
//   mkstk disk.stk -w LOGO.LET=logo.let --cut 100
#include "tools/scriptplay/stk_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkstk OUT [-p|-l|-s] NAME=FILE...\n");
        return 2;
    }
    bool packed = false, long_match = false;
    LzssOptions lzss;
    std::vector<StkMember> members;
    std::vector<std::string> words(argv + 2, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    for (size_t i = 0; i < words.size(); ++i) {
        const char* w = words[i].c_str();
        if (!std::strcmp(w, "-p") || !std::strcmp(w, "-l") || !std::strcmp(w, "-s") || !std::strcmp(w, "-w")) {
            packed = w[1] != 's';
            long_match = w[1] == 'l';
            lzss.preset = w[1] == 'w' ? LzssPreset::whole_ring : LzssPreset::below_start;
            continue;
        }
        if ((!std::strcmp(w, "--start") || !std::strcmp(w, "--longest")) && i + 1 < words.size()) {
            (w[2] == 's' ? lzss.start : lzss.longest) = std::atoi(words[++i].c_str());
            continue;
        }
        std::string item = words[i];
        size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0 || eq > 12) {
            std::fprintf(stderr, "mkstk: bad member %s (NAME=FILE, a name of 1 to 12 characters)\n", w);
            return 2;
        }
        StkMember m;
        // Entries hold upper-case names: lookups compare with an upper-cased one.
        m.name = item.substr(0, eq);
        for (char& c : m.name)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        m.packed = packed;
        m.long_match = long_match;
        m.lzss = lzss;
        if (!read_file(item.substr(eq + 1), m.data)) {
            std::fprintf(stderr, "mkstk: cannot read %s\n", item.c_str() + eq + 1);
            return 1;
        }
        members.push_back(m);
    }
    Bytes out = build_stk(members);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(argv[1], out)) {
        std::fprintf(stderr, "mkstk: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
