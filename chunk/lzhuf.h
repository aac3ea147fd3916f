// The LZHUF decoder of compressed-stream method 3: LZSS over a 4,096-byte
// ring with the symbols coded by an adaptive Huffman tree and the upper
// bits of match positions by a fixed code. splitter's build only.
#pragma once
#include <cstdint>

inline constexpr int LZH_N = 4096;             // ring
inline constexpr int LZH_F = 60;               // longest match
inline constexpr int LZH_THRESHOLD = 2;
inline constexpr int LZH_N_CHAR = 256 - LZH_THRESHOLD + LZH_F;  // 314 symbols
inline constexpr int LZH_T = LZH_N_CHAR * 2 - 1;                 // 627 tree nodes
inline constexpr int LZH_R = LZH_T - 1;                          // the root
inline constexpr uint16_t LZH_MAX_FREQ = 0x8000;
inline constexpr int LZH_START = LZH_N - LZH_F;                  // first write position, 4,036

// The decoder's scalar state lives with each stream's tables.
struct LzhufState {
    uint32_t bit_buffer;   // next bit in bit 31
    uint32_t bit_count;
    uint32_t fill_bits;    // zero bits put in past the end of the data
    bool started;
    bool ended;            // the coded data ran out
    bool pending;          // a match in progress
    uint16_t write_pos;
    uint16_t match_src;
    uint8_t match_len;
    uint8_t match_done;
    uint32_t produced;
    uint32_t target;
};

struct LzhufWork {
    uint8_t ring[LZH_N + LZH_F - 1];
    uint16_t freq[LZH_T + 1];           // entry T is a sentinel
    uint16_t parent[LZH_T + LZH_N_CHAR];  // entries T and up lead from a symbol to its leaf
    uint16_t child[LZH_T];              // left child, or symbol + T for a leaf
    LzhufState state;
};

inline constexpr uint32_t CS_LZHUF_WORK_BYTES = sizeof(LzhufWork);

// The fixed code of the upper 6 bits of a match position, looked up by the
// next 8 bits: the value, and how many of those 8 bits its code used.
struct LzhufPositionTables {
    uint8_t code[256];
    uint8_t len[256];
};
extern const LzhufPositionTables lzh_position;

void cs_init_lzhuf();
void cs_decode_lzhuf();
