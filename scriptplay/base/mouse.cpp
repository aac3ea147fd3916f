/*
 * Talks to the driver through interrupt 33h, shifting coordinates right on reading and left on
 * setting, so callers see only screen pixels.
 */
#include "scriptplay/base/mouse.h"

#include "pc/core/cpu.h"

int16_t mse_shift_x = 0, mse_shift_y = 0;
int16_t mse_screen_width = 320, mse_screen_height = 200;

namespace {

pc::Regs driver(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    pc::int86(0x33, r);
    return r;
}

// A 16-bit left shift, as the register shift gives it.
uint16_t shl(int16_t v, int16_t by) { return uint16_t(uint32_t(uint16_t(v)) << (by & 15)); }

}  // namespace

void mse_get(int16_t* x, int16_t* y, int16_t* buttons) {
    pc::Regs r = driver(0x0003);
    // With a shift of 1, driver column 400 reads as 200.
    if (x) *x = int16_t(r.cx >> (mse_shift_x & 15));
    if (y) *y = int16_t(r.dx >> (mse_shift_y & 15));
    if (buttons) *buttons = int16_t(r.bx);
}

void mse_set(int16_t x, int16_t y) {
    driver(0x0007, 0, shl(mse_screen_width, mse_shift_x));
    driver(0x0008, 0, shl(mse_screen_height, mse_shift_y));
    driver(0x000F, 7, 7);
    // The position goes last, when the new ranges already hold.
    driver(0x0004, shl(x, mse_shift_x), shl(y, mse_shift_y));
}

int16_t mse_latched() {
    int16_t buttons = 0;
    for (uint16_t b = 0; b < 2; ++b) {
        pc::Regs r;
        r.ax = 0x0005;
        r.bx = b;
        pc::int86(0x33, r);
        // BX returns the press count of button b; any nonzero count sets its bit, so both buttons
        // give 3.
        if (r.bx) buttons = int16_t(buttons | (1 << b));
    }
    return buttons;
}
