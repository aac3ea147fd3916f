// The LZW coding of method 2 (compress's block mode, 9 to 12 bits, no file
// header). Codes go least significant bit first in groups of n bytes for
// n-bit codes; because the decoder drops the rest of a group when the width
// grows or after a clear code, the group is then written out whole, padded.
#pragma once
#include "tools/chunk/chunk_builder.h"

namespace tools {

// clear_when_full: once the table holds 4,096 entries, send a clear code
// and start a new table (otherwise the full table is used to the end).
Bytes encode_lzw(const Bytes& data, bool clear_when_full = true);

// Packs given codes with the width and group rules the decoder applies,
// for hand-made fixtures (a code of 256 is taken as a clear).
Bytes pack_lzw_codes(const std::vector<uint16_t>& codes);

} // namespace tools
