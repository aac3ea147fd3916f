#include "chunk/lzw.h"

#include "chunk/stream.h"

#include <cstring>

namespace {

constexpr uint32_t kMask = LZW_HISTORY - 1;
static_assert((LZW_HISTORY & kMask) == 0 && LZW_HISTORY > LZW_STACK + 1);

LzwWork& work() { return *static_cast<LzwWork*>(cs_cur->work); }

// Most strings are a few bytes long: a call to the library's copy would
// cost more than the copy.
inline void copy_short(uint8_t* d, const uint8_t* s, uint32_t n) {
    if (n > 16) {
        std::memcpy(d, s, n);
        return;
    }
    for (; n >= 4; n -= 4, d += 4, s += 4) std::memcpy(d, s, 4);
    for (; n; --n) *d++ = *s++;
}

// The next code, or -1 at the end of the data. Codes come least
// significant bit first in groups of n bytes for n-bit codes; a new group
// starts when the width grows, after a clear, or when the group is used up.
// A clear or a table that outgrew the width sets bit_size to 0, so that
// one test per code finds all three.
template <class State>
[[gnu::always_inline]] inline int lzw_code(State& st, uint8_t* group) {
    if (int32_t(st.bit_offset) >= st.bit_size) {
        if (st.free_code > st.maxcode) {
            ++st.width;
            st.maxcode = st.width >= 12 ? LZW_TABLE : uint16_t((1u << st.width) - 1u);
        }
        if (st.clear) {
            st.width = 9;
            st.maxcode = 511;
            st.clear = false;
        }
        uint32_t n = cs_read_raw(group, st.width);
        // A group too short for one whole code only comes from damaged data.
        st.bit_size = int32_t(n * 8u) - int32_t(st.width - 1u);
        if (n == 0 || st.bit_size <= 0) return -1;
        st.bit_offset = 0;
    }
    uint32_t bits;
    std::memcpy(&bits, group + (st.bit_offset >> 3), 4);  // little-endian, as the codes
    bits >>= st.bit_offset & 7u;
    st.bit_offset += st.width;
    return int(bits & ((1u << st.width) - 1u));
}

// Puts n bytes at output position `at` of the history.
inline void history_put(LzwWork& w, uint32_t at, const uint8_t* src, uint32_t n) {
    uint32_t p = at & kMask;
    uint32_t first = n < LZW_HISTORY - p ? n : LZW_HISTORY - p;
    copy_short(w.history + p, src, first);
    if (n > first) copy_short(w.history, src + first, n - first);
}

// Copies n bytes of output from position `from` to position `at`, first
// byte first: a string that contains its own start repeats it.
inline void history_copy(LzwWork& w, uint32_t from, uint32_t at, uint32_t n) {
    uint8_t* h = w.history;
    uint32_t s = from & kMask;
    uint32_t d = at & kMask;
    if (at - from >= n && s + n <= LZW_HISTORY && d + n <= LZW_HISTORY) {
        copy_short(h + d, h + s, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) h[(d + i) & kMask] = h[(s + i) & kMask];
}

// Hands output bytes [at, at + n) to the request. When the request is
// full, the byte in hand goes to the stream buffer and the rest waits.
bool lzw_deliver(LzwWork& w, uint32_t at, uint32_t n) {
    LzwState& st = w.state;
    uint32_t k = cs_wanted < n ? cs_wanted : n;
    if (cs_deliver && k) {
        uint32_t p = at & kMask;
        uint32_t first = k < LZW_HISTORY - p ? k : LZW_HISTORY - p;
        copy_short(cs_dest, w.history + p, first);
        if (k > first) copy_short(cs_dest + first, w.history, k - first);
        cs_dest += k;
    }
    cs_wanted -= k;
    if (k == n) {
        st.pending = 0;
        return true;
    }
    cs_put_byte(w.history[(at + k) & kMask]);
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
        stack[--top] = w.suffix[c];
        c = w.prefix[c] & 0x0FFFu;
    }
    if (top == 0) return 0;
    stack[--top] = w.suffix[c];
    return top;
}

} // namespace

void cs_init_lzw() {
    LzwWork& w = work();
    std::memset(w.prefix, 0, sizeof w.prefix);
    std::memset(w.suffix, 0, sizeof w.suffix);
    std::memset(w.start, 0, sizeof w.start);
    std::memset(w.length, 0, sizeof w.length);
    for (int i = 0; i < 256; ++i) w.suffix[i] = uint8_t(i);
    LzwState& st = w.state;
    std::memset(&st, 0, sizeof st);
    st.width = 9;
    st.maxcode = 511;
    st.free_code = LZW_FIRST_FREE;
    st.first = true;
}

// The scalar state as locals of the decoding loop (no array inside, so
// that nothing takes its address and the compiler keeps it in registers).
struct Hot {
    uint32_t width, maxcode, free_code, prev_code, prev_length, prev_start, produced, bit_offset;
    int32_t bit_size;
    uint8_t prev_first;
    bool clear, ended, prev_known;
    void load(const LzwState& st) {
        width = st.width;
        maxcode = st.maxcode;
        free_code = st.free_code;
        prev_code = st.prev_code;
        prev_length = st.prev_length;
        prev_start = st.prev_start;
        produced = st.produced;
        bit_offset = st.bit_offset;
        bit_size = st.bit_size;
        prev_first = st.prev_first;
        clear = st.clear;
        ended = st.ended;
        prev_known = st.prev_known;
    }
    void store(LzwState& st) const {
        st.width = uint16_t(width);
        st.maxcode = uint16_t(maxcode);
        st.free_code = uint16_t(free_code);
        st.prev_code = uint16_t(prev_code);
        st.prev_length = uint16_t(prev_length);
        st.prev_start = prev_start;
        st.produced = produced;
        st.bit_offset = bit_offset;
        st.bit_size = bit_size;
        st.prev_first = prev_first;
        st.clear = clear;
        st.ended = ended;
        st.prev_known = prev_known;
    }
};

