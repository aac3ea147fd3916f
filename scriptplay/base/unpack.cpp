/*
 * Expands one LZSS stream into the caller's buffer and returns the size its header states. Both
 * entry points end in the same unpack, which takes a ring block, presets it, decodes into the
 * destination and gives the block back before it returns.
 */
#include "scriptplay/base/unpack.h"

#include "scriptplay/base/memory.h"

#include "chunk/lzss.h"
#include "pc/core/memory.h"

namespace {

int32_t unpack(const uint8_t* src, uint8_t* dst, int32_t source_size) {
    if (source_size < 4) return 0;
    uint32_t n = uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
    size_t at = 4;
    LzssVariant v = LzssVariant::standard;
    if (source_size >= 8 && src[4] == 0x34 && src[5] == 0x12 && src[6] == 0x78 && src[7] == 0x56) {
        v = LzssVariant::long_match;
        at = 8;
    }
    auto* block = static_cast<uint8_t*>(ram_alloc(UNP_RING_BLOCK));
    if (!block) return 0;
    uint8_t* ring_at = block;
    // Steps forward to the next multiple of 16: a linear address ending in 6 gains 10 bytes, one
    // ending in 0 gains none. A block outside the machine image has no such address and is used
    // from its start.
    if (pc::in_image(block)) ring_at += (16u - (pc::far_of(block).linear() & 15u)) & 15u;
    LzssRing ring{ring_at, 0};
    lzss_preset(&ring, v, LzssPreset::below_start);
    lzss_decode(src + at, size_t(source_size) - at, dst, n, v, &ring);
    ram_free(block);
    return int32_t(n);
}

}  // namespace

int32_t unp_lzss_small(const void* source, void* destination, int32_t source_size) {
    return unpack(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), source_size);
}

int32_t unp_lzss(const void* source, void* destination, int32_t source_size) {
    auto* src = static_cast<const uint8_t*>(source);
    if (source_size >= 4) {
        uint32_t n = uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
        if (n < uint32_t(UNP_SMALL_LIMIT)) return unp_lzss_small(source, destination, source_size);
    }
    return unpack(src, static_cast<uint8_t*>(destination), source_size);
}
