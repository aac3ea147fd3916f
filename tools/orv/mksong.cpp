// mksong: the simulation's sound files from the shell.
//   mksong mdy OUT [--tempo N] [--tpb N] [--rhythm] [--bend N] [--end D]
//              [--no-end] [--size N] [--cut N] EVENT...
//     EVENT is D:KIND,ARGS with D the ticks since the event before:
//       on,V,NOTE,VEL  off,V[,NOTE]  vol,V,X  timbre,V,N  bend,V,X
//       ctl,V,A,B  tempo,WHOLE,FRAC  hex,XX,XX...
//     a KIND written ~on (and so on) leaves its status byte out.
//   mksong tbr OUT N [--count N] [--offset N] [--cut N]   N sample timbres
//   mksong timbre OUT [N]                                 one timbre
//   mksong snd OUT --rate R [--threshold T] [--length N] [--cut N]
//              (--sine HZ,COUNT[,AMP] | --hex XX,XX...)
//   mksong tune FOLDER NAME       the sample tune: NAME.MDY and NAME.TBR
//   mksong mdy song.mdy --tpb 96 0:timbre,0,0 0:on,0,69,100 96:off,0
#include "tools/orv/song_builder.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace tools;

namespace {

// Returns the exit status 2 so that callers can print and leave in one statement; a file that
// cannot be written gives 1 instead.
int usage() {
    std::fprintf(stderr,
                 "usage: mksong mdy OUT [--tempo N] [--tpb N] [--rhythm] [--bend N] [--end D] [--no-end]\n"
                 "                      [--size N] [--cut N] D:KIND,ARGS...\n"
                 "       mksong tbr OUT N [--count N] [--offset N] [--cut N]\n"
                 "       mksong timbre OUT [N]\n"
                 "       mksong snd OUT --rate R [--threshold T] [--length N] [--cut N]\n"
                 "                      (--sine HZ,COUNT[,AMP] | --hex XX,XX...)\n"
                 "       mksong tune FOLDER NAME\n");
    return 2;
}

// An empty string gives no parts at all, which event() tests for. An empty part between two
// separators is kept, and number() then refuses it.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string p;
    while (std::getline(in, p, sep)) parts.push_back(p);
    return parts;
}

// The whole string must be a number, so "12x" fails. Base 0 goes by the prefix: "0x10" is 16 and
// "010" is 8, while hex_bytes passes 16 and needs no prefix.
bool number(const std::string& s, long* v, int base = 0) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtol(s.c_str(), &end, base);
    return *end == 0;
}

// The value after a word, taken out of the words with it.
bool take_option(std::vector<std::string>& w, const char* name, std::string* value) {
    // An option name that is the last word has no value and is not taken. It stays in the list and
    // is then counted or read as an ordinary word.
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == name) {
            *value = w[i + 1];
            w.erase(w.begin() + long(i), w.begin() + long(i) + 2);
            return true;
        }
    }
    return false;
}
// Takes out the first match only; a repeated flag stays behind as an ordinary word.
bool take_flag(std::vector<std::string>& w, const char* name) {
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == name) {
            w.erase(w.begin() + long(i));
            return true;
        }
    }
    return false;
}
// The result says whether the option was there, not whether its value was good. A malformed value
// only sets *bad, which is never cleared here, so a caller can take all its options and test once
// at the end.
bool take_number(std::vector<std::string>& w, const char* name, long* v, bool* bad) {
    std::string s;
    if (!take_option(w, name, &s)) return false;
    if (!number(s, v)) *bad = true;
    return true;
}

// event() starts at part 1 to step over the word "hex", --hex at part 0. Each part must fit a
// byte: "1FF" is 511 and fails. Bytes before a bad part have already been appended.
bool hex_bytes(const std::vector<std::string>& parts, size_t from, Bytes* out) {
    for (size_t i = from; i < parts.size(); ++i) {
        long v;
        if (!number(parts[i], &v, 16) || v < 0 || v > 255) return false;
        out->push_back(uint8_t(v));
    }
    return true;
}

