// The landing's start data and flight model. Every sum and product that
// the machine formed in 16 or 32 bits wraps here through r3d_add32 and its
// sisters, so no signed overflow is left to the compiler.
#include "orv/play/landing.h"

#include "orv/engine3d/math3d.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"

LandingState landing_state;

// Written out once from 200 cos(2i 3.1416 / 180), truncated: the heading
// display and the motion must agree with the original's rounding.
const int16_t COS200[180] = {
    200, 199, 199, 198, 198, 196, 195, 194, 192, 190, 187, 185, 182, 179, 176,
    173, 169, 165, 161, 157, 153, 148, 143, 138, 133, 128, 123, 117, 111, 105,
    99, 93, 87, 81, 74, 68, 61, 55, 48, 41, 34, 27, 20, 13, 6,
    0, -6, -13, -20, -27, -34, -41, -48, -55, -61, -68, -74, -81, -87, -93,
    -100, -105, -111, -117, -123, -128, -133, -138, -143, -148, -153, -157, -161, -165, -169,
    -173, -176, -179, -182, -185, -187, -190, -192, -194, -195, -196, -198, -198, -199, -199,
    -199, -199, -199, -198, -198, -196, -195, -194, -192, -190, -187, -185, -182, -179, -176,
    -173, -169, -165, -161, -157, -153, -148, -143, -138, -133, -128, -123, -117, -111, -105,
    -99, -93, -87, -81, -74, -68, -61, -55, -48, -41, -34, -27, -20, -13, -6,
    0, 6, 13, 20, 27, 34, 41, 48, 55, 61, 68, 74, 81, 87, 93,
    100, 105, 111, 117, 123, 128, 133, 138, 143, 148, 153, 157, 161, 165, 169,
    173, 176, 179, 182, 185, 187, 190, 192, 194, 195, 196, 198, 198, 199, 199,
};
const int16_t SIN200[180] = {
    0, 6, 13, 20, 27, 34, 41, 48, 55, 61, 68, 74, 81, 87, 93,
    100, 105, 111, 117, 123, 128, 133, 138, 143, 148, 153, 157, 161, 165, 169,
    173, 176, 179, 182, 185, 187, 190, 192, 194, 195, 196, 198, 198, 199, 199,
    199, 199, 199, 198, 198, 196, 195, 194, 192, 190, 187, 185, 182, 179, 176,
    173, 169, 165, 161, 157, 153, 148, 143, 138, 133, 128, 123, 117, 111, 105,
    99, 93, 87, 81, 74, 68, 61, 55, 48, 41, 34, 27, 20, 13, 6,
    0, -6, -13, -20, -27, -34, -41, -48, -55, -61, -68, -74, -81, -87, -93,
    -100, -105, -111, -117, -123, -128, -133, -138, -143, -148, -153, -157, -161, -165, -169,
    -173, -176, -179, -182, -185, -187, -190, -192, -194, -195, -196, -198, -198, -199, -199,
    -199, -199, -199, -198, -198, -196, -195, -194, -192, -190, -187, -185, -182, -179, -176,
    -173, -169, -165, -161, -157, -153, -148, -143, -138, -133, -128, -123, -117, -111, -105,
    -99, -93, -87, -81, -74, -68, -61, -55, -48, -41, -34, -27, -20, -13, -6,
};

void lnd_reset_state() { landing_state = LandingState{}; }

namespace {

// A 32-bit product as the machine's, wrapping.
int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// One "%d" from p (not past end): an optional sign and the digits after
// it, accumulated as a 32-bit int that wraps. False when no digit follows.
bool read_number(const uint8_t*& p, const uint8_t* end, int32_t* out) {
    const uint8_t* q = p;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) negative = *q++ == '-';
    if (q >= end || *q < '0' || *q > '9') return false;
    uint32_t v = 0;
    while (q < end && *q >= '0' && *q <= '9') v = v * 10u + uint32_t(*q++ - '0');
    *out = int32_t(negative ? 0u - v : v);
    p = q;
    return true;
}

}  // namespace

void lnd_parse_positions(const uint8_t* data, int32_t size) {
    const uint8_t* p = data;
    const uint8_t* end = data + (size > 0 ? size : 0);
    int32_t n[13] = {};
    for (int32_t& value : n) {
        while (p < end && (*p <= 32 || *p >= 128)) ++p;
        if (p >= end) System_Err(-1, "ATTER.POS");
        // Text that is no number leaves the value 0; its bytes are skipped
        // below with the rest of the word.
        read_number(p, end, &value);
        while (p < end && *p >= 33 && *p <= 127) ++p;
    }
    LandingState& s = landing_state;
    s.runway_object = r3d_low16(n[0]);
    for (int i = 0; i < 3; ++i) s.start_offset[i] = r3d_low16(n[1 + i]);
    s.start_speed = r3d_low16(n[4]);
    s.projection_distance = r3d_low16(n[5]);
    s.blend_colour_base = uint8_t(uint32_t(n[7]));
    s.fill_colour = uint8_t(uint32_t(n[9]));
    s.track_colour = uint8_t(uint32_t(n[10]));
    s.sky_colour = uint8_t(uint32_t(n[11]));
    s.ground_colour = uint8_t(uint32_t(n[12]));
}

void lnd_read_positions() {
    uint8_t* text = file_load("ATTER.POS");
    lnd_parse_positions(text, file_loaded_size);
    mem_free(text);
}

void lnd_update_speed() {
    LandingState& s = landing_state;
    int16_t b = s.base_speed;
    if (s.gear_down) b = int16_t(int16_t(uint16_t(uint16_t(b) * 4u)) / 5);
    s.speed = mul32(b, 180 - s.glide) / 180;
    s.sink_rate = mul32(2, r3d_sub32(b, s.speed));
}

void lnd_brake_step() {
    LandingState& s = landing_state;
    const int16_t third = int16_t(s.start_speed / 3);
    if (s.base_speed < third) s.base_speed = 0;
    int32_t x, y, z;
    r3d_get_pose_position(s.viewer, &x, &y, &z);
    if (s.base_speed > 0 && s.brake_on && y > -60) s.base_speed = r3d_sub16(s.base_speed, third);
}

void lnd_descent_step() {
    LandingState& s = landing_state;
    const int32_t next = r3d_add32(s.height16, s.sink_rate);
    if (!(s.landed && next > 0)) s.height16 = next;
    int32_t x, y, z;
    r3d_get_pose_position(s.viewer, &x, &y, &z);
    r3d_set_pose_position(s.viewer, x, s.height16 / 16, z);
}

void lnd_move_viewer() {
    LandingState& s = landing_state;
    const int16_t h = int16_t(s.heading / 2);
    const int32_t speed = s.speed / 16;
    int32_t x, y, z;
    r3d_get_pose_position(s.viewer, &x, &y, &z);
    const int32_t qz = r3d_add32(mul32(speed, COS200[h]), s.frac_z);
    z = r3d_add32(z, r3d_low16(qz / 200));
    s.frac_z = int16_t(qz % 200);
    const int32_t qx = r3d_add32(mul32(speed, SIN200[h]), s.frac_x);
    x = r3d_add32(x, r3d_low16(qx / 200));
    s.frac_x = int16_t(qx % 200);
    r3d_set_pose_position(s.viewer, x, y, z);
}
