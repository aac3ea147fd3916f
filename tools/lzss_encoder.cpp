/*
 * Compresses data greedily into groups of up to eight items, each group led by a flag byte. At
 * each position the encoder looks for the longest earlier copy through hash chains, then for a run
 * of blanks in the part of the ring preset before decoding. It emits a reference when three or
 * more bytes match, else a literal. References name absolute ring positions, not distances, so the
 * start position and preset must agree with the decoder's.
 */
#include "tools/lzss_encoder.h"

#include <vector>

namespace tools {

// Takes a length of at least 3. The second byte holds ring bits 8 to 11 above the length code:
// position 0xFEE with length 5 gives EE F2. Code 15 means 18, and in the long variant it is
// followed by the rest, so length 30 adds the byte 12 and length 18 adds 0.
Bytes lzss_reference(uint16_t ring_pos, uint16_t length, LzssVariant v) {
    Bytes out;
    uint16_t code = length >= 18 ? 15 : uint16_t(length - 3);
    out.push_back(uint8_t(ring_pos & 0xFF));
    out.push_back(uint8_t(((ring_pos >> 8) & 0x0F) << 4 | code));
    if (v == LzssVariant::long_match && length >= 18) out.push_back(uint8_t(length - 18));
    return out;
}

namespace {

constexpr size_t kHashSize = 1 << 14;
constexpr int kChain = 96;

// Different triples may share a slot; the byte comparison in encode_lzss sorts them out.
inline size_t hash3(const uint8_t* p) {
    return ((size_t(p[0]) << 10) ^ (size_t(p[1]) << 5) ^ p[2]) & (kHashSize - 1);
}

}  // namespace

Bytes encode_lzss(const Bytes& data, const LzssOptions& o) {
    const size_t n = data.size();
    const uint16_t start = lzss_start(o.variant);
    const size_t max_len = o.variant == LzssVariant::long_match ? LZSS_MAX_LONG : LZSS_MAX_STANDARD;
    // Preset blanks the coder may point at: ring positions [0, blanks).
    const size_t blanks = o.preset == LzssPreset::whole_ring ? LZSS_RING
                          : o.preset == LzssPreset::below_start ? start : 0;
    std::vector<int32_t> head(kHashSize, -1), prev(n ? n : 1, -1);
    Bytes out;
    size_t flag_at = 0;
    int bit = 8;
    // Must run before the item's own bytes are appended, since it reserves the flag byte in front
    // of them. Bits fill from the lowest, 1 for a literal and 0 for a reference. The flag is kept
    // as an index because growing out may move its storage.
    auto item = [&](bool literal) {
        if (bit == 8) {
            flag_at = out.size();
            out.push_back(0);
            bit = 0;
        }
        if (literal) out[flag_at] |= uint8_t(1u << bit);
        ++bit;
    };
    auto insert = [&](size_t i) {
        if (i + 3 > n) return;
        size_t h = hash3(&data[i]);
        prev[i] = head[h];
        head[h] = int32_t(i);
    };
    size_t i = 0;
    while (i < n) {
        size_t best_len = 0, best_pos = 0;
        size_t room = n - i < max_len ? n - i : max_len;
        if (o.matches && room >= 3) {
            // Bytes written earlier, at most 4,095 back.
            if (i + 3 <= n) {
                int chain = kChain;
                for (int32_t j = head[hash3(&data[i])]; j >= 0 && chain-- > 0; j = prev[size_t(j)]) {
                    size_t d = i - size_t(j);
                    // The chain runs from newest to oldest, so the remaining candidates are
                    // farther still.
                    if (d >= LZSS_RING) break;
                    // The source may run into the bytes being coded: six equal bytes become one
                    // literal and a reference of length 5 at distance 1, which a bytewise copy
                    // rebuilds.
                    size_t l = 0;
                    while (l < room && data[size_t(j) + l] == data[i + l]) ++l;
                    if (l > best_len) {
                        best_len = l;
                        best_pos = (start + size_t(j)) & (LZSS_RING - 1);
                        if (l == room) break;
                    }
                }
            }
            // A run of blanks from the preset part, while it is not yet
            // overwritten: ring position p is written by output byte
            // (p - start) mod 4,096.
            size_t run = 0;
            while (run < room && data[i + run] == 0x20) ++run;
            // On a tie the match in real data is kept. The test of blanks also keeps blanks - run
            // from wrapping below zero.
            if (run > best_len && blanks >= run) {
                for (size_t p = blanks - run;; --p) {
                    size_t first_write = (p + LZSS_RING - start) & (LZSS_RING - 1);
                    bool untouched = true;
                    for (size_t k = 0; k < run; ++k) {
                        size_t w = ((p + k) + LZSS_RING - start) & (LZSS_RING - 1);
                        // Cell p + k is read when output byte i + k is made, so its first write
                        // must come later than that. From i = 4,095 on no cell passes, as w is at
                        // most 4,095.
                        if (w < i + k + 1) untouched = false;
                    }
                    (void)first_write;
                    if (untouched) {
                        best_len = run;
                        best_pos = p;
                        break;
                    }
                    // Stops before the unsigned p would wrap, and gives up after 66 positions to
                    // bound the search.
                    if (p == 0 || blanks - p > run + 64) break;
                }
            }
        }
        // A reference costs at least two bytes, and its length code cannot express less than 3.
        if (best_len >= 3) {
            item(false);
            Bytes r = lzss_reference(uint16_t(best_pos), uint16_t(best_len), o.variant);
            out.insert(out.end(), r.begin(), r.end());
            // Positions inside the match are entered too, so that later matches can start there.
            for (size_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            item(true);
            out.push_back(data[i]);
            insert(i);
            ++i;
        }
    }
    return out;
}

} // namespace tools
