// The VGA as programs meet it: the DAC, mode 13h memory, planar writes in
// each write mode, the start address, line compare and panning, retrace
// timing, the mode set's memory bit, the other adapters' probes, VESA,
// bad indexes, and the state carried across an attach.
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/video/font.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/render.h"
#include "pc/video/vga.h"
#include "pc/bios/vga_bios.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// The fixture for tests that need a booted machine. The tests drive the adapter through ports,
// memory and BIOS calls, then look at registers, memory or a freshly rendered picture, so no
// retrace has to pass before a change can be checked.
class Vga : public pc_test::MachineTest {
protected:

    // The picture as the renderer sees it now.
    const pc::FrameBuffer& frame() {
        // Allocated at the first use and kept: a FrameBuffer holds 800 x 600 pixels, about 480 KB,
        // which is much for a test's stack.
        if (!f_) f_ = std::make_unique<pc::FrameBuffer>();
        // Each call renders into the same buffer, so a reference or palette pointer taken from an
        // earlier call shows the newer picture afterwards. Copy a value out first if it has to be
        // compared across a change.
        pc::render_now(*f_);
        return *f_;
    }
    // Renders the whole picture again for one pixel, so a register written between two calls takes
    // effect. Nothing checks x and y: they must lie within the current frame.
    uint8_t pixel(int x, int y) {
        const pc::FrameBuffer& f = frame();
        // Rows are packed at the frame's own width, not at kFrameMaxWidth: in a 320-pixel mode,
        // pixel (7, 10) is byte 3207.
        return f.pixels[size_t(y) * f.h.width + size_t(x)];
    }

    std::unique_ptr<pc::FrameBuffer> f_;
};

// Writes a graphics controller register and leaves its index selected. The same holds for seq and
// crtc below.
void gc(uint8_t index, uint8_t value) {
    pc::outb(0x3CE, index);
    pc::outb(0x3CF, value);
}
void seq(uint8_t index, uint8_t value) {
    pc::outb(0x3C4, index);
    pc::outb(0x3C5, value);
}
void crtc(uint8_t index, uint8_t value) {
    pc::outb(0x3D4, index);
    pc::outb(0x3D5, value);
}
// Leaves the index selected, so a direct access to 3D5h that follows reaches the same register.
uint8_t crtc_read(uint8_t index) {
    pc::outb(0x3D4, index);
    return pc::inb(0x3D5);
}
// Reads one plane through read mode 0, with the read map select choosing the plane. It changes
// state on the way: register 5 ends as 0 (write mode 0 too), the read map stays on this plane and
// the read reloads the latches. The offset counts from A0000h, so the mode must map memory there.
uint8_t plane_byte(int plane, uint32_t offset) {
    gc(4, uint8_t(plane));
    gc(5, 0x00);
    return pc::vga_read(0xA0000 + offset);
}

// Three writes to 3C9h make one entry, so the six bytes fill FEh and FFh and the write index goes
// on to 00h.
TEST_F(Vga, DacWritesReadBackWithAutoIncrementAndSixBitValues) {
    pc::outb(0x3C8, 0xFE);
    const uint8_t written[] = {63, 0, 10, 0xFF, 0x40, 0x7F};  // two entries, FEh and FFh
    for (uint8_t v : written) pc::outb(0x3C9, v);
    EXPECT_EQ(pc::inb(0x3C8), 0x00) << "the write index wrapped past FFh";
    pc::outb(0x3C7, 0xFE);
    EXPECT_EQ(pc::inb(0x3C7), 0x03) << "the DAC is in read mode";
    // The DAC keeps the low six bits of each value: FFh reads back as 3Fh, 40h as 00h and 7Fh as
    // 3Fh.
    const uint8_t expected[] = {63, 0, 10, 0x3F, 0x00, 0x3F};
    for (uint8_t e : expected) EXPECT_EQ(pc::inb(0x3C9), e);
    pc::outb(0x3C8, 0);
    EXPECT_EQ(pc::inb(0x3C7), 0x00) << "and back in write mode";
}

TEST_F(Vga, Mode13hBytesAtA000AreThePictureAndThePaletteIsTheDac) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    // Mode 13h is linear with 320 bytes a row: this is x 7 in row 10, and the next line is the
    // last pixel of the picture.
    pc::pokeb(0xA0000 + 10 * 320 + 7, 0x2A);
    pc::pokeb(0xA0000 + 199 * 320 + 319, 0x01);
    const pc::FrameBuffer& f = frame();
    EXPECT_EQ(f.h.width, 320u);
    EXPECT_EQ(f.h.height, 200u);
    EXPECT_EQ(pixel(7, 10), 0x2A);
    EXPECT_EQ(pixel(319, 199), 0x01);
    EXPECT_EQ(pixel(8, 10), 0x00);
    // The default palette: 0 black, 15 white, 1Fh the top of the grey ramp.
    const uint8_t* white = frame().h.palette[15];
    // The frame's palette is 8-bit, so the DAC's top value 63 comes out as 255.
    EXPECT_EQ(white[0], 255);
    EXPECT_EQ(frame().h.palette[0x1F][1], 255);
    EXPECT_EQ(frame().h.palette[0][2], 0);
    // The program's own DAC write shows.
    pc::outb(0x3C8, 0x2A);
    // Red, green and blue in turn; the entry is complete with the third write.
    pc::outb(0x3C9, 63);
    pc::outb(0x3C9, 0);
    pc::outb(0x3C9, 0);
    EXPECT_EQ(frame().h.palette[0x2A][0], 255);
    EXPECT_EQ(frame().h.palette[0x2A][1], 0);
}

