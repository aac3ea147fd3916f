// The timer task scheduler: what install and remove write, the BIOS pass-on
// of every 13th interrupt, the rate, the tasks' first calls and order, the
// slot table's limits, the countdown, the interval timers and the tick counter.
#include "engine_fixture.h"

#include "pc/bios/bios.h"
#include "pc/chipset/pic.h"
#include "pc/chipset/pit.h"
#include "pc/core/bus.h"
#include "pc/core/costs.h"

#include <string>

namespace {

using v32test::EngineTest;

class Timer : public EngineTest {};

// Reads the 32-bit tick count that the BIOS keeps in its own data area. It advances only when the
// BIOS handler runs, so it shows how many interrupts were passed on.
uint32_t bios_ticks() { return pc::peekd(pc::bda(pc::kBdaTicks)); }

// Installed at 13 with the tick counter in slot 0, and in step with the
// new rate.
void install_counting() {
    // A failed ASSERT here leaves this helper but not the test that called it, so later failures
    // in a test may stem from these two lines.
    ASSERT_EQ(timer_install(13), 1);
    // The counter has to be the first task. Slots run in order, so tasks added later see a count
    // that already includes the current interrupt.
    ASSERT_EQ(task_add(sys_tick_isr, 1), 1);
    while (sys_ticks() < 2) pc::idle();
}

TEST_F(Timer, InstallProgramsTheTimerTheMaskAndVector8) {
    pc::FarPtr bios = pc::get_vector(8);
    // Clearing the log just before the call makes the write counts below those of timer_install
    // alone.
    pc::clear_port_log();
    ASSERT_EQ(timer_install(13), 1);
    EXPECT_EQ(pc::port_writes(0x43), 1u);
    EXPECT_EQ(pc::port_writes(0x40), 2u);
    EXPECT_EQ(pc::port_writes(0x21), 1u);
    // 0x13B1 is 5041, and 13 x 5041 = 65533, so 13 interrupts take almost exactly one standard
    // period of 65536 counts.
    EXPECT_EQ(timer_divisor, 0x13B1);  // 65535 / 13, not 65536 / 13
    EXPECT_EQ(pc::pit_reload(0), 5041u);
    EXPECT_EQ(pc::pit_mode(0), 3);
    EXPECT_EQ(pc::pit_state().ch[0].access, 3) << "low byte then high byte";
    EXPECT_EQ(pc::pit_state().ch[0].bcd, 0);
    // 0x28 sets bits 3 and 5, which masks IRQ 3 and IRQ 5 and leaves the timer's IRQ 0 open.
    EXPECT_EQ(pc::pic_imr(0), 0x28);
    EXPECT_EQ(pc::get_vector(8), pc::make_stub(timer_isr));
    EXPECT_EQ(timer_old_vector, bios);
    EXPECT_EQ(timer_rate, 13);
    EXPECT_EQ(timer_installed, 1);
}

TEST_F(Timer, OneInterruptIn13ReachesTheBiosAt23670HundredthsOfAHertz) {
    install_counting();
    uint32_t b0 = bios_ticks(), t0 = sys_ticks();
    // Any 1300 interrupts in a row hold exactly 100 thirteenths, wherever in the cycle of 13 the
    // count begins.
    wait_ticks_to(t0 + 1300);
    EXPECT_EQ(sys_ticks() - t0, 1300u);
    EXPECT_EQ(bios_ticks() - b0, 100u);

    // 1,193,182 / 5041 interrupts a second of virtual time.
    t0 = sys_ticks();
    uint64_t end = pc::now_ps() + 10 * pc::kPsPerSecond;
    while (pc::now_ps() < end) pc::idle();
    // The tolerance of 1 covers an interrupt falling on either edge of the ten seconds.
    EXPECT_NEAR(double(sys_ticks() - t0), 2366.96, 1.0);
}

// Shared by task_a and task_b, because a task is a plain function without an argument. A test has
// to clear it before use.
std::string calls;
void task_a() { calls += 'a' + std::to_string(sys_tick_count) + ' '; }
void task_b() { calls += 'b' + std::to_string(sys_tick_count) + ' '; }

TEST_F(Timer, APeriod4TaskIsFirstCalledFourTicksLaterAndSlotsRunInOrder) {
    install_counting();
    calls.clear();
    uint32_t t = sys_ticks();
    // Registered between two interrupts, at tick t.
    ASSERT_EQ(task_add(task_a, 4), 2);
    ASSERT_EQ(task_add(task_b, 2), 3);
    wait_ticks_to(t + 8);
    auto at = [t](char c, uint32_t d) { return c + std::to_string(t + d) + ' '; };
    // At t + 4 and t + 8 both tasks are due, and a comes first because slot 2 runs before slot 3.
    EXPECT_EQ(calls, at('b', 2) + at('a', 4) + at('b', 4) + at('b', 6) + at('a', 8) + at('b', 8));
}

void nothing() {}

TEST_F(Timer, SixteenSlotsAtMostAndAFreedSlotIsTakenAgain) {
    EXPECT_EQ(task_add(nothing, 1), 0) << "not installed";
    ASSERT_EQ(timer_install(13), 1);
    for (int k = 1; k <= 16; ++k) ASSERT_EQ(task_add(nothing, 100), k);
    EXPECT_EQ(timer_enable_mask, 0xFFFF);
    EXPECT_EQ(task_add(task_a, 1), 0);
    EXPECT_EQ(timer_slots[15].fn, nothing) << "a full table changes nothing";

    // The cases build on each other, so their order matters. Slot number n owns bit n - 1:
    // removing 5 turns 0xFFFF into 0xFFEF, and removing 16 then gives 0x7FEF. Removing a free slot
    // again still returns 1.
    struct Case {
        const char* label;
        int16_t number;
        int16_t result;
        uint16_t mask_after;
    } cases[] = {
        {"0 is no slot", 0, 0, 0xFFFF},
        {"17 is no slot", 17, 0, 0xFFFF},
        {"-1 is no slot", -1, 0, 0xFFFF},
        {"slot number 5", 5, 1, 0xFFEF},
        {"slot number 5 again", 5, 1, 0xFFEF},
        {"slot number 16", 16, 1, 0x7FEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(task_remove(c.number), c.result);
        EXPECT_EQ(timer_enable_mask, c.mask_after);
    }
    EXPECT_EQ(task_add(task_a, 7), 5) << "the lowest free slot";
    EXPECT_EQ(timer_slots[4].fn, task_a);
    EXPECT_EQ(timer_slots[4].period, 7);
    EXPECT_EQ(task_add(task_b, 7), 16);
}

TEST_F(Timer, ASecondInstallAndBadRatesChangeNothing) {
    struct Case {
        const char* label;
        int16_t n;
    } bad[] = {{"0", 0}, {"256", 256}, {"-13", -13}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.label);
        // A mask that is not 0 beforehand makes the clearing visible.
        timer_enable_mask = 0x0003;
        pc::FarPtr v8 = pc::get_vector(8);
        pc::clear_port_log();
        EXPECT_EQ(timer_install(c.n), 0);
        EXPECT_EQ(pc::port_writes(0x43) + pc::port_writes(0x40) + pc::port_writes(0x21), 0u);
        EXPECT_EQ(pc::pit_reload(0), 65536u);
        EXPECT_EQ(pc::get_vector(8), v8);
        EXPECT_EQ(timer_old_vector, v8) << "the vector is still recorded";
        EXPECT_EQ(timer_enable_mask, 0) << "and the mask cleared";
        EXPECT_EQ(timer_installed, 0);
        EXPECT_EQ(timer_remove(), 0);
    }

    ASSERT_EQ(timer_install(13), 1);
    ASSERT_EQ(task_add(sys_tick_isr, 1), 1);
    pc::FarPtr ours = pc::get_vector(8), kept = timer_old_vector;
    pc::clear_port_log();
    // 20 is refused because a timer is already installed. Had the call recorded vector 8 again,
    // timer_old_vector would point at our own handler and the pass-on to the BIOS would lead back
    // to it.
    EXPECT_EQ(timer_install(20), 0);
    EXPECT_EQ(pc::port_writes(0x43) + pc::port_writes(0x40) + pc::port_writes(0x21), 0u);
    EXPECT_EQ(pc::get_vector(8), ours);
    EXPECT_EQ(timer_old_vector, kept);
    EXPECT_EQ(timer_rate, 13);
    EXPECT_EQ(timer_enable_mask, 1) << "the first installation's task is kept";
}

TEST_F(Timer, TheCountdownStopsAt0) {
    install_counting();
    timer_countdown = 5;
    uint32_t t = sys_ticks();
    wait_ticks_to(t + 4);
    EXPECT_EQ(timer_countdown, 1);
    wait_ticks_to(t + 9);
    // Four more ticks pass after the 0 is reached, so a countdown that ran on would show -4 here.
    EXPECT_EQ(timer_countdown, 0);
}

TEST_F(Timer, AnIntervalTimerOf10TicksExpiresOnThe11th) {
    IntervalTimer it{};
    itimer_start(&it, 10);
    EXPECT_EQ(itimer_expired(&it), 1) << "not installed";
    install_counting();
    itimer_start(&it, 10);
    uint32_t t = sys_ticks();
    for (uint32_t d = 1; d <= 10; ++d) {
        wait_ticks_to(t + d);
        EXPECT_EQ(itimer_expired(&it), 0) << d;
    }
    wait_ticks_to(t + 11);
    EXPECT_EQ(itimer_expired(&it), 1);
    itimer_start(&it, 10);
    EXPECT_EQ(itimer_expired(&it), 0);
    itimer_reset(&it);
    EXPECT_EQ(itimer_expired(&it), 1) << "at once";
    EXPECT_EQ(it.length, 0);
}

TEST_F(Timer, RemoveGivesBackTheStandardRateVector8AndTheMaskFoundAtInstall) {
    pc::FarPtr bios = pc::get_vector(8);
    // A mask of someone else's, to see it come back.
    pc::outb(0x21, 0x9A);
    install_counting();
    // The mask is replaced and not combined: 0x9A with 0x28 added would read 0xBA.
    EXPECT_EQ(pc::pic_imr(0), 0x28);
    pc::clear_port_log();
    EXPECT_EQ(timer_remove(), 1);
    EXPECT_EQ(pc::port_writes(0x43), 1u);
    EXPECT_EQ(pc::port_writes(0x40), 2u);
    EXPECT_EQ(pc::pit_reload(0), 65536u);
    EXPECT_EQ(pc::get_vector(8), bios);
    // Bit 0 of 0x9A is clear, so the timer interrupt stays open and the BIOS count below can go
    // on.
    EXPECT_EQ(pc::pic_imr(0), 0x9A);
    EXPECT_EQ(timer_enable_mask, 1) << "the slots are left as they are";
    EXPECT_EQ(timer_remove(), 0);
    EXPECT_EQ(pc::get_vector(8), bios);
    // The BIOS counts at 18.2 Hz again.
    uint32_t b0 = bios_ticks();
    uint64_t end = pc::now_ps() + 10 * pc::kPsPerSecond;
    while (pc::now_ps() < end) pc::idle();
    EXPECT_NEAR(double(bios_ticks() - b0), 182.0, 1.0);
}

TEST_F(Timer, TheTickCounterIsReadWhole) {
    // No timer is installed in this test, so the count moves just by the direct calls of
    // sys_tick_isr.
    sys_tick_count = 0xFFFFFFFFu;
    sys_tick_isr();
    EXPECT_EQ(sys_ticks(), 0u) << "wraps at 32 bits";
    sys_tick_isr();
    EXPECT_EQ(sys_ticks(), 1u);
}

}  // namespace
