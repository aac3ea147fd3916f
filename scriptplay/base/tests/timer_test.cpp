// The millisecond clock and the timer-driven sample output in virtual
// time: the timer's divisors, milliseconds and BIOS ticks per second, the
// time counted during output, repeats, lists, fades, the stop, the DMA
// watchdog, and what each method puts on its port.
#include "machine_fixture.h"

#include "pc/bios/bios.h"

#include <cmath>

namespace {

using sptest::MachineFixture;
using sptest::TestPort;

using ClockTest = MachineFixture;

// The divisor 1193 is 1,193,180 Hz / 1,000, one interrupt a millisecond. The BIOS must still see
// its own 18.2 ticks a second, so the handler may pass on only some of its interrupts.
TEST_F(ClockTest, StartGivesAMillisecondAnInterruptAndTheBiosItsRate) {
    const pc::FarPtr before = pc::get_vector(8);
    tick_start();
    EXPECT_EQ(pc::pit_reload(0), 1193u);
    EXPECT_EQ(pc::pit_mode(0), 3);
    EXPECT_EQ(tick_installed, 1);
    pc::sti();
    for (int second = 0; second < 3; ++second) {
        uint32_t ms0 = tick_ms(), t0 = bios_ticks();
        run_for_ms(1000);
        EXPECT_NEAR(double(tick_ms() - ms0), 1000.0, 1.0) << "second " << second;
        // 18.2 ticks fall into a second, so a window holds 18 or 19 of them depending on where it
        // begins.
        uint32_t ticks = bios_ticks() - t0;
        EXPECT_TRUE(ticks == 18 || ticks == 19) << ticks;
    }
    // The stop has to put back both the divisor and the exact vector found before the start; a
    // vector left behind would keep the handler in the chain.
    tick_stop();
    EXPECT_EQ(pc::pit_reload(0), 0xFFFFu);
    EXPECT_EQ(pc::get_vector(8), before);
    EXPECT_EQ(tick_installed, 0);
}

TEST_F(ClockTest, CounterAndCallback) {
    // The stub's lambda captures nothing, so its counter has to be static, and it is set to 0 here
    // because a static outlives one run of the test.
    static int calls;
    calls = 0;
    tick_start();
    // The counter is 32 bits wide and wraps: FFFFFFF0h + 20h leaves 10h.
    tick_counter_set(0xFFFFFFF0u);
    tick_counter_add(0x20);
    EXPECT_EQ(tick_counter_get(), 0x10u);
    tick_set_callback(pc::make_stub([](pc::Regs&) { ++calls; }));
    pc::sti();
    uint32_t ms0 = tick_ms();
    tick_delay_ms(50);
    uint32_t passed = tick_ms() - ms0;
    // The delay is exact here, and the callback runs once for each millisecond counted, so the
    // calls equal the time passed.
    EXPECT_EQ(passed, 50u);
    EXPECT_EQ(uint32_t(calls), passed);
    tick_set_callback(pc::FarPtr(0, 0x1234));  // segment 0: none
    run_for_ms(10);
    EXPECT_EQ(uint32_t(calls), passed);
}

// The order of the cases matters: nothing stops the clock between them, so the two without the
// handler come first. The last case calls tick_start again with the handler already installed.
TEST_F(ClockTest, DelaysWithAndWithoutTheHandler) {
    pc::sti();
    struct Case {
        const char* label;
        bool clock;
        uint16_t ms;
    } cases[] = {
        {"no time for 0, run-time delay", false, 0},
        {"run-time delay", false, 100},
        {"no time for 0, clock", true, 0},
        {"clock", true, 100},
    };
    tick_delay_ms(1);  // the run-time delay measures its loop once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.clock) tick_start();
        uint64_t t0 = pc::now_ps();
        tick_delay_ms(c.ms);
        double ms = double(pc::now_ps() - t0) / double(pc::kPsPerMs);
        // A delay of 0 must not move virtual time by even a picosecond, hence the exact
        // comparison; the run-time loop is allowed a wider error than the clock.
        if (c.ms == 0)
            EXPECT_EQ(pc::now_ps(), t0);
        else
            EXPECT_NEAR(ms, double(c.ms), c.clock ? 1.5 : 3.0);
    }
}

