// LZSS decoding: round trips of the packer in both variants at the sizes
// around the fast routine's limit, hand-made references (the long-match
// pair, a 273-byte match, a copy cut at the output's end), damaged and
// truncated streams, the ring presets and a ring kept between streams.
#include "chunk/lzss.h"

#include "tools/chunk/lzss_encoder.h"
#include "tools/chunk/sample_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using tools::Bytes;

Bytes decode(const Bytes& in, size_t out_len, LzssVariant v, LzssPreset p = LzssPreset::below_start,
             LzssResult* r = nullptr, uint8_t fill = 0xEE) {
    std::vector<uint8_t> ring(LZSS_RING, fill);
    LzssRing rg{ring.data(), 0};
    lzss_preset(&rg, v, p);
    Bytes out(out_len, 0xCD);
    LzssResult res = lzss_decode(in.data(), in.size(), out.data(), out.size(), v, &rg);
    if (r) *r = res;
    out.resize(res.produced);
    return out;
}

TEST(Lzss, RoundTripsOfThePackerInBothVariants) {
    struct Case {
        const char* label;
        size_t size;
        LzssVariant variant;
    };
    const Case cases[] = {
        {"empty standard", 0, LzssVariant::standard},      {"one byte standard", 1, LzssVariant::standard},
        {"65,529 standard", 65529, LzssVariant::standard}, {"65,530 standard", 65530, LzssVariant::standard},
        {"65,531 standard", 65531, LzssVariant::standard}, {"empty long", 0, LzssVariant::long_match},
        {"one byte long", 1, LzssVariant::long_match},     {"65,529 long", 65529, LzssVariant::long_match},
        {"65,530 long", 65530, LzssVariant::long_match},   {"65,531 long", 65531, LzssVariant::long_match},
    };
    for (const Case& c : cases) {
        Bytes data = tools::mixed_data(c.size, uint32_t(c.size) + 7);
        tools::LzssOptions o;
        o.variant = c.variant;
        Bytes packed = tools::encode_lzss(data, o);
        if (c.size > 1000) {
            EXPECT_LT(packed.size(), data.size()) << c.label << ": no real matches found";
        }
        LzssResult r{};
        EXPECT_EQ(decode(packed, data.size(), c.variant, LzssPreset::below_start, &r), data) << c.label;
        EXPECT_EQ(r.consumed, packed.size()) << c.label;
    }
}

TEST(Lzss, HandMadeReferences) {
    struct Case {
        const char* label;
        LzssVariant variant;
        Bytes stream;
        size_t out_len;
        Bytes expected;
    };
    auto lit = [](std::initializer_list<uint8_t> b) { return Bytes(b); };
    Bytes blanks18(18, 0x20);
    Bytes abc_then_run = lit({'A', 'B', 'C'});
    for (int i = 0; i < 15; ++i) abc_then_run.push_back("ABC"[i % 3]);
    Bytes long_run(4 + 273, 'x');
    const Case cases[] = {
        // Long variant: 05 0F 00 copies 18 bytes from ring position 5, which
        // is blank (below the start at 273).
        {"long pair 05 0F 00", LzssVariant::long_match, lit({0x00, 0x05, 0x0F, 0x00}), 18, blanks18},
        // Standard: the same pair is 18 bytes with no extra byte; the next
        // item is then a literal.
        {"standard pair 05 0F", LzssVariant::standard, lit({0x02, 0x05, 0x0F, 'Z'}), 19,
         [&] { Bytes b = blanks18; b.push_back('Z'); return b; }()},
        // Three literals at 4,078, then a reference back to them that
        // overlaps its own output and repeats it.
        {"overlapping copy", LzssVariant::standard, lit({0x07, 'A', 'B', 'C', 0xEE, 0xFF}), 18, abc_then_run},
        // Four literals 'x', then a 273-byte match one back.
        {"273-byte match", LzssVariant::long_match,
         lit({0x0F, 'x', 'x', 'x', 'x', 0x14, 0x1F, 0xFF}), 277, long_run},
        // The output ends inside a copy: exactly the size, no more.
        {"stop inside a copy", LzssVariant::standard, lit({0x00, 0x00, 0x0F}), 5, Bytes(5, 0x20)},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.stream, c.out_len, c.variant), c.expected) << c.label;
}

