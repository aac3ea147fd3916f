/*
 * Rolls anti-aircraft fire for the current unit against the other side's units and the player.
 * aa_fire takes a target's odds from aa_hit_chance, where a lower value means a likelier hit,
 * picks the lowest as the best target and hands the values to aa_roll. The sites share aa_table,
 * so aa_load_table has to run first, and unit_current must be set before the bound hook is called.
 */
#include "v32sim/game/aa.h"

#include "v32sim/game/damage.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/util.h"
#include "v32sim/world/time.h"

AaTable aa_table;
const char AA_FILE[] = "AA.DAT";

namespace {

const char HIT_TEXT[] = "We've been hit by AA!\0";

bool out_of_play(const MissionObject* t) {
    return (t->status & (UNIT_DESTROYED | UNIT_DOOMED)) || !(t->status & UNIT_ACTIVE) ||
           (t->mission_flags & UNIT_NOT_TARGET);
}

// a + (b - a) t / n; equal points (n 0) give a.
int32_t between(int32_t a, int32_t b, int32_t t, int32_t n) {
    return n == 0 ? a : int32_t(a + int64_t(b - a) * t / n);
}

void hit_player() {
    const int16_t system = dmg_random_system();
    if (sim_shake_hook) sim_shake_hook();
    dmg_apply(5, system);
    if (msg_queue_hook) msg_queue_hook(HIT_TEXT, 1, 0, 0);
    if (sfx_play_hook) sfx_play_hook(17, unit_position(&mission_objects[1]));
}

}  // namespace

void aa_load_table() {
    util_load_file(&aa_table, sizeof aa_table, 1, AA_FILE);
    // A full circle is 65536 units, so 45 degrees become 45 * 65536 / 360 = 8192. The product
    // needs 32 bits before the division.
    for (int16_t& e : aa_table.elevation) e = int16_t(int32_t(e) * 65536 / 360);
}

int32_t aa_range() { return aa_table.range; }

int32_t aa_hit_chance(const AaTable* table, const LVec3* gun, const LVec3* target) {
    const int32_t d = fx_dist2d(gun, target);
    if (d >= table->range) return -1;
    const int16_t e = pitch_between(target, gun);
    if (e > table->elevation[2] || e < table->elevation[0]) return -1;
    // A target exactly at the middle elevation point falls in the lower span.
    const int i = e <= table->elevation[1] ? 0 : 1, j = i + 1;
    const int32_t t = e - table->elevation[i], span = table->elevation[j] - table->elevation[i];
    const int32_t smax = between(table->slant_max[i], table->slant_max[j], t, span);
    const int32_t s = fx_dist3d(gun, target);
    if (s >= smax) return -1;
    const int32_t a = between(table->near_odds[i], table->near_odds[j], t, span);
    const int32_t b = between(table->far_odds[i], table->far_odds[j], t, span);
    // Both distances shifted as far as the greater needs to fit 16 bits.
    normalize_shift(smax, nullptr);
    const int16_t shift = fx_norm_shift;
    return between(a, b, s >> shift, smax >> shift);
}

// With odds 256 and two other targets the roll is one in 256 + 2 * 256 = 768, but for the best
// target one in 256 + 2 * 64 = 384. A longer frame raises time_scale and with it the chance.
int16_t aa_roll(int32_t odds, int16_t others, int16_t best) {
    const int32_t b = best ? odds / 4 : odds;
    int64_t n = int64_t(odds) + int64_t(others) * b;
    if (n > INT32_MAX) n = INT32_MAX;
    return random_below(int32_t(n)) < time_scale() ? 1 : 0;
}

void aa_fire() {
    MissionObject* site = unit_current;
    if (site->movement != 1 && !(site->status & UNIT_WEAPONS_FREE)) return;
    const uint16_t* list = unit_is_enemy(site) ? snario_friendly_targets : snario_enemy_targets;
    const int16_t count = unit_is_enemy(site) ? snario_friendly_target_count : snario_enemy_target_count;
    MissionObject* units[AA_CANDIDATES];
    int32_t odds[AA_CANDIDATES];
    int16_t recorded = 0, best = -1;
    const LVec3 gun = *unit_position(site);
    for (int16_t k = 0; k < count && recorded < AA_CANDIDATES; ++k) {
        MissionObject* t = unit_at(list[k]);
        if (!t || out_of_play(t)) continue;
        const int32_t v = aa_hit_chance(&aa_table, &gun, unit_position(t));
        if (v <= 0) continue;
        if (best < 0 || v < odds[best]) best = recorded;
        units[recorded] = t;
        odds[recorded++] = v;
    }
    // A unit does not count itself. With nothing recorded this is -1, which does no harm because
    // the unit loop below then has no passes.
    int16_t others = int16_t(recorded - 1);
    DisplayObject75* shown = unit_display_object(site);
    if (shown && mission_object_count > 1) {
        const LVec3 from = shown->obj.position;
        const int32_t v = aa_hit_chance(&aa_table, &from, unit_position(&mission_objects[1]));
        // The player is rolled, as units are, only with odds above 0.
        if (v > 0) {
            // A tie stays with the unit. When the player is best, -1 matches no index, so no unit
            // gets the quartered penalty.
            const bool player_best = best < 0 || v < odds[best];
            if (player_best) best = -1;
            if (aa_roll(v, recorded, player_best ? 1 : 0)) hit_player();
            ++others;
        }
    }
    // Units are rolled after the player so that others already includes him when he is in the
    // cone.
    for (int16_t k = 0; k < recorded; ++k) {
        if (!aa_roll(odds[k], others, k == best ? 1 : 0)) continue;
        MissionObject* t = units[k];
        ++t->aa_hits;
        if (t->aa_hits >= aa_table.hits_to_destroy) unit_destroy(t);
    }
}

void aa_bind_hooks() { aa_gun_hook = aa_fire; }
