// mkpim OUT [--distinct] [--level N] [--size N] [WORD...]: writes a state
// file PIM.PIM (or a saved game): a new game at level code N (0 by
// default), or with --distinct every field a value of its own; then each
// WORD sets a field (NAME=V, NAME[I]=V, orbit_objects[I].PART=V,
// date_text=TEXT); --size cuts the file or lengthens it with zeros.
// mkpim --show FILE prints the blocks of a file.
//   mkpim PIM.PIM capital=5000 hold_count=1 hold_items[0]=514 --size 1975
#include "tools/orv/pim_builder.h"

#include <cstdio>
#include <cstdlib>

using namespace tools;

namespace {

int usage() {
    std::fprintf(stderr, "usage: mkpim OUT [--distinct] [--level N] [--size N] [NAME[I]=VALUE...]\n"
                         "       mkpim --show FILE\n");
    return 2;
}

bool number(const char* s, long* v) {
    char* end = nullptr;
    *v = std::strtol(s, &end, 0);
    return *s && !*end;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 2 && words[0] == "--show") {
        Bytes file;
        if (!read_file(words[1], file)) {
            std::fprintf(stderr, "mkpim: cannot read %s\n", words[1].c_str());
            return 1;
        }
        std::fputs(pim_show(file).c_str(), stdout);
        return 0;
    }
    if (words.empty() || words[0].rfind("--", 0) == 0) return usage();
    long level = 0, size = long(kPimSize);
    bool distinct = false, level_given = false;
    std::vector<std::string> sets;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--distinct") {
            distinct = true;
        } else if (w == "--level" || w == "--size") {
            long v = 0;
            if (i + 1 >= words.size() || !number(words[i + 1].c_str(), &v) || v < 0 || v > 0xFFFF) return usage();
            (w == "--level" ? level : size) = v;
            level_given = level_given || w == "--level";
            ++i;
        } else {
            sets.push_back(w);
        }
    }
    PimImage image = distinct ? pim_distinct() : pim_new_game(int16_t(level));
    if (distinct && level_given) image.set("level", 0, level);
    for (const std::string& w : sets) {
        std::string error;
        if (!pim_assign(image, w, &error)) {
            std::fprintf(stderr, "mkpim: %s\n", error.c_str());
            return 2;
        }
    }
    if (!write_file(words[0], image.sized(size_t(size)))) {
        std::fprintf(stderr, "mkpim: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
