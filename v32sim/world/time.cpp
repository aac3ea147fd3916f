/*
 * Keeps one shared frame scale and multiplies per-frame changes by it. time_update derives the
 * scale from the ticks and the rate, so it has to run before the frame's changes are scaled;
 * time_set_scale overrides it until the next update. The scaling functions differ in what they do
 * with the lost fraction: round it by chance, drop it, or hand it back.
 */
#include "v32sim/world/time.h"

#include "v32sim/world/fxmath.h"
#include "v32sim/world/random.h"

namespace {
int16_t scale = 256;
int16_t rate = 1;
int16_t last_ticks = 0;
} // namespace

void time_reset() {
    scale = 256;
    rate = 1;
}

void time_set_rate(int16_t r) { rate = r; }

int16_t time_scale() { return scale; }

void time_set_scale(int16_t s) { scale = s; }

void time_update(int16_t ticks) {
    scale = time_compute_scale(rate, ticks);
    last_ticks = ticks;
}

int16_t time_compute_scale(int16_t r, int16_t ticks) {
    int16_t s = fx_div32_sat(int32_t(ticks) * 256, r);
    // With a rate of 4, 3 ticks give 768 / 4 = 192; the clamp keeps a change between an eighth and
    // twice its nominal size.
    return clamp_range(s, 32, 512);
}

int16_t time_scale_dither(int16_t v) {
    uint32_t magnitude = v < 0 ? uint32_t(-int32_t(v)) : uint32_t(v);
    uint32_t p = magnitude * uint32_t(uint16_t(scale));
    uint32_t r = p >> 8;
    uint8_t fraction = uint8_t(p & 0xFFu);
    // For v = 3 at scale 300 the product is 900 = 3 * 256 + 132, so the answer is 4 with a chance
    // of 132 in 256, else 3.
    if (fraction != 0 && uint8_t(random16() & 0xFFu) < fraction) ++r;
    if (r > 32767u) r = 32767u;
    return v < 0 ? int16_t(-int32_t(r)) : int16_t(r);
}

int16_t time_scale_value(int16_t v) {
    int32_t p = int32_t(v) * scale >> 8;
    if (p > 32767) p = 32767;
    if (p < -32767) p = -32767;
    return int16_t(p);
}

int32_t time_scale_long(int32_t v) {
    uint32_t magnitude = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    // At the highest computed scale, 512, a magnitude below 16,000 at most doubles, so the 16-bit
    // result still fits.
    if (magnitude < 16000u) return time_scale_dither(int16_t(v));
    uint64_t r = uint64_t(magnitude) * uint16_t(scale) >> 8;
    if (r > 0x7FFFFFFFu) r = 0x7FFFFFFFu;
    return v < 0 ? -int32_t(r) : int32_t(r);
}

int16_t time_count_down(int16_t* counter) {
    int32_t n = int32_t(*counter) - scale;
    *counter = int16_t(n < 0 ? 0 : n);
    return *counter;
}

void time_count_up(int16_t* counter) { *counter = int16_t(uint16_t(uint16_t(*counter) + uint16_t(scale))); }

int16_t time_count_down_long(int32_t* counter) {
    // 64 bits, so a counter near the lowest value cannot overflow.
    int64_t n = int64_t(*counter) - scale;
    if (n <= 0) {
        *counter = 0;
        return 1;
    }
    *counter = int32_t(n);
    return 0;
}

void time_count_up_long(int32_t* counter) { *counter = int32_t(uint32_t(*counter) + uint32_t(scale)); }

void time_scale_velocity(int16_t* value, int16_t* fraction) {
    int32_t p = int32_t(*value) * scale;
    int32_t q = p >> 8;
    uint32_t magnitude = p < 0 ? 0u - uint32_t(p) : uint32_t(p);
    // 3 at scale 300 gives 900, hence 3 and 4 * 132 = 528. The largest regular fraction is 1,020.
    int16_t f = int16_t(4 * (magnitude & 0xFFu));
    if (q > 32767) {
        q = 32767;
        f = 1023;
    } else if (q < -32767) {
        q = -32767;
        f = 1023;
    }
    *value = int16_t(q);
    *fraction = p < 0 ? int16_t(-f) : f;
}
