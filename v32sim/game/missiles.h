// Missiles that computer units fire at the player's aircraft: real flying
// objects (kind-1 weapon slots) that turn onto the aircraft, home on it,
// may be drawn off by a flare or chaff, and go astray when they lose it.
// A hit damages one system of the aircraft.
#pragma once
#include "v32sim/game/units.h"

#include <cstdint>

// By weapon number (0 to 6): the homing time in frames and the chance in
// percent that a decoy fools the missile.
extern const int16_t npc_homing_time[7];
extern const uint8_t npc_decoy_chance[7];
// The states of a kind-1 slot.
enum : uint8_t { NPCW_LAUNCH, NPCW_DECOYED, NPCW_HOMING, NPCW_ASTRAY };
// The visible bit of a missile's state flags: a cleared bit makes it stray.
inline constexpr uint8_t NPCW_VISIBLE = 0x10;
// A decoy only draws a missile farther off the aircraft than this.
inline constexpr int32_t NPCW_DECOY_DISTANCE = 2000;
// The texts of the radio (lines back to back, an empty string after the
// last): the hits by system, the flare, the chaff and the evasion.
struct RadioList {
    int16_t count;
    const char* const* texts;
};
extern const RadioList npcw_hit_texts[7];
extern const char npcw_flare_text[], npcw_chaff_text[], npcw_evaded_text[];

// A missile of the unit's weapon class from the unit at the aircraft; 0
// when no slot or no object was free.
int16_t npc_launch_at_player(MissionObject* unit, uint8_t weapon);
// One frame of the current kind-1 weapon.
void npc_weapon_vs_player();
// The units' launches and the weapon table's kind 1 bound to these, the
// ECM pod to the stores.
void npcw_bind_hooks();
