/*
 * Serialises pictures, fonts, animations, scenes and films held in memory into byte vectors,
 * appending fields and payload in file order. The functions share no state and meet through a few
 * helpers: build_ccc ends with the output of orv_pack, build_ani and build_dec both start with
 * put_head, and build_cnd chains its frames through encode_delta. Counts and coordinates are cast
 * to the field's width without a check, so keeping them in range is the caller's part. The sample
 * functions return input in the shape that build_setup_ask and build_cnd take.
 */
#include "tools/orv/orv_formats.h"

#include "tools/scriptplay/stk_writer.h"

namespace tools {

Bytes orv_pack(const Bytes& data, const LzssOptions& o) {
    Bytes out;
    // The size written is that of the unpacked data; the length of the stream itself is not
    // stored.
    put_u32le(out, uint32_t(data.size()));
    Bytes s = encode_lzss(data, o);
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The size is fixed at 320 x 200 whatever pixels holds, so the caller must pass 64,000 bytes for
// the header to be true.
Bytes build_ccc(const Bytes& pixels) {
    Bytes out = {'C', 'C', 'C', 0};
    put_u32le(out, 320);
    put_u32le(out, 200);
    // Magic and sizes take 12 bytes; zeros fill the header up to 24, where the packed block
    // starts.
    out.resize(24, 0);
    Bytes packed = orv_pack(pixels);
    out.insert(out.end(), packed.begin(), packed.end());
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

// Greedy run-length coding. Bit 3 of the first byte tells the two forms apart: it is set in the
// short form and clear in the long one, whose three high length bits stay at 7 or below because a
// run ends at 2,048. Both forms store the length less one. Eight pixels of colour 5 give 0x5F; 300
// of them give 0x51 0x2B, as 299 is 0x12B.
Bytes encode_cmp(const Bytes& pixels, bool long_only) {
    Bytes out;
    for (size_t i = 0; i < pixels.size();) {
        // Just the low four bits count, here and in the comparison below, so 0x15 and 0x05 join
        // one run.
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

// The corners go out as x1, x2, y1, y2, both x values before both y values, each low byte first.
// No count is written, so the number of rectangles follows from the length alone.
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
        // The language becomes a single digit, which holds for 0 to 9.
        line(std::string{'@', s.letter, char('0' + s.language)});
        for (const auto& l : s.lines) line(l);
    }
    if (end_mark) line("#");
    return out;
}

// The literals are split after \x82 because a hex escape swallows every hex digit that follows:
// "\x82e" would be read as one escape, 0x82E. Each letter has as many lines in French as in
// English, in the same order, so a line added to one language needs its partner in the other.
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

namespace {

// A name fills a slot of 13 bytes. At most 12 characters are kept and the rest is zero, so the
// slot ends in a NUL even when a longer name is cut.
void put_name(Bytes& out, const std::string& name) {
    for (size_t i = 0; i < 13; ++i) out.push_back(i < name.size() && i < 12 ? uint8_t(name[i]) : 0);
}

void put_u16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The start shared by .ANI and .DEC: a zero word, the number of records, the number of name slots,
// then the slots. The slot count is one more than sets.size() because field0 takes slot 0, so
// sets[0] is set number 1.
void put_head(Bytes& out, uint16_t count, const std::string& field0, const std::vector<std::string>& sets) {
    put_u16(out, 0);
    put_u16(out, count);
    put_u16(out, uint16_t(sets.size() + 1));
    put_name(out, field0);
    for (const auto& n : sets) put_name(out, n);
}

}  // namespace

// Splits an offset into a signed low byte and two high bits that count steps of 128 away from
// zero; the low byte carries the sign. 300 gives high 2 and low 44, and -300 gives high 2 and low
// -44 (0xD4).
void ani_offset(int16_t v, uint8_t* low, uint8_t* high) {
    if (v >= 0) {
        *high = uint8_t((v >> 7) & 3);
        *low = uint8_t(v - (*high) * 128);
    } else {
        // Taking m - 1 keeps -128 at high 0 with low -128. Dividing m itself would give high 1 and
        // low 0, the same pair as +128.
        int m = -int(v);
        *high = uint8_t(((m - 1) / 128) & 3);
        *low = uint8_t(int8_t(-(m - (*high) * 128)));
    }
}

Bytes build_ani(const std::vector<std::string>& sets, const std::vector<AniSpec>& animations) {
    Bytes out;
    put_head(out, uint16_t(animations.size()), "", sets);
    for (const auto& a : animations) {
        // A header of 39 bytes, of which the first 28 stay zero.
        Bytes head(39, 0);
        head[28] = uint8_t(a.x);
        head[29] = uint8_t(uint16_t(a.x) >> 8);
        head[30] = uint8_t(a.y);
        head[31] = uint8_t(uint16_t(a.y) >> 8);
        head[32] = uint8_t(a.step_x);
        head[33] = uint8_t(uint16_t(a.step_x) >> 8);
        head[34] = uint8_t(a.step_y);
        head[35] = uint8_t(uint16_t(a.step_y) >> 8);
        head[36] = a.transparent ? 1 : 0;
        head[37] = uint8_t(a.frames.size());
        head[38] = uint8_t(a.frames.size() >> 8);
        out.insert(out.end(), head.begin(), head.end());
        for (size_t f = 0; f < a.frames.size(); ++f) {
            const auto& parts = a.frames[f];
            for (size_t i = 0; i < parts.size(); ++i) {
                uint8_t xl, xh, yl, yh;
                ani_offset(parts[i].x, &xl, &xh);
                ani_offset(parts[i].y, &yl, &yh);
                // One byte holds three values: the set in bits 0 to 3, the high bits of y in 4 and
                // 5, those of x in 6 and 7. Set 3 with yh 1 and xh 2 gives 0x93.
                out.push_back(uint8_t((parts[i].set & 0x0F) | yh << 4 | xh << 6));
                out.push_back(parts[i].rect);
                out.push_back(xl);
                out.push_back(yl);
                const bool last_part = i + 1 == parts.size();
                // Frames have no part count, so this byte marks their ends: 1 when another part of
                // the frame follows, 0 after a frame's last part, 0xFF after the last part of the
                // last frame. A frame without parts would leave no mark yet still be counted in
                // the header, hence the need for at least one part in each.
                out.push_back(!last_part ? 1 : f + 1 == a.frames.size() ? 0xFF : 0);
            }
        }
    }
    return out;
}

Bytes build_dec(const std::string& background, const std::vector<std::string>& sets,
                const std::vector<std::vector<DecPartSpec>>& objects) {
    Bytes out;
    put_head(out, uint16_t(objects.size()), background, sets);
    for (const auto& o : objects) {
        // The part count sits in the last two of 28 bytes; each part after it takes 8 bytes.
        Bytes head(28, 0);
        head[26] = uint8_t(o.size());
        head[27] = uint8_t(o.size() >> 8);
        out.insert(out.end(), head.begin(), head.end());
        for (const auto& p : o) {
            out.push_back(p.set);
            out.push_back(p.rect);
            out.push_back(uint8_t(p.depth));
            put_u16(out, uint16_t(p.x));
            put_u16(out, uint16_t(p.y));
            out.push_back(p.mode);
        }
    }
    return out;
}

// Walks both frames together; from must be at least as long as to. A changed byte is stored as its
// difference modulo 256, which cannot be 0, so 0 is free to introduce a skip over unchanged bytes.
Bytes encode_delta(const Bytes& from, const Bytes& to) {
    Bytes out;
    size_t p = 0;
    const size_t n = to.size();
    while (p < n) {
        if (from[p] != to[p]) {
            out.push_back(uint8_t(to[p] - from[p]));
            ++p;
            continue;
        }
        size_t run = 0;
        while (p + run < n && from[p + run] == to[p + run]) ++run;
        p += run;
        while (run) {
            // Skips below 128 take one length byte. Longer ones set its top bit and put the high
            // seven bits first, so 300 (0x12C) becomes 0x00 0x81 0x2C.
            if (run < 0x80) {
                out.push_back(0);
                out.push_back(uint8_t(run));
                run = 0;
            } else {
                // Fifteen bits hold at most 32,767, so a longer run is split: 64,000 unchanged
                // pixels give skips of 32,767 and 31,233.
                size_t piece = run > 32767 ? 32767 : run;
                out.push_back(0);
                out.push_back(uint8_t(0x80 | piece >> 8));
                out.push_back(uint8_t(piece & 0xFF));
                run -= piece;
            }
        }
    }
    return out;
}

Bytes build_cnd(uint16_t width, uint16_t height, const Bytes& palette, const std::vector<Bytes>& frames) {
    Bytes out;
    put_u16(out, uint16_t(frames.size()));
    put_u16(out, width);
    put_u16(out, height);
    // The palette is padded with zeros or cut to 768 bytes, which puts the 0xFF 0xFF marker at
    // offset 774.
    for (size_t i = 0; i < 768; ++i) out.push_back(i < palette.size() ? palette[i] : 0);
    out.push_back(0xFF);
    out.push_back(0xFF);
    out.resize(4096, 0);
    const size_t pixels = size_t(width) * height;
    // Brings each frame to exactly width x height bytes, which gives encode_delta two buffers of
    // equal length. With no frames at all, frame(0) still yields one blank picture.
    auto frame = [&](size_t i) {
        Bytes f = i < frames.size() ? frames[i] : Bytes();
        f.resize(pixels, 0);
        return f;
    };
    Bytes first = frame(0);
    out.insert(out.end(), first.begin(), first.end());
    for (size_t i = 0; i < frames.size(); ++i) {
        Bytes d = encode_delta(frame(i), frame(i + 1 < frames.size() ? i + 1 : i));
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

std::vector<Bytes> sample_film_frames(uint16_t width, uint16_t height, uint16_t n) {
    std::vector<Bytes> frames;
    int bx = width / 3, by = height / 3, dx = 3, dy = 2;
    // A sixth of the shorter side plus one, so the radius is 34 at 320 x 200.
    const int r = (width < height ? width : height) / 6 + 1;
    for (uint16_t f = 0; f < n; ++f) {
        Bytes px(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Stripes 8 pixels wide alternate between colours 16 to 30 and 32 to 46,
                // brightening down the picture. They shift two pixels a frame and so repeat every
                // 8 frames. These ranges and the ball's 64 to 95 must match sample_film_palette.
                uint8_t c = uint8_t(16 + ((x + y + f * 2) / 8) % 2 * 16 + (y * 15) / (height ? height : 1));
                if ((x - bx) * (x - bx) + (y - by) * (y - by) < r * r) c = uint8_t(64 + (f % 32));
                px[size_t(y) * width + size_t(x)] = c;
            }
        frames.push_back(std::move(px));
        bx += dx;
        by += dy;
        // The ball may overstep the margin by less than one step; turning the direction brings it
        // back on the next frame.
        if (bx < r || bx >= width - r) dx = -dx;
        if (by < r || by >= height - r) dy = -dy;
    }
    return frames;
}

// Three bytes a colour: red at offset 0, green at 1, blue at 2. No component exceeds 63, and
// colours outside the three ramps stay black.
Bytes sample_film_palette() {
    Bytes p(768, 0);
    for (int i = 0; i < 16; ++i) {
        p[size_t(16 + i) * 3 + 2] = uint8_t(20 + i * 2);       // blue stripes
        p[size_t(32 + i) * 3 + 1] = uint8_t(10 + i * 2);       // green stripes
    }
    for (int i = 0; i < 32; ++i) {
        p[size_t(64 + i) * 3] = 63;
        p[size_t(64 + i) * 3 + 1] = uint8_t(31 + i);           // the ball, red to yellow
    }
    return p;
}

} // namespace tools
