// The LZSS unpacker of packed members and packed items: a u32 unpacked
// size, the optional long-match marker 34 12 78 56, then the stream, which
// chunk/lzss.h decodes. The ring is a 4,402-byte block of the memory
// manager, taken for each call, with the ring at its first 16-byte-aligned
// address. The source's size bounds every read; the output stops at the
// unpacked size, which the destination must hold.
#pragma once
#include <cstdint>

// The unpacked size, or 0 when the ring block cannot be obtained (or the
// source is shorter than its size word).
int32_t unp_lzss(const void* source, void* destination, int32_t source_size);
// The same for results below 65,530 bytes.
int32_t unp_lzss_small(const void* source, void* destination, int32_t source_size);

inline constexpr int32_t UNP_SMALL_LIMIT = 65530;
inline constexpr int32_t UNP_RING_BLOCK = 4402;
