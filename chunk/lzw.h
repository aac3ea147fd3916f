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

// The output history is one flat buffer: bytes 0 to 255 hold each byte
// value once (so that a one-byte code is copied like any other string),
// output goes on from LZW_BASE, and once it passes LZW_LIMIT the last
// LZW_HISTORY bytes slide back to LZW_BASE. Strings are copied 16 bytes at
// a time, hence the spare bytes at the end.
inline constexpr uint32_t LZW_BASE = 512;
inline constexpr uint32_t LZW_RUN = 32768;  // output between two slides
inline constexpr uint32_t LZW_LIMIT = LZW_BASE + LZW_HISTORY + LZW_RUN;
// Strings longer than the stack only come from damaged data, and are
// copied only while they start at most LZW_HISTORY - 16 - length bytes
// back (and at least length - 1): none is longer than this.
inline constexpr uint32_t LZW_LONGEST = (LZW_HISTORY - 15) / 2;
// A whole group of codes is decoded at a time where it can be, with
// strings of up to LZW_FAST bytes, so the output may pass the end of a
// request (or LZW_LIMIT) by 8 of them; one string of any kind may pass it
// by its length.
inline constexpr uint32_t LZW_FAST = 2048;
inline constexpr uint32_t LZW_PAST = 8u * LZW_FAST > LZW_LONGEST ? 8u * LZW_FAST : LZW_LONGEST;
inline constexpr uint32_t LZW_BUFFER = LZW_LIMIT + LZW_PAST + 64;

// Each code's place: where its string stands in the buffer and its length,
// in one word so that a code costs one load. A length of 0 means only the
// chain knows the string: it slid out of the buffer, or damaged data made
// it. Damaged data can also make a chain that changes later (through a code
// not yet in the table, or through entry 256, whose prefix is the code
// before a clear), so that the copy and the chain differ; such a place is
// unsettled, and its copy is taken only while it starts at most
// LZW_HISTORY - 16 - length bytes back, as for an overlong string, so that
// damaged data decode alike whatever the buffer holds.
inline constexpr uint32_t LZW_AT_MASK = 0x1FFFF;
inline constexpr int LZW_LENGTH_SHIFT = 17;
inline constexpr uint32_t LZW_LENGTH_MASK = 0x3FFF;
inline constexpr uint32_t LZW_UNSETTLED = 0x80000000u;

// The decoder's scalar state lives with each stream's tables, so that a
// stream's progress is its own. Positions are indexes into the buffer.
struct LzwState {
    // The place that the next code adds: the previous string's, with its
    // length plus one if the previous code's chain is that string, else 0,
    // and unsettled unless that chain is for good.
    uint32_t next_place;
    uint16_t prev_code;
    uint32_t pos;          // where the next string goes
    uint32_t pending_at;   // the rest of a string not yet delivered
    uint32_t pending;      // its length
    uint32_t bit_offset;
    int32_t bit_size;      // usable bits of the group
    uint16_t width;        // 9 to 12 bits
    uint16_t maxcode;
    uint16_t free_code;
    bool clear;
    bool first;
    bool ended;            // the data ended, or the data were damaged
    uint8_t group[16];     // n bytes for n-bit codes, padded for the bit reader
};

// The work area of one stream. The chains define every string: a code's
// prefix code in the low 16 bits, its last byte above. The last entry of
// each table takes the stores made once the table is full.
struct LzwWork {
    uint32_t place[LZW_TABLE + 1];
    uint32_t chain[LZW_TABLE + 1];
    uint8_t stack[LZW_STACK];  // a string walked from its chain, filled from the end
    uint8_t buffer[LZW_BUFFER];
    LzwState state;
};

inline constexpr uint32_t CS_LZW_WORK_BYTES = sizeof(LzwWork);

void cs_init_lzw();
void cs_decode_lzw();
