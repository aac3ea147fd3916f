/*
 * Merges mouse, two joysticks and keyboard into one record of key, flags and stick values, and
 * keeps a separate pointer for the panel screens. inp_poll asks the mouse, the first joystick and
 * the arrow keys in that order; a later device steers only where the earlier ones gave nothing,
 * while buttons from all of them add up. inp_panel_poll takes such flags and a key and moves the
 * pointer. Both reposition the same mouse, so inp_mouse_steers must be 0 while the pointer uses
 * it. inp_panel_state is a separate switch that changes what Enter, comma, point and the
 * directions mean.
 */
#include "v32sim/game/input.h"

#include "v32sim/engine/joystick.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/timer.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/mouse.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/sound.h"

int16_t inp_joystick1_use = 1, inp_joystick2_use = 1;
uint8_t inp_mouse_steers = 1;
uint8_t inp_panel_state = 0;
int16_t inp_pointer_x = 0, inp_pointer_y = 0, inp_pointer_b1 = 0, inp_pointer_b2 = 0;
void (*inp_chaff_hook)() = nullptr;
void (*inp_flare_hook)() = nullptr;
uint8_t inp_keyboard_steering = 0;

namespace {

constexpr int16_t kKeyQ = 0x10, kKeyS = 0x1F, kKeyD = 0x20, kKeyJ = 0x24, kKeyC = 0x2E, kKeyV = 0x2F;
constexpr int16_t kTabClick = 9;
// Six blanks lead the text in the message line.
constexpr const char* kCentred = "      THE JOYSTICK IS NOW CENTERED";

// Takes 32 bits so that a scaled value is limited before it is narrowed; the range is symmetric,
// so -128 never comes out.
int16_t clamp127(int32_t v) { return int16_t(v < -127 ? -127 : v > 127 ? 127 : v); }

int16_t down(int16_t scan) { return kb_key_down(scan); }

// The position last given to the mouse. The start value -1 lies outside the pointer's range, so
// the first reading counts as a movement.
int16_t last_mouse_x = -1, last_mouse_y = -1;

void alt_command(int16_t key) {
    switch (key) {
    // No break is needed here, because main_quit does not return.
    case kKeyQ: main_quit();
    case kKeyS: panel_sound_icon(); break;
    case kKeyD: panel_mouse_icon(); break;
    case kKeyJ: panel_joystick_icon(); break;
    // Calibrating also renews the use flags from what is present, so a stick that has gone is
    // dropped. The second stick stays off during the briefing.
    case kKeyC:
        if (inp_joystick1_use) {
            stick_calibrate();
            inp_joystick1_use = stick_present[0];
            inp_joystick2_use = stick_present[1] && !inp_briefing ? 1 : 0;
            if (msg_queue_hook) msg_queue_hook(kCentred, 1, 1, 0);
        }
        break;
    case kKeyV: panel_button_mode_icon(); break;
    default: break;
    }
}

}  // namespace

void inp_init() {
    kb_install(0);
    stick_calibrate();
    if (mou_usable()) mou_init();
}

uint16_t inp_get_key() { return kb_get_key(); }

