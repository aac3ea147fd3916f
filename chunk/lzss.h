// The LZSS coding shared by the archives of the programs: a 4,096-byte
// ring, flag bytes read from bit 0 up (1 a literal, 0 a reference of two
// bytes: a 12-bit ring position and a length of 3 to 18). The forms differ
// in where the ring's write position starts, how much of the ring starts as
// blanks, and whether a length code of 15 takes one more byte (18 to 273).
// Bytes in and out come with their lengths: decoding stops at exactly the
// output length, also inside a reference, and never reads past the input.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint16_t LZSS_RING = 4096;
inline constexpr uint16_t LZSS_START_STANDARD = 0xFEE;  // 4,078
inline constexpr uint16_t LZSS_START_LONG = 0x111;      // 273
inline constexpr uint16_t LZSS_MAX_STANDARD = 18;
inline constexpr uint16_t LZSS_MAX_LONG = 273;

enum class LzssVariant : uint8_t {
    standard,    // lengths 3 to 18
    long_match,  // a length code of 15 is the next byte + 18
};

// What of the ring is blanks (20h) before the first byte.
enum class LzssPreset : uint8_t {
    below_start,  // the positions below the start; the rest is left as it is
    whole_ring,
    none,         // a ring the caller keeps from an earlier stream
};

// A ring that lives as long as its caller wants: in a memory block of the
// program, or across the parts of one frame.
struct LzssRing {
    uint8_t* bytes;  // LZSS_RING bytes
    uint16_t pos;    // the write position
};

// The write position of a fresh ring of this variant.
inline constexpr uint16_t lzss_start(LzssVariant v) {
    return v == LzssVariant::long_match ? LZSS_START_LONG : LZSS_START_STANDARD;
}
void lzss_preset(LzssRing* ring, LzssVariant v, LzssPreset preset);

struct LzssResult {
    size_t produced;  // output bytes written (at most out_len)
    size_t consumed;  // input bytes read (at most in_len)
};

// Decodes until out_len bytes are written or the input ends; the ring holds
// the last bytes afterwards and its position has moved on.
LzssResult lzss_decode(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len,
                       LzssVariant v, LzssRing* ring);

// What a decoding cut at the end of its output leaves for the next call on
// the same stream (a picture decoded a row at a time): the flag bits not
// yet used and the rest of a reference.
struct LzssCarry {
    unsigned flags = 0;
    uint16_t src = 0;   // the ring position the cut reference reads next
    uint16_t left = 0;  // its bytes still to copy
};
// The same, going on where the last call with this carry stopped; in is
// the stream from the first byte that call left unread.
LzssResult lzss_decode(const uint8_t* in, size_t in_len, uint8_t* out, size_t out_len,
                       LzssVariant v, LzssRing* ring, LzssCarry* carry);
