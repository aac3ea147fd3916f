#include "scriptplay/script/input.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/numbers.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/ops.h"
#include "scriptplay/script/pending.h"
#include "scriptplay/script/scene.h"

namespace {

void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }

}  // namespace

void hot_mouse_to_vars() {
    int16_t x = hot_mouse_x, y = hot_mouse_y;
    scr_scale_coords(1, &x, &y);
    put_var(2, x);
    put_var(3, y);
    put_var(4, hot_mouse_buttons);
}

void hot_key_to_vars(uint16_t key) {
    num_random(100);
    put_var(12, int32_t(tick_ms() - demo_time_origin));
    hot_mouse_to_vars();
    put_var(1, pcm_state != 0 ? 1 : 0);
    int32_t v;
    switch (key) {
        case 0x4800: v = 11; break;
        case 0x5000: v = 10; break;
        case 0x4D00: v = 9; break;
        case 0x4B00: v = 8; break;
        case 0x011B: v = 27; break;
        case 0x0E08: v = 25; break;
        case 0x5300: v = 26; break;
        default: v = (key & 0xFF) ? (key & 0xFF) : key; break;
    }
    put_var(0, v);
    if (key) key_flush();
}

void hot_poll(int16_t* x, int16_t* y, int16_t* buttons, uint8_t) {
    hot_ambient_step();
    if (input_device == 1) mse_get(x, y, buttons);
    uint16_t key = key_poll();
    if (key == 0x011B) key = 0x4200;
    hot_key_to_vars(key);
}

void hot_frame_poll() { hot_poll(&hot_mouse_x, &hot_mouse_y, &hot_mouse_buttons, 0); }

void op_wait_input() {
    const uint16_t m = scr_read_u16();
    dac_cycle_step();
    scr_screen_update();
    if (m == 0) {
        uint16_t id = 0;
        int16_t index = 0;
        hot_key_to_vars(uint16_t(hot_wait(0, 0, &id, &index)));
        key_flush();
    } else if (m == 1) {
        hot_poll(&hot_mouse_x, &hot_mouse_y, &hot_mouse_buttons, 0);
    } else if (m == 2) {
        struct Held {
            uint8_t scan;
            int32_t bit;
        };
        static constexpr Held held[] = {{0x48, 1},     {0x50, 2},      {0x4D, 4},      {0x4B, 8},     {0x1C, 0x10},
                                        {0x39, 0x20},  {0x01, 0x40},   {0x1D, 0x80},   {0x2A, 0x100}, {0x36, 0x200},
                                        {0x38, 0x400}, {0x3B, 0x800},  {0x3C, 0x1000}, {0x3D, 0x2000}, {0x3E, 0x4000}};
        int32_t v = 0;
        for (const Held& h : held)
            if (key_state[h.scan]) v |= h.bit;
        put_var(0, v);
        key_flush();
    } else {
        tick_delay_ms(m);
    }
}
