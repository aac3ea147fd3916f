// Weapons in flight: one table of 24 slots for every missile and bomb but
// the missile sites' own, at most 8 of each kind (0 a unit's at a unit,
// 1 a unit's at the player, 2 the player's), the display records of the
// kind-0 weapons, the once-a-frame update and the lookups they share.
#pragma once
#include "v32sim/game/units.h"

#include <cstdint>

struct WeaponSlot {
    DisplayObject* object;   // kind 0: a display record; else a pool object
    DisplayObject* second;   // kind 0: the target's object; kind 1: the decoy chased
    MissionObject* unit;     // kinds 0, 2: the target; kind 1: the launcher
    uint8_t kind;
    uint8_t weapon;          // weapon number, or the station
    uint8_t flags;           // WPN_*
    uint8_t marker;
    int16_t speed;
    int16_t timer;
    int32_t offset;          // kind 0: the climb budget
    uint8_t state;
    uint8_t extra[20];
};
inline constexpr int WPN_SLOTS = 24, WPN_KINDS = 3, WPN_PER_KIND = 8, WPN_DISPLAYS = 8;
inline constexpr uint8_t WPN_WILL_HIT = 0x01, WPN_RADAR = 0x02, WPN_IN_USE = 0x04, WPN_FOLLOWED = 0x08;
inline constexpr int WPN_HIT_ROWS = 16, WPN_CATEGORIES = 6;

extern WeaponSlot wpn_table[WPN_SLOTS];
extern int16_t wpn_counters[WPN_KINDS];
extern DisplayObject wpn_displays[WPN_DISPLAYS];
// The slot being updated, its object and its weapon number (or station).
extern WeaponSlot* wpn_current;
extern DisplayObject* wpn_current_object;
extern uint8_t wpn_current_weapon;

// The handlers that come later, null until they land: the player's
// blast cleared, a unit's missile at the player, a player weapon.
extern void (*pw_blast_clear_hook)();
extern void (*npc_weapon_vs_player_hook)();
extern void (*pw_update_weapon_hook)();

// Null when the kind holds 8 or no slot is free.
WeaponSlot* wpn_new(uint8_t kind);
void wpn_release();
DisplayObject* wpn_new_display(uint16_t shape);
void wpn_reset();
void wpn_update_all();
WeaponSlot* wpn_slots();
void wpn_step(uint8_t weapon);
// The hit chance in percent (rows 0 to 15, six target categories; 0 out
// of range).
uint8_t wpn_table_byte(uint8_t row, uint8_t category);
