#include "chunk/lzw.h"
#include "chunk/stream.h"

#include "chunk/tests/stream_decode.h"
#include "chunk/tests/temp_dir.h"

#include "tools/chunk/lzw_encoder.h"
#include "tools/chunk/sample_data.h"
#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

#include <random>

using namespace tools;

namespace {

Bytes decode(const Bytes& coded, uint32_t size, uint32_t request = 65536) {
    return stream_test::decode_memory(2, coded, size, request);
}

// The same from a file, where the codes are read through the file services
// rather than in place.
Bytes decode_file(const Bytes& coded, uint32_t size, uint32_t request) {
    return stream_test::decode_file(2, coded, size, request);
}

// Codes of fixed widths packed least significant bit first, written
// independently of our encoder.
Bytes pack_fixed(const std::vector<std::pair<uint32_t, int>>& codes) {
    Bytes out;
    uint64_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        acc |= uint64_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits) out.push_back(uint8_t(acc));
    return out;
}

struct Case {
    const char* label;
    Bytes coded;
    Bytes plain;
};

TEST(Lzw, HandMadeCodes) {
    std::vector<std::pair<uint32_t, int>> grow;
    Bytes grow_plain;
    for (uint32_t c = 0; c < 256; ++c) {
        grow.push_back({c, 9});
        grow_plain.push_back(uint8_t(c));
    }
    grow.push_back({300, 10});  // entry 300 is (43, 44): the 10-bit code after 256 9-bit ones
    grow_plain.push_back(43);
    grow_plain.push_back(44);

    const Case cases[] = {
        {"no coded data", {}, {}},
        // A, B, then 257 = AB, then 259 (the next free code) = ABA.
        {"KwKwK", {0x41, 0x84, 0x04, 0x1C, 0x08}, bytes_of("ABABABA")},
        // 65, clear, then 66 from a fresh 9-bit group: the rest of the
        // first group (its padding) is never read as codes.
        {"clear starts a fresh group", {0x41, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x42, 0x00}, bytes_of("AB")},
        {"width grows after 256 codes", pack_fixed(grow), grow_plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.coded, uint32_t(c.plain.size())), c.plain) << c.label;
        EXPECT_EQ(decode(c.coded, uint32_t(c.plain.size()), 1), c.plain) << c.label << ", 1 byte a request";
    }
    // Our code packer agrees with the hand-made bytes.
    EXPECT_EQ(pack_lzw_codes({65, 66, 257, 259}), cases[1].coded);
    EXPECT_EQ(pack_lzw_codes({65, 256, 66}), cases[2].coded);
}

TEST(Lzw, FullTableWithAndWithoutClears) {
    const Bytes plain = mixed_data(400000, 5);
    for (bool clears : {true, false}) {
        Bytes coded = encode_lzw(plain, clears);
        EXPECT_EQ(decode(coded, uint32_t(plain.size())), plain) << clears;
        EXPECT_EQ(decode(coded, uint32_t(plain.size()), 77), plain) << clears;
    }
}

// Damaged codes may make a prefix chain loop (258's prefix becomes 258);
// the stack bound ends the stream there instead of overrunning.
TEST(Lzw, PrefixLoopEndsTheStream) {
    Bytes coded = pack_lzw_codes({65, 258, 257, 258, 65, 66});
    // A, then AA (258 taken as KwKwK), then AA (257); 258 then loops.
    EXPECT_EQ(decode(coded, 100), bytes_of("AAAAA"));
    EXPECT_EQ(decode(coded, 100, 1), bytes_of("AAAAA"));
}

// Long runs make strings of every length up to the longest a table holds,
// far past the history's slides and the requests' ends; with the table
// left full, the longest strings come again and again.
TEST(Lzw, LongStringsThroughSlides) {
    Bytes runs(7u << 20, 'r');
    Bytes mixed = mixed_data(300000, 13);
    Bytes tail(300000, 0x5A);
    runs.insert(runs.end(), mixed.begin(), mixed.end());
    runs.insert(runs.end(), tail.begin(), tail.end());
    for (bool clears : {true, false}) {
        Bytes coded = encode_lzw(runs, clears);
        for (uint32_t request : {65536u, 4093u, 333u}) {
            EXPECT_TRUE(decode(coded, uint32_t(runs.size()), request) == runs) << clears << " request " << request;
        }
        EXPECT_TRUE(decode_file(coded, uint32_t(runs.size()), 65536) == runs) << clears << " from a file";
    }
}

// Damaged codes take the decoder's slow ways (codes past the table, chain
// walks, clears followed by odd codes, groups cut short); whatever the
// requests and wherever the codes come from, the bytes are the same.
TEST(Lzw, DamagedDataAlikeInAnyRequest) {
    const Bytes plain = mixed_data(60000, 21);
    const Bytes coded = encode_lzw(plain, true);
    std::mt19937 rng(5);
    for (int t = 0; t < 30; ++t) {
        Bytes bad = coded;
        for (int k = 0; k < 1 + t % 5; ++k) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        if (t % 3 == 0) bad.resize(bad.size() - rng() % 500);
        const Bytes whole = decode(bad, uint32_t(plain.size()));
        for (uint32_t request : {1u, 7u, 129u, 4096u}) {
            EXPECT_TRUE(decode(bad, uint32_t(plain.size()), request) == whole) << t << " request " << request;
        }
        EXPECT_TRUE(decode_file(bad, uint32_t(plain.size()), 1000) == whole) << t << " from a file";
    }
}

} // namespace