// One source byte is loaded into the latches, then written to the next address under each case's
// registers. The expected bytes show, plane by plane, how the processor's value and the latches
// combine.
TEST_F(Vga, PlanarWritesLandAsEachWriteModePutsThem) {
    ASSERT_TRUE(pc::video_set_mode(0x12));
    const uint32_t a = 0xA0000 + 80 * 3 + 2;  // row 3, pixels 16-23
    // Preload the planes with 0F0h, 0CCh, 0AAh, 00h through the map mask.
    const uint8_t pre[4] = {0xF0, 0xCC, 0xAA, 0x00};
    // The map mask lets one plane through at a time, so the four planes get different bytes at the
    // same address. Distinct bytes make a mix-up of planes visible.
    for (int p = 0; p < 4; ++p) {
        seq(2, uint8_t(1 << p));
        pc::vga_write(a, pre[p]);
    }
    seq(2, 0x0F);
    // Two cases traced. Mask 0Fh with value 55h: plane 0 takes the low half of 55h and the high
    // half of its latch F0h, F5h. Register 3 at 1Ch means rotate right by 4 and XOR: 0Fh becomes
    // F0h, and plane 1 gives CCh xor F0h = 3Ch.
    struct Case {
        const char* label;
        uint8_t mode, bit_mask, set_reset, enable_sr, func_rotate, value;
        uint8_t expect[4];
    } cases[] = {
        {"mode 0, value through the bit mask", 0, 0x0F, 0, 0, 0x00, 0x55, {0xF5, 0xC5, 0xA5, 0x05}},
        {"mode 0, set/reset on planes 0 and 2", 0, 0xFF, 0x05, 0x05, 0x00, 0x00, {0xFF, 0x00, 0xFF, 0x00}},
        {"mode 0, rotate 4 then XOR", 0, 0xFF, 0, 0, 0x1C, 0x0F, {0x00, 0x3C, 0x5A, 0xF0}},
        {"mode 1, the latches copied", 1, 0x00, 0, 0, 0x00, 0x00, {0xF0, 0xCC, 0xAA, 0x00}},
        {"mode 2, colour 9 under mask 81h", 2, 0x81, 0, 0, 0x00, 0x09, {0xF1, 0x4C, 0x2A, 0x81}},
        {"mode 3, set/reset 6 under value 3Ch", 3, 0xFF, 0x06, 0, 0x00, 0x3C, {0xC0, 0xFC, 0xBE, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Reload the latches from the preloaded source byte.
        for (int p = 0; p < 4; ++p) {
            // With bit mask FFh, set/reset off and no rotate or logic function, the byte reaches
            // the plane unchanged whatever the latches hold.
            seq(2, uint8_t(1 << p));
            gc(5, 0);
            gc(8, 0xFF);
            gc(1, 0);
            gc(3, 0);
            pc::vga_write(a, pre[p]);
        }
        // Opens all four planes for the write under test. The map mask governs writes; the read
        // that follows fills all four latches in any case.
        seq(2, 0x0F);
        (void)pc::vga_read(a);
        gc(0, c.set_reset);
        gc(1, c.enable_sr);
        gc(3, c.func_rotate);
        gc(5, c.mode);
        gc(8, c.bit_mask);
        // The write goes to another address than the one the latches came from, so source bits
        // found there must have come through the latches and not from what the destination held.
        uint32_t dest = a + 1;
        // In mode 2 the value is a colour: 9 sets planes 0 and 3 under mask 81h, so plane 0 gives
        // 81h | (F0h & 7Eh) = F1h. In mode 3 the value joins the bit mask and set/reset gives the
        // colour: plane 1 gives 3Ch | (CCh & C3h) = FCh.
        pc::vga_write(dest, c.value);
        gc(0, 0);
        gc(1, 0);
        gc(3, 0);
        gc(8, 0xFF);
        // plane_byte reloads the latches and resets the write mode, which is why each case starts
        // by setting both up again.
        for (int p = 0; p < 4; ++p) EXPECT_EQ(plane_byte(p, dest - 0xA0000), c.expect[p]) << "plane " << p;
    }
    // The picture: the last case's byte at row 3, pixels 24-31. Pixel 24
    // has bits 7 of the planes: C0h->1, FCh->1, BEh->1, 00h->0: colour 7.
    EXPECT_EQ(pixel(24, 3), 0x07);
    // Pixel 29 (bit 2): planes 1 and 2, colour 6, which mode 12h's
    // attribute palette sends to DAC entry 14h.
    EXPECT_EQ(pixel(29, 3), 0x14);
}

// In read mode 1 a bit of the result is 1 where the pixel's colour equals the compare register,
// looking at the planes the don't care register names.
TEST_F(Vga, ReadModeOneComparesColours) {
    ASSERT_TRUE(pc::video_set_mode(0x12));
    // Pixels 0-3 colour 0Ah, 4-7 colour 3 (a read loads the latches
    // before each partial write).
    gc(5, 2);
    gc(8, 0xF0);
    (void)pc::vga_read(0xA0000);
    pc::vga_write(0xA0000, 0x0A);
    gc(8, 0x0F);
    (void)pc::vga_read(0xA0000);
    pc::vga_write(0xA0000, 0x03);
    gc(8, 0xFF);
    // Bit 3 turns on read mode 1; the write mode goes back to 0 in the same write.
    gc(5, 0x08);
    gc(2, 0x0A);
    gc(7, 0x0F);
    // Pixels 0-3 hold 0Ah and match on all four planes, pixels 4-7 do not: F0h.
    EXPECT_EQ(pc::vga_read(0xA0000), 0xF0);
    gc(7, 0x01);  // only plane 0 counts: colour 3 has bit 0 set, 0Ah not
    gc(2, 0x01);
    EXPECT_EQ(pc::vga_read(0xA0000), 0x0F);
}

// The block operations leave memory, latches and what they read exactly as
// the same bytes one at a time do, in each mode and register setting, and
// charge their bytes at the bus's speed.
TEST_F(Vga, BlockOperationsDoWhatTheBytesOneAtATimeDo) {
    // One setting of the registers that shape a write. esr and sr are the set/reset enable and the
    // set/reset value.
    struct Regs {
        const char* label;
        uint8_t map_mask, bit_mask, mode, rotate_logic, esr, sr;
    };
    // Register 3 holds the rotate count in bits 0-2 and the function in bits 3-4: 1Bh rotates by 3
    // and XORs, 10h ORs, 02h rotates by 2, which in write mode 3 turns the mask.
    const Regs settings[] = {
        {"plain", 0x0F, 0xFF, 0, 0x00, 0x00, 0x00},
        {"two planes", 0x05, 0xFF, 0, 0x00, 0x00, 0x00},
        {"bit mask", 0x0F, 0x3C, 0, 0x00, 0x00, 0x00},
        {"xor rotated", 0x0F, 0xFF, 0, 0x1B, 0x00, 0x00},
        {"set/reset", 0x0B, 0xF0, 0, 0x00, 0x0A, 0x05},
        {"write mode 1", 0x0F, 0xFF, 1, 0x00, 0x00, 0x00},
        {"write mode 1, three planes", 0x0E, 0xFF, 1, 0x00, 0x00, 0x00},
        {"write mode 2", 0x0F, 0x81, 2, 0x10, 0x00, 0x00},
        {"write mode 3", 0x0F, 0xFF, 3, 0x02, 0x0F, 0x09},
    };
    struct Mode {
        const char* label;
        uint8_t mode;
        // Whether chain-4 is switched off after the mode set, so that mode 13h's memory is reached
        // plane by plane.
        bool unchained;
        uint32_t base;
    };
    const Mode modes[] = {
        {"13h", 0x13, false, 0xA0000},
        {"unchained", 0x13, true, 0xA0000},
        {"12h", 0x12, false, 0xA0000},
        {"text", 0x03, false, 0xB8000},
    };
    // Named by where the destination lies. CopyDown and CopyUp move 3000 bytes by 700, so source
    // and destination overlap; CopyApart has its source 8000 bytes on, clear of the destination.
    enum Op { Fill, Write, Masked, CopyApart, CopyDown, CopyUp, Read };
    const char* op_names[] = {"fill", "write", "masked", "copy apart", "copy down", "copy up", "read"};
    constexpr uint32_t kCount = 3000;
    std::vector<uint8_t> src(kCount), mask(kCount);
    // src runs through all 256 values. The mask is 0 at each fifth byte, and where i is a multiple
    // of 256, so the case of a byte left alone comes up often.
    for (uint32_t i = 0; i < kCount; ++i) {
        src[i] = uint8_t(i * 37 + 11);
        mask[i] = uint8_t(i % 5 == 0 ? 0 : i * 13);
    }
    // What an operation can change: the adapter's memory, the 128 KB of address space from A0000h,
    // the latches, and the bytes handed back by a read.
    struct State {
        std::vector<uint8_t> vram, window, read;
        uint8_t latch[4];
    };
    auto state = [](const std::vector<uint8_t>& read) {
        State st;
        st.vram.assign(pc::image().vram(), pc::image().vram() + pc::kVramSize);
        st.window.assign(pc::mem_at(0xA0000), pc::mem_at(0xA0000) + 0x20000);
        st.read = read;
        memcpy(st.latch, pc::vga_state().latch, 4);
        return st;
    };
    // Copies straight into the memory and the latches instead of writing through the adapter,
    // where the map mask, bit mask and write mode in force would alter the bytes.
    auto restore = [](const State& st) {
        memcpy(pc::image().vram(), st.vram.data(), st.vram.size());
        memcpy(pc::mem_at(0xA0000), st.window.data(), st.window.size());
        memcpy(pc::vga_state().latch, st.latch, 4);
    };
    for (const Mode& m : modes) {
        ASSERT_TRUE(pc::video_set_mode(m.mode));
        // Clears the chain-4 bit. This must follow the mode set, which programs the sequencer
        // itself.
        if (m.unchained) seq(4, 0x06);
        // Something in every plane to read, copy and combine with.
        for (uint32_t i = 0; i < 0x10000; ++i)
            for (int p = 0; p < 4; ++p) pc::vga_plane_write(p, i, uint8_t(i * 7 + p * 61));
        for (uint32_t i = 0; i < 0x8000; ++i) pc::pokeb(0xB8000 + i, uint8_t(i * 3));
        for (const Regs& r : settings) {
            seq(2, r.map_mask);
            gc(8, r.bit_mask);
            // Writes the whole mode register, so other bits the mode set may have put there go to
            // 0 as well. Both ways of doing the operation run under the same value.
            gc(5, r.mode);
            gc(3, r.rotate_logic);
            gc(1, r.esr);
            gc(0, r.sr);
            for (int op = Fill; op <= Read; ++op) {
                SCOPED_TRACE(std::string(m.label) + ", " + r.label + ", " + op_names[op]);
                const uint32_t at = m.base + 100;
                pc::vga_read(m.base + 5000);  // latches with something in them
                // Taken after the read that fills the latches, so both runs start from the same
                // latches as well as the same memory.
                State before = state({});
                std::vector<uint8_t> got(kCount);
                // The bytes one at a time.
                switch (op) {
                case Fill: for (uint32_t i = 0; i < kCount; ++i) pc::vga_write(at + i, 0x5A); break;
                case Write: for (uint32_t i = 0; i < kCount; ++i) pc::vga_write(at + i, src[i]); break;
                case Masked:
                    for (uint32_t i = 0; i < kCount; ++i) {
                        // A zero mask byte skips the write altogether, instead of rewriting the
                        // latches' contents at that address.
                        if (!mask[i]) continue;
                        // The caller's mask narrows the bit mask register and does not replace it:
                        // with the register at 3Ch and a mask byte of F0h, the bits that change
                        // are 30h.
                        gc(8, uint8_t(r.bit_mask & mask[i]));
                        pc::vga_write(at + i, src[i]);
                    }
                    // The block call must find the register as the setting has it, not as the last
                    // byte's mask left it.
                    gc(8, r.bit_mask);
                    break;
                case CopyApart:
                case CopyDown:
                case CopyUp: {
                    uint32_t from = op == CopyApart ? at + 8000 : op == CopyDown ? at + 700 : at;
                    uint32_t to = op == CopyUp ? at + 700 : at;
                    // Goes upwards one byte at a time, which matters for CopyUp: byte 700 of the
                    // source was already overwritten at i = 0, so the first 700 bytes repeat along
                    // the destination. The block copy must give that same pattern. Each read also
                    // loads the latches that write mode 1 stores.
                    for (uint32_t i = 0; i < kCount; ++i) pc::vga_write(to + i, pc::vga_read(from + i));
                    break;
                }
                case Read: for (uint32_t i = 0; i < kCount; ++i) got[i] = pc::vga_read(at + i); break;
                }
                State want = state(got);
                // Puts memory and latches back, so the block call works on the same start. The
                // registers need no restoring: the loop above left them at the setting.
                restore(before);
                // The same as one block.
                uint64_t t = pc::now_ps();
                uint64_t bytes = kCount;
                switch (op) {
                case Fill: pc::video_fill(at, 0x5A, kCount); break;
                case Write: pc::video_write(at, src.data(), kCount); break;
                case Masked: pc::video_write_masked(at, src.data(), mask.data(), kCount); break;
                case CopyApart:
                case CopyDown:
                case CopyUp: {
                    uint32_t from = op == CopyApart ? at + 8000 : op == CopyDown ? at + 700 : at;
                    uint32_t to = op == CopyUp ? at + 700 : at;
                    pc::video_copy_latched(to, from, kCount);
                    // A copy is charged for the read and the write of each byte, 6000 bytes in
                    // all; the other operations are charged for 3000, the masked one for its
                    // skipped bytes too.
                    bytes = 2 * kCount;
                    break;
                }
                case Read: pc::video_read(got.data(), at, kCount); break;
                }
                // The clock must move by exactly the work of that many video bytes, so a block
                // call may neither run free nor charge extra.
                EXPECT_EQ(pc::now_ps() - t, pc::work_ps(pc::Work::VideoByte, bytes));
                State have = state(got);
                EXPECT_TRUE(have.vram == want.vram);
                EXPECT_TRUE(have.window == want.window);
                EXPECT_TRUE(have.read == want.read);
                EXPECT_EQ(0, memcmp(have.latch, want.latch, 4));
                // The next operation starts from the same memory, so a failure in one does not
                // spread to those after it.
                restore(before);
            }
        }
    }
}

// Each row is marked with its own number in column 5, so the pixel read there tells which row of
// memory is shown.
TEST_F(Vga, StartAddressMovesThePictureByWholeRows) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    for (uint32_t y = 0; y < 200; ++y) pc::pokeb(0xA0000 + y * 320 + 5, uint8_t(y));
    for (uint8_t n = 0; n < 8; ++n) {
        // In mode 13h the start address counts groups of four pixels, so 80 is one row of 320.
        // From n = 4 on the value passes 255 (320 is 140h) and the high register counts too.
        uint16_t start = uint16_t(n * 80);
        crtc(0x0C, uint8_t(start >> 8));
        crtc(0x0D, uint8_t(start));
        SCOPED_TRACE(n);
        EXPECT_EQ(pixel(5, 0), n);
        EXPECT_EQ(pixel(5, 100), 100 + n);
    }
}

TEST_F(Vga, LineCompareSplitsAndPanningShiftsHalfPixelsIn256Colours) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    // Each pixel holds row plus column, so one value shows a move by rows or by pixels.
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 4; ++x) pc::pokeb(0xA0000 + y * 320 + x, uint8_t(y + x));
    crtc(0x0C, (80 * 20) >> 8);  // the top shows from row 20
    crtc(0x0D, (80 * 20) & 0xFF);
    // Line compare 199 (scan lines): the split starts on scan line 200,
    // captured row 100, and shows memory from address 0.
    crtc(0x18, 199);
    // Line compare has ten bits: bit 8 is bit 4 of register 07h and bit 9 is bit 6 of register
    // 09h. Both must be 0 for the compare to be 199. They are cleared by read and write back,
    // because the other bits shape the picture.
    crtc(0x07, uint8_t(crtc_read(0x07) & ~0x10));
    crtc(0x09, uint8_t(crtc_read(0x09) & ~0x40));
    EXPECT_EQ(pixel(0, 0), 20);
    // The last row before the split: 20 rows of start address plus 99.
    EXPECT_EQ(pixel(0, 99), 119);
    EXPECT_EQ(pixel(0, 100), 0);
    EXPECT_EQ(pixel(0, 101), 1);
    // Pel panning 2 is one pixel in 256 colours.
    (void)pc::inb(0x3DA);
    // Index 13h, pel panning, with bit 5 set so that the display stays on. The read of 3DAh before
    // it makes 3C0h take an index next.
    pc::outb(0x3C0, 0x33);
    pc::outb(0x3C0, 2);
    EXPECT_EQ(pixel(0, 0), 21);
    EXPECT_EQ(pixel(0, 101), 2) << "the split pans too unless mode control bit 5 says not";
    (void)pc::inb(0x3DA);
    pc::outb(0x3C0, 0x30);
    // 61h is graphics, 256 colours and bit 5, which stops the panning below the split: row 101
    // goes back to 1 while the top keeps its shift.
    pc::outb(0x3C0, 0x61);
    EXPECT_EQ(pixel(0, 101), 1);
    EXPECT_EQ(pixel(0, 0), 21);
}

