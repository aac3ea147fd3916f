// The library's clocks: its timer interrupt's accumulator and BIOS chain,
// the sequencer step and its countdown, the real-time clock with its
// guards and repairs, frame pacing.
#include "lib_fixture.h"

#include "pc/bios/bios.h"
#include "pc/dos/dos.h"

namespace {

using libtest::LibFixture;

uint32_t bios_ticks() { return pc::peekd(pc::bda(pc::kBdaTicks)); }

// Waits for n timer interrupts of the library's handler (each counts the
// countdown down by one).
void wait_interrupts(uint16_t from, uint16_t n) {
    while (uint16_t(from - tmr_state.countdown) < n) pc::idle();
}

class LibTimer : public LibFixture {
protected:
    void TearDown() override {
        tmr_step_hook = nullptr;
        tmr_remove();
        rtc_stop();
        LibFixture::TearDown();
    }
    // The delay loop's iterations in a millisecond of virtual time, as
    // gx_init's calibration finds them.
    static uint16_t loops_per_ms() {
        uint64_t t0 = pc::now_ps();
        tmr_spin(100000);
        return uint16_t(100000 * 1'000'000'000ull / (pc::now_ps() - t0));
    }
    void clock_on() {
        lib_config.rtc_clock_on = 1;
        lib_config.loops_per_ms = 1000;  // a guard well above a clock read's cost
        rtc_start();
    }
};

TEST_F(LibTimer, AtDivisor8000hEverySecondInterruptReachesTheBios) {
    tmr_install();
    tmr_set_rate(0x8000);
    tmr_set_countdown(60000);
    pc::sti();
    wait_interrupts(60000, 1);  // in step with the new rate
    uint32_t t0 = bios_ticks();
    uint16_t c0 = tmr_state.countdown;
    uint16_t acc0 = tmr_state.accumulator;
    wait_interrupts(c0, 40);
    EXPECT_EQ(bios_ticks() - t0, 20u);
    EXPECT_EQ(tmr_state.accumulator, acc0);
    // And at the standard rate every interrupt does.
    tmr_set_rate(0);
    c0 = tmr_state.countdown;
    t0 = bios_ticks();
    wait_interrupts(c0, 10);
    EXPECT_EQ(bios_ticks() - t0, 10u);
    EXPECT_EQ(tmr_state.standard_rate, 1);
    tmr_remove();
    EXPECT_NE(pc::stub_slot(pc::get_vector(8)), -1);
    EXPECT_EQ(pc::get_vector(8), pc::resident_stub(8));
}

int step_calls = 0;
uint16_t step_countdown_seen[4];

uint16_t slow_step() {
    step_countdown_seen[step_calls] = tmr_state.countdown;
    ++step_calls;
    if (step_calls == 1) {
        // This step takes 3 ticks and asks for the next in 2.
        while (tmr_state.countdown != uint16_t(0u - 3u)) pc::idle();
        return 2;
    }
    return 5;
}

TEST_F(LibTimer, AStepOfThreeTicksReturningTwoIsFollowedAtOnce) {
    step_calls = 0;
    tmr_step_hook = slow_step;
    tmr_install();
    tmr_set_rate(0x4000);
    tmr_set_countdown(1);
    pc::sti();
    while (step_calls < 2) pc::idle();
    // The second step ran from the same interrupt, with the countdown at 0,
    // and the countdown restarts from its result.
    EXPECT_EQ(step_countdown_seen[1], 0);
    EXPECT_EQ(tmr_state.countdown, 5);
    EXPECT_EQ(tmr_state.busy, 0);
    wait_interrupts(5, 4);
    EXPECT_EQ(step_calls, 2);
    wait_interrupts(1, 1);
    EXPECT_EQ(step_calls, 3);
}

TEST_F(LibTimer, FramesAtZeroFpsLastASecondAndAnOverrunFrameReturnsAtOnce) {
    for (bool rtc : {false, true}) {
        SCOPED_TRACE(rtc ? "real-time clock" : "DOS clock");
        if (rtc)
            clock_on();
        else
            lib_config.loops_per_ms = loops_per_ms();
        pc::sti();
        tmr_set_fps(0);
        EXPECT_EQ(frame_ms, 1000);
        tmr_set_fps(25);
        EXPECT_EQ(frame_ms, 40);
        uint64_t s_ps = pc::now_ps();
        // The real-time clock's wait returns at once when no time has
        // passed since the start; the DOS clock's waits for the rest of
        // the frame, a whole frame here.
        tmr_wait_frame();
        EXPECT_NEAR(double(pc::now_ps() - s_ps) / 1e9, rtc ? 0.0 : 40.0, 2.0);
        s_ps = pc::now_ps();
        tmr_delay(10);
        tmr_wait_frame();
        // The frame lasts its 40 ms on the real-time clock; the DOS clock,
        // at 18.2 ticks a second, did not see the 10 ms and waits 40 more.
        EXPECT_NEAR(double(pc::now_ps() - s_ps) / 1e9, rtc ? 40.0 : 50.0, 2.0);
        tmr_set_fps(10);
        tmr_delay(1500);
        uint64_t before = pc::now_ps();
        tmr_wait_frame();
        EXPECT_LT(pc::now_ps() - before, 2'000'000'000ull);  // under 2 ms
        EXPECT_LE(tmr_now_ms() - frame_start, 1);
        EXPECT_EQ(lib_config.rtc_clock_on, rtc ? 1 : 0);
    }
}

TEST_F(LibTimer, MillisecondsFromTheRealTimeClock) {
    clock_on();
    pc::sti();
    int32_t t0 = tmr_now_ms();
    int32_t k0 = rtc_ticks();
    tmr_delay(200);
    int32_t ticks = rtc_ticks() - k0;
    EXPECT_NEAR(ticks, 205, 2);  // 1,024 a second
    EXPECT_NEAR(tmr_now_ms() - t0, 200, 2);
    // 1,024 ticks a second: whole multiples of 128 ticks are exact.
    struct Case {
        int32_t ticks, ms;
    } cases[] = {{128, 125}, {1024, 1000}, {3072, 3000}};
    for (const Case& c : cases) {
        int32_t m0 = tmr_now_ms(), k = rtc_ticks();
        while (rtc_ticks() - k < c.ticks) pc::idle();
        EXPECT_EQ(tmr_now_ms() - m0, c.ms) << c.ticks << " ticks";
    }
}

TEST_F(LibTimer, StuckClockFallsBackWithItsDeveloperMessage) {
    struct Case {
        const char* label;
        bool break_mode;
        bool frame;
        const char* message;
    } cases[] = {
        {"delay, developer", true, false, "Probl\x8A" "me de timer70 dans un Delay"},
        {"delay, quiet", false, false, ""},
        {"frame, developer", true, true, "Probl\xE8me de timer70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint32_t i = 0; i < 4000; ++i) pc::pokeb(0xB8000 + i, i % 2 ? 7 : ' ');
        lib_config.break_mode = c.break_mode;
        clock_on();
        pc::sti();
        if (c.frame) {
            tmr_set_fps(10);
            tmr_delay(20);
        }
        // The count stops: the clock's interrupt no longer reaches us.
        pc::set_vector(0x70, pc::resident_stub(0x70));
        if (c.frame)
            tmr_wait_frame();
        else
            tmr_delay(100);
        EXPECT_EQ(lib_config.rtc_clock_on, 0);
        EXPECT_EQ(row(0), c.message);
        rtc_stop();
    }
}

TEST_F(LibTimer, ChipReprogrammedBehindOurBack) {
    lib_config.break_mode = 1;
    clock_on();
    pc::sti();
    // Register B lost its periodic interrupt: repaired, the clock stays.
    pc::outb(0x70, 0x0B);
    pc::outb(0x71, 0x02);
    tmr_now_ms();
    EXPECT_EQ(lib_config.rtc_clock_on, 1);
    pc::outb(0x70, 0x0B);
    EXPECT_EQ(pc::inb(0x71) & 0x48, 0x48);
    EXPECT_EQ(row(1), " Timer 70 bousill\x82 !!!!! : 0 38");
    // Register A at another rate: the clock is given up.
    for (uint32_t i = 0; i < 4000; ++i) pc::pokeb(0xB8000 + i, i % 2 ? 7 : ' ');
    while (true) {
        pc::outb(0x70, 0x0A);
        if (!(pc::inb(0x71) & 0x80)) break;
    }
    pc::outb(0x70, 0x0A);
    pc::outb(0x71, 0x2A);
    tmr_now_ms();
    EXPECT_EQ(lib_config.rtc_clock_on, 0);
    EXPECT_EQ(row(1), " Timer 70 bousill\x82 !!!!! : 64 42");
}

TEST_F(LibTimer, EveryClockReadSetsTheChipAgain) {
    clock_on();
    pc::sti();
    pc::outb(0x70, 0x0B);
    EXPECT_EQ(pc::inb(0x71), 0x42) << "24-hour mode and the periodic interrupt";
    tmr_now_ms();
    EXPECT_EQ(lib_config.rtc_clock_on, 1);
    pc::outb(0x70, 0x0B);
    EXPECT_EQ(pc::inb(0x71), 0x4A) << "the square wave too, though the check passed";
    pc::outb(0x70, 0x0A);
    EXPECT_EQ(pc::inb(0x71) & 0x7F, 0x26);
}

TEST_F(LibTimer, MillisecondsFromTheDosClock) {
    // 14 March 1996, 15:09:26.50 is 826,816,166 s and 500 ms.
    struct Case {
        const char* label;
        int32_t start_time;
        int32_t ms;
    } cases[] = {
        {"six seconds after the start", 826816160, 6500},
        {"in the start's second", 826816166, 500},
        {"a start in the future", 826816170, -3500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(pc::dos::set_date({1996, 3, 14, 0}));
        ASSERT_TRUE(pc::dos::set_time({15, 9, 26, 50}));
        lib_config.start_time = c.start_time;
        EXPECT_NEAR(tmr_now_ms(), c.ms, 60) << "DOS's hundredths come from the 18.2 Hz ticks";
    }
}

TEST_F(LibTimer, DelayWithoutTheClockCountsMillisecondsTimesLoopsPerMs) {
    // The virtual time of each delay, against the loop's own cost.
    uint64_t t0 = pc::now_ps();
    tmr_spin(1000);
    uint64_t per_1000 = pc::now_ps() - t0;
    struct Case {
        int16_t ms;
        uint16_t loops_per_ms;
        uint64_t iterations;
    } cases[] = {{0, 500, 0}, {1, 500, 500}, {100, 500, 50000}, {100, 1000, 100000}, {30000, 2000, 60000000}};
    for (const Case& c : cases) {
        lib_config.loops_per_ms = c.loops_per_ms;
        uint64_t before = pc::now_ps();
        tmr_delay(c.ms);
        EXPECT_NEAR(double(pc::now_ps() - before), double(c.iterations) * double(per_1000) / 1000.0,
                    double(per_1000))
            << c.ms << " ms at " << c.loops_per_ms;
    }
}

TEST_F(LibTimer, TickCounterCountsAndPutsTheVectorBack) {
    pc::FarPtr before = pc::get_vector(8);
    tmr_tick_counter(0);
    pc::sti();
    uint32_t t0 = bios_ticks();
    while (bios_ticks() - t0 < 5) pc::idle();
    EXPECT_EQ(tmr_tick_counter(2), 5);
    tmr_tick_counter(1);
    EXPECT_EQ(pc::get_vector(8), before);
    tmr_tick_counter(1);  // a second removal puts nothing back
    EXPECT_EQ(pc::get_vector(8), before);
}

}  // namespace
