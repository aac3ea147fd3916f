// The Pro Audio Spectrum, as far as the programs use it: the interrupt
// control register B8Bh (whose top three bits give the card's version),
// interrupt status B89h (bit 3: the sample buffer counter ran out; a write
// clears it), audio filter control B8Ah (bit 6 gates the sample-rate
// timer, bit 7 the sample buffer counter), cross-channel control F8Ah
// (bit 6 enables the PCM, bit 7 its DMA), the PCM data port F88h (a
// converter when no DMA runs), the timers at 1388h (sample rate: the
// 1,193,180 Hz clock divided), 1389h (samples until the interrupt) and
// 138Bh (their control word), and the serial mixer port B88h of the first
// model (taken and ignored).
//
// Its driver answers interrupt 2Fh function BC04h with "MV" (4D56h) in AX,
// the DMA channel in BX and the interrupt in CX, and offers the text device
// "MVPROAS" that takes mixer commands.
#pragma once
#include "pc/core/regs.h"

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr uint8_t kPasDma = 1;
inline constexpr uint8_t kPasIrq = 7;
inline constexpr uint8_t kPasVersion = 0x20;  // not the first model: it has the driver's device
inline constexpr const char* kPasDeviceName = "MVPROAS";

struct PasState {
    uint8_t int_ctl, int_status, filter, cross;
    uint8_t level;           // the PCM byte
    uint8_t playing;
    uint8_t high_next[2];    // 16-bit timer writes: the next byte is the high one
    uint16_t rate_div, sample_count;
    uint32_t mixer_commands; // texts the driver's device took
    uint64_t base_ps;        // byte base_done starts here
    uint64_t done, base_done;
    uint64_t irq_from;       // the sample counter counts from this byte
    char last_command[80];
};

// The driver's side: interrupt 2Fh (false when the call is not the
// driver's) and writes to its device (mixer commands, ended by a NUL).
bool pas_multiplex(Regs& r);
size_t pas_device_write(const uint8_t* data, size_t n);

namespace pas_internal {
void bind(PasState* state);
void boot();
void register_ports();  // only on a profile with the card
void resume();
void reset_process_state();
double integrate(uint64_t a, uint64_t b);
bool steady(double* level);  // as the Blaster's
}

} // namespace pc
