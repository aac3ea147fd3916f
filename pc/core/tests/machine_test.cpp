// The machine as a DOS program meets it: the timer and the BIOS clock, the
// real-time clock's interrupt, the interrupt controllers' priorities, the
// keyboard path, the interrupt flag, the port bus.
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/chipset/kbc.h"
#include "pc/io/keys.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/chipset/pic.h"
#include "pc/chipset/pit.h"
#include "pc/chipset/rtc.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

namespace {

class Machine : public pc_test::MachineTest {
protected:

    // Lets at least ps picoseconds of the machine's own time go by. idle() moves the clock in
    // steps of its own, so the end may be overshot; tests that need exact figures read now_ps()
    // again afterwards.
    static void run_for(uint64_t ps) {
        uint64_t end = pc::now_ps() + ps;
        while (pc::now_ps() < end) pc::idle();
    }
};

uint32_t bios_ticks() { return pc::peekd(pc::bda(pc::kBdaTicks)); }

// Command 36h selects channel 0, low byte then high byte, mode 3. The two data bytes must follow
// in that order. A divisor of 0 counts as 65,536, which is how the tests put the standard rate
// back.
void program_timer(uint16_t divisor) {
    pc::outb(0x43, 0x36);
    pc::outb(0x40, uint8_t(divisor));
    pc::outb(0x40, uint8_t(divisor >> 8));
}

// A program's own timer handler: counts, and chains to the BIOS every n-th
// interrupt, acknowledging the others itself.
pc::FarPtr saved_int8;
uint32_t own_ticks = 0;
// Must not be 0, as own_timer divides by it; set it before the handler is installed.
uint32_t chain_every = 1;

// Each interrupt takes one of the two ways, so that it is acknowledged once. With chain_every at
// 4, ticks 1, 2 and 3 write the EOI here and tick 4 goes to the BIOS handler.
void own_timer(pc::Regs& r) {
    ++own_ticks;
    if (own_ticks % chain_every == 0)
        pc::chain(saved_int8, r);
    else
        pc::outb(0x20, 0x20);
}

struct RateCase {
    const char* label;
    uint16_t divisor;   // 0 means 65,536
    uint32_t chain_every;
    // How many times faster than standard the timer runs: 65,536 / 0x4000 = 4.
    uint32_t own_per_bios;
};

TEST_F(Machine, OwnTimerHandlerKeepsTheBiosClockAt18Hz) {
    const RateCase cases[] = {
        {"standard rate, every interrupt chained", 0, 1, 1},
        {"divisor 8000h, every second chained", 0x8000, 2, 2},
        {"divisor 4000h, every fourth chained", 0x4000, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        saved_int8 = pc::get_vector(0x08);
        own_ticks = 0;
        chain_every = c.chain_every;
        // Vector and divisor change together with interrupts off, so no tick arrives at the new
        // handler at the old rate.
        pc::cli();
        pc::set_vector(0x08, pc::make_stub(own_timer));
        program_timer(c.divisor);
        pc::sti();
        uint32_t t0 = bios_ticks();
        run_for(10 * pc::kPsPerSecond);
        uint32_t bios = bios_ticks() - t0;
        // 18.2065 Hz over 10 s: 182, give or take the one in progress.
        EXPECT_GE(bios, 181u);
        EXPECT_LE(bios, 183u);
        // The run may end inside a group of interrupts not yet chained, so the count may be off by
        // one group.
        EXPECT_NEAR(double(own_ticks), double(bios) * c.own_per_bios, c.own_per_bios);
        // The old vector must be back before the next case saves it. Otherwise saved_int8 would
        // name own_timer's own stub and the handler would chain to itself.
        pc::cli();
        pc::set_vector(0x08, saved_int8);
        program_timer(0);
        pc::sti();
    }
}

TEST_F(Machine, AnHourAtTheStandardRateGivesExactlyTheImpliedTickCount) {
    uint32_t t0 = bios_ticks();
    uint64_t start = pc::now_ps();
    uint64_t hour = 3600 * pc::kPsPerSecond;
    run_for(hour);
    // Edges up to start + 1 h, at 65,536 input clocks each, counted exactly.
    uint64_t counts = pc::pit_ps_to_counts(pc::now_ps());
    uint64_t before = pc::pit_ps_to_counts(start);
    // Each position is divided before subtracting, which counts the multiples of 65,536 crossed.
    // From 65,000 to 131,500 two are crossed (2 - 0), though the difference of 66,500 divided once
    // would give 1.
    uint64_t expected = counts / 65536 - before / 65536;
    EXPECT_EQ(uint64_t(bios_ticks() - t0), expected);
    // 14,318,180 / 12 / 65,536 Hz for an hour: 65,543.4 ticks.
    EXPECT_GE(expected, 65543u);
    EXPECT_LE(expected, 65544u);
}

TEST_F(Machine, TickCountWrapsAtMidnightWithTheFlag) {
    // Two ticks short of the day's end: the first tick gives the last count of the day, the second
    // wraps to 0 and sets the flag, and a third and fourth leave 1 or 2, hence the bound of 3
    // below.
    pc::poked(pc::bda(pc::kBdaTicks), pc::kTicksPerDay - 2);
    pc::pokeb(pc::bda(pc::kBdaMidnight), 0);
    run_for(200 * pc::kPsPerMs);  // three or four ticks
    EXPECT_LT(bios_ticks(), 3u);
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaMidnight)), 1);
    pc::Regs r;
    r.ah = 0x00;
    // Function 00h returns the midnight flag in AL and clears it, so one caller alone gets to see
    // a given midnight.
    pc::int86(0x1A, r);
    EXPECT_EQ(r.al, 1);
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaMidnight)), 0);
}

