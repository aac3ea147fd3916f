/*
 * Settles attacks of computer units on each other. The outcome is rolled when the attack is made
 * and the target marked doomed, but the destruction comes later: by a countdown in npc_hits for
 * guns, or on arrival for a missile that flies visibly. A missile that cannot be shown falls back
 * on the countdown. npc_hits_advance runs the countdowns, while npc_weapon_vs_unit flies the
 * missile in wpn_current.
 */
#include "v32sim/game/combat.h"

#include "v32sim/game/attack.h"
#include "v32sim/game/weapons.h"
#include "v32sim/world/random.h"

PendingHit npc_hits[NPC_PENDING];
int16_t npc_hit_count;
const int16_t npc_top_speed[NPC_WEAPONS] = {208, 499, 833, 416, 416, 708, 416};
const int16_t npc_acceleration[NPC_WEAPONS] = {20, 49, 83, 41, 41, 70, 41};

namespace {

// The slot is freed and the count lowered first, so whatever the destruction sets off finds the
// list in order.
void complete(PendingHit* h) {
    MissionObject* t = h->target;
    h->target = nullptr;
    --npc_hit_count;
    unit_destroy(t);
}

// The object a missile flies at: the pool object, or for a fixed target
// its linked world object while it is shown.
DisplayObject* shown_object(const MissionObject* u) {
    if (unit_kind(u) == UNIT_FIXED) return u->display_object != UNIT_NO_OBJECT ? unit_linked_object(u) : nullptr;
    DisplayObject75* o = unit_display_object(u);
    return o ? &o->obj : nullptr;
}

}  // namespace

int16_t npc_roll(const MissionObject* attacker, const MissionObject* target) {
    const uint8_t p = wpn_table_byte(type_threat_class(attacker), type_category(target));
    // The table byte works as a percentage: 50 gives 2050 of 4096, about half, and 100 gives 4100,
    // above any draw, so a sure hit.
    return (random16() & 0x0FFF) < uint16_t(p * 41) ? 1 : 0;
}

void npc_schedule_hit(MissionObject* target, uint8_t delay, uint8_t weapon_class) {
    PendingHit* slot = nullptr;
    for (PendingHit& h : npc_hits)
        if (!h.target) {
            slot = &h;
            break;
        }
    if (!slot) {
        // With every slot taken, the hit due soonest is carried out at once to make room, so no
        // doomed unit loses its hit.
        slot = &npc_hits[0];
        for (PendingHit& h : npc_hits)
            if (h.delay < slot->delay) slot = &h;
        complete(slot);
    }
    slot->target = target;
    slot->delay = delay;
    slot->weapon_class = weapon_class;
    ++npc_hit_count;
}

int16_t npc_gun_attack(MissionObject* attacker, MissionObject* target) {
    if (target->status & (UNIT_DESTROYED | UNIT_DOOMED)) return 1;
    if (!npc_roll(attacker, target)) return 0;
    const LVec3 a = *unit_position(attacker), b = *unit_position(target);
    // One frame for each 128 units of distance, plus one: 1000 units give 7 + 1 = 8 frames, and
    // far targets stop at 21.
    int32_t d = fx_dist2d(&a, &b) >> 7;
    if (d > 20) d = 20;
    npc_schedule_hit(target, uint8_t(d + 1), type_threat_class(attacker));
    target->status |= UNIT_DOOMED;
    return 1;
}

int16_t npc_missile_attack(MissionObject* attacker, MissionObject* target, uint8_t weapon) {
    const bool already = (target->status & (UNIT_DESTROYED | UNIT_DOOMED)) != 0;
    int16_t hit = 0;
    if (!already) {
        hit = npc_roll(attacker, target);
        if (hit) target->status |= UNIT_DOOMED;
    }
    bool launched = false;
    DisplayObject* from = shown_object(attacker);
    DisplayObject* to = shown_object(target);
    // Only one missile at a time flies at a shown object; the flag is cleared when it arrives.
    if (from && to && !(to->state_flags & UNIT_MISSILE_INCOMING)) {
        const uint8_t wc = type_threat_class(attacker);
        WeaponSlot* slot = wpn_new(0);
        DisplayObject* rec = slot ? wpn_new_display(uint16_t(unit_shape_base + 59 + wc)) : nullptr;
        if (rec) {
            rec->position = from->position;
            rec->attitude = from->attitude;
        }
        if (rec && dobj_register(rec)) {
            to->state_flags |= UNIT_MISSILE_INCOMING;
            slot->object = rec;
            slot->second = to;
            slot->unit = target;
            slot->weapon = weapon;
            slot->speed = attacker->speed;
            // A missile whose roll failed, or whose target was already doomed, still flies but
            // destroys nothing.
            slot->flags = uint8_t(WPN_IN_USE | (hit ? WPN_WILL_HIT : 0));
            const LVec3 a = from->position, b = to->position;
            slot->offset = fx_dist3d(&a, &b) / 2;
            launched = true;
        } else if (slot) {
            // wpn_release works on wpn_current, so the unused slot is put there for the call and
            // the caller's slot restored.
            WeaponSlot* keep = wpn_current;
            wpn_current = slot;
            wpn_release();
            wpn_current = keep;
        }
    }
    // The target is already marked doomed and other attackers pass it over, so the hit must still
    // come.
    if (!launched && hit) npc_schedule_hit(target, 10, type_threat_class(attacker));
    return (already || hit) ? 1 : 0;
}

void npc_weapon_vs_unit() {
    WeaponSlot* s = wpn_current;
    DisplayObject* rec = s->object;
    DisplayObject* to = s->second;
    const LVec3 from = rec->position, at = to->position;
    Angles a = rec->attitude;
    angles_between(&a, &at, &from);
    const int32_t d = fx_dist3d(&from, &at);
    const uint8_t w = s->weapon < NPC_WEAPONS ? s->weapon : 0;
    if (atk_missile_hit(d, npc_top_speed[w])) {
        wpn_release();
        if ((s->flags & WPN_WILL_HIT) && s->unit && !(s->unit->status & UNIT_DESTROYED)) unit_destroy(s->unit);
        to->state_flags &= uint8_t(~UNIT_MISSILE_INCOMING);
        dobj_remove(rec);
        return;
    }
    wpn_step(w);
    // Weapon 0 flies nose-high for the first half of the way: 8000 units at speed 400 make ten
    // frames. The angles are aimed afresh each frame, so the added pitch does not build up.
    if (w == 0 && s->offset > 0) {
        s->offset -= s->speed;
        a.pitch = int16_t(a.pitch + 0x400);
    }
    rec->attitude = a;
    LVec3 p = rec->position;
    lvec3_move_timed(&p, &a, s->speed);
    rec->position = p;
}

void npc_hits_advance() {
    if (npc_hit_count == 0) return;
    for (PendingHit& h : npc_hits) {
        if (!h.target) continue;
        const uint8_t was = h.delay;
        h.delay = uint8_t(was - 1);
        // Testing the old value makes a delay of 0 or 1 complete now, before the wrap of 0 to 255
        // can matter.
        if (was <= 1) complete(&h);
    }
}

// Drops the waiting hits without carrying them out; the targets' doomed marks are not touched.
void npc_hits_clear() {
    for (PendingHit& h : npc_hits) h = PendingHit{};
    npc_hit_count = 0;
}
