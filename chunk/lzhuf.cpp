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

static_assert(LZH_BUFFER - LZH_LIMIT >= LZH_F + 64);

LzhufWork& work() { return *static_cast<LzhufWork*>(cs_cur->work); }

// The bits of the coded data, most significant first, read in place from
// the stream's memory or a file stream's block, eight bytes at a time
// while eight are left; the rest a byte at a time. Past the end of the
// data the refill brings zero bytes (and counts them, so that a symbol cut
// off with the data is seen).
struct Reader {
    uint64_t buffer;  // next bit in bit 63
    uint32_t count;
    uint32_t fill_bits;
    const uint8_t* p;  // the next byte at hand and the end of them (null: none)
    const uint8_t* e;
    const uint8_t* from;  // where p stood at the stream's consumed count
};

// Tops the buffer up to more than 56 bits.
[[gnu::noinline]] Reader refill_bytes(Reader r) {
    if (r.e - r.p < 8) {
        // A file stream's block is refilled (what was taken is counted
        // first).
        cs_cur->consumed += uint32_t(r.p - r.from);
        r.from = r.p = cs_input(64, &r.e);
    }
    while (r.count <= 56) {
        int b;
        if (r.p) {
            b = r.p < r.e ? *r.p++ : -1;
        } else {
            b = cs_read_byte();
        }
        if (b < 0) {
            b = 0;
            r.fill_bits += 8;
        }
        // The bits below the count are the data's next ones or zero: the
        // byte lands on bits equal to its own.
        r.buffer |= uint64_t(b) << (56 - r.count);
        r.count += 8;
    }
    return r;
}

// Tops the buffer up to at least 56 bits (from fewer than 64).
[[gnu::always_inline]] inline void refill(Reader& r) {
    if (r.e - r.p >= 8) {
        uint64_t v;
        std::memcpy(&v, r.p, 8);
        r.buffer |= __builtin_bswap64(v) >> r.count;
        r.p += (63 - r.count) >> 3;
        r.count |= 56;
    } else {
        r = refill_bytes(r);
    }
}

// True once a zero bit from past the end has been taken.
[[gnu::always_inline]] inline bool ran_out(const Reader& r) { return r.count < r.fill_bits; }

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
    w.child[LZH_T] = 0;
    w.state.table_stale = true;
}

// Table entries [from, to) made again from the tree, marking the nodes
// they pass.
void fill_table(LzhufWork& w, uint32_t from, uint32_t to) {
    for (uint32_t bits = from; bits < to; ++bits) {
        LzhufTableEntry& e = w.table[bits];
        uint32_t node = LZH_R;
        uint32_t c = w.child[node];
        uint32_t m = 0;
        e.path[0] = uint16_t(node);
        w.in_table[node] = 1;
        while (c < uint32_t(LZH_T) && m < uint32_t(LZH_TABLE_BITS)) {
            node = c + ((bits >> (LZH_TABLE_BITS - 1 - m)) & 1u);
            e.path[++m] = uint16_t(node);
            w.in_table[node] = uint16_t((m + 1u) | ((bits >> (LZH_TABLE_BITS - m)) << 4));
            c = w.child[node];
        }
        for (uint32_t k = m + 1; k <= uint32_t(LZH_TABLE_BITS); ++k) e.path[k] = 0;
        e.next = uint16_t(c);
        w.table_levels[bits] = uint8_t(m);
    }
}

[[gnu::noinline]] void build_table(LzhufWork& w) {
    std::memset(w.in_table, 0, sizeof w.in_table);
    fill_table(w, 0, 1u << LZH_TABLE_BITS);
    w.state.table_stale = false;
}

// The entries below a node of the table that just took another subtree.
[[gnu::noinline]] void refresh_table(LzhufWork& w, uint32_t mark) {
    const uint32_t depth = (mark & 15u) - 1u;
    const uint32_t span = LZH_TABLE_BITS - depth;
    const uint32_t from = (mark >> 4) << span;
    fill_table(w, from, from + (1u << span));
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
    w.state.table_stale = true;
}