TEST_F(Vga, Mode0EhWithMaximumScanLineZeroShows400Rows) {
    ASSERT_TRUE(pc::video_set_mode(0x0E));
    EXPECT_EQ(frame().h.width, 640u);
    EXPECT_EQ(frame().h.height, 200u);
    // A word write sends 09h to the index port and 00h to the data port. That clears the doubling
    // along with the maximum scan line, so the 400 scan lines no longer fold into 200 rows.
    pc::outw(0x3D4, 0x0009);
    EXPECT_EQ(frame().h.width, 640u);
    EXPECT_EQ(frame().h.height, 400u);
    // Mode 0Eh maps colours 8-15 to attribute values 10h-17h.
    (void)pc::inb(0x3DA);
    // The 20h bit goes along with the index so that reading the register back does not blank the
    // display.
    pc::outb(0x3C0, 0x09 | 0x20);
    EXPECT_EQ(pc::inb(0x3C1), 0x11);
}

TEST_F(Vga, The8x8TextFontGives50RowsAndTheFontCallNamesOurTables) {
    ASSERT_TRUE(pc::video_set_mode(0x03));
    pc::Regs r;
    // Loads the 8x8 font: 400 scan lines give 50 rows, and the data area keeps the number of rows
    // less one.
    r.ax = 0x1112;
    pc::video_bios(r);
    EXPECT_EQ(pc::peekb(pc::bda(0x84)), 49);
    EXPECT_EQ(pc::peekw(pc::bda(0x85)), 8);
    EXPECT_EQ(pc::vga_geometry().char_height, 8);
    EXPECT_EQ(frame().h.height, 400u);
    // Asks where the 8x16 font is. ES:BP points to the table asked for, while CX gives the height
    // of the font on the screen, still 8.
    r.ax = 0x1130;
    r.bh = 0x06;
    pc::video_bios(r);
    uint32_t font = (uint32_t(r.es) << 4) + r.bp;
    EXPECT_EQ(r.cx, 8);
    EXPECT_EQ(r.dl, 49);
    // Sixteen bytes a glyph, so the letter's rows start at its code times 16.
    for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(pc::peekb(font + 'A' * 16 + y), pc::font_glyph(437, 16, 'A')[y]);
}

