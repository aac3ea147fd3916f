#include "chunk/lzss.h"

#include <cstring>

void lzss_preset(LzssRing* ring, LzssVariant v, LzssPreset preset) {
    ring->pos = lzss_start(v);
    if (preset == LzssPreset::whole_ring)
        std::memset(ring->bytes, 0x20, LZSS_RING);
    else if (preset == LzssPreset::below_start)
        std::memset(ring->bytes, 0x20, ring->pos);
}

namespace {

// Copies a reference of len bytes from ring position src to out + op. The
// output stands for the ring: the byte at ring distance d behind the write
// position is the output byte d back, once that many were written. Only
// references that reach before the first output byte read the ring itself.
void copy_reference(uint8_t* out, size_t out_len, size_t op, size_t len, unsigned src, uint16_t start,
                    const uint8_t* ring_bytes) {
    // Distance behind the write position, 1 to 4,096.
    size_t w = (start + op) & (LZSS_RING - 1);
    size_t d = ((w - src) & (LZSS_RING - 1));
    if (d == 0) d = LZSS_RING;
    if (d <= op) {
        uint8_t* o = out + op;
        const uint8_t* s = o - d;
        if (d >= 16 && out_len - op >= len + 16) {
            // Whole 16-byte pieces; what they write past the reference
            // is output still to come, written again in its turn.
            for (size_t k = 0; k < len; k += 16) std::memcpy(o + k, s + k, 16);
        } else if (d >= len) {
            std::memcpy(o, s, len);
        } else {
            for (size_t k = 0; k < len; ++k) o[k] = s[k];
        }
        return;
    }
    for (size_t k = 0; k < len; ++k, ++op) {
        size_t back = op >= d ? 1 : 0;
        out[op] = back ? out[op - d] : ring_bytes[(src + k) & (LZSS_RING - 1)];
    }
}

}  // namespace

LzssResult lzss_decode(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len,
                       LzssVariant v, LzssRing* ring) {
    return lzss_decode(in, in_len, out, out_len, v, ring, nullptr);
}

// The ring is brought up to date from the output at the end.
LzssResult lzss_decode(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len,
                       LzssVariant v, LzssRing* ring, LzssCarry* carry) {
    const bool long_match = v == LzssVariant::long_match;
    const uint8_t* ring_bytes = ring->bytes;
    const uint16_t start = ring->pos;
    size_t ip = 0, op = 0;
    unsigned flags = carry ? carry->flags : 0;  // bit 8 and up: flags left in the byte
    if (carry && carry->left) {
        size_t len = carry->left < out_len ? carry->left : out_len;
        copy_reference(out, out_len, 0, len, carry->src, start, ring_bytes);
        op = len;
        carry->src = uint16_t((carry->src + len) & (LZSS_RING - 1));
        carry->left = uint16_t(carry->left - len);
    }
    while (op < out_len) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            if (ip >= in_len) break;
            flags = 0xFF00u | in[ip++];
        }
        if (flags & 1) {
            if (ip >= in_len) break;
            out[op++] = in[ip++];
            continue;
        }
        if (ip + 2 > in_len) {
            ip = in_len;
            break;
        }
        unsigned b0 = in[ip], b1 = in[ip + 1];
        ip += 2;
        unsigned src = b0 | ((b1 & 0xF0u) << 4);
        size_t len = (b1 & 0x0Fu) + 3;
        if (long_match && len == 18) {
            if (ip >= in_len) break;
            len = size_t(in[ip++]) + 18;
        }
        const size_t whole = len;
        if (len > out_len - op) len = out_len - op;
        copy_reference(out, out_len, op, len, src, start, ring_bytes);
        op += len;
        if (carry && whole > len) {
            carry->src = uint16_t((src + len) & (LZSS_RING - 1));
            carry->left = uint16_t(whole - len);
        }
    }
    if (carry) carry->flags = flags;
    // The ring's last LZSS_RING bytes are the output's last ones.
    size_t keep = op < LZSS_RING ? op : LZSS_RING;
    for (size_t k = op - keep; k < op; ++k) ring->bytes[(start + k) & (LZSS_RING - 1)] = out[k];
    ring->pos = uint16_t((start + op) & (LZSS_RING - 1));
    return {op, ip};
}