// Copies 1 to 16 bytes exactly, without a loop.
inline void copy_upto16(uint8_t* d, const uint8_t* s, uint32_t n) {
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else {
        uint8_t a = s[0], b = s[n >> 1], c = s[n - 1];
        d[0] = a;
        d[n >> 1] = b;
        d[n - 1] = c;
    }
}

void cs_decode_lzw() {
    LzwWork& w = work();
    LzwState& st = w.state;
    if (st.pending && !lzw_deliver(w, st.pending_at, st.pending)) return;
    if (st.ended) return;
    if (st.first) {
        st.first = false;
        int code = lzw_code(st, st.group);
        if (code < 0) {
            st.ended = true;
            return;
        }
        const uint32_t at = st.produced;
        w.history[at & kMask] = uint8_t(code);
        st.produced = at + 1;
        st.prev_code = uint16_t(code);
        st.prev_first = uint8_t(code);
        st.prev_start = at;
        st.prev_length = 1;
        st.prev_known = code < 256;
        if (!lzw_deliver(w, at, 1)) return;
    }
    // The loop keeps the state in locals: stores of output bytes could
    // otherwise alias every field and force it back to memory.
    Hot s;
    s.load(st);
    uint8_t* const group = st.group;
    uint8_t* const h = w.history;
    uint8_t* dest = cs_dest;
    uint32_t wanted = cs_wanted;
    const bool deliver = cs_deliver;
    auto save = [&] {
        s.store(st);
        cs_dest = dest;
        cs_wanted = wanted;
    };
    for (;;) {
        int code = lzw_code(s, group);
        if (code < 0) break;
        if (code == LZW_CLEAR) {
            std::memset(w.prefix, 0, 256 * sizeof w.prefix[0]);
            s.clear = true;
            s.bit_size = 0;
            s.free_code = LZW_CLEAR;
            code = lzw_code(s, group);
            if (code < 0) break;
        }
        const uint32_t c = uint32_t(code);
        const uint32_t free_code = s.free_code;
        const uint32_t at = s.produced;
        const uint32_t d = at & kMask;
        uint32_t len;
        bool delivered = false;
        if (c < 256) {
            len = 1;
            h[d] = uint8_t(c);
            if (wanted) {
                if (deliver) *dest++ = uint8_t(c);
                --wanted;
                delivered = true;
            }
        } else {
            // The string stands whole in the history when its code (or, for
            // a code not yet in the table, the previous string) is known
            // and recent; else its chain gives it.
            uint32_t from = 0;
            len = 0;
            if (c < free_code) {
                len = w.length[c];
                from = w.start[c];
            } else if (s.prev_known) {
                len = s.prev_length + 1u;
                from = s.prev_start;
            }
            const uint32_t src = from & kMask;
            if (len != 0 && len <= 16 && wanted >= len && at - from >= 16 && at - from + 32 <= LZW_HISTORY &&
                src + 16 <= LZW_HISTORY && d + len <= LZW_HISTORY) {
                // The common case: a short recent string that fits the
                // request, stored over-long into the history and exactly
                // into the destination. The extra bytes cover history at
                // most 16 bytes past the output, so every copy keeps that
                // margin from the oldest byte it reads.
                uint64_t a, b;
                std::memcpy(&a, h + src, 8);
                std::memcpy(&b, h + src + 8, 8);
                if (deliver) {
                    copy_upto16(dest, h + src, len);
                    dest += len;
                }
                std::memcpy(h + d, &a, 8);
                std::memcpy(h + d + 8, &b, 8);
                wanted -= len;
                delivered = true;
            } else if (len != 0 && at - from + len + 16 <= LZW_HISTORY) {
                history_copy(w, from, at, len);
            } else {
                uint32_t top = lzw_walk(w, c, free_code, s.prev_code, s.prev_first);
                if (top == 0) {
                    s.ended = true;
                    save();
                    return;
                }
                len = LZW_STACK - top;
                history_put(w, at, w.stack + top, len);
            }
        }
        const uint8_t first = h[d];
        if (free_code < LZW_TABLE) {
            w.prefix[free_code] = s.prev_code;
            w.suffix[free_code] = first;
            w.start[free_code] = s.prev_start;
            w.length[free_code] = s.prev_known ? uint16_t(s.prev_length + 1u) : 0;
            s.free_code = uint16_t(free_code + 1);
            if (s.free_code > s.maxcode) s.bit_size = 0;
        }
        // Whether this string is its code's string: a code past the next
        // free one (damaged data) names some other string.
        s.prev_known = c < free_code || (c == free_code && s.prev_known);
        s.prev_code = uint16_t(c);
        s.prev_first = first;
        s.prev_start = at;
        s.prev_length = uint16_t(len);
        s.produced = at + len;
        if (delivered) continue;
        if (wanted < len) {
            // The request fills inside this string: the rest waits.
            save();
            lzw_deliver(w, at, len);
            return;
        }
        if (deliver) {
            uint32_t part = len < LZW_HISTORY - d ? len : LZW_HISTORY - d;
            copy_short(dest, h + d, part);
            if (len > part) copy_short(dest + part, h, len - part);
            dest += len;
        }
        wanted -= len;
    }
    s.ended = true;
    save();
}
