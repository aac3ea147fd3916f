// The XMS driver through its multiplex answers and its far-call entry:
// free space, allocation, moves both ways, locks and the physical address
// behind them, the error codes.
#include "pc/bios/xms.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the XMS driver as a DOS program does: the fixture asks the multiplex for the far entry
// once per boot, and call(), alloc() and move() go through it. Functions answer AX = 1 for
// success, or AX = 0 with an error code in BL. Blocks are named by handles, and locking one gives
// the physical address that ties it to the bytes of pc::image().xms().
class Xms : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void TearDown() override { pc::shutdown(); }
    void boot(const char* profile) {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        o.profile = profile;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        pc::Regs r;
        r.ax = 0x4310;
        // The entry is stored only when the driver answers, so call() and move() need a profile
        // that has one.
        if (pc::xms_internal::multiplex(r)) entry_ = pc::FarPtr(r.es, r.bx);
    }
    pc::Regs call(uint8_t ah, uint16_t dx = 0, uint16_t bx = 0) {
        pc::Regs r;
        r.ah = ah;
        r.dx = dx;
        r.bx = bx;
        pc::call_far(entry_, r);
        return r;
    }
    // A failure is recorded but does not stop the test, and DX is returned either way.
    uint16_t alloc(uint16_t kb) {
        pc::Regs r = call(0x09, kb);
        EXPECT_EQ(r.ax, 1) << "error " << std::hex << int(r.bl);
        return r.dx;
    }
    // A move structure in a DOS block; returns the driver's AX and BL.
    pc::Regs move(uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t dofs) {
        uint16_t seg = 0, largest = 0;
        // One paragraph is exactly the 16 bytes of the structure: length at 0, source handle and
        // offset at 4 and 6, destination handle and offset at 10 and 12.
        EXPECT_EQ(pc::dos::allocate(1, &seg, &largest), 0);
        uint32_t m = uint32_t(seg) << 4;
        pc::poked(m, length);
        pc::pokew(m + 4, sh);
        pc::poked(m + 6, so);
        pc::pokew(m + 10, dh);
        pc::poked(m + 12, dofs);
        pc::Regs r;
        r.ah = 0x0B;
        r.ds = seg;
        r.si = 0;
        pc::call_far(entry_, r);
        // Given back at once, so repeated moves do not use up DOS memory.
        pc::dos::release(seg);
        return r;
    }
    pc::FarPtr entry_;
};

TEST_F(Xms, FoundThroughTheMultiplexAndAnswersItsVersion) {
    pc::Regs r;
    r.ax = 0x4300;
    ASSERT_TRUE(pc::xms_internal::multiplex(r));
    EXPECT_EQ(r.al, 0x80);
    pc::Regs m;
    m.ax = 0x4300;
    pc::int86(0x2F, m);
    EXPECT_EQ(m.al, 0x80) << "through the DOS multiplex";
    // AX is loaded again because the first answer overwrote it.
    m.ax = 0x4310;
    pc::int86(0x2F, m);
    EXPECT_EQ(pc::FarPtr(m.es, m.bx), entry_);
    EXPECT_FALSE(entry_.is_null());
    EXPECT_NE(pc::peekb(entry_), 0xCF) << "the entry is not a bare IRET";
    r = call(0x00);
    // Version 3.00 in BCD; DX = 1 says that the HMA exists.
    EXPECT_EQ(r.ax, 0x0300);
    EXPECT_EQ(r.dx, 1);
    r = call(0x08);
    // Nothing is allocated yet, so the largest block and the total are both the full 4096 KB.
    EXPECT_EQ(r.ax, 4096);
    EXPECT_EQ(r.dx, 4096);
    r = call(0x07);
    EXPECT_EQ(r.ax, 1) << "A20 on";
    r = call(0x01);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bl, 0x91) << "the HMA is DOS's";
    // A function number the driver does not have.
    r = call(0x55);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bl, 0x80);
}

TEST_F(Xms, ProfileWithoutExtendedMemoryHasNoDriver) {
    boot("tandy");
    pc::Regs r;
    r.ax = 0x4300;
    EXPECT_FALSE(pc::xms_internal::multiplex(r));
    r.ax = 0x4300;
    pc::int86(0x2F, r);
    EXPECT_EQ(r.al, 0x00) << "the multiplex answers: not installed";
    EXPECT_FALSE(pc::xms_installed());
}

