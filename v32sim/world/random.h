// The additive generator under every random draw of the simulator (the
// chance rolls, random32 and random_below, the frame-time dither). It is
// never seeded: every run draws the same sequence.
//
// A chance of p percent is tested as (random16() & 0x0FFF) < p * 41. The
// frame-time dither draws the low byte of one random16, and only when the
// scaled value has a fraction to settle (a zero fraction draws nothing).
#pragma once
#include <cstdint>

// The state: 56 words, t[j] := t[j] + t[i] a draw, i from 24 and j from 55,
// both wrapping from 55 to 0.
extern uint16_t random_table[56];
extern uint16_t random_i, random_j;
extern const uint16_t random_table_initial[56];

uint16_t random16();