// The real-time clock's periodic interrupt, counted by a handler that
// chains to the BIOS (which acknowledges the chip).
pc::FarPtr saved_int70;
uint32_t rtc_ints = 0;
void own_rtc(pc::Regs& r) {
    ++rtc_ints;
    pc::chain(saved_int70, r);
}

// Another that never acknowledges the chip.
void rtc_without_ack(pc::Regs&) {
    ++rtc_ints;
    // IRQ 8 comes through the second controller and the cascade on the first, so both need an EOI.
    // Register C stays unread, and that is what holds back the next interrupt.
    pc::outb(0xA0, 0x20);
    pc::outb(0x20, 0x20);
}

// Port 70h selects the register that port 71h then reads or writes, so the pair of accesses
// belongs together.
uint8_t cmos(uint8_t i) {
    pc::outb(0x70, i);
    return pc::inb(0x71);
}
void cmos_set(uint8_t i, uint8_t v) {
    pc::outb(0x70, i);
    pc::outb(0x71, v);
}

// The old vector is saved before the new one goes in, because own_rtc chains to it. Both handlers
// share rtc_ints, which starts again at 0 here.
void start_rtc(pc::Handler h) {
    rtc_ints = 0;
    saved_int70 = pc::get_vector(0x70);
    pc::cli();
    pc::set_vector(0x70, pc::make_stub(h));
    // Two masks must open: bit 2 of the first controller is the cascade, bit 0 of the second is
    // IRQ 8 itself.
    pc::outb(0x21, uint8_t(pc::inb(0x21) & ~0x04));
    pc::outb(0xA1, uint8_t(pc::inb(0xA1) & ~0x01));
    // The low four bits choose the periodic rate: 6 gives 32,768 >> 5 = 1,024 interrupts a second.
    cmos_set(0x0A, 0x26);
    // Bit 6 of register B turns the periodic interrupt on; the other bits are written back as
    // read.
    cmos_set(0x0B, uint8_t(cmos(0x0B) | 0x40));
    pc::sti();
}

TEST_F(Machine, RtcInterruptArrives1024TimesASecondUntilBit6IsCleared) {
    start_rtc(own_rtc);
    run_for(pc::kPsPerSecond);
    EXPECT_NEAR(double(rtc_ints), 1024.0, 1.0);
    cmos_set(0x0B, uint8_t(cmos(0x0B) & ~0x40));
    uint32_t at_stop = rtc_ints;
    run_for(pc::kPsPerSecond);
    EXPECT_EQ(rtc_ints, at_stop);
    pc::set_vector(0x70, saved_int70);
}

TEST_F(Machine, RtcInterruptNotAcknowledgedThroughRegisterCArrivesOnce) {
    start_rtc(rtc_without_ack);
    run_for(100 * pc::kPsPerMs);
    EXPECT_EQ(rtc_ints, 1u);
    (void)cmos(0x0C);  // the acknowledgement lets the next one through
    // Ten milliseconds hold about ten periods, yet one more interrupt arrives, since the second is
    // not acknowledged either.
    run_for(10 * pc::kPsPerMs);
    EXPECT_EQ(rtc_ints, 2u);
}

TEST_F(Machine, RtcRegistersShowTheTimeAndTheUpdateFlag) {
    // Boot time 10:00:00 on 1 June 1995, in BCD.
    EXPECT_EQ(cmos(0x04), 0x10);
    EXPECT_EQ(cmos(0x09), 0x95);
    EXPECT_EQ(cmos(0x08), 0x06);
    EXPECT_EQ(cmos(0x07), 0x01);
    EXPECT_EQ(cmos(0x0D) & 0x80, 0x80);
    // Update in progress shows within about 2 ms after each second.
    int seen_uip = 0, seen_clear = 0;
    // Polls register A until bit 7 has been seen both set and clear; the limit ends the loop if
    // one state never shows.
    for (int i = 0; i < 1100000 && !(seen_uip && seen_clear); ++i) {
        uint8_t a = cmos(0x0A);
        (a & 0x80 ? seen_uip : seen_clear) = 1;
    }
    EXPECT_TRUE(seen_uip);
    EXPECT_TRUE(seen_clear);
    // From 10:00:00, the polling and 65 seconds more end inside 10:01, well clear of either
    // minute's edge.
    run_for(65 * pc::kPsPerSecond);
    EXPECT_EQ(cmos(0x02), 0x01);  // a minute later
}