// Swaps node c (whose frequency just became k) past the run of nodes it
// now outweighs, so that the order stays sorted; returns its new place.
inline uint32_t update_swap(LzhufWork& w, uint32_t c, uint16_t k) {
    uint16_t* const freq = w.freq;
    uint16_t* const parent = w.parent;
    uint16_t* const child = w.child;
    uint32_t l = c + 1;
    while (k > freq[l + 1]) ++l;
    freq[c] = freq[l];
    freq[l] = k;

    uint32_t i = child[c];
    parent[i] = uint16_t(l);
    if (i < LZH_T) parent[i + 1] = uint16_t(l);

    uint32_t j = child[l];
    child[l] = uint16_t(i);
    parent[j] = uint16_t(c);
    if (j < LZH_T) parent[j + 1] = uint16_t(c);
    child[c] = uint16_t(j);
    // The two never lie on one path (l weighs what c did: less than
    // anything above c, more than anything below it), so their entries
    // are apart.
    if (__builtin_expect(w.in_table[c] | w.in_table[l], 0)) {
        if (w.in_table[c]) refresh_table(w, w.in_table[c]);
        if (w.in_table[l]) refresh_table(w, w.in_table[l]);
    }
    return l;
}

// One more of a symbol for node c and its ancestors by their parent links,
// swapping where a node outweighs the next. Node c itself always counts:
// the leaf of the rarest symbol sits in node 0, and only the root's parent
// link ends the walk.
[[gnu::noinline]] void update_up(LzhufWork& w, uint32_t c) {
    do {
        uint16_t k = ++w.freq[c];
        if (k > w.freq[c + 1]) c = update_swap(w, c, k);
        c = w.parent[c];
    } while (c != 0);
}

// The same along the path the symbol was decoded by (path[0] the root,
// path[n] its leaf), which holds until the first swap: the frequencies up
// it do not wait on one another's parent link.
[[gnu::always_inline]] inline void update_path(LzhufWork& w, const uint16_t* path, uint32_t n) {
    for (;;) {
        const uint32_t c = path[n];
        const uint16_t k = ++w.freq[c];
        if (__builtin_expect(k > w.freq[c + 1], 0)) {
            update_up(w, w.parent[update_swap(w, c, k)]);
            return;
        }
        if (n == 0) return;
        --n;
    }
}

// Copies a match of 3 to 60 bytes from d bytes back (1 to 4,096), first
// byte first: a match that overlaps its own start repeats it. Up to 64
// bytes are written.
[[gnu::always_inline]] inline void copy_match(uint8_t* out, uint32_t d, uint32_t len) {
    const uint8_t* from = out - d;
    if (__builtin_expect(d >= 16, 1)) {
        // Each 16 bytes read lie before the 16 written.
        typedef uint8_t V16 __attribute__((vector_size(16)));
        for (int i = 0; i < 4; ++i) {
            V16 v;
            std::memcpy(&v, from + 16 * i, 16);
            std::memcpy(out + 16 * i, &v, 16);
        }
    } else if (d == 1) {
        std::memset(out, out[-1], 64);
    } else {
        for (uint32_t i = 0; i < len; ++i) out[i] = from[i];
    }
}

