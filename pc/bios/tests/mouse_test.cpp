// The mouse driver: its presence per profile, the reset, the position in
// the units the mode and the program's ranges give, the counters, and the
// event handler called through IRQ 12 with the conditions it asked for.
#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/bios/mouse.h"
#include "pc/bios/vga_bios.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the mouse driver from both ends: mouse() calls interrupt 33h as a program would, while
// pc::mouse_move_to() and pc::mouse_set_buttons() play the device. Positions go in as screen
// pixels and come back in the driver's units, which depend on the mode and on the ranges set. The
// event test also installs handler(), which leaves its registers in the shared vector calls.
class Mouse : public pc_test::MachineTest {};

// Returns the registers as the driver leaves them. ES is not a parameter, so function 0Ch, which
// takes its handler in ES:DX, needs a register block of its own.
pc::Regs mouse(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::int86(0x33, r);
    return r;
}

TEST_F(Mouse, DriverIsThereOnlyWhereTheProfileHasOne) {
    pc::FarPtr v = pc::get_vector(0x33);
    ASSERT_FALSE(v.is_null());
    EXPECT_NE(pc::peekb(v), 0xCF) << "not an IRET";
    EXPECT_EQ(mouse(0).ax, 0xFFFF);
    pc::shutdown();
    boot("nomouse");
    EXPECT_TRUE(pc::get_vector(0x33).is_null());
}

// With ranges set, a pixel is scaled by range over screen size: in mode 13h a range of 320 * 8
// turns x 160 into 1280. In text mode the pixel is first cut to its cell: x 94 / 9 is column 10,
// times 8 gives 80.
TEST_F(Mouse, PositionIsReportedInTheUnitsOfTheModeAndTheProgramsRanges) {
    struct Case {
        const char* label;
        uint16_t mode;          // a BIOS mode, or a VESA mode
        int32_t range_x, range_y;  // -1: the driver's defaults
        int px, py;
        uint16_t ux, uy;
    } cases[] = {
        {"13h, defaults: x counts twice", 0x13, -1, -1, 100, 50, 200, 50},
        {"13h, ranges of 8 times the screen", 0x13, 320 * 8, 200 * 8, 160, 100, 1280, 800},
        {"13h, ranges of 4 times the last pixel", 0x13, 319 * 4, 199 * 4, 160, 100, 640, 400},
        {"13h, the right edge", 0x13, 320 * 8, 200 * 8, 319, 199, 2552, 1592},
        {"12h, defaults", 0x12, -1, -1, 100, 50, 100, 50},
        {"640x400, shifted by 1", 0x100, 640 << 1, 400 << 1, 320, 200, 640, 400},
        {"a pixel past the screen is the edge", 0x13, -1, -1, 5000, 5000, 638, 199},
        {"text: 8 units a cell", 0x03, -1, -1, 9 * 10 + 4, 16 * 5 + 15, 80, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.mode >= 0x100) ASSERT_TRUE(pc::video_set_vesa_mode(c.mode));
        else ASSERT_TRUE(pc::video_set_mode(uint8_t(c.mode)));
        // Reset after the mode set, so that the ranges of the case before do not reach the cases
        // that rely on the defaults.
        mouse(0);
        if (c.range_x >= 0) {
            mouse(7, 0, 0, uint16_t(c.range_x));
            mouse(8, 0, 0, uint16_t(c.range_y));
            // The mickey ratio changes too, yet the expected positions follow from the ranges
            // alone.
            mouse(0x0F, 0, 7, 7);
        }
        pc::mouse_move_to(c.px, c.py);
        pc::Regs r = mouse(3);
        EXPECT_EQ(r.cx, c.ux);
        EXPECT_EQ(r.dx, c.uy);
        EXPECT_EQ(r.bx, 0);
    }
}

TEST_F(Mouse, SetPositionIsClampedToTheRanges) {
    mouse(0);
    // The limits become 10 to 100, so the 7 asked for below ends up as 10.
    mouse(7, 0, 100, 10);  // given backwards: the driver sorts them
    mouse(8, 0, 0, 50);
    mouse(4, 0, 7, 500);
    pc::Regs r = mouse(3);
    EXPECT_EQ(r.cx, 10);
    EXPECT_EQ(r.dx, 50);
}

