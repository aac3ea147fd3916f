// The flight input poll: the keyboard, up to two joysticks and the mouse
// made into the one input record of a main-loop pass (a key, the flag
// byte, two stick values); the panel pointer of the panel screens, the
// Alt commands and the emergency exits.
#pragma once
#include <cstdint>

// The flag byte.
inline constexpr int16_t INP_UP = 0x01, INP_DOWN = 0x02, INP_LEFT = 0x04, INP_RIGHT = 0x08;
inline constexpr int16_t INP_BUTTON1 = 0x10, INP_BUTTON2 = 0x20;
inline constexpr int16_t INP_RUDDER_LEFT = 0x40, INP_RUDDER_RIGHT = 0x80;

// Scan codes the poll and the states read.
inline constexpr int16_t INP_KEY_ESC = 0x01, INP_KEY_TAB = 0x0F, INP_KEY_ENTER = 0x1C, INP_KEY_CTRL = 0x1D,
                         INP_KEY_LSHIFT = 0x2A, INP_KEY_RSHIFT = 0x36, INP_KEY_ALT = 0x38, INP_KEY_SPACE = 0x39,
                         INP_KEY_COMMA = 0x33, INP_KEY_POINT = 0x34, INP_KEY_UP = 0x48, INP_KEY_DOWN = 0x50,
                         INP_KEY_LEFT = 0x4B, INP_KEY_RIGHT = 0x4D;
inline constexpr int16_t INP_KEY_SHIFT_TAB = 41;
inline constexpr uint16_t INP_REPEAT = 45;  // countdown units between repeated Tabs

extern int16_t inp_joystick1_use, inp_joystick2_use;  // 1 at start
extern uint8_t inp_mouse_steers;                      // 1 in flight input mode
extern uint8_t inp_panel_state;
// The panel pointer: x 0..310, y 0..185, and its two buttons.
extern int16_t inp_pointer_x, inp_pointer_y, inp_pointer_b1, inp_pointer_b2;
inline constexpr int16_t INP_POINTER_MAX_X = 310, INP_POINTER_MAX_Y = 185;
inline constexpr int16_t INP_CENTRE_X = 160, INP_CENTRE_Y = 100;
// The second stick's buttons 2 and 3: chaff and a flare, dropped by the
// weapons when they bind these (null: nothing).
extern void (*inp_chaff_hook)();
extern void (*inp_flare_hook)();

void inp_init();
void inp_poll(int16_t* key, int16_t* flags, int16_t* x, int16_t* y);
uint16_t inp_get_key();
void inp_panel_poll(int16_t flags, int16_t key);
void inp_panel_mode();
void inp_flight_mode();
void inp_set_panel_state();
void inp_set_flight_state();
void inp_mouse_center();
void inp_mouse_move_to(int16_t x, int16_t y);
void inp_joystick_toggle();
int16_t inp_joystick_enabled();
// Binds the mission code's input hooks to these routines.
void inp_bind_hooks();
