// The 8237 as the programs program it: addresses and counts through the
// flip-flop, masks, terminal count, auto-initialisation, pages, and the
// physical memory a transfer reads (conventional, extended, nothing).
#include "pc/testing/sound_listen.h"

#include "pc/chipset/dma.h"
#include "pc/core/memory.h"

namespace {

using namespace sound_test;

class Dma : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void TearDown() override { pc::shutdown(); }
};

// Indexed by channel: the page registers do not follow channel order.
constexpr uint16_t kPage[4] = {0x87, 0x83, 0x81, 0x82};

// Programs a channel as the sample players do: flip-flop, mode, address
// low and high, page, count low and high, unmask.
void program(int ch, uint32_t phys, uint32_t length, uint8_t mode = 0x48) {
    // Masked first so the channel cannot move data while half programmed. Clearing the flip-flop
    // makes the next byte a low one; each pair of writes brings it back to low, so the count needs
    // no second clear. The count register takes length - 1.
    pc::outb(0x0A, uint8_t(0x04 | ch));
    pc::outb(0x0C, 0);
    pc::outb(0x0B, uint8_t(mode | ch));
    pc::outb(uint16_t(ch * 2), uint8_t(phys));
    pc::outb(uint16_t(ch * 2), uint8_t(phys >> 8));
    pc::outb(kPage[ch], uint8_t(phys >> 16));
    pc::outb(uint16_t(ch * 2 + 1), uint8_t(length - 1));
    pc::outb(uint16_t(ch * 2 + 1), uint8_t((length - 1) >> 8));
    pc::outb(0x0A, uint8_t(ch));
}

uint16_t read_pair(uint16_t port) {
    pc::outb(0x0C, 0);
    // The low byte gets its own statement because C++ does not fix the order in which | evaluates
    // its operands, and it must be read first.
    uint8_t lo = pc::inb(port);
    return uint16_t(lo | (pc::inb(port) << 8));
}

TEST_F(Dma, AddressAndCountReadBackThroughTheFlipFlop) {
    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        // Page 02h and address 3456h make up 23456h, and length 1235h reads back as 1234h; the two
        // fetches then move address and count by two in opposite directions.
        program(ch, 0x23456, 0x1235);
        EXPECT_EQ(read_pair(uint16_t(ch * 2)), 0x3456);
        EXPECT_EQ(read_pair(uint16_t(ch * 2 + 1)), 0x1234);
        EXPECT_EQ(pc::inb(kPage[ch]), 0x02);
        EXPECT_FALSE(pc::dma_masked(ch));
        pc::dma_fetch(ch);
        pc::dma_fetch(ch);
        EXPECT_EQ(read_pair(uint16_t(ch * 2)), 0x3458) << "the current address moves";
        EXPECT_EQ(read_pair(uint16_t(ch * 2 + 1)), 0x1232);
    }
}

TEST_F(Dma, MasksFollowTheSingleAllAndClearRegisters) {
    pc::outb(0x0E, 0);
    for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(pc::dma_masked(ch));
    pc::outb(0x0F, 0x05);
    EXPECT_TRUE(pc::dma_masked(0));
    EXPECT_FALSE(pc::dma_masked(1));
    EXPECT_TRUE(pc::dma_masked(2));
    pc::outb(0x0A, 0x04 | 1);
    EXPECT_TRUE(pc::dma_masked(1));
    EXPECT_EQ(pc::dma_fetch(1), -1) << "a masked channel moves nothing";
    pc::outb(0x0D, 0);  // master clear
    for (int ch = 0; ch < 4; ++ch) EXPECT_TRUE(pc::dma_masked(ch));
}

TEST_F(Dma, TerminalCountMasksTheChannelAndShowsInTheStatus) {
    for (int i = 0; i < 4; ++i) pc::pokeb(0x30000u + i, uint8_t(0x10 + i));
    program(1, 0x30000, 4);
    // A length of 4 is a count of 3, so the fourth fetch takes it from 0 to FFFFh, which is the
    // terminal count.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pc::dma_fetch(1), 0x10 + i);
    EXPECT_TRUE(pc::dma_masked(1));
    EXPECT_EQ(pc::dma_fetch(1), -1);
    EXPECT_EQ(read_pair(0x03), 0xFFFF) << "the count has passed zero";
    EXPECT_EQ(pc::inb(0x08) & 0x0F, 0x02);
    EXPECT_EQ(pc::inb(0x08) & 0x0F, 0x00) << "reading the status clears the bits";
}

TEST_F(Dma, AutoInitialisationStartsTheBlockAgain) {
    for (int i = 0; i < 3; ++i) pc::pokeb(0x30000u + i, uint8_t(0x20 + i));
    // 58h is 48h with the auto-initialise bit, 10h: at terminal count the address and count are
    // reloaded and the channel stays unmasked.
    program(3, 0x30000, 3, 0x58);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pc::dma_fetch(3), 0x20 + i);
    EXPECT_FALSE(pc::dma_masked(3));
}

TEST_F(Dma, TransfersReadThePhysicalMemoryOfTheirPage) {
    pc::Image& img = pc::image();
    ASSERT_GE(img.xms_size(), 0x20000u);
    img.xms()[0] = 0xA1;
    img.xms()[0x1234] = 0xA2;
    pc::pokeb(0x1FFFF, 0xB1);
    pc::pokeb(0x10000, 0xB2);
    // A decoy: if the address carried into the next page after 1FFFFh, the fetch would give EEh in
    // place of B2h.
    pc::pokeb(0x20000, 0xEE);
    pc::pokeb(0x10FFF0, 0xC1);  // high memory area
    // program() sends only bits 16 to 23 as the page, so this must stay below 1000000h to reach
    // the address meant.
    uint32_t past_end = uint32_t(0x110000 + img.xms_size());
    struct Case {
        const char* label;
        uint32_t phys;
        uint32_t length;
        uint8_t mode;
        std::vector<int> bytes;
    };
    // Mode 68h is 48h with the decrement bit, 20h: after 10000h the offset goes from 0 to FFFFh
    // inside page 1, so 1FFFFh comes next.
    const Case cases[] = {
        {"the address wraps inside its page", 0x1FFFF, 2, 0x48, {0xB1, 0xB2}},
        {"extended memory from 110000h", 0x110000, 1, 0x48, {0xA1}},
        {"extended memory, further in", 0x111234, 1, 0x48, {0xA2}},
        {"the high memory area", 0x10FFF0, 1, 0x48, {0xC1}},
        {"past the end of memory: FFh", past_end, 2, 0x48, {0xFF, 0xFF}},
        {"page FFh: FFh", 0xFF0000, 1, 0x48, {0xFF}},
        {"decrementing, wrapping down", 0x10000, 2, 0x68, {0xB2, 0xB1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        program(2, c.phys, c.length, c.mode);
        for (int b : c.bytes) EXPECT_EQ(pc::dma_fetch(2), b);
    }
}

} // namespace
