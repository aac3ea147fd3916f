#include "v32sim/world/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void restore_initial_state() {
    std::memcpy(random_table, random_table_initial, sizeof random_table);
    random_i = 24;
    random_j = 55;
}

// The additive recurrence written out from the initial words: draw n
// rewrites word (55 + n) mod 56 with itself plus word (24 + n) mod 56; a
// word last written at draw m holds x[m], so x[n] = x[n-56] + x[n-31]
// once both exist, and the initial words stand in before.
std::vector<uint16_t> expected_draws(int n) {
    std::vector<uint16_t> x(n);
    for (int k = 0; k < n; ++k) {
        uint16_t own = k >= 56 ? x[k - 56] : random_table_initial[(55 + k) % 56];
        uint16_t other = k >= 31 ? x[k - 31] : random_table_initial[(24 + k) % 56];
        x[k] = uint16_t(own + other);
    }
    return x;
}

TEST(Random16, FirstDrawAddsWord24ToWord55) {
    restore_initial_state();
    uint16_t r = random16();
    EXPECT_EQ(r, uint16_t(random_table_initial[55] + random_table_initial[24]));
    EXPECT_EQ(random_table[55], r);
    for (int k = 0; k < 55; ++k) EXPECT_EQ(random_table[k], random_table_initial[k]) << k;
    EXPECT_EQ(random_i, 25);
    EXPECT_EQ(random_j, 0);  // wrapped from 55
}

TEST(Random16, HoldsTheRecurrenceOver300Draws) {
    restore_initial_state();
    const std::vector<uint16_t> x = expected_draws(300);
    for (int k = 0; k < 300; ++k) ASSERT_EQ(random16(), x[k]) << k;
    // The drawn values are not a trivial run.
    int distinct_low_bytes[256] = {};
    for (uint16_t v : x) distinct_low_bytes[v & 0xFF] = 1;
    int n = 0;
    for (int b : distinct_low_bytes) n += b;
    EXPECT_GT(n, 150);
}

// A run starts from the fixed words, never from a seed: a fresh process
// (the death test re-runs this program) draws the recurrence's values.
void fresh_run_draws_the_fixed_sequence() {
    const std::vector<uint16_t> x = expected_draws(64);
    bool same = random_i == 24 && random_j == 55 &&
                std::memcmp(random_table, random_table_initial, sizeof random_table) == 0;
    for (int k = 0; k < 64 && same; ++k) same = random16() == x[k];
    std::exit(same ? 0 : 1);
}

TEST(Random16DeathTest, TheSameOnTwoRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 2; ++run)
        EXPECT_EXIT(fresh_run_draws_the_fixed_sequence(), testing::ExitedWithCode(0), "") << run;
}

} // namespace
