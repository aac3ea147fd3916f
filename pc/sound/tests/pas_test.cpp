// The Pro Audio Spectrum as the script player meets it: the register
// probe, its driver's multiplex answer and mixer device, and one DMA block
// played at the card's sample rate with the sample-buffer interrupt.
#include "pc/testing/sound_listen.h"

#include "pc/core/cpu.h"
#include "pc/chipset/dma.h"
#include "pc/core/image.h"
#include "pc/core/memory.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

using namespace sound_test;

// The probe of the interrupt control register: -1 when absent, else the
// version bits.
int probe() {
    // Interrupts stay off while the test patterns sit in the interrupt control register, and the
    // saved value goes back before they are allowed again.
    pc::cli();
    uint8_t saved = pc::inb(0xB8B);
    uint8_t bit = 0x01;  // 80h rotated left by one
    // The top three bits stay unshifted, so a card that is found gives a multiple of 20h from 0 to
    // E0h, and -1 is left free for an absent one.
    int result = saved & 0xE0;
    for (int i = 0; i < 5; ++i, bit = uint8_t((bit << 1) | (bit >> 7))) {
        pc::outb(0xB8B, bit);
        if ((pc::inb(0xB8B) & 0x1F) != bit) result = -1;
    }
    // By now the bit stands at 20h, and this loop walks it on through 40h and 80h. The version
    // bits must not follow the writes: a port that gives back all three patterns is a plain latch,
    // and the result turns to -1 even when the low five bits passed.
    int matches = 0;
    for (int i = 0; i < 3; ++i, bit = uint8_t((bit << 1) | (bit >> 7))) {
        pc::outb(0xB8B, bit);
        if ((pc::inb(0xB8B) & 0xE0) == bit) ++matches;
    }
    if (matches == 3) result = -1;
    pc::outb(0xB8B, saved);
    pc::sti();
    return result;
}

