// mkell OUT [--ellipse K CX CY RX RY]... [--table K FILE]... [--cut N]:
// writes ELL.DAT, the five orbits of 400 points of the orbit screen. Each
// orbit is the sample disc's ellipse unless an --ellipse (centre and radii
// in map pixels) or a --table (a text file of 400 lines "x y") gives it;
// --cut N writes only the first N bytes, as a damaged disc would hold.
//   mkell ELL.DAT --ellipse 4 160 82 150 75 --cut 15999
#include "tools/orv/ell_writer.h"
#include "tools/orv/orv_formats.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace tools;

namespace {

int usage() {
    std::fprintf(stderr, "usage: mkell OUT [--ellipse K CX CY RX RY]... [--table K FILE]... [--cut N]\n");
    return 2;
}

bool number(const std::string& s, long* v) {
    char* end = nullptr;
    *v = std::strtol(s.c_str(), &end, 0);
    return !s.empty() && !*end;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.empty() || words[0].rfind("--", 0) == 0) return usage();
    std::vector<EllOrbit> orbits = sample_ell_orbits();
    for (size_t i = 1; i < words.size(); ++i) {
        long k = 0;
        if (words[i] == "--ellipse") {
            long v[4];
            if (i + 5 >= words.size() || !number(words[i + 1], &k) || k < 0 || k >= kEllOrbits) return usage();
            for (int n = 0; n < 4; ++n)
                if (!number(words[i + 2 + size_t(n)], &v[n]) || v[n] < -30000 || v[n] > 30000) return usage();
            orbits[size_t(k)] = ell_ellipse(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
            i += 5;
        } else if (words[i] == "--table") {
            if (i + 2 >= words.size() || !number(words[i + 1], &k) || k < 0 || k >= kEllOrbits) return usage();
            std::ifstream in(words[i + 2]);
            if (!in) {
                std::fprintf(stderr, "mkell: cannot read %s\n", words[i + 2].c_str());
                return 1;
            }
            std::stringstream text;
            text << in.rdbuf();
            std::string error;
            if (!ell_parse_table(text.str(), &orbits[size_t(k)], &error)) {
                std::fprintf(stderr, "mkell: %s: %s\n", words[i + 2].c_str(), error.c_str());
                return 1;
            }
            i += 2;
        } else {
            return usage();
        }
    }
    Bytes file = build_ell(orbits);
    if (cutting) file = cut_short(file, cut);
    if (!write_file(words[0], file)) {
        std::fprintf(stderr, "mkell: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
