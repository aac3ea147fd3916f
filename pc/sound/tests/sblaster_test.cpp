// The Sound Blaster as the programs drive it: the search, the DSP's
// answers, direct output, and DMA blocks heard in the stream with their
// end interrupts (a block in conventional memory, a 70,000-byte sample cut
// at its 64 KB pages, a 2-second sample in extended memory watched as the
// timer-side watchdog watches it).
#include "pc/testing/sound_listen.h"

#include "pc/core/cpu.h"
#include "pc/chipset/dma.h"
#include "pc/core/memory.h"

namespace {

using namespace sound_test;

constexpr uint16_t kBase = 0x220;

class Blaster : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void TearDown() override { pc::shutdown(); }
};

// Waits for bit 7 of the status port to clear before it sends the byte, giving up with false after
// 25,535 polls. A multi-byte command is a row of these calls.
bool dsp_write(uint16_t base, uint8_t v) {
    for (uint32_t i = 40000; i < 65535; ++i)
        if (!(pc::inb(uint16_t(base + 0x0C)) & 0x80)) {
            pc::outb(uint16_t(base + 0x0C), v);
            return true;
        }
    return false;
}

// Gives -1 when no byte comes, which cannot be mistaken for an answer of 0 to 255. The port polled
// here is also the one that acknowledges the card's interrupt, so a call can clear a pending
// request.
int dsp_read(uint16_t base, int tries = 512) {
    for (int i = 0; i < tries; ++i)
        if (pc::inb(uint16_t(base + 0x0E)) & 0x80) return pc::inb(uint16_t(base + 0x0A));
    return -1;
}

bool dsp_reset(uint16_t base) {
    pc::outb(uint16_t(base + 6), 1);
    // The reads only pass time while the reset line is held at 1; their values are dropped.
    for (int i = 0; i < 10; ++i) pc::inb(uint16_t(base + 6));
    pc::outb(uint16_t(base + 6), 0);
    return dsp_read(base) == 0xAA;
}

// The search of the sample player: 210h to 260h, 50 attempts each.
int search() {
    // Unlike dsp_reset, this raises and drops the reset with no pause between. The data port is
    // read even when the 101 polls run out, so only the value AAh decides; an empty base costs all
    // 50 attempts.
    for (uint16_t base = 0x210; base <= 0x260; base = uint16_t(base + 0x10))
        for (int attempt = 0; attempt < 50; ++attempt) {
            pc::outb(uint16_t(base + 6), 1);
            pc::outb(uint16_t(base + 6), 0);
            for (int i = 0; i < 101 && !(pc::inb(uint16_t(base + 0x0E)) & 0x80); ++i) {
            }
            if (pc::inb(uint16_t(base + 0x0A)) == 0xAA) return base;
        }
    return -1;
}

