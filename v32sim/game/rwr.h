// The radar warning receiver: a round scope on the cockpit panel showing,
// relative to the aircraft's heading, the threats and aircraft near it,
// and two lamps for infrared and radar missiles in flight. Units and
// weapons list themselves while they update (rwr_add_threat), the cockpit
// panel draws the scope after them (rwr_draw), and at the end of the frame
// the list is emptied and the missile flags are handed on to the panel of
// the outside views (rwr_reset).
#pragma once
#include "v32sim/world/dobj.h"

#include <cstdint>

// The scope: radius 17 pixels about (97, 159), one pixel 1,024 world units.
inline constexpr int16_t RWR_RADIUS = 17;
inline constexpr int16_t RWR_CENTRE_X = 97, RWR_CENTRE_Y = 159;
inline constexpr int16_t RWR_SHIFT = 10;
inline constexpr int32_t RWR_RANGE = 17408;  // on either horizontal axis
inline constexpr int RWR_ROWS = 2 * RWR_RADIUS + 1;
inline constexpr int RWR_THREATS = 10;
// The lamps: infrared at x 81, radar at x 98, on row 130; panel bitmaps.
inline constexpr int16_t RWR_LAMP_IR_X = 81, RWR_LAMP_RADAR_X = 98, RWR_LAMP_Y = 130;
inline constexpr int16_t RWR_BM_DARK = 17, RWR_BM_LIT = 18;
inline constexpr int16_t RWR_WARNING_EFFECT = 6;

// Threat types; bit 7 of a listed type makes it blink.
enum : uint8_t {
    RWR_SEARCH_RADAR,  // of a missile unit
    RWR_RADAR_MISSILE,
    RWR_IR_MISSILE,
    RWR_AIRCRAFT,      // helicopter or jet in the air
    RWR_OWN_WEAPON,
    RWR_GROUNDED,      // helicopter or jet on the ground
};
inline constexpr uint8_t RWR_BLINK = 0x80;

struct RwrThreat {
    uint8_t x, y, type;
};
static_assert(sizeof(RwrThreat) == 3);

// Each row's left and right edge (row -17 first); a row no angle reached
// holds 0, 0 and takes no point.
extern uint8_t rwr_left[RWR_ROWS], rwr_right[RWR_ROWS];
extern RwrThreat rwr_threats[RWR_THREATS];
extern int16_t rwr_count;
// This frame's missile flags, the ones handed on by the last rwr_reset,
// and the blink phase (1: blinking symbols and lamps are dark).
extern uint8_t rwr_ir_flag, rwr_radar_flag;
extern uint8_t rwr_ir_handed, rwr_radar_handed;
extern uint8_t rwr_phase;

void rwr_init();
// 1 when the object is listed. Out of range, past the circle or with the
// list full: 0. Outside the cockpit view a missile still sets its flag but
// nothing is listed (0).
int16_t rwr_add_threat(const DisplayObject* object, uint8_t type);
// first: the first frame after a view change.
void rwr_draw(int16_t first);
void rwr_reset();
// The units' and weapons' symbol hook bound to rwr_add_threat.
void rwr_bind_hooks();
