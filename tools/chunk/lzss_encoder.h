// Packs bytes into the LZSS coding that chunk/lzss.h decodes, with real
// matches (hash chains over the bytes written so far and the ring's preset
// blanks, through the match finder shared with the LZHUF coder), in either
// variant, writing absolute ring positions. Used by the STK writer, the script tools and
// the tests; the simulation's archive writer takes the whole-ring form.
#pragma once
#include "chunk/lzss.h"
#include "tools/chunk/chunk_builder.h"

namespace tools {

struct LzssOptions {
    LzssVariant variant = LzssVariant::standard;
    LzssPreset preset = LzssPreset::below_start;  // what the decoder presets to blanks
    bool matches = true;                          // false: literals only
    int start = -1;    // the ring's first write position; -1: the variant's
    int longest = 0;   // the longest match written (3 up); 0: the variant's
};

// The stream alone (no size in front).
Bytes encode_lzss(const Bytes& data, const LzssOptions& options = {});

// One reference as the decoder reads it: the two bytes (and the extra
// length byte of a long match), for hand-made fixtures.
Bytes lzss_reference(uint16_t ring_pos, uint16_t length, LzssVariant v);

} // namespace tools
