#include "chunk/lzw.h"

#include "chunk/stream.h"

#include <cstring>

namespace {

static_assert(LZW_BASE >= 256 + 16);  // the byte values, and a copy's overread
static_assert(LZW_LONGEST >= LZW_STACK && LZW_FAST <= LZW_STACK && LZW_BUFFER <= LZW_AT_MASK + 1);
static_assert(LZW_LONGEST + 1 <= LZW_LENGTH_MASK && (LZW_LENGTH_MASK << LZW_LENGTH_SHIFT) < LZW_UNSETTLED);

LzwWork& work() { return *static_cast<LzwWork*>(cs_cur->work); }

[[gnu::always_inline]] inline uint32_t place_at(uint32_t p) { return p & LZW_AT_MASK; }
[[gnu::always_inline]] inline uint32_t place_length(uint32_t p) { return (p >> LZW_LENGTH_SHIFT) & LZW_LENGTH_MASK; }
// Whether a settled place holds a string of 1 to LZW_FAST bytes, in one
// test.
[[gnu::always_inline]] inline bool place_short(uint32_t p) {
    return p - (1u << LZW_LENGTH_SHIFT) < LZW_FAST << LZW_LENGTH_SHIFT;
}

// Copies n bytes (n >= 1) 16 at a time, writing up to 15 bytes past the
// end. A source that ends at or before the destination comes out right
// however close the two are: each step reads before it writes, and it only
// writes past the source's end.
[[gnu::always_inline]] inline void copy16(uint8_t* d, const uint8_t* s, uint32_t n) {
    typedef uint8_t V16 __attribute__((vector_size(16)));
    uint8_t* const e = d + n;
    do {
        V16 a;
        std::memcpy(&a, s, 16);
        std::memcpy(d, &a, 16);
        d += 16;
        s += 16;
    } while (d < e);
}

// Hands buffer bytes [at, at + n) to the request. When the request is
// full, the byte in hand goes to the stream buffer and the rest waits.
bool lzw_deliver(LzwState& st, const uint8_t* h, uint32_t at, uint32_t n) {
    uint32_t k = cs_wanted < n ? cs_wanted : n;
    if (cs_deliver && k) {
        std::memcpy(cs_dest, h + at, k);
        cs_dest += k;
    }
    cs_wanted -= k;
    if (k == n) {
        st.pending = 0;
        return true;
    }
    cs_put_byte(h[at + k]);
    st.pending_at = at + k + 1;
    st.pending = n - k - 1;
    return false;
}

// The string of a code by its chain, last byte first. 0 when the chain is
// longer than the stack: only damaged data (a loop) make one.
uint32_t lzw_walk(LzwWork& w, uint32_t c, uint32_t free_code, uint32_t prev_code, uint8_t prev_first) {
    uint8_t* const stack = w.stack;
    uint32_t top = LZW_STACK;
    // A code not yet in the table is the previous string plus its own
    // first byte.
    if (c >= free_code) {
        stack[--top] = prev_first;
        c = prev_code;
    }
    while (c >= 256) {
        if (top == 0) return 0;
        stack[--top] = uint8_t(w.chain[c] >> 16);
        c = w.chain[c] & 0x0FFFu;
    }
    if (top == 0) return 0;
    stack[--top] = uint8_t(c);
    return top;
}

// Keeps the last LZW_HISTORY bytes, moved back to LZW_BASE, and returns
// how far they moved; strings that start before them are left to their
// chains.
[[gnu::noinline]] uint32_t slide(LzwWork& w, uint32_t pos) {
    const uint32_t shift = pos - LZW_HISTORY - LZW_BASE;
    std::memmove(w.buffer + LZW_BASE, w.buffer + LZW_BASE + shift, LZW_HISTORY);
    uint32_t* const place = w.place;
    for (uint32_t c = 256; c < LZW_TABLE; ++c) {
        const uint32_t p = place[c];
        place[c] = place_at(p) >= LZW_BASE + shift ? p - shift : p & (LZW_AT_MASK | LZW_UNSETTLED);
    }
    return shift;
}

// The state that every code touches, as locals of the decoding loop (the
// stores of output bytes could otherwise alias it and force it back to
// memory).
struct Hot {
    uint32_t pos;
    uint32_t next_place;
    uint32_t prev_code;
    uint32_t free_code;
    uint32_t done;         // codes of the group done
    const uint8_t* codes;  // the group's bytes
};

// One code of a whole group while the table has room for the group (or is
// full): a string of a settled place, or the code about to be added, up to
// LZW_FAST bytes. Anything else is left to the general step (false).
template <bool Full>
[[gnu::always_inline]] inline bool fast_code(LzwWork& w, Hot& s, uint32_t c) {
    uint8_t* const out = w.buffer + s.pos;
    uint32_t len;
    uint8_t first;
    if (__builtin_expect(c < s.free_code, 1)) {
        const uint32_t p = w.place[c];
        if (!place_short(p)) return false;
        len = p >> LZW_LENGTH_SHIFT;
        const uint8_t* from = w.buffer + place_at(p);
        first = *from;
        copy16(out, from, len);
    } else {
        // The previous string plus its own first byte.
        if (Full || c != s.free_code || !place_short(s.next_place)) return false;
        len = s.next_place >> LZW_LENGTH_SHIFT;
        const uint8_t* from = w.buffer + place_at(s.next_place);
        first = *from;
        copy16(out, from, len - 1u);
        out[len - 1u] = first;
    }
    if (!Full) {
        w.place[s.free_code] = s.next_place;
        w.chain[s.free_code] = s.prev_code | (uint32_t(first) << 16);
        ++s.free_code;
    }
    s.next_place = s.pos | ((len + 1u) << LZW_LENGTH_SHIFT);
    s.prev_code = c;
    s.pos += len;
    return true;
}

// The code at bit K * W of a group held in two words.
template <uint32_t W, uint32_t K>
[[gnu::always_inline]] inline uint32_t group_code(uint64_t lo, uint64_t hi) {
    constexpr uint32_t o = K * W;
    constexpr uint64_t mask = (uint64_t(1) << W) - 1u;
    if constexpr (o + W <= 64) {
        return uint32_t((lo >> o) & mask);
    } else if constexpr (o >= 64) {
        return uint32_t((hi >> (o - 64)) & mask);
    } else {
        return uint32_t(((lo >> o) | (hi << (64 - o))) & mask);
    }
}

// Codes K to 7 of a whole group of W-bit codes held in two words, up to
// the first one left to the general step.
template <uint32_t W, bool Full, uint32_t K = 0>
[[gnu::always_inline]] inline void fast_codes(LzwWork& w, Hot& s, uint64_t lo, uint64_t hi) {
    if constexpr (K < 8) {
        if (!fast_code<Full>(w, s, group_code<W, K>(lo, hi))) return;
        ++s.done;
        fast_codes<W, Full, K + 1>(w, s, lo, hi);
    }
}

// Whole groups from s.codes on, out of line so that the registers are all
// their own: the next group follows while its start is at most `last`,
// the output is below `stop` and the table cannot outgrow the width in it.
// Returns with s.codes at the last group begun and s.done its codes done.
template <uint32_t W, bool Full>
[[gnu::noinline]] Hot fast_groups(LzwWork& w, Hot s, const uint8_t* last, uint32_t stop, uint32_t grow_at) {
    for (;;) {
        uint64_t lo, hi;
        std::memcpy(&lo, s.codes, 8);
        std::memcpy(&hi, s.codes + 8, 8);
        s.done = 0;
        fast_codes<W, Full>(w, s, lo, hi);
        if (s.done < 8 || s.pos >= stop || s.codes + W > last || (!Full && s.free_code + 8u > grow_at)) return s;
        s.codes += W;
    }
}

} // namespace

