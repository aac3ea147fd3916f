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

// The ring is kept as a flat history: the LZH_N bytes before pos are the
// ring's content, output goes on from there, and once pos passes
// LZH_LIMIT the last LZH_N bytes slide back to the start. Matches are
// copied 64 bytes at a time, hence the spare bytes at the end.
inline constexpr uint32_t LZH_RUN = 4096;
inline constexpr uint32_t LZH_LIMIT = LZH_N + LZH_RUN;
inline constexpr uint32_t LZH_BUFFER = LZH_LIMIT + LZH_F + 64;

// The decoder's scalar state lives with each stream's tables.
struct LzhufState {
    uint64_t bit_buffer;   // next bit in bit 63; below the bits counted, only the data's next bits
    uint32_t bit_count;
    uint32_t fill_bits;    // zero bits put in past the end of the data
    uint32_t pos;          // where the next byte goes
    uint32_t produced;
    uint32_t target;
    uint32_t pending_at;   // the rest of a match not yet delivered
    uint32_t pending;      // its length
    bool started;
    bool ended;            // the coded data ran out
    bool table_stale;      // the whole table is to be made again
};

// The walk down the tree's first LZH_TABLE_BITS levels, by those bits: the
// nodes taken (the root first) and the child of the last one. A swap gives
// two nodes each other's subtrees; only the entries that pass one of them
// change.
inline constexpr int LZH_TABLE_BITS = 6;
struct LzhufTableEntry {
    uint16_t path[LZH_TABLE_BITS + 1];
    uint16_t next;
};

struct LzhufWork {
    uint8_t history[LZH_BUFFER];
    uint16_t freq[LZH_T + 1];             // entry T is a sentinel
    uint16_t parent[LZH_T + LZH_N_CHAR];  // entries T and up lead from a symbol to its leaf
    uint16_t child[LZH_T + 1];            // left child, or symbol + T for a leaf; one spare
    LzhufTableEntry table[1 << LZH_TABLE_BITS];
    uint8_t table_levels[1 << LZH_TABLE_BITS];  // bits the entry takes
    // For each node the table passes, its depth + 1 and above that the bits
    // that lead to it; 0 for the others (or a node that left the table).
    uint16_t in_table[LZH_T + 1];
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