// Priorities: a handler that does not acknowledge blocks its own level and
// every lower one; a higher one still comes through.
uint32_t kbd_ints = 0, timer_ints = 0;
void timer_no_eoi(pc::Regs&) { ++timer_ints; }
void kbd_counting(pc::Regs&) {
    ++kbd_ints;
    (void)pc::inb(0x60);
    pc::outb(0x20, 0x20);
}

TEST_F(Machine, HandlerWithoutEoiBlocksEqualAndLowerPriorities) {
    timer_ints = kbd_ints = 0;
    pc::FarPtr old8 = pc::get_vector(0x08), old9 = pc::get_vector(0x09);
    pc::cli();
    pc::set_vector(0x08, pc::make_stub(timer_no_eoi));
    pc::set_vector(0x09, pc::make_stub(kbd_counting));
    pc::sti();
    // Three or four timer edges fall in this time, but the first leaves IRQ 0 in service and the
    // rest are held back.
    run_for(200 * pc::kPsPerMs);
    EXPECT_EQ(timer_ints, 1u) << "IRQ 0 in service blocks IRQ 0";
    const uint8_t a[] = {0x1E, 0x9E};
    ASSERT_TRUE(pc::kbc_send(a, 2));
    run_for(20 * pc::kPsPerMs);
    EXPECT_EQ(kbd_ints, 0u) << "IRQ 0 in service blocks IRQ 1";
    EXPECT_EQ(pc::pic_isr(0) & 0x01, 0x01);
    // The BIOS takes the timer again, and the missing EOI is given: the
    // keys waiting behind it come through.
    pc::cli();
    pc::set_vector(0x08, old8);
    // A plain EOI clears the highest level in service, here IRQ 0. With interrupts still off,
    // nothing is delivered until the sti below.
    pc::outb(0x20, 0x20);
    pc::sti();
    run_for(20 * pc::kPsPerMs);
    // The make and the break byte each raise an interrupt of their own.
    EXPECT_EQ(kbd_ints, 2u);
    pc::set_vector(0x09, old9);
}

uint32_t irq1_seen_during_irq1 = 0;
bool in_kbd = false;
// Stays in service on purpose: it enables interrupts without an EOI and then waits 200 ms inside
// the handler. The timer may nest here, while a second IRQ 1 would find in_kbd set and be counted
// as an error.
void kbd_sti_no_eoi(pc::Regs&) {
    if (in_kbd) ++irq1_seen_during_irq1;
    in_kbd = true;
    ++kbd_ints;
    (void)pc::inb(0x60);
    pc::sti();
    // With interrupts on, the timer (higher priority) still comes through.
    uint32_t t = timer_ints;
    uint64_t end = pc::now_ps() + 200 * pc::kPsPerMs;
    while (pc::now_ps() < end) pc::idle();
    EXPECT_GT(timer_ints, t);
    in_kbd = false;
}
void timer_counting(pc::Regs&) {
    ++timer_ints;
    pc::outb(0x20, 0x20);
}

TEST_F(Machine, HigherPriorityInterruptsNestInsideAHandlerThatEnables) {
    timer_ints = kbd_ints = irq1_seen_during_irq1 = 0;
    pc::FarPtr old8 = pc::get_vector(0x08), old9 = pc::get_vector(0x09);
    pc::cli();
    pc::set_vector(0x08, pc::make_stub(timer_counting));
    pc::set_vector(0x09, pc::make_stub(kbd_sti_no_eoi));
    pc::sti();
    // Four bytes are queued, though the first alone reaches the handler.
    const uint8_t keys[] = {0x1E, 0x9E, 0x30, 0xB0};
    ASSERT_TRUE(pc::kbc_send(keys, 4));
    run_for(500 * pc::kPsPerMs);
    EXPECT_EQ(kbd_ints, 1u) << "IRQ 1 in service, never acknowledged";
    EXPECT_EQ(irq1_seen_during_irq1, 0u);
    pc::cli();
    pc::set_vector(0x08, old8);
    pc::set_vector(0x09, old9);
    // Gives the EOI the handler left out. The BIOS vectors are back by then, so bytes still
    // waiting go to the BIOS once interrupts are on.
    pc::outb(0x20, 0x20);
    pc::sti();
}

