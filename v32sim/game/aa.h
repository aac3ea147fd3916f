// Anti-aircraft gun sites fire unseen: each frame a site rolls a hit on
// every aircraft of the other side inside its cone of fire (up to ten)
// and on the player's aircraft. Hits on units add up until the unit is
// destroyed; a hit on the player damages one of its systems. One table,
// AA.DAT, gives the cone and the odds of all sites.
#pragma once
#include "v32sim/game/units.h"

#include <cstdint>

// AA.DAT as read (48 bytes); the elevation points are in degrees in the
// file and in angle units once aa_load_table has read them. An odds value
// is an inverse chance: about 256 / odds a nominal frame.
#pragma pack(push, 1)
struct AaTable {
    int32_t range;           // greatest horizontal range
    int32_t near_odds[3];    // at zero slant distance, by elevation point
    int32_t far_odds[3];     // at the greatest slant distance
    int32_t slant_max[3];    // greatest slant distance
    int16_t elevation[3];    // ascending
    int16_t hits_to_destroy;
};
#pragma pack(pop)
static_assert(sizeof(AaTable) == 48);
inline constexpr int AA_CANDIDATES = 10;
extern AaTable aa_table;
extern const char AA_FILE[];

// Reads AA.DAT whole (a missing or short file stops the program) and
// turns the elevation points into angle units.
void aa_load_table();
int32_t aa_range();
// The odds value of a target seen from the gun, or -1 when it is out of
// the cone.
int32_t aa_hit_chance(const AaTable* table, const LVec3* gun, const LVec3* target);
// The roll of one shot: the odds grow by the odds (a quarter of them for
// the best target) for every other target.
int16_t aa_roll(int32_t odds, int16_t others, int16_t best);
// The current unit's fire, when it is stopped or its weapons are free.
void aa_fire();
// The units' gun sites bound to aa_fire.
void aa_bind_hooks();
