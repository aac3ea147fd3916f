// What things cost in virtual time, written down in one place. The figures
// are chosen so that the AT-class paths hold: the real-time clock survives
// its calibration, the AdLib status test finds the chip, the clock guards
// do not trip.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint64_t kPsPerUs = 1'000'000;
inline constexpr uint64_t kPsPerMs = 1'000'000'000;
inline constexpr uint64_t kPsPerSecond = 1'000'000'000'000;

// One access to an I/O port, as on the ISA bus.
inline constexpr uint64_t kIoCostPs = 1 * kPsPerUs;

// A software interrupt into a BIOS or DOS service, its entry and return.
inline constexpr uint64_t kServiceCostPs = 2 * kPsPerUs;

// The timer's input clock: 14.31818 MHz / 12, about 1,193,182 Hz. The ratio
// is kept exact so that the n-th edge of any counter is computed, not summed.
inline constexpr uint64_t kPitOscHz = 14'318'180;  // divided by 12
inline constexpr uint64_t kPitOscDivider = 12;

// Virtual picoseconds of n input clocks of the timer, rounded down.
inline constexpr uint64_t pit_counts_to_ps(uint64_t counts) {
    return uint64_t((unsigned __int128)counts * kPitOscDivider * kPsPerSecond / kPitOscHz);
}
// Whole input clocks of the timer that fit in ps.
inline constexpr uint64_t pit_ps_to_counts(uint64_t ps) {
    return uint64_t((unsigned __int128)ps * kPitOscHz / (kPitOscDivider * kPsPerSecond));
}

// How many reads of an unchanging port in a row make a poll loop idle.
inline constexpr uint32_t kIdlePollReads = 64;

// With no event scheduled, an idle wait moves time by this much.
inline constexpr uint64_t kIdleStepPs = 1 * kPsPerMs;

// Real time: the virtual clock may run this far ahead of the host before
// the program sleeps.
inline constexpr uint64_t kPaceSlicePs = 4 * kPsPerMs;
// Real time: a program that fell further behind the host than this (the
// host was busy) catches up only this much; the rest is let go.
inline constexpr uint64_t kPaceMaxLagPs = 100 * kPsPerMs;

// The game port's one-shots: a stick position 0..255 holds its axis bit
// for 24 us plus 4.3 us a step (a 100 kOhm stick, about 1.1 ms at full
// travel); a stick that is not plugged in never lets its bit fall.
inline constexpr uint64_t kJoyBasePs = 24 * kPsPerUs;
inline constexpr uint64_t kJoyStepPs = 4'300'000;

} // namespace pc