TEST_F(Mouse, CountersReportMotionAndPresses) {
    ASSERT_TRUE(pc::video_set_mode(0x12));
    mouse(0);
    mouse(0x0F, 0, 8, 8);  // a mickey a unit
    (void)mouse(0x0B);
    // The counts of 10 each way are measured from (320, 240), the middle of the 640x480 screen,
    // where the reset puts the pointer.
    pc::mouse_move_to(330, 250);
    pc::Regs r = mouse(0x0B);
    EXPECT_EQ(int16_t(r.cx), 10);
    EXPECT_EQ(int16_t(r.dx), 10);
    EXPECT_EQ(mouse(0x0B).cx, 0) << "read counters start again";
    // Bit 1 is the right button: down, up and down again makes two presses and one release, with
    // the button still held.
    pc::mouse_set_buttons(2);
    pc::mouse_set_buttons(0);
    pc::mouse_set_buttons(2);
    r = mouse(5, 1);
    EXPECT_EQ(r.ax, 2) << "right held";
    EXPECT_EQ(r.bx, 2) << "two presses";
    EXPECT_EQ(r.cx, 330);
    r = mouse(6, 1);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(mouse(5, 1).bx, 0);
}

struct Call {
    uint16_t ax, bx, cx, dx;
};
// At file scope because handler() is a plain function with no other way to reach the test; cleared
// before use.
std::vector<Call> calls;

void handler(pc::Regs& r) { calls.push_back({r.ax, r.bx, r.cx, r.dx}); }

TEST_F(Mouse, EventHandlerIsCalledWithTheConditionsItsMaskAskedFor) {
    ASSERT_TRUE(pc::video_set_mode(0x13));
    mouse(0);
    calls.clear();
    pc::FarPtr h = pc::make_stub(handler);
    pc::Regs r;
    r.ax = 0x0C;
    r.cx = 0x06;  // left down and left up only
    r.es = h.seg;
    r.dx = h.off;
    pc::int86(0x33, r);
    // Each change of the mouse is followed by a port read, which gives the pending interrupt a
    // point to be taken before calls is checked.
    pc::mouse_move_to(10, 20);
    (void)pc::inb(0x61);
    EXPECT_TRUE(calls.empty()) << "a move is not in the mask";
    pc::mouse_set_buttons(1);
    (void)pc::inb(0x61);
    // Left stays down and right joins it, so the mask of left events lets nothing through.
    pc::mouse_set_buttons(3);
    (void)pc::inb(0x61);
    EXPECT_EQ(calls.size(), 1u) << "the right button is not in the mask";
    pc::mouse_set_buttons(0);
    (void)pc::inb(0x61);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ax, 0x02);
    EXPECT_EQ(calls[0].bx, 1);
    // Pixel 10 in mode 13h, doubled by the default units.
    EXPECT_EQ(calls[0].cx, 20);
    EXPECT_EQ(calls[0].dx, 20);
    EXPECT_EQ(calls[1].ax, 0x04) << "only the left release of the two";
    EXPECT_EQ(calls[1].bx, 0);
    // With interrupts off the call waits for them.
    r.ax = 0x0C;
    // All moves and both buttons now; ES:DX still holds the handler's address from the first call.
    r.cx = 0x1F;
    pc::int86(0x33, r);
    pc::cli();
    pc::mouse_move_to(30, 20);
    (void)pc::inb(0x61);
    EXPECT_EQ(calls.size(), 2u);
    // The waiting move is delivered here, with no port read needed.
    pc::sti();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].ax, 0x01);
    EXPECT_EQ(calls[2].cx, 60);
    // Mask 0 removes the handler.
    r.cx = 0;
    r.es = 0;
    r.dx = 0;
    pc::int86(0x33, r);
    pc::mouse_set_buttons(1);
    (void)pc::inb(0x61);
    EXPECT_EQ(calls.size(), 3u);
}

} // namespace
