// The LZSS decoder on any bytes: byte 0 picks the variant and the preset,
// bytes 1-3 the output length (up to 256 KB), the rest is the stream.
#include "chunk/lzss.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    if (len < 4) return 0;
    LzssVariant v = data[0] & 1 ? LzssVariant::long_match : LzssVariant::standard;
    LzssPreset p = (data[0] & 6) == 0 ? LzssPreset::below_start
                   : (data[0] & 6) == 2 ? LzssPreset::whole_ring
                                        : LzssPreset::none;
    size_t out_len = (size_t(data[1]) | size_t(data[2]) << 8 | size_t(data[3] & 3) << 16);
    std::vector<uint8_t> ring(LZSS_RING, 0x5A), out(out_len);
    LzssRing r{ring.data(), 0};
    lzss_preset(&r, v, p);
    LzssResult res = lzss_decode(data + 4, len - 4, out.data(), out.size(), v, &r);
    if (res.produced > out_len || res.consumed > len - 4) __builtin_trap();
    // The same stream again from the ring it left.
    lzss_decode(data + 4, len - 4, out.data(), out.size(), v, &r);
    return 0;
}
