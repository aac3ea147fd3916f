/*
 * Probes for an AdLib and a Sound Blaster through their ports and drives the PC speaker. A probe
 * that succeeds adds its bit to sound_detected, and one that fails clears nothing. Tones depend on
 * sound_flags instead, while switching the speaker off is unconditional.
 */
#include "orvlib/sound_detect.h"

#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/bus.h"

uint16_t snd_blaster_base = 0;
uint16_t smp_blaster_port = 0;

// The chip wants time after the index (6 status reads) and the data (35).
void opl_write(uint8_t reg, uint8_t value) {
    pc::outb(0x388, reg);
    for (int i = 0; i < 6; ++i) pc::inb(0x388);
    pc::outb(0x389, value);
    for (int i = 0; i < 35; ++i) pc::inb(0x388);
}

void snd_detect_adlib() {
    opl_write(4, 0x60);
    opl_write(4, 0x80);
    uint8_t s1 = pc::inb(0x388);
    opl_write(2, 0xFF);
    opl_write(4, 0x21);
    for (int i = 0; i < 200; ++i) pc::inb(0x388);
    uint8_t s2 = pc::inb(0x388);
    opl_write(4, 0x60);
    opl_write(4, 0x80);
    // Timer 1's overflow must raise the top status bits from 000 to 110; a port that reads a
    // constant value fails one half.
    if ((s1 & 0xE0) == 0 && (s2 & 0xE0) == 0xC0) lib_config.sound_detected |= SOUND_ADLIB;
}

void smp_set_blaster_port(uint16_t port) { smp_blaster_port = port; }

void snd_detect_blaster() {
    for (uint16_t base = 0x210; base <= 0x260; base = uint16_t(base + 0x10)) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            pc::outb(uint16_t(base + 6), 1);
            pc::outb(uint16_t(base + 6), 0);
            // The wait is bounded, so an empty base costs 50 attempts, not a hang.
            for (int i = 0; i < 101; ++i)
                if (pc::inb(uint16_t(base + 0x0E)) & 0x80) break;
            if (pc::inb(uint16_t(base + 0x0A)) == 0xAA) {
                snd_blaster_base = base;
                lib_config.sound_detected |= SOUND_BLASTER;
                smp_set_blaster_port(uint16_t(base + 0x0C));
                return;
            }
        }
    }
}

void snd_speaker_tone(int16_t frequency) {
    // At 18 Hz the divisor would be 66287, too big for 16 bits; 19 gives 62799.
    if (lib_config.sound_flags == 0 || frequency <= 18) return;
    uint16_t divisor = uint16_t(1193181 / frequency);
    uint8_t gate = pc::inb(0x61);
    // A speaker already sounding just gets a new divisor.
    if ((gate & 0x03) == 0) {
        pc::outb(0x61, uint8_t(gate | 0x03));
        pc::outb(0x43, 0xB6);
    }
    pc::outb(0x42, uint8_t(divisor));
    pc::outb(0x42, uint8_t(divisor >> 8));
}

void snd_speaker_off() { pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03)); }

void snd_beep(int16_t frequency) {
    if (lib_config.sound_flags == 0) return;
    snd_speaker_tone(frequency);
    tmr_delay(50);
    snd_speaker_off();
}