TEST(BlasterSearch, FindsTheCardAt220hWhereThereIsOne) {
    struct Case {
        const char* profile;
        int base;
    };
    const Case cases[] = {{"at386", 0x220}, {"noadlib", 0x220}, {"nocard", -1}, {"pas", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        boot(c.profile);
        EXPECT_EQ(search(), c.base);
        pc::shutdown();
    }
}

TEST_F(Blaster, DspAnswersItsCommands) {
    ASSERT_TRUE(dsp_reset(kBase));
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        std::vector<int> answer;
    };
    // The cases share one reset, so each must leave the DSP ready for a new command. Command E0h
    // answers with its argument inverted: AAh gives 55h. In the last case 99h must take no
    // argument, or it would swallow the E0h and FEh would never come.
    const Case cases[] = {
        {"identification AAh", {0xE0, 0xAA}, {0x55}},
        {"identification 3Ch", {0xE0, 0x3C}, {0xC3}},
        {"version", {0xE1}, {2, 1}},
        {"speaker on", {0xD1, 0xD8}, {0xFF}},
        {"speaker off", {0xD3, 0xD8}, {0x00}},
        {"test register", {0xE4, 0x5A, 0xE8}, {0x5A}},
        {"unknown command ignored", {0x99, 0xE0, 0x01}, {0xFE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint8_t b : c.bytes) ASSERT_TRUE(dsp_write(kBase, b));
        for (int a : c.answer) EXPECT_EQ(dsp_read(kBase), a);
        EXPECT_EQ(pc::inb(kBase + 0x0E) & 0x80, 0) << "nothing more waits";
    }
}

TEST_F(Blaster, DirectOutputSoundsWhileTheSpeakerIsOn) {
    ASSERT_TRUE(dsp_reset(kBase));
    Capture cap;
    cap.start();
    dsp_write(kBase, 0x10);
    dsp_write(kBase, 0xC0);
    run_for(pc::kPsPerMs, &cap);
    EXPECT_NEAR(cap.s.back(), 0, 1) << "the speaker is off after a reset";
    // C0h is not sent again: the value written while the speaker was off is held and heard once
    // the speaker is on, as 40h above the centre, 40h * 128.
    dsp_write(kBase, 0xD1);
    run_for(pc::kPsPerMs, &cap);
    EXPECT_NEAR(cap.s.back(), 0x40 * 128, 1);
    dsp_write(kBase, 0x10);
    dsp_write(kBase, 0x20);
    run_for(pc::kPsPerMs, &cap);
    EXPECT_NEAR(cap.s.back(), -0x60 * 128, 1);
}

// DMA playback driven by the card's interrupt, cut at 64 KB pages as the
// script player's DMA output cuts it.
struct Player {
    uint32_t next_phys = 0;
    // Bytes not yet handed to the controller. It drops when a block starts, not when it ends, so
    // zero means that the last block is under way or over.
    uint32_t remaining = 0;
    std::vector<uint32_t> blocks;     // lengths played
    std::vector<uint8_t> pages;
    std::vector<uint64_t> irq_at;
    bool done = false;
};
// Global because the interrupt handler gets nothing but the registers; play() starts it afresh for
// each sample.
Player player;

// Programs channel 1 for one block from memory to the card. The channel is masked while its
// registers change, and the write to 0Ch makes the next byte count as a low one. The block must
// lie within one 64 KB page, because the page register does not advance, and len must be 1 to
// 65536, as the count is written less one.
void dma_block(uint32_t phys, uint32_t len) {
    pc::outb(0x0A, 0x05);
    pc::outb(0x0C, 0);
    pc::outb(0x0B, 0x49);
    pc::outb(0x02, uint8_t(phys));
    pc::outb(0x02, uint8_t(phys >> 8));
    pc::outb(0x83, uint8_t(phys >> 16));
    pc::outb(0x03, uint8_t(len - 1));
    pc::outb(0x03, uint8_t((len - 1) >> 8));
    pc::outb(0x0A, 0x01);
}

void next_block() {
    // Bytes left up to the end of the page. For 70,000 bytes from 1FF00h the room is first 256,
    // then 65,536 at 20000h, and the remaining 4,208 fit at 30000h.
    uint32_t room = 0x10000 - (player.next_phys & 0xFFFF);
    uint32_t len = player.remaining < room ? player.remaining : room;
    dma_block(player.next_phys, len);
    // The DSP command goes last because the card starts asking for bytes as soon as it has the
    // length; the controller must be ready by then.
    dsp_write(kBase, 0x14);
    dsp_write(kBase, uint8_t(len - 1));
    dsp_write(kBase, uint8_t((len - 1) >> 8));
    player.blocks.push_back(len);
    player.pages.push_back(uint8_t(player.next_phys >> 16));
    player.next_phys += len;
    player.remaining -= len;
}

// Runs at the end of each block and starts the next one, so after play() the sample feeds itself.
// The read of the status port acknowledges the card before the next transfer can raise its own
// request.
void sb_irq(pc::Regs&) {
    player.irq_at.push_back(pc::now_ps());
    pc::outb(0x0A, 0x05);
    pc::inb(kBase + 0x0E);
    if (player.remaining)
        next_block();
    else
        player.done = true;
    pc::outb(0x20, 0x20);
}

// Starts a sample and returns at once; the caller has to let virtual time run. The player state
// and the vector are set before IRQ 7 is let through, and the speaker is turned on after the reset
// because the reset turns it off. One byte lasts 256 - time_constant microseconds.
void play(uint32_t phys, uint32_t length, uint8_t time_constant) {
    player = Player{};
    player.next_phys = phys;
    player.remaining = length;
    pc::set_vector(0x0F, pc::make_stub(sb_irq));
    pc::outb(0x21, uint8_t(pc::inb(0x21) & 0x7F));
    dsp_reset(kBase);
    dsp_write(kBase, 0xD1);
    dsp_write(kBase, 0x40);
    dsp_write(kBase, time_constant);
    next_block();
}

void put_sine(uint32_t phys, uint32_t length, double hz, double rate) {
    for (uint32_t i = 0; i < length; ++i) {
        // Unsigned samples around 128 with a swing of 90, so they stay between 38 and 218 and
        // never wrap.
        uint8_t v = uint8_t(128 + std::lround(90 * std::sin(2 * M_PI * hz * i / rate)));
        uint32_t a = phys + i;
        // Addresses from kMemSize up are stored in the extended memory array, counted from its
        // start.
        if (a < pc::kMemSize)
            pc::pokeb(a, v);
        else
            pc::image().xms()[a - pc::kMemSize] = v;
    }
}

TEST_F(Blaster, DmaBlockPlaysAtTheTimeConstantsRateAndInterruptsAtItsEnd) {
    // 1,000 bytes at 10 kHz (time constant 256 - 100): a 250 Hz square.
    for (uint32_t i = 0; i < 1000; ++i) pc::pokeb(0x40000 + i, (i / 20) % 2 ? 0x40 : 0xC0);
    Capture cap;
    cap.start();
    play(0x40000, 1000, 156);
    uint64_t t0 = pc::now_ps();
    run_for(50 * pc::kPsPerMs, &cap);
    uint16_t count = uint16_t(pc::inb(0x03) | (pc::inb(0x03) << 8));
    // At 100 us a byte, 500 of the 1,000 bytes have gone after 50 ms, so the count has come down
    // from 999 to about 499.
    EXPECT_NEAR(count, 999 - 500, 2) << "the count reads back live";
    run_for(100 * pc::kPsPerMs, &cap);
    ASSERT_EQ(player.irq_at.size(), 1u);
    EXPECT_NEAR(double(player.irq_at[0] - t0), 100e9, 2e6) << "1,000 bytes of 100 us";
    EXPECT_TRUE(pc::dma_masked(1)) << "terminal count";
    EXPECT_NEAR(frequency(cap.s, 0, cap.index_at(player.irq_at[0])), 250.0, 1.0);
    // At 1 ms byte 10 is playing, in the high half of the first period; at 3 ms it is byte 30, in
    // the low half.
    EXPECT_NEAR(cap.s[cap.index_at(t0 + 1000 * pc::kPsPerUs)], 0x40 * 128, 1);
    EXPECT_NEAR(cap.s[cap.index_at(t0 + 3000 * pc::kPsPerUs)], -0x40 * 128, 1);
}

TEST_F(Blaster, SampleAcrossTwoPageBoundariesPlaysAsThreeBlocks) {
    constexpr uint32_t kPhys = 0x1FF00, kLength = 70000;
    put_sine(kPhys, kLength, 441.0, 1e6 / 45);
    Capture cap;
    cap.start();
    play(kPhys, kLength, 256 - 45);
    uint64_t t0 = pc::now_ps();
    run_for(3300 * pc::kPsPerMs, &cap);
    EXPECT_TRUE(player.done);
    EXPECT_EQ(player.blocks, (std::vector<uint32_t>{256, 65536, 4208}));
    EXPECT_EQ(player.pages, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(player.irq_at.size(), 3u);
    // The blocks follow each other without a gap but the handler's own time.
    EXPECT_NEAR(double(player.irq_at[2] - t0), kLength * 45e6, 200e6);
    size_t end = cap.index_at(player.irq_at[2]);
    // The windows are 200 ms long. The first holds the change of block after 256 bytes, about 11.5
    // ms in; the last starts just before the third block, which takes only some 189 ms. A gap or a
    // wrong page at either change would upset the tone.
    for (size_t from : {size_t(0), size_t(48000), end - 9600}) {
        SCOPED_TRACE(from);
        EXPECT_NEAR(frequency(cap.s, from, from + 9600), 441.0, 1.5);
        EXPECT_GT(rms(cap.s, from, from + 9600), 6000);
    }
}

TEST_F(Blaster, LongSampleInExtendedMemoryIsNotCutByTheWatchdog) {
    // 2 s at 11,111 Hz in extended memory, where the store puts it.
    constexpr uint32_t kPhys = 0x110000 + 0x8000, kLength = 22222;
    put_sine(kPhys, kLength, 300.0, 1e6 / 90);
    Capture cap;
    cap.start();
    play(kPhys, kLength, 256 - 90);
    // The watchdog: at each BIOS tick, two reads of the count port; six
    // unchanged ticks in a row would cut the output.
    uint16_t last = 0xFFFF;
    int unchanged = 0, worst = 0;
    for (int tick = 0; tick < 40 && !player.done; ++tick) {
        // About 610 bytes play in one tick, so the count moves between ticks. Forty ticks make
        // some 2.2 s, enough for the 2 s sample.
        run_for(54925 * pc::kPsPerUs, &cap);
        uint16_t count = uint16_t(pc::inb(0x03) | (pc::inb(0x03) << 8));
        unchanged = count == last ? unchanged + 1 : 0;
        worst = std::max(worst, unchanged);
        last = count;
    }
    EXPECT_TRUE(player.done);
    EXPECT_LT(worst, 6);
    EXPECT_EQ(player.blocks, (std::vector<uint32_t>{kLength}));
    size_t end = cap.index_at(player.irq_at.back());
    EXPECT_GT(end, 95000u) << "two seconds of sound";
    EXPECT_NEAR(frequency(cap.s, 4800, end - 4800), 300.0, 1.0);
}

} // namespace

namespace {

uint32_t auto_irqs = 0;
std::vector<uint64_t> auto_at;
// When false, auto_irq leaves the card's request standing but still ends the interrupt at the
// controller.
bool auto_ack = true;

void auto_irq(pc::Regs&) {
    ++auto_irqs;
    auto_at.push_back(pc::now_ps());
    if (auto_ack) pc::inb(kBase + 0x0E);
    pc::outb(0x20, 0x20);
}

class BlasterAuto : public ::testing::Test {
protected:
    void SetUp() override {
        boot("at386");
        // The globals outlive a test, so they are cleared before the handler can run.
        auto_irqs = 0;
        auto_at.clear();
        auto_ack = true;
        pc::set_vector(0x0F, pc::make_stub(auto_irq));
        pc::outb(0x21, uint8_t(pc::inb(0x21) & 0x7F));
        ASSERT_TRUE(dsp_reset(kBase));
        dsp_write(kBase, 0xD1);
        dsp_write(kBase, 0x40);
        dsp_write(kBase, 156);  // 100 us a byte
    }
    void TearDown() override { pc::shutdown(); }
};

TEST_F(BlasterAuto, AutoInitialisedOutputInterruptsEveryBlockUntilToldToEnd) {
    dma_block(0x40000, 1000);
    // 59h is the mode dma_block sets plus the auto-initialise bit. It can follow the unmasking
    // because the DSP asks for nothing until command 1Ch.
    pc::outb(0x0B, 0x59);  // the channel auto-initialises too
    dsp_write(kBase, 0x48);
    dsp_write(kBase, 99);
    dsp_write(kBase, 0);
    uint64_t t0 = pc::now_ps();
    dsp_write(kBase, 0x1C);
    run_for(55 * pc::kPsPerMs);
    EXPECT_EQ(auto_irqs, 5u) << "a block of 100 bytes every 10 ms";
    for (size_t i = 0; i < auto_at.size(); ++i)
        EXPECT_NEAR(double(auto_at[i] - t0), (i + 1) * 10e9, 20e6);
    // At 55 ms the sixth block is half played. It still ends, at 60 ms, with its interrupt, and no
    // seventh follows.
    dsp_write(kBase, 0xDA);
    run_for(50 * pc::kPsPerMs);
    EXPECT_EQ(auto_irqs, 6u) << "the block under way ends it";
}

TEST_F(BlasterAuto, HaltAndContinuePauseTheTransfer) {
    dma_block(0x40000, 200);
    uint64_t t0 = pc::now_ps();
    dsp_write(kBase, 0x14);
    dsp_write(kBase, 199);
    dsp_write(kBase, 0);
    run_for(10 * pc::kPsPerMs);
    dsp_write(kBase, 0xD0);
    uint16_t count = uint16_t(pc::inb(0x03) | (pc::inb(0x03) << 8));
    run_for(30 * pc::kPsPerMs);
    // The count must stand still for the whole 30 ms halt; about half of the 200 bytes are still
    // to come when D4h lets them go.
    EXPECT_EQ(uint16_t(pc::inb(0x03) | (pc::inb(0x03) << 8)), count) << "halted";
    EXPECT_EQ(auto_irqs, 0u);
    dsp_write(kBase, 0xD4);
    run_for(30 * pc::kPsPerMs);
    ASSERT_EQ(auto_irqs, 1u);
    EXPECT_NEAR(double(auto_at[0] - t0), 50e9, 100e6) << "20 ms of bytes plus 30 ms halted";
}

TEST_F(BlasterAuto, AnyBytesToTheDspAndTheControllerAreSafe) {
    // A fixed seed gives the same sequence of ports and bytes on every run, so a failure can be
    // repeated.
    uint32_t seed = 777;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    const uint16_t ports[] = {0x00, 0x02, 0x03, 0x08, 0x0A, 0x0B, 0x0C, 0x0F, 0x83,
                              kBase + 0x06, kBase + 0x0C, kBase + 0x0C, kBase + 0x0C};
    for (int i = 0; i < 20000; ++i) {
        uint16_t port = ports[rnd() % (sizeof ports / sizeof ports[0])];
        if (rnd() & 1)
            pc::outb(port, rnd());
        else
            pc::inb(port);
        // Virtual time moves on now and then, so that transfers started by chance get to run
        // between the port accesses.
        if (i % 256 == 0) run_for(2 * pc::kPsPerMs);
    }
    run_for(100 * pc::kPsPerMs);
    ASSERT_TRUE(dsp_reset(kBase)) << "the DSP still answers";
}

TEST_F(BlasterAuto, InterruptNotAcknowledgedGivesNoNewEdge) {
    auto_ack = false;
    for (int i = 0; i < 2; ++i) {
        // Each round plays 10 bytes, 1 ms, and ends with a request. The first is never
        // acknowledged, so the line is still up when the second comes and the controller sees no
        // edge. dsp_write does not disturb this, as it polls another port.
        dma_block(0x40000, 10);
        dsp_write(kBase, 0x14);
        dsp_write(kBase, 9);
        dsp_write(kBase, 0);
        run_for(5 * pc::kPsPerMs);
    }
    EXPECT_EQ(auto_irqs, 1u);
    pc::inb(kBase + 0x0E);
    // F2h makes the DSP request an interrupt without a transfer; with the line down again it
    // counts as a new edge.
    dsp_write(kBase, 0xF2);
    run_for(pc::kPsPerMs);
    EXPECT_EQ(auto_irqs, 2u) << "acknowledged, the next request is heard";
}

} // namespace
