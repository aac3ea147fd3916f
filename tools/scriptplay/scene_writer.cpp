/*
 * Turns scene descriptions into the script player's item bytes, and into lines of assembler text
 * that carry or load them. Layers are built entry by entry and then joined behind a table of
 * offsets, while rectangles, sequences and tile maps are written straight through. Fields have no
 * tags, so a reader finds them by order and counts alone: a change to one size or to the order
 * moves whatever follows. 16-bit values go low byte first.
 */
#include "tools/scriptplay/scene_writer.h"

#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

// Keeps the low 16 bits. Signed fields are cast to uint16_t by the callers, so -2 is stored as FE
// FF.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Overwrites two bytes that must already exist, so the callers resize first.
void set16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

std::string hex_line(const char* kind, const Bytes& data) {
    std::string s = kind;
    s += " hex";
    // Room for a space, two digits and the terminating zero.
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
    // The table is reserved before any entry is added, so that b.size() below is the entry's
    // offset from the start. With two entries the first lies at 2 + 4 = 6; if it has 20 bytes, the
    // second lies at 26. Offsets have 16 bits, so entries must start below 65536.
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
        // Eight bytes an element.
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

// Splits an offset into a signed low byte and a count of 128s. 300 gives high 2, low 44; -300
// gives high 2, low -44. The caller stores two bits of high, which limits offsets to -512 to 511.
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
                // Picture in bits 0 to 3, the high part of y in 4 and 5, that of x in 6 and 7.
                // Picture 3 with dx 300 and dy -10 gives 0x83.
                e.push_back(uint8_t((f[k].picture & 15) | (hy & 3) << 4 | (hx & 3) << 6));
                e.push_back(f[k].piece);
                e.push_back(lx);
                e.push_back(ly);
                // 1 says that another piece of the same frame follows. The count above is of
                // frames, not pieces, and an empty frame would be counted without writing a byte,
                // so each frame needs a piece.
                e.push_back(k + 1 < f.size() ? 1 : 0);
            }
        out.push_back(e);
    }
    return with_offsets(out);
}

Bytes write_sequence(const CineSpec& q) {
    Bytes b;
    // The number of static layers less one, with the top bit for the new format: two layers give
    // 0x81. The one is taken off after the bit is merged, so no layers gives 0x7F, or 0xFF in the
    // old format.
    b.push_back(uint8_t(((q.statics & 0x7F) | (q.new_format ? 0x80 : 0)) - 1));
    b.push_back(uint8_t(q.anims - 1));
    // 14 zero bytes for each layer, static and animated.
    b.insert(b.end(), size_t(14 * (q.statics + q.anims)), 0);
    put16(b, q.rate);
    put16(b, uint32_t(q.backgrounds.size()));
    for (auto& e : q.backgrounds) {
        put16(b, e.first);
        put16(b, uint16_t(e.second));
    }
    for (const auto& list : q.anim_lists) {
        // Written for an empty list too, since the next list is found only by passing this one.
        put16(b, uint32_t(list.size()));
        for (const SeqAnim& a : list) {
            put16(b, a.frame);
            put16(b, uint16_t(a.animation));
            put16(b, uint16_t(a.x));
            put16(b, uint16_t(a.y));
            b.push_back(a.depth);
            b.push_back(0);
        }
    }
    Bytes bank = q.bank;
    // Pads or cuts the copy to exactly 240 bytes, as no length is stored with it.
    bank.resize(240, 0);
    b.insert(b.end(), bank.begin(), bank.end());
    put16(b, uint32_t(q.palette_loads.size()));
    for (const SeqPaletteLoad& p : q.palette_loads) {
        put16(b, p.frame);
        put16(b, uint16_t(p.step));
        put16(b, p.palette);
        b.push_back(p.flags);
    }
    put16(b, uint32_t(q.cycles.size()));
    for (const SeqCycle& c : q.cycles) {
        const size_t at = b.size();
        // A record of 80 bytes: frame, start, four periods from byte 4, and from byte 16 the
        // colours as 16 rows of four, a column for each range. The third colour of range 1 is at
        // 16 + 4 * 2 + 1 = 25.
        b.resize(at + 80, 0);
        set16(b, at, c.frame);
        set16(b, at + 2, uint16_t(c.start));
        for (int r = 0; r < 4; ++r) {
            set16(b, at + 4 + 2 * size_t(r), c.periods[r]);
            // Colours after the sixteenth are dropped. Each is stored plus one, which tells colour
            // 0 from an unused slot.
            for (size_t k = 0; k < c.ranges[r].size() && k < 16; ++k)
                b[at + 16 + 4 * k + size_t(r)] = uint8_t(c.ranges[r][k] + 1);
        }
    }
    put16(b, uint32_t(q.stops.size()));
    for (uint16_t f : q.stops) {
        put16(b, f);
        put16(b, 0);
        // Old-format entries are 24 bytes longer, here and in the sounds: 28 instead of 4, and 36
        // instead of 12.
        if (!q.new_format) b.insert(b.end(), 24, 0);
    }
    put16(b, uint32_t(q.sounds.size()));
    for (const SeqSound& e : q.sounds) {
        put16(b, e.frame);
        put16(b, uint16_t(e.kind));
        put16(b, uint16_t(e.rate));
        put16(b, uint16_t(e.value));
        put16(b, uint16_t(e.count));
        put16(b, 0);
        if (!q.new_format) b.insert(b.end(), 24, 0);
    }
    // Without films the data ends after the sounds.
    if (q.imd) {
        b.insert(b.end(), 4, 0);
        for (const auto& list : q.imd_lists) {
            put16(b, uint32_t(list.size()));
            for (const SeqImd& e : list) {
                put16(b, e.frame);
                put16(b, uint16_t(e.imd));
                Bytes rest = e.rest;
                rest.resize(12, 0);
                b.insert(b.end(), rest.begin(), rest.end());
            }
        }
    }
    return b;
}