TEST_F(ClockTest, WithoutTheHandlerMillisecondsComeFromTheDosTime) {
    pc::Regs r;
    r.ah = 0x2C;
    pc::int86(0x21, r);
    // DOS function 2Ch gives hours in CH, minutes in CL and seconds in DH; 12:34:56 becomes 43,200
    // + 2,040 + 56 = 45,296. The hundredths in DL are left out, which is why the first reading may
    // be anything below 1,000 ms.
    tick_start_seconds = int32_t(r.ch) * 3600 + int32_t(r.cl) * 60 + int32_t(r.dh);
    const uint32_t start = tick_ms();
    EXPECT_LT(start, 1000u);
    run_for_ms(2500);
    // The DOS clock moves with the BIOS tick, 18.2 times a second.
    EXPECT_NEAR(double(tick_ms() - start), 2500.0, 60.0);
    EXPECT_EQ(tick_installed, 0);
}

using SampleTest = MachineFixture;

// The bytes the converter is expected to get for signed samples: -128 (80h) becomes FFh, 0 becomes
// 7Fh and 127 becomes 00h, so the scale is unsigned and runs downwards.
std::vector<uint8_t> xor7f(const std::vector<uint8_t>& v) {
    std::vector<uint8_t> out;
    for (uint8_t b : v) out.push_back(uint8_t(b ^ 0x7F));
    return out;
}

TEST_F(SampleTest, EachInterruptCountsTheSamplePeriod) {
    tick_start();
    pc::sti();
    const uint32_t n = 1100;
    pc::FarPtr s = place(std::vector<uint8_t>(n, 0x10));
    // The caller sets the period that each output interrupt adds to the clock. It is rounded down
    // from 90.7 us, as the divisor is from 108.2 to 108, so counted and real time differ slightly.
    tick_period_us = uint16_t(1000000 / 11025);
    EXPECT_EQ(tick_period_us, 90);
    uint32_t ms0 = tick_counter_get();
    uint64_t t0 = pc::now_ps();
    dig_start(uint16_t(1193180 / 11025), 0, s, n, 1, 0, DIG_DAC);
    EXPECT_EQ(pcm_state, 1);
    EXPECT_EQ(pc::pit_reload(0), 108u);
    wait_idle_output();
    // 1,099 interrupts of 90 us; the last already counts 1,000 again.
    uint32_t counted = tick_counter_get() - ms0;
    EXPECT_TRUE(counted == 99 || counted == 100) << counted;
    // The real length follows from the divisor and not from the period: 1,100 x 108 / 1,193.18 =
    // 99.6 ms.
    EXPECT_NEAR(double(pc::now_ps() - t0) / double(pc::kPsPerMs), n * 108 / 1193.18, 0.2);
    // The end of the output has to return both the period and the divisor to one millisecond; with
    // only one of them back, the clock would run at the wrong speed.
    EXPECT_EQ(tick_period_us, 1000);
    EXPECT_EQ(pc::pit_reload(0), 1193u);
    EXPECT_EQ(port.written.size(), n);
}

TEST_F(SampleTest, RepeatsAndTheConverterBytes) {
    // The bytes include both ends of the signed range and the two values next to zero's sign
    // change, where a wrong XOR mask would show.
    const std::vector<uint8_t> data = {0x00, 0x7F, 0x80, 0xFF, 0x12};
    struct Case {
        const char* label;
        uint16_t repeat;
        uint16_t port;
        int plays;
    } cases[] = {
        {"repeat 1", 1, TestPort::kPort, 1},
        {"repeat 2 plays twice", 2, TestPort::kPort, 2},
        {"repeat 3", 3, TestPort::kPort, 3},
        {"0xFFFF plays once", 0xFFFF, TestPort::kPort, 1},
    };
    pc::FarPtr s = place(data);
    tick_start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        port.written.clear();
        uint16_t done0 = pcm_done_count;
        dig_start(200, 0, s, uint32_t(data.size()), c.repeat, 0, DIG_DAC);
        wait_idle_output();
        // The count goes up once for each pass through the sample, not once for each dig_start.
        EXPECT_EQ(pcm_done_count, done0 + c.plays);
        std::vector<uint8_t> want;
        for (int i = 0; i < c.plays; ++i) {
            auto x = xor7f(data);
            want.insert(want.end(), x.begin(), x.end());
        }
        EXPECT_EQ(port.written, want);
    }
}