TEST_F(Machine, CliDefersDeliveryAndStiDelivers) {
    timer_ints = 0;
    pc::FarPtr old8 = pc::get_vector(0x08);
    pc::set_vector(0x08, pc::make_stub(timer_counting));
    pc::cli();
    // However many edges pass, the controller keeps a single request bit for the line; that is why
    // one interrupt follows and not two.
    run_for(100 * pc::kPsPerMs);
    EXPECT_EQ(timer_ints, 0u);
    EXPECT_EQ(pc::pic_irr(0) & 0x01, 0x01) << "the request waits in the controller";
    pc::sti();
    // No time passes between sti and this check, so delivery has to happen inside the sti call.
    // The same holds for restore_interrupts below, which turns interrupts on again because was is
    // true.
    EXPECT_EQ(timer_ints, 1u) << "delivered at once, and only once for an edge";
    bool was = pc::save_interrupts();
    pc::cli();
    run_for(100 * pc::kPsPerMs);
    EXPECT_EQ(timer_ints, 1u);
    pc::restore_interrupts(was);
    EXPECT_EQ(timer_ints, 2u);
    pc::set_vector(0x08, old8);
}

TEST_F(Machine, MaskedLinesWaitUntilUnmasked) {
    timer_ints = 0;
    pc::FarPtr old8 = pc::get_vector(0x08);
    pc::set_vector(0x08, pc::make_stub(timer_counting));
    // Masking bit 0 stops delivery but not the request: an edge is remembered, and the outb that
    // clears the mask delivers it before returning.
    pc::outb(0x21, uint8_t(pc::inb(0x21) | 0x01));
    run_for(200 * pc::kPsPerMs);
    EXPECT_EQ(timer_ints, 0u);
    pc::outb(0x21, uint8_t(pc::inb(0x21) & ~0x01));
    EXPECT_EQ(timer_ints, 1u);
    pc::set_vector(0x08, old8);
}

// The keyboard path: a program's own int 9 handler keeps a key-down table
// and chains to the BIOS, which fills its buffer.
pc::FarPtr saved_int9;
uint8_t keydown[128];
void own_keyboard(pc::Regs& r) {
    uint8_t code = pc::inb(0x60);
    // Codes from E0h up, the prefixes among them, are not entered. 1Eh sets entry 1Eh; 9Eh has bit
    // 7 set and clears the same entry, as 9Eh & 7Fh = 1Eh.
    if (code < 0xE0) keydown[code & 0x7F] = (code & 0x80) ? 0 : 1;
    pc::chain(saved_int9, r);
}

// Queues a key's make bytes and then its break bytes without letting time pass; the caller runs
// the machine afterwards. A failed ASSERT leaves this helper but not the calling test.
void press(const char* name) {
    pc::KeyCode k{};
    ASSERT_TRUE(pc::key_by_name(name, &k)) << name;
    uint8_t b[6];
    size_t n = pc::key_bytes(k, true, b);
    ASSERT_TRUE(pc::kbc_send(b, n));
    n = pc::key_bytes(k, false, b);
    ASSERT_TRUE(pc::kbc_send(b, n));
}

TEST_F(Machine, ScanCodeReachesTheProgramsHandlerAndAfterChainingTheBiosBuffer) {
    memset(keydown, 0, sizeof keydown);
    saved_int9 = pc::get_vector(0x09);
    pc::set_vector(0x09, pc::make_stub(own_keyboard));
    const uint8_t down[] = {0x1E};
    ASSERT_TRUE(pc::kbc_send(down, 1));
    run_for(5 * pc::kPsPerMs);
    EXPECT_EQ(keydown[0x1E], 1);
    const uint8_t up[] = {0x9E};
    ASSERT_TRUE(pc::kbc_send(up, 1));
    run_for(5 * pc::kPsPerMs);
    EXPECT_EQ(keydown[0x1E], 0);
    pc::Regs r;
    // Function 01h looks at the next key without taking it, the zero flag being clear when there
    // is one. Function 00h takes it, so the second look finds the buffer empty.
    r.ah = 0x01;
    pc::int86(0x16, r);
    ASSERT_FALSE(r.zf());
    EXPECT_EQ(r.ax, 0x1E61);  // 'a'
    r.ah = 0x00;
    pc::int86(0x16, r);
    EXPECT_EQ(r.ax, 0x1E61);
    r.ah = 0x01;
    pc::int86(0x16, r);
    EXPECT_TRUE(r.zf());
    pc::set_vector(0x09, saved_int9);
}

// The two results differ where the enhanced keyboard added a key: grey Up gives 48E0h through
// function 10h, and 4800h through 00h, which hides the E0h mark.
struct KeyCase {
    const char* label;
    std::vector<const char*> held;  // pressed and held before the key
    const char* key;
    uint16_t ah00;                  // what int 16h function 00h gives
    uint16_t ah10;                  // and function 10h
};