// Turns one word into an event: "96:off,0" splits at the first colon into a delay of 96 ticks and
// the parts "off" and "0", giving a note off for voice 0 with note 0, the value used when NOTE is
// left out.
bool event(const std::string& word, MdyEvent* e) {
    size_t colon = word.find(':');
    long delay;
    if (colon == std::string::npos || !number(word.substr(0, colon), &delay) || delay < 0) return false;
    std::vector<std::string> p = split(word.substr(colon + 1), ',');
    if (p.empty()) return false;
    std::string kind = p[0];
    bool running = !kind.empty() && kind[0] == '~';
    if (running) kind = kind.substr(1);
    // Handled before the loop below, which would read the parts as decimal and refuse "FF". Raw
    // bytes are written as given, so a ~ before hex is refused.
    if (kind == "hex") {
        e->delay = uint32_t(delay);
        return hex_bytes(p, 1, &e->bytes) && !running;
    }
    std::vector<long> a;
    for (size_t i = 1; i < p.size(); ++i) {
        long v;
        if (!number(p[i], &v)) return false;
        a.push_back(v);
    }
    // Each branch tests the argument count before it indexes the list, so a wrong count falls
    // through to the final false and is reported as a bad event.
    auto n = [&](size_t k) { return a.size() == k; };
    int v = a.empty() ? 0 : int(a[0]);
    Bytes b;
    if (kind == "on" && n(3)) b = mdy_note_on(v, int(a[1]), int(a[2]));
    else if (kind == "off" && (n(1) || n(2))) b = mdy_note_off(v, n(2) ? int(a[1]) : 0);
    else if (kind == "vol" && n(2)) b = mdy_volume(v, int(a[1]));
    else if (kind == "timbre" && n(2)) b = mdy_timbre(v, int(a[1]));
    else if (kind == "bend" && n(2)) b = mdy_bend(v, int(a[1]));
    else if (kind == "ctl" && n(3)) b = mdy_controller(v, int(a[1]), int(a[2]));
    else if (kind == "tempo" && n(2) && !running) b = mdy_tempo(int(a[0]), int(a[1]));
    else return false;
    e->delay = uint32_t(delay);
    // Only this one word is seen here, so it is up to the order of the words that the event before
    // a ~ event has the status it relies on.
    e->bytes = running ? mdy_running(b) : b;
    return true;
}

