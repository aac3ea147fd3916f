/*
 * Keeps a table of held keys by hooking interrupt 9, while BIOS interrupt 16h still supplies
 * buffered keystrokes. The handler records each scan code and normally chains to the saved vector,
 * which fills that buffer. Installs nest, so the old vector returns only when the last one is
 * removed.
 */
#include "orvlib/keyboard.h"

#include "orvlib/sound/sample.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"

#include <cstring>

volatile uint8_t kbd_keys[128];
uint8_t kbd_installed = 0;
uint8_t kbd_nesting = 0;

namespace {

pc::FarPtr saved_vector;

void clear_table() {
    for (auto& k : kbd_keys) k = 0;
}

void update(uint8_t code) {
    // Lock keys' releases are ignored: they read as held once pressed.
    if (code == 0xBA || code == 0xC5 || code == 0xC6) return;
    // Bit 7 marks a release: 1Eh sets entry 1Eh to FFh, 9Eh clears it.
    kbd_keys[code & 0x7F] = (code & 0x80) ? 0 : 0xFF;
}

void kbd_isr(pc::Regs& r) {
    pc::cli();
    uint8_t code = pc::inb(0x60);
    // With Ctrl (1Dh) held, S and C are recorded but not chained, so the BIOS never sees Ctrl-S or
    // Ctrl-C.
    if ((code == 0x1F || code == 0x2E) && kbd_keys[0x1D]) {
        update(code);
        // Without chaining, the keyboard and interrupt controller must be acknowledged here, or no
        // further key interrupts arrive.
        uint8_t v = pc::inb(0x61);
        pc::outb(0x61, uint8_t(v | 0x80));
        pc::outb(0x61, v);
        pc::outb(0x20, 0x20);
        return;
    }
    update(code);
    pc::chain(saved_vector, r);
}

}  // namespace

void kbd_install() {
    clear_table();
    if (kbd_nesting++ == 0) {
        saved_vector = pc::get_vector(9);
        pc::set_vector(9, pc::make_stub(kbd_isr));
        kbd_installed = 1;
    }
}

void kbd_remove(uint8_t force) {
    clear_table();
    // Dropping to one level makes the decrement below reach 0.
    if (force && kbd_nesting) kbd_nesting = 1;
    if (kbd_nesting == 0) return;
    if (--kbd_nesting == 0 && kbd_installed) {
        pc::set_vector(9, saved_vector);
        kbd_installed = 0;
    }
}

namespace {

bool bios_key_waiting() {
    pc::Regs r;
    r.ah = 1;
    pc::int86(0x16, r);
    return !r.zf();
}

}  // namespace

void kbd_flush() {
    while (bios_key_waiting()) kbd_get();
}

uint16_t kbd_get() {
    pc::Regs r;
    r.ah = 0;
    pc::int86(0x16, r);
    return r.ax;
}

uint16_t kbd_poll() { return bios_key_waiting() ? kbd_get() : 0; }

void snd_beep(int16_t frequency) {
    if (lib_config.sound_flags == 0) return;
    snd_speaker_tone(frequency);
    tmr_delay(50);
    snd_speaker_off();
}