void inp_poll(int16_t* key_out, int16_t* flags_out, int16_t* x_out, int16_t* y_out) {
    int16_t dirs = 0, buttons = 0, x = 0, y = 0;
    if (mou_active() && inp_mouse_steers) {
        if (mou_button(0)) buttons |= INP_BUTTON1;
        if (mou_button(1)) buttons |= INP_BUTTON2;
        int16_t px = INP_CENTRE_X, py = INP_CENTRE_Y;
        mou_position(&px, &py);
        if (py < INP_CENTRE_Y) dirs |= INP_UP;
        if (py > INP_CENTRE_Y) dirs |= INP_DOWN;
        if (px < INP_CENTRE_X) dirs |= INP_LEFT;
        if (px > INP_CENTRE_X) dirs |= INP_RIGHT;
        // Eight units a pixel: 10 pixels right of the centre give 80, and from 16 pixels on (128)
        // the value stays at 127.
        x = clamp127((int32_t(px) - INP_CENTRE_X) * 8);
        y = clamp127((int32_t(py) - INP_CENTRE_Y) * 8);
        // Back to the centre, so that the next pass measures only the movement since this one.
        mou_set_position(INP_CENTRE_X, INP_CENTRE_Y);
    }
    if (inp_joystick1_use) {
        if (stick_button(0)) buttons |= INP_BUTTON1;
        if (stick_button(1)) buttons |= INP_BUTTON2;
        if (!dirs) {
            // The low two bits hold the vertical direction and the bits above them the horizontal:
            // 6 is left (6 >> 2 = 1) and down (6 & 3 = 2).
            const int16_t d = stick_get_directions(0);
            if ((d >> 2) == 1) dirs |= INP_LEFT;
            if ((d >> 2) == 2) dirs |= INP_RIGHT;
            if ((d & 3) == 1) dirs |= INP_UP;
            if ((d & 3) == 2) dirs |= INP_DOWN;
        }
        if (x == 0 && y == 0) {
            int16_t ax = 0, ay = 0;
            if (stick_get_axes(0, &ax, &ay)) x = clamp127(ax), y = clamp127(ay);
        }
    }
    int16_t rudder = 0;
    if (inp_joystick2_use && !inp_briefing) {
        const int16_t d = stick_get_directions(1) >> 2;
        if (d == 1) rudder |= INP_RUDDER_LEFT;
        if (d == 2) rudder |= INP_RUDDER_RIGHT;
        if (stick_button(2) && inp_chaff_hook) inp_chaff_hook();
        if (stick_button(3) && inp_flare_hook) inp_flare_hook();
    }
    // The scan code is in the high byte; the low byte is dropped.
    int16_t key = int16_t(inp_get_key() >> 8);
    // Without a direction so far, the keys replace x and y even when none is held. Small stick
    // values that came with no direction therefore end as 0, and inp_keyboard_steering is 1 on an
    // idle pass too. Opposite keys set both flags but leave the axis at 0.
    if (!dirs) {
        const int16_t l = down(INP_KEY_LEFT), r = down(INP_KEY_RIGHT), u = down(INP_KEY_UP), dn = down(INP_KEY_DOWN);
        if (l) dirs |= INP_LEFT;
        if (r) dirs |= INP_RIGHT;
        if (u) dirs |= INP_UP;
        if (dn) dirs |= INP_DOWN;
        x = int16_t(l && !r ? -127 : r && !l ? 127 : 0);
        y = int16_t(u && !dn ? -127 : dn && !u ? 127 : 0);
        inp_keyboard_steering = 1;
    } else {
        inp_keyboard_steering = 0;
    }
    if (down(INP_KEY_SPACE)) buttons |= INP_BUTTON1;
    if (down(INP_KEY_ENTER)) buttons |= inp_panel_state ? INP_BUTTON1 : INP_BUTTON2;
    if (!inp_panel_state) {
        if (down(INP_KEY_COMMA)) rudder |= INP_RUDDER_LEFT;
        if (down(INP_KEY_POINT)) rudder |= INP_RUDDER_RIGHT;
    }
    // The key is used up here, so an Alt combination does not reach the caller as a plain key.
    if (down(INP_KEY_ALT)) {
        alt_command(key);
        key = 0;
    }
    if (down(INP_KEY_CTRL) && (key == INP_KEY_ESC || down(INP_KEY_ESC))) main_quit();
    if (key == INP_KEY_TAB && (down(INP_KEY_LSHIFT) || down(INP_KEY_RSHIFT))) key = INP_KEY_SHIFT_TAB;
    // In the panels a held direction acts as Tab or Shift+Tab. The countdown must run out before
    // the next one, otherwise the selection would move on every pass.
    if (inp_panel_state && key == 0 && timer_countdown == 0) {
        if (dirs & INP_DOWN) key = INP_KEY_TAB, timer_countdown = INP_REPEAT;
        else if (dirs & INP_UP) key = INP_KEY_SHIFT_TAB, timer_countdown = INP_REPEAT;
    }
    if (key == INP_KEY_TAB || key == INP_KEY_SHIFT_TAB) sfx_play(kTabClick, nullptr);
    if (key_out) *key_out = key;
    if (flags_out) *flags_out = int16_t(dirs | buttons | rudder);
    if (x_out) *x_out = x;
    if (y_out) *y_out = y;
}

