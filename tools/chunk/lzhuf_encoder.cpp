/*
 * Compresses bytes into LZHUF form by joining three pieces: a match finder, an adaptive Huffman
 * tree and a fixed prefix code for match positions. encode_lzhuf picks a match or a literal at
 * each step and hands it to put_symbol, which codes the symbol through the tree and appends the
 * position for a match. encode_lzhuf_symbols feeds ready-made symbols down the same path. The tree
 * changes after every symbol, so the decoder must see the same symbols in the same order, and one
 * Tree serves one stream only.
 */
#include "tools/chunk/lzhuf_encoder.h"

#include "tools/chunk/ring_matcher.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace tools {

namespace {

constexpr int N = 4096;
constexpr int F = 60;
constexpr int THRESHOLD = 2;
// 256 literals plus the match lengths 3 to 60 make 314 symbols, hence T = 627 nodes with the root
// R at 626.
constexpr int N_CHAR = 256 - THRESHOLD + F;
constexpr int T = N_CHAR * 2 - 1;
constexpr int R = T - 1;
constexpr int START = N - F;

class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void put(uint32_t value, int bits) {  // the low `bits` bits, most significant first
        for (int b = bits - 1; b >= 0; --b) {
            acc_ = uint8_t((acc_ << 1) | ((value >> b) & 1u));
            if (++n_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                n_ = 0;
            }
        }
    }
    void finish() {
        // The last byte is filled with zero bits on the right: a remaining 101 becomes 0xA0.
        if (n_ > 0) out_.push_back(uint8_t(acc_ << (8 - n_)));
        n_ = 0;
    }

private:
    Bytes& out_;
    uint8_t acc_ = 0;
    int n_ = 0;
};

// The adaptive tree, kept as the decoder keeps it: nodes sorted by
// frequency, an internal node's children at son and son + 1.
class Tree {
public:
    Tree() {
        for (int i = 0; i < N_CHAR; ++i) {
            freq_[i] = 1;
            son_[i] = i + T;
            prnt_[i + T] = i;
        }
        int i = 0;
        // Pairs neighbouring nodes from the bottom up. All leaves start at 1, so the sums come out
        // already in ascending order and the root holds 314.
        for (int j = N_CHAR; j <= R; ++j, i += 2) {
            freq_[j] = freq_[i] + freq_[i + 1];
            son_[j] = i;
            prnt_[i] = prnt_[i + 1] = j;
        }
        // A sentinel above any count the root can reach, which stops the search in update at the
        // end of the array.
        freq_[T] = 0xFFFF;
        prnt_[R] = 0;
    }

    // The path from the root to the symbol's leaf: odd nodes are right children.
    void encode(BitWriter& w, int symbol) {
        uint32_t bits[T];
        int depth = 0;
        // The walk goes from leaf to root, the reverse of the order the decoder needs, so the bits
        // are stored and then written backwards.
        for (int k = prnt_[symbol + T]; k != R; k = prnt_[k]) bits[depth++] = uint32_t(k & 1);
        while (depth > 0) w.put(bits[--depth], 1);
        // Must follow the output: the decoder can only adjust its tree after it has read the
        // symbol with the old one.
        update(symbol);
    }

private:
    // Halves the leaf counts and builds the internal nodes anew. Leaves are first packed to the
    // front in their existing order; each new parent is then inserted where its sum keeps the
    // array sorted.
    void rebuild() {
        int j = 0;
        for (int i = 0; i < T; ++i)
            if (son_[i] >= T) {
                // Rounding up keeps a count of 1 at 1, so no leaf falls to zero.
                freq_[j] = (freq_[i] + 1) / 2;
                son_[j] = son_[i];
                ++j;
            }
        for (int i = 0, n = N_CHAR; n < T; i += 2, ++n) {
            int f = freq_[i] + freq_[i + 1];
            int k = n;
            while (k > 0 && f < freq_[k - 1]) {
                freq_[k] = freq_[k - 1];
                son_[k] = son_[k - 1];
                --k;
            }
            freq_[k] = f;
            son_[k] = i;
        }
        for (int i = 0; i < T; ++i) {
            int k = son_[i];
            if (k >= T)
                prnt_[k] = i;
            else
                prnt_[k] = prnt_[k + 1] = i;
        }
    }

