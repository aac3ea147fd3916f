// Our MODEL.DAT flown through the test script: it rolls to rotation speed,
// lifts off, climbs, turns at 60 degrees of bank, stalls and recovers,
// and lands cleanly; with the left wing at 30 % the roll pulses show in
// the track. The same flight on every run.
#include "flight_script.h"

#include "tools/v32sim/model_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace flight_script;

class FlightScript : public ::testing::Test {
protected:
    void SetUp() override { model = tools::model_file(tools::our_model()); }
    void TearDown() override {
        flight_state = FlightState{};
        dmg_reset();
    }
    tools::Bytes model;
    static flight_script::Run healthy, damaged;
};
flight_script::Run FlightScript::healthy, FlightScript::damaged;

TEST_F(FlightScript, OurAircraftFliesTheWholeScriptAndLandsCleanly) {
    const tools::ModelValues m = tools::our_model();
    fly(&healthy, model.data(), 100);
    ASSERT_GT(healthy.count, 0);
    int lift_off = -1, first[STOPPED + 1];
    for (int& f : first) f = -1;
    int32_t top = 0;
    int16_t max_bank = 0;
    for (int i = 0; i < healthy.count; ++i) {
        const Sample& s = healthy.samples[i];
        if (first[s.phase] < 0) first[s.phase] = i;
        if (lift_off < 0 && s.z > m.params.gear_height) lift_off = i;
        if (s.z > top) top = s.z;
        if (s.phase == TURN && s.roll > max_bank) max_bank = s.roll;
        if (i < healthy.touchdown) {
            EXPECT_EQ(s.severity, 0) << "frame " << i;
        }
    }
    for (int p = ROLL; p <= STOPPED; ++p) EXPECT_GE(first[p], 0) << phase_names[p] << " reached";
    // The ground roll passes the rotation speed, and the wheels leave the
    // ground once the wing may lift there (twice the rotation speed).
    const Sample& rotate = healthy.samples[first[ROTATE]];
    EXPECT_GT(+rotate.speed, m.params.rotation_speed);
    EXPECT_EQ(+rotate.z, m.params.gear_height);
    ASSERT_GT(lift_off, first[ROTATE]);
    EXPECT_GT(healthy.samples[lift_off].speed, 2 * m.params.rotation_speed);
    EXPECT_LT(healthy.samples[lift_off].speed, 900);
    EXPECT_GT(top, 2500);
    // The turn: 60 degrees of bank, half a turn of heading, the height kept.
    EXPECT_GT(max_bank, 55 * DEG);
    EXPECT_LT(max_bank, 65 * DEG);
    const Sample& turn = healthy.samples[first[TURN]];
    const Sample& out = healthy.samples[first[ROLL_OUT]];
    EXPECT_GT(std::abs(int16_t(out.heading - turn.heading)), 0x7000);
    EXPECT_LT(std::abs(out.z - turn.z), 600);
    // The stall: warned, then departed; flying again when recovered.
    uint8_t stall_flags = 0;
    for (int i = first[STALL]; i < first[RECOVER] + 5; ++i) stall_flags |= healthy.samples[i].flags;
    EXPECT_EQ(stall_flags & (FLIGHT_STALL_WARNING | FLIGHT_DEPARTED), FLIGHT_STALL_WARNING | FLIGHT_DEPARTED);
    const Sample& recovered = healthy.samples[first[DESCEND]];
    EXPECT_EQ(recovered.flags & FLIGHT_DEPARTED, 0);
    EXPECT_GT(recovered.speed, 900);
    // The touchdown.
    ASSERT_GT(healthy.touchdown, first[DESCEND]);
    EXPECT_LE(healthy.severity, 1);
    EXPECT_EQ(healthy.samples[healthy.count - 1].severity, healthy.severity);
    EXPECT_EQ(healthy.flags_seen & FLIGHT_OVERSPEED, 0);

    // The same flight again.
    static flight_script::Run again;
    fly(&again, model.data(), 100);
    ASSERT_EQ(again.count, healthy.count);
    for (int i = 0; i < healthy.count; ++i) ASSERT_TRUE(same(again.samples[i], healthy.samples[i])) << "frame " << i;
}

TEST_F(FlightScript, WithTheLeftWingAt30TheRollPulsesShowInTheTrack) {
    fly(&healthy, model.data(), 100);
    fly(&damaged, model.data(), 30);
    int pulses = 0, other = 0;
    for (int i = 0; i < damaged.count; ++i) {
        const int16_t x = damaged.samples[i].stick_x;
        if (x == -120) ++pulses;
        if (x == 120) ++other;
    }
    EXPECT_GT(pulses, 20);
    EXPECT_EQ(other, 0) << "only the left wing is below 50";
    // Already on the runway the pulses steer the nose off the centre line,
    // which the healthy aircraft keeps.
    int drift = 0;
    for (int i = 0; i < 40; ++i) {
        EXPECT_LE(std::abs(healthy.samples[i].x), 2) << "frame " << i;
        drift = std::max(drift, std::abs(damaged.samples[i].x));
    }
    EXPECT_GT(drift, 30);
    // The lighter wing lifts later, and the damaged aircraft still lands.
    auto lift_off = [](const flight_script::Run& r) {
        for (int i = 0; i < r.count; ++i)
            if (r.samples[i].z > 67) return i;
        return -1;
    };
    EXPECT_GT(lift_off(damaged), lift_off(healthy) + 20);
    ASSERT_GT(damaged.touchdown, 0);
    EXPECT_LE(damaged.severity, 1);
}

}  // namespace
