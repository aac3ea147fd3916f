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

// The processor. A profile gives one figure, its speed in thousands of
// instructions a second (a 4.77 MHz 8088 about 330, a 33 MHz 386 about
// 6,000); every other figure is here. Work done in bulk is charged in
// instructions at that speed, plus the bus time of what it moves: an 8088
// (class 0) reaches its cards over the 8-bit bus, the later ones over the
// 16-bit bus.
enum class Work : uint8_t {
    LoopPass,    // a pass of a counting busy loop (the delay loops)
    MulDivPass,  // a pass of a 32-bit multiply and divide (a speed test)
    MemoryByte,  // a byte copied, moved or filled in memory
    VideoByte,   // a byte written to or read from video memory
    PixelStep,   // a pixel decided on its own (a transparent byte, a line's step)
};
inline constexpr int kWorkKinds = 5;

struct WorkCost {
    uint32_t instructions_x100;  // instructions a unit, in hundredths
    uint32_t bus8_ps;            // bus time a unit on the 8-bit bus
    uint32_t bus16_ps;           // and on the 16-bit bus
};
// A 32-bit multiply and divide runs through the compiler's long arithmetic
// helpers on a 16-bit processor: about 90 instructions. A video byte waits
// for the adapter: about 1 us on the 8-bit bus, 0.35 us on the 16-bit bus
// (a word every 0.7 us). A pixel that cannot go with a string instruction
// takes a loop of its own: load, compare with the transparent colour,
// branch, store and count for a transparent byte; store, add to the error
// term, compare, branch and step for a point of a line: about 5
// instructions (the bytes it moves are charged besides, as MemoryByte or
// VideoByte).
inline constexpr WorkCost kWorkCosts[kWorkKinds] = {
    {200, 0, 0},              // LoopPass
    {9000, 0, 0},             // MulDivPass
    {50, 0, 0},               // MemoryByte: rep movsw, half an instruction a byte
    {50, 1'000'000, 350'000}, // VideoByte
    {500, 0, 0},              // PixelStep
};

// What n units of a work cost on a processor of that speed and class.
inline constexpr uint64_t work_cost_ps(Work w, uint64_t n, uint32_t kips, uint8_t cpu_class) {
    const WorkCost& c = kWorkCosts[int(w)];
    uint64_t per_x100 = kips ? uint64_t(c.instructions_x100) * (kPsPerSecond / 1000) / kips : 0;
    uint64_t bus = cpu_class == 0 ? c.bus8_ps : c.bus16_ps;
    return uint64_t((unsigned __int128)n * per_x100 / 100) + n * bus;
}

// Drives: DOS moves the bytes of a file at the drive's speed. A hard disk
// gives about 1 MB/s, a double-speed CD-ROM drive 300 KB/s.
inline constexpr uint64_t kHardDiskBytesPerSecond = 1'000'000;
inline constexpr uint64_t kCdBytesPerSecond = 300 * 1024;
inline constexpr uint64_t drive_cost_ps(uint64_t bytes, bool cd) {
    return uint64_t((unsigned __int128)bytes * kPsPerSecond /
                    (cd ? kCdBytesPerSecond : kHardDiskBytesPerSecond));
}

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
