// The keyboard: the interrupt 9 hook that keeps the key-state table (one
// byte per scan code 00h-7Fh, FFh while the key is down) and passes keys
// on to the BIOS, so that the BIOS buffer and the wrappers below keep
// working; Ctrl+C and Ctrl+S are swallowed, so neither stops nor pauses
// the program. Readers take single bytes (the memory manager's statistics
// keys, the developer screen's TAB, the requirements screens' answers).
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <cstdint>

extern uint8_t key_state[128];
extern uint16_t key_nesting;     // key_hook calls not yet undone
extern uint8_t key_installed;    // key_irq owns interrupt 9
extern pc::FarPtr key_saved_vector;

void key_irq(pc::Regs& r);
// Clears the table; the first call saves interrupt 9 and installs key_irq.
void key_hook();
// Clears the table; force non-zero takes the count to 1 first. At a count
// of 1 the saved vector goes back; a non-zero count drops by 1.
void key_unhook(int16_t force);

// The BIOS keyboard (interrupt 16h): the key word is the scan code in the
// high byte and the character in the low byte.
void key_flush();
uint16_t key_get();   // waits for a key
uint16_t key_poll();  // 0 when none is waiting
// The same through the extended functions (11h, 10h), which keep the grey
// keys apart: the keypad Enter is E00Dh, where key_poll gives 1C0Dh.
uint16_t key_poll_extended();
