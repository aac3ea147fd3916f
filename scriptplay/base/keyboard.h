// The key-state table the keyboard hook keeps: one byte per scan code
// 00h-7Fh, FFh while the key is down. Readers take single bytes (the
// memory manager's statistics keys, the developer screen's TAB).
#pragma once
#include <cstdint>

extern uint8_t key_state[128];
