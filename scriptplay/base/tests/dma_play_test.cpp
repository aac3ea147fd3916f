// DMA playback on the Blaster (at386) and the Spectrum (pas): blocks cut
// at the 64 KB pages, repeats, the rates each card takes, the Blaster's
// 500 ms after an identifying reset, a failed DSP write undoing the
// start, the Spectrum's foreign interrupts, the watchdog's stall undone by
// the next block, and the stops leaving the vector and the PIC as found.
#include "sound_fixture.h"

#include "pc/chipset/dma.h"


namespace {

using sptest::SoundFixture;

class DmaSb : public SoundFixture {};
class DmaPas : public SoundFixture {
protected:
    DmaPas() { profile = "pas"; }
};
class DmaNoCard : public SoundFixture {
protected:
    DmaNoCard() { profile = "nocard"; }
};

// A DMA-prepared record at a physical address, as pcm_load leaves one.
SampleRecord record_at(uint32_t physical, uint32_t length, int16_t rate) {
    SampleRecord r{};
    r.dig.length = length;
    r.dig.divisor = uint16_t(physical);
    r.page = uint16_t(physical >> 16);
    r.rate = int16_t(-rate);
    r.threshold = 8;
    return r;
}

struct Blocks {
    std::vector<uint8_t> pages;
    std::vector<uint16_t> counts;
};

// The page and count registers of channel 1 as the player programs them.
Blocks play_and_log(SampleRecord* r, uint16_t repeat) {
    pc::watch_port_writes(0x83);
    pc::watch_port_writes(0x03);
    pc::clear_port_write_log();
    pcm_play(r, repeat, 0);
    EXPECT_EQ(pcm_state, 2);
    pc::sti();
    while (pcm_state != 0) pc::idle();
    Blocks b;
    std::vector<uint8_t> counts;
    for (const auto& w : pc::port_write_log()) {
        if (w.port == 0x83) b.pages.push_back(w.value);
        if (w.port == 0x03) counts.push_back(w.value);
    }
    for (size_t i = 0; i + 1 < counts.size(); i += 2) b.counts.push_back(uint16_t(counts[i] | counts[i + 1] << 8));
    pc::watch_port_writes(0x83, false);
    pc::watch_port_writes(0x03, false);
    return b;
}

void blocks_at_pages() {
    SampleRecord r = record_at(0x1FF00, 70000, 30000);
    Blocks b = play_and_log(&r, 1);
    EXPECT_EQ(b.pages, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(b.counts, (std::vector<uint16_t>{255, 65535, 4207}));
    EXPECT_EQ(dma_transfer.irq_count, 3);
    EXPECT_EQ(dma_transfer.byte_count, 70000u);
    EXPECT_EQ(pcm_done_count, 1);
}

TEST(DmaBlocks, TheFirstBlockEndsAtItsPage) {
    struct Case {
        uint32_t physical, total, first, rest;
    } cases[] = {
        {0x1FF00, 70000, 256, 69744},
        {0x20000, 100, 100, 0},
        {0x2FFFF, 2, 1, 1},
        {0x10000, 65536, 65536, 0},
        {0x10000, 65537, 65536, 1},
    };
    for (const Case& c : cases) {
        uint32_t rest = 99;
        EXPECT_EQ(dma_first_block(c.physical, c.total, &rest), c.first) << std::hex << c.physical;
        EXPECT_EQ(rest, c.rest);
    }
}

TEST_F(DmaSb, SeventyThousandBytesAt1FF00) {
    blocks_at_pages();
    // The Blaster got each block's length - 1 with command 14h.
}
TEST_F(DmaPas, SeventyThousandBytesAt1FF00) { blocks_at_pages(); }

void repeats(const std::function<void()>& check_running) {
    SampleRecord r = record_at(0x30000, 200, 20000);
    play_and_log(&r, 3);
    EXPECT_EQ(dma_transfer.irq_count, 3) << "three plays";
    EXPECT_EQ(pcm_done_count, 3);
    pcm_done_count = 0;
    pcm_play(&r, 0, 0);
    pc::sti();
    const uint64_t end = pc::now_ps() + 300 * pc::kPsPerMs;
    while (pc::now_ps() < end) pc::idle();
    EXPECT_EQ(pcm_state, 2) << "repeat 0 runs until stopped";
    EXPECT_GE(pcm_done_count, 25);
    check_running();
    pcm_stop(0);
    EXPECT_EQ(pcm_state, 0);
}

TEST_F(DmaSb, RepeatThreeAndRepeatZero) {
    repeats([] {});
    EXPECT_TRUE(sound().sb.dma_paused || !sound().sb.dma_on) << "halted (D0h)";
}
TEST_F(DmaPas, RepeatThreeAndRepeatZero) {
    repeats([] { EXPECT_EQ(sound().pas.playing, 1); });
    EXPECT_EQ(sound().pas.playing, 0);
}

TEST_F(DmaSb, TheRatesTheBlasterTakes) {
    struct Case {
        int16_t rate, record_rate;
        uint8_t constant;
    } cases[] = {{3000, 8000, 6}, {0, 3000, 6}, {8000, 3000, 131}, {0, 22050, 211}, {-4, 22050, 211}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SampleRecord r = record_at(0x30000, 100, c.record_rate);
        pcm_play(&r, 1, c.rate);
        EXPECT_EQ(sound().sb.time_constant, c.constant);
        wait_idle();
    }
}

TEST_F(DmaPas, TheRatesTheSpectrumTakes) {
    struct Case {
        int16_t rate, record_rate;
        uint16_t divisor;
    } cases[] = {{3000, 8000, 253}, {0, 3000, 253}, {0, 11931, 99}, {8000, 3000, 149}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SampleRecord r = record_at(0x30000, 100, c.record_rate);
        pcm_play(&r, 1, c.rate);
        EXPECT_EQ(sound().pas.rate_div, c.divisor) << "1,193,000 / rate";
        wait_idle();
    }
}

TEST_F(DmaSb, APlayWithin500MsOfTheResetIsIgnored) {
    SampleRecord r = record_at(0x30000, 100, 8000);
    sb_dsp_ready = 0;
    const uint32_t t0 = tick_counter_get();
    pcm_play(&r, 1, 0);
    EXPECT_EQ(pcm_state, 0) << "ignored";
    EXPECT_EQ(sb_dsp_ready, 1);
    EXPECT_EQ(sb_start_after, t0 + 500);
    run_for_ms(480);
    pcm_play(&r, 1, 0);
    EXPECT_EQ(pcm_state, 0) << "still ignored";
    run_for_ms(30);
    pcm_play(&r, 1, 0);
    EXPECT_EQ(pcm_state, 2);
    EXPECT_EQ(sb_start_after, 0u) << "cleared once passed";
    wait_idle();
}

using sptest::BusyDsp;

TEST_F(DmaNoCard, AFailedDspWriteUndoesTheStart) {
    BusyDsp dsp;
    pc::register_ports(dsp.base, 16, pc::PortDevice{"busy dsp", BusyDsp::read, BusyDsp::write, &dsp, true});
    sb_base = dsp.base;
    sound_flags = SND_BLASTER;
    card_dma = 1;
    card_irq = 7;
    take_entries();
    const pc::FarPtr vector = pc::get_vector(0x0F);
    const uint8_t pic = pc::inb(0x21);
    SampleRecord r = record_at(0x30000, 100, 8000);
    for (int accept : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(accept);
        dsp.accept = accept;
        sb_dsp_ready = 1;
        pcm_play(&r, 1, 0);
        EXPECT_EQ(pcm_state, 0) << "kept";
        EXPECT_EQ(pc::get_vector(0x0F), vector);
        EXPECT_EQ(pc::inb(0x21), pic);
        EXPECT_TRUE(pc::dma_masked(1));
        EXPECT_EQ(sb_dsp_ready, 0) << "the time-out clears it";
    }
    pc::unregister_ports(dsp.base, 16);
}

TEST_F(DmaPas, AForeignInterruptIsOnlyAcknowledged) {
    SampleRecord r = record_at(0x30000, 60000, 8000);
    pcm_play(&r, 1, 0);
    ASSERT_EQ(pcm_state, 2);
    pc::watch_port_writes(0x20);
    pc::watch_port_writes(0x0A);
    pc::clear_port_write_log();
    pc::Regs regs;
    pc::int86(0x0F, regs);
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (const auto& w : pc::port_write_log()) writes.emplace_back(w.port, w.value);
    EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x20, 0x20}}));
    EXPECT_EQ(dma_transfer.irq_count, 0);
    EXPECT_EQ(pcm_state, 2);
    pc::watch_port_writes(0x20, false);
    pc::watch_port_writes(0x0A, false);
    pcm_stop(0);
}

