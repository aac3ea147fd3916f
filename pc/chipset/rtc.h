// The MC146818 real-time clock and CMOS RAM (ports 70h and 71h, IRQ 8).
// The time of day follows the virtual clock from the boot date; registers
// A to D behave as the chip's: update in progress around each second,
// the periodic interrupt at the rate of register A while bit 6 of register
// B is set, and register C's flags cleared by reading it. An interrupt not
// acknowledged through register C keeps the line up, so no further one
// arrives: the BIOS handler of IRQ 8 must read it.
#pragma once
#include <cstdint>

namespace pc {

struct RtcState {
    uint8_t ram[128];       // registers 0 to 7Fh; time registers kept in ram too
    uint8_t index;
    uint8_t flags_c;        // IRQF, PF, AF, UF latched since the last read of C
    uint8_t reserved[6];
    int64_t base_seconds;   // calendar seconds at virtual time 0
    uint64_t last_c_read_ps;
    uint64_t periodic_edges;  // edges seen, for tests
};

struct CalendarTime {
    int year, month, day, hour, minute, second, weekday;  // weekday 1 = Sunday
};

// Seconds since 1 January 1980, 00:00:00, and back.
int64_t calendar_to_seconds(const CalendarTime& t);
CalendarTime seconds_to_calendar(int64_t s);

// The clock's own time now.
CalendarTime rtc_now();
uint64_t rtc_periodic_edges();
// Sets the clock (the DOS and BIOS set-time services come through here).
void rtc_set(const CalendarTime& t);

namespace rtc_internal {
void bind(RtcState* state);
void boot(const CalendarTime& start, uint32_t base_kb, uint32_t ext_kb);
void register_ports();
void resume();
void reset_process_state();
}

} // namespace pc
