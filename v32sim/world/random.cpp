#include "v32sim/world/random.h"

// Our own fixed words: a 16-bit congruential run from 1, so that odd and
// even words alternate and the additive recurrence keeps its long period.
#define RANDOM_INITIAL_WORDS \
    0x0001, 0x986E, 0xEE9F, 0x4EE4, 0xAFCD, 0x0F2A, 0x530B, 0xFEC0, \
    0x4BD9, 0x7726, 0x51B7, 0x65DC, 0x4025, 0xAC62, 0xF6A3, 0x8038, \
    0x38B1, 0xCADE, 0x8DCF, 0x89D4, 0x217D, 0x2E9A, 0xA33B, 0xFEB0, \
    0x2689, 0x7396, 0x02E7, 0x9ACC, 0xB3D5, 0x75D2, 0xB8D3, 0x5A28, \
    0x7561, 0x514E, 0x10FF, 0x78C4, 0x572D, 0x620A, 0x976B, 0x72A0, \
    0x8539, 0x4406, 0x1817, 0x03BC, 0x6B85, 0xD342, 0x9F03, 0x2818, \
    0xB611, 0x2BBE, 0x782F, 0x1BB4, 0x50DD, 0xA97A, 0x2F9B, 0x5A90

const uint16_t random_table_initial[56] = {RANDOM_INITIAL_WORDS};
uint16_t random_table[56] = {RANDOM_INITIAL_WORDS};
uint16_t random_i = 24;
uint16_t random_j = 55;

uint16_t random16() {
    uint16_t r = uint16_t(random_table[random_j] + random_table[random_i]);
    random_table[random_j] = r;
    random_j = random_j == 55 ? 0 : uint16_t(random_j + 1);
    random_i = random_i == 55 ? 0 : uint16_t(random_i + 1);
    return r;
}
