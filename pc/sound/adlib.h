// The AdLib card: an OPL2 FM chip at 388h (register index on write, status
// on read) and 389h (register data). The two timers count in virtual time
// and set their status bits without an interrupt line, as the card has
// none wired: timer 1 overflows every (256 - register 2) x 80 us, timer 2
// every (256 - register 3) x 320 us. Status reads cost their I/O time and
// are never shortened by the idle treatment of polled ports, since the
// drivers time their register delays by counting them.
#pragma once
#include "pc/sound/opl_synth.h"

#include <cstdint>

namespace pc {

inline constexpr uint16_t kAdlibPort = 0x388;

struct AdlibState {
    OplState opl;
    uint64_t t1_next_ps, t2_next_ps;  // the next overflow of a running timer
    uint64_t fm_samples;              // chip samples made since boot
    int32_t fm_last;                  // the newest of them
    uint8_t index;                    // the register selected at 388h
    uint8_t flags;                    // status bits 7 (either timer), 6, 5
    uint8_t reserved[2];
};

// The stream's gain on the chip's output.
inline constexpr double kFmGain = 2.0;

namespace adlib_internal {
void bind(AdlibState* state);
void boot();
void register_ports();  // only on a profile with the card
// The chip's output integrated over [a, b), in stream units x picoseconds;
// makes its samples at 49,716 Hz as far as b needs them.
double integrate(uint64_t a, uint64_t b);
// True when the chip is silent and stays so until a register is written.
bool silent();
}

} // namespace pc
