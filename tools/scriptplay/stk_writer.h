// Writes STK archives as the script player reads them: a u16 count, 22-byte
// entries (13-byte name, u32 stored size, u32 absolute offset, u8 packed
// flag), then the members' data. A packed member is its u32 unpacked size,
// the long-match marker 34 12 78 56 when that variant is used, then the
// LZSS stream.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/chunk/lzss_encoder.h"

#include <string>
#include <vector>

namespace tools {

struct StkMember {
    std::string name;  // written as given (at most 12 characters)
    Bytes data;
    bool packed = false;
    bool long_match = false;  // the marker and the long-match variant
    LzssOptions lzss{};       // how a packed member without the marker is packed
};

// The packed form of a member's bytes (size, marker, stream).
Bytes pack_stk_data(const Bytes& data, bool long_match, const LzssOptions& options = {});
Bytes build_stk(const std::vector<StkMember>& members);

} // namespace tools