void inp_panel_poll(int16_t flags, int16_t key) {
    inp_pointer_b1 = inp_pointer_b2 = 0;
    if (mou_active()) {
        int16_t mx = inp_pointer_x, my = inp_pointer_y;
        mou_position(&mx, &my);
        // The mouse takes the pointer over only when it has really moved.
        if (mx != last_mouse_x || my != last_mouse_y) inp_pointer_x = mx, inp_pointer_y = my;
        if (mou_button(0)) inp_pointer_b1 = 1;
        if (mou_button(1)) inp_pointer_b1 = inp_pointer_b2 = 1;
    }
    if (flags & (INP_BUTTON1 | INP_BUTTON2)) inp_pointer_b1 = 1;
    if (flags & INP_BUTTON2) inp_pointer_b2 = 1;
    if (down(INP_KEY_SPACE)) inp_pointer_b1 = 1;
    if (down(INP_KEY_ENTER)) inp_pointer_b2 = 1;
    if (inp_panel_state && panel_regions && panel_selected >= 0 && panel_selected < panel_selectable_count) {
        const int16_t n = panel_selectable[panel_selected];
        // On a selected slider the left and right keys drag: the pointer goes one pixel a pass,
        // kept inside the rectangle (x 20, width 10: 20..29), with button 1 held. A Tab key
        // suppresses the press, so leaving the slider does not change it.
        if (panel_regions[n].flags & PANEL_SLIDER) {
            panel_walk_to(n);
            const int16_t l = down(INP_KEY_LEFT), r = down(INP_KEY_RIGHT);
            if (l || r) {
                inp_pointer_x = int16_t(inp_pointer_x + (r ? 1 : 0) - (l ? 1 : 0));
                if (inp_pointer_x < panel_rect.x) inp_pointer_x = panel_rect.x;
                if (inp_pointer_x > panel_rect.x + panel_rect.width - 1)
                    inp_pointer_x = int16_t(panel_rect.x + panel_rect.width - 1);
                if (key != INP_KEY_TAB && key != INP_KEY_SHIFT_TAB) inp_pointer_b1 = 1;
            }
        }
    }
    if (inp_pointer_x < 0) inp_pointer_x = 0;
    if (inp_pointer_x > INP_POINTER_MAX_X) inp_pointer_x = INP_POINTER_MAX_X;
    if (inp_pointer_y < 0) inp_pointer_y = 0;
    if (inp_pointer_y > INP_POINTER_MAX_Y) inp_pointer_y = INP_POINTER_MAX_Y;
    if (mou_active()) mou_set_position(inp_pointer_x, inp_pointer_y);
    last_mouse_x = inp_pointer_x, last_mouse_y = inp_pointer_y;
}

void inp_panel_mode() { inp_mouse_steers = 0; }
void inp_flight_mode() { inp_mouse_steers = 1; }
void inp_set_panel_state() { inp_panel_state = 1; }
void inp_set_flight_state() { inp_panel_state = 0; }

// Recording the position as the last one keeps the next inp_panel_poll from taking this jump for a
// movement by hand. The limits are not applied here.
void inp_mouse_move_to(int16_t x, int16_t y) {
    inp_pointer_x = x, inp_pointer_y = y;
    if (mou_active()) mou_set_position(x, y);
    last_mouse_x = x, last_mouse_y = y;
}

// Centring must come with the return to flight mode: a pointer left at x 300 would be read by
// inp_poll as 140 pixels of movement, full right.
void inp_mouse_center() {
    inp_mouse_move_to(INP_CENTRE_X, INP_CENTRE_Y);
    inp_flight_mode();
}

// Each stick flips on its own, and only when the calibration just made finds it; an absent one
// keeps its flag.
void inp_joystick_toggle() {
    stick_calibrate();
    if (stick_present[0]) inp_joystick1_use = inp_joystick1_use ? 0 : 1;
    if (stick_present[1]) inp_joystick2_use = inp_joystick2_use ? 0 : 1;
}

int16_t inp_joystick_enabled() { return inp_joystick1_use; }

void inp_bind_hooks() {
    inp_poll_hook = inp_poll;
    inp_panel_poll_hook = inp_panel_poll;
    inp_panel_mode_hook = inp_panel_mode;
    inp_flight_mode_hook = inp_flight_mode;
    inp_mouse_center_hook = inp_mouse_center;
}
