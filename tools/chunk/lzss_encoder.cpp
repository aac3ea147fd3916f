/*
 * Packs bytes as LZSS items, each either a literal or a reference to an absolute ring position.
 * encode_lzss works through the input with a match finder, and lzss_reference lays out the bytes
 * of each match. A flag byte precedes every group of up to eight items, lowest bit first, with a
 * set bit for a literal.
 */
#include "tools/chunk/lzss_encoder.h"

#include "tools/chunk/ring_matcher.h"

#include <vector>

namespace tools {

Bytes lzss_reference(uint16_t ring_pos, uint16_t length, LzssVariant v) {
    Bytes out;
    // Position 0xABC with length 5 gives BC A2; as a long match of length 20 it gives BC AF 02.
    // Lengths below 3 can't be expressed.
    uint16_t code = length >= 18 ? 15 : uint16_t(length - 3);
    out.push_back(uint8_t(ring_pos & 0xFF));
    out.push_back(uint8_t(((ring_pos >> 8) & 0x0F) << 4 | code));
    if (v == LzssVariant::long_match && length >= 18) out.push_back(uint8_t(length - 18));
    return out;
}

Bytes encode_lzss(const Bytes& data, const LzssOptions& o) {
    const size_t start = o.start >= 0 ? size_t(o.start) & (LZSS_RING - 1) : lzss_start(o.variant);
    const int variant_max = o.variant == LzssVariant::long_match ? LZSS_MAX_LONG : LZSS_MAX_STANDARD;
    // A longest of 1 or 2, or one beyond the variant's limit, falls back to that limit.
    const int max_len = o.longest >= 3 && o.longest < variant_max ? o.longest : variant_max;
    // Preset blanks the coder may point at: those just behind the start.
    const size_t blanks = o.preset == LzssPreset::whole_ring ? LZSS_RING
                          : o.preset == LzssPreset::below_start ? start : 0;
    RingMatcher m(data, blanks, LZSS_RING, 96);
    Bytes out;
    size_t flag_at = 0;
    // Starting at 8 makes the first item open a flag byte, so empty input yields no bytes at all.
    int bit = 8;
    // Must run before the item's own bytes are added, or a new flag byte would land behind them.
    auto item = [&](bool literal) {
        if (bit == 8) {
            flag_at = out.size();
            out.push_back(0);
            bit = 0;
        }
        if (literal) out[flag_at] |= uint8_t(1u << bit);
        ++bit;
    };
    const int64_t total = m.total();
    for (int64_t pos = m.first(); pos < total;) {
        int limit = total - pos < max_len ? int(total - pos) : max_len;
        RingMatcher::Match best = o.matches ? m.find(pos, limit) : RingMatcher::Match{};
        if (best.length >= 3) {
            item(false);
            // History index h sits at ring position start - blanks + h.
            uint16_t ring_pos = uint16_t((start + LZSS_RING - blanks + size_t(best.source)) & (LZSS_RING - 1));
            Bytes r = lzss_reference(ring_pos, uint16_t(best.length), o.variant);
            out.insert(out.end(), r.begin(), r.end());
            for (int k = 0; k < best.length; ++k) m.insert(pos + k);
            pos += best.length;
        } else {
            item(true);
            out.push_back(data[size_t(pos - m.first())]);
            m.insert(pos);
            ++pos;
        }
    }
    return out;
}

} // namespace tools