// Every pixel of a text screen against the cells: glyph rows, the 9th
// dot of the line characters, the attribute palette, blinking in both
// phases, the cursor, in the layouts the renderer draws in different ways
// (cells not a multiple of sixteen a row, 8-dot clocks, the 8x8 font, a
// screen that runs past the end of the text window), with the vector
// instructions and without.
TEST_F(Vga, TextPixelsAreTheCellsGlyphsColoursAndCursor) {
    // eight_dots, font8 and blink_off_phase each change how the screen is set up below; the
    // remaining fields go into registers as they are.
    struct Case {
        const char* label;
        uint8_t mode;
        bool eight_dots, font8, blink_off_phase;
        uint8_t attr_mode;  // attribute register 10h
        uint16_t start;     // CRTC start address, in cells
    };
    const Case cases[] = {
        {"80 columns, blink and line graphics", 0x03, false, false, false, 0x0C, 0},
        {"80 columns, no blink, no line graphics", 0x03, false, false, false, 0x00, 0},
        {"80 columns, blinking cells in their dark phase", 0x03, false, false, true, 0x0C, 0},
        {"40 columns", 0x01, false, false, false, 0x04, 0},
        {"8-dot clocks", 0x03, true, false, false, 0x0C, 0},
        {"the 8x8 font, 50 rows", 0x03, false, true, true, 0x0C, 0},
        {"past the window's end", 0x03, false, false, false, 0x0C, 0x3FF7},
    };
    for (const bool vectors : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            SCOPED_TRACE(vectors ? "vector instructions" : "cell by cell");
            pc::render_internal::set_text_vectors(vectors);
            ASSERT_TRUE(pc::video_set_mode(c.mode));
            // The font is loaded after the mode set, which would otherwise bring back the mode's
            // own character height.
            if (c.font8) {
                pc::Regs r;
                r.ax = 0x1112;
                pc::video_bios(r);
            }
            // Bit 0 of sequencer register 1 makes characters 8 dots wide; the other bits keep what
            // the mode set gave them.
            if (c.eight_dots) seq(1, uint8_t(pc::vga_state().seq[1] | 0x01));
            uint8_t palette[16];
            pc::inb(0x3DA);
            for (uint8_t i = 0; i < 16; ++i) {
                // Sixteen different values, none equal to its own index except by way of the
                // formula, so a wrong colour number or a skipped palette lookup shows in the
                // pixel.
                palette[i] = uint8_t((i * 11 + 5) & 0x3F);
                pc::outb(0x3C0, i);
                pc::outb(0x3C0, palette[i]);
            }
            pc::outb(0x3C0, 0x10);
            pc::outb(0x3C0, c.attr_mode);
            // The palette registers were written with bit 5 of the index clear, which gives them
            // to the processor and takes the display away. This index write turns the picture on
            // again.
            pc::outb(0x3C0, 0x20);
            const pc::VgaGeometry g = pc::vga_geometry();
            const uint32_t cols = c.mode == 0x01 ? 40 : 80, height = c.font8 ? 8 : 16;
            ASSERT_EQ(g.dots, c.eight_dots ? 8 : 9);
            ASSERT_EQ(uint32_t(g.char_height), height);
            for (uint32_t i = 0; i < 0x4000; ++i) {
                // Fills all 4000h cells of the text window. The i / 251 term shifts the characters
                // against the attributes, so the pairs do not simply repeat after 256 cells.
                pc::pokeb(0xB8000 + 2 * i, uint8_t(i * 7 + i / 251));
                pc::pokeb(0xB8000 + 2 * i + 1, uint8_t(i * 37 + 11));
            }
            crtc(0x0C, uint8_t(c.start >> 8));
            crtc(0x0D, uint8_t(c.start));
            // Row 3, column 17, counted from the top left of the screen. The cursor registers want
            // an address, so the start address is added.
            const uint32_t cursor = cols * 3 + 17;
            const uint32_t cursor_at = c.start + cursor;
            crtc(0x0E, uint8_t(cursor_at >> 8));
            crtc(0x0F, uint8_t(cursor_at));
            crtc(0x0A, 0x04);
            crtc(0x0B, 0x06);
            // Blinking characters change phase every 16 frames, the cursor every 8. This waits
            // until bit 4 of the frame count is 1, the dark phase.
            if (c.blink_off_phase)
                while (((pc::vga_frames_elapsed() >> 4) & 1) == 0) pc::idle();
            const bool blink = c.attr_mode & 0x08, line_graphics = c.attr_mode & 0x04;
            // The phases are taken right before the render, with no waiting between, so that the
            // expected pixels and the picture belong to the same moment.
            const bool blink_on = ((pc::vga_frames_elapsed() >> 4) & 1) == 0;
            const bool cursor_on = ((pc::vga_frames_elapsed() >> 3) & 1) == 0;
            const pc::FrameBuffer& f = frame();
            ASSERT_EQ(f.h.width, cols * g.dots);
            ASSERT_EQ(f.h.height, 400u);
            // Stops after five wrong pixels; one wrong rule could otherwise report hundreds of
            // thousands.
            int wrong = 0;
            for (uint32_t y = 0; y < 400 && wrong < 5; ++y)
                for (uint32_t x = 0; x < f.h.width && wrong < 5; ++x) {
                    const uint32_t i = y / height * cols + x / g.dots, r = y % height, dot = x % g.dots;
                    // The screen wraps within the window's 4000h cells: with start 3FF7h, cell 9
                    // is at 4000h, which wraps to the first cell at B8000h.
                    const uint32_t m = 0xB8000 + ((c.start + i) & 0x3FFF) * 2;
                    const uint8_t ch = pc::peekb(m), at = pc::peekb(m + 1);
                    // With blinking on, bit 7 of the attribute is the blink flag and leaves eight
                    // backgrounds; with it off, the bit belongs to the background and there are
                    // sixteen.
                    uint8_t fg = at & 0x0F, bg = blink ? (at >> 4) & 7 : at >> 4;
                    if (blink && (at & 0x80) && !blink_on) fg = bg;
                    const uint8_t bits = pc::font_glyph(437, int(height), ch)[r];
                    // The ninth dot has no bit of its own. For characters C0h-DFh with line
                    // graphics on it repeats the eighth dot, so horizontal lines join; elsewhere
                    // it is background.
                    bool lit = dot < 8 ? (bits & (0x80 >> dot)) : line_graphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
                    // The cursor lights its lines in the cell's foreground. On a blinking cell in
                    // the dark phase that colour equals the background, so the cursor vanishes
                    // with the character.
                    if (i == cursor && cursor_on && r >= 4 && r <= 6) lit = true;
                    const uint8_t want = palette[lit ? fg : bg], got = f.pixels[y * f.h.width + x];
                    if (got != want) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " (cell " << i << ", char " << int(ch) << ", attribute "
                                      << int(at) << "): " << int(got) << ", not " << int(want);
                        ++wrong;
                    }
                }
        }
    }
    // The setting is not tied to the booted machine, so it is put back for the tests that run
    // later.
    pc::render_internal::set_text_vectors(true);
}

