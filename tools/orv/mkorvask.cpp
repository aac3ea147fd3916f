// mkorvask OUT [--sample] [--no-end] [--cut N] [@LD LINE...]...: writes the
// simulation's set-up questions. Each @LD starts a section of letter L (P,
// G, M or S) and language digit D; the words after it are its lines.
// --sample puts the sample disc's sections first; --no-end leaves out the
// closing "#".
//   mkorvask ALL.ASK @S2 "Sound" "None" "Speaker" "DAC" "AdLib" "Blaster" "Choice ?"
#include "tools/orv/orv_formats.h"

#include <cstdio>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.empty()) {
        std::fprintf(stderr, "usage: mkorvask OUT [--sample] [--no-end] [--cut N] [@LD LINE...]...\n");
        return 2;
    }
    std::vector<SetupSection> sections;
    bool end_mark = true;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--sample") {
            auto s = sample_setup_sections();
            sections.insert(sections.end(), s.begin(), s.end());
        } else if (w == "--no-end") {
            end_mark = false;
        } else if (w.size() == 3 && w[0] == '@' && w[2] >= '0' && w[2] <= '9') {
            sections.push_back({w[1], w[2] - '0', {}});
        } else if (sections.empty()) {
            std::fprintf(stderr, "mkorvask: line %s before any @LD section tag\n", w.c_str());
            return 2;
        } else {
            sections.back().lines.push_back(w);
        }
    }
    Bytes out = build_setup_ask(sections, end_mark);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkorvask: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
