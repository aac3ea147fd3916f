// Extended operations: command FE reads a sub-operation number and
// xop_dispatch hands it to its handler, which reads its own operands.
// Numbers without a handler, and all above 136, consume only their byte.
// This component also holds the operations that have no component of
// their own: the script flags word, the spare word, the sheet-font table,
// the variable stack, and the operand readers of the calls into other
// script levels.
#pragma once
#include <array>
#include <cstdint>

// The script flags word (10) and the spare word (11) nothing reads; both
// 0 when a script run starts.
extern int16_t scr_flags;
extern int16_t scr_spare;

// Fonts 0 to 3 as sheet fonts: picture slot (255 none), first character
// code, cell width, cell height. All 255 at start.
inline constexpr int XOP_SHEET_FONTS = 4;
extern uint8_t xop_sheet_fonts[XOP_SHEET_FONTS][4];

// The variable stack: pushed items, each followed by its size byte.
inline constexpr uint16_t XOP_STACK_BYTES = 300;
extern uint8_t xop_stack[XOP_STACK_BYTES];
extern uint16_t xop_stack_pos;

// The names of calls into other scripts: up to 19 characters, kept with
// room for ".TOT" and the terminator; a longer one calls nothing.
inline constexpr int XOP_NAME_CHARS = 19;
inline constexpr int XOP_NAME_ROOM = XOP_NAME_CHARS + 4 + 1;

inline constexpr int XOP_COUNT = 137;  // sub-operations 0 to 136
using XopHandler = void (*)();
extern const std::array<XopHandler, XOP_COUNT> xop_table;
// The sub-operation being run.
extern uint8_t xop_number;

void xop_dispatch();
