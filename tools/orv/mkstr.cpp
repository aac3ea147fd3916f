// mkstr OUT [--no-end] [--cut N] KIND:NAME[:NUMBER]=FILE...: writes a text
// resource (.STR) of the sections in the order given, each body the lines
// of FILE; KIND is TEXT, GRAPH or DATA. --no-end leaves out the final ^Z.
//   mkstr zedoderi.str TEXT:STATUS=status.txt TEXT:MSG_:3=msg.txt DATA:SATEL=satel.txt
#include "tools/orv/str_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tools;

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    bool end_mark = true;
    // The flag may stand anywhere, even before OUT, so it is removed before words[0] is used. Only
    // the first one is taken out.
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == "--no-end") {
            end_mark = false;
            words.erase(words.begin() + long(i));
            break;
        }
    if (words.empty()) {
        std::fprintf(stderr, "usage: mkstr OUT [--no-end] [--cut N] KIND:NAME[:NUMBER]=FILE...\n");
        return 2;
    }
    std::vector<StrSection> sections;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        // The first "=" ends the section's description, so FILE may itself hold "=" or ":". A
        // first colon behind the "=" belongs to the file name and means that the kind is missing.
        const size_t eq = w.find('='), colon = w.find(':');
        if (eq == std::string::npos || colon == std::string::npos || colon > eq) {
            std::fprintf(stderr, "mkstr: bad section %s (KIND:NAME[:NUMBER]=FILE)\n", w.c_str());
            return 2;
        }
        const std::string kind = w.substr(0, colon);
        int k = kind == "TEXT" ? 0 : kind == "GRAPH" ? 1 : kind == "DATA" ? 2 : -1;
        if (k < 0) {
            std::fprintf(stderr, "mkstr: the kind is TEXT, GRAPH or DATA, not %s\n", kind.c_str());
            return 2;
        }
        // For TEXT:MSG_:3=msg.txt the colon is at 4 and the "=" at 11, which leaves the six
        // characters "MSG_:3".
        std::string name = w.substr(colon + 1, eq - colon - 1);
        int number = -1;
        // The last colon divides name from number: "MSG_:3" gives the name MSG_ and 3. Without one
        // the number stays -1. It must be read before the erase cuts it off, and atoi gives 0 for
        // text without digits.
        const size_t second = name.rfind(':');
        if (second != std::string::npos) {
            number = std::atoi(name.c_str() + second + 1);
            name.erase(second);
        }
        Bytes body;
        const std::string file = w.substr(eq + 1);
        // The files are all read before OUT is written, so one that is missing leaves no partial
        // output. It ends with 1, while a bad command line ends with 2.
        if (!read_file(file, body)) {
            std::fprintf(stderr, "mkstr: cannot read %s\n", file.c_str());
            return 1;
        }
        sections.push_back(str_section(k, name, number, std::string(body.begin(), body.end())));
    }
    Bytes out = str_file(sections, end_mark);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkstr: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
