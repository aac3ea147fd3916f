// The joystick on the game port: the eight directions against the centre
// taken by joy_calibrate, the two buttons, the port left alone without a
// joystick, and a stick that never answers read as 0 in a bounded time.
#include "lib_fixture.h"

#include "orvlib/joystick.h"
#include "pc/chipset/joystick.h"
#include "pc/core/costs.h"

namespace {

using libtest::LibFixture;

class LibJoystick : public LibFixture {};

TEST_F(LibJoystick, DirectionsAndButtonsAgainstTheCentre) {
    reboot("joystick");
    pc::joystick_set(0, 128, 128, 0);
    joy_calibrate();
    ASSERT_GT(joy_centre_x, 100);
    ASSERT_GT(joy_centre_y, 100);
    struct Case {
        uint8_t x, y, buttons;
        int16_t direction, pressed;
    } cases[] = {
        {0, 0, 0, 5, 0},        // up and left
        {128, 0, 0, 1, 0},      // up
        {255, 0, 0, 9, 0},      // up and right
        {0, 128, 0, 4, 0},      // left
        {128, 128, 0, 0, 0},    // the centre
        {255, 128, 0, 8, 0},    // right
        {0, 255, 0, 6, 0},      // down and left
        {128, 255, 0, 2, 0},    // down
        {255, 255, 0, 10, 0},   // down and right
        {100, 156, 0, 0, 0},    // off the centre by less than 30 %
        {60, 200, 0, 6, 0},     // by more
        {128, 128, 1, 0, 1},    // the first button
        {128, 128, 2, 0, 2},    // the second
        {0, 0, 3, 5, 3},        // both, pushed up and left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x) << "," << int(c.y) << " buttons " << int(c.buttons));
        pc::joystick_set(0, c.x, c.y, c.buttons);
        EXPECT_EQ(joy_direction(), c.direction);
        EXPECT_EQ(joy_buttons(), c.pressed);
    }
}

// joystick_present 0: direction and buttons 0, the game port never read
// nor written, whether a stick is there or not.
TEST_F(LibJoystick, NoJoystickReadsZeroWithoutTouchingThePort) {
    for (const char* profile : {"at386", "joystick"}) {
        SCOPED_TRACE(profile);
        reboot(profile);
        pc::joystick_set(0, 0, 0, 3);
        lib_config.joystick_present = 0;
        pc::clear_port_log();
        EXPECT_EQ(joy_direction(), 0);
        EXPECT_EQ(joy_buttons(), 0);
        EXPECT_EQ(pc::port_reads(0x201), 0u);
        EXPECT_EQ(pc::port_writes(0x201), 0u);
    }
}

// An axis whose bit never falls (no card answering, a stick pulled out)
// stops the count at its bound and reads 0; the centre taken from it is
// 0, and against a centre of 0 the axis counts as centred.
TEST_F(LibJoystick, AStickThatNeverAnswersReadsZeroInBoundedTime) {
    struct Case {
        const char* label;
        const char* profile;
        bool unplug;
    } cases[] = {
        {"no game port: 201h reads FFh", "at386", false},
        {"the stick pulled out", "joystick", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reboot(c.profile);
        if (c.unplug) pc::joystick_unplug(0);
        int16_t x = -1, y = -1;
        const uint64_t t0 = pc::now_ps();
        joy_read_axes(&x, &y);
        EXPECT_LT(pc::now_ps() - t0, 100 * pc::kPsPerMs);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        joy_calibrate();
        EXPECT_EQ(joy_centre_x, 0);
        EXPECT_EQ(joy_centre_y, 0);
        EXPECT_EQ(joy_direction(), 0);
        if (c.unplug) {
            // Plugged back and pushed: still no divide by the centre of 0.
            pc::joystick_set(0, 0, 255, 0);
            EXPECT_EQ(joy_direction(), 0);
        }
    }
}

}  // namespace
