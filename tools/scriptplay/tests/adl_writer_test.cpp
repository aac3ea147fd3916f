// The .ADL writer: both delay lengths, the layout of the head and the
// instruments, the missing end, and the text's errors.
#include "tools/scriptplay/adl_writer.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

// Up to 127 a delay is one byte; from 128 on, or when the long form is asked for, bit 7 marks a
// first byte that holds the high bits. So 128 gives 80 80, 5 gives 80 05, and 0x9000 is held at
// the longest delay, FF FF.
TEST(AdlWriter, DelaysTakeOneOrTwoBytes) {
    struct Case {
        uint32_t ms;
        bool long_form;
        Bytes expected;
    } cases[] = {
        {0, false, {0x00}},       {127, false, {0x7F}},         {128, false, {0x80, 0x80}},
        {5, true, {0x80, 0x05}},  {0x7FFF, false, {0xFF, 0xFF}}, {0x9000, false, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(adl_delay({c.ms, c.long_form}), c.expected) << c.ms;
}

TEST(AdlWriter, ASongFromItsText) {
    AdlSongText s;
    std::string error;
    ASSERT_TRUE(parse_adl("mode rhythm\n"
                          "instrument 1 2 3 4 5 6 7 8 9 10 11 12 13 / 14 15 16 17 18 19 20 21 22 23 24 25 26 wave 3 2\n"
                          "start 300\n"
                          "on 1 60 100 5 // a note\n"
                          "param 8 63 200:long\n"
                          "raw 15 0\n"
                          "noend\n",
                          &s, &error))
        << error;
    const Bytes b = build_adl(s);
    // The summands are the head, one instrument of 28 words, the delay of 300, the note, the
    // parameter and the raw bytes; noend leaves the closing FF out.
    ASSERT_EQ(b.size(), 3u + 56u + 2u + 4u + 5u + 2u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(b[size_t(3 + 2 * i)], i + 1) << i;
    EXPECT_EQ(b[3 + 52], 3);
    EXPECT_EQ(b[3 + 54], 2);
    const Bytes rest(b.begin() + 59, b.end());
    EXPECT_EQ(rest, (Bytes{0x81, 0x2C, 0x01, 60, 100, 5, 0xD0, 8, 63, 0x80, 200, 0x15, 0}));
}

TEST(AdlWriter, BadTextIsRefused) {
    // A delay of 40000 is refused in the text, though adl_delay clamps 0x9000.
    const char* bad[] = {"mode loud\n", "on 1 60 5\n", "on 16 60 100 0\n", "instrument 1 2 3\n",
                         "off 0 40000\n", "off 0 5:short\n", "raw 1G 0\n", "frobnicate 1\n"};
    for (const char* t : bad) {
        AdlSongText s;
        std::string error;
        EXPECT_FALSE(parse_adl(t, &s, &error)) << t;
        EXPECT_FALSE(error.empty()) << t;
    }
}

TEST(AdlWriter, TheSampleSongHasItsVoicesAndEnd) {
    const Bytes b = sample_adl_song();
    // Byte 1 is 0 with the single instrument above and 2 here, where there is room for three.
    ASSERT_GT(b.size(), 3u + 3 * 56u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b.back(), 0xFF);
}

}  // namespace
}  // namespace tools
