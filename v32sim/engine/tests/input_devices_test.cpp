// The joystick, timed through the game port on the joystick profile, and
// the mouse driver set up to report through the event handler; each on a
// machine without the device too.
#include "engine_fixture.h"

#include "pc/bios/mouse.h"
#include "pc/chipset/joystick.h"
#include "pc/core/costs.h"

#include <vector>

namespace {

using v32test::EngineTest;

// Drives the engine's joystick and mouse calls against scripted devices and checks what they
// return and store. Stick boots a machine with a joystick; Mouse runs the base SetUp and then sets
// the video mode through INT 10h. The two tests for a missing device use EngineTest directly. A
// joystick test calibrates first, because the axis reads depend on the centres left in
// stick_centre. A mouse test calls ms_init first, and after that positions and buttons reach the
// engine through its event handler.
class Stick : public EngineTest {
protected:
    void SetUp() override { boot("joystick"); }
};

// stick_centre holds x and y of stick 0, then x and y of stick 1. An axis that never answers gives
// up after 6000h reads, and the stored value is twice the count: 2 x 6000h = C000h. The same
// doubling makes 2 x 574 = 1148 for a centred stick.
TEST_F(Stick, CalibrationFindsThePluggedStickAndTheUnpluggedOneAtC000h) {
    EXPECT_EQ(stick_calibrate(), 1);
    EXPECT_EQ(stick_present[0], 1);
    EXPECT_EQ(stick_present[1], 0);
    EXPECT_EQ(stick_centre[2], 0xC000);
    EXPECT_EQ(stick_centre[3], 0xC000);
    // About 574 reads of 1 us for a stick at its centre, twice over.
    EXPECT_NEAR(stick_centre[0], 1148, 8);
    EXPECT_NEAR(stick_centre[1], 1148, 8);
    // -7 is a marker no call here would produce, so finding it afterwards proves that nothing was
    // written.
    int16_t x = -7, y = -7;
    EXPECT_EQ(stick_get_axes(1, &x, &y), 0);
    EXPECT_EQ(x, -7) << "an absent stick stores nothing";
    EXPECT_EQ(stick_get_directions(1), 0);
}

TEST_F(Stick, PositionsDirectionsAndButtons) {
    ASSERT_EQ(stick_calibrate(), 1);
    struct Case {
        const char* label;
        uint8_t px, py;  // the scripted stick, 128 the centre
        // Bounds rather than exact values, since an axis is measured by counting reads and can
        // land a step or two off.
        int16_t x_lo, x_hi, y_lo, y_hi;
        // Bits: 1 up, 2 down, 4 left, 8 right. Diagonals add up, so up left is 1 + 4 = 5 and down
        // right is 2 + 8 = 10.
        int16_t directions;
    } cases[] = {
        {"centre", 128, 128, -2, 2, -2, 2, 0},
        {"left", 0, 128, -128, -110, -2, 2, 1 * 4},
        {"right", 255, 128, 110, 127, -2, 2, 2 * 4},
        {"up", 128, 0, -2, 2, -128, -110, 1},
        {"down", 128, 255, -2, 2, 110, 127, 2},
        {"up left", 0, 0, -128, -110, -128, -110, 5},
        {"down right", 255, 255, 110, 127, 110, 127, 10},
        {"a little right: inside the dead band", 150, 128, 5, 50, -2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::joystick_set(0, c.px, c.py, 0);
        int16_t x = 0, y = 0;
        ASSERT_EQ(stick_get_axes(0, &x, &y), 1);
        EXPECT_GE(x, c.x_lo);
        EXPECT_LE(x, c.x_hi);
        EXPECT_GE(y, c.y_lo);
        EXPECT_LE(y, c.y_hi);
        EXPECT_EQ(stick_x, x);
        EXPECT_EQ(stick_y, y);
        // In the dead band case the axis still reports its small deflection, at least 5, while the
        // direction stays 0.
        EXPECT_EQ(stick_get_directions(0), c.directions);
    }
    // Bit 0 of held is button 0 and bit 1 is button 1, so 3 holds both. Buttons 2 and 3 belong to
    // stick 1.
    struct Button {
        uint8_t held;
        int16_t b0, b1;
    } buttons[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(int(b.held));
        pc::joystick_set(0, 128, 128, b.held);
        EXPECT_EQ(stick_button(0), b.b0);
        EXPECT_EQ(stick_button(1), b.b1);
        EXPECT_EQ(stick_button(2), 0) << "stick 1 is absent";
        EXPECT_EQ(stick_button(3), 0);
    }
}

TEST_F(Stick, AZeroCentreFailsTheRead) {
    ASSERT_EQ(stick_calibrate(), 1);
    // Only the y centre is spoiled. x has a good centre and still keeps its -7, so a read is all
    // or nothing.
    stick_centre[1] = 0;
    int16_t x = -7, y = -7;
    EXPECT_EQ(stick_get_axes(0, &x, &y), 0);
    EXPECT_EQ(x, -7);
}

TEST_F(Stick, TimingHoldsTheTimerInterruptsBack) {
    ASSERT_EQ(timer_install(13), 1);
    ASSERT_EQ(task_add(sys_tick_isr, 1), 1);
    // The count the loop below waits for advances in an interrupt handler, so interrupts have to
    // be on first.
    pc::sti();
    while (sys_ticks() < 2) pc::idle();
    // An unplugged stick's axis times out at 6000h reads: 24.6 ms with
    // interrupts off, about 6 ticks, of which one waits for the end and
    // the others are lost.
    uint32_t t = sys_ticks();
    // Simulated time runs on while interrupts are held back. The elapsed time shows that the long
    // waits took place, and so the low tick count means lost ticks and not a short calibration.
    // Six ticks for each of four axes make the 24 in the message.
    uint64_t t0 = pc::now_ps();
    pc::joystick_unplug(0);
    stick_calibrate();
    EXPECT_GT(pc::now_ps() - t0, 100 * pc::kPsPerMs);
    EXPECT_LE(sys_ticks() - t, 8u) << "instead of about 24";
}

TEST_F(EngineTest, NoJoystickReadsAsNone) {
    EXPECT_EQ(stick_calibrate(), 0);
    for (uint16_t c : stick_centre) EXPECT_EQ(c, 0xC000);
    int16_t x = -7, y = -7;
    EXPECT_EQ(stick_get_axes(0, &x, &y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(stick_get_directions(0), 0);
    EXPECT_EQ(stick_button(0), 0);
}

// The driver's functions as the program called them, in order.
std::vector<uint16_t> mouse_calls;
pc::FarPtr mouse_driver;
// AX is logged before chaining, because the driver returns values in it: function 0 overwrites it
// with its status. Chaining lets the real driver do the work.
void record_mouse(pc::Regs& r) {
    mouse_calls.push_back(r.ax);
    pc::chain(mouse_driver, r);
}

class Mouse : public EngineTest {
protected:
    // Mode 13h is 320 x 200, the screen from which the expected ranges below follow.
    void SetUp() override {
        EngineTest::SetUp();
        pc::Regs r;
        r.ax = 0x0013;
        pc::int86(0x10, r);
    }
    static pc::Regs position() {
        pc::Regs r;
        r.ax = 3;
        pc::int86(0x33, r);
        return r;
    }
};

TEST_F(Mouse, InitSetsTheDriverUpInOrderWithTheScreensRange) {
    // The vector is saved before it is replaced, since record_mouse chains to the saved one, and
    // both come before ms_init so that its first call is logged.
    mouse_calls.clear();
    mouse_driver = pc::get_vector(0x33);
    pc::set_vector(0x33, pc::make_stub(record_mouse));
    ASSERT_EQ(ms_init(), 1);
    EXPECT_EQ(mouse_calls, (std::vector<uint16_t>{0, 4, 1, 2, 0x0F, 4, 7, 8, 0x0C}));
    EXPECT_EQ(ms_init(), 0) << "already set up";
    pc::set_vector(0x33, mouse_driver);

    pc::Regs r = position();
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    // The range: 0 to 319 x 4 across, 0 to 199 x 4 down.
    pc::mouse_move_to(5000, 5000);
    r = position();
    EXPECT_EQ(r.cx, 1276);
    EXPECT_EQ(r.dx, 796);
}

TEST_F(Mouse, PositionAndButtonsComeThroughTheEventHandler) {
    ASSERT_EQ(ms_init(), 1);
    pc::sti();
    EXPECT_EQ(ms_set_pos(160, 100), 1);
    pc::Regs r = position();
    EXPECT_EQ(r.cx, 640);
    EXPECT_EQ(r.dx, 400);
    int16_t x = 0, y = 0;
    ms_get_pos(&x, &y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 100);

    struct Step {
        const char* label;
        int px, py;
        // Bit 0 is the left button and bit 1 the right, so going from 1 to 2 releases one and
        // presses the other.
        uint16_t buttons;
        int16_t x, y, left, right;
    } steps[] = {
        {"a move", 100, 50, 0, 100, 50, 0, 0},
        {"the left button", 100, 50, 1, 100, 50, 1, 0},
        {"a drag", 200, 150, 1, 200, 150, 1, 0},
        {"the right button", 200, 150, 2, 200, 150, 0, 1},
        {"the corner", 319, 199, 0, 319, 199, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        pc::mouse_move_to(s.px, s.py);
        pc::mouse_set_buttons(s.buttons);
        // Gives the machine a chance to deliver the event; ms_get_pos and ms_button report what
        // the handler last stored.
        pc::idle();
        ms_get_pos(&x, &y);
        EXPECT_EQ(x, s.x);
        EXPECT_EQ(y, s.y);
        EXPECT_EQ(ms_button(0), s.left);
        EXPECT_EQ(ms_button(1), s.right);
    }

    EXPECT_EQ(ms_shutdown(), 1);
    EXPECT_EQ(ms_shutdown(), 0);
    pc::mouse_move_to(10, 10);
    pc::idle();
    // ms_x is in the driver's units, four to a pixel: 319 x 4 = 1276, still the corner of the last
    // step.
    EXPECT_EQ(ms_x, 319 * 4) << "no handler after shutdown";
    EXPECT_EQ(ms_button(0), 0);
    EXPECT_EQ(ms_init(), 1) << "and set up again";
}

TEST_F(EngineTest, NoMouseDriverAnswersZeroAndStoresNothing) {
    // The default machine has a mouse driver, so this test needs another one, where vector 33h is
    // null.
    reboot("nomouse");
    EXPECT_TRUE(pc::get_vector(0x33).is_null());
    EXPECT_EQ(ms_init(), 0);
    int16_t x = -7, y = -7;
    ms_get_pos(&x, &y);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(ms_set_pos(160, 100), 0);
    EXPECT_EQ(ms_button(0), 0);
    EXPECT_EQ(ms_button(1), 0);
    EXPECT_EQ(ms_shutdown(), 0);
}

}  // namespace
