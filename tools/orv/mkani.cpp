// mkani OUT SETS ANIMATION... [--cut N]: writes an .ANI file. SETS names
// sets 1, 2, ... separated by commas (with their extension); an animation
// is X,Y,T=FRAME/FRAME/... (T 1 for transparent frames), a frame
// SET.RECT.DX.DY+SET.RECT.DX.DY...
//   mkani ship.ani SHIP.RXY,FLAME.RXY 100,80,1=1.0.0.0+2.0.-8.4/1.1.0.0
#include "tools/orv/orv_formats.h"

#include <cstdio>
#include <sstream>

using namespace tools;

namespace {

// getline drops an empty last piece and gives nothing for an empty string, while an empty piece in
// the middle is kept. parse_animation relies on this to find missing frames.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string w;
    while (std::getline(in, w, sep)) out.push_back(w);
    return out;
}

// Fills *a as it goes, so after a false return it may hold some frames; main then stops without
// using it.
bool parse_animation(const std::string& word, AniSpec* a) {
    const size_t eq = word.find('=');
    int x, y, t;
    if (eq == std::string::npos || std::sscanf(word.substr(0, eq).c_str(), "%d,%d,%d", &x, &y, &t) != 3) return false;
    *a = AniSpec{int16_t(x), int16_t(y), t != 0, {}};
    for (const auto& f : split(word.substr(eq + 1), '/')) {
        std::vector<AniPartSpec> parts;
        for (const auto& p : split(f, '+')) {
            int s, r, dx, dy;
            // 2.0.-8.4 reads as set 2, rect 0, DX -8 and DY 4.
            if (std::sscanf(p.c_str(), "%d.%d.%d.%d", &s, &r, &dx, &dy) != 4) return false;
            parts.push_back({uint8_t(s), uint8_t(r), int16_t(dx), int16_t(dy)});
        }
        if (parts.empty()) return false;
        a->frames.push_back(parts);
    }
    // Nothing after the "=" gives no frames, which is refused too.
    return !a->frames.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (words.size() < 3) {
        std::fprintf(stderr, "usage: mkani OUT SETS X,Y,T=S.R.DX.DY+.../... [--cut N]\n");
        return 2;
    }
    std::vector<AniSpec> animations;
    // Words 0 and 1 are OUT and SETS. The first bad animation ends the run before a file is
    // written.
    for (size_t i = 2; i < words.size(); ++i) {
        AniSpec a;
        if (!parse_animation(words[i], &a)) {
            std::fprintf(stderr, "mkani: bad animation %s\n", words[i].c_str());
            return 2;
        }
        animations.push_back(a);
    }
    Bytes out = build_ani(split(words[1], ','), animations);
    // The cut comes after building, so a shortened file is the beginning of the full one.
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkani: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