TEST_F(DmaSb, AWatchdogStallIsUndoneByTheNextBlock) {
    // The program told channel 3 while the card takes channel 1: the count
    // the clock watches stands still, and after six BIOS ticks the
    // watchdog takes the output for stalled; the card's end of the first
    // block (4,000 bytes at 8,000 Hz) undoes it and the second block runs.
    card_dma = 3;
    take_entries();
    SampleRecord r = record_at(0x30000 - 4000, 4256, 8000);
    pcm_play(&r, 1, 0);
    ASSERT_EQ(pcm_state, 2);
    run_for_ms(450);
    EXPECT_EQ(pcm_state, 0) << "the watchdog ended it";
    EXPECT_EQ(pcm_dma_stalled, 1);
    EXPECT_EQ(dma_transfer.irq_count, 0);
    pc::sti();
    while (dma_transfer.irq_count == 0) pc::idle();
    EXPECT_EQ(pcm_dma_stalled, 0);
    EXPECT_EQ(pcm_dma_running, 1);
    EXPECT_EQ(pcm_state, 2) << "the second block runs";
    wait_idle();
    EXPECT_EQ(dma_transfer.irq_count, 2);
}

TEST_F(DmaSb, InterruptTwoIsHookedOnVectorTenAsTheTableSays) {
    card_irq = 2;
    take_entries();
    const pc::FarPtr before = pc::get_vector(0x0A);
    const uint8_t pic = pc::inb(0x21);
    SampleRecord r = record_at(0x30000, 60000, 8000);
    pcm_play(&r, 1, 0);
    ASSERT_EQ(pcm_state, 2);
    EXPECT_NE(pc::get_vector(0x0A), before);
    EXPECT_EQ(pc::inb(0x21) & 0x04, 0) << "the cascade line enabled";
    pcm_stop(0);
    EXPECT_EQ(pc::get_vector(0x0A), before);
    // As the table has it, the stop ORs 04h in: on an AT that masks the
    // cascade to the second controller, found open.
    EXPECT_EQ(pc::inb(0x21), pic | 0x04);
}

