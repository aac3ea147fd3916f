// mkstk OUT [-p|-l|-s] NAME=FILE...: writes an STK archive (names upper-cased); members after
// -p are LZSS-packed, after -l packed with the long-match marker, after -s
// stored as they are (the default).
//   mkstk intro.stk INTRO.TOT=intro.tot -p JEULET1.LET=jeulet1.let
#include "tools/stk_writer.h"

#include <cstdio>
#include <cstring>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkstk OUT [-p|-l|-s] NAME=FILE...\n");
        return 2;
    }
    bool packed = false, long_match = false;
    std::vector<StkMember> members;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-p") || !std::strcmp(argv[i], "-l") || !std::strcmp(argv[i], "-s")) {
            packed = argv[i][1] != 's';
            long_match = argv[i][1] == 'l';
            continue;
        }
        std::string item = argv[i];
        size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0 || eq > 12) {
            std::fprintf(stderr, "mkstk: bad member %s (NAME=FILE, a name of 1 to 12 characters)\n", argv[i]);
            return 2;
        }
        StkMember m;
        // Entries hold upper-case names: lookups compare with an upper-cased one.
        m.name = item.substr(0, eq);
        for (char& c : m.name)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        m.packed = packed;
        m.long_match = long_match;
        if (!read_file(item.substr(eq + 1), m.data)) {
            std::fprintf(stderr, "mkstk: cannot read %s\n", item.c_str() + eq + 1);
            return 1;
        }
        members.push_back(m);
    }
    if (!write_file(argv[1], build_stk(members))) {
        std::fprintf(stderr, "mkstk: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
