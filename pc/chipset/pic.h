// The two 8259A interrupt controllers, master at 20h and slave at A0h,
// cascaded on IRQ 2. Fixed priorities (IRQ 0 highest, the slave's 8 to 15
// in the place of IRQ 2), edge-triggered requests, masks, in-service bits
// that block equal and lower priorities until the EOI, non-specific and
// specific EOI, the IRR/ISR read-back and the initialisation words.
#pragma once
#include <cstdint>

namespace pc {

struct PicChip {
    uint8_t irr, isr, imr;
    uint8_t vector_base;
    uint8_t init_step;  // 0 ready; 2..4 the next initialisation word expected
    uint8_t icw1, icw4;
    uint8_t read_isr;   // OCW3: the next read of the command port gives ISR
    uint8_t auto_eoi;
};

struct PicState {
    PicChip chip[2];  // 0 master, 1 slave
};

// A device raises its request line (an edge).
void irq_raise(uint8_t irq);
// The line drops before the controller took the request.
void irq_lower(uint8_t irq);

// The CPU takes the highest request that may interrupt now; returns its
// vector, or -1.
int pic_acknowledge();

// For tests: the registers as a program would read them.
uint8_t pic_imr(int chip);
uint8_t pic_isr(int chip);
uint8_t pic_irr(int chip);

namespace pic_internal {
void bind(PicState* state);
void boot();               // the BIOS's initialisation: bases 08h and 70h, masks
void register_ports();
}

} // namespace pc
