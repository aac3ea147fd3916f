/*
 * Turns keys, panel commands and mouse movement into turn rates and thrusts for the craft being
 * flown, shuttle or suit. sta_controls picks that craft's arrays in station_view, then passes one
 * Row per call through the systems check to apply, which edits them; positions are not touched
 * here. sta_mouse_to_keys leaves a key code in virtual_key, which pick_row reads on a later
 * sta_controls call.
 */
#include "orv/play/cockpit.h"
#include "orv/play/play.h"
#include "orv/play/suit.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/resources.h"
#include "orv/station/ui.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/system.h"
#include "pc/core/clock.h"

#include <initializer_list>

namespace {

StationView& sv = station_view;

constexpr uint8_t kTab = 0x0F, kSpace = 0x39, kF9 = 0x43, kF10 = 0x44, kCtrl = 0x1D;
constexpr uint8_t kGreyPlus = 0x4E, kGreyMinus = 0x4A;
constexpr uint8_t kRight = 0x4D, kLeft = 0x4B, kUp = 0x48, kDown = 0x50;

void beep(int16_t pitch) {
    if (beep_enabled) snd_beep(pitch);
}

bool held(uint8_t scan) { return kbd_keys[scan] != 0; }

// Blocks until the key is up, so one press toggles a setting once and not on each call while held.
void wait_release(uint8_t scan) {
    while (held(scan)) pc::idle();
}

// The rate steps skip 1 and -1.
int16_t rate_up(int16_t r, int16_t limit) {
    // Climbing from -2 lands on 0, since the -1 on the way is replaced; climbing from 0 still
    // gives 1.
    r = int16_t(r + 1);
    if (r == -1) r = 0;
    return r > limit ? limit : r;
}
int16_t rate_down(int16_t r, int16_t limit) {
    r = int16_t(r - 1);
    if (r == 1) r = 0;
    return r < limit ? limit : r;
}
int16_t up_to(int16_t v, int16_t limit) { return v < limit ? int16_t(v + 1) : limit; }
int16_t down_to(int16_t v, int16_t limit) { return v > limit ? int16_t(v - 1) : limit; }

// Halves rates, thrusts and velocities towards zero and takes 10 from the reserve. A rate of 10
// goes to 5, 2 and then 0, because a halved rate of 1 or -1 is dropped at once.
void brake(int16_t* rate, int16_t* thrust, int32_t* vel) {
    for (int i = 0; i < 3; ++i) {
        rate[i] = int16_t(rate[i] / 2);
        if (rate[i] == 1 || rate[i] == -1) rate[i] = 0;
        thrust[i] = int16_t(thrust[i] / 2);
        vel[i] /= 2;
    }
    sv.approach_reserve = int16_t(sv.approach_reserve - 10);
    if (sv.approach_reserve < 0) sv.approach_reserve = 0;
}

void hiss(int16_t rate) {
    // A sample still playing is left to finish, so a held key does not restart the hiss on each
    // call.
    if (sta_sound_configured() && !smp_playing && thruster_sample) smp_play(thruster_sample, 1, rate);
}

// The order matters: these values index the indicator and pitch tables and, added to a base,
// systems_ok. NONE must stay last, as it has no system entry.
enum Row { GREY_PLUS, GREY_MINUS, RIGHT, LEFT, UP, DOWN, NONE };

// The first row whose trigger is held.
Row pick_row(bool shuttle) {
    const int16_t plus = shuttle ? 3 : 23, minus = shuttle ? 4 : 24;
    const int16_t vk = sv.steer_by_mouse ? virtual_key : 0;
    if (held(kGreyPlus) || sv.command == plus) return GREY_PLUS;
    if (held(kGreyMinus) || sv.command == minus) return GREY_MINUS;
    const struct {
        uint8_t scan;
        int16_t key;
        Row row;
    } arrows[] = {{kRight, 77, RIGHT}, {kLeft, 75, LEFT}, {kUp, 72, UP}, {kDown, 80, DOWN}};
    for (const auto& a : arrows) {
        if (!held(a.scan) && vk != a.key) continue;
        // A real arrow key chooses the mode, sliding with Ctrl and turning without; a mouse key
        // keeps the mode set from the buttons.
        if (held(a.scan)) sv.rotate_mode = held(kCtrl) ? 0 : 1;
        return a.row;
    }
    return NONE;
}

void apply(Row row, int16_t* rate, int16_t* thrust, bool shuttle) {
    const bool turning = sv.rotate_mode != 0;
    switch (row) {
    case GREY_PLUS: thrust[STA_FORWARD] = up_to(thrust[STA_FORWARD], shuttle ? 5000 : 1000); break;
    case GREY_MINUS: thrust[STA_FORWARD] = down_to(thrust[STA_FORWARD], shuttle ? -2000 : -1000); break;
    case RIGHT:
    case LEFT:
        if (turning) {
            rate[STA_YAW] = row == RIGHT ? rate_up(rate[STA_YAW], 10) : rate_down(rate[STA_YAW], -10);
        } else {
            thrust[STA_THRUST_X] = row == RIGHT ? up_to(thrust[STA_THRUST_X], 500) : down_to(thrust[STA_THRUST_X], -500);
            // Sliding drops the other two thrusts, so the craft pushes along one axis at a time.
            thrust[STA_THRUST_Y] = thrust[STA_FORWARD] = 0;
        }
        break;
    case UP:
    case DOWN:
        if (turning) {
            rate[STA_PITCH] = row == UP ? rate_down(rate[STA_PITCH], -5) : rate_up(rate[STA_PITCH], 5);
        } else {
            thrust[STA_THRUST_Y] = row == UP ? up_to(thrust[STA_THRUST_Y], 500) : down_to(thrust[STA_THRUST_Y], -500);
            thrust[STA_THRUST_X] = thrust[STA_FORWARD] = 0;
        }
        break;
    case NONE:
        // Thrust ends when no row is chosen, but the rates stay, so a turn goes on until something
        // else changes it.
        for (int i = 0; i < 3; ++i) thrust[i] = 0;
        break;
    }
}

void draw_indicator(int16_t indicator, bool shuttle) {
    if (indicator == indicator_cache) return;
    indicator_cache = indicator;
    const bool turning = sv.rotate_mode != 0;
    auto draw = [](int16_t n, int16_t x, int16_t y) {
        ui_draw_sheet_sprite(n, panel_sheet, panel_rects, x, y, 1, gx_screen, 0);
    };
    if (shuttle) {
        mou_hide_in_rect(136, 153, 181, 175);
        draw(indicator, 136, 156);
        draw(34, 138, 153);
        draw(35, 169, 153);
        if (turning)
            draw(46, 139, 153);
        else
            draw(47, 170, 153);
    } else {
        mou_hide_in_rect(264, 145, 319, 170);
        draw(indicator, 264, 145);
        draw(34, 304, 147);
        draw(35, 289, 147);
        if (turning)
            draw(33, 290, 147);
        else
            draw(36, 305, 147);
    }
}

}  // namespace