TEST_F(Machine, BiosKeyboardTranslatesKeysWithShiftStates) {
    const KeyCase cases[] = {
        {"letter", {}, "Q", 0x1071, 0x1071},
        {"shifted letter", {"LShift"}, "Q", 0x1051, 0x1051},
        {"control letter", {"Ctrl"}, "C", 0x2E03, 0x2E03},
        {"alt letter", {"Alt"}, "X", 0x2D00, 0x2D00},
        {"digit", {}, "7", 0x0837, 0x0837},
        {"shifted digit", {"RShift"}, "2", 0x0340, 0x0340},
        {"enter", {}, "Enter", 0x1C0D, 0x1C0D},
        {"escape", {}, "Esc", 0x011B, 0x011B},
        {"function key", {}, "F1", 0x3B00, 0x3B00},
        {"shifted function key", {"LShift"}, "F10", 0x5D00, 0x5D00},
        {"grey arrow", {}, "Up", 0x4800, 0x48E0},
        {"keypad arrow", {}, "KP8", 0x4800, 0x4800},
        {"grey enter", {}, "KPEnter", 0x1C0D, 0xE00D},
        {"grey slash", {}, "KPSlash", 0x352F, 0xE02F},
    };
    for (const auto& c : cases) {
        // Reading takes the key out of the buffer, so each function needs a press of its own.
        for (int fn : {0x00, 0x10}) {
            SCOPED_TRACE(std::string(c.label) + (fn ? " (10h)" : " (00h)"));
            pc::KeyCode k{};
            uint8_t b[6];
            for (const char* h : c.held) {
                ASSERT_TRUE(pc::key_by_name(h, &k));
                // b is passed as an address, and key_bytes has filled it before kbc_send starts,
                // whichever argument is evaluated first.
                ASSERT_TRUE(pc::kbc_send(b, pc::key_bytes(k, true, b)));
            }
            press(c.key);
            for (const char* h : c.held) {
                ASSERT_TRUE(pc::key_by_name(h, &k));
                ASSERT_TRUE(pc::kbc_send(b, pc::key_bytes(k, false, b)));
            }
            run_for(30 * pc::kPsPerMs);
            pc::Regs r;
            r.ah = uint8_t(fn);
            pc::int86(0x16, r);
            EXPECT_EQ(r.ax, fn ? c.ah10 : c.ah00);
            // One read must empty the buffer: the shift keys and the break codes may leave no
            // entry.
            EXPECT_EQ(pc::bios_key_count(), 0u);
            EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaShift)) & 0x0F, 0) << "shift keys released";
        }
    }
}

TEST_F(Machine, CapsLockTogglesOnItsMakeCode) {
    press("CapsLock");
    press("A");
    run_for(20 * pc::kPsPerMs);
    // Bit 6 is the Caps Lock state. The break code must not toggle it again, or the A that follows
    // would come out small.
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaShift)) & 0x40, 0x40);
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
    EXPECT_EQ(r.ax, 0x1E41);
}

uint32_t print_screens = 0;
// Starts with all bits set, so the check of bit 1 also fails if the handler never ran.
uint8_t isr_at_print_screen = 0xFF;
void own_print_screen(pc::Regs&) {
    ++print_screens;
    isr_at_print_screen = pc::pic_isr(0);
}
uint32_t breaks = 0;
void own_break(pc::Regs&) { ++breaks; }

TEST_F(Machine, PrintScreenReachesInterrupt5AfterTheEoi) {
    pc::set_vector(0x05, pc::make_stub(own_print_screen));
    press("PrintScreen");
    run_for(30 * pc::kPsPerMs);
    EXPECT_EQ(print_screens, 1u);
    EXPECT_EQ(isr_at_print_screen & 0x02, 0) << "IRQ 1 no longer in service";
    EXPECT_EQ(pc::bios_key_count(), 0u);
}

TEST_F(Machine, CtrlBreakReachesInterrupt1B) {
    pc::set_vector(0x1B, pc::make_stub(own_break));
    pc::KeyCode ctrl{};
    ASSERT_TRUE(pc::key_by_name("Ctrl", &ctrl));
    uint8_t b[6];
    ASSERT_TRUE(pc::kbc_send(b, pc::key_bytes(ctrl, true, b)));
    // E0h 46h is the make code of Ctrl-Break and E0h C6h its break code; Ctrl is held around both.
    const uint8_t brk[] = {0xE0, 0x46, 0xE0, 0xC6};
    ASSERT_TRUE(pc::kbc_send(brk, 4));
    ASSERT_TRUE(pc::kbc_send(b, pc::key_bytes(ctrl, false, b)));
    run_for(30 * pc::kPsPerMs);
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaBreak)) & 0x80, 0x80);
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
    // Ctrl-Break also leaves a word of 0000h in the key buffer, which function 00h returns like a
    // key.
    EXPECT_EQ(r.ax, 0x0000);
}

TEST_F(Machine, UnansweredPortReadsFFAndIsLogged) {
    pc::clear_port_log();
    EXPECT_EQ(pc::inb(0x2A5), 0xFF);
    pc::outb(0x2A7, 0x12);
    EXPECT_EQ(pc::inb(0x21), 0xB8) << "an answered port is not in the list";
    auto un = pc::unanswered_ports();
    ASSERT_EQ(un.size(), 2u);
    EXPECT_EQ(un[0], 0x2A5);
    EXPECT_EQ(un[1], 0x2A7);
    EXPECT_EQ(pc::port_reads(0x2A5), 1u);
    EXPECT_EQ(pc::port_writes(0x2A7), 1u);
}

