#include "chunk/lzhuf.h"

#include "chunk/stream.h"

#include <cstring>

namespace {

// Upper position bits u take 3 bits (u = 0), 4 (1..3), 5 (4..11), 6 (12..23),
// 7 (24..47) or 8 (48..63); the codes are consecutive in that order, so u
// covers 2^(8 - length) of the 256 byte values.
constexpr LzhufPositionTables make_position_tables() {
    LzhufPositionTables t{};
    constexpr struct { int count, length; } groups[] = {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}};
    int i = 0;
    int u = 0;
    for (auto g : groups) {
        for (int k = 0; k < g.count; ++k, ++u) {
            for (int r = 0; r < (1 << (8 - g.length)); ++r, ++i) {
                t.code[i] = uint8_t(u);
                t.len[i] = uint8_t(g.length);
            }
        }
    }
    return t;
}

LzhufWork& work() { return *static_cast<LzhufWork*>(cs_cur->work); }

// The bits of the coded data, most significant first, from a buffer refilled
// a byte at a time; past the end of the data the refill brings zero bytes
// (and counts them, so that a symbol cut off with the data is seen).
struct BitReader {
    uint32_t buffer;   // next bit in bit 31
    uint32_t count;
    uint32_t fill_bits;

    [[gnu::always_inline]] inline void refill() {
        while (count <= 24) {
            int b = cs_read_byte();
            if (b < 0) {
                b = 0;
                fill_bits += 8;
            }
            buffer |= uint32_t(b) << (24 - count);
            count += 8;
        }
    }
    [[gnu::always_inline]] inline uint32_t bit() {
        if (count == 0) refill();
        uint32_t v = buffer >> 31;
        buffer <<= 1;
        --count;
        return v;
    }
    [[gnu::always_inline]] inline uint32_t byte() {
        if (count < 8) refill();
        uint32_t v = buffer >> 24;
        buffer <<= 8;
        count -= 8;
        return v;
    }
    // True once a zero bit from past the end has been taken.
    bool ran_out() const { return count < fill_bits; }
};

void start_tree(LzhufWork& w) {
    for (int i = 0; i < LZH_N_CHAR; ++i) {
        w.freq[i] = 1;
        w.child[i] = uint16_t(i + LZH_T);
        w.parent[i + LZH_T] = uint16_t(i);
    }
    for (int i = 0, j = LZH_N_CHAR; j <= LZH_R; i += 2, ++j) {
        w.freq[j] = uint16_t(w.freq[i] + w.freq[i + 1]);
        w.child[j] = uint16_t(i);
        w.parent[i] = w.parent[i + 1] = uint16_t(j);
    }
    w.freq[LZH_T] = 0xFFFF;
    w.parent[LZH_R] = 0;
}

// Leaf frequencies halved (rounded up), internal nodes made again from the
// lowest pair upward, and every parent link set again.
void rebuild(LzhufWork& w) {
    int j = 0;
    for (int i = 0; i < LZH_T; ++i) {
        if (w.child[i] >= LZH_T) {
            w.freq[j] = uint16_t((w.freq[i] + 1u) / 2u);
            w.child[j] = w.child[i];
            ++j;
        }
    }
    for (int i = 0, n = LZH_N_CHAR; n < LZH_T; i += 2, ++n) {
        uint16_t f = uint16_t(w.freq[i] + w.freq[i + 1]);
        int k = n - 1;
        while (f < w.freq[k]) --k;
        ++k;
        std::memmove(&w.freq[k + 1], &w.freq[k], size_t(n - k) * sizeof w.freq[0]);
        w.freq[k] = f;
        std::memmove(&w.child[k + 1], &w.child[k], size_t(n - k) * sizeof w.child[0]);
        w.child[k] = uint16_t(i);
    }
    for (int i = 0; i < LZH_T; ++i) {
        int k = w.child[i];
        if (k >= LZH_T) {
            w.parent[k] = uint16_t(i);
        } else {
            w.parent[k] = w.parent[k + 1] = uint16_t(i);
        }
    }
}

