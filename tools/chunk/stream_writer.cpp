/*
 * Puts a method byte and the little-endian length of the uncompressed data in front of the output
 * of the chosen coder. The stored and run-length coders are here; LZW and LZHUF come from their
 * own encoders. An unknown method yields the header alone.
 */
#include "tools/chunk/stream_writer.h"

#include "tools/chunk/lzhuf_encoder.h"
#include "tools/chunk/lzw_encoder.h"

namespace tools {

Bytes stream_header(uint8_t method, uint32_t size) {
    Bytes out{method};
    put_u32le(out, size);
    return out;
}

Bytes encode_stored(const Bytes& data) { return data; }

Bytes encode_rle(const Bytes& data) {
    Bytes out;
    size_t i = 0;
    const size_t n = data.size();
    while (i < n) {
        // The count has seven bits, so longer runs are split: 200 equal bytes become FF b and C9
        // b, for 127 and 73.
        size_t run = 1;
        while (i + run < n && run < 127 && data[i + run] == data[i]) ++run;
        if (run >= 3) {
            out.push_back(uint8_t(0x80 | run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // Literals up to the next run of three.
        size_t j = i;
        // No run of three starts at i, so j advances at least once and a literal count is never 0.
        // For a b b b the output is 01 a 83 b.
        while (j < n && j - i < 127) {
            if (j + 2 < n && data[j] == data[j + 1] && data[j] == data[j + 2]) break;
            ++j;
        }
        out.push_back(uint8_t(j - i));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(j));
        i = j;
    }
    return out;
}

Bytes encode_stream(uint8_t method, const Bytes& data, const StreamOptions& options) {
    Bytes out = stream_header(method, uint32_t(data.size()));
    Bytes coded;
    switch (method) {
    case 0: coded = encode_stored(data); break;
    case 1: coded = encode_rle(data); break;
    case 2: coded = encode_lzw(data, options.lzw_clear_when_full); break;
    case 3: coded = encode_lzhuf(data); break;
    default: break;
    }
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

} // namespace tools