TEST(PasProbe, FindsTheCardAndItsDriverOnlyOnItsProfile) {
    struct Case {
        const char* profile;
        bool present;
    };
    const Case cases[] = {{"pas", true}, {"at386", false}, {"nocard", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        boot(c.profile);
        int version = probe();
        EXPECT_EQ(version >= 0, c.present);
        if (c.present) {
            EXPECT_NE(version, 0) << "a model with the driver's device";
        }
        pc::Regs r;
        r.ax = 0xBC04;
        pc::int86(0x2F, r);
        if (c.present) {
            EXPECT_EQ(r.ax, 0x4D56);
            EXPECT_EQ(r.bx, 1);
            EXPECT_EQ(r.cx, 7);
        } else {
            EXPECT_NE(r.ax, 0x4D56);
        }
        pc::shutdown();
    }
}

TEST(PasProbe, DriverDeviceTakesTheMixerCommands) {
    char dir[] = "/tmp/orv_pas_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The variable is set only around the boot, so machines booted later in this process do not
    // inherit the folder.
    setenv("PC_DRIVE_C", dir, 1);
    boot("pas");
    unsetenv("PC_DRIVE_C");
    const char name[] = "MVPROAS";
    // The copy includes the closing zero, by which DOS function 3Dh finds the end of the name.
    // Linear 50000h is 5000:0000, the DS:DX given below.
    memcpy(pc::mem_at(0x50000), name, sizeof name);
    pc::Regs r;
    r.ax = 0x3D02;
    r.ds = 0x5000;
    r.dx = 0;
    pc::int86(0x21, r);
    ASSERT_FALSE(r.cf()) << "the device opens: error " << r.ax;
    uint16_t handle = r.ax;
    const char text[] = "SET OUTPUT PCM MIXER 0 TO 0 PERCENT";
    memcpy(pc::mem_at(0x50100), text, sizeof text);
    r = pc::Regs{};
    r.ah = 0x40;
    r.bx = handle;
    r.cx = sizeof text;
    r.ds = 0x5000;
    r.dx = 0x100;
    pc::int86(0x21, r);
    EXPECT_FALSE(r.cf());
    EXPECT_EQ(r.ax, sizeof text);
    const pc::PasState& pas = pc::image().slot<pc::SoundState>(pc::Slot::Sound).pas;
    EXPECT_STREQ(pas.last_command, text);
    EXPECT_EQ(pas.mixer_commands, 1u);
    pc::shutdown();
    rmdir(dir);
}

// pas_irq writes these and the test reads them. Nothing clears them, so another test using the
// same handler has to do so first.
uint64_t irq_at = 0;
int irqs = 0;

// Acts only when status bit 08h is set, then clears the status and masks DMA channel 1. The
// end-of-interrupt command stands outside the condition, since the interrupt controller needs it
// whatever raised the interrupt.
void pas_irq(pc::Regs&) {
    if (pc::inb(0xB89) & 0x08) {
        ++irqs;
        irq_at = pc::now_ps();
        pc::outb(0xB89, 0);
        pc::outb(0x0A, 0x05);
        // The end: as the stop does.
        pc::outb(0xB8A, 0x31);
        pc::outb(0xB8B, 0);
        pc::outb(0xF8A, 0x39);
    }
    pc::outb(0x20, 0x20);
}

TEST(PasPlayback, OneDmaBlockPlaysAtTheSampleRateAndInterruptsAtItsEnd) {
    boot("pas");
    constexpr uint32_t kPhys = 0x24000, kLength = 2000;
    // Ten bytes high and ten low make a period of 20 bytes, hence the rate / 20 expected of the
    // captured tone.
    for (uint32_t i = 0; i < kLength; ++i) pc::pokeb(kPhys + i, (i / 10) % 2 ? 0x50 : 0xB0);
    pc::set_vector(0x0F, pc::make_stub(pas_irq));
    Capture cap;
    cap.start();
    // The division gives 149, so the real rate is 1193180 / 149, about 8008 bytes a second; the
    // expectations below use that and not 8000.
    uint16_t divisor = uint16_t(1193000 / 8000);
    pc::cli();
    pc::outb(0xB8A, 0);
    pc::outb(0x0A, 0x05);
    pc::outb(0xF8A, 0x80);
    pc::outb(0x83, uint8_t(kPhys >> 16));
    pc::outb(0x0C, 0);
    pc::outb(0xB8B, 0);
    pc::outb(0x02, uint8_t(kPhys));
    pc::outb(0x02, uint8_t(kPhys >> 8));
    // The DMA controller takes the length less one, 1999, while the counter at 1389h further down
    // gets the full 2000 for the same block.
    pc::outb(0x03, uint8_t(kLength - 1));
    pc::outb(0x03, uint8_t((kLength - 1) >> 8));
    pc::outb(0x0B, 0x49);
    pc::outb(0x0A, 0x01);
    pc::outb(0x138B, 0x36);
    pc::outb(0x1388, uint8_t(divisor));
    pc::outb(0x1388, uint8_t(divisor >> 8));
    pc::outb(0x138B, 0x74);
    pc::outb(0x1389, uint8_t(kLength));
    pc::outb(0x1389, uint8_t(kLength >> 8));
    pc::outb(0xF8A, 0xF9);
    pc::outb(0xB8A, 0xF1);
    uint64_t t0 = pc::now_ps();
    pc::outb(0xB89, 0);
    // Clearing bit 7 of the mask lets IRQ 7 through, which arrives at vector 0Fh. It comes after
    // the handler is installed and the old status cleared.
    pc::outb(0x21, uint8_t(pc::inb(0x21) & 0x7F));
    pc::outb(0xB8B, 0x08);
    pc::sti();
    run_for(400 * pc::kPsPerMs, &cap);
    ASSERT_EQ(irqs, 1);
    double rate = 1193180.0 / divisor;
    // 2000 bytes at about 8008 a second last some 249.75 ms; the interrupt may be 50 us off.
    EXPECT_NEAR(double(irq_at - t0), kLength / rate * 1e12, 50e6);
    EXPECT_NEAR(frequency(cap.s, 0, cap.index_at(irq_at)), rate / 20, 1.0);
    EXPECT_GT(rms(cap.s, 0, cap.index_at(irq_at)), 5000);
    EXPECT_TRUE(pc::dma_masked(1));
    pc::shutdown();
}

} // namespace

namespace {

TEST(PasPlayback, PcmPortIsAConverterWhenNoTransferRuns) {
    boot("pas");
    Capture cap;
    cap.start();
    uint64_t t0 = pc::now_ps();
    pc::outb(0xF88, 0xE0);
    pc::advance_to(t0 + 2 * pc::kPsPerMs);
    pc::outb(0xF88, 0x20);
    run_for(2 * pc::kPsPerMs, &cap);
    // Each level lasts 2 ms and is looked at in its middle, at 1 ms and 3 ms. E0h lies 60h above
    // the centre of 80h, and 20h as far below.
    EXPECT_NEAR(cap.s[cap.index_at(t0 + pc::kPsPerMs)], 0x60 * 128, 1);
    EXPECT_NEAR(cap.s[cap.index_at(t0 + 3 * pc::kPsPerMs)], -0x60 * 128, 1);
    pc::shutdown();
}

} // namespace