TEST_F(Vga, RetraceRunsAt70HzFor400LinesAnd60HzFor480) {
    struct Case {
        uint8_t mode;
        int hz;
    } cases[] = {{0x13, 70}, {0x03, 70}, {0x10, 70}, {0x12, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(pc::video_set_mode(c.mode));
        uint64_t end = pc::now_ps() + pc::kPsPerSecond;
        int rises = 0;
        // Bit 3 of 3DAh is the vertical retrace. Counting its rises needs the previous reading,
        // since one retrace lasts for many reads.
        bool was = pc::inb(0x3DA) & 0x08;
        while (pc::now_ps() < end) {
            bool now = pc::inb(0x3DA) & 0x08;
            if (now && !was) ++rises;
            was = now;
        }
        // The second starts at any point within a frame, so the count may be one off.
        EXPECT_NEAR(rises, c.hz, 1);
    }
}

TEST_F(Vga, AWaitForMoreThan16BlankReadsEndsAtTheFirstVerticalBlank) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    // Start in the shown area.
    while (pc::inb(0x3DA) & 0x01) {}
    // Bit 0 of 3DAh is set in the horizontal and the vertical blank alike; the length of a run of
    // such reads is what tells them apart.
    int longest_short_blank = 0, run = 0;
    for (;;) {
        if (pc::inb(0x3DA) & 0x01) {
            // A read takes a microsecond and the horizontal blank about six, so a seventeenth
            // blank read in a row cannot come from a horizontal blank.
            if (++run > 16) break;
        } else {
            // Runs are measured when the shown area returns, so the vertical blank that ends the
            // loop is not counted among the short ones.
            if (run > longest_short_blank) longest_short_blank = run;
            run = 0;
        }
    }
    EXPECT_GT(pc::vga_beam().line, 399u) << "the long blank is the vertical one";
    EXPECT_GE(longest_short_blank, 4) << "the horizontal blank shows, about 6 us";
    EXPECT_LE(longest_short_blank, 7);
}

TEST_F(Vga, ModeSetWithBit80hKeepsVideoMemory) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    pc::pokeb(0xA0000 + 1234, 0x77);
    // 93h is mode 13h with bit 7, which asks to keep memory. The data area's byte 87h records the
    // bit.
    ASSERT_TRUE(pc::video_set_mode(0x93));
    EXPECT_EQ(pc::peekb(0xA0000 + 1234), 0x77);
    EXPECT_EQ(pc::peekb(pc::bda(0x87)) & 0x80, 0x80);
    ASSERT_TRUE(pc::video_set_mode(0x13));
    EXPECT_EQ(pc::peekb(0xA0000 + 1234), 0x00);
    // Through the BIOS, the planar way: mode 12h, a byte, 92h keeps it.
    ASSERT_TRUE(pc::video_set_mode(0x12));
    pc::vga_write(0xA0000 + 50, 0xAA);
    pc::Regs r;
    r.ax = 0x0092;
    pc::video_bios(r);
    EXPECT_EQ(plane_byte(0, 50), 0xAA);
}

TEST_F(Vga, UnchainingMode13hKeepsThePixelsInTheirPlanes) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    pc::pokeb(0xA0000 + 4 * 10 + 3, 0x5C);  // address 43: plane 3, offset 40
    // Turns chain-4 off without touching the memory. Chained, the low two address bits choose the
    // plane and the rest is the offset: 43 is plane 3 at offset 40.
    seq(4, 0x06);
    EXPECT_EQ(plane_byte(3, 40), 0x5C);
    pc::vga_write(0xA0000 + 100, 0x11);  // map mask 0Fh: all four planes
    // Chained again, addresses 100 to 103 are the four planes at offset 100, so the single planar
    // write shows as four pixels.
    seq(4, 0x0E);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(pc::peekb(0xA0000 + 100 + p), 0x11);
}

