#include "v32sim/game/sim.h"

uint8_t sim_full_work_page = 0;
int16_t sim_panel_full_draw = 0;
uint16_t sim_shade_table = 0;

#include "v32sim/game/sound.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/views.h"

SimAction sim_look, sim_view_toggle, sim_trigger, sim_release;
int16_t sim_button_scheme = 0;
int16_t sim_button_previous = 0;
int16_t sim_stick_kept_x = 0, sim_stick_kept_y = 0;

namespace {

constexpr int16_t kB1 = 0x10, kB2 = 0x20, kBoth = 0x30;

void off(SimAction& a) { a = SimAction{0, 0}; }
void activate(SimAction& a) { a.active = 1; }
void consume(SimAction& a) { a.consumed = 1; }

void scheme1(int16_t now, int16_t before, int16_t x, int16_t y) {
    const bool moved = x != sim_stick_kept_x || y != sim_stick_kept_y;
    auto remember = [&] { sim_stick_kept_x = x, sim_stick_kept_y = y; };
    if (now == 0) {
        if (before == kB2) activate(sim_view_toggle);
        else if (before != kBoth) off(sim_view_toggle);
        off(sim_look);
        off(sim_trigger);
    } else if (now == kB1) {
        if (before == kB2) {
            activate(sim_view_toggle);
            off(sim_look);
        }
        activate(sim_trigger);
    } else if (now == kB2) {
        if (before == 0) {
            remember();
            consume(sim_trigger);
        } else if (before == kB1) {
            off(sim_trigger);
            remember();
            consume(sim_trigger);
        } else if (before == kB2) {
            if (moved) {
                consume(sim_view_toggle);
                activate(sim_look);
            }
        } else {
            consume(sim_view_toggle);
            off(sim_trigger);
        }
    } else {
        if (before == 0) {
            remember();
            consume(sim_trigger);
        } else if (before == kB1) {
            remember();
            activate(sim_trigger);
            consume(sim_view_toggle);
        } else if (before == kB2) {
            consume(sim_trigger);
            consume(sim_view_toggle);
            if (moved) activate(sim_look);
        } else {
            consume(sim_view_toggle);
            if (moved) {
                consume(sim_trigger);
                activate(sim_look);
            }
        }
    }
}

}  // namespace

void sim_button_logic(int16_t flags, int16_t x, int16_t y) {
    const int16_t now = int16_t(flags & kBoth), before = sim_button_previous;
    if (sim_button_scheme == 0) {
        sim_trigger = SimAction{uint8_t(now & kB1 ? 1 : 0), 0};
        sim_release = SimAction{uint8_t((now & kB2) && !(before & kB2) ? 1 : 0), 0};
    } else {
        scheme1(now, before, x, y);
    }
    sim_button_previous = now;
}

void sim_button_mode(int16_t scheme) {
    sim_button_scheme = scheme ? 1 : 0;
    if (sim_button_scheme) {
        off(sim_look), off(sim_view_toggle), off(sim_trigger), off(sim_release);
    } else {
        sim_button_previous = int16_t(sim_button_previous & ~kB2);
    }
}

void sim_view_sound() { sfx_frame(&r3_eye, view_state.mode >= 3 ? 1 : 0); }