// Only the watched ports are logged, each write with the time it landed
// at (before its own I/O cost), in order; the log empties on request.
TEST_F(Machine, WritesToWatchedPortsAreLoggedWithTheirTime) {
    pc::clear_port_log();
    pc::watch_port_writes(0x3C8);
    pc::watch_port_writes(0x3C9);
    const uint64_t t0 = pc::now_ps();
    pc::outb(0x3C8, 7);
    pc::outb(0x3D4, 0x0C);  // not watched
    pc::outb(0x3C9, 63);
    // Ends the watch on this port; the entry already logged stays, and the write that follows is
    // not added.
    pc::watch_port_writes(0x3C9, false);
    pc::outb(0x3C9, 1);
    const auto& log = pc::port_write_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].port, 0x3C8);
    EXPECT_EQ(log[0].value, 7);
    EXPECT_EQ(log[0].time_ps, t0);
    EXPECT_EQ(log[1].port, 0x3C9);
    EXPECT_EQ(log[1].value, 63);
    // Two writes come before this one, to 3C8h and to the unwatched 3D4h. Both cost their I/O
    // time, logged or not.
    EXPECT_EQ(log[1].time_ps, t0 + 2 * pc::kIoCostPs);
    pc::clear_port_write_log();
    EXPECT_TRUE(pc::port_write_log().empty());
    pc::outb(0x3C8, 1);
    EXPECT_EQ(pc::port_write_log().size(), 1u) << "clearing keeps the watched ports";
    pc::watch_port_writes(0x3C8, false);
}

TEST_F(Machine, PortAccessCostsItsIoTime) {
    uint64_t t = pc::now_ps();
    for (int i = 0; i < 1000; ++i) (void)pc::inb(0x2A5);
    EXPECT_EQ(pc::now_ps() - t, 1000 * pc::kIoCostPs) << "a port nobody answers is never idle";
}

TEST_F(Machine, PollingAnUnchangingPortIsIdle) {
    // Waiting on the keyboard status for a key that comes 2 s later costs a
    // few reads per scheduled event, not the two million reads of 2 s at the
    // I/O cost.
    uint64_t t = pc::now_ps();
    uint32_t reads = 0;
    const uint8_t a[] = {0x1E};
    uint64_t key_at = t + 2 * pc::kPsPerSecond;
    bool sent = false;
    pc::cli();  // nobody takes the byte but us
    while (!(pc::inb(0x64) & 1)) {
        ++reads;
        // The polling itself has to carry the clock to the 2 s mark: the key is sent once, when
        // the time read here has reached it.
        if (!sent && pc::now_ps() >= key_at) {
            ASSERT_TRUE(pc::kbc_send(a, 1));
            sent = true;
        }
        ASSERT_LT(reads, 2000000u);
    }
    EXPECT_LT(reads, 100000u);
    EXPECT_EQ(pc::inb(0x60), 0x1E);
    pc::sti();
}

TEST_F(Machine, TimerCountsCanBeLatchedAndRead) {
    program_timer(1000);
    pc::advance(100 * pc::kPsPerUs);
    // Latches channel 0, so the low and high bytes read next belong to one moment while the
    // counter runs on. After 100 us about 119 input clocks have passed, so some 239 counts are
    // gone from 1,000, leaving about 761.
    pc::outb(0x43, 0x00);
    uint16_t c = uint16_t(pc::inb(0x40) | (pc::inb(0x40) << 8));
    // Mode 3 counts down by two: about 2 x 120 counts gone after 100 us.
    EXPECT_LT(c, 1000);
    EXPECT_GT(c, 700);
    EXPECT_EQ(pc::pit_reload(0), 1000u);
    program_timer(0);
}

TEST_F(Machine, SpeakerGateAndChannel2AreLogged) {
    // A running total, so the test compares against its value at the start.
    uint64_t before = pc::pit_state().speaker_events;
    // B6h selects channel 2, low byte then high byte, mode 3. The divisor is 1,193, sent as A9h
    // and 04h.
    pc::outb(0x43, 0xB6);
    uint16_t div = uint16_t(1193181 / 1000);
    pc::outb(0x42, uint8_t(div));
    pc::outb(0x42, uint8_t(div >> 8));
    // Bit 0 is the gate of channel 2 and bit 1 lets its output through to the speaker; both are
    // needed for a tone.
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 0x03));
    pc::advance(50 * pc::kPsPerMs);
    pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03));
    const auto& s = pc::pit_state();
    ASSERT_GE(s.speaker_events - before, 3u);
    // The log is a ring indexed by the event total modulo its size: the newest entry is the
    // switch-off, the one before it the switch-on.
    const auto& on = s.speaker_log[(s.speaker_events - 2) % pc::kSpeakerLogSize];
    const auto& off = s.speaker_log[(s.speaker_events - 1) % pc::kSpeakerLogSize];
    EXPECT_EQ(on.port61, 0x03);
    EXPECT_EQ(on.reload2, div);
    EXPECT_EQ(on.mode2, 3);
    EXPECT_EQ(off.port61, 0x00);
    // In picoseconds: 50 ms is 50e9, and 1e7 allows 10 us for the port accesses in between.
    EXPECT_NEAR(double(off.at_ps - on.at_ps), 50e9, 1e7);
}

