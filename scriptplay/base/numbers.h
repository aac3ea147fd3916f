// The run-time library's random generator (0 to 32,767, seeded by the
// start-up) and num_random on it.
#pragma once
#include <cstdint>

void num_srand(uint16_t seed);
int16_t num_rand();
// 0 to n - 1: num_rand() x n / 32,768 in 32-bit arithmetic.
int32_t num_random(int32_t n);
