/*
 * Keeps a table of the keys held down by hooking interrupt 9, and reads key words from the BIOS
 * through interrupt 16h. The two work side by side because key_irq passes on what it does not
 * swallow to the saved handler. Hooks nest: only the first key_hook installs, and the key_unhook
 * that finds the count at 1 restores.
 */
#include "scriptplay/base/keyboard.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"

#include <cstring>

uint8_t key_state[128];
uint16_t key_nesting = 0;
uint8_t key_installed = 0;
pc::FarPtr key_saved_vector;

void key_irq(pc::Regs& r) {
    uint8_t code = pc::inb(0x60);
    // The releases of Caps, Num and Scroll Lock also come inside the Pause
    // and Ctrl+Break sequences: they are not taken, so a lock key once
    // pressed reads as down.
    if (code != 0xBA && code != 0xC5 && code != 0xC6)
        key_state[code & 0x7F] = (code & 0x80) ? 0x00 : 0xFF;
    // Returning without the chain means doing its work here: the pulse on bit 7 of port 61h
    // acknowledges the byte, and 20h to port 20h ends the interrupt.
    if ((code == 0x1F || code == 0x2E) && key_state[0x1D]) {
        uint8_t b = pc::inb(0x61);
        pc::outb(0x61, uint8_t(b | 0x80));
        pc::outb(0x61, b);
        pc::outb(0x20, 0x20);
        return;
    }
    pc::chain(key_saved_vector, r);
}

void key_hook() {
    memset(key_state, 0, sizeof key_state);
    if (key_nesting == 0) {
        key_saved_vector = pc::get_vector(9);
        pc::set_vector(9, pc::make_stub(key_irq));
        key_installed = 1;
    }
    key_nesting = uint16_t(key_nesting + 1u);
}

void key_unhook(int16_t force) {
    memset(key_state, 0, sizeof key_state);
    if (force) key_nesting = 1;
    if (key_nesting == 1 && key_installed) {
        pc::set_vector(9, key_saved_vector);
        key_installed = 0;
    }
    if (key_nesting) key_nesting = uint16_t(key_nesting - 1u);
}

namespace {

pc::Regs bios_key(uint8_t ah) {
    pc::Regs r;
    r.ah = ah;
    pc::int86(0x16, r);
    return r;
}

}  // namespace

uint16_t key_poll() {
    // Function 01h only looks, with the zero flag set for an empty buffer, so the read that
    // follows never has to wait.
    if (bios_key(0x01).zf()) return 0;
    return bios_key(0x00).ax;
}

uint16_t key_poll_extended() {
    if (bios_key(0x11).zf()) return 0;
    return bios_key(0x10).ax;
}

uint16_t key_get() { return bios_key(0x00).ax; }

void key_flush() {
    while (key_poll() != 0) {
    }
}
