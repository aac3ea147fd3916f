// The key-down table and the library's keyboard interrupt handler: 128
// bytes by scan code, 0xFF while the key is held. Ctrl+S and Ctrl+C are
// kept from the BIOS so that they can neither pause nor break a program.
// Key strokes are read from the BIOS buffer as key words (scan code << 8
// | character). And the screens' short confirmation beep on the speaker.
#pragma once
#include <cstdint>

extern volatile uint8_t kbd_keys[128];
extern uint8_t kbd_installed;
extern uint8_t kbd_nesting;

void kbd_install();
void kbd_remove(uint8_t force);

// Reads keys out of the BIOS buffer until it is empty.
void kbd_flush();
// Waits for a key and returns its key word.
uint16_t kbd_get();
// The next key word, taken out of the buffer, or 0 when none is waiting.
uint16_t kbd_poll();

// 50 ms of the frequency on the speaker, then silence; nothing when
// sound_flags is 0.
void snd_beep(int16_t frequency);
