/*
 * Checks far pointers by table and by example: linear addresses, normalised forms, the packed
 * doubleword, and offset sums that leave the segment alone.
 */
#include "pc/core/farptr.h"

#include <gtest/gtest.h>

namespace {

struct LinearCase {
    const char* label;
    uint16_t seg, off;
    uint32_t linear;
    uint16_t norm_seg, norm_off;
};

// 0040:006C is 0x400 + 0x6C = 0x46C, so it normalises to 0046:000C. FFFF:FFFF keeps its large
// offset because no higher segment exists.
constexpr LinearCase kLinear[] = {
    {"zero", 0x0000, 0x0000, 0x00000, 0x0000, 0x0},
    {"bios data area", 0x0040, 0x006C, 0x0046C, 0x0046, 0xC},
    {"same place, other pair", 0x0046, 0x000C, 0x0046C, 0x0046, 0xC},
    {"text screen", 0xB800, 0x0000, 0xB8000, 0xB800, 0x0},
    {"model byte", 0xF000, 0xFFFE, 0xFFFFE, 0xFFFF, 0xE},
    {"high memory area", 0xFFFF, 0xFFFF, 0x10FFEF, 0xFFFF, 0xFFFF},
};

TEST(FarPtr, LinearAndNormalisedForms) {
    for (const auto& c : kLinear) {
        pc::FarPtr p(c.seg, c.off);
        EXPECT_EQ(p.linear(), c.linear) << c.label;
        pc::FarPtr n = p.normalised();
        EXPECT_EQ(n.seg, c.norm_seg) << c.label;
        EXPECT_EQ(n.off, c.norm_off) << c.label;
        EXPECT_EQ(n.linear(), c.linear) << c.label;
    }
}

TEST(FarPtr, DwordFormIsOffsetLowSegmentHigh) {
    pc::FarPtr p = pc::FarPtr::from_dword(0xF000FF53u);
    EXPECT_EQ(p.seg, 0xF000);
    EXPECT_EQ(p.off, 0xFF53);
    EXPECT_EQ(p.dword(), 0xF000FF53u);
}

TEST(FarPtr, OffsetArithmeticWrapsInsideTheSegment) {
    pc::FarPtr p(0x1234, 0xFFF0);
    // 0xFFF0 + 0x20 is 0x10010; the carry is dropped, giving offset 0x0010 in the same segment.
    pc::FarPtr q = p + 0x20;
    EXPECT_EQ(q.seg, 0x1234);
    EXPECT_EQ(q.off, 0x0010);
    EXPECT_EQ((q + -0x20).off, 0xFFF0);
}

} // namespace
