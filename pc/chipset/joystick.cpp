/*
 * A write to the port stores the current time, and each read compares the time passed since then
 * with a limit worked out from each axis, so no timer events are needed. joystick_set and
 * joystick_unplug change the same state from outside. bind must supply the state before boot or
 * any port access.
 */
#include "pc/chipset/joystick.h"

#include "pc/core/bus.h"
#include "pc/core/image.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"

namespace pc {

namespace {

JoystickState* st = nullptr;
static_assert(fits_slot<JoystickState>(Slot::Joystick));

uint8_t port_read(void*, uint16_t) {
    // Held buttons read as 0: with only button 0 down, the upper four bits are Eh.
    uint8_t v = uint8_t(~(st->buttons << 4) & 0xF0);
    if (st->fired) {
        uint64_t since = now_ps() - st->fired_ps;
        for (int a = 0; a < 4; ++a) {
            // Axes 0-1 belong to stick 0 and axes 2-3 to stick 1, hence a / 2.
            bool plugged = st->plugged & (1 << (a / 2));
            if (!plugged || since < kJoyBasePs + uint64_t(st->axis[a]) * kJoyStepPs) v |= uint8_t(1 << a);
        }
    }
    return v;
}

void port_write(void*, uint16_t, uint8_t) {
    st->fired = 1;
    st->fired_ps = now_ps();
}

// Loops on the port time by counting reads: never idle.
const PortDevice kGamePort{"game port", port_read, port_write, nullptr, true};

} // namespace

void joystick_set(int stick, uint8_t x, uint8_t y, uint8_t buttons) {
    // Before bind, or for a stick other than 0 or 1, the call does nothing.
    if (!st || stick < 0 || stick > 1) return;
    st->plugged |= uint8_t(1 << stick);
    st->axis[stick * 2] = x;
    st->axis[stick * 2 + 1] = y;
    // Each stick owns two button bits, and the other stick's are kept: stick 1 with buttons 2 sets
    // bit 3 and clears bit 2.
    st->buttons = uint8_t((st->buttons & ~(3 << (stick * 2))) | ((buttons & 3) << (stick * 2)));
}

void joystick_unplug(int stick) {
    if (!st || stick < 0 || stick > 1) return;
    st->plugged &= uint8_t(~(1 << stick));
}

namespace joystick_internal {

void bind(JoystickState* state) { st = state; }

void boot(const Profile& p) {
    *st = JoystickState{};
    if (p.joystick) joystick_set(0, 128, 128, 0);
}

void register_ports(const Profile& p) {
    if (p.joystick) pc::register_ports(0x201, 1, kGamePort);
}

} // namespace joystick_internal

} // namespace pc
