/*
 * Keeps a running count of timer ticks and a frame-time factor: time_update stores the factor and
 * time_scale_dither applies the stored one, so a frame's ticks must be handed over before its
 * changes are scaled.
 */
#include "v32sim/game/time.h"

#include "pc/core/cpu.h"
#include "v32sim/game/random.h"
#include "v32sim/world/fxmath.h"

uint32_t sys_tick_count = 0;

void sys_tick_isr() { sys_tick_count = uint32_t(sys_tick_count + 1u); }

uint32_t sys_ticks() {
    bool on = pc::save_interrupts();
    pc::cli();
    uint32_t t = sys_tick_count;
    pc::restore_interrupts(on);
    return t;
}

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

void time_update(int16_t ticks) {
    scale = time_compute_scale(rate, ticks);
    last_ticks = ticks;
}

int16_t time_compute_scale(int16_t r, int16_t ticks) {
    int16_t s = fx_div32_sat(int32_t(ticks) * 256, r);
    return clamp_range(s, 32, 512);
}

int16_t time_scale_dither(int16_t v) {
    // Widened before the sign is changed, so -32768 gives 32768. With v 3 and scale 128, p is 384:
    // r is 1 and the fraction 128, so half of the draws make it 2.
    uint32_t magnitude = v < 0 ? uint32_t(-int32_t(v)) : uint32_t(v);
    uint32_t p = magnitude * uint32_t(uint16_t(scale));
    uint32_t r = p >> 8;
    uint8_t fraction = uint8_t(p & 0xFFu);
    if (fraction != 0 && uint8_t(random16() & 0xFFu) < fraction) ++r;
    if (r > 32767u) r = 32767u;
    return v < 0 ? int16_t(-int32_t(r)) : int16_t(r);
}