TEST_F(Vga, CrtcProtectionBitSparesLineCompareBit8) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    uint8_t total = crtc_read(0x06), overflow = crtc_read(0x07);
    // Bit 7 of register 11h locks registers 00h-07h, except for bit 4 of 07h, which belongs to
    // line compare and not to the timing.
    crtc(0x11, uint8_t(crtc_read(0x11) | 0x80));
    crtc(0x06, 0x12);
    crtc(0x07, 0x00);
    EXPECT_EQ(crtc_read(0x06), total);
    EXPECT_EQ(crtc_read(0x07), overflow & ~0x10) << "only bit 4 changed";
    // Lifting the lock shows that it was the bit, and not the value, that kept register 06h from
    // changing.
    crtc(0x11, uint8_t(crtc_read(0x11) & 0x7F));
    crtc(0x06, 0x12);
    EXPECT_EQ(crtc_read(0x06), 0x12);
}

TEST_F(Vga, BadIndexesAndAddressesAreMaskedOrIgnored) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    // A copy, because the state is compared after the writes; the reference named after further
    // down shows the live registers.
    const pc::VgaState before = pc::vga_state();
    // The port keeps as many index bits as the chip has address lines, so 0Fh selects 7. Neither a
    // write to a missing register nor one wrapped onto a real register may show in the arrays
    // compared below.
    seq(0x0F, 0xAB);    // seq index 7: no register
    gc(0x1F, 0xAB);     // gc index 0Fh: none
    pc::outb(0x3D4, 0x3F);  // CRTC 1Fh: none
    pc::outb(0x3D5, 0xAB);
    EXPECT_EQ(pc::inb(0x3D5), 0xFF);
    (void)pc::inb(0x3DA);
    pc::outb(0x3C0, 0x3F);  // attribute 1Fh: none
    pc::outb(0x3C0, 0xAB);
    const pc::VgaState& after = pc::vga_state();
    EXPECT_EQ(0, memcmp(before.seq, after.seq, sizeof before.seq));
    EXPECT_EQ(0, memcmp(before.gc, after.gc, sizeof before.gc));
    EXPECT_EQ(0, memcmp(before.crtc, after.crtc, sizeof before.crtc));
    EXPECT_EQ(0, memcmp(before.attr, after.attr, sizeof before.attr));
    // Outside the mapped window: reads give FFh, writes go nowhere.
    EXPECT_EQ(pc::vga_read(0xB8000), 0xFF);
    pc::vga_write(0xB8000, 0x12);
    pc::vga_write(0x9FFFF, 0x12);
    pc::vga_write(0xC0000, 0x12);
    EXPECT_NE(pc::peekb(0xB8000), 0x12);
    // An unknown mode changes nothing.
    EXPECT_FALSE(pc::video_set_mode(0x55));
    // The refused mode must leave the recorded mode alone as well as return false.
    EXPECT_EQ(pc::peekb(pc::bda(0x49)), 0x13);
}

// Whatever a program writes to the adapter's ports and memory, the
// adapter and the renderer stay inside their memory (the sanitizers
// watch), and time keeps its pace.
TEST_F(Vga, AStormOfRandomRegisterValuesNeverFaults) {
    const uint8_t modes[] = {0x03, 0x13, 0x12, 0x0D, 0x04, 0x07};
    // A fixed seed and a plain xorshift generator, so a failing run can be repeated exactly.
    uint32_t x = 12345;
    auto next = [&]() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (uint8_t mode : modes) {
        SCOPED_TRACE(int(mode));
        ASSERT_TRUE(pc::video_set_mode(mode));
        for (int i = 0; i < 20000; ++i) {
            uint32_t r = next();
            // Covers 3C0h-3DFh: the adapter's ports together with those of the colour CRTC.
            uint16_t port = uint16_t(0x3C0 + (r & 0x1F));
            if (port == 0x3C2 && (r & 0x100)) continue;  // keep the CRTC where it is, mostly
            if (r & 0x200) pc::outb(port, uint8_t(r >> 16));
            else (void)pc::inb(port);
            // Any address from A0000h to BFFFFh, so many accesses fall outside the window the
            // random registers have mapped.
            uint32_t a = 0xA0000 + (next() % 0x20000);
            if (r & 0x400) pc::vga_write(a, uint8_t(r >> 24));
            else (void)pc::vga_read(a);
            if (i % 2000 == 0) (void)frame();
        }
        const pc::FrameBuffer& f = frame();
        // The pixel buffer has exactly this room, so a larger picture would mean writes past its
        // end.
        EXPECT_LE(f.h.width, pc::kFrameMaxWidth);
        EXPECT_LE(f.h.height, pc::kFrameMaxHeight);
        EXPECT_GT(pc::vga_frame_ps(), 0u);
    }
}

TEST_F(Vga, RegistersDacAndMemorySurviveAnAttach) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    pc::pokeb(0xA0000 + 321, 0x42);
    pc::outb(0x3C8, 0x42);
    pc::outb(0x3C9, 1);
    pc::outb(0x3C9, 2);
    pc::outb(0x3C9, 3);
    // A start address of 80 is one row of 320 pixels, so the picture begins at byte 320 and byte
    // 321 is its pixel (1, 0).
    crtc(0x0D, 80);
    // A descriptor of our own keeps the image alive when the shutdown lets go of the machine's.
    int fd = dup(pc::image().fd());
    ASSERT_GE(fd, 0);
    pc::shutdown();
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::attach(fd, o, &error)) << error;
    EXPECT_EQ(pc::peekb(0xA0000 + 321), 0x42);
    EXPECT_EQ(crtc_read(0x0D), 80);
    pc::outb(0x3C7, 0x42);
    EXPECT_EQ(pc::inb(0x3C9), 1);
    EXPECT_EQ(pc::inb(0x3C9), 2);
    EXPECT_EQ(pc::inb(0x3C9), 3);
    EXPECT_EQ(pixel(1, 0), 0x42) << "row 1 shown at the top";
}

TEST_F(Vga, RetraceFlipsFramesAndCountsThem) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    pc::pokeb(0xA0000, 0x0F);
    uint32_t before = pc::frame_counter();
    // Nobody takes the frames: the retraces render nothing.
    uint64_t quiet = pc::now_ps() + 100 * pc::kPsPerMs;
    while (pc::now_ps() < quiet) pc::idle();
    EXPECT_EQ(pc::frame_counter(), before);
    pc::frames_watch();
    // The slow check notices the watcher within 100 ms.
    uint64_t noticed = pc::now_ps() + 100 * pc::kPsPerMs;
    while (pc::now_ps() < noticed) pc::idle();
    // Counted afresh, since how many frames were drawn while the watcher was being noticed is not
    // fixed.
    before = pc::frame_counter();
    uint64_t end = pc::now_ps() + 100 * pc::kPsPerMs;
    while (pc::now_ps() < end) pc::idle();
    // 100 ms hold seven frames of about 14.3 ms. The picture does not change meanwhile, yet each
    // retrace counts.
    EXPECT_EQ(pc::frame_counter() - before, 7u);
    const pc::FrameBuffer& f = pc::front_frame();
    EXPECT_EQ(f.h.width, 320u);
    EXPECT_EQ(f.pixels[0], 0x0F);
    EXPECT_EQ(f.h.hash, pc::frame_hash(f));
    pc::frames_unwatch();
}

