// Combat between computer units: a shot is decided by the hit-chance
// table when it is fired; near the player it flies as a visible missile,
// otherwise (and for guns) a delayed hit destroys the target a few frames
// later. A target that will be hit is doomed at once.
#pragma once
#include "v32sim/game/units.h"

#include <cstdint>

struct PendingHit {
    MissionObject* target;  // null: free
    uint8_t delay;          // frames
    uint8_t weapon_class;   // recorded only
};
inline constexpr int NPC_PENDING = 5, NPC_WEAPONS = 7;
extern PendingHit npc_hits[NPC_PENDING];
extern int16_t npc_hit_count;
// Top speed and acceleration a frame by weapon number.
extern const int16_t npc_top_speed[NPC_WEAPONS];
extern const int16_t npc_acceleration[NPC_WEAPONS];

// random12 below the chance of the attacker's class against the target's
// category.
int16_t npc_roll(const MissionObject* attacker, const MissionObject* target);
// A delayed hit (a full table completes the earliest due first).
void npc_schedule_hit(MissionObject* target, uint8_t delay, uint8_t weapon_class);
int16_t npc_gun_attack(MissionObject* attacker, MissionObject* target);
int16_t npc_missile_attack(MissionObject* attacker, MissionObject* target, uint8_t weapon);
void npc_weapon_vs_unit();
void npc_hits_advance();
void npc_hits_clear();
