// The stages go shares with the introduction: the flight path's two
// tables of 151 places (x between the keyframes, y 64 throughout) and the
// sun samples' sequence list.
#include "orv/present/show.h"

#include <gtest/gtest.h>

namespace {

TEST(FlightPath, BothTablesHold151Places) {
    IntroFlightPath path{};
    for (int16_t& v : path.y) v = -1;
    pres_build_flight_path(&path);
    struct Case {
        int entry;
        int16_t x;
    } cases[] = {
        {0, 292}, {1, 286}, {5, 266}, {9, 245}, {10, 240}, {55, 60}, {80, 30}, {81, 30},
        {85, 32}, {89, 34}, {90, 35}, {137, 82}, {140, 84}, {145, 84}, {150, 84},
    };
    for (const Case& c : cases) EXPECT_EQ(path.x[c.entry], c.x) << c.entry;
    for (int i = 0; i < FLIGHT_PATH_LENGTH; ++i) EXPECT_EQ(path.y[i], 64) << i;
    // Rebuilt the same at every start.
    IntroFlightPath again{};
    pres_build_flight_path(&again);
    EXPECT_EQ(0, memcmp(&path, &again, sizeof path));
}

TEST(SunSamples, EachOnceThenAgainFromTheFirst) {
    EXPECT_STREQ(pres_sun_sample_names[0], "C7A.SND");
    EXPECT_STREQ(pres_sun_sample_names[1], "C7B.SND");
    EXPECT_STREQ(pres_sun_sample_names[2], "C7C.SND");
    const int16_t want[8] = {0, 1, 1, 1, 2, 1, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pres_sun_sequence[i], want[i]) << i;
}

}  // namespace
