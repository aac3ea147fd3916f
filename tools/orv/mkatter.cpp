// mkatter OUT [--sep HEX]... [--cut N] NUMBER...: writes ATTER.POS, the
// numbers in decimal, the i-th followed by the i-th --sep's bytes (given in
// hex, e.g. 0d0a or ff09; the last one again for the rest; a blank when
// none is given).
//   mkatter ATTER.POS --sep 20 1 -3000 -400 5000 416 256 0 7 0 3 15 11 2
#include "tools/orv/atter_writer.h"

#include <cstdio>
#include <cstdlib>

using namespace tools;

namespace {

bool hex_bytes(const std::string& s, Bytes* out) {
    if (s.size() % 2) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = s.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end) return false;
        out->push_back(uint8_t(v));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    std::vector<Bytes> seps;
    std::vector<int32_t> numbers;
    std::string out_name;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--sep" && i + 1 < words.size()) {
            Bytes b;
            if (!hex_bytes(words[++i], &b)) {
                std::fprintf(stderr, "mkatter: bad separator %s (hex bytes)\n", words[i].c_str());
                return 2;
            }
            seps.push_back(b);
        } else if (out_name.empty()) {
            out_name = words[i];
        } else {
            char* end = nullptr;
            const long v = std::strtol(words[i].c_str(), &end, 10);
            if (*end) {
                std::fprintf(stderr, "mkatter: bad number %s\n", words[i].c_str());
                return 2;
            }
            numbers.push_back(int32_t(v));
        }
    }
    if (out_name.empty()) {
        std::fprintf(stderr, "usage: mkatter OUT [--sep HEX]... [--cut N] NUMBER...\n");
        return 2;
    }
    Bytes out = build_atter(numbers, seps);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(out_name, out)) {
        std::fprintf(stderr, "mkatter: cannot write %s\n", out_name.c_str());
        return 1;
    }
    return 0;
}