TEST_F(Machine, SpendAdvancesAtTheProfilesSpeed) {
    uint64_t t = pc::now_ps();
    pc::spend(1000);
    EXPECT_EQ(pc::now_ps() - t, pc::work_ps(pc::Work::LoopPass, 1000));
    boot("slow");
    t = pc::now_ps();
    pc::spend(1000);
    // By their speeds the 386 is about 18 times as fast (6,000 / 330), so ten times its cost is a
    // wide lower bound.
    EXPECT_GT(pc::now_ps() - t, 10 * 1000 * pc::profile_work_ps(*pc::find_profile("at386"), pc::Work::LoopPass, 1));
}

// The processor-class test through the flags: each profile answers as its
// processor does.
TEST_F(Machine, TheFlagsTestAnswersAsTheProfilesProcessor) {
    struct Case {
        const char* profile;
        // What is read back after writing 0, 7000h and FFFFh. On all of them bit 1 reads as one
        // and bits 3 and 5 as zero, which turns FFh into D7h in the low byte.
        uint16_t after_0, after_7000, after_ffff;
    } cases[] = {
        {"slow", 0xF002, 0xF002, 0xFFD7},   // an 8088: bits 12-15 stuck at one
        {"tandy", 0xF002, 0xF002, 0xFFD7},
        {"at286", 0x0002, 0x0002, 0x0FD7},  // a 286: stuck at zero
        {"at386", 0x0002, 0x7002, 0x7FD7},  // a 386: 12-14 as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        boot(c.profile);
        EXPECT_EQ(pc::flags_written(0x0000), c.after_0);
        EXPECT_EQ(pc::flags_written(0x7000), c.after_7000);
        EXPECT_EQ(pc::flags_written(0xFFFF), c.after_ffff);
        // Takes the expected class from the name: "at286" gives 2, "at386" gives 3, and a name not
        // starting with a gives 0.
        EXPECT_EQ(pc::profile().cpu_class, c.profile[0] == 'a' ? (c.profile[2] == '2' ? 2 : 3) : 0);
    }
}

// Work charged in bulk takes the time it takes on the profile's processor
// and bus: a screen of 64,000 video bytes, a delay loop, a speed test, a
// screen of pixels decided one by one.
TEST_F(Machine, ChargedWorkTakesTheProfilesTime) {
    struct Case {
        const char* profile;
        pc::Work work;
        uint64_t units;
        // The loop figures work out at two instructions a pass: 50,000 passes are 100,000
        // instructions, 16.7 ms at 6,000 thousand a second and 303 ms at 330 thousand. The sums
        // for video bytes add a second part.
        double ms;
    } cases[] = {
        {"at386", pc::Work::VideoByte, 64000, 22.4 + 5.3},
        {"slow", pc::Work::VideoByte, 64000, 64.0 + 97.0},
        {"at386", pc::Work::LoopPass, 50000, 16.7},
        {"at286", pc::Work::LoopPass, 50000, 66.7},
        {"slow", pc::Work::LoopPass, 50000, 303.0},
        {"at386", pc::Work::MulDivPass, 5000, 75.0},
        {"slow", pc::Work::MulDivPass, 5000, 1363.6},
        {"at386", pc::Work::MemoryByte, 65536, 5.5},
        {"at386", pc::Work::PixelStep, 64000, 53.3},
        {"slow", pc::Work::PixelStep, 64000, 969.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(int(c.work)));
        boot(c.profile);
        uint64_t t = pc::now_ps();
        pc::charge(c.work, c.units);
        // The table is rounded, hence one per cent of tolerance; the next check is exact.
        EXPECT_NEAR(double(pc::now_ps() - t) / 1e9, c.ms, c.ms / 100);
        EXPECT_EQ(pc::now_ps() - t, pc::work_ps(c.work, c.units));
    }
    // The timer keeps running meanwhile: a second of work sees 18 ticks.
    boot("at386");
    uint32_t ticks = pc::peekd(pc::bda(pc::kBdaTicks));
    // Three million passes of two instructions last one second on the 386: 18.2 ticks, of which 18
    // are complete.
    pc::charge(pc::Work::LoopPass, 3'000'000);
    EXPECT_EQ(pc::peekd(pc::bda(pc::kBdaTicks)) - ticks, 18u);
}