// With no bytes to play, dig_start must return before it touches the state, vector 8 or the
// divisor; the clock goes on as it was.
TEST_F(SampleTest, ALengthOfZeroDoesNotStart) {
    tick_start();
    const pc::FarPtr v8 = pc::get_vector(8);
    dig_start(200, 0, place({1, 2, 3}), 0, 1, 0, DIG_DAC);
    EXPECT_EQ(pcm_state, 0);
    EXPECT_EQ(pc::get_vector(8), v8);
    EXPECT_EQ(pc::pit_reload(0), 1193u);
}

TEST_F(SampleTest, AListPlaysInItsOrderAndLoops) {
    pc::FarPtr s0 = place({0x01, 0x02, 0x03});
    pc::FarPtr s1 = place({0x41, 0x42});
    std::vector<uint8_t> records;
    // Appends a sample record of 10 bytes, low bytes first: offset, segment, a length of four
    // bytes and the divisor.
    auto record = [&](pc::FarPtr p, uint32_t len, uint16_t div) {
        for (uint16_t w : {p.off, p.seg}) records.insert(records.end(), {uint8_t(w), uint8_t(w >> 8)});
        for (int i = 0; i < 4; ++i) records.push_back(uint8_t(len >> (8 * i)));
        records.insert(records.end(), {uint8_t(div), uint8_t(div >> 8)});
    };
    record(s0, 3, 150);
    record(s1, 2, 250);
    pc::FarPtr recs = place(records);
    // The table holds far pointers to the records, the second one 10 bytes after the first. Its
    // high offset byte is written as 0, so that offset has to stay below 256.
    pc::FarPtr table = place({uint8_t(recs.off), uint8_t(recs.off >> 8), uint8_t(recs.seg), uint8_t(recs.seg >> 8),
                              uint8_t(recs.off + 10), 0, uint8_t(recs.seg), uint8_t(recs.seg >> 8)});
    // Pairs of words, a sample's index and its count: 0 once, 1 twice, then a count of 0, which
    // sends the list back to its first entry.
    pc::FarPtr list = place({0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0});
    tick_start();
    pcm_list_looped = 0;
    dig_start_list(table, list, 0, 0, DIG_DAC, 150);
    EXPECT_EQ(pcm_state, 1);
    pc::sti();
    // Sample 0 once, sample 1 twice, then the first entry again.
    const std::vector<uint8_t> round = xor7f({1, 2, 3, 0x41, 0x42, 0x41, 0x42});
    // The divisor is changed in the interrupt of a sample's last byte: the
    // time after each byte is the next byte's sample's.
    const std::vector<uint32_t> divisors = {150, 150, 250, 250, 250, 250, 150};
    while (port.written.size() < round.size()) {
        EXPECT_EQ(pcm_list_looped, 0);
        pc::idle();
    }
    while (port.written.size() < round.size() + 3) pc::idle();
    EXPECT_EQ(pcm_list_looped, 1);
    // A divisor of 0 makes dig_start a stop. It is needed here because a looping list does not end
    // by itself.
    dig_start(0, 0, pc::FarPtr(), 0, 0, 0, 0);
    EXPECT_EQ(pcm_state, 0);
    ASSERT_GE(port.written.size(), round.size() + 3);
    EXPECT_EQ(std::vector<uint8_t>(port.written.begin(), port.written.begin() + 7), round);
    EXPECT_EQ(std::vector<uint8_t>(port.written.begin() + 7, port.written.begin() + 10), xor7f({1, 2, 3}));
    EXPECT_EQ(std::vector<uint32_t>(port.divisors.begin(), port.divisors.begin() + 7), divisors);
    // The 10 bytes written are sample 0 once, sample 1 twice and sample 0 again, four finished
    // plays.
    EXPECT_EQ(pcm_done_count, 4);
}

