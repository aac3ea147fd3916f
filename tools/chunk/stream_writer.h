// Writes compressed streams: the 5-byte header (method, size) and the coded
// data of method 0 (stored), 1 (run-length), 2 (LZW) or 3 (LZHUF).
#pragma once
#include "tools/chunk/chunk_builder.h"

namespace tools {

Bytes stream_header(uint8_t method, uint32_t size);

// Coded data only, no header.
Bytes encode_stored(const Bytes& data);
// Runs of three or more become 0x80 | count and the byte; other bytes go
// as literal groups (count, bytes). Counts are 1 to 127.
Bytes encode_rle(const Bytes& data);

struct StreamOptions {
    bool lzw_clear_when_full = true;  // emit a clear code once the table is full
};

// A whole stream: header and coded data.
Bytes encode_stream(uint8_t method, const Bytes& data, const StreamOptions& options = {});

} // namespace tools
