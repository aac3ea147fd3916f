// The one table of key names and their set-1 scan codes, for the input
// script, the terminal view and the viewer; and the US layout that turns
// typed text into key presses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

struct KeyCode {
    uint8_t scan;      // make code without the prefix
    bool extended;     // sent with an E0h prefix
};

// The key a name denotes ("Esc", "A", "F10", "Up", "KP5", "RCtrl", ...),
// case-insensitively. Returns false for an unknown name.
bool key_by_name(const std::string& name, KeyCode* out);
// The canonical name of a key, or "" when it has none.
const char* key_name(KeyCode k);

// The bytes the keyboard sends for a key going down or up (up to 6 bytes:
// Pause and Print Screen have their own sequences). Returns the count.
size_t key_bytes(KeyCode k, bool down, uint8_t out[6]);
// Print Screen and Pause, which have no single make code.
inline constexpr uint8_t kScanPrintScreen = 0x37;  // with E0h: the PrtSc key
bool is_pause(KeyCode k);

// How a character is typed on a US keyboard: the key and whether Shift is
// held. Returns false for a character the layout cannot type.
bool key_for_char(char c, KeyCode* key, bool* shift);

// The names of all keys, for help texts.
size_t key_count();
const char* key_name_at(size_t i);

} // namespace pc
