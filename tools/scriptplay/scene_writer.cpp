#include "tools/scriptplay/scene_writer.h"

#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void set16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

std::string hex_line(const char* kind, const Bytes& data) {
    std::string s = kind;
    s += " hex";
    char t[4];
    for (uint8_t v : data) {
        std::snprintf(t, sizeof t, " %02X", v);
        s += t;
    }
    return s;
}

// The count, the offsets from the start, then the entries.
Bytes with_offsets(const std::vector<Bytes>& entries) {
    Bytes b;
    put16(b, uint32_t(entries.size()));
    const size_t table = b.size();
    b.resize(b.size() + 2 * entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        set16(b, table + 2 * k, uint32_t(b.size()));
        b.insert(b.end(), entries[k].begin(), entries[k].end());
    }
    return b;
}

} // namespace

Bytes write_static_layer(const std::vector<ScenePiece>& pieces) {
    std::vector<Bytes> out;
    for (const ScenePiece& p : pieces) {
        Bytes e;
        put16(e, p.background);
        put16(e, uint32_t(p.elements.size()));
        for (const SceneElement& el : p.elements) {
            e.push_back(el.picture);
            e.push_back(el.rect);
            e.push_back(el.depth);
            put16(e, uint16_t(el.x));
            put16(e, uint16_t(el.y));
            e.push_back(el.transparent);
        }
        out.push_back(e);
    }
    return with_offsets(out);
}

Bytes write_rects(const std::vector<SceneRect>& rects) {
    Bytes b;
    for (const SceneRect& r : rects) {
        put16(b, uint16_t(r.x1));
        put16(b, uint16_t(r.x2));
        put16(b, uint16_t(r.y1));
        put16(b, uint16_t(r.y2));
    }
    return b;
}

void anim_offset(int16_t v, uint8_t* low, uint8_t* high) {
    // The player adds the high bits x 128 away from zero, by the byte's
    // sign: a negative value keeps a negative byte (-128 needs none).
    if (v >= 0) {
        *high = uint8_t(v / 128);
        *low = uint8_t(v % 128);
    } else {
        *high = uint8_t((-v - 1) / 128);
        *low = uint8_t(int8_t(v + *high * 128));
    }
}

Bytes write_anim_layer(const std::vector<SceneAnimation>& animations) {
    std::vector<Bytes> out;
    for (const SceneAnimation& a : animations) {
        Bytes e;
        put16(e, a.first);
        put16(e, uint16_t(a.x));
        put16(e, uint16_t(a.y));
        put16(e, uint16_t(a.step_x));
        put16(e, uint16_t(a.step_y));
        e.push_back(a.transparent);
        put16(e, uint32_t(a.frames.size()));
        for (const auto& f : a.frames)
            for (size_t k = 0; k < f.size(); ++k) {
                uint8_t lx = 0, hx = 0, ly = 0, hy = 0;
                anim_offset(f[k].dx, &lx, &hx);
                anim_offset(f[k].dy, &ly, &hy);
                e.push_back(uint8_t((f[k].picture & 15) | (hy & 3) << 4 | (hx & 3) << 6));
                e.push_back(f[k].piece);
                e.push_back(lx);
                e.push_back(ly);
                e.push_back(k + 1 < f.size() ? 1 : 0);
            }
        out.push_back(e);
    }
    return with_offsets(out);
}

std::string ext_line(const Bytes& data) { return hex_line("ext", data); }
std::string res_line(const Bytes& data) { return hex_line("res", data); }

} // namespace tools
