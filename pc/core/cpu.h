// The processor as program code meets it: the interrupt flag, the vector
// table, handler stubs, software interrupts, chaining and far calls.
//
// A handler is a host function registered at a stub address: a few bytes
// in the ROM segment, whose first byte is not IRET, so that a program that
// tests a vector's target finds a handler there. Delivery behaves as the
// CPU does: flags saved, interrupts off while the handler runs unless it
// enables them, flags restored on return.
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <cstdint>

namespace pc {

inline constexpr uint32_t kIretAddr = 0xFFF53;  // F000:FF53 holds an IRET
inline constexpr FarPtr kIretPtr{0xF000, 0xFF53};

// Stubs: F000:6000 to F000:DFFF, eight bytes each. Slots below 256 belong
// to the machine's resident services (the BIOS default of vector n is slot
// n); the others are handed out to the running program.
inline constexpr uint32_t kStubBase = 0xF6000;
inline constexpr uint16_t kStubCount = 4096;
inline constexpr uint16_t kResidentSlots = 256;
inline constexpr uint32_t kStubSize = 8;

struct CpuState {
    uint32_t stub_owner[kStubCount];  // 0 free, 1 resident, else a generation
    uint32_t boot_vectors[256];       // the table as the BIOS left it
    uint32_t generation;              // of the program attached now
    uint32_t stale_reset;             // vectors reset at the last attach
    uint8_t interrupts_on;
};

// The interrupt flag.
void cli();
void sti();  // delivers what is pending at once
bool interrupts_enabled();
// pushf/popf around a section that must not be interrupted.
bool save_interrupts();
void restore_interrupts(bool on);

FarPtr get_vector(uint8_t vec);
void set_vector(uint8_t vec, FarPtr target);

// A stub for a host handler of the running program; the same handler gets
// the same stub.
FarPtr make_stub(Handler h);
// A resident service of the machine, at the stub of slot vec.
void register_resident(uint8_t vec, Handler h);
FarPtr resident_stub(uint8_t vec);
// -1 when the address is not a stub.
int stub_slot(FarPtr p);

// The processor-class test programs make through the flags register: the
// value is popped into the flags and what pushf then gives is returned, as
// the profile's processor answers. An 8086 or 80186 holds bits 12-15 set,
// an 80286 in real mode holds them clear, a 386 keeps bits 12-14 as
// written; bit 1 always reads 1, bits 3 and 5 read 0.
uint16_t flags_written(uint16_t value);

// A software interrupt (int86-style): a safe point, then the handler the
// vector names, with interrupts off.
void int86(uint8_t vec, Regs& r);
// "Jump to the saved handler": the handler behind a saved vector runs with
// the caller's registers and interrupt flag.
void chain(FarPtr saved, Regs& r);
// A far call to an entry point (driver entries, event handlers).
void call_far(FarPtr entry, Regs& r);

namespace cpu_internal {
void bind(CpuState* state);
void deliver_pending();
void write_stub_bytes();
// At attach: frees the stubs of ended programs and resets the vectors that
// still point at them. Returns how many were reset.
uint32_t attach(uint32_t generation);
void record_boot_vectors();
void reset_process_state();
}

} // namespace pc
