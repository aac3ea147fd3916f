// The LZW decoder of compressed-stream method 2: the coding of the Unix
// compress format in block mode with at most 12 bits, without its file
// header. It runs inside the stream library's request model and keeps its
// progress between requests.
#pragma once
#include <cstdint>

inline constexpr uint16_t LZW_CLEAR = 256;
inline constexpr uint16_t LZW_FIRST_FREE = 257;
inline constexpr uint16_t LZW_TABLE = 4096;     // codes 0 to 4,095
inline constexpr uint16_t LZW_STACK = 4096;     // holds the longest string of a 12-bit table
inline constexpr uint32_t LZW_HISTORY = 32768;  // recent output, for strings copied whole

// The decoder's scalar state lives with each stream's tables, so that a
// stream's progress is its own.
struct LzwState {
    uint16_t width;        // 9 to 12 bits
    uint16_t maxcode;
    uint16_t free_code;
    uint16_t prev_code;
    uint8_t prev_first;
    bool clear;
    bool first;
    bool ended;            // the data ended, or the data were damaged
    bool prev_known;       // the last string delivered is the string of prev_code
    uint16_t prev_length;
    uint32_t prev_start;   // where in the output the last string began
    uint32_t produced;     // bytes decoded so far (wraps; only differences count)
    uint32_t pending_at;   // output position of the rest of a string not yet delivered
    uint32_t pending;      // its length
    uint32_t bit_offset;
    int32_t bit_size;      // usable bits of the group
    uint8_t group[16];     // n bytes for n-bit codes, padded for the bit reader
};

// The work area of one stream. The prefix and suffix tables define every
// string; besides them each code remembers where its string last stood in
// the output, so that a string still in the history is copied whole
// instead of being walked back through its prefixes.
struct LzwWork {
    uint16_t prefix[LZW_TABLE];  // code of the prefix string
    uint8_t suffix[LZW_TABLE];   // last byte of the string
    uint32_t start[LZW_TABLE];   // output position of the string
    uint16_t length[LZW_TABLE];  // its length; 0 when only the chain knows it
    uint8_t stack[LZW_STACK];    // a string walked from its chain, filled from the end
    uint8_t history[LZW_HISTORY + 16];  // the last 16 bytes take over-long stores
    LzwState state;
};

inline constexpr uint32_t CS_LZW_WORK_BYTES = sizeof(LzwWork);

void cs_init_lzw();
void cs_decode_lzw();
