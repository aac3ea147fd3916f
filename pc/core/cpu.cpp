/*
 * Runs interrupts and far calls as C++ functions. A handler is given a stub address in segment
 * F000h, and dispatch turns that address back into a slot and calls the function held there. The
 * CPU state records who owns each slot, while the function pointers are set by this process, so
 * both are checked before a call. Attaching a program frees the slots of other generations and
 * resets the vectors left pointing at them.
 */
#include "pc/core/cpu.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/chipset/pic.h"

namespace pc {

namespace {

CpuState fallback{};
CpuState* cpu = &fallback;
Handler handlers[kStubCount];

constexpr uint32_t kResidentOwner = 1;

void dispatch(FarPtr target, Regs& r, bool clear_if, const char* what, int vec) {
    uint32_t a = target.linear();
    // A vector to a bare IRET does nothing and needs no handler. Stubs start with FEh, so this
    // test does not catch them.
    if (peekb(a) == 0xCF) return;  // IRET
    int slot = stub_slot(target);
    if (slot < 0) {
        if (vec >= 0)
            PC_FAIL("%s %02Xh leads to %04X:%04X, where no handler is", what, vec, target.seg,
                    target.off);
        PC_FAIL("%s to %04X:%04X, where no handler is", what, target.seg, target.off);
    }
    Handler h = handlers[slot];
    if (!h || cpu->stub_owner[slot] == 0)
        PC_FAIL("%s to %04X:%04X, a handler of a program that has ended", what, target.seg,
                target.off);
    // The caller's flag comes back whatever the handler did with cli or sti. It is set directly,
    // so interrupts still pending wait for the next deliver_pending.
    bool saved = cpu->interrupts_on;
    if (clear_if) cpu->interrupts_on = 0;
    h(r);
    cpu->interrupts_on = saved;
}

} // namespace

void cli() { cpu->interrupts_on = 0; }

void sti() {
    cpu->interrupts_on = 1;
    cpu_internal::deliver_pending();
}

bool interrupts_enabled() { return cpu->interrupts_on; }

bool save_interrupts() { return cpu->interrupts_on; }

void restore_interrupts(bool on) {
    if (on)
        sti();
    else
        cli();
}

FarPtr get_vector(uint8_t vec) { return FarPtr::from_dword(peekd(uint32_t(vec) * 4)); }

void set_vector(uint8_t vec, FarPtr target) { poked(uint32_t(vec) * 4, target.dword()); }

static FarPtr slot_address(uint32_t slot) {
    uint32_t a = kStubBase + slot * kStubSize;
    return FarPtr(0xF000, uint16_t(a - 0xF0000));
}

int stub_slot(FarPtr p) {
    uint32_t a = p.linear();
    if (a < kStubBase || a >= kStubBase + kStubCount * kStubSize) return -1;
    if ((a - kStubBase) % kStubSize != 0) return -1;
    return int((a - kStubBase) / kStubSize);
}

FarPtr make_stub(Handler h) {
    uint32_t gen = cpu->generation;
    int free_slot = -1;
    // The search goes on past the first free slot, because this program may already hold a stub
    // for h further up, which is then reused.
    for (uint32_t s = kResidentSlots; s < kStubCount; ++s) {
        if (cpu->stub_owner[s] == gen && handlers[s] == h) return slot_address(s);
        if (free_slot < 0 && cpu->stub_owner[s] == 0) free_slot = int(s);
    }
    if (free_slot < 0) PC_FAIL("no handler stub is left (%u in use)", kStubCount - kResidentSlots);
    cpu->stub_owner[free_slot] = gen;
    handlers[free_slot] = h;
    return slot_address(uint32_t(free_slot));
}

// The slot number is the vector number. attach leaves these slots alone, but after
// reset_process_state the function must be registered again before a call can reach it.
void register_resident(uint8_t vec, Handler h) {
    cpu->stub_owner[vec] = kResidentOwner;
    handlers[vec] = h;
}

FarPtr resident_stub(uint8_t vec) { return slot_address(vec); }

uint16_t flags_written(uint16_t value) {
    // For example, 7202h becomes F202h below class 2, 0202h on class 2 and 7202h above it, a
    // difference programs use to tell processors apart.
    uint16_t f = uint16_t((value & 0x0FD7) | 0x0002);
    uint8_t c = attached() ? profile().cpu_class : 3;
    if (c < 2) return uint16_t(f | 0xF000);
    if (c == 2) return f;
    return uint16_t(f | (value & 0x7000));
}

void int86(uint8_t vec, Regs& r) {
    // The time passes first, so an event or interrupt that falls due may still change the vector
    // before it is read.
    advance(kServiceCostPs);
    dispatch(get_vector(vec), r, true, "interrupt", vec);
}

void chain(FarPtr saved, Regs& r) { dispatch(saved, r, false, "a chain", -1); }

void call_far(FarPtr entry, Regs& r) { dispatch(entry, r, false, "a far call", -1); }

namespace cpu_internal {

void bind(CpuState* state) { cpu = state ? state : &fallback; }

void deliver_pending() {
    while (cpu->interrupts_on) {
        int vec = pic_acknowledge();
        if (vec < 0) return;
        Regs r;
        dispatch(get_vector(uint8_t(vec)), r, true, "interrupt", vec);
    }
}

void write_stub_bytes() {
    for (uint32_t s = 0; s < kStubCount; ++s) {
        uint32_t a = kStubBase + s * kStubSize;
        // An invalid opcode pair, the slot number, and an IRET after it.
        const uint8_t bytes[kStubSize] = {0xFE, 0x38, uint8_t(s), uint8_t(s >> 8),
                                          'P',  'C',  0xCF,       0x90};
        for (uint32_t i = 0; i < kStubSize; ++i) pokeb(a + i, bytes[i]);
    }
}

uint32_t attach(uint32_t generation) {
    cpu->generation = generation;
    // Slots are freed before the vectors are walked, since owner 0 is what marks a vector as stale
    // below.
    for (uint32_t s = kResidentSlots; s < kStubCount; ++s)
        if (cpu->stub_owner[s] != 0 && cpu->stub_owner[s] != generation) cpu->stub_owner[s] = 0;
    uint32_t reset = 0;
    for (uint32_t v = 0; v < 256; ++v) {
        FarPtr t = get_vector(uint8_t(v));
        int slot = stub_slot(t);
        // The signed comparison rejects -1, the answer for an address that is no stub, before it
        // can index stub_owner.
        if (slot >= int(kResidentSlots) && cpu->stub_owner[slot] == 0) {
            FarPtr d = FarPtr::from_dword(cpu->boot_vectors[v]);
            log("vector %02Xh pointed at %04X:%04X, a handler of an ended program; reset to "
                "%04X:%04X",
                v, t.seg, t.off, d.seg, d.off);
            set_vector(uint8_t(v), d);
            ++reset;
        }
    }
    cpu->stale_reset = reset;
    return reset;
}

// Must run before attach has stale vectors to reset, as these are the values it puts back.
void record_boot_vectors() {
    for (uint32_t v = 0; v < 256; ++v) cpu->boot_vectors[v] = get_vector(uint8_t(v)).dword();
}

void reset_process_state() {
    for (auto& h : handlers) h = nullptr;
}

} // namespace cpu_internal

} // namespace pc