void cs_init_lzw() {
    LzwWork& w = work();
    // A byte's string stands among the 256 byte values.
    for (uint32_t i = 0; i < 256; ++i) {
        w.place[i] = i | (1u << LZW_LENGTH_SHIFT);
        w.chain[i] = i << 16;
        w.buffer[i] = uint8_t(i);
    }
    std::memset(w.place + 256, 0, (LZW_TABLE + 1 - 256) * sizeof w.place[0]);
    std::memset(w.chain + 256, 0, (LZW_TABLE + 1 - 256) * sizeof w.chain[0]);
    std::memset(w.buffer + 256, 0, LZW_BASE - 256);
    LzwState& st = w.state;
    std::memset(&st, 0, sizeof st);
    st.width = 9;
    st.maxcode = 511;
    st.free_code = LZW_FIRST_FREE;
    st.first = true;
    st.pos = LZW_BASE;
}

void cs_decode_lzw() {
    LzwWork& w = work();
    LzwState& st = w.state;
    uint8_t* const h = w.buffer;
    if (st.pending && !lzw_deliver(st, h, st.pending_at, st.pending)) return;
    if (st.ended) return;

    // Nothing below takes the address of a local, so that they all can
    // stay in registers.
    Hot s{st.pos, st.next_place, st.prev_code, st.free_code, 0, nullptr};
    uint32_t width = st.width, maxcode = st.maxcode;
    uint32_t mask = (1u << width) - 1u;
    uint32_t bit_offset = st.bit_offset;
    int32_t bit_size = st.bit_size;
    bool clear = st.clear, first = st.first, ended = false;
    uint8_t* const group = st.group;
    const uint8_t* codes = group;  // the group's bytes: in the stream's memory where it can
    uint8_t* dest = cs_dest;
    uint32_t wanted = cs_wanted;
    const bool deliver = cs_deliver;
    uint32_t mark = 0, produced = 0;
    bool filled = false;

    for (;;) {
        if (s.pos >= LZW_LIMIT) {
            const uint32_t shift = slide(w, s.pos);
            s.pos -= shift;
            s.next_place -= shift;  // the previous string is always kept
        }
        // Strings go into the buffer up to the end of the request (or the
        // slide), and from there to the destination in one copy.
        mark = s.pos;
        const uint32_t stop = LZW_LIMIT - s.pos < wanted ? LZW_LIMIT : s.pos + wanted;
        while (s.pos < stop) {
            // Codes come least significant bit first in groups of n bytes
            // for n-bit codes; a new group starts when the width grows,
            // after a clear, or when the group is used up. A clear or a
            // table that outgrew the width sets bit_size to 0, so that one
            // test per code finds all three.
            if (int32_t(bit_offset) >= bit_size) {
                if (s.free_code > maxcode) {
                    ++width;
                    maxcode = width >= 12 ? LZW_TABLE : (1u << width) - 1u;
                }
                if (clear) {
                    width = 9;
                    maxcode = 511;
                    clear = false;
                }
                mask = (1u << width) - 1u;
                CodecStream* cs = cs_cur;
                uint32_t n;
                const uint8_t* last = nullptr;  // where whole groups may go on
                const uint8_t* in_end;
                const uint8_t* in = cs_input(sizeof st.group, &in_end);
                if (in && uint32_t(in_end - in) >= sizeof st.group) {
                    // Read in place, in the stream's memory or a file
                    // stream's block (the group is copied only for the
                    // next request).
                    codes = in;
                    last = in_end - sizeof st.group;
                    cs->consumed += width;
                    n = width;
                } else {
                    codes = group;
                    last = group;
                    n = cs_read_raw(group, width);
                }
                // A group too short for one whole code only comes from
                // damaged data.
                bit_size = int32_t(n * 8u) - int32_t(width - 1u);
                if (n == 0 || bit_size <= 0) {
                    ended = true;
                    break;
                }
                bit_offset = 0;
                // Whole groups at a time while the table cannot outgrow the
                // width inside them (and not right after a clear, whose
                // next code adds entry 256).
                if (bit_size == int32_t(7u * width + 1u) && !first) {
                    const uint32_t grow_at = maxcode < LZW_TABLE ? maxcode + 1u : uint32_t(LZW_TABLE);
                    s.codes = codes;
                    s.done = 0;
                    if (s.free_code + 8u <= grow_at && s.free_code != LZW_CLEAR) {
                        switch (width) {
                        case 9: s = fast_groups<9, false>(w, s, last, stop, grow_at); break;
                        case 10: s = fast_groups<10, false>(w, s, last, stop, grow_at); break;
                        case 11: s = fast_groups<11, false>(w, s, last, stop, grow_at); break;
                        default: s = fast_groups<12, false>(w, s, last, stop, grow_at); break;
                        }
                    } else if (s.free_code == LZW_TABLE) {
                        s = fast_groups<12, true>(w, s, last, stop, grow_at);
                    }
                    if (s.codes != codes) {
                        cs->consumed += uint32_t(s.codes - codes);
                        codes = s.codes;
                    }
                    bit_offset = s.done * width;
                    if (s.done == 8) continue;
                }
            }
            // One code, of any kind.
            uint32_t c;
            {
                uint32_t bits;
                std::memcpy(&bits, codes + (bit_offset >> 3), 4);  // little-endian, as the codes
                c = (bits >> (bit_offset & 7u)) & mask;
                bit_offset += width;
            }
            const uint32_t fc = s.free_code;
            const uint32_t pos = s.pos;
            if (first) {
                // The first code is a byte, whatever its value; its string
                // is that code's string only for a byte's code.
                first = false;
                h[pos] = uint8_t(c);
                s.next_place = pos | (c < 256 ? 2u << LZW_LENGTH_SHIFT : LZW_UNSETTLED);
                s.prev_code = c;
                s.pos = pos + 1u;
                continue;
            }
            // A clear, unless it is the code right after a clear. Its next
            // code comes from a fresh group.
            if (c == LZW_CLEAR && fc != LZW_CLEAR) {
                clear = true;
                bit_size = 0;
                s.free_code = LZW_CLEAR;
                continue;
            }
            const uint32_t prev_at = place_at(s.next_place);
            const uint32_t prev_entry_length = place_length(s.next_place);
            const bool prev_known = prev_entry_length != 0;
            const bool prev_settled = !(s.next_place & LZW_UNSETTLED);
            // A code not yet in the table is the previous string plus its
            // first byte. A string of an unsettled place, or one longer than
            // the stack, is copied only while it starts at most
            // LZW_HISTORY - 16 - length bytes back; else, and for a string
            // only its chain knows, the chain gives it.
            uint32_t from = 0;
            uint32_t len = 0;
            bool settled = false;
            if (c < fc) {
                const uint32_t p = w.place[c];
                len = place_length(p);
                from = place_at(p);
                settled = !(p & LZW_UNSETTLED);
            } else if (prev_known) {
                len = prev_entry_length;
                from = prev_at;
                settled = prev_settled;
            }
            if (len != 0 && ((len <= LZW_STACK && settled) || pos - from + len + 16u <= LZW_HISTORY)) {
                if (c < fc) {
                    copy16(h + pos, h + from, len);
                } else {
                    copy16(h + pos, h + from, len - 1u);
                    h[pos + len - 1u] = h[from];
                }
            } else {
                uint32_t top = lzw_walk(w, c, fc, s.prev_code, h[prev_at]);
                if (top == 0) {
                    ended = true;
                    break;
                }
                len = LZW_STACK - top;
                std::memcpy(h + pos, w.stack + top, len);
            }
            // Code 256 stays the clear code: its entry serves chains only,
            // and its prefix is the code before the clear.
            w.place[fc] = fc == LZW_CLEAR ? prev_at | LZW_UNSETTLED : s.next_place;
            w.chain[fc] = s.prev_code | (uint32_t(h[pos]) << 16);
            s.free_code = fc + (fc < LZW_TABLE ? 1u : 0u);
            if (s.free_code > maxcode) bit_size = 0;
            // Whether this string is its code's string: a code past the next
            // free one (damaged data) names some other string. A byte's
            // string, and one of a settled place, is for good.
            const bool known = c < fc || (c == fc && prev_known);
            settled = known && (c < 256 || settled);
            s.next_place = pos | (known ? (len + 1u) << LZW_LENGTH_SHIFT : 0u) | (settled ? 0u : LZW_UNSETTLED);
            s.prev_code = c;
            s.pos = pos + len;
        }
        produced = s.pos - mark;
        if (produced >= wanted) {
            filled = true;
            break;
        }
        if (deliver) {
            std::memcpy(dest, h + mark, produced);
            dest += produced;
        }
        wanted -= produced;
        if (ended) break;
    }
    st.next_place = s.next_place;
    st.prev_code = uint16_t(s.prev_code);
    st.free_code = uint16_t(s.free_code);
    st.pos = s.pos;
    st.width = uint16_t(width);
    st.maxcode = uint16_t(maxcode);
    st.bit_offset = bit_offset;
    st.bit_size = bit_size;
    st.clear = clear;
    st.first = first;
    st.ended = ended;
    if (codes != group) std::memcpy(group, codes, sizeof st.group);
    cs_dest = dest;
    cs_wanted = wanted;
    // A request that fills inside the last strings: the rest waits.
    if (filled) lzw_deliver(st, h, mark, produced);
}
