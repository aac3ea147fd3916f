#include "scriptplay/base/numbers.h"

namespace {
uint32_t rand_state = 1;
}

void num_srand(uint16_t seed) { rand_state = seed; }

// The period C library's linear congruence: the high word's 15 bits.
int16_t num_rand() {
    rand_state = rand_state * 22695477u + 1u;
    return int16_t((rand_state >> 16) & 0x7FFFu);
}

// The product wraps at 32 bits as it did.
int32_t num_random(int32_t n) {
    int32_t product = int32_t(uint32_t(num_rand()) * uint32_t(n));
    return product / 32768;
}

int16_t num_abs(int16_t v) { return v < 0 ? int16_t(0u - uint16_t(v)) : v; }
int16_t num_min(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t num_max(int16_t a, int16_t b) { return a > b ? a : b; }