// Swaps node c (whose frequency just became k) past the run of nodes it
// now outweighs, so that the order stays sorted; returns its new place.
inline int update_swap(LzhufWork& w, int c, uint16_t k) {
    uint16_t* const freq = w.freq;
    uint16_t* const parent = w.parent;
    uint16_t* const child = w.child;
    int l = c + 1;
    while (k > freq[l + 1]) ++l;
    freq[c] = freq[l];
    freq[l] = k;

    int i = child[c];
    parent[i] = uint16_t(l);
    if (i < LZH_T) parent[i + 1] = uint16_t(l);

    int j = child[l];
    child[l] = uint16_t(i);
    parent[j] = uint16_t(c);
    if (j < LZH_T) parent[j + 1] = uint16_t(c);
    child[c] = uint16_t(j);
    return l;
}

// One more of this symbol: frequencies up the path from its leaf to the
// root, swapping where a node outweighs the next.
void update(LzhufWork& w, int c) {
    do {
        uint16_t k = ++w.freq[c];
        if (k > w.freq[c + 1]) c = update_swap(w, c, k);
        c = w.parent[c];
    } while (c != 0);
}

[[gnu::always_inline]] inline int decode_symbol(LzhufWork& w, BitReader& bits) {
    uint32_t c = w.child[LZH_R];
    while (c < uint32_t(LZH_T)) {
        c += bits.bit();
        c = w.child[c];
    }
    const int symbol = int(c) - LZH_T;
    if (w.freq[LZH_R] == LZH_MAX_FREQ) rebuild(w);
    update(w, w.parent[symbol + LZH_T]);
    return symbol;
}

[[gnu::always_inline]] inline uint32_t decode_position(BitReader& bits) {
    uint32_t i = bits.byte();
    uint32_t upper = uint32_t(lzh_position.code[i]) << 6;
    int more = lzh_position.len[i] - 2;
    while (more-- > 0) i = (i << 1) | bits.bit();
    return upper | (i & 0x3Fu);
}

} // namespace

const LzhufPositionTables lzh_position = make_position_tables();

void cs_init_lzhuf() {
    LzhufState& st = work().state;
    std::memset(&st, 0, sizeof st);
}

void cs_decode_lzhuf() {
    LzhufWork& w = work();
    LzhufState& st = w.state;
    if (!st.started) {
        start_tree(w);
        std::memset(w.ring, ' ', LZH_START);
        // The rest of the ring is written before a well-formed stream reads it;
        // zeros keep damaged streams from reading what the block held before.
        std::memset(w.ring + LZH_START, 0, sizeof w.ring - LZH_START);
        st.write_pos = LZH_START;
        st.produced = 0;
        st.target = cs_cur->size;
        st.started = true;
    }
    // The loop keeps its state in locals: the stores into the ring could
    // otherwise alias every field.
    BitReader bits{st.bit_buffer, st.bit_count, st.fill_bits};
    uint8_t* const ring = w.ring;
    uint32_t r = st.write_pos;
    uint32_t produced = st.produced;
    const uint32_t target = st.target;
    uint32_t src = st.match_src;
    uint32_t len = st.pending ? st.match_len : 0;
    uint32_t done = st.match_done;
    bool stop = false;
    for (;;) {
        // The match in progress is always copied to its end.
        while (done < len) {
            uint8_t b = ring[(src + done) & (LZH_N - 1)];
            ring[r] = b;
            r = (r + 1) & (LZH_N - 1);
            ++produced;
            ++done;
            if (!cs_put_byte(b)) {
                stop = true;
                break;
            }
        }
        if (stop || produced >= target || st.ended) break;
        int c = decode_symbol(w, bits);
        // The fill bits sit below the real ones; a symbol that took one of
        // them was cut off with the data. Ending there delivers fewer bytes
        // than the size, which the caller can see, instead of noise.
        if (bits.ran_out()) {
            st.ended = true;
            break;
        }
        if (c < 256) {
            ring[r] = uint8_t(c);
            r = (r + 1) & (LZH_N - 1);
            ++produced;
            len = done = 0;
            if (!cs_put_byte(uint8_t(c))) break;
        } else {
            len = uint32_t(c - 255 + LZH_THRESHOLD);
            uint32_t p = decode_position(bits);
            if (bits.ran_out()) {
                st.ended = true;
                len = done = 0;
                break;
            }
            src = (r - p - 1u) & (LZH_N - 1);
            done = 0;
        }
    }
    st.bit_buffer = bits.buffer;
    st.bit_count = bits.count;
    st.fill_bits = bits.fill_bits;
    st.write_pos = uint16_t(r);
    st.produced = produced;
    st.match_src = uint16_t(src);
    st.match_len = uint8_t(len);
    st.match_done = uint8_t(done);
    st.pending = done < len;
}
