// The key-down table and the library's keyboard interrupt handler: 128
// bytes by scan code, 0xFF while the key is held. Ctrl+S and Ctrl+C are
// kept from the BIOS so that they can neither pause nor break a program.
#pragma once
#include <cstdint>

extern volatile uint8_t kbd_keys[128];
extern uint8_t kbd_installed;
extern uint8_t kbd_nesting;

void kbd_install();
void kbd_remove(uint8_t force);
