/*
 * Serialises an ImdSpec into one byte buffer, and also offers run coding of rows and a ready test
 * animation. write_imd stores the frames first, because the header holds offsets that depend on
 * their total size. head_size tells where the frames begin, so it must agree byte for byte with
 * what write_imd puts before them. A single part is stored by imd_part_bytes, which calls imd_pack
 * when the part is to be packed.
 */
#include "tools/scriptplay/imd_writer.h"

#include "tools/scriptplay/pic256_writer.h"

namespace tools {

namespace {

void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

Bytes frame_bytes(const std::vector<ImdPart>& parts) {
    Bytes out;
    for (const ImdPart& p : parts) {
        const Bytes b = imd_part_bytes(p);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

uint32_t head_size(const ImdSpec& s) {
    // The nine words that are always there; version 3 with a palette and two rectangles comes to
    // 18 + 768 + 2 + 16 = 804.
    uint32_t n = 18;
    if (s.coords) n += 4;
    if (!s.palette.empty()) n += 768;
    // The last digit decides on rectangles but the whole number on the offset below: version 12
    // has no rectangle list, yet has the offset.
    if (s.version % 10 >= 3) n += 2 + 8 * uint32_t(s.rects.size());
    if (s.version >= 4) n += 4;
    return n;
}

}  // namespace

Bytes imd_pack(const Bytes& data, ImdPacking packing, bool literals_only) {
    Bytes out;
    // The size before packing, in 16 bits: data must stay under 65536 bytes for it to be true.
    put16(out, uint32_t(data.size()));
    LzssOptions o;
    o.matches = !literals_only;
    o.preset = LzssPreset::below_start;
    if (packing == ImdPacking::long_match) {
        o.variant = LzssVariant::long_match;
        put16(out, 0x1234);
        put16(out, 0x5678);
    }
    const Bytes stream = encode_lzss(data, o);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes imd_part_bytes(const ImdPart& p) {
    Bytes out;
    if (p.empty) {
        put16(out, 0);
        return out;
    }
    Bytes data;
    uint8_t type = p.type;
    // The flags follow from the other fields: type 02h with a palette and packing is stored as
    // 92h.
    if (!p.palette16.empty()) type = uint8_t(type | 0x10);
    if (p.packing != ImdPacking::none) type = uint8_t(type | 0x80);
    data.push_back(type);
    data.insert(data.end(), p.palette16.begin(), p.palette16.end());
    const Bytes body = p.packing == ImdPacking::none ? p.pixels : imd_pack(p.pixels, p.packing, p.literals_only);
    data.insert(data.end(), body.begin(), body.end());
    while (data.size() < 3) data.push_back(0);
    // The stored size is two less than the bytes after it. The padding to three bytes keeps it at
    // 1 or more, since 0 stands for an empty part.
    put16(out, uint32_t(data.size() - 2));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint32_t> imd_frame_offsets(const ImdSpec& s) {
    std::vector<uint32_t> at;
    // Offsets count from the start of the file, so the first frame is at head_size.
    uint32_t pos = head_size(s);
    for (const auto& f : s.frames) {
        at.push_back(pos);
        pos += uint32_t(frame_bytes(f).size());
    }
    return at;
}

Bytes write_imd(const ImdSpec& s) {
    Bytes frames;
    for (const auto& f : s.frames) {
        const Bytes b = frame_bytes(f);
        frames.insert(frames.end(), b.begin(), b.end());
    }
    const uint32_t start = head_size(s);
    const uint32_t table_at = start + uint32_t(frames.size());
    // Without a frame table the coordinates follow the frames directly.
    const uint32_t coords_at = table_at + (s.frame_table ? 4 * uint32_t(s.frames.size()) : 0);
    Bytes out;
    put16(out, s.first_word);
    put16(out, uint32_t(s.version) | (s.coords ? 0x8000u : 0));
    put16(out, uint32_t(s.frames.size()));
    put16(out, uint16_t(s.x));
    put16(out, uint16_t(s.y));
    put16(out, s.width);
    put16(out, s.height);
    put16(out, s.palette.empty() ? 0 : 'I');
    put16(out, start);
    if (s.coords) put_u32le(out, coords_at);
    out.insert(out.end(), s.palette.begin(), s.palette.end());
    if (s.version % 10 >= 3) {
        put16(out, uint32_t(s.rects.size()));
        for (const ImdRectDef& r : s.rects) {
            put16(out, uint16_t(r.x));
            put16(out, uint16_t(r.y));
            put16(out, uint16_t(r.width));
            put16(out, uint16_t(r.height));
        }
    }
    // From version 4 on the field is there even without a table, and then holds 0.
    if (s.version >= 4) put_u32le(out, s.frame_table ? table_at : 0);
    out.insert(out.end(), frames.begin(), frames.end());
    if (s.frame_table)
        for (uint32_t a : imd_frame_offsets(s)) put_u32le(out, a);
    if (s.coords)
        for (size_t i = 0; i < s.frames.size(); ++i) {
            // Frames beyond the end of coord_table get a filler entry, so the table always has one
            // for each frame.
            const ImdCoordDef c = i < s.coord_table.size() ? s.coord_table[i] : ImdCoordDef{-1, 0, 0, 0};
            put16(out, uint16_t(c.x1));
            put16(out, uint16_t(c.y1));
            put16(out, uint16_t(c.x2));
            put16(out, uint16_t(c.y2));
        }
    return out;
}

// A code holds the run's length less 1, with bit 7 set when that many pixels follow. With skip 5
// the row 5 5 7 8 gives 01h, 81h, 7, 8. Runs stop at 128 pixels, so 200 drawn ones become FFh with
// 128 and C7h with 72. A skip of -1 matches no pixel and draws the whole row.
Bytes imd_run_row(const Bytes& row, int skip) {
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        const bool leave = int(row[i]) == skip;
        size_t j = i;
        while (j < row.size() && j - i < 128 && (int(row[j]) == skip) == leave) ++j;
        const size_t n = j - i;
        if (leave) {
            out.push_back(uint8_t(n - 1));
        } else {
            out.push_back(uint8_t(0x80 | (n - 1)));
            out.insert(out.end(), row.begin() + long(i), row.begin() + long(j));
        }
        i = j;
    }
    return out;
}

Bytes imd_runs(const Bytes& pixels, int w, int h, int skip) {
    Bytes out;
    for (int y = 0; y < h; ++y) {
        // Rows are coded one by one, so no run crosses a row's end; pixels must hold at least w x
        // h bytes.
        const Bytes row(pixels.begin() + long(y) * w, pixels.begin() + long(y + 1) * w);
        const Bytes r = imd_run_row(row, skip);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

Bytes imd_test_pixels(int w, int h, int f) {
    // Bands are four columns wide and shift a column every four rows. Colours stay within 1 to
    // 200, so 0 is never used: x 5, y 8, f 1 gives 1 + 8 / 4 = 3.
    Bytes p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y) * size_t(w) + size_t(x)] = uint8_t(1 + ((x + f + y / 4) / 4) % 200);
    return p;
}

ImdSpec imd_test_spec(uint8_t version, int16_t x, int16_t y, uint16_t w, uint16_t h, int frames,
                      ImdPacking packing, bool palette, bool frame_table, bool coords) {
    ImdSpec s;
    s.version = version;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    if (palette) s.palette = pic256_test_palette();
    const bool rects = version % 10 >= 3;
    const int16_t half = int16_t(w / 2);
    // An odd width leaves the extra column to the right half: 65 splits into 32 and 33.
    if (rects) s.rects = {{x, y, half, int16_t(h)}, {int16_t(x + half), y, int16_t(w - half), int16_t(h)}};
    s.frame_table = frame_table;
    s.coords = coords;
    for (int f = 0; f < frames; ++f) {
        const Bytes all = imd_test_pixels(w, h, f);
        std::vector<ImdPart> parts;
        if (f == 0 || !rects) {
            parts.push_back({false, 0x02, all, {}, packing, false});
        } else {
            for (const ImdRectDef& r : s.rects) {
                Bytes px;
                // Rectangles are placed on the screen, so the box's x is taken off to find the
                // column; rows need no such step, as both halves have the box's full height.
                for (int yy = 0; yy < r.height; ++yy)
                    for (int xx = 0; xx < r.width; ++xx)
                        px.push_back(all[size_t(yy) * w + size_t(r.x - x + xx)]);
                parts.push_back({false, 0x02, px, {}, packing, false});
            }
        }
        s.frames.push_back(parts);
        if (coords) s.coord_table.push_back({0, 0, int16_t(w - 1), int16_t(h - 1)});
    }
    return s;
}

} // namespace tools