// Each item begins with " ; ", so the result can be added to a line already begun. Only a static
// layer has the background words, which come before the picture count.
std::string layer_items(const LayerOperands& l) {
    std::string s = " ; " + std::to_string(l.layer);
    if (l.is_static) {
        s += " ; word " + std::to_string(l.backgrounds.size());
        for (uint16_t w : l.backgrounds) s += " ; word " + std::to_string(w);
    }
    s += " ; word " + std::to_string(l.pictures.size()) + " ; word " + std::to_string(l.id);
    for (const auto& p : l.pictures)
        for (uint16_t w : p) s += " ; word " + std::to_string(w);
    return s;
}

std::string sequence_load(uint16_t item, int slot, const std::vector<LayerOperands>& layers,
                          const std::vector<uint16_t>& sound_ids, const std::vector<uint16_t>* pictures,
                          const std::vector<std::string>* imd_names) {
    // A slot of 0 or more sets the item's top bit and adds a byte: item 5 in slot 2 gives "xop 0
    // 32773 ; byte 2". A null pictures or imd_names leaves its list out, while an empty one still
    // writes a count of 0.
    std::string s = "xop 0 " + std::to_string(slot >= 0 ? (item | 0x8000) : item);
    if (slot >= 0) s += " ; byte " + std::to_string(slot);
    for (const LayerOperands& l : layers) s += layer_items(l);
    for (uint16_t id : sound_ids) s += " ; word " + std::to_string(id);
    if (pictures) {
        s += " ; word " + std::to_string(pictures->size());
        for (uint16_t p : *pictures) s += " ; word " + std::to_string(p);
    }
    if (imd_names) {
        s += " ; word " + std::to_string(imd_names->size());
        for (const std::string& n : *imd_names) {
            // Cut to 13 characters so that the 14 bytes always end in a zero.
            std::string name = n.substr(0, 13);
            s += " ; hex";
            char t[4];
            for (size_t k = 0; k < 14; ++k) {
                std::snprintf(t, sizeof t, " %02X", k < name.size() ? uint8_t(name[k]) : 0);
                s += t;
            }
        }
    }
    return s;
}

Bytes write_tile_map(const TileMapSpec& spec) {
    Bytes b;
    b.push_back(spec.kind);
    // A count of 0 or more in the description wins over the real number of waypoints.
    b.push_back(uint8_t(spec.waypoint_count >= 0 ? spec.waypoint_count : int(spec.waypoints.size())));
    put16(b, spec.cell_width);
    // The high byte is forced to 0 for a staggered map.
    put16(b, spec.cell_height | uint32_t(spec.staggered ? 0 : spec.height_high) << 8);
    b.insert(b.end(), spec.cells.begin(), spec.cells.end());
    for (const auto& w : spec.waypoints) b.insert(b.end(), w.begin(), w.end());
    put16(b, 0);  // list A
    put16(b, 0);  // list B
    b.resize(b.size() + 28, 0);
    put16(b, uint32_t(spec.objects.size()));
    // 14 zero bytes an object, placed together before the first object's actions.
    b.resize(b.size() + 14 * spec.objects.size(), 0);
    for (const std::vector<TileAction>& actions : spec.objects) {
        // One byte for each of 100 action slots, 0xFF where unused. The records that follow have
        // no slot number, so they must keep the map's order and skip just the slots holding 0xFF.
        Bytes map(100, 0xFF);
        for (size_t k = 0; k < actions.size() && k < 100; ++k) map[k] = actions[k].number;
        b.insert(b.end(), map.begin(), map.end());
        for (size_t k = 0; k < actions.size() && k < 100; ++k) {
            const TileAction& a = actions[k];
            if (a.number == 0xFF) continue;
            put16(b, a.layer);
            put16(b, a.animation);
            // A count outside -128 to 127 means the real number of sounds. One within it is stored
            // as given, while the sounds below are still written in full.
            b.push_back(uint8_t(a.count >= -128 && a.count <= 127 ? a.count : int(a.sounds.size())));
            for (const TileSound& e : a.sounds) {
                b.push_back(0);
                put16(b, uint16_t(e.map_sound));
                put16(b, e.frame);
                put16(b, e.rate);
                b.push_back(e.count);
                b.push_back(e.kind);
            }
        }
    }
    return b;
}

std::string ext_line(const Bytes& data) { return hex_line("ext", data); }
std::string res_line(const Bytes& data) { return hex_line("res", data); }

} // namespace tools
