// mkseq OUT SCENES ANIMATIONS RATE [EVENTS] [T0] [T1] [T2] [T3] [--counts S,A] [--cut N]:
// writes a .SEQ sequence. SCENES and ANIMATIONS are names separated by
// commas (with their extension, "-" for none); EVENTS FRAME:OBJECT,...;
// a track FRAME:ANIMATION:X:Y:DEPTH,... ("-" for an empty one). --counts
// stores other count bytes than the names give (a damaged file).
//   mkseq intro.seq INTRO.DEC SHIP.ANI 12 0:0,40:1 0:0:20:50:5,30:-1:0:0:0
#include "tools/orv/orv_formats.h"
#include "tools/orv/seq_writer.h"

#include <cstdio>
#include <sstream>

using namespace tools;

namespace {

// An empty word and "-" both give an empty list. Doubled separators keep an empty part between
// them ("A,,B" gives three parts), while one separator at the end adds nothing ("A," gives one).
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    if (s.empty() || s == "-") return out;
    std::stringstream in(s);
    std::string w;
    while (std::getline(in, w, sep)) out.push_back(w);
    return out;
}

// Stops at the first entry that does not read as two numbers, leaving the earlier ones in the
// list; main gives up then, so a partial list is never written. "40:1" becomes frame 40, object 1.
bool parse_events(const std::string& word, std::vector<SeqSceneEventSpec>* events) {
    for (const auto& e : split(word, ',')) {
        int f, o;
        if (std::sscanf(e.c_str(), "%d:%d", &f, &o) != 2) return false;
        events->push_back({uint16_t(f), int16_t(o)});
    }
    return true;
}

// All five numbers are needed in each entry, even where the animation is -1, as in 30:-1:0:0:0.
bool parse_track(const std::string& word, std::vector<SeqTrackEventSpec>* track) {
    for (const auto& e : split(word, ',')) {
        int f, a, x, y, d;
        if (std::sscanf(e.c_str(), "%d:%d:%d:%d:%d", &f, &a, &x, &y, &d) != 5) return false;
        track->push_back({uint16_t(f), int16_t(a), int16_t(x), int16_t(y), int16_t(d)});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    SeqSpec seq;
    // The bound keeps words[i + 1] valid, so a --counts that is the very last word is not taken as
    // the option.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "--counts") {
            if (std::sscanf(words[i + 1].c_str(), "%d,%d", &seq.last_scene, &seq.last_animation) != 2) {
                std::fprintf(stderr, "mkseq: bad --counts %s\n", words[i + 1].c_str());
                return 2;
            }
            // Both words go, since OUT, SCENES and the rest are found by position below. The loop
            // must end here because the erase has shifted the words.
            words.erase(words.begin() + long(i), words.begin() + long(i) + 2);
            break;
        }
    // Four words are required; the events and four tracks bring the most to nine.
    if (words.size() < 4 || words.size() > 9) {
        std::fprintf(stderr, "usage: mkseq OUT SCENES ANIMATIONS RATE [EVENTS] [T0..T3] [--counts S,A] [--cut N]\n");
        return 2;
    }
    seq.scenes = split(words[1], ',');
    seq.animations = split(words[2], ',');
    int rate = 0;
    // Checked as an int before it is narrowed to 16 bits, where 65536 would turn into 0.
    if (std::sscanf(words[3].c_str(), "%d", &rate) != 1 || rate < 0 || rate > 65535) {
        std::fprintf(stderr, "mkseq: bad frame rate %s\n", words[3].c_str());
        return 2;
    }
    seq.frame_rate = uint16_t(rate);
    if (words.size() > 4 && !parse_events(words[4], &seq.events)) {
        std::fprintf(stderr, "mkseq: bad scene events %s\n", words[4].c_str());
        return 2;
    }
    // Words 5 to 8 fill tracks 0 to 3 by position, so giving only T2 takes "-" for T0 and T1.
    // Tracks without a word are left as SeqSpec starts them.
    for (size_t t = 0; t < 4 && 5 + t < words.size(); ++t)
        if (!parse_track(words[5 + t], &seq.tracks[t])) {
            std::fprintf(stderr, "mkseq: bad track %s\n", words[5 + t].c_str());
            return 2;
        }
    Bytes out = build_seq(seq);
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mkseq: cannot write %s\n", words[0].c_str());
        return 1;
    }
    return 0;
}
