#include "orvlib/joystick.h"

#include "pc/core/bus.h"

int16_t joy_centre_x = 0, joy_centre_y = 0;

namespace {

// A stick pulled out while the program runs leaves its bits set: the count
// stops here, far above any reading of a stick that is there.
constexpr int32_t kMaxPasses = 0x7FFF;

}  // namespace

void joy_read_axes(int16_t* x, int16_t* y) {
    pc::outb(0x201, 0);
    int32_t cx = 0, cy = 0;
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        uint8_t bits = pc::inb(0x201) & 0x03;
        if (bits == 0) break;
        if (bits & 1) ++cx;
        if (bits & 2) ++cy;
    }
    if (x) *x = int16_t(cx);
    if (y) *y = int16_t(cy);
}

void joy_calibrate() { joy_read_axes(&joy_centre_x, &joy_centre_y); }
