/*
 * Sets up the interrupt 33h driver to call ms_event on moves and on left or right button changes,
 * which copies buttons and position into shared words that the other calls read without asking the
 * driver. Until ms_init succeeds those calls do nothing or return 0.
 */
#include "v32sim/engine/mouse.h"

#include "v32sim/engine/video_driver.h"
#include "pc/core/cpu.h"

uint8_t ms_installed = 0;
uint8_t ms_buttons = 0;
uint16_t ms_x = 0, ms_y = 0;

namespace {

pc::Regs driver(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    pc::int86(0x33, r);
    return r;
}

}  // namespace

int16_t ms_init() {
    if (ms_installed) return 0;
    // A null vector is no driver: a call through it would go nowhere.
    if (pc::get_vector(0x33).is_null()) return 0;
    if (driver(0x0000).ax != 0xFFFF) return 0;
    driver(0x0004, 0x7FFF, 0x7FFF);
    driver(0x0001);
    driver(0x0002);
    driver(0x000F, 8, 8);
    driver(0x0004, 0, 0);
    // The last pixel sets the range: a width of 320 gives 319 * 4 = 1276, which shifts back to
    // 319.
    driver(0x0007, 0, uint16_t((screen_desc.width - 1u) * 4u));
    driver(0x0008, 0, uint16_t((screen_desc.height - 1u) * 4u));
    pc::FarPtr handler = pc::make_stub(ms_event);
    pc::Regs r;
    r.ax = 0x000C;
    r.cx = 0x1F;  // moves, left and right buttons down and up
    r.es = handler.seg;
    r.dx = handler.off;
    pc::int86(0x33, r);
    ms_installed = 1;
    return 1;
}

void ms_event(pc::Regs& r) {
    ms_buttons = uint8_t(r.bx);
    ms_x = r.cx;
    ms_y = r.dx;
}

int16_t ms_shutdown() {
    if (!ms_installed) return 0;
    ms_installed = 0;
    driver(0x0000);
    pc::Regs r;
    r.ax = 0x000C;
    r.cx = 0;
    r.es = 0;
    r.dx = 0;
    pc::int86(0x33, r);
    return 1;
}

void ms_get_pos(int16_t* x, int16_t* y) {
    if (!ms_installed) return;
    *x = int16_t(ms_x >> 2);
    *y = int16_t(ms_y >> 2);
}

int16_t ms_set_pos(int16_t x, int16_t y) {
    if (!ms_installed) return 0;
    // The words are set here too, so ms_get_pos gives the new place without waiting for an event.
    ms_x = uint16_t(uint16_t(x) * 4u);
    ms_y = uint16_t(uint16_t(y) * 4u);
    driver(0x0004, ms_x, ms_y);
    return 1;
}

int16_t ms_button(int16_t which) {
    if (!ms_installed) return 0;
    return int16_t(which ? (ms_buttons >> 1) & 1 : ms_buttons & 1);
}