TEST_F(Xms, AllocateLockMoveBothWaysAndFree) {
    pc::dos::begin_program("probe", {"probe"});
    // The order matters: a takes the first 1000 KB and b the 64 KB right behind it, which the
    // addresses and free sizes below rely on.
    uint16_t a = alloc(1000), b = alloc(64);
    pc::Regs r = call(0x08);
    EXPECT_EQ(r.ax, 4096 - 1064);
    // 4096 - 1064 leaves 3032 KB, less than the 4000 asked for.
    r = call(0x09, 4000);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bl, 0xA0) << "no block that large";
    // Locked blocks lie above 1 MB and the HMA, one after the other.
    r = call(0x0C, a);
    ASSERT_EQ(r.ax, 1);
    uint32_t phys_a = (uint32_t(r.dx) << 16) | r.bx;
    EXPECT_EQ(phys_a, pc::kXmsPhysicalBase);
    r = call(0x0C, b);
    uint32_t phys_b = (uint32_t(r.dx) << 16) | r.bx;
    EXPECT_EQ(phys_b, pc::kXmsPhysicalBase + 1000 * 1024);
    // Conventional memory to b at offset 100, b to a, a back to
    // conventional memory elsewhere.
    uint16_t seg = 0, largest = 0;
    // 100h paragraphs are 4096 bytes: the first 800h hold the source and the second 800h receive
    // the copy at the end.
    ASSERT_EQ(pc::dos::allocate(0x100, &seg, &largest), 0);
    uint32_t src = uint32_t(seg) << 4;
    for (uint32_t i = 0; i < 0x800; ++i) pc::pokeb(src + i, uint8_t(i * 7 + 3));
    // Handle 0 means conventional memory, and the offset is then a segment:offset pair instead of
    // a linear offset.
    EXPECT_EQ(move(0x800, 0, pc::FarPtr(seg, 0).dword(), b, 100).ax, 1);
    const uint8_t* ext = pc::image().xms();
    EXPECT_EQ(ext[phys_b - pc::kXmsPhysicalBase + 100 + 5], uint8_t(5 * 7 + 3))
        << "the physical address names the bytes moved";
    // Offset 10000h needs more than 16 bits, and still fits in the 1000 KB of a.
    EXPECT_EQ(move(0x800, b, 100, a, 0x10000).ax, 1);
    EXPECT_EQ(move(0x800, a, 0x10000, 0, pc::FarPtr(seg, 0x800).dword()).ax, 1);
    for (uint32_t i = 0; i < 0x800; ++i)
        ASSERT_EQ(pc::peekb(src + 0x800 + i), uint8_t(i * 7 + 3)) << i;
    // Handle information, then free: a locked block is refused.
    r = call(0x0E, a);
    // BH is the lock count, DX the size in KB and BL the number of handles still free.
    EXPECT_EQ(r.bh, 1);
    EXPECT_EQ(r.dx, 1000);
    EXPECT_EQ(r.bl, pc::kXmsHandles - 2);
    r = call(0x0A, a);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bl, 0xAB);
    EXPECT_EQ(call(0x0D, a).ax, 1);
    r = call(0x0D, a);
    EXPECT_EQ(r.bl, 0xAA) << "not locked any more";
    EXPECT_EQ(call(0x0A, a).ax, 1);
    r = call(0x0A, a);
    EXPECT_EQ(r.bl, 0xA2) << "a freed handle is invalid";
    r = call(0x08);
    EXPECT_EQ(r.ax, 4096 - 1064) << "the largest: the 1000 KB before b or the room after it";
    // The total counts both gaps, 1000 + 3032 = 4032 KB; they cannot join because b lies between
    // them.
    EXPECT_EQ(r.dx, 4096 - 64);
}

TEST_F(Xms, BadMovesAndHandlesGiveTheirCodes) {
    pc::dos::begin_program("probe", {"probe"});
    uint16_t a = alloc(4);
    struct Case {
        const char* label;
        uint32_t length;
        uint16_t sh;
        uint32_t so;
        uint16_t dh;
        uint32_t dofs;
        uint8_t error;
    };
    // Each row breaks one rule against the 4096 bytes of a: offset 4095 plus 2 bytes ends one byte
    // too far, as does 2 plus 1000h by two. The last source is FFFF:FFF0, linear 10FFE0h; 22h
    // bytes from there run beyond the HMA's end at 10FFF0h.
    const Case cases[] = {
        {"odd length", 3, a, 0, a, 8, 0xA7},
        {"source handle", 2, 77, 0, a, 0, 0xA3},
        {"source offset past the block", 2, a, 4095, a, 0, 0xA4},
        {"destination handle", 2, a, 0, 9, 0, 0xA5},
        {"destination offset past the block", 0x1000, a, 0, a, 2, 0xA6},
        {"conventional source past the HMA", 0x22, 0, 0xFFFFFFF0u, a, 0, 0xA4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        pc::Regs r = move(c.length, c.sh, c.so, c.dh, c.dofs);
        EXPECT_EQ(r.ax, 0);
        EXPECT_EQ(r.bl, c.error);
    }
    // The largest length that still fits, which shows that the limit itself is allowed.
    EXPECT_EQ(move(0x1000, a, 0, a, 0).ax, 1) << "the whole block onto itself";
    // Every handle taken: A1h.
    for (uint16_t i = 1; i < pc::kXmsHandles; ++i) alloc(0);
    // Plenty of memory is left, so the refusal can come only from the handles.
    pc::Regs r = call(0x09, 1);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bl, 0xA1);
}

TEST_F(Xms, ReallocateKeepsTheContentsWhenTheBlockMoves) {
    pc::dos::begin_program("probe", {"probe"});
    uint16_t a = alloc(2), b = alloc(2);
    (void)b;
    uint8_t* ext = pc::image().xms();
    // Written straight into extended memory: a was allocated first, so it starts at offset 0.
    for (int i = 0; i < 2048; ++i) ext[i] = uint8_t(i);
    EXPECT_EQ(call(0x0F, a, 8).ax, 1) << "grows past b, so it moves";
    pc::Regs r = call(0x0C, a);
    uint32_t off = ((uint32_t(r.dx) << 16) | r.bx) - pc::kXmsPhysicalBase;
    // Block b ends at 4 KB, and the 2 KB that a leaves at the start are too small for 8, so the
    // new place is right behind b.
    EXPECT_EQ(off, 4u * 1024);
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(ext[off + uint32_t(i)], uint8_t(i)) << i;
    // The lock taken to learn the address is still held, and it refuses even a shrink.
    r = call(0x0F, a, 1);
    EXPECT_EQ(r.bl, 0xAB) << "a locked block stays";
}

} // namespace