void stop_leaves_things() {
    const pc::FarPtr vector = pc::get_vector(0x0F);
    const uint8_t pic = pc::inb(0x21);
    SampleRecord r = record_at(0x30000, 60000, 8000);
    pcm_play(&r, 1, 0);
    ASSERT_EQ(pcm_state, 2);
    EXPECT_NE(pc::get_vector(0x0F), vector);
    EXPECT_EQ(pc::inb(0x21) & 0x80, 0) << "interrupt 7 enabled while it plays";
    pcm_stop(0);
    EXPECT_EQ(pcm_state, 0);
    EXPECT_EQ(pc::get_vector(0x0F), vector);
    EXPECT_EQ(pc::inb(0x21), pic);
    EXPECT_TRUE(pc::dma_masked(1));
    // And at the end of a play.
    SampleRecord s = record_at(0x30000, 100, 8000);
    pcm_play(&s, 1, 0);
    pc::sti();
    while (pcm_state != 0) pc::idle();
    EXPECT_EQ(pc::get_vector(0x0F), vector);
    EXPECT_EQ(pc::inb(0x21), pic);
}

TEST_F(DmaSb, TheStopLeavesVectorAndPicAsFound) { stop_leaves_things(); }
TEST_F(DmaPas, TheStopLeavesVectorAndPicAsFound) { stop_leaves_things(); }

}  // namespace
