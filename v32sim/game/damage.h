// Aircraft damage: seven systems of the player's aircraft, each with a
// health percentage that the enemy's missiles and guns lower. The
// percentages select the damaged looks of the aircraft's parts and, before
// every flight-model frame, turn into control disturbances, reduced lift
// and thrust, a dead rudder or a loss of control (dmg_degrade_and_fly,
// which the frame calls instead of flight_frame).
#pragma once
#include "v32sim/game/flight.h"
#include "v32sim/world/fxmath.h"

#include <cstdint>

inline constexpr int DMG_SYSTEMS = 7;
enum : int16_t {
    DMG_LEFT_WING,
    DMG_RIGHT_WING,
    DMG_LEFT_ENGINE,
    DMG_RIGHT_ENGINE,
    DMG_LEFT_TAIL,
    DMG_RIGHT_TAIL,
    DMG_FUSELAGE,
};
inline constexpr int DMG_WEAPONS = 6;  // weapon number - 1; 5 the anti-aircraft gun

extern int16_t dmg_percent[DMG_SYSTEMS];  // 100 at the start
extern const int16_t dmg_armour[DMG_SYSTEMS];
extern const int16_t dmg_weapon_strength[DMG_WEAPONS];
// Kind 3: states 0 (66 % or more), 1 (33 to 65 %), 2; kind 2: 0 (50 % or
// more), 1.
extern const uint8_t dmg_system_kind[DMG_SYSTEMS];
extern const Vec3 dmg_hit_points[DMG_SYSTEMS];  // aircraft axes
extern const int16_t dmg_random_table[20];
extern int16_t dmg_last_system;
extern uint8_t dmg_hit_count;  // calls of dmg_apply, held at 255

// A disturbance: a pulse flag, a countdown of frames, the pulse's value.
struct DmgPulse {
    int16_t on;
    int16_t countdown;
    int16_t value;
};
struct DmgDegradation {
    int16_t wing_applied;    // the wing average last applied to the lift
    int16_t engine_applied;  // the engine average last applied to the thrust
    DmgPulse roll, pitch;
};
extern DmgDegradation dmg_degradation;

// The weapon-loading screen's unloading of stores that the damaged wings
// can no longer carry, after every hit (null: nothing to refresh).
extern void (*wload_drop_unfit_hook)();

// The mission start: everything at 100, no hit counted, no disturbance.
void dmg_reset();
// A hit of the weapon (weapon number - 1) on the system. The mission's
// first call only counts; in the invulnerable mode nothing changes.
void dmg_apply(int16_t weapon, int16_t system);
// The seven state bytes into the first seven animation counters of the
// aircraft's display object (flight_state's).
void dmg_update_states();
// The fuselage most often, never the same system twice in a row.
int16_t dmg_random_system();
// The system's hit point in world axes, in one vector that the next call
// overwrites.
Vec3* dmg_vector(int16_t system);
// The damage stage of the frame, then flight_frame with the altered
// controls; 2 when critical damage departed the aircraft, else 0.
int16_t dmg_degrade_and_fly(FlightState* state, ControlInput* controls);