TEST(Lzss, DamagedStreamsNeverReadOrWritePastTheirBuffers) {
    Bytes data = tools::mixed_data(5000, 3);
    Bytes packed = tools::encode_lzss(data);
    for (size_t cut : {size_t(0), size_t(1), size_t(2), packed.size() / 2, packed.size() - 1}) {
        Bytes part(packed.begin(), packed.begin() + long(cut));
        LzssResult r{};
        Bytes out = decode(part, data.size(), LzssVariant::standard, LzssPreset::below_start, &r);
        EXPECT_LE(r.consumed, cut);
        EXPECT_LT(out.size(), data.size()) << "cut at " << cut;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << "cut at " << cut;
    }
    // A flag byte announcing a reference with one byte left.
    LzssResult r{};
    decode(Bytes{0x00, 0x05}, 10, LzssVariant::standard, LzssPreset::below_start, &r);
    EXPECT_EQ(r.consumed, 2u);
    // The long variant's extra length byte missing.
    decode(Bytes{0x00, 0x05, 0x0F}, 100, LzssVariant::long_match, LzssPreset::below_start, &r);
    EXPECT_EQ(r.produced, 0u);
}

TEST(Lzss, PresetsAndAKeptRing) {
    // Position 4,080 lies above the standard start: not preset unless the
    // whole ring is.
    Bytes ref = {0x00, 0xF0, 0xF0};  // position FF0h, length 3
    EXPECT_EQ(decode(ref, 3, LzssVariant::standard, LzssPreset::below_start, nullptr, 0xEE), Bytes(3, 0xEE));
    EXPECT_EQ(decode(ref, 3, LzssVariant::standard, LzssPreset::whole_ring, nullptr, 0xEE), Bytes(3, 0x20));
    // A ring kept from one stream to the next: the second refers to the
    // first one's bytes.
    std::vector<uint8_t> ring(LZSS_RING);
    LzssRing rg{ring.data(), 0};
    lzss_preset(&rg, LzssVariant::standard, LzssPreset::whole_ring);
    Bytes first = {0x0F, 'a', 'b', 'c', 'd'};
    uint8_t out[8];
    lzss_decode(first.data(), first.size(), out, 4, LzssVariant::standard, &rg);
    EXPECT_EQ(rg.pos, (LZSS_START_STANDARD + 4) % LZSS_RING);
    Bytes second = tools::lzss_reference(LZSS_START_STANDARD, 4, LzssVariant::standard);
    second.insert(second.begin(), 0x00);
    LzssResult r = lzss_decode(second.data(), second.size(), out, 4, LzssVariant::standard, &rg);
    EXPECT_EQ(r.produced, 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{'a', 'b', 'c', 'd'}));
}

// A stream decoded a piece at a time with a carry gives the same bytes as
// in one go, whatever the pieces cut: flag bytes, references (a long match
// of 273 included) and literals.
TEST(Lzss, PiecesWithACarryMatchOneGo) {
    struct Case {
        const char* label;
        LzssVariant variant;
        size_t piece;
    } cases[] = {
        {"standard, a byte a call", LzssVariant::standard, 1},
        {"standard, 7", LzssVariant::standard, 7},
        {"standard, 320", LzssVariant::standard, 320},
        {"long, a byte a call", LzssVariant::long_match, 1},
        {"long, 13", LzssVariant::long_match, 13},
        {"long, 320", LzssVariant::long_match, 320},
    };
    Bytes data = tools::mixed_data(9000, 31);
    data.insert(data.begin() + 4000, 600, 'z');  // long runs: references of 273
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tools::LzssOptions o;
        o.variant = c.variant;
        const Bytes packed = tools::encode_lzss(data, o);
        std::vector<uint8_t> ring(LZSS_RING);
        LzssRing rg{ring.data(), 0};
        lzss_preset(&rg, c.variant, LzssPreset::below_start);
        LzssCarry carry;
        Bytes out;
        size_t at = 0;
        while (out.size() < data.size()) {
            uint8_t piece[320];
            const size_t want = std::min(c.piece, data.size() - out.size());
            LzssResult r = lzss_decode(packed.data() + at, packed.size() - at, piece, want, c.variant, &rg, &carry);
            ASSERT_EQ(r.produced, want);
            at += r.consumed;
            out.insert(out.end(), piece, piece + r.produced);
        }
        EXPECT_EQ(out, data);
        EXPECT_EQ(at, packed.size());
        EXPECT_EQ(carry.left, 0);
    }
    // Without a carry the cut reference is lost: the old form stays as it was.
    Bytes ref = {0x00, 0xEE, 0x0F};  // position FEEh, length 18: blanks
    std::vector<uint8_t> ring(LZSS_RING);
    LzssRing rg{ring.data(), 0};
    lzss_preset(&rg, LzssVariant::standard, LzssPreset::whole_ring);
    uint8_t out[18];
    LzssResult r = lzss_decode(ref.data(), ref.size(), out, 5, LzssVariant::standard, &rg);
    EXPECT_EQ(r.produced, 5u);
    r = lzss_decode(ref.data() + r.consumed, ref.size() - r.consumed, out, 13, LzssVariant::standard, &rg);
    EXPECT_EQ(r.produced, 0u);
}

} // namespace