void sta_controls() {
    const bool shuttle = sv.in_shuttle != 0;
    const int16_t box = shuttle ? 4 : 3;
    int16_t* rate = shuttle ? sv.shuttle_rate : sv.astronaut_rate;
    int16_t* thrust = shuttle ? sv.shuttle_thrust : sv.astronaut_thrust;
    int32_t* vel = shuttle ? sv.shuttle_vel : sv.astronaut_vel;
    const bool keyboard = lib_config.input_device == 0;
    if (held(kTab)) {
        wait_release(kTab);
        if (systems_ok[0])
            sv.readout_target ^= 1;
        else
            orb_message_box(22, box);
    }
    if (held(kSpace) && sv.approach_reserve > 0) {
        if (shuttle) hiss(5000);
        brake(rate, thrust, vel);
    }
    // The shuttle's six rows use systems_ok 2 to 7 and the suit's use 8 to 13; LEFT in the
    // shuttle, for example, tests entry 5.
    const int16_t base = shuttle ? 2 : 8;
    static const int16_t kShuttleIndicator[7] = {43, 43, 45, 44, 41, 42, 43};
    static const int16_t kSuitIndicator[7] = {31, 31, 29, 27, 30, 31, 28};
    static const int16_t kPitch[7] = {6000, 7000, 8000, 8000, 9000, 9000, 0};
    const int16_t* indicators = shuttle ? kShuttleIndicator : kSuitIndicator;
    // A row acts only with its system working: else message 22 alone. The
    // up row hisses before the test, the others after.
    auto act = [&](Row row) {
        if (row == NONE) {
            apply(NONE, rate, thrust, shuttle);
            return;
        }
        if (shuttle && row == UP) hiss(kPitch[row]);
        if (!systems_ok[base + row]) {
            orb_message_box(22, box);
            return;
        }
        if (shuttle) {
            if (sv.command == 5 || sv.command == 10) sv.command = 0;
            if (row != UP) hiss(kPitch[row]);
        }
        apply(row, rate, thrust, shuttle);
    };
    if (!sv.flight_keys) {
        // F9 takes effect on the next call, since this branch returns after looking at the panel
        // commands.
        if (keyboard && held(kF9)) {
            beep(3000);
            wait_release(kF9);
            sv.flight_keys = 1;
        }
        // Only the panel's thrust commands fly the craft.
        const int16_t plus = shuttle ? 3 : 23, minus = shuttle ? 4 : 24;
        act(sv.command == plus ? GREY_PLUS : sv.command == minus ? GREY_MINUS : NONE);
        return;
    }
    if (keyboard && held(kF10)) {
        beep(3000);
        wait_release(kF10);
        sv.flight_keys = 0;
    }
    const Row row = pick_row(shuttle);
    act(row);
    draw_indicator(indicators[row], shuttle);
}

void sta_mouse_to_keys() {
    if (sv.in_shuttle)
        sta_cockpit_panel();
    else
        sta_eva_actions();
    if (!sv.steer_by_mouse) return;
    virtual_key = 0;
    int16_t x, y, buttons;
    mou_poll(&x, &y, &buttons);
    sv.rotate_mode = buttons == 1 ? 1 : 0;
    int16_t dx = int16_t(x - steer_centre_x), dy = int16_t(y - steer_centre_y);
    // Putting the pointer back at the centre makes the next poll measure only the movement since
    // this call.
    mou_set_pos(steer_centre_x, steer_centre_y);
    // Halving drops a movement of one pixel. A move of 9 right and 6 up gives 4 and -3, so x wins
    // and the key is 77; equal sizes go to the vertical axis.
    dx = int16_t(dx / 2);
    dy = int16_t(dy / 2);
    if (dx == 0 && dy == 0) return;
    const int16_t ax = dx < 0 ? int16_t(-dx) : dx, ay = dy < 0 ? int16_t(-dy) : dy;
    if (ax > ay)
        virtual_key = dx > 0 ? 77 : 75;
    else
        virtual_key = dy > 0 ? 80 : 72;
}
