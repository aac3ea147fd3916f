/*
 * Writes two buffers side by side: palettes and stored frames go to itk, while ltk gets the
 * entries that point into it. Each animation's frames are stored first, through imd_part_bytes,
 * because its entry needs the largest part sizes found on the way. The frame entries wait in a
 * buffer of their own until that entry is written.
 */
#include "tools/scriptplay/ltk_writer.h"

#include <algorithm>
#include <cctype>

namespace tools {

namespace {

void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

uint32_t unpacked_size(const ImdPart& p) { return uint32_t(p.pixels.size()); }

}  // namespace

LtkFiles write_ltk(const std::vector<LtkAnimation>& animations) {
    LtkFiles f;
    put16(f.ltk, uint32_t(animations.size()));
    for (const LtkAnimation& a : animations) {
        const ImdSpec& s = a.film;
        const uint32_t palette_at = uint32_t(f.itk.size());
        Bytes pal = s.palette;
        // Each palette takes 768 bytes in itk, zeros when the film has none.
        pal.resize(768, 0);
        f.itk.insert(f.itk.end(), pal.begin(), pal.end());
        uint32_t largest = 0, largest_unpacked = 0;
        Bytes frames;
        for (const auto& parts : s.frames) {
            const uint32_t at = uint32_t(f.itk.size());
            bool data = false;
            uint8_t type = 0;
            for (const ImdPart& p : parts) {
                const Bytes b = imd_part_bytes(p);
                f.itk.insert(f.itk.end(), b.begin(), b.end());
                if (p.empty) continue;
                // The first part with data gives the frame's type; b[2] is the byte after the size
                // word, with its palette and packing flags already set.
                if (!data) type = b[2];
                data = true;
                // Counted without the size word, and over single parts, not whole frames.
                largest = std::max<uint32_t>(largest, uint32_t(b.size() - 2));
                largest_unpacked = std::max(largest_unpacked, unpacked_size(p));
            }
            frames.push_back(type);
            frames.push_back(data ? 1 : 0);
            put_u32le(frames, at);
        }
        // Six zero bytes match one frame entry: type, data flag and 32-bit offset.
        frames.insert(frames.end(), 6, 0);  // the entry after the last
        std::string name = a.name.substr(0, 8);
        for (char& c : name) c = char(std::toupper(uint8_t(c)));
        name.resize(8, '\0');
        f.ltk.insert(f.ltk.end(), name.begin(), name.end());
        put16(f.ltk, largest);
        put16(f.ltk, largest_unpacked);
        put_u32le(f.ltk, palette_at);
        put16(f.ltk, s.rects.empty() ? 0 : 1);
        const ImdRectDef r = s.rects.empty() ? ImdRectDef{0, 0, 0, 0} : s.rects[0];
        for (int16_t v : {r.x, r.y, r.width, r.height}) put16(f.ltk, uint16_t(v));
        put16(f.ltk, uint32_t(s.frames.size()));
        put16(f.ltk, uint16_t(s.x));
        put16(f.ltk, uint16_t(s.y));
        put16(f.ltk, s.width);
        put16(f.ltk, s.height);
        f.ltk.insert(f.ltk.end(), frames.begin(), frames.end());
    }
    return f;
}

} // namespace tools
