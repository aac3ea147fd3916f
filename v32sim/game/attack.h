// The attack behaviour of computer units: the tables by weapon class and
// by kind, and the timing helpers the attack runs share.
#pragma once
#include "v32sim/game/units.h"

#include <cstdint>

inline constexpr int ATK_CLASSES = 16;
// The reload times in frames by weapon class (or weapon number), made
// 256 a frame by atk_scale_table once at start-up.
extern int16_t atk_reload_table[ATK_CLASSES];
void atk_scale_table();
// The range limits (classes 0 to 9, else 0) and the initial lock (0 to 7,
// else 0) of a weapon class; the reload time of class or weapon n (0 out
// of range).
int32_t atk_range_min(uint8_t weapon_class);
int32_t atk_range_max(uint8_t weapon_class);
int16_t atk_lock_initial(uint8_t weapon_class);
int16_t atk_reload(uint16_t n);
// The engagement range of a unit's kind (horizontal).
int32_t atk_engagement_range(const MissionObject* unit);

// 1 when a weapon at the distance reaches its target this frame.
int16_t atk_missile_hit(int32_t distance, int16_t speed);
// The current unit: shots left and its target nearer than its kind's
// engagement range.
int16_t atk_in_range();
// timer := reload time n; the timer counted down (1 once it is 0).
void atk_set_timer(uint16_t n);
int16_t atk_reload_tick();

// The long-range missiles of missile sites.
struct EnemyMissile {
    DisplayObject obj;     // DOBJ_IN_USE in the state flags while flying
    MissionObject* target;
    uint8_t state;         // 1 climbing, 2 homing, 0 free
    uint8_t kind;          // always 0
    int16_t ceiling;
    int16_t speed;
};
inline constexpr int ATK_MISSILES = 5;
inline constexpr int16_t ATK_MISSILE_TOP = 1666, ATK_MISSILE_ACCEL = 166;
inline constexpr int32_t ATK_CEILING_MAX = 30000;
extern EnemyMissile atk_missiles[ATK_MISSILES];
extern uint8_t atk_flicker;

// What later modules answer, null until they land: a missile at the
// player (weapon number; 1 when launched) and the ECM pod carried.
extern int16_t (*npc_launch_at_player_hook)(MissionObject* unit, uint8_t weapon);
extern int16_t (*ecm_pod_hook)();

// The target list of the current route: 0 none, 1 the same target, 2 a
// new one.
int16_t atk_next_target();
// The target choice: 1 an attack runs, 2 one starts, 0 none.
int16_t atk_patrol(int16_t immediate);
void atk_missile_unit();
void atk_launch_missile();
void atk_update_missiles();
void atk_fly_to_target();
void atk_fly_to_target_alt();
void atk_end();
// The attack phase (the low byte of the leg speed) and the bindings of
// the units' frame to these routines.
uint8_t atk_phase(const MissionObject* unit);
void atk_bind_hooks();
