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