// The fade-out lowers a volume of 32,767 by the step after each sample and stops the output when
// it is used up. It may need more samples than the sound has left, so the sound has to repeat
// meanwhile.
TEST_F(SampleTest, AFadeOutEndsAfterFullVolumeOverTheStep) {
    struct Case {
        const char* label;
        int16_t step;
        uint8_t method;
    } cases[] = {
        {"converter, step 1000", 1000, DIG_DAC_VOLUME},
        {"converter, step 300", 300, DIG_DAC_VOLUME},
        {"converter, step 32767", 32767, DIG_DAC_VOLUME},
        {"Sound Blaster, step 2000", 2000, DIG_SB_FADE},
    };
    const uint32_t len = 10;
    pc::FarPtr s = place(std::vector<uint8_t>(len, 100));
    tick_start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        port.written.clear();
        dig_set_sb_port(TestPort::kPort);
        // So many repeats that the sound cannot run out before the fade does: the longest fade
        // here takes 110 samples, 11 rounds of 10.
        dig_start(200, 0, s, len, 30000, 0, c.method);
        pc::sti();
        while (port.written.size() < 8) pc::idle();
        size_t before = port.written.size();
        uint16_t done0 = pcm_done_count;
        // With a divisor of 0 the second argument is the fade-out's step. The output stays in
        // state 1 until the fade is over, unlike a stop with step 0.
        dig_start(0, c.step, pc::FarPtr(), 0, 0, 0, 0);
        EXPECT_EQ(pcm_state, 1);
        EXPECT_EQ(dig_fade_state(), DIG_FADE_OUT);
        wait_idle_output();
        // The Sound Blaster gets a command byte before each value, so two writes make one sample
        // there.
        size_t per = c.method == DIG_SB_FADE ? 2 : 1;
        size_t samples = (port.written.size() - before) / per;
        // The division rounds up: step 1,000 gives 33 samples, 300 gives 110, 2,000 gives 17 and
        // 32,767 just one.
        EXPECT_EQ(samples, size_t((32767 + c.step - 1) / c.step)) << "samples of the fade";
        // A sample that ends during the fade-out starts again.
        EXPECT_EQ(pcm_done_count - done0, (8 + samples) / len);
        // Each faded value: 100 x volume / 32,768, the volume going down.
        int16_t fv = 32767;
        for (size_t i = 0; i < samples; ++i) {
            // The first faded value is 100 x 32,767 / 32,768, cut to 99, and with step 1,000 the
            // next is 96.
            int16_t v = int16_t(100 * fv / 32768);
            uint8_t want = c.method == DIG_SB_FADE ? uint8_t(uint8_t(v) ^ 0x80) : uint8_t(uint8_t(v) ^ 0x7F);
            ASSERT_EQ(port.written[before + i * per + per - 1], want) << "sample " << i;
            fv = int16_t(fv - c.step);
        }
    }
}

