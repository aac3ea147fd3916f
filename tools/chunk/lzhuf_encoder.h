// The LZHUF coding of method 3: LZSS over a 4,096-byte ring that starts
// filled with blanks (so early matches may reach into the blanks), matches
// of 3 to 60 bytes, symbols through an adaptive Huffman tree of 627 nodes,
// and match positions as a fixed code of their upper 6 bits and 6 plain bits.
#pragma once
#include "tools/chunk/chunk_builder.h"

namespace tools {

// Coded data for the given bytes (the stream header carries the size).
Bytes encode_lzhuf(const Bytes& data);

// Hand-made fixtures: the coded bits of a sequence of symbols (0..255 a
// literal, 256.. a match of symbol - 253 bytes, followed by its position).
struct LzhufSymbol {
    int symbol;
    int position = 0;  // distance back minus 1, for a match
};
Bytes encode_lzhuf_symbols(const std::vector<LzhufSymbol>& symbols);

} // namespace tools