TEST_F(Machine, BiosDataAreaAndRomAsProgramsReadThem) {
    EXPECT_EQ(pc::peekb(0xFFFFE), 0xFC);
    EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaLpt1)), 0x378);
    EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaMemoryKb)), 640);
    pc::Regs r;
    pc::int86(0x12, r);
    EXPECT_EQ(r.ax, 640);
    // The ROM is ours and the same on every boot.
    uint16_t sum = 0;
    // Adds up 5,000 bytes (1388h) modulo 65,536; the same sum after another boot stands for the
    // same contents.
    for (uint32_t a = 0xF0000; a < 0xF1388; ++a) sum = uint16_t(sum + pc::peekb(a));
    boot("at386");
    uint16_t again = 0;
    for (uint32_t a = 0xF0000; a < 0xF1388; ++a) again = uint16_t(again + pc::peekb(a));
    EXPECT_EQ(sum, again);
    // The mouse vector names the driver where the profile has one and is
    // empty without; the clock's is set with an RTC and empty without.
    EXPECT_FALSE(pc::get_vector(0x33).is_null());
    EXPECT_FALSE(pc::get_vector(0x70).is_null());
    boot("nomouse");
    EXPECT_TRUE(pc::get_vector(0x33).is_null());
    boot("slow");
    EXPECT_TRUE(pc::get_vector(0x70).is_null());
    EXPECT_EQ(pc::peekb(0xFFFFE), 0xFE);
}

TEST_F(Machine, StubsAreNotIretAndTheSameHandlerGetsTheSameStub) {
    pc::FarPtr a = pc::make_stub(timer_counting);
    pc::FarPtr b = pc::make_stub(timer_counting);
    pc::FarPtr c = pc::make_stub(kbd_counting);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    // CFh is the IRET opcode. Programs look at the byte a vector points to and take an IRET for an
    // empty vector, so a stub must begin with something else.
    EXPECT_NE(pc::peekb(a), 0xCF);
    EXPECT_NE(pc::peekb(pc::get_vector(0x08)), 0xCF);
    EXPECT_EQ(pc::peekb(pc::kIretPtr), 0xCF);
}

// A direct write into the vector table is what the next interrupt uses.
uint32_t direct_hits = 0;
void direct_handler(pc::Regs& r) {
    ++direct_hits;
    r.ax = 0x1234;
}

TEST_F(Machine, DirectWritesIntoTheVectorTableTakeEffect) {
    pc::FarPtr s = pc::make_stub(direct_handler);
    uint8_t* table = pc::mem_at(0u);
    // Each vector is four bytes, offset first and then segment, low bytes first; vector 60h lies
    // at 60h * 4 = 180h.
    table[0x60 * 4 + 0] = uint8_t(s.off);
    table[0x60 * 4 + 1] = uint8_t(s.off >> 8);
    table[0x60 * 4 + 2] = uint8_t(s.seg);
    table[0x60 * 4 + 3] = uint8_t(s.seg >> 8);
    pc::Regs r;
    pc::int86(0x60, r);
    EXPECT_EQ(direct_hits, 1u);
    EXPECT_EQ(r.ax, 0x1234);
    // A vector at an IRET does nothing.
    pc::set_vector(0x61, pc::kIretPtr);
    pc::Regs q;
    q.ax = 7;
    pc::int86(0x61, q);
    EXPECT_EQ(q.ax, 7);
}

TEST_F(Machine, InterruptFlagIsOffInsideAHandlerAndRestoredAfter) {
    // Static, because a lambda that is to become a Handler cannot capture. It starts as true, and
    // far_inside as false, so a handler that never ran fails its check.
    static bool inside = true;
    pc::set_vector(0x60, pc::make_stub([](pc::Regs&) { inside = pc::interrupts_enabled(); }));
    pc::Regs r;
    pc::int86(0x60, r);
    EXPECT_FALSE(inside);
    EXPECT_TRUE(pc::interrupts_enabled());
    static bool far_inside = false;
    pc::FarPtr e = pc::make_stub([](pc::Regs&) { far_inside = pc::interrupts_enabled(); });
    pc::call_far(e, r);
    EXPECT_TRUE(far_inside) << "a far call leaves the flag alone";
}

// Runs without the fixture, since this boot is meant to fail and leaves no machine to shut down.
TEST(MachineBoot, UnknownProfileIsAnErrorListingTheKnownOnes) {
    pc::BootOptions o;
    o.profile = "amiga";
    o.watchdog_ms = 0;
    std::string error;
    EXPECT_FALSE(pc::boot(o, &error));
    EXPECT_NE(error.find("amiga"), std::string::npos);
    for (const char* known : {"at386", "ega", "cga", "hercules", "tandy", "nomouse", "slow"})
        EXPECT_NE(error.find(known), std::string::npos) << known;
}

} // namespace
