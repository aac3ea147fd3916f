// The game port: a read loop measures the stick's position through the
// port's cost, buttons read low while held, an unplugged stick never lets
// its bits fall, and without a joystick nothing answers.
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/chipset/joystick.h"
#include "pc/core/machine.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class Joystick : public pc_test::MachineTest {
protected:
    void SetUp() override { boot("joystick"); }
};

// What a program's calibration loop does: fire, count reads while the
// axis bit is set.
uint32_t count_axis(int bit, uint32_t limit = 65535) {
    pc::outb(0x201, 0xFF);
    uint32_t n = 0;
    while ((pc::inb(0x201) & (1 << bit)) && n < limit) ++n;
    return n;
}

TEST_F(Joystick, AReadLoopMeasuresTheScriptedPositionWithin2Percent) {
    const uint8_t positions[] = {32, 64, 128, 200, 255};
    for (uint8_t x : positions) {
        SCOPED_TRACE(int(x));
        pc::joystick_set(0, x, uint8_t(255 - x), 0);
        for (int axis = 0; axis < 2; ++axis) {
            uint8_t want = axis == 0 ? x : uint8_t(255 - x);
            if (want < 32) continue;
            uint64_t t0 = pc::now_ps();
            uint32_t n = count_axis(axis);
            // Each read costs the I/O time and nothing else.
            EXPECT_EQ(pc::now_ps() - t0, (n + 2) * pc::kIoCostPs);
            double us = double(n) * double(pc::kIoCostPs) / double(pc::kPsPerUs);
            double measured = (us * double(pc::kPsPerUs) - double(pc::kJoyBasePs)) / double(pc::kJoyStepPs);
            EXPECT_LE(std::fabs(measured - want), 0.02 * want) << "measured " << measured;
        }
    }
}

TEST_F(Joystick, ButtonsReadLowWhileHeldAndAnUnpluggedStickNeverFalls) {
    pc::joystick_set(0, 128, 128, 0x01);
    EXPECT_EQ(pc::inb(0x201) & 0xF0, 0xE0);
    pc::joystick_set(0, 128, 128, 0x02);
    EXPECT_EQ(pc::inb(0x201) & 0xF0, 0xD0);
    pc::joystick_set(0, 128, 128, 0);
    EXPECT_EQ(pc::inb(0x201) & 0xF0, 0xF0);
    EXPECT_EQ(pc::inb(0x201) & 0x0F, 0x00) << "no one-shot fired yet";
    EXPECT_EQ(count_axis(2), 65535u) << "stick B is not plugged in";
    // Once stick A's bits fell, the port reads the same value on and on:
    // the reads still cost their time only.
    uint64_t t0 = pc::now_ps();
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(pc::inb(0x201) & 0x03, 0);
    EXPECT_EQ(pc::now_ps() - t0, 1000 * pc::kIoCostPs);
}

TEST_F(Joystick, WithoutAJoystickTheBitsStaySteady) {
    pc::shutdown();
    boot("at386");
    pc::outb(0x201, 0);
    uint64_t t0 = pc::now_ps();
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(pc::inb(0x201), 0xFF);
    EXPECT_EQ(pc::now_ps() - t0, 2000 * pc::kIoCostPs);
    auto u = pc::unanswered_ports();
    EXPECT_NE(std::find(u.begin(), u.end(), 0x201), u.end());
}

} // namespace
