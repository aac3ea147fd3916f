/*
 * Makes an ADL song's bytes from a small text language. parse_adl reads the text line by line into
 * an AdlSongText, using the adl_ event functions for the bytes of named events, and build_adl lays
 * that song out as head, instruments, start delay and events. The two steps are separate, so a
 * song can also be filled in by hand and built without any text. sample_adl_song runs both on a
 * fixed tune.
 */
#include "tools/scriptplay/adl_writer.h"

#include <cstdlib>
#include <sstream>

namespace tools {

// Delays under 0x80 take one byte. Longer ones, or any with long_form, take two, with the top bit
// of the first as the mark and 15 bits for the value, so larger delays are capped at 0x7FFF. 250
// gives 80 FA, 300 gives 81 2C, and 5 in the long form gives 80 05.
Bytes adl_delay(const AdlDelay& d) {
    const uint32_t ms = d.ms > 0x7FFF ? 0x7FFF : d.ms;
    if (!d.long_form && ms < 0x80) return {uint8_t(ms)};
    return {uint8_t(0x80 | ms >> 8), uint8_t(ms)};
}

Bytes build_adl(const AdlSongText& song) {
    const size_t count = song.instruments.size();
    // A count of 0 or more in count_field replaces the real one, so the head can disagree with the
    // list. The byte holds the count less one, which is how 256 fits as 255.
    const int field = song.count_field >= 0 ? song.count_field : int(count);
    Bytes out = {uint8_t(song.rhythm), uint8_t(field - 1), 0};
    for (const TimbreWords& t : song.instruments)
        for (int16_t w : t) {
            out.push_back(uint8_t(w));
            out.push_back(uint8_t(uint16_t(w) >> 8));
        }
    for (uint8_t b : adl_delay(song.start)) out.push_back(b);
    for (const AdlEvent& e : song.events) {
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        // An event's delay follows its bytes and is the wait before the next event; the wait
        // before the first is song.start.
        for (uint8_t b : adl_delay(e.delay)) out.push_back(b);
    }
    if (song.end_mark) out.push_back(0xFF);
    return out;
}

// Note on has no command byte: it opens with the voice itself, below 0x80, while the other events
// open with the top bit set. The voice is added to the command unmasked, so it must stay within 0
// to 15; 16 would turn the 0x90 of adl_note into 0xA0, a bend.
Bytes adl_on(int voice, int note, int volume) { return {uint8_t(voice), uint8_t(note), uint8_t(volume)}; }
Bytes adl_note(int voice, int note) { return {uint8_t(0x90 + voice), uint8_t(note)}; }
Bytes adl_off(int voice) { return {uint8_t(0x80 + voice)}; }
Bytes adl_bend(int voice, int value) { return {uint8_t(0xA0 + voice), uint8_t(value)}; }
Bytes adl_volume(int voice, int volume) { return {uint8_t(0xB0 + voice), uint8_t(volume)}; }
Bytes adl_timbre(int voice, int instrument) { return {uint8_t(0xC0 + voice), uint8_t(instrument)}; }
Bytes adl_param(int index, int value) { return {0xD0, uint8_t(index), uint8_t(value)}; }
Bytes adl_select(int instrument, int index, int value) {
    return {0xFE, uint8_t(instrument), uint8_t(index), uint8_t(value)};
}

namespace {

// The whole word must be a number within lo to hi; *out is written only on success. Base 0 means
// that 0x10 reads as 16 and 010 as 8.
bool number(const std::string& w, long lo, long hi, long* out) {
    if (w.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(w.c_str(), &end, 0);
    if (*end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Takes "20" or "20:long"; any other ending after the colon is refused. The limit of 0x7FFF is the
// one in adl_delay, so a delay from text is never capped there.
bool delay_word(const std::string& w, AdlDelay* d) {
    std::string n = w;
    d->long_form = false;
    const size_t colon = w.find(':');
    if (colon != std::string::npos) {
        if (w.substr(colon) != ":long") return false;
        n = w.substr(0, colon);
        d->long_form = true;
    }
    long v = 0;
    if (!number(n, 0, 0x7FFF, &v)) return false;
    d->ms = uint32_t(v);
    return true;
}

}  // namespace

// Stops at the first bad line with its number, counted from 1, in *error. *out is emptied at the
// start and then holds whatever was read before that line, so use it only when the result is true.
bool parse_adl(const std::string& text, AdlSongText* out, std::string* error) {
    *out = AdlSongText{};
    std::istringstream lines(text);
    std::string line;
    int line_no = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(line_no) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++line_no;
        // Comments go before the line is split, so a lone "/" between the operators of an
        // instrument survives.
        const size_t c = line.find("//");
        if (c != std::string::npos) line.erase(c);
        std::istringstream in(line);
        std::vector<std::string> w;
        for (std::string s; in >> s;) w.push_back(s);
        if (w.empty()) continue;
        const std::string& op = w[0];
        if (op == "mode") {
            if (w.size() != 2 || (w[1] != "melodic" && w[1] != "rhythm")) return fail("mode melodic|rhythm");
            out->rhythm = w[1] == "rhythm" ? 1 : 0;
            continue;
        }
        if (op == "noend") {
            out->end_mark = false;
            continue;
        }
        if (op == "count") {
            long v = 0;
            if (w.size() != 2 || !number(w[1], 1, 256, &v)) return fail("count 1-256");
            out->count_field = int(v);
            continue;
        }
        if (op == "start") {
            if (w.size() != 2 || !delay_word(w[1], &out->start)) return fail("start DELAY");
            continue;
        }
        if (op == "instrument") {
            // 13 numbers, "/", 13 numbers, optionally "wave" and two.
            if (w.size() != 28 && w.size() != 31) return fail("instrument M0..M12 / C0..C12 [wave WM WC]");
            if (w[14] != "/") return fail("instrument: \"/\" between the operators");
            OperatorParams m{}, k{};
            long v = 0;
            for (int i = 0; i < 13; ++i) {
                if (!number(w[size_t(1 + i)], 0, 255, &v)) return fail("instrument: bad number " + w[size_t(1 + i)]);
                m[size_t(i)] = uint8_t(v);
                if (!number(w[size_t(15 + i)], 0, 255, &v)) return fail("instrument: bad number " + w[size_t(15 + i)]);
                k[size_t(i)] = uint8_t(v);
            }
            long wm = 0, wc = 0;
            if (w.size() == 31 && (w[28] != "wave" || !number(w[29], 0, 3, &wm) || !number(w[30], 0, 3, &wc)))
                return fail("instrument: wave WM WC (0-3)");
            out->instruments.push_back(make_timbre(m, k, uint8_t(wm), uint8_t(wc)));
            continue;
        }
        // Events: the operands, then the delay.
        struct Form {
            const char* name;
            size_t operands;
            long hi[3];
        };
        // The upper limit of each operand, with 0 in the places a statement does not use. A new
        // name here also needs its line in the chain below, or its event would come out with no
        // bytes.
        static const Form forms[] = {
            {"on", 3, {15, 255, 255}},  {"note", 2, {15, 255, 0}},  {"off", 1, {15, 0, 0}},
            {"bend", 2, {15, 255, 0}},  {"volume", 2, {15, 255, 0}}, {"timbre", 2, {15, 255, 0}},
            {"param", 2, {255, 255, 0}}, {"select", 3, {255, 255, 255}},
        };
        AdlEvent e;
        if (op == "raw") {
            if (w.size() < 3) return fail("raw HEX ... DELAY");
            // Stops one short of the end, because the last word is the delay, which is read after
            // both branches. The bytes are hexadecimal with or without 0x.
            for (size_t i = 1; i + 1 < w.size(); ++i) {
                char* end = nullptr;
                const long v = std::strtol(w[i].c_str(), &end, 16);
                if (*end != 0 || v < 0 || v > 255) return fail("raw: bad byte " + w[i]);
                e.bytes.push_back(uint8_t(v));
            }
        } else {
            const Form* f = nullptr;
            for (const Form& x : forms)
                if (op == x.name) f = &x;
            if (!f) return fail("unknown statement " + op);
            // The two extra words are the statement's name and its delay.
            if (w.size() != f->operands + 2) return fail(op + ": " + std::to_string(f->operands) + " operands and a delay");
            long a[3] = {0, 0, 0};
            for (size_t i = 0; i < f->operands; ++i)
                if (!number(w[1 + i], 0, f->hi[i], &a[i])) return fail(op + ": bad operand " + w[1 + i]);
            const int x = int(a[0]), y = int(a[1]), z = int(a[2]);
            if (op == "on") e.bytes = adl_on(x, y, z);
            if (op == "note") e.bytes = adl_note(x, y);
            if (op == "off") e.bytes = adl_off(x);
            if (op == "bend") e.bytes = adl_bend(x, y);
            if (op == "volume") e.bytes = adl_volume(x, y);
            if (op == "timbre") e.bytes = adl_timbre(x, y);
            if (op == "param") e.bytes = adl_param(x, y);
            if (op == "select") e.bytes = adl_select(x, y, z);
        }
        if (!delay_word(w.back(), &e.delay)) return fail("bad delay " + w.back());
        out->events.push_back(e);
    }
    return true;
}

Bytes sample_adl_song() {
    // Events with delay 0 start together with the one after them. "on 10 60 90 250" becomes 0A 3C
    // 5A 80 FA: voice, note, volume and a two-byte delay.
    static const char* text =
        "mode rhythm\n"
        "instrument 0 1 4 15 4 1 2 10 20 0 0 0 0 / 0 1 0 13 5 1 3 10 0 0 0 0 0\n"
        "instrument 0 2 2 12 6 1 4 10 18 0 0 0 0 / 0 1 0 11 6 1 4 10 0 0 0 1 0 wave 1 0\n"
        "instrument 0 0 0 13 4 0 6 12 8 0 0 0 1 / 0 0 0 13 4 0 6 15 0 0 0 0 1\n"
        "start 0\n"
        "timbre 0 0 0\n"
        "timbre 1 1 0\n"
        "timbre 6 2 0\n"
        "on 0 60 110 0\n"
        "on 1 72 100 0\n"
        "on 6 48 120 0\n"
        "on 10 60 90 250\n"
        "off 10 0\n"
        "note 1 76 250\n"
        "note 10 60 0\n"
        "note 6 48 250\n"
        "off 10 0\n"
        "note 1 79 250\n"
        "off 0 0\n"
        "on 0 67 110 0\n"
        "note 10 60 0\n"
        "note 6 48 250\n"
        "off 10 0\n"
        "note 1 84 250\n"
        "note 10 60 250\n"
        "off 0 0\n"
        "off 1 0\n"
        "off 6 0\n"
        "off 10 0\n";
    AdlSongText song;
    std::string error;
    // The result is not looked at, so after an edit to the text a bad line would cut the song off
    // there without a message.
    parse_adl(text, &song, &error);
    return build_adl(song);
}

} // namespace tools
