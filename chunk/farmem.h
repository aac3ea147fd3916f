// Far memory: blocks outside the near heap and copies, moves and fills of
// any length. The compressed streams take their work memory here. The
// library works on host pointers; where blocks come from is bound per
// program: host memory in splitter, DOS blocks inside the machine image in
// v32sim (whose host pointers then address the emulated megabyte, so that
// comparing them compares linear addresses).
#pragma once
#include <cstdint>

// Where blocks come from: whole paragraphs (16 bytes), paragraph-aligned.
struct FarMemoryServices {
    void* (*alloc)(uint16_t paragraphs);  // null when memory is short
    void (*free)(void* block);
    uint16_t (*largest)();                // paragraphs of the largest free block
    // The cost of the bytes a move, copy, fill or zero-fill touched (on the
    // machine, their time at its processor's speed); null: free, as on the
    // host.
    void (*charge)(uint32_t bytes) = nullptr;
};

extern const FarMemoryServices fm_host_services;
extern const FarMemoryServices* far_memory;
void fm_bind(const FarMemoryServices* services);

// Live host blocks, so that a test can see every block given back.
int fm_host_live_blocks();

inline constexpr uint32_t FM_QUERY = 0xFFFFFFFFu;  // count asking for the largest block
inline constexpr uint16_t FM_ZERO = 0x0001;        // flags: zero-fill

// Allocates ceil(count / 16) paragraphs; null on failure. A count that
// needs more than FFFFh paragraphs is refused rather than cut to 16 bits.
// The query form (count FM_QUERY) allocates nothing and returns null: a
// host pointer cannot carry the byte count, which fm_largest_block gives.
void* fm_alloc(uint32_t count, uint16_t reserved, uint16_t flags);
uint32_t fm_largest_block();
void fm_free(void* block);

void* fm_move(void* dest, const void* src, uint32_t count);
void fm_copy(void* dest, const void* src, uint16_t count);
void fm_fill(void* dest, uint8_t value, uint32_t count);
int fm_compare(const void* a, const void* b);
void* fm_normalize_far(void* p);
