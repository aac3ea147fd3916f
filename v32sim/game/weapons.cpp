/*
 * Keeps the weapons in flight in a fixed table and updates each one in use once per pass.
 * wpn_update_all publishes the slot, its object and its weapon number in globals, since the
 * handlers take no arguments, and wpn_release and wpn_step act on that current slot. wpn_counters
 * holds the free places left for each kind and must move in step with the in-use flags.
 */
#include "v32sim/game/weapons.h"

#include "v32sim/game/attack.h"
#include "v32sim/game/combat.h"
#include "v32sim/world/approach.h"

#include <cstring>

WeaponSlot wpn_table[WPN_SLOTS];
// Places still free, not weapons flying. They start at 0, so wpn_new refuses every kind until
// wpn_reset has run.
int16_t wpn_counters[WPN_KINDS];
DisplayObject wpn_displays[WPN_DISPLAYS];
WeaponSlot* wpn_current;
DisplayObject* wpn_current_object;
uint8_t wpn_current_weapon;
void (*pw_blast_clear_hook)() = nullptr;
void (*npc_weapon_vs_player_hook)() = nullptr;
void (*pw_update_weapon_hook)() = nullptr;

namespace {

// Rows 0 to 11 by weapon class, 11 to 15 the player's stations; columns
// tank, vehicle, aircraft, runway, bridge, building.
constexpr uint8_t HIT_TABLE[WPN_HIT_ROWS][WPN_CATEGORIES] = {
    {0, 0, 0, 0, 0, 0},       {50, 80, 0, 0, 0, 50},  {20, 40, 0, 0, 0, 25},   {75, 80, 0, 0, 0, 50},
    {0, 0, 40, 0, 0, 0},      {0, 0, 80, 0, 0, 0},    {0, 0, 40, 0, 0, 0},     {0, 0, 80, 0, 0, 0},
    {60, 80, 90, 0, 0, 20},   {20, 40, 10, 0, 0, 0},  {50, 80, 70, 0, 0, 0},   {80, 100, 80, 0, 0, 0},
    {20, 80, 0, 80, 100, 100}, {35, 75, 100, 0, 0, 0}, {80, 80, 0, 100, 50, 50}, {0, 0, 100, 0, 0, 0},
};

}  // namespace

WeaponSlot* wpn_new(uint8_t kind) {
    if (kind >= WPN_KINDS || wpn_counters[kind] <= 0) return nullptr;
    for (WeaponSlot& s : wpn_table) {
        if (s.flags & WPN_IN_USE) continue;
        // Clears what the slot's last weapon left behind, as wpn_release drops the flag and
        // nothing else.
        s = WeaponSlot{};
        s.kind = kind;
        s.flags = WPN_IN_USE;
        --wpn_counters[kind];
        return &s;
    }
    return nullptr;
}

void wpn_release() {
    WeaponSlot* s = wpn_current;
    // The in-use test keeps a second release of the same slot from raising the counter twice,
    // which would let the kind go past its limit.
    if (!s || !(s->flags & WPN_IN_USE)) return;
    s->flags &= uint8_t(~WPN_IN_USE);
    if (s->kind < WPN_KINDS) ++wpn_counters[s->kind];
}

DisplayObject* wpn_new_display(uint16_t shape) {
    for (DisplayObject& d : wpn_displays) {
        // A record counts as taken by its DOBJ_IN_USE flag, which is not set in this function
        // itself.
        if (d.state_flags & DOBJ_IN_USE) continue;
        d = DisplayObject{};
        dobj_set_shape(&d, shape);
        return &d;
    }
    return nullptr;
}

void wpn_reset() {
    // Objects are removed before the tables are wiped, because the wipe also clears the flags that
    // tell which ones need removing.
    for (DisplayObject& d : wpn_displays)
        if (d.state_flags & DOBJ_IN_USE) dobj_remove(&d);
    std::memset(wpn_table, 0, sizeof wpn_table);
    std::memset(wpn_displays, 0, sizeof wpn_displays);
    for (EnemyMissile& m : atk_missiles)
        if (m.obj.state_flags & DOBJ_IN_USE) dobj_remove(&m.obj);
    std::memset(atk_missiles, 0, sizeof atk_missiles);
    npc_hits_clear();
    for (int16_t& c : wpn_counters) c = WPN_PER_KIND;
    wpn_current = nullptr;
}

void wpn_update_all() {
    if (pw_blast_clear_hook) pw_blast_clear_hook();
    // A weapon created by a handler during the pass is updated in the same pass if its slot lies
    // further on, otherwise in the next. A handler may release its own slot, as that leaves the
    // slot's place in the table alone.
    for (WeaponSlot& s : wpn_table) {
        if (!(s.flags & WPN_IN_USE)) continue;
        wpn_current = &s;
        wpn_current_object = s.object;
        wpn_current_weapon = s.weapon;
        switch (s.kind) {
        case 0: npc_weapon_vs_unit(); break;
        case 1:
            if (npc_weapon_vs_player_hook) npc_weapon_vs_player_hook();
            break;
        default:
            if (pw_update_weapon_hook) pw_update_weapon_hook();
            break;
        }
    }
}

WeaponSlot* wpn_slots() { return wpn_table; }

void wpn_step(uint8_t weapon) {
    // The number indexes the speed and acceleration tables, so one past their end leaves the speed
    // unchanged.
    if (!wpn_current || weapon >= NPC_WEAPONS) return;
    acc_approach_scaled(&wpn_current->speed, npc_top_speed[weapon], npc_acceleration[weapon]);
}

// Row 4 against category 2 gives 40, and row 12 against category 4 gives 100.
uint8_t wpn_table_byte(uint8_t row, uint8_t category) {
    return row < WPN_HIT_ROWS && category < WPN_CATEGORIES ? HIT_TABLE[row][category] : 0;
}