    void update(int symbol) {
        if (freq_[R] == 0x8000) rebuild();
        // Node 0 can be the symbol's leaf, so the first step is always taken.
        int c = prnt_[symbol + T];
        do {
            int k = ++freq_[c];
            // Restores the ascending order by swapping the node with the last one whose count is
            // now smaller. With counts 3, 3, 3, 5 and the first raised to 4, it trades places with
            // the third.
            if (k > freq_[c + 1]) {
                int l = c + 1;
                while (k > freq_[l + 1]) ++l;
                std::swap(freq_[c], freq_[l]);
                int i = son_[c];
                int j = son_[l];
                son_[c] = j;
                son_[l] = i;
                // Children must follow their swapped parent; a leaf has one prnt_ entry, an
                // internal node's two children have one each.
                prnt_[i] = l;
                if (i < T) prnt_[i + 1] = l;
                prnt_[j] = c;
                if (j < T) prnt_[j + 1] = c;
                c = l;
            }
            // The root's parent is 0, which ends the loop after the root has been counted.
            c = prnt_[c];
        } while (c != 0);
    }

    int freq_[T + 1];
    // Indexed by node below T and by symbol + T above it; likewise a son_ value of T or more
    // denotes a leaf.
    int prnt_[T + N_CHAR];
    int son_[T];
};

// Code of the upper 6 position bits: lengths 3, 4 x3, 5 x8, 6 x12, 7 x24,
// 8 x16, consecutive codes in that order.
struct PositionCode {
    uint8_t len[64];
    uint8_t code[64];
    PositionCode() {
        static const int counts[] = {1, 3, 8, 12, 24, 16};
        int u = 0;
        uint32_t next = 0;  // next code as an 8-bit left-aligned value
        for (int g = 0; g < 6; ++g) {
            int length = 3 + g;
            for (int k = 0; k < counts[g]; ++k, ++u) {
                len[u] = uint8_t(length);
                // The first entry is 000 and moves next to 32, so the second is 32 >> 4 = 2,
                // written 0010.
                code[u] = uint8_t(next >> (8 - length));
                next += 1u << (8 - length);
            }
        }
    }
};

void put_symbol(Tree& tree, BitWriter& w, const PositionCode& pc, int symbol, int position) {
    tree.encode(w, symbol);
    if (symbol >= 256) {
        // Position 100 splits into upper part 1, coded 0010, and the low six bits 36.
        uint32_t u = uint32_t(position) >> 6;
        w.put(pc.code[u], pc.len[u]);
        w.put(uint32_t(position) & 0x3Fu, 6);
    }
}

} // namespace

// Symbols must lie in 0..313 and match positions in 0..4095, as both index fixed tables unchecked.
Bytes encode_lzhuf_symbols(const std::vector<LzhufSymbol>& symbols) {
    Bytes out;
    BitWriter w(out);
    auto tree = std::make_unique<Tree>();
    PositionCode pc;
    for (const LzhufSymbol& s : symbols) put_symbol(*tree, w, pc, s.symbol, s.position);
    w.finish();
    return out;
}

Bytes encode_lzhuf(const Bytes& data) {
    Bytes out;
    if (data.empty()) return out;
    BitWriter w(out);
    auto tree = std::make_unique<Tree>();
    PositionCode pc;

    // History: the ring's blanks, then the input; history index h sits at
    // ring position h mod N.
    RingMatcher m(data, START, N, 256);
    const int64_t total = m.total();
    int64_t pos = m.first();
    while (pos < total) {
        int64_t limit = total - pos < F ? total - pos : F;
        RingMatcher::Match best = m.find(pos, int(limit));
        const int best_len = best.length;
        const int64_t best_src = best.source;
        if (best_len > THRESHOLD) {
            // Length 3 gives symbol 256 and length 60 gives 313; the distance is stored less 1.
            put_symbol(*tree, w, pc, 256 - THRESHOLD - 1 + best_len, int(pos - best_src - 1));
            // Bytes covered by a match are entered one by one, so later matches can start inside
            // it.
            for (int k = 0; k < best_len; ++k) m.insert(pos + k);
            pos += best_len;
        } else {
            put_symbol(*tree, w, pc, data[size_t(pos - m.first())], 0);
            m.insert(pos);
            ++pos;
        }
    }
    w.finish();
    return out;
}

} // namespace tools