// Hands history bytes [at, at + n) to the request. When the request is
// full, the byte in hand goes to the stream buffer and the rest waits.
void lzh_deliver(LzhufState& st, const uint8_t* h, uint32_t at, uint32_t n) {
    uint32_t k = cs_wanted < n ? cs_wanted : n;
    if (cs_deliver && k) {
        std::memcpy(cs_dest, h + at, k);
        cs_dest += k;
    }
    cs_wanted -= k;
    if (k == n) {
        st.pending = 0;
        return;
    }
    cs_put_byte(h[at + k]);
    st.pending_at = at + k + 1;
    st.pending = n - k - 1;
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
    uint8_t* const h = w.history;
    if (!st.started) {
        start_tree(w);
        // The ring as the first byte finds it: its last 60 bytes (zeros,
        // so that damaged streams do not read what the block held before)
        // are the oldest, then the 4,036 blanks.
        std::memset(h, 0, LZH_F);
        std::memset(h + LZH_F, ' ', LZH_START);
        st.pos = LZH_N;
        st.produced = 0;
        st.target = cs_cur->size;
        st.started = true;
    }
    if (st.pending) {
        lzh_deliver(st, h, st.pending_at, st.pending);
        if (st.pending) return;
    }
    if (st.ended) return;

    // The loop keeps its state in locals: the stores into the history could
    // otherwise alias every field.
    CodecStream* const cs = cs_cur;
    Reader r{st.bit_buffer, st.bit_count, st.fill_bits, nullptr, nullptr, nullptr};
    r.from = r.p = cs_input(64, &r.e);
    uint16_t* const child = w.child;
    uint32_t pos = st.pos;
    uint32_t produced = st.produced;
    const uint32_t target = st.target;
    bool ended = false;
    uint8_t* dest = cs_dest;
    uint32_t wanted = cs_wanted;
    const bool deliver = cs_deliver;
    uint32_t mark = 0, made = 0;
    bool filled = false;
    uint16_t path[LZH_TABLE_BITS + 66];

    for (;;) {
        if (pos >= LZH_LIMIT) {
            std::memmove(h, h + pos - LZH_N, LZH_N);
            pos = LZH_N;
        }
        // Bytes go into the history up to the end of the request (or the
        // slide), and from there to the destination in one copy; a match
        // is always made whole.
        mark = pos;
        const uint32_t stop = LZH_LIMIT - pos < wanted ? LZH_LIMIT : pos + wanted;
        while (pos < stop && produced < target) {
            // Enough bits for the symbols of any tree of these weights and a
            // position; a deeper walk would refill as it goes.
            if (r.count < 40) refill(r);
            // Down the tree from the root: the first levels by the table,
            // then one bit per level, noting the path for the update.
            if (w.state.table_stale) build_table(w);
            const uint32_t first = uint32_t(r.buffer >> (64 - LZH_TABLE_BITS));
            std::memcpy(path, w.table[first].path, sizeof w.table[first]);
            uint32_t c = w.table[first].next;
            uint32_t n = w.table_levels[first];
            uint64_t bits = r.buffer << n;
            uint32_t count = r.count - n;
            while (c < uint32_t(LZH_T) && count != 0) {
                const uint32_t node = c + uint32_t(bits >> 63);
                bits <<= 1;
                --count;
                path[++n] = uint16_t(node);
                c = child[node];
            }
            r.buffer = bits;
            r.count = count;
            bool on_path = true;
            while (c < uint32_t(LZH_T)) {
                if (r.count == 0) refill(r);
                c = child[c + uint32_t(r.buffer >> 63)];
                r.buffer <<= 1;
                --r.count;
                on_path = false;
            }
            // The fill bits sit below the real ones; a symbol that took one
            // of them was cut off with the data. Ending there delivers fewer
            // bytes than the size, which the caller can see, instead of
            // noise.
            if (ran_out(r)) {
                ended = true;
                break;
            }
            const uint32_t symbol = c - uint32_t(LZH_T);
            if (w.freq[LZH_R] == LZH_MAX_FREQ) {
                rebuild(w);
                on_path = false;
            }
            if (on_path) {
                update_path(w, path, n);
            } else {
                update_up(w, w.parent[c]);
            }
            if (symbol < 256) {
                h[pos++] = uint8_t(symbol);
                ++produced;
                continue;
            }
            // A match: the upper 6 bits of its position by the fixed code
            // (looked up by the next 8 bits), then the lower 6 plainly.
            const uint32_t len = symbol - 255u + uint32_t(LZH_THRESHOLD);
            if (r.count < 14) refill(r);
            const uint32_t i = uint32_t(r.buffer >> 56);
            const uint32_t used = lzh_position.len[i] + 6u;
            const uint32_t p = (uint32_t(lzh_position.code[i]) << 6) | (uint32_t(r.buffer >> (64u - used)) & 0x3Fu);
            r.buffer <<= used;
            r.count -= used;
            if (ran_out(r)) {
                ended = true;
                break;
            }
            copy_match(h + pos, p + 1u, len);
            pos += len;
            produced += len;
        }
        made = pos - mark;
        if (made >= wanted) {
            filled = true;
            break;
        }
        if (deliver) {
            std::memcpy(dest, h + mark, made);
            dest += made;
        }
        wanted -= made;
        if (ended || produced >= target) break;
    }
    cs->consumed += uint32_t(r.p - r.from);
    st.bit_buffer = r.buffer;
    st.bit_count = r.count;
    st.fill_bits = r.fill_bits;
    st.pos = pos;
    st.produced = produced;
    st.ended = ended;
    cs_dest = dest;
    cs_wanted = wanted;
    // A request that fills inside the last bytes: the rest waits.
    if (filled) lzh_deliver(st, h, mark, made);
}
