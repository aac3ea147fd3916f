/*
 * Implements interrupt 33h over one shared MouseState and feeds it pointer and button input. The
 * mouse_ functions turn picture pixels or relative mickeys into driver units within the program's
 * range, store the new state, then pass condition bits to raise_events. That latches the
 * conditions and raises IRQ 12, whose handler irq12 calls the program's routine. The int33
 * functions read and set the same state at other times. The state must be bound before boot resets
 * it.
 */
#include "pc/bios/mouse.h"

#include "pc/core/bus.h"
#include "pc/core/image.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/chipset/pic.h"
#include "pc/video/vga.h"

namespace pc {

namespace {

MouseState* st = nullptr;
static_assert(fits_slot<MouseState>(Slot::Mouse));

constexpr uint16_t kMoved = 0x01;
constexpr uint8_t kMouseIrq = 12;
// The second interrupt controller's IRQs 8 to 15 sit at vectors 70h to 77h on a PC, so IRQ 12 is
// 70h + 4.
constexpr uint8_t kMouseVector = 0x74;

// The driver's virtual screen of the current mode.
int16_t virtual_height() {
    // The VESA mode is tested first, so it wins over whatever the mode byte at 0049h holds. Text
    // modes fall through to 200, which is 25 rows of 8 units.
    const VgaState& v = vga_state();
    if (v.vesa_mode == 0x100) return 400;
    if (v.vesa_mode == 0x101) return 480;
    uint8_t mode = peekb(bda(0x49));
    if (mode == 0x0F || mode == 0x10) return 350;
    if (mode == 0x11 || mode == 0x12) return 480;
    return 200;
}

// Takes 32 bits so that a sum is compared before it is narrowed; lo must not exceed hi.
int16_t clamp(int32_t v, int16_t lo, int16_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

// The picture's extent in pixels, as the script counts them.
void picture_size(int& w, int& h) {
    // The fallbacks keep both extents positive, as to_units divides by them.
    VgaGeometry g = vga_geometry();
    w = g.width > 0 ? g.width : 640;
    h = g.height > 0 ? g.height : 200;
}

// A range at least as wide as the picture gets a whole factor, rounded to nearest because a range
// usually ends one short of a multiple: 0 to 639 over 320 pixels gives (639 + 160) / 320 = 2, so
// pixel 319 becomes 638. A narrower range is interpolated so that the last pixel lands on hi: 0 to
// 319 over 640 pixels turns 639 into 319.
int16_t to_units(int p, int extent, int16_t lo, int16_t hi) {
    int32_t span = int32_t(hi) - lo;
    if (p < 0) p = 0;
    if (p >= extent) p = extent - 1;
    int32_t u;
    if (span >= extent) {
        int32_t factor = (span + extent / 2) / extent;
        u = lo + int32_t(p) * factor;
    } else {
        u = lo + int32_t(p) * span / (extent > 1 ? extent - 1 : 1);
    }
    return clamp(u, lo, hi);
}

// Centres the pointer, hides it and drops the program's handler. The held buttons are left alone,
// since they follow the input and not the program.
void reset_driver() {
    int16_t h = virtual_height();
    st->min_x = 0;
    st->max_x = 639;
    st->min_y = 0;
    st->max_y = int16_t(h - 1);
    st->x = 320;
    st->y = int16_t(h / 2);
    st->mickey_x = 8;
    st->mickey_y = 16;
    st->motion_x = st->motion_y = 0;
    for (int i = 0; i < 3; ++i) st->presses[i] = st->releases[i] = 0;
    st->event_mask = 0;
    st->handler_seg = st->handler_off = 0;
    st->shown = -1;
    st->pending = 0;
    st->threshold = 64;
    st->sens_x = st->sens_y = 50;
    st->sens_speed = 64;
}

// Conditions are ORed in, so several events before the interrupt is served merge into one handler
// call. Nothing is latched without a handler or a matching mask bit.
void raise_events(uint16_t conditions) {
    if (!(conditions & st->event_mask) || (st->handler_seg == 0 && st->handler_off == 0)) return;
    st->pending |= conditions;
    irq_raise(kMouseIrq);
}

// The driver's IRQ 12: the program's handler with the conditions it asked
// for, then the end of interrupt.
void irq12(Regs&) {
    // The mask is applied again because the program may have changed it since the interrupt was
    // raised. Pending is cleared before the call, so conditions raised while the handler runs
    // survive for the next interrupt.
    uint16_t cond = uint16_t(st->pending & st->event_mask);
    st->pending = 0;
    if (cond && (st->handler_seg || st->handler_off)) {
        Regs r;
        r.ax = cond;
        r.bx = st->buttons;
        r.cx = uint16_t(st->x);
        r.dx = uint16_t(st->y);
        r.si = uint16_t(st->last_dx);
        r.di = uint16_t(st->last_dy);
        call_far(FarPtr{st->handler_seg, st->handler_off}, r);
    }
    // IRQ 12 arrives through the second controller, so both need the end of interrupt, the second
    // one first.
    outb(0xA0, 0x20);
    outb(0x20, 0x20);
}

// Reading clears the count of the requested button only; the position of its last press or release
// stays. A button number above 2 still gets the held buttons in AX, with zeros elsewhere.
void button_info(Regs& r, bool press) {
    uint16_t b = r.bx;
    r.ax = st->buttons;
    if (b > 2) {
        r.bx = r.cx = r.dx = 0;
        return;
    }
    if (press) {
        r.bx = st->presses[b];
        r.cx = uint16_t(st->press_x[b]);
        r.dx = uint16_t(st->press_y[b]);
        st->presses[b] = 0;
    } else {
        r.bx = st->releases[b];
        r.cx = uint16_t(st->release_x[b]);
        r.dx = uint16_t(st->release_y[b]);
        st->releases[b] = 0;
    }
}

// Accepts the limits in either order, which keeps lo <= hi for clamp.
void sort_range(Regs& r, int16_t& lo, int16_t& hi) {
    int16_t a = int16_t(r.cx), b = int16_t(r.dx);
    lo = a < b ? a : b;
    hi = a < b ? b : a;
}

void int33(Regs& r) {
    switch (r.ax) {
    case 0x0000:
        reset_driver();
        r.ax = 0xFFFF;
        r.bx = 2;
        return;
    // Hides nest but shows stop at 0: after two hides from 0 the counter is -2 and needs two
    // shows.
    case 0x0001: if (st->shown < 0) ++st->shown; return;
    case 0x0002: --st->shown; return;
    case 0x0003:
        r.bx = st->buttons;
        r.cx = uint16_t(st->x);
        r.dx = uint16_t(st->y);
        return;
    case 0x0004:
        st->x = clamp(int16_t(r.cx), st->min_x, st->max_x);
        st->y = clamp(int16_t(r.dx), st->min_y, st->max_y);
        return;
    case 0x0005: button_info(r, true); return;
    case 0x0006: button_info(r, false); return;
    case 0x0007:
        sort_range(r, st->min_x, st->max_x);
        st->x = clamp(st->x, st->min_x, st->max_x);
        return;
    case 0x0008:
        sort_range(r, st->min_y, st->max_y);
        st->y = clamp(st->y, st->min_y, st->max_y);
        return;
    case 0x000A:  // the text pointer's masks: accepted
    case 0x0010:  // the exclusion area
        return;
    case 0x000B:
        r.cx = uint16_t(int16_t(st->motion_x));
        r.dx = uint16_t(int16_t(st->motion_y));
        st->motion_x = st->motion_y = 0;
        return;
    case 0x000C:
        st->event_mask = r.cx;
        st->handler_seg = r.es;
        st->handler_off = r.dx;
        return;
    case 0x000F:
        // Zero becomes 1 because mouse_move_by divides by the ratio.
        st->mickey_x = r.cx ? r.cx : 1;
        st->mickey_y = r.dx ? r.dx : 1;
        return;
    case 0x0013: st->threshold = r.dx; return;
    case 0x0014: {
        // CX, ES and DX carry both the new handler in and the old one out, so the old values are
        // saved first.
        uint16_t mask = st->event_mask, seg = st->handler_seg, off = st->handler_off;
        st->event_mask = r.cx;
        st->handler_seg = r.es;
        st->handler_off = r.dx;
        r.cx = mask;
        r.es = seg;
        r.dx = off;
        return;
    }
    case 0x001A:
        st->sens_x = r.bx;
        st->sens_y = r.cx;
        st->sens_speed = r.dx;
        return;
    case 0x001B:
        r.bx = st->sens_x;
        r.cx = st->sens_y;
        r.dx = st->sens_speed;
        return;
    case 0x001D: st->page = r.bl; return;
    case 0x001E: r.bx = st->page; return;
    case 0x0021:
        reset_driver();
        r.ax = 0xFFFF;
        r.bx = 2;
        return;
    case 0x0024:
        r.bx = 0x0626;  // version 6.26
        r.ch = 4;       // a PS/2 mouse
        r.cl = 0;
        return;
    default: return;
    }
}

} // namespace

// In a text mode the driver counts 8 units a character cell, whatever
// the cell's pixels.
int16_t text_units(int p, int cell, int16_t lo, int16_t hi) {
    // Whole cells only: pixel 100 with 9-dot cells is cell 11, so 88 units.
    if (p < 0) p = 0;
    return clamp(int32_t(p / (cell > 0 ? cell : 8)) * 8, lo, hi);
}

int16_t mouse_units_x(int x_px) {
    VgaGeometry g = vga_geometry();
    if (g.text) return text_units(x_px, g.dots, st->min_x, st->max_x);
    int w, h;
    picture_size(w, h);
    return to_units(x_px, w, st->min_x, st->max_x);
}

int16_t mouse_units_y(int y_px) {
    VgaGeometry g = vga_geometry();
    if (g.text) return text_units(y_px, g.char_height, st->min_y, st->max_y);
    int w, h;
    picture_size(w, h);
    return to_units(y_px, h, st->min_y, st->max_y);
}

void mouse_move_to(int x_px, int y_px) {
    if (!st) return;
    int16_t nx = mouse_units_x(x_px), ny = mouse_units_y(y_px);
    // A move that stays within the same unit raises no event and counts no mickeys.
    if (nx == st->x && ny == st->y) return;
    // Mickeys the move took at the program's ratio.
    int32_t dx = (int32_t(nx) - st->x) * st->mickey_x / 8;
    int32_t dy = (int32_t(ny) - st->y) * st->mickey_y / 8;
    st->motion_x += dx;
    st->motion_y += dy;
    st->last_dx = int16_t(dx);
    st->last_dy = int16_t(dy);
    st->x = nx;
    st->y = ny;
    raise_events(kMoved);
}

void mouse_move_by(int dx, int dy) {
    if (!st || (dx == 0 && dy == 0)) return;
    // Mickeys below one unit carry over to the next move, so slow motion
    // still moves the pointer.
    static int32_t rest_x = 0, rest_y = 0;
    int32_t mx = st->mickey_x ? st->mickey_x : 8, my = st->mickey_y ? st->mickey_y : 16;
    // Scaled by 8 to match the ratio: at 16, a move of 3 gives 24, so one unit and a rest of 8;
    // the next 3 gives 32, so two units.
    int32_t ux = (int32_t(dx) * 8 + rest_x), uy = (int32_t(dy) * 8 + rest_y);
    rest_x = ux % mx;
    rest_y = uy % my;
    // Motion counts in full even when the range stops the pointer, so a program reading mickeys
    // still sees movement at the edge.
    st->motion_x += dx;
    st->motion_y += dy;
    st->last_dx = int16_t(dx);
    st->last_dy = int16_t(dy);
    st->x = clamp(int32_t(st->x) + ux / mx, st->min_x, st->max_x);
    st->y = clamp(int32_t(st->y) + uy / my, st->min_y, st->max_y);
    raise_events(kMoved);
}

void mouse_set_buttons(uint16_t buttons) {
    if (!st) return;
    buttons &= 7;
    // Only buttons that changed are counted. Going from left to right held gives 04h (left
    // released) and 08h (right pressed) in a single event, 0Ch.
    uint16_t changed = uint16_t(st->buttons ^ buttons);
    uint16_t cond = 0;
    for (int b = 0; b < 3; ++b) {
        if (!(changed & (1 << b))) continue;
        // The condition bits go left, right, middle: press then release.
        static constexpr uint16_t press_bit[3] = {0x02, 0x08, 0x20};
        if (buttons & (1 << b)) {
            ++st->presses[b];
            st->press_x[b] = st->x;
            st->press_y[b] = st->y;
            cond |= press_bit[b];
        } else {
            ++st->releases[b];
            st->release_x[b] = st->x;
            st->release_y[b] = st->y;
            cond |= uint16_t(press_bit[b] << 1);
        }
    }
    // Stored before the event is raised, since irq12 hands the held buttons to the program in BX.
    st->buttons = buttons;
    if (cond) raise_events(cond);
}

namespace mouse_internal {

void bind(MouseState* state) { st = state; }

void boot(const Profile& p) {
    *st = MouseState{};
    // Must follow the clearing above, which zeroes what the reset leaves untouched, such as the
    // buttons and the page.
    reset_driver();
    if (p.mouse) set_vector(0x33, resident_stub(0x33));
}

void register_residents(const Profile& p) {
    if (!p.mouse) return;
    register_resident(0x33, int33);
    register_resident(kMouseVector, irq12);
}

} // namespace mouse_internal

} // namespace pc