// The cut is made on the finished bytes, so sizes and counts already stored in them still describe
// the whole file.
int write_out(const std::string& path, Bytes out, bool cutting, size_t cut) {
    if (cutting) out = cut_short(out, cut);
    if (!write_file(path, out)) {
        std::fprintf(stderr, "mksong: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

// The word list is a copy, and taking the options out of it leaves OUT first and the events after
// it, wherever the options stood on the command line.
int make_mdy(std::vector<std::string> w, bool cutting, size_t cut) {
    MdySong s;
    long v;
    bool bad = false;
    // A field is assigned only when its option was given; otherwise the default of MdySong stands.
    // The value is narrowed to the field's width without a range check.
    if (take_number(w, "--tempo", &v, &bad)) s.tempo = uint16_t(v);
    if (take_number(w, "--tpb", &v, &bad)) s.ticks_per_beat = uint8_t(v);
    if (take_number(w, "--bend", &v, &bad)) s.bend_range = uint8_t(v);
    if (take_number(w, "--end", &v, &bad)) s.end_delay = uint32_t(v);
    if (take_number(w, "--size", &v, &bad)) s.size_field = v;
    if (take_flag(w, "--rhythm")) s.rhythm = 1;
    if (take_flag(w, "--no-end")) s.end_mark = false;
    // This test has to follow all the options: only now is bad final and w[0] sure to be OUT if
    // there is one.
    if (bad || w.empty()) return usage();
    for (size_t i = 1; i < w.size(); ++i) {
        // A new event each time round, because the hex form appends to its bytes instead of
        // replacing them.
        MdyEvent e;
        if (!event(w[i], &e)) {
            std::fprintf(stderr, "mksong: bad event %s\n", w[i].c_str());
            return 2;
        }
        s.events.push_back(e);
    }
    return write_out(w[0], build_mdy(s), cutting, cut);
}

int make_tbr(std::vector<std::string> w, bool cutting, size_t cut) {
    long count = -1, offset = 6, n;
    bool bad = false;
    take_number(w, "--count", &count, &bad);
    take_number(w, "--offset", &offset, &bad);
    // The size is tested before w[1] is read. Requiring exactly two words also catches an option
    // that was misspelled or had no value, since its words are still in the list.
    if (bad || w.size() != 2 || !number(w[1], &n) || n < 0 || offset < 0 || offset > 0xFFFF) return usage();
    std::vector<TimbreWords> bank;
    // N sets how many timbres are made; --count changes only the number handed to build_tbr beside
    // them.
    for (long i = 0; i < n; ++i) bank.push_back(sample_timbre(int(i)));
    return write_out(w[0], build_tbr(bank, int(count), uint16_t(offset)), cutting, cut);
}

int make_snd(std::vector<std::string> w, bool cutting, size_t cut) {
    // A rate of -1 fails the range test below, which makes --rate compulsory. Threshold and length
    // may be left out.
    long rate = -1, threshold = 0, length = -1;
    bool bad = false;
    take_number(w, "--rate", &rate, &bad);
    take_number(w, "--threshold", &threshold, &bad);
    take_number(w, "--length", &length, &bad);
    std::string sine, hex;
    const bool has_sine = take_option(w, "--sine", &sine);
    const bool has_hex = take_option(w, "--hex", &hex);
    // Equal flags mean that both sources were given or neither; exactly one is wanted.
    if (bad || w.size() != 1 || rate < 0 || rate > 0xFFFF || has_sine == has_hex) return usage();
    Bytes data;
    if (has_sine) {
        std::vector<std::string> p = split(sine, ',');
        long hz, count, amp = 100;
        // The number of parts is checked before any is read. "440,8000" gives 440 Hz and 8000
        // samples at the default amplitude of 100, which a third part replaces.
        if ((p.size() != 2 && p.size() != 3) || !number(p[0], &hz) || !number(p[1], &count) ||
            (p.size() == 3 && !number(p[2], &amp)))
            return usage();
        data = snd_sine(double(hz), uint16_t(rate), uint32_t(count), int(amp));
    } else if (!hex_bytes(split(hex, ','), 0, &data)) {
        return usage();
    }
    return write_out(w[0], build_snd(uint8_t(threshold), uint16_t(rate), data, length), cutting, cut);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) return usage();
    // Read before --cut is taken out, so the kind of file must be the first word; the options come
    // after it.
    const std::string what = words[0];
    words.erase(words.begin());
    size_t cut = 0;
    const bool cutting = take_cut(words, &cut);
    if (what == "mdy") return make_mdy(words, cutting, cut);
    if (what == "tbr") return make_tbr(words, cutting, cut);
    if (what == "snd") return make_snd(words, cutting, cut);
    if (what == "timbre") {
        long n = 0;
        // N is read only when a second word is there; otherwise n stays 0 and the first sample
        // timbre is written.
        if (words.empty() || words.size() > 2 || (words.size() == 2 && !number(words[1], &n))) return usage();
        return write_out(words[0], build_timbre_file(sample_timbre(int(n))), cutting, cut);
    }
    if (what == "tune") {
        if (words.size() != 2) return usage();
        SongFiles f = sample_tune();
        const std::string base = words[0] + "/" + words[1];
        // Both files of the tune are written whole, whatever --cut says.
        int r = write_out(base + ".MDY", f.mdy, false, 0);
        // The .TBR is tried only once the .MDY is written; the first failure gives the exit
        // status.
        return r ? r : write_out(base + ".TBR", f.tbr, false, 0);
    }
    return usage();
}
