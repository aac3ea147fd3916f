// Samples and the speaker on the machine's profiles: the .SND header, the
// DMA preparation and the extended-memory choice, the device each flag
// picks (with the AdLib converter's registers), repeats, fades, rate
// changes, waiting for the running output, lists, freeing, the speaker
// tone, the card's interrupt hook, and the mended edges (rate 0, a length
// field that lies, fade denominators of 0, rates too low to program).
#include "sound_fixture.h"

#include "pc/chipset/pit.h"

namespace {

using sptest::SoundFixture;
using tools::build_snd;
using tools::snd_sine;

using PcmTest = SoundFixture;  // at386: Blaster 220h/7/1, AdLib

class PcmPas : public SoundFixture {
protected:
    // The constructor runs before googletest calls SetUp, so the profile name is already in place
    // when the fixture's setup starts.
    PcmPas() { profile = "pas"; }
};
class PcmNoCard : public SoundFixture {
protected:
    PcmNoCard() { profile = "nocard"; }
};

// Each record is loaded for the speaker and checked field by field. The threshold is the low bits
// of byte 0, so 0x85 gives 5, with 0 replaced by 8. The length is the smaller of the header's
// field and the bytes really in the file.
TEST_F(PcmTest, TheHeader) {
    sound_flags = SND_SPEAKER;
    struct Case {
        const char* label;
        uint8_t byte0;
        uint16_t rate;
        uint32_t count;
        int64_t length_field;
        uint16_t threshold;
        uint32_t length;
    } cases[] = {
        {"byte 0 = 0 gives threshold 8", 0, 8000, 100, -1, 8, 100},
        {"bit 7 ignored", 0x85, 8000, 100, -1, 5, 100},
        {"a length field larger than the file is clamped", 3, 8000, 100, 5000, 3, 100},
        {"a shorter length field is kept", 3, 8000, 100, 40, 3, 40},
        {"a 24-bit length", 3, 8000, 100, 0x010000, 3, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SampleRecord* r = load(build_snd(c.byte0, c.rate, snd_sine(440, c.rate, c.count), c.length_field), 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->threshold, c.threshold);
        EXPECT_EQ(r->dig.length, c.length);
        EXPECT_EQ(r->rate, int16_t(c.rate));
        // For an unprepared sample this is the timer divisor, so 8,000 Hz gives 1193180 / 8000 =
        // 149.
        EXPECT_EQ(r->dig.divisor, uint16_t(1193180 / c.rate));
        EXPECT_EQ(r->page, 0);
        EXPECT_LT(r->dig.data_off, 16) << "the output wants an offset below 32";
        pcm_free(r);
    }
    // The speaker plays with the record's threshold.
    SampleRecord* r = load(build_snd(0, 8000, snd_sine(440, 8000, 200)), 0);
    // The threshold is first set to 30, so the 8 read back after pcm_play can only have come from
    // the record.
    dig_set_threshold(30);
    pcm_play(r, 1, 0);
    EXPECT_EQ(pcm_state, 1);
    EXPECT_EQ(dig_get_threshold(), 8);
    wait_idle();
    pcm_free(r);
    EXPECT_EQ(ram_counts[0], 0) << "file and record freed";
}

// A refused load must return null and also release whatever it had allocated on the way, which is
// why the block count is checked after each case.
TEST_F(PcmTest, LoadsThatGiveNull) {
    struct Case {
        const char* label;
        uint16_t flags;
        tools::Bytes file;
    } cases[] = {
        {"rate 0", SND_SPEAKER, build_snd(0, 0, tools::Bytes(50, 1))},
        {"shorter than the header", SND_SPEAKER, tools::Bytes{0, 0, 0}},
        {"only the AdLib-for-samples bit", SND_ADLIB_PCM, build_snd(0, 8000, tools::Bytes(50, 1))},
        {"no device", 0, build_snd(0, 8000, tools::Bytes(50, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sound_flags = c.flags;
        mem_flags = MEM_QUIET;
        EXPECT_EQ(load(c.file, 0), nullptr);
        mem_flags = 0;
        EXPECT_EQ(ram_counts[0], 0) << "nothing kept";
    }
    sound_flags = SND_SPEAKER;
    mem_flags = MEM_QUIET;
    EXPECT_EQ(pcm_load("NONE.SND", 0), nullptr) << "a missing file";
    mem_flags = 0;
    EXPECT_EQ(ram_counts[0], 0);
}

// A prepared sample differs from a plain one in three ways: its rate is stored negated, its bytes
// are XORed with 80h in place, and page and divisor together hold a physical address instead of a
// timer divisor. Both the flag and the sound device decide whether this happens.
TEST_F(PcmTest, DmaPreparation) {
    const tools::Bytes data = snd_sine(440, 8000, 101);
    struct Case {
        const char* label;
        uint16_t sound, flags, rate;
        bool dma;
        int16_t stored_rate;
    } cases[] = {
        {"flag 1 on the Blaster", SND_BLASTER, PCM_PREPARE_DMA, 8000, true, -8000},
        {"4,000 Hz on the Blaster: not prepared", SND_BLASTER, PCM_PREPARE_DMA, 4000, false, 4000},
        {"4,700 Hz is the lowest prepared", SND_BLASTER, PCM_PREPARE_DMA, 4700, true, -4700},
        {"flag 1 without a DMA card", SND_LPT_DAC, PCM_PREPARE_DMA, 8000, false, 8000},
        {"flag 0 on the Blaster", SND_BLASTER, 0, 8000, false, 8000},
        {"flag 2 implies flag 1", SND_BLASTER, PCM_KEEP_HIGH, 8000, true, -8000},
        {"above 32,767 Hz stored as -32,767", SND_BLASTER, PCM_PREPARE_DMA, 40000, true, -32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sound_flags = c.sound;
        // The length field claims 5,000 bytes for 101 of data, so the preparation also runs on a
        // clamped length.
        SampleRecord* r = load(build_snd(0, c.rate, data, 5000), c.flags);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->rate, c.stored_rate);
        // The far pointer still leads to the bytes in conventional memory. Its linear address is
        // what a prepared record must repeat as page * 65,536 + divisor.
        const uint32_t lin = pc::FarPtr(r->dig.data_seg, r->dig.data_off).linear();
        if (c.dma) {
            EXPECT_EQ(uint32_t(r->page) << 16 | r->dig.divisor, lin) << "the physical address";
            for (size_t i = 0; i < data.size(); ++i) {
                // XOR with 80h turns signed samples into unsigned ones, so a silent 0 becomes 80h.
                // It must be applied exactly once, as a second pass would restore the signed
                // values.
                ASSERT_EQ(pc::peekb(lin + uint32_t(i)), data[i] ^ 0x80) << i;
            }
        } else {
            EXPECT_EQ(r->dig.divisor, uint16_t(1193180 / c.rate));
            for (size_t i = 0; i < data.size(); ++i) {
                ASSERT_EQ(pc::peekb(lin + uint32_t(i)), data[i]) << i;
            }
        }
        pcm_free(r);
        EXPECT_EQ(ram_counts[0], 0);
    }
}

// The store is used only when its largest free piece exceeds the sample's length by more than 10
// bytes. For 101 bytes, 111 free is refused and 112 is accepted.
TEST_F(PcmTest, ExtendedMemoryOnlyWithRoomToSpare) {
    sound_flags = SND_BLASTER;
    const tools::Bytes data = snd_sine(440, 8000, 101);
    struct Case {
        const char* label;
        int32_t store;
        bool high;
    } cases[] = {
        {"exactly length + 10 free: conventional", 111, false},
        {"length + 11: the store", 112, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        xms_store_init(60, 0);
        // Leave exactly the store size free.
        const int32_t rest = xms_largest_free() - c.store;
        // The filler takes everything except the wanted remainder. One byte separates the two
        // cases, so the assertion after it confirms the exact free size before the load is judged.
        const int16_t filler = xms_alloc_main(rest);
        ASSERT_EQ(xms_largest_free(), c.store);
        SampleRecord* r = load(build_snd(0, 8000, data), PCM_KEEP_HIGH);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->rate, -8000);
        if (c.high) {
            // Segment 0 marks data that lies in the store. The offset field then holds the block's
            // handle, not an address, so such a record must not be read through its far pointer.
            EXPECT_EQ(r->dig.data_seg, 0);
            const XmsDescriptor* d = xms_descriptor(int16_t(r->dig.data_off));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->size, 102u) << "the length rounded up to even";
            // Descriptor offsets count from the start of the store, which begins at 1 MB. The
            // physical address therefore has a page of at least 100000h / 10000h = 16, while
            // conventional memory stays below 16.
            const uint32_t physical = d->offset + XMS_ONE_MB;
            EXPECT_EQ(uint32_t(r->page) << 16 | r->dig.divisor, physical);
            EXPECT_GE(r->page, 16);
            for (size_t i = 0; i < data.size(); ++i) {
                ASSERT_EQ(pc::dma_memory(physical + uint32_t(i)), data[i] ^ 0x80);
            }
            EXPECT_EQ(ram_counts[0], 2) << "the file is freed: the record and the table stay";
        } else {
            EXPECT_LT(r->page, 16);
        }
        pcm_free(r);
        xms_free(filler);
        // The sample and the filler must both be freed before this count can be 0, and the store
        // is shut down only after that.
        EXPECT_EQ(xms_blocks, 0) << "the piece went back";
        xms_store_shutdown();
        EXPECT_EQ(ram_counts[0], 0);
    }
}

// A repeat count of 0 is played as 32,767. The sample has just two bytes, so the whole run is
// 65,534 samples, about 3 seconds at 22,000 Hz of the machine's time.
TEST_F(PcmTest, RepeatZeroIsThirtyTwoThousandPlays) {
    sound_flags = SND_LPT_DAC;
    SampleRecord* r = load(build_snd(0, 22000, tools::Bytes{10, 20}), 0);
    pcm_play(r, 0, 0);
    wait_idle();
    EXPECT_EQ(pcm_done_count, 32767);
    pcm_free(r);
}

// A negative rate argument asks for a fade-in lasting that many tenths of a second. The step per
// sample is 32,767 / (rate * tenths / 10) in whole numbers: 5,000 Hz and 1 tenth give 500 samples
// and a step of 65. At 9 Hz the sample count rounds down to 0, and the step becomes the full
// 32,767.
TEST_F(PcmTest, FadeInSteps) {
    struct Case {
        const char* label;
        uint16_t speed;
        int16_t rate;   // of the file
        int16_t tenths;
        int16_t step;   // 0: no fade
    } cases[] = {
        {"rate -20 at 1,000 Hz: 32,767 / 2,000", 1, 1000, 20, 16},
        {"rate -1 at 5,000 Hz", 1, 5000, 1, 65},
        {"a denominator of 0: one step", 1, 9, 1, 32767},
        {"no fade without speed_flag", 0, 5000, 20, 0},
    };
    sound_flags = SND_LPT_DAC;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        speed_flag = c.speed;
        SampleRecord* r = load(build_snd(0, uint16_t(c.rate), tools::Bytes(4000, 0x20)), 0);
        pcm_play(r, 1, int16_t(-c.tenths));
        ASSERT_EQ(pcm_state, 1);
        run_for_ms(c.rate >= 1000 ? 100 : 300);
        // The timer interrupt advances the output, so position, state and volume are read with
        // interrupts off. Otherwise a sample played between two reads would make the volume
        // disagree with the position.
        pc::cli();
        const uint32_t played = dig_position().linear() - pc::FarPtr(r->dig.data_seg, r->dig.data_off).linear();
        const uint8_t state = dig_fade_state();
        const int16_t volume = dig_fade_volume();
        pc::sti();
        ASSERT_GT(played, 0u);
        if (c.step == 0) {
            EXPECT_EQ(state, DIG_FADE_NONE);
        } else if (int64_t(played) * c.step + 1 <= 32767) {
            EXPECT_EQ(state, DIG_FADE_IN);
            EXPECT_EQ(volume, int16_t(1 + played * uint32_t(c.step)));
        } else {
            EXPECT_EQ(state, DIG_FADE_NONE) << "the fade-in has ended";
        }
        pcm_stop(0);
        pcm_free(r);
    }
    // The last case leaves speed_flag at 0, and it is a global, so 1 is put back.
    speed_flag = 1;
}

// pcm_play does not cut off a running sample: the second call returns only once A has ended and B
// has started. A's 1,000 bytes at 10,000 Hz last 100 ms, and the check allows 1 ms less.
TEST_F(PcmTest, APlayWaitsForTheRunningOne) {
    sound_flags = SND_LPT_DAC;
    SampleRecord* a = load(build_snd(0, 10000, tools::Bytes(1000, 5)), 0, "A.SND");
    SampleRecord* b = load(build_snd(0, 8000, tools::Bytes(800, 6)), 0, "B.SND");
    const uint64_t t0 = pc::now_ps();
    pcm_play(a, 1, 0);
    pcm_play(b, 1, 0);
    EXPECT_GE(pc::now_ps() - t0, 99 * pc::kPsPerMs) << "A's 100 ms first";
    EXPECT_EQ(pcm_state, 1);
    EXPECT_EQ(pcm_rate, 8000);
    EXPECT_EQ(pc::pit_reload(0), 1193180u / 8000u);
    wait_idle();
    pcm_free(a);
    pcm_free(b);
}

// With a null record, pcm_play changes the rate of the running output instead of starting one.
// When nothing is running it must leave the timer alone, which the log of port 43h, the timer's
// command port, shows.
TEST_F(PcmTest, StopAndRateChange) {
    sound_flags = SND_LPT_DAC;
    // Idle: pcm_stop (0) and a rate change touch nothing.
    pc::watch_port_writes(0x43);
    pc::clear_port_write_log();
    pcm_stop(0);
    pcm_play(nullptr, 0, 11025);
    EXPECT_TRUE(pc::port_write_log().empty());
    EXPECT_EQ(pcm_state, 0);
    pc::watch_port_writes(0x43, false);
    SampleRecord* r = load(build_snd(0, 8000, tools::Bytes(8000, 5)), 0);
    pcm_play(r, 1, 0);
    struct Case {
        int16_t rate;
        uint32_t divisor;
        uint16_t period;
    } cases[] = {{11025, 108, 90}, {18, 108, 90}, {0, 108, 90}, {-5, 108, 90}, {19, 62798, 52631}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        pcm_play(nullptr, 0, c.rate);
        EXPECT_EQ(pc::pit_reload(0), c.divisor);
        EXPECT_EQ(tick_period_us, c.period);
    }
    pcm_stop(0);
    EXPECT_EQ(pcm_state, 0);
    // Stopping gives the timer its usual divisor back: 1193180 / 1193 is about 1,000 ticks a
    // second.
    EXPECT_EQ(pc::pit_reload(0), 1193u);
    pcm_free(r);
}

// The argument of pcm_stop is a fade-out time in tenths of a second, and 0 stops at once. During
// the fade the output keeps running, so pcm_state stays 1 until the volume has run out.
TEST_F(PcmTest, FadeOutOnStop) {
    sound_flags = SND_LPT_DAC;
    SampleRecord* r = load(build_snd(0, 10000, tools::Bytes(10000, 5)), 0);
    pcm_play(r, 1, 0);
    run_for_ms(10);
    const uint64_t t0 = pc::now_ps();
    pcm_stop(5);  // half a second: 32,767 / 5,000 = 6 a sample
    EXPECT_EQ(pcm_state, 1);
    EXPECT_EQ(dig_fade_state(), DIG_FADE_OUT);
    wait_idle();
    // The step is rounded down from 6.55 to 6, so the fade takes 32,767 / 6 = 5,461 samples. At 10
    // samples a ms that is about 546 ms, a little longer than the 500 asked for.
    EXPECT_NEAR(double(pc::now_ps() - t0) / double(pc::kPsPerMs), 32767.0 / 6 / 10, 5);
    // The speaker alone cannot fade.
    sound_flags = SND_SPEAKER;
    pcm_play(r, 1, 0);
    pcm_stop(5);
    EXPECT_EQ(pcm_state, 0);
    pcm_free(r);
}

// When several flags are set, one device wins: the Spectrum and the printer-port converter come
// before the speaker, and the Blaster comes before the printer port. The bytes written to the
// winner's port show which one played.
TEST_F(PcmTest, TheDeviceEachFlagPicks) {
    SampleRecord* r = load(build_snd(7, 8000, tools::Bytes(400, 0x10)), 0);
    struct Case {
        const char* label;
        uint16_t flags;
        uint16_t speed;
        uint16_t port;     // dac_port, 0: not a converter
        uint16_t watched;  // where the bytes go
        uint8_t first;     // the first byte there
    } cases[] = {
        {"the Spectrum's converter port", SND_MEDIA | SND_SPEAKER, 1, 0x0F88, 0x0F88, 0x10 ^ 0x7F},
        {"the Blaster's direct output with fades", SND_BLASTER | SND_LPT_DAC, 1, 0, 0x22C, 0x10},
        {"the Blaster's direct output", SND_BLASTER, 0, 0, 0x22C, 0x10},
        {"the printer-port converter", SND_LPT_DAC | SND_SPEAKER, 1, 0x378, 0x378, 0x10 ^ 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sound_flags = c.flags;
        speed_flag = c.speed;
        // Clearing the port first keeps the previous case's value from satisfying the check below.
        dac_port = 0;
        pc::watch_port_writes(c.watched);
        pc::clear_port_write_log();
        pcm_play(r, 1, 0);
        wait_idle();
        if (c.port) {
            EXPECT_EQ(dac_port, c.port);
        }
        std::vector<uint8_t> got;
        for (const auto& w : pc::port_write_log())
            if (w.port == c.watched) got.push_back(w.value);
        pc::watch_port_writes(c.watched, false);
        if (c.watched == 0x22C) {
            // Direct output takes two writes for each sample, the command 10h and then the data
            // byte, so 400 samples make 800 writes. The data is XORed with 80h at this point
            // because the record was not prepared at load: 10h goes out as 90h.
            ASSERT_EQ(got.size(), 800u) << "command 10h and the byte, 400 times";
            EXPECT_EQ(got[0], 0x10);
            EXPECT_EQ(got[1], uint8_t(0x10 ^ 0x80));
        } else {
            ASSERT_EQ(got.size(), 400u);
            // Converters get the sample XORed with 7Fh, so 10h arrives as 6Fh.
            EXPECT_EQ(got[0], c.first);
        }
    }
    speed_flag = 1;
    pcm_free(r);
}

// The AdLib serves as a converter by holding one tone still and moving its output level. The setup
// is 13 register and value pairs; after that register 40h stays selected and each sample is a
// single write to the data port.
TEST_F(PcmTest, TheAdlibConverter) {
    sound_flags = SND_ADLIB_PCM | SND_SPEAKER;
    SampleRecord* r = load(build_snd(0, 8000, tools::Bytes(20, 0x40)), 0);
    pc::watch_port_writes(0x388);
    pc::watch_port_writes(0x389);
    pc::clear_port_write_log();
    pcm_play(r, 1, 0);
    wait_idle();
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    uint64_t before_wait = 0, after_wait = 0;
    const auto& log = pc::port_write_log();
    size_t i = 0;
    for (; i + 1 < log.size() && pairs.size() < 13; i += 2) {
        EXPECT_EQ(log[i].port, 0x388);
        EXPECT_EQ(log[i + 1].port, 0x389);
        // Pair 10 starts the note (B0h = 2Eh) and pair 11 drops its pitch bits while keeping the
        // key-on bit (B0h = 20h). The pause is measured from the data write of the first to the
        // register write of the second, as the tone needs time to move before it is frozen.
        if (pairs.size() == 10) before_wait = log[i + 1].time_ps;
        if (pairs.size() == 11) after_wait = log[i].time_ps;
        pairs.emplace_back(log[i].value, log[i + 1].value);
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<uint8_t, uint8_t>>{{0x40, 0x3F}, {0x43, 0x3F}, {0x20, 0x21}, {0x60, 0xF0},
                                                                {0x80, 0xF0}, {0xC0, 0x01}, {0xE0, 0x00}, {0xB0, 0x01},
                                                                {0x43, 0x00}, {0xA0, 0x8F}, {0xB0, 0x2E}, {0xB0, 0x20},
                                                                {0xA0, 0x00}}));
    EXPECT_GE(after_wait - before_wait, 1990 * pc::kPsPerUs) << "about 2 ms of channel 0";
    ASSERT_LT(i, log.size());
    EXPECT_EQ(log[i].port, 0x388);
    EXPECT_EQ(log[i].value, 0x40) << "register 40h selected";
    size_t samples = 0;
    for (size_t k = i + 1; k < log.size(); ++k) {
        EXPECT_EQ(log[k].port, 0x389);
        // The level is the inverted sample shifted down by three bits: 40h XOR 7Fh is 3Fh, and 3Fh
        // >> 3 is 7.
        EXPECT_EQ(log[k].value, uint8_t((0x40 ^ 0x7F) >> 3));
        ++samples;
    }
    EXPECT_EQ(samples, 20u);
    EXPECT_EQ(dac_port, 0x389);
    pc::watch_port_writes(0x388, false);
    pc::watch_port_writes(0x389, false);
    pcm_free(r);
}

// The AdLib bit alone does not count as a sample device. Loading gives null, a list reports itself
// finished at once, and waiting for repeats returns even with a count left over, so callers cannot
// hang.
TEST_F(PcmTest, OnlyTheAdlibBit) {
    sound_flags = SND_ADLIB_PCM;
    EXPECT_EQ(load(build_snd(0, 8000, tools::Bytes(50, 1)), 0), nullptr);
    pcm_list_looped = 0;
    pcm_play_list(pc::FarPtr(0x1000, 0), pc::FarPtr(0x1000, 0x10), 0);
    EXPECT_EQ(pcm_list_looped, 1) << "at once";
    pcm_done_count = 5;
    pcm_wait_repeat();  // returns
    EXPECT_EQ(pcm_state, 0);
}

// The table holds a far pointer of 4 bytes for each sample. The list is made of word pairs, a
// table index and a play count, and ends at the pair whose second word is FFFFh.
TEST_F(PcmTest, AList) {
    sound_flags = SND_LPT_DAC;
    SampleRecord* a = load(build_snd(0, 8000, tools::Bytes(40, 1)), 0, "A.SND");
    SampleRecord* b = load(build_snd(0, 10000, tools::Bytes(30, 2)), 0, "B.SND");
    auto* table = static_cast<uint8_t*>(ram_alloc(8));
    pc::poked(pc::far_of(table), pc::far_of(a).dword());
    pc::poked(pc::far_of(table) + 4, pc::far_of(b).dword());
    auto* list = static_cast<uint8_t*>(ram_alloc(12));
    // A once, then B twice, then the end mark: 1 + 2 = 3 plays, the count expected below.
    const uint16_t entries[] = {0, 1, 1, 2, 0, 0xFFFF};
    for (int k = 0; k < 6; ++k) pc::pokew(pc::far_of(list) + 2 * k, entries[k]);
    pcm_list_looped = 1;
    pcm_play_list(pc::far_of(table), pc::far_of(list), 0);
    EXPECT_EQ(pcm_list_looped, 0);
    EXPECT_EQ(pcm_rate, 8000);
    EXPECT_EQ(dac_port, 0x378);
    // The output reads the list, the table and the samples while it runs, so they may be freed
    // only after it is idle.
    wait_idle();
    EXPECT_EQ(pcm_done_count, 3);
    ram_free(list);
    ram_free(table);
    pcm_free(a);
    pcm_free(b);
}

// The tone always comes from the speaker, even when only the Blaster flag is set; just a flag word
// of 0 keeps it silent.
TEST_F(PcmTest, TheSpeakerTone) {
    struct Case {
        uint16_t flags;
        int16_t hz;
        bool sounds;
    } cases[] = {{0, 440, false}, {SND_SPEAKER, 440, true}, {SND_BLASTER, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        sound_flags = c.flags;
        spk_off();
        // Timer channel 2 is loaded with the marker 1234h, so a silent call can be shown to have
        // left the divisor alone. A tone of 440 Hz replaces it with 1193180 / 440 = 2,711.
        pc::outb(0x43, 0xB6);
        pc::outb(0x42, 0x34);
        pc::outb(0x42, 0x12);
        spk_tone(c.hz);
        // Bits 0 and 1 of port 61h are the timer gate and the speaker data line, and both must be
        // on for the tone to be heard.
        EXPECT_EQ(pc::inb(0x61) & 3, c.sounds ? 3 : 0);
        EXPECT_EQ(pc::pit_reload(2), c.sounds ? 1193180u / uint32_t(c.hz) : 0x1234u);
        spk_off();
        EXPECT_EQ(pc::inb(0x61) & 3, 0);
    }
}

// Hooking twice replaces the handler but keeps the vector saved by the first call. If the second
// call saved again, unhooking would put back a, and the original handler would be lost.
TEST_F(PcmTest, TheIrqHookKeepsTheFirstVector) {
    const pc::FarPtr original = pc::get_vector(0x0B);
    const pc::FarPtr a = pc::make_stub([](pc::Regs&) {}), b = pc::make_stub([](pc::Regs&) { pc::outb(0x20, 0x20); });
    pcm_irq_hook(0x0B, a);
    pcm_irq_hook(0x0B, b);
    EXPECT_EQ(pc::get_vector(0x0B), b);
    pcm_irq_unhook(0x0B);
    EXPECT_EQ(pc::get_vector(0x0B), original) << "not the first handler";
    pcm_irq_unhook(0x0B);
    EXPECT_EQ(pc::get_vector(0x0B), original) << "forgotten: nothing to put back";
}

// The profiles: a DMA-prepared sample plays by DMA where a card serves it.
TEST_F(PcmTest, ADmaSampleOnTheBlaster) {
    SampleRecord* r = load(build_snd(0, 8000, tools::Bytes(800, 1)), PCM_PREPARE_DMA);
    pcm_play(r, 1, 0);
    // State 2 is output by DMA, where the timer-driven output of the tests above reports 1.
    EXPECT_EQ(pcm_state, 2);
    EXPECT_EQ(sound().sb.dma_on, 1);
    wait_idle();
    // The 800 bytes go out as one block, so the card interrupts once, at the end.
    EXPECT_EQ(dma_transfer.irq_count, 1);
    pcm_free(r);
}

TEST_F(PcmPas, ADmaSampleOnTheSpectrum) {
    EXPECT_EQ(sound_flags, SND_MEDIA | SND_ADLIB_PCM | SND_SPEAKER);
    SampleRecord* r = load(build_snd(0, 8000, tools::Bytes(800, 1)), PCM_PREPARE_DMA);
    pcm_play(r, 1, 0);
    EXPECT_EQ(pcm_state, 2);
    EXPECT_EQ(sound().pas.playing, 1);
    wait_idle();
    EXPECT_EQ(dma_transfer.irq_count, 1);
    pcm_free(r);
}

// The DMA channels 5 to 7 move words, not bytes, so an 8-bit sample cannot be played on them. The
// driver entry exists for these channels, so the refusal has to come from pcm_play itself.
TEST_F(PcmTest, ChannelsFiveToSevenPlayNoDmaSample) {
    SampleRecord* r = load(build_snd(0, 8000, tools::Bytes(800, 1)), PCM_PREPARE_DMA);
    for (int16_t ch : {5, 6, 7}) {
        SCOPED_TRACE(ch);
        card_dma = ch;
        // The entries depend on card_dma and must be taken again after each change of the channel.
        take_entries();
        ASSERT_NE(card_dma_entry, nullptr) << "the table has the entry";
        pcm_play(r, 1, 0);
        EXPECT_EQ(pcm_state, 0) << "nothing plays";
    }
    card_dma = 1;
    take_entries();
    // The same record now plays on channel 1, so the refused calls have left it usable.
    pcm_play(r, 1, 0);
    EXPECT_EQ(pcm_state, 2);
    wait_idle();
    pcm_free(r);
}

TEST_F(PcmNoCard, NoDmaWithoutACard) {
    EXPECT_EQ(sound_flags, SND_SPEAKER);
    sound_flags = SND_SPEAKER | SND_BLASTER;  // an MDO.CFG that asks for it
    SampleRecord* r = load(build_snd(0, 8000, tools::Bytes(80, 1)), PCM_PREPARE_DMA);
    // The load prepares the sample from the flags alone, without a card being present. It is the
    // play that finds no driver entries and starts nothing.
    ASSERT_LT(r->rate, 0);
    pcm_play(r, 1, 0);
    EXPECT_EQ(pcm_state, 0) << "no entries: nothing";
    pcm_free(r);
}

TEST_F(PcmNoCard, ADirectOutputWhoseDspStopsAnsweringEnds) {
    // The Blaster's direct output on a DSP that takes 21 bytes, then stays
    // busy: the output stops at the time-out instead of holding the
    // interrupt for ever.
    sptest::BusyDsp dsp;
    // An odd number stops the DSP in the middle of a sample: ten pairs of command and byte pass,
    // then one more command, and the wait before its data byte is the one that times out.
    dsp.accept = 21;
    dsp.plug();
    dig_set_sb_port(uint16_t(dsp.base + 0x0C));
    sound_flags = SND_BLASTER;
    // The two values of speed_flag select the direct output without and with fades, so both have
    // to give up on a busy DSP.
    for (uint16_t speed : {0, 1}) {
        SCOPED_TRACE(speed);
        speed_flag = speed;
        dsp.accept = 21;
        SampleRecord* r = load(build_snd(0, 8000, tools::Bytes(8000, 3)), 0);
        const uint64_t t0 = pc::now_ps();
        pcm_play(r, 1, 0);
        wait_idle();
        EXPECT_LT(pc::now_ps() - t0, 200 * pc::kPsPerMs) << "well before the second the sample lasts";
        EXPECT_EQ(pc::pit_reload(0), 1193u) << "the clock's divisor back";
        // A play that was broken off does not count as done.
        EXPECT_EQ(pcm_done_count, 0);
        pcm_free(r);
    }
    speed_flag = 1;
    dig_set_sb_port(0x22C);
    dsp.unplug();
}

}  // namespace
