// The run-time library's random generator (0 to 32,767, seeded by the
// start-up), num_random on it, and the 16-bit signed helpers.
#pragma once
#include <cstdint>

void num_srand(uint16_t seed);
int16_t num_rand();
// 0 to n - 1: num_rand() x n / 32,768 in 32-bit arithmetic.
int32_t num_random(int32_t n);

// -32,768 stays -32,768, as the 16-bit negation leaves it.
int16_t num_abs(int16_t v);
int16_t num_min(int16_t a, int16_t b);
int16_t num_max(int16_t a, int16_t b);