namespace {

// The references of a standard stream: their lengths, in order.
std::vector<size_t> reference_lengths(const Bytes& s) {
    std::vector<size_t> lengths;
    size_t i = 0;
    while (i < s.size()) {
        uint8_t flags = s[i++];
        for (int b = 0; b < 8 && i < s.size(); ++b) {
            if (flags >> b & 1) {
                ++i;
            } else {
                if (i + 1 < s.size()) lengths.push_back((s[i + 1] & 0x0F) + 3u);
                i += 2;
            }
        }
    }
    return lengths;
}

// The packer's options: where the ring starts, the longest match, the
// blanks preset; every stream decodes with a ring set up the same way,
// and no reference is longer than asked for.
TEST(Lzss, PackerOptionsRoundTrip) {
    struct Case {
        const char* label;
        int start;
        int longest;
        LzssPreset preset;
        size_t size;
    } cases[] = {
        {"start 0", 0, 0, LzssPreset::below_start, 9000},
        {"start 100, whole ring", 100, 0, LzssPreset::whole_ring, 9000},
        {"start 4,095, whole ring", 4095, 0, LzssPreset::whole_ring, 5000},
        {"no blanks", 4078, 0, LzssPreset::none, 5000},
        {"longest 3", -1, 3, LzssPreset::whole_ring, 6000},
        {"longest 5", -1, 5, LzssPreset::below_start, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes data = tools::mixed_data(c.size, 11);
        // Blanks at the start reach into the preset part of the ring.
        for (size_t i = 0; i < 40; ++i) data[i] = ' ';
        tools::LzssOptions o;
        o.start = c.start;
        o.longest = c.longest;
        o.preset = c.preset;
        Bytes packed = tools::encode_lzss(data, o);
        EXPECT_LT(packed.size(), data.size());
        std::vector<uint8_t> ring(LZSS_RING, 0xEE);
        LzssRing rg{ring.data(), 0};
        lzss_preset(&rg, LzssVariant::standard, c.preset);
        rg.pos = uint16_t(c.start >= 0 ? c.start : LZSS_START_STANDARD);
        // Blanks below this start, the rest not preset.
        if (c.preset == LzssPreset::below_start) {
            std::fill(ring.begin(), ring.end(), 0xEE);
            std::fill(ring.begin(), ring.begin() + rg.pos, 0x20);
        }
        Bytes out(data.size());
        LzssResult r = lzss_decode(packed.data(), packed.size(), out.data(), out.size(), LzssVariant::standard, &rg);
        EXPECT_EQ(r.produced, data.size());
        EXPECT_EQ(out, data);
        auto lengths = reference_lengths(packed);
        EXPECT_FALSE(lengths.empty());
        size_t limit = c.longest ? size_t(c.longest) : 18;
        for (size_t l : lengths) EXPECT_LE(l, limit);
        if (c.longest == 0) {
            EXPECT_NE(std::find(lengths.begin(), lengths.end(), 18u), lengths.end());
        }
    }
}

}  // namespace
