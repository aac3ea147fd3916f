/*
 * Paces script frames against the millisecond clock: setting a rate fixes the period and restarts
 * the count, and a frame's end updates the screen before it waits.
 */
#include "scriptplay/script/frame.h"

#include "scriptplay/base/timer.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/ops.h"
#include "scriptplay/script/input.h"

#include "pc/core/clock.h"

int32_t scr_frame_period = 0;
uint32_t scr_frame_last = 0;
int32_t scr_frame_carry = 0;

void scr_frame_rate(int16_t n) {
    if (n == 0) n = 1;
    scr_frame_period = 1000 / int32_t(n);
    scr_frame_last = tick_ms();
    scr_frame_carry = 0;
}

void scr_frame_wait() {
    const uint32_t now = tick_ms();
    const int32_t e = int32_t(now - scr_frame_last);
    if (e < 0 || e > 1000) {
        scr_frame_last = now;
        scr_frame_carry = 0;
        return;
    }
    // At 25 frames a second the period is 40 ms: a frame that took 50 carries 10, so the next one
    // waits only until 30 ms have passed.
    if (scr_frame_period <= e) {
        scr_frame_last = now;
        scr_frame_carry = e - scr_frame_period;
        return;
    }
    while (int32_t(tick_ms() - scr_frame_last) < scr_frame_period - scr_frame_carry) pc::idle();
    scr_frame_carry = 0;
    scr_frame_last = tick_ms();
}

void op_frame_rate() { scr_frame_rate(expr_eval()); }

void op_frame_end() {
    scr_screen_update();
    scr_frame_wait();
    dac_cycle_step();
    hot_frame_poll();
}
