/*
 * Turns plain structures into the bytes of data files: packed data, archives, glyphs, pictures,
 * rectangles and set-up questions. The builders keep no state, return a new buffer and leave
 * writing it to the caller. Compression and archive layout are handed on to encode_lzss and
 * build_stk. For command lines, take_cut first removes "--cut N" from the words, and cut_short
 * then applies N to the finished bytes.
 */
#include "tools/orv_formats.h"

#include "tools/stk_writer.h"

#include <cstdlib>

namespace tools {

Bytes orv_pack(const Bytes& data, const LzssOptions& o) {
    Bytes out;
    // The size is that of the data before packing and is not itself compressed, so it can be read
    // before unpacking starts.
    put_u32le(out, uint32_t(data.size()));
    Bytes s = encode_lzss(data, o);
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

Bytes build_pack(const std::vector<PackEntry>& entries) {
    std::vector<StkMember> members;
    for (const auto& e : entries) members.push_back({e.name, e.data, false, false});
    return build_stk(members);
}

Bytes build_let(uint8_t width, uint8_t height, uint8_t first, uint8_t last, const Bytes& glyphs) {
    Bytes out;
    out.reserve(4 + glyphs.size());
    for (uint8_t b : {width, height, first, last}) out.push_back(b);
    for (uint8_t b : glyphs) out.push_back(b);
    return out;
}

// Run-length coding of 4-bit colours; the upper half of a pixel byte is ignored. Bit 3 of the
// first byte marks the short form: 3 pixels of colour 5 give 5A. The long form keeps n - 1 in 11
// bits, hence the limit of 2048: 300 pixels give 51 2B. long_only forces two bytes even for short
// runs.
Bytes encode_cmp(const Bytes& pixels, bool long_only) {
    Bytes out;
    for (size_t i = 0; i < pixels.size();) {
        uint8_t c = pixels[i] & 0x0F;
        size_t n = 1;
        while (i + n < pixels.size() && (pixels[i + n] & 0x0F) == c && n < 2048) ++n;
        if (n <= 8 && !long_only) {
            out.push_back(uint8_t(c << 4 | 0x08 | (n - 1)));
        } else {
            out.push_back(uint8_t(c << 4 | ((n - 1) >> 8)));
            out.push_back(uint8_t((n - 1) & 0xFF));
        }
        i += n;
    }
    return out;
}

Bytes build_rxy(const std::vector<RxyEntry>& rects, uint16_t head) {
    Bytes out;
    out.push_back(uint8_t(head));
    out.push_back(uint8_t(head >> 8));
    for (const auto& r : rects)
        for (int16_t v : {r.x1, r.x2, r.y1, r.y2}) {
            out.push_back(uint8_t(uint16_t(v)));
            out.push_back(uint8_t(uint16_t(v) >> 8));
        }
    return out;
}

Bytes build_setup_ask(const std::vector<SetupSection>& sections, bool end_mark) {
    Bytes out;
    auto line = [&out](const std::string& text) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back('\r');
        out.push_back('\n');
    };
    for (const auto& s : sections) {
        // The language is written as one character, so it has to lie between 0 and 9.
        line(std::string{'@', s.letter, char('0' + s.language)});
        for (const auto& l : s.lines) line(l);
    }
    if (end_mark) line("#");
    return out;
}

std::vector<SetupSection> sample_setup_sections() {
    // French in code page 437: 0x82 is e acute.
    return {
        {'P', 0, {"Configuration d\x82" "tect\x82" "e", "Affichage :", "couleurs", "Commande  : souris",
                  "Commande  : clavier", "Est-ce correct (O/N) ?"}},
        {'G', 0, {"Carte graphique", "couleurs", "Votre choix ?"}},
        {'M', 0, {"P\x82" "riph\x82" "rique de commande", "Souris", "Clavier", "Votre choix ?"}},
        {'S', 0, {"Son", "Pas de son", "Haut-parleur du PC", "Convertisseur sur le port imprimante",
                  "Carte AdLib", "Carte Sound Blaster", "Votre choix ?"}},
        {'P', 2, {"Configuration found", "Display   :", "colours", "Input     : mouse", "Input     : keyboard",
                  "Is this right (Y/N) ?"}},
        {'G', 2, {"Display adapter", "colours", "Your choice ?"}},
        {'M', 2, {"Input device", "Mouse", "Keyboard", "Your choice ?"}},
        {'S', 2, {"Sound", "No sound", "PC speaker", "Converter on the printer port", "AdLib card",
                  "Sound Blaster card", "Your choice ?"}},
    };
}

Bytes cut_short(const Bytes& data, size_t n) {
    return n < data.size() ? Bytes(data.begin(), data.begin() + long(n)) : data;
}

// Takes out the first "--cut" that has a word after it, along with that word. Without one it
// returns false and leaves both the words and *n as they were.
bool take_cut(std::vector<std::string>& words, size_t* n) {
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "--cut") continue;
        *n = size_t(std::strtoul(words[i + 1].c_str(), nullptr, 10));
        words.erase(words.begin() + long(i), words.begin() + long(i) + 2);
        return true;
    }
    return false;
}

} // namespace tools
