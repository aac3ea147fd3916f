#include "orvlib/joystick.h"

#include "orvlib/system.h"
#include "pc/core/bus.h"

int16_t joy_centre_x = 0, joy_centre_y = 0;

namespace {

// A stick pulled out while the program runs leaves its bits set: the count
// stops here, far above any reading of a stick that is there.
constexpr int32_t kMaxPasses = 0x7FFF;

// One axis: centred below 30 % off its centre. A centre or a reading of 0
// (a stick that never answered) counts as centred rather than dividing by
// zero or pointing the stick to a side it was never pushed to.
int16_t axis(int16_t reading, int16_t centre, int16_t low, int16_t high) {
    if (centre <= 0 || reading <= 0) return 0;
    int32_t off = reading - centre;
    if (off < 0) off = -off;
    if (off * 100 / centre < 30) return 0;
    return reading > centre ? high : low;
}

}  // namespace

void joy_read_axes(int16_t* x, int16_t* y) {
    pc::outb(0x201, 0);
    int32_t cx = 0, cy = 0;
    uint8_t bits = 0x03;
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        bits = pc::inb(0x201) & 0x03;
        if (bits == 0) break;
        if (bits & 1) ++cx;
        if (bits & 2) ++cy;
    }
    if (bits & 1) cx = 0;
    if (bits & 2) cy = 0;
    if (x) *x = int16_t(cx);
    if (y) *y = int16_t(cy);
}

void joy_calibrate() { joy_read_axes(&joy_centre_x, &joy_centre_y); }

int16_t joy_direction() {
    if (!lib_config.joystick_present) return 0;
    int16_t x = 0, y = 0;
    joy_read_axes(&x, &y);
    return int16_t(axis(x, joy_centre_x, JOY_LEFT, JOY_RIGHT) | axis(y, joy_centre_y, JOY_UP, JOY_DOWN));
}

int16_t joy_buttons() {
    if (!lib_config.joystick_present) return 0;
    return int16_t((uint8_t(~pc::inb(0x201)) >> 4) & 0x03);
}
