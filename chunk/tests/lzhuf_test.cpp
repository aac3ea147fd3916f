#include "chunk/lzhuf.h"
#include "chunk/stream.h"

#include "chunk/tests/stream_decode.h"
#include "chunk/tests/temp_dir.h"

#include "tools/chunk/lzhuf_encoder.h"
#include "tools/chunk/sample_data.h"
#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

#include <random>

using namespace tools;

namespace {

Bytes decode(const Bytes& coded, uint32_t size, uint32_t request = 65536) {
    return stream_test::decode_memory(3, coded, size, request);
}

// The same from a file, where the bits come a byte at a time through the
// file services rather than from memory in place.
Bytes decode_file(const Bytes& coded, uint32_t size, uint32_t request) {
    return stream_test::decode_file(3, coded, size, request);
}

struct Case {
    const char* label;
    Bytes coded;
    uint32_t size;
    Bytes plain;
};

// In the first tree node 314 + k has the children 2k and 2k + 1, so a
// symbol's first code is the path of its leaf from the root (node 626).
TEST(Lzhuf, HandMadeBits) {
    const Case cases[] = {
        // 'A' (65): 626 > 625 > 623 > 619 > 610 > 592 > 557 > 487 > 346 > 65,
        // right children odd: 1 1 1 0 0 1 1 0 1.
        {"one literal", {0xE6, 0x80}, 1, bytes_of("A")},
        // Symbol 256 (3 bytes): 1 0 0 0 1 1 0 0, then position 0 as the
        // 3-bit code 000 and 6 zero bits: the byte before the write
        // position, inside the blanks.
        {"match in the blanks", {0x8C, 0x00, 0x00}, 3, bytes_of("   ")},
        {"size 0 yields nothing", {0xE6, 0x80}, 0, {}},
        // A match is copied to its end even past the size.
        {"match past the size", {0x8C, 0x00, 0x00}, 1, bytes_of("   ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.coded, c.size), c.plain) << c.label;
        EXPECT_EQ(decode(c.coded, c.size, 1), c.plain) << c.label << ", 1 byte a request";
    }
    // Our encoder writes the same bits for the same symbols.
    EXPECT_EQ(encode_lzhuf_symbols({{65}}), cases[0].coded);
    EXPECT_EQ(encode_lzhuf_symbols({{256, 0}}), cases[1].coded);
}

TEST(Lzhuf, PositionTable) {
    // Each upper-bits value covers 2^(8 - length) byte values, in order.
    const int lengths[] = {3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5};
    int i = 0;
    for (int u = 0; u < 12; ++u) {
        for (int k = 0; k < (1 << (8 - lengths[u])); ++k, ++i) {
            EXPECT_EQ(lzh_position.code[i], u) << i;
            EXPECT_EQ(lzh_position.len[i], lengths[u]) << i;
        }
    }
    EXPECT_EQ(lzh_position.code[0x90], 12);
    EXPECT_EQ(lzh_position.len[0xBF], 6);
    EXPECT_EQ(lzh_position.code[0xC0], 24);
    EXPECT_EQ(lzh_position.len[0xEF], 7);
    EXPECT_EQ(lzh_position.code[0xF0], 48);
    EXPECT_EQ(lzh_position.code[0xFF], 63);
    EXPECT_EQ(lzh_position.len[0xFF], 8);
}

// Every upper-bits value and far distances, across the ring's wrap, in
// requests that cut matches.
TEST(Lzhuf, MatchesAtEveryDistance) {
    std::vector<LzhufSymbol> symbols;
    Bytes plain;
    Bytes ring(4096, ' ');
    uint32_t r = 4036;
    for (int i = 0; i < 5000; ++i) {
        uint8_t b = uint8_t(i * 7 + (i >> 5));
        symbols.push_back({b});
        plain.push_back(b);
        ring[r] = b;
        r = (r + 1) & 4095;
    }
    for (int p = 0; p < 4096; p += 61) {
        int len = 3 + p % 58;
        symbols.push_back({253 + len, p});
        uint32_t src = (r - uint32_t(p) - 1) & 4095;
        for (int k = 0; k < len; ++k) {
            uint8_t b = ring[(src + uint32_t(k)) & 4095];
            plain.push_back(b);
            ring[r] = b;
            r = (r + 1) & 4095;
        }
    }
    Bytes coded = encode_lzhuf_symbols(symbols);
    EXPECT_EQ(decode(coded, uint32_t(plain.size())), plain);
    EXPECT_EQ(decode(coded, uint32_t(plain.size()), 7), plain);
}

// Enough symbols that the root reaches 0x8000 and the tree is rebuilt.
TEST(Lzhuf, TreeRebuild) {
    Bytes plain = mixed_data(300000, 9);
    for (size_t i = 0; i < plain.size(); i += 3) plain[i] = uint8_t(plain[i] ^ (i >> 4));
    Bytes coded = encode_lzhuf(plain);
    EXPECT_EQ(decode(coded, uint32_t(plain.size())), plain);
    EXPECT_EQ(decode(coded, uint32_t(plain.size()), 1), plain);
}

// The symbol that brings the first rebuild is byte 0, never seen before:
// its leaf is the rarest, in node 0 of the rebuilt tree, and it is counted
// there like any other (the data are literals only, random bytes without
// 0, so that symbol 32,455 is byte 32,454 give or take a chance match; a
// few places around it are tried).
TEST(Lzhuf, RebuildOnTheRarestSymbol) {
    for (size_t at = 32440; at < 32480; ++at) {
        std::mt19937 rng(1);
        Bytes plain;
        for (int i = 0; i < 33000; ++i) plain.push_back(uint8_t(1 + rng() % 255));
        plain[at] = 0;
        Bytes coded = encode_lzhuf(plain);
        EXPECT_TRUE(decode(coded, uint32_t(plain.size())) == plain) << "byte 0 at " << at;
    }
}

// Matches close behind the write position, overlapping their own start,
// at every distance below 81 (every length for the nearest), each followed
// by a literal, in requests that cut them.
TEST(Lzhuf, MatchesNearAndOverlapping) {
    std::vector<LzhufSymbol> symbols;
    Bytes plain;
    Bytes ring(4096, ' ');
    uint32_t r = 4036;
    auto put = [&](uint8_t b) {
        plain.push_back(b);
        ring[r] = b;
        r = (r + 1) & 4095;
    };
    for (int i = 0; i < 100; ++i) {
        uint8_t b = uint8_t('a' + i % 26 + i / 26);
        symbols.push_back({b});
        put(b);
    }
    for (int d = 1; d <= 80; ++d) {
        for (int len = 3; len <= 60; len += d < 20 ? 1 : 7) {
            symbols.push_back({253 + len, d - 1});
            const uint32_t src = (r - uint32_t(d)) & 4095;
            for (int k = 0; k < len; ++k) put(ring[(src + uint32_t(k)) & 4095]);
            const uint8_t b = uint8_t('0' + (d + len) % 10);
            symbols.push_back({b});
            put(b);
        }
    }
    const Bytes coded = encode_lzhuf_symbols(symbols);
    for (uint32_t request : {65536u, 1u, 5u, 61u}) {
        EXPECT_TRUE(decode(coded, uint32_t(plain.size()), request) == plain) << request;
    }
    EXPECT_TRUE(decode_file(coded, uint32_t(plain.size()), 100) == plain);
}

// Damaged bits take the decoder anywhere in its tree and ring; whatever
// the requests and wherever the bits come from, the bytes are the same,
// and never more than the size and one match.
TEST(Lzhuf, DamagedDataAlikeInAnyRequest) {
    const Bytes plain = mixed_data(40000, 23);
    const Bytes coded = encode_lzhuf(plain);
    std::mt19937 rng(6);
    for (int t = 0; t < 30; ++t) {
        Bytes bad = coded;
        for (int k = 0; k < 1 + t % 5; ++k) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        if (t % 3 == 0) bad.resize(bad.size() - rng() % 500);
        const uint32_t size = uint32_t(plain.size()) + (t % 4 == 1 ? 5000u : 0u);
        const Bytes whole = decode(bad, size);
        EXPECT_LE(whole.size(), size + 59u) << t;
        for (uint32_t request : {1u, 7u, 129u, 4096u}) {
            EXPECT_TRUE(decode(bad, size, request) == whole) << t << " request " << request;
        }
        EXPECT_TRUE(decode_file(bad, size, 1000) == whole) << t << " from a file";
    }
}

} // namespace