// In real time a retrace that finds the picture unchanged lets the next
// seven go (a waiting program is not woken for them); the blinking cursor
// still has its frames, and a change the program makes comes out at the
// next frame all the same.
TEST(RealTimeFrames, RestWhileThePictureStaysAndShowAChangeAtTheNextFrame) {
    struct Case {
        const char* label;
        uint8_t mode;
        // One retrace in eight gives 2 in 16 frames, and 3 leaves room for where the count starts.
        // Text is allowed more because the blinking cursor changes the picture by itself.
        uint32_t at_most;  // retraces in 16 frames of an unchanged picture
        uint32_t poke;     // where the change goes
    };
    const Case cases[] = {
        {"mode 13h", 0x13, 3, 0xA0000},
        {"text, the cursor blinking", 0x03, 6, 0xB8001},
    };
    auto idle_for = [](uint64_t ms) {
        uint64_t end = pc::now_ps() + ms * pc::kPsPerMs;
        while (pc::now_ps() < end) pc::idle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::BootOptions o;
        o.watchdog_ms = 0;
        // Each case boots a machine of its own with real time on, so this test does without the
        // fixture.
        o.real_time = true;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        ASSERT_TRUE(pc::video_set_mode(c.mode));
        pc::frames_watch();
        pc::vga_internal::resume();  // the watcher came after the boot
        idle_for(100);
        uint32_t before = pc::frame_counter();
        idle_for(229);  // 16 frames of 14.3 ms
        EXPECT_LE(pc::frame_counter() - before, c.at_most) << "retraces while the picture stays";
        EXPECT_GE(pc::frame_counter() - before, 1u) << "the eighth frames still come";
        const uint64_t shown = pc::front_frame().h.hash;
        // In mode 13h this is the first pixel. In text it is the first cell's attribute, yellow on
        // red, whose background shows even if the cell is blank.
        pc::pokeb(c.poke, 0x4E);
        before = pc::frame_counter();
        idle_for(35);  // two frames and a half
        EXPECT_GE(pc::frame_counter() - before, 1u);
        EXPECT_NE(pc::front_frame().h.hash, shown) << "the change is shown";
        pc::frames_unwatch();
        pc::shutdown();
    }
}

TEST(FrameLog, EachFrameLeavesItsHashInTheLogThePcWordNames) {
    char path[] = "/tmp/frame_log.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used for a unique name; the log opens the file by its path.
    close(fd);
    // Set before the boot, so the machine sees it from the start. No viewer watches here: the log
    // alone makes the retraces render.
    setenv("PC_FRAME_LOG", path, 1);
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::boot(o, &error)) << error;
    ASSERT_TRUE(pc::video_set_mode(0x13));
    uint64_t end = pc::now_ps() + 50 * pc::kPsPerMs;
    while (pc::now_ps() < end) pc::idle();
    // Hash and count are taken while the machine is up. The log is read after the shutdown, when
    // no further line can be added.
    uint64_t last_hash = pc::front_frame().h.hash;
    uint32_t frames = pc::frame_counter();
    pc::shutdown();
    unsetenv("PC_FRAME_LOG");
    FILE* f = fopen(path, "r");
    ASSERT_NE(f, nullptr);
    // A failed read at the end of the file leaves these alone, so after the loop they hold the
    // last line, the one compared with the last frame.
    unsigned number = 0, w = 0, h = 0;
    unsigned long long t = 0, hash = 0;
    int lines = 0;
    while (fscanf(f, "%u %llu %ux%u %llx", &number, &t, &w, &h, &hash) == 5) ++lines;
    fclose(f);
    unlink(path);
    EXPECT_EQ(uint32_t(lines), frames);
    // 50 ms are three and a half frames.
    EXPECT_GE(lines, 3);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(hash, last_hash);
}

TEST(Codepage, TheFontFollowsTheRunsCodePage) {
    setenv("PC_CODEPAGE", "850", 1);
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::boot(o, &error)) << error;
    EXPECT_EQ(pc::vga_state().codepage, 850);
    pc::shutdown();
    unsetenv("PC_CODEPAGE");
    // The second boot, with the word gone, shows that the code page comes from the environment of
    // each run and does not stick.
    ASSERT_TRUE(pc::boot(o, &error)) << error;
    EXPECT_EQ(pc::vga_state().codepage, 437);
    pc::shutdown();
}

// What a program finds with each profile: a CRTC at 3D4h or 3B4h, a status bit at 3BAh that moves,
// a DAC index that reads back, and the byte at C0000h, 55h where a video BIOS begins.
struct ProbeCase {
    const char* profile;
    bool colour_crtc, mono_crtc, hercules_status, dac;
    uint8_t rom0;
};

// The presence tests the programs make, per profile.
TEST_F(Vga, ProbesAnswerAsTheProfilesAdapter) {
    const ProbeCase cases[] = {
        {"at386", true, false, false, true, 0x55},
        {"ega", true, false, false, false, 0x55},
        {"mcga", true, false, false, true, 0xFF},
        {"cga", true, false, false, false, 0xFF},
        {"tandy", true, false, false, false, 0x21},
        {"hercules", false, true, true, false, 0xFF},
        {"mda", false, true, false, false, 0xFF},  // a mono card whose bit 7 stays
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.profile);
        // The fixture has a machine running already, and so has each earlier case; it must go
        // before the next boots.
        pc::shutdown();
        boot(c.profile);
        // Writes the cursor's low byte and sees whether it reads back, then restores it. With no
        // CRTC at that address the value does not return.
        auto echo = [](uint16_t base) {
            pc::outb(base, 0x0F);
            uint8_t old = pc::inb(uint16_t(base + 1));
            pc::outb(uint16_t(base + 1), 0x66);
            bool ok = pc::inb(uint16_t(base + 1)) == 0x66;
            pc::outb(uint16_t(base + 1), old);
            return ok;
        };
        EXPECT_EQ(echo(0x3D4), c.colour_crtc);
        EXPECT_EQ(echo(0x3B4), c.mono_crtc);
        uint8_t first = pc::inb(0x3BA) & 0x80;
        bool changed = false;
        // Gives bit 7 up to 32768 reads to change and stops at the first change, so a card that
        // has the signal finishes early.
        for (int i = 0; i < 32768 && !changed; ++i) changed = (pc::inb(0x3BA) & 0x80) != first;
        EXPECT_EQ(changed, c.hercules_status);
        pc::outb(0x3C8, 5);
        EXPECT_EQ(pc::inb(0x3C8) == 5, c.dac);
        EXPECT_EQ(pc::peekb(0xC0000), c.rom0);
        // The CGA test: mode 5 set and read back from the data area.
        bool colour = std::string(c.profile) != "hercules" && std::string(c.profile) != "mda";
        // The monochrome cards must refuse the colour mode, which is how a program tells them
        // apart.
        EXPECT_EQ(pc::video_set_mode(5), colour);
        if (colour) {
            EXPECT_EQ(pc::peekb(pc::bda(0x49)), 5);
        }
    }
}

