/*
 * Times each axis of the game port by counting port reads and turns the count into a position
 * relative to a measured rest value. stick_calibrate must run first, with the sticks at rest,
 * because it fills the centres and presence flags that the other calls test. Axis and direction
 * reads share read_stick, while buttons are read straight from the port.
 */
#include "v32sim/engine/joystick.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"

uint16_t stick_centre[4];
uint8_t stick_present[2];
int16_t stick_x = 0, stick_y = 0;

namespace {

constexpr uint16_t kGamePort = 0x201;
constexpr uint16_t kCalibrationLimit = 0x3000;
constexpr uint16_t kAbsent = 0xC000;  // twice a count that ran to its limit

// Reads of the port while the axis's one-shot runs.
uint32_t time_axis(int axis, uint32_t limit) {
    uint8_t bit = uint8_t(1u << axis);
    // A one-shot still running from an earlier write would spoil the count, so up to 1024 reads
    // wait for its bit to drop.
    for (uint32_t i = 0; i < 1024 && (pc::inb(kGamePort) & bit); ++i) {
    }
    pc::cli();
    pc::outb(kGamePort, 0xFF);
    bool rose = false;
    for (uint32_t i = 0; i < 4 * limit; ++i)
        if (pc::inb(kGamePort) & bit) {
            rose = true;
            break;
        }
    if (!rose) {
        pc::sti();
        return 0;
    }
    uint32_t count = 0;
    while (count < 2 * limit && (pc::inb(kGamePort) & bit)) ++count;
    pc::sti();
    return count;
}

bool read_stick(int stick, int16_t* x, int16_t* y) {
    if (!stick_present[stick]) return false;
    int16_t v[2];
    for (int i = 0; i < 2; ++i) {
        uint16_t centre = stick_centre[stick * 2 + i];
        if (centre == 0) return false;
        uint32_t count = time_axis(stick * 2 + i, centre);
        // A centre is twice the rest count: a rest count of 400 gives centre 800, so 400 reads as
        // 0, while 800 gives 128 and is cut to 127.
        int32_t value = int32_t(count * 256u / centre) - 128;
        v[i] = int16_t(value > 127 ? 127 : value);
    }
    *x = v[0];
    *y = v[1];
    stick_x = v[0];
    stick_y = v[1];
    return true;
}

int16_t direction(int16_t v) { return v < -50 ? 1 : v > 50 ? 2 : 0; }

}  // namespace

int16_t stick_calibrate() {
    for (int a = 0; a < 4; ++a)
        stick_centre[a] = uint16_t(2u * time_axis(a, kCalibrationLimit));
    stick_present[0] = stick_centre[0] != kAbsent && stick_centre[1] != kAbsent;
    stick_present[1] = stick_centre[2] != kAbsent && stick_centre[3] != kAbsent;
    return int16_t(stick_present[0] | (stick_present[1] << 1));
}

int16_t stick_get_axes(int16_t stick, int16_t* x, int16_t* y) {
    return read_stick(stick ? 1 : 0, x, y) ? 1 : 0;
}

int16_t stick_get_directions(int16_t stick) {
    int16_t x, y;
    if (!read_stick(stick ? 1 : 0, &x, &y)) return 0;
    return int16_t(direction(x) * 4 + direction(y));
}

int16_t stick_button(int16_t button) {
    int b = button & 3;
    if (!stick_present[b >> 1]) return 0;
    return (pc::inb(kGamePort) & (0x10 << b)) ? 0 : 1;
}
