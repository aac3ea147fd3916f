// The Sound Blaster's DSP at the profile's base (Profile::sb_base; 0 is no
// card): reset at base+6 with the AAh answer, the data at base+0Ah, the
// command and write status at base+0Ch, the read status at base+0Eh (whose
// read also acknowledges the card's interrupt). Commands: 10h direct
// output, 14h 8-bit single-cycle DMA output, 1Ch auto-initialised DMA with
// the 48h block size, 20h direct input, 40h time constant, D0h halt, D4h
// continue, DAh end auto-initialisation, D1h and D3h speaker on and off,
// D8h speaker status, E0h identification, E1h version (2.01), E4h and E8h
// test register, F2h interrupt request. Others are ignored.
//
// DMA output plays one byte every 256 - time constant microseconds from
// the profile's DMA channel, and raises the profile's interrupt when the
// block's last byte has played; the line stays up until base+0Eh is read. A masked channel stalls nothing: the DAC
// keeps its last level until bytes come again.
#pragma once
#include <cstdint>

namespace pc {

struct SbState {
    uint16_t base;
    uint8_t irq, dma;
    uint8_t reset_high;      // 1 written to base+6, waiting for the 0
    uint8_t answers[16];     // bytes waiting at base+0Ah
    uint8_t answer_head, answer_count;
    uint8_t last_read;
    uint8_t cmd;             // command collecting its data bytes, 0 none
    uint8_t args_needed, args_have;
    uint8_t args[3];
    uint8_t time_constant;
    uint8_t speaker_on;
    uint8_t level;           // the DAC's byte
    uint8_t irq_pending;
    uint8_t dma_on, dma_paused, dma_auto, dma_auto_end;
    uint8_t test_reg;
    uint8_t reserved[2];
    uint16_t block_size;     // 48h, less one
    uint32_t dma_length;     // bytes in the running block
    uint32_t dma_done;       // bytes of it fetched
    uint32_t dma_base_done;  // byte dma_base_done starts at dma_base_ps
    uint64_t dma_base_ps;
    uint64_t period_ps;      // one byte
};

namespace sblaster_internal {
void bind(SbState* state);
void boot();
void register_ports();
void resume();  // after attach: the end of a running block scheduled again
void reset_process_state();
// The DAC's level integrated over [a, b), in stream units x picoseconds;
// takes the DMA bytes whose time falls before b.
double integrate(uint64_t a, uint64_t b);
// True when no transfer moves the level; the level then goes to *level.
bool steady(double* level);
}

} // namespace pc
