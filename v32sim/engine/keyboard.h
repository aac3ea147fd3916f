// The keyboard driver: its own interrupt 9 handler in place of the BIOS's
// (keys never reach the BIOS buffer), a table of held keys by scan code,
// a key queue of at most one waiting word, the shift flags kept at
// 0040:0017, two key direction sets, the Tandy 1000's scan translation,
// and the Ctrl+Esc quit and Ctrl+P print screen.
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <cstdint>

inline constexpr int KB_KEYS = 89;  // scan codes 00h to 58h
inline constexpr int KB_QUEUE = 32;

// Key table bits: 0 held; 2 a letter; 3 the direction set; 4-7 the
// direction code. The handler changes bit 0 only.
extern uint8_t kb_keys[KB_KEYS];

extern uint16_t kb_queue[KB_QUEUE];  // scan code << 8 | character
extern uint16_t kb_queue_write, kb_queue_read, kb_queue_count, kb_queue_limit;

// Shift and lock markers in the character tables: bit 7 with the BIOS
// flag bits in the low 7 (bits 4-6 clear for a shift key).
inline constexpr uint8_t KB_CTRL = 0x84, KB_LSHIFT = 0x82, KB_RSHIFT = 0x81, KB_ALT = 0x88,
                         KB_CAPS = 0xC0;

namespace kb_tables {
using Table = std::array<uint8_t, KB_KEYS>;
constexpr Table make(std::initializer_list<std::pair<int, const char*>> runs,
                     std::initializer_list<std::pair<int, uint8_t>> bytes) {
    Table t{};
    for (auto [at, s] : runs)
        for (int i = 0; s[i]; ++i) t[std::size_t(at + i)] = uint8_t(s[i]);
    for (auto [at, b] : bytes) t[std::size_t(at)] = b;
    return t;
}
}  // namespace kb_tables

inline constexpr kb_tables::Table kb_unshifted = kb_tables::make(
    {{0x02, "1234567890-="}, {0x10, "qwertyuiop[]"}, {0x1E, "asdfghjkl;'`"},
     {0x2B, "\\"}, {0x2C, "zxcvbnm,./"}, {0x37, "*"}, {0x39, " "}},
    {{0x01, 0x1B}, {0x0E, 0x08}, {0x0F, 0x09}, {0x1C, 0x0D}, {0x1D, KB_CTRL},
     {0x2A, KB_LSHIFT}, {0x36, KB_RSHIFT}, {0x38, KB_ALT}, {0x3A, KB_CAPS}});

inline constexpr kb_tables::Table kb_shifted = kb_tables::make(
    {{0x02, "!@#$%^&*()_+"}, {0x10, "QWERTYUIOP{}"}, {0x1E, "ASDFGHJKL"}, {0x27, ":"},
     {0x28, "\""}, {0x29, "~"}, {0x2B, "|"}, {0x2C, "ZXCVBNM<>?"}, {0x39, " "},
     {0x47, "789-456+1230."}},
    {{0x01, 0x1B}, {0x0E, 0x08}, {0x1C, 0x0D}, {0x1D, KB_CTRL}, {0x2A, KB_LSHIFT},
     {0x36, KB_RSHIFT}, {0x38, KB_ALT}, {0x3A, KB_CAPS}});

// Direction codes: 1 A+, 2 A+ B+, 3 B+, 4 A- B+, 5 A-, 6 A- B-, 7 B-,
// 8 A+ B-, 9 centre; 0 none.
struct KeyDirSet {
    uint8_t code;
    int16_t a, b;     // -127 to 127
    uint16_t centre;  // return to centre with no key held
};
extern KeyDirSet kb_dir_sets[2];
extern uint16_t kb_dir_step;

// The Tandy 1000's keys moved to the codes of the usual layout (from, to);
// a keyboard that fails the BIOS test gets the two-pair form.
inline constexpr uint8_t kb_tandy_pairs[11][2] = {
    {0x59, 0x57}, {0x5A, 0x58}, {0x55, 0x52}, {0x54, 0x46}, {0x29, 0x48}, {0x58, 0x47},
    {0x2B, 0x4B}, {0x4A, 0x50}, {0x4E, 0x4D}, {0x56, 0x53}, {0x57, 0x1C}};
inline constexpr uint8_t kb_tandy_reduced_pairs[2][2] = {{0x29, 0x48}, {0x2B, 0x4B}};
extern uint8_t kb_reduced;

extern uint8_t kb_installed;

// Ctrl+Esc's emergency exit, which the program binds at its start
// (main_quit); without one the key is only queued.
extern void (*kb_quit_hook)();

// flag: hook interrupt 1Ch for the key direction sets too. Returns 1.
int16_t kb_install(int16_t flag);
int16_t kb_remove();
// The oldest key word, 0 when none waits.
uint16_t kb_get_key();
int16_t kb_key_down(int16_t scan);
// Direction bits of a set: bits 2-3 axis A, 0-1 axis B (1 low, 2 high).
int16_t kb_key_axis(int16_t set);

void kb_isr(pc::Regs& r);
void kb_axis_tick(pc::Regs& r);