TEST_F(Vga, TheOtherCardsShowWhatProgramsDrawInTheirMemory) {
    pc::shutdown();
    boot("cga");
    ASSERT_TRUE(pc::video_set_mode(4));
    pc::pokeb(0xB8000, 0xE4);           // row 0: pixels 3, 2, 1, 0
    pc::pokeb(0xB8000 + 0x2000, 0xC0);  // row 1 lives 8 KB on
    // Two bits a pixel: E4h is 11 10 01 00 in binary. Values 3, 2 and 1 show as colours 15, 13 and
    // 11, and 0 as the background.
    EXPECT_EQ(frame().h.width, 320u);
    EXPECT_EQ(pixel(0, 0), 15) << "palette 1, bright: white";
    EXPECT_EQ(pixel(1, 0), 13);
    EXPECT_EQ(pixel(2, 0), 11);
    EXPECT_EQ(pixel(3, 0), 0);
    EXPECT_EQ(pixel(0, 1), 15);
    ASSERT_TRUE(pc::video_set_mode(3));
    pc::pokeb(0xB8000, 0xDB);
    pc::pokeb(0xB8001, 0x0C);
    // Character DBh is a solid block, so the corner pixel has the foreground colour. This card's
    // characters are 8 dots wide, hence 640.
    EXPECT_EQ(frame().h.width, 640u);
    EXPECT_EQ(pixel(0, 0), 12);
    EXPECT_EQ(frame().h.palette[12][0], 255);

    pc::shutdown();
    boot("hercules");
    pc::pokeb(0xB0000, 0xDB);
    pc::pokeb(0xB0001, 0x0F);
    EXPECT_EQ(frame().h.width, 720u);
    EXPECT_EQ(frame().h.height, 350u);
    EXPECT_EQ(pixel(3, 5), 15) << "bright text";
    // Graphics: allowed at 3BFh, chosen at 3B8h; rows in four banks.
    pc::outb(0x3BF, 0x01);
    pc::outb(0x3B8, 0x0A);
    pc::pokeb(0xB0000, 0x80);
    pc::pokeb(0xB0000 + 0x2000 + 1, 0x01);
    // A row is 90 bytes and the banks take the rows in turn, so offset 90 in the first bank is row
    // 4; 40h is its second pixel.
    pc::pokeb(0xB0000 + 90, 0x40);
    EXPECT_EQ(frame().h.height, 348u);
    EXPECT_EQ(pixel(0, 0), 15);
    EXPECT_EQ(pixel(1, 0), 0);
    // Byte 1 of the second bank is row 1, pixels 8-15, and bit 0 is the last of them.
    EXPECT_EQ(pixel(15, 1), 15);
    EXPECT_EQ(pixel(1, 4), 15);
}

TEST_F(Vga, TheHerculesProbeOnVgaCostsOneMicrosecondARead) {
    uint64_t t0 = pc::now_ps();
    uint8_t first = pc::inb(0x3BA);
    int changes = 0;
    // Starts at 1 because the read above was the first: 32768 reads in all, as the cost check
    // below expects.
    for (int i = 1; i < 32768; ++i) changes += pc::inb(0x3BA) != first;
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(pc::now_ps() - t0, 32768 * pc::kIoCostPs);
    auto unanswered = pc::unanswered_ports();
    // On a VGA in colour nothing answers at 3BAh, and the machine keeps a list of such ports.
    EXPECT_NE(std::find(unanswered.begin(), unanswered.end(), 0x3BA), unanswered.end());
}

TEST_F(Vga, MiscOutputBit0MovesTheCrtcBetween3DxAnd3Bx) {
    // Bit 0 clear puts the CRTC at 3Bxh. The value written there is read at 3Dxh later: the
    // registers stay the same and their address moves.
    pc::outb(0x3C2, 0x66);
    pc::outb(0x3B4, 0x0F);
    pc::outb(0x3B5, 0x33);
    EXPECT_EQ(pc::inb(0x3B5), 0x33);
    EXPECT_EQ(pc::inb(0x3D5), 0xFF);
    pc::outb(0x3C2, 0x67);
    pc::outb(0x3D4, 0x0F);
    EXPECT_EQ(pc::inb(0x3D5), 0x33);
}

TEST_F(Vga, VesaModesAreListedSetAndBanked) {
    pc::Regs r;
    r.ax = 0x4F00;
    // ES:DI is 3000:0000, so the answers land at 30000h.
    r.es = 0x3000;
    r.di = 0;
    ASSERT_TRUE(pc::video_bios(r));
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(pc::peekb(0x30000), 'V');
    EXPECT_EQ(pc::peekb(0x30003), 'A');
    // The mode list is a far pointer in the information block, offset at 0Eh and segment at 10h.
    // It is followed before the next call reuses the buffer.
    uint32_t list = (uint32_t(pc::peekw(0x30010)) << 4) + pc::peekw(0x3000E);
    EXPECT_EQ(pc::peekw(list), 0x100);
    EXPECT_EQ(pc::peekw(list + 2), 0x101);
    EXPECT_EQ(pc::peekw(list + 4), 0xFFFF);
    r.ax = 0x4F01;
    r.cx = 0x101;
    pc::video_bios(r);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(pc::peekw(0x30000 + 18), 640);
    EXPECT_EQ(pc::peekw(0x30000 + 20), 480);
    EXPECT_EQ(pc::peekb(0x30000 + 25), 8);
    EXPECT_EQ(pc::peekw(0x30000 + 4), 64) << "granularity in KB";
    r.ax = 0x4F01;
    r.cx = 0x105;
    pc::video_bios(r);
    // AL 4Fh says the function exists and AH 01h that it failed: mode 105h is not offered.
    EXPECT_EQ(r.ax, 0x014F);
    r.ax = 0x4F02;
    r.bx = 0x101;
    pc::video_bios(r);
    ASSERT_EQ(r.ax, 0x004F);
    EXPECT_EQ(frame().h.width, 640u);
    EXPECT_EQ(frame().h.height, 480u);
    // Pixel (10, 200): offset 128,010, bank 1 at 62,474.
    r.ax = 0x4F05;
    r.bx = 0;
    // Banks count in units of the 64 KB granularity: 200 * 640 + 10 = 128,010, less 65,536, leaves
    // 62,474 in bank 1.
    r.dx = 1;
    pc::video_bios(r);
    EXPECT_EQ(r.ax, 0x004F);
    pc::pokeb(0xA0000 + 128010 - 65536, 0x33);
    // AX holds the status of the last call, so the function number is loaded again.
    r.ax = 0x4F05;
    r.dx = 0;
    pc::video_bios(r);
    EXPECT_EQ(pc::peekb(0xA0000 + 128010 - 65536), 0) << "bank 0 is in the window now";
    // The renderer finds the pixel with bank 0 in the window, so the bank affects the processor's
    // view and not the picture.
    EXPECT_EQ(pixel(10, 200), 0x33);
    // 640x400 runs at 70 Hz.
    r.ax = 0x4F02;
    r.bx = 0x100;
    pc::video_bios(r);
    EXPECT_EQ(frame().h.height, 400u);
    EXPECT_NEAR(double(pc::kPsPerSecond) / double(pc::vga_frame_ps()), 70.0, 0.2);
}

} // namespace