TEST_F(SampleTest, AFadeInEndsWhenTheVolumeWrapsAndVolumeScales) {
    const uint32_t len = 100;
    pc::FarPtr s = place(std::vector<uint8_t>(len, 0x80));  // -128
    tick_start();
    dig_set_volume(16384);
    dig_start(200, 0, s, len, 1, 8192, DIG_DAC_VOLUME);
    EXPECT_EQ(dig_fade_state(), DIG_FADE_IN);
    wait_idle_output();
    ASSERT_EQ(port.written.size(), len);
    // Volume first (-128 to -64), then the fade-in from 1 by 8,192: after
    // 1, 8193, 16385, 24577 it passes 32,767 and the fade-in is over.
    const int16_t fades[] = {1, 8193, 16385, 24577};
    for (int i = 0; i < 4; ++i) {
        // The shift rounds towards minus infinity, where a division would round towards zero: -64
        // x 1 gives -1 and -64 x 8,193 gives -17, not 0 and -16.
        int16_t v = int16_t((-64 * int32_t(fades[i])) >> 15);
        EXPECT_EQ(port.written[size_t(i)], uint8_t(uint8_t(v) ^ 0x7F)) << i;
    }
    EXPECT_EQ(port.written[4], uint8_t(uint8_t(-64) ^ 0x7F));
    EXPECT_EQ(dig_fade_state(), DIG_FADE_NONE);
    // A list's fade-in ends in its own state.
    dig_set_volume(0xFFFF);
    std::vector<uint8_t> rec = {uint8_t(s.off), uint8_t(s.off >> 8), uint8_t(s.seg), uint8_t(s.seg >> 8),
                                uint8_t(len), 0, 0, 0, 200, 0};
    pc::FarPtr r = place(rec);
    pc::FarPtr table = place({uint8_t(r.off), uint8_t(r.off >> 8), uint8_t(r.seg), uint8_t(r.seg >> 8)});
    // One play of record 0, then a pair of FFFFh words that ends the list instead of looping it.
    pc::FarPtr list = place({0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    port.written.clear();
    dig_start_list(table, list, 1, 16384, DIG_DAC_VOLUME, 200);
    EXPECT_EQ(dig_fade_state(), DIG_FADE_IN_LIST);
    EXPECT_EQ(dig_fade_volume(), 1);
    wait_idle_output();
    ASSERT_EQ(port.written.size(), len);
    // 1, then 16,385, then past 32,767: full volume from the third sample.
    EXPECT_EQ(port.written[0], uint8_t(uint8_t(int16_t((-128 * 1) >> 15)) ^ 0x7F));
    // -128 x 16,385 / 32,768 is rounded down to -65, so the port gets BFh XOR 7Fh = C0h.
    EXPECT_EQ(port.written[1], uint8_t(uint8_t(int16_t((-128 * 16385) >> 15)) ^ 0x7F));
    EXPECT_EQ(port.written[2], uint8_t(uint8_t(-128) ^ 0x7F));
    EXPECT_EQ(dig_fade_state(), DIG_FADE_LIST_DONE);
}

// A stop ends at once when the step is not positive or the method has no fades. It must undo
// everything the output took over, so vector, divisor, period and speaker bits are all checked.
TEST_F(SampleTest, DivisorZeroStopsAtOnceWithoutAFade) {
    struct Case {
        const char* label;
        uint8_t method;
        int16_t step;
    } cases[] = {
        {"speaker, stop step 0", DIG_SPEAKER, 0},
        {"converter with fades, stop step 0", DIG_DAC_VOLUME, 0},
        {"converter with fades, a negative step", DIG_DAC_VOLUME, -5},
        // A method without fades would never reach the fade's end.
        {"converter without fades, a step", DIG_DAC, 500},
        {"speaker, a step", DIG_SPEAKER, 500},
    };
    tick_start();
    const pc::FarPtr clock = pc::get_vector(8);
    pc::FarPtr s = place(std::vector<uint8_t>(500, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both speaker bits are set beforehand, so that the check after the stop shows them being
        // cleared and not merely found clear.
        pc::outb(0x61, uint8_t(pc::inb(0x61) | 0x03));
        dig_start(300, 0, s, 500, 1, 0, c.method);
        EXPECT_EQ(pcm_state, 1);
        EXPECT_NE(pc::get_vector(8), clock);
        EXPECT_EQ(pc::pit_reload(0), 300u);
        // 5 ms are about 20 of the 500 samples at divisor 300, so the stop comes while the sound
        // is still playing.
        run_for_ms(5);
        dig_start(0, c.step, pc::FarPtr(), 0, 0, 0, 0);
        EXPECT_EQ(pcm_state, 0);
        EXPECT_EQ(pc::pit_reload(0), 0x04A9u);
        EXPECT_EQ(pc::get_vector(8), clock);
        EXPECT_EQ(pc::port61_bits() & 0x03, 0);
        EXPECT_EQ(pc::pit_mode(2), 3);
        EXPECT_EQ(tick_period_us, 1000);
    }
    // With nothing playing a stop changes nothing: neither the timer nor
    // the vector goes back to what the last output found.
    tick_stop();
    const pc::FarPtr bios = pc::get_vector(8);
    dig_start(0, 0, pc::FarPtr(), 0, 0, 0, 0);
    EXPECT_EQ(pc::get_vector(8), bios);
    EXPECT_EQ(pc::pit_reload(0), 0xFFFFu);
}

TEST_F(SampleTest, InDebugModeTheClockRunsOnlyDuringOutput) {
    const pc::FarPtr bios = pc::get_vector(8);
    tick_start();
    tick_stop();
    dig_set_tick_off(1);
    pc::sti();
    EXPECT_EQ(tick_installed, 0);
    uint32_t c0 = tick_counter_get();
    // 200 samples at divisor 1193 take 200 ms, and the counter has to follow them although the
    // clock was not installed when the output began.
    dig_start(1193, 0, place(std::vector<uint8_t>(200, 1)), 200, 1, 0, DIG_DAC);
    wait_idle_output();
    EXPECT_NEAR(double(tick_counter_get() - c0), 200.0, 1.0);
    EXPECT_EQ(pc::pit_reload(0), 0xFFFFu);
    EXPECT_EQ(pc::get_vector(8), bios);
}

// A value of A0h or more switches the speaker off and one of 60h or less switches it on; between
// them the bit stays. So 9Fh keeps it on after 7Fh, and 61h keeps it off after A0h.
TEST_F(SampleTest, TheSpeakerFollowsItsThresholds) {
    // v = byte XOR 7Fh against 80h + 20h and 80h - 20h.
    struct Step {
        uint8_t byte;
        uint8_t bit;  // port 61h bit 1 after it
    } steps[] = {
        {0x7F ^ 0xA0, 0}, {0x7F ^ 0x90, 0}, {0x7F ^ 0x60, 2}, {0x7F ^ 0x7F, 2},
        {0x7F ^ 0x9F, 2}, {0x7F ^ 0xA0, 0}, {0x7F ^ 0x61, 0}, {0x7F ^ 0x00, 2},
    };
    std::vector<uint8_t> data;
    for (const Step& s : steps) data.push_back(s.byte);
    dig_set_threshold(0x20);
    EXPECT_EQ(dig_get_threshold(), 0x20);
    // The bit starts as set, so that the first value, A0h, has to clear it.
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 0x02));
    pc::FarPtr p = place(data);
    // A recorder on vector 8 that the sample handler chains to.
    static std::vector<uint8_t> seen;
    static pc::FarPtr bios;
    seen.clear();
    bios = pc::get_vector(8);
    // The recorder must be installed before dig_start, which takes the vector it finds as the one
    // to chain to. It sees the bit after the sample has set it.
    pc::set_vector(8, pc::make_stub([](pc::Regs& r) {
        seen.push_back(pc::port61_bits() & 0x02);
        pc::chain(bios, r);
    }));
    const pc::FarPtr recorder = pc::get_vector(8);
    dig_start(2000, 0, p, uint32_t(data.size()), 1, 0, DIG_SPEAKER);
    wait_idle_output();
    EXPECT_EQ(pc::get_vector(8), recorder);
    pc::set_vector(8, bios);
    ASSERT_EQ(seen.size(), data.size());
    // The last sample is left out, because the stop in the same interrupt clears the bit that its
    // value would have set.
    for (size_t i = 0; i + 1 < data.size(); ++i) EXPECT_EQ(seen[i], steps[i].bit) << "sample " << i;
    EXPECT_EQ(pc::port61_bits() & 0x03, 0);  // the stop leaves it off
}

TEST_F(SampleTest, SoundBlasterDirectOutputAndTheAdlibShift) {
    const std::vector<uint8_t> data = {0x00, 0x7F, 0x80, 0xC3};
    pc::FarPtr p = place(data);
    tick_start();
    dig_set_sb_port(TestPort::kPort);
    EXPECT_EQ(dig_get_sb_port(), TestPort::kPort);
    dig_start(300, 0, p, uint32_t(data.size()), 1, 0, DIG_SB);
    wait_idle_output();
    std::vector<uint8_t> want;
    // Each sample is the direct output command 10h and the byte moved to the unsigned scale: C3h
    // becomes 43h.
    for (uint8_t b : data) want.insert(want.end(), {0x10, uint8_t(b ^ 0x80)});
    EXPECT_EQ(port.written, want);
    // The AdLib used as a converter takes the top five bits.
    static std::vector<uint8_t> adlib;
    adlib.clear();
    pc::register_ports(0x389, 1, pc::PortDevice{"adlib data", nullptr,
        [](void*, uint16_t, uint8_t v) { adlib.push_back(v); }, &adlib, false});
    dac_port = 0x389;
    dig_start(300, 0, p, uint32_t(data.size()), 1, 0, DIG_DAC);
    wait_idle_output();
    pc::unregister_ports(0x389, 1);
    std::vector<uint8_t> want_adlib;
    // The XOR comes before the shift: C3h becomes BCh and then 17h.
    for (uint8_t b : data) want_adlib.push_back(uint8_t((b ^ 0x7F) >> 3));
    EXPECT_EQ(adlib, want_adlib);
}

// The far pointer is brought back to a small offset as it advances, so a long sample cannot run
// over the end of its segment. The linear address must still grow by one for each byte written.
TEST_F(SampleTest, ThePointerOffsetStaysBelow32) {
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    pc::FarPtr p = place(data);
    tick_start();
    dig_start(300, 0, p, uint32_t(data.size()), 1, 0, DIG_DAC);
    pc::sti();
    uint32_t lin0 = p.linear();
    while (pcm_state == 1) {
        pc::FarPtr at = dig_position();
        ASSERT_LT(at.off, 32);
        ASSERT_EQ(at.linear() - lin0, port.written.size());
        pc::idle();
    }
    EXPECT_EQ(port.written, xor7f(data));
}

// At BIOS ticks the watchdog compares the DMA count with the one it last saw and gives the
// transfer up after six unchanged readings. It remembers the count between transfers, which is why
// later stalls end a tick sooner.
TEST_F(SampleTest, TheWatchdogEndsAStalledTransfer) {
    // In their order: the second stall comes at the count of the first,
    // with the port not set again in between.
    struct Case {
        const char* label;
        bool set_port;  // tick_set_dma_port before the case
        bool moving;
        bool stops;
        uint32_t ticks_min, ticks_max;  // BIOS ticks until the stall
    } cases[] = {
        // The first BIOS tick learns the count; six unchanged ones end it.
        {"a count that stands still", true, false, true, 6, 7},
        // The count is known already: six unchanged ticks from the start.
        {"a second stall at the same count", false, false, true, 5, 6},
        {"a third one", false, false, true, 5, 6},
        {"a count that moves", true, true, false, 0, 0},
    };
    // A count port where the DMA controller's are (the watchdog's port is
    // a byte).
    constexpr uint16_t kCount = 0xF0;
    pc::register_ports(kCount, 1, pc::PortDevice{"test", TestPort::read, TestPort::write, &port, true});
    tick_start();
    pc::sti();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        port.answer = 0x1234;
        port.counting = c.moving;
        if (c.set_port) tick_set_dma_port(uint8_t(kCount));
        // No transfer is really started: state 2 and the running flag are set by hand, and the
        // test port plays the controller's count.
        pcm_state = 2;
        pcm_dma_running = 1;
        pcm_dma_stalled = 0;
        uint32_t t0 = bios_ticks();
        while (pcm_state == 2 && bios_ticks() - t0 < 20) pc::idle();
        if (c.stops) {
            uint32_t ticks = bios_ticks() - t0;
            EXPECT_GE(ticks, c.ticks_min);
            EXPECT_LE(ticks, c.ticks_max);
            EXPECT_EQ(pcm_state, 0);
            EXPECT_EQ(pcm_dma_stalled, 1);
            EXPECT_EQ(pcm_dma_running, 0);
        } else {
            EXPECT_EQ(pcm_state, 2);
            EXPECT_EQ(pcm_dma_stalled, 0);
        }
        // The moving case leaves state 2 behind, as nothing else ends it; its loop stops only at
        // the bound of 20 ticks.
        pcm_state = 0;
    }
    // FFh, the value for no DMA channel, goes in before the port is unregistered, so that the
    // watchdog does not go on reading it.
    tick_set_dma_port(0xFF);
    pc::unregister_ports(kCount, 1);
}

}  // namespace
