/*
 * Launches missiles at the player and flies each one through a small state machine.
 * npc_launch_at_player claims a weapon slot and a projectile object and links them;
 * npc_weapon_vs_player then moves the missile held in wpn_current by one step per call. A missile
 * turns toward the player, homes on one chosen part of the aircraft, may be drawn off by a decoy,
 * and ends either in a hit or astray, diving until it meets the ground. Other modules reach both
 * functions, and these reach the radio, through hooks that npcw_bind_hooks and its counterparts
 * set.
 */
#include "v32sim/game/missiles.h"

#include "v32sim/game/attack.h"
#include "v32sim/game/combat.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/decoys.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/weapons.h"
#include "v32sim/world/approach.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/random.h"
#include "v32sim/world/time.h"

#include <cstring>

const int16_t npc_homing_time[7] = {180, 180, 180, 180, 180, 120, 180};
// Percentages: the homing code multiplies by 41 and compares with a random number below 4096, so
// 60 gives 2460 of 4096, about 60 in 100. Weapons with 0 are never drawn off.
const uint8_t npc_decoy_chance[7] = {0, 60, 60, 60, 50, 50, 0};

namespace {

// An inner \0 parts two lines, and the one at the end joins the literal's own NUL to form the
// empty line on which lines_of stops. Without it the count would run past the text.
const char* const LEFT_WING[] = {"The left wing has been hit!\0",
                                 "That missile hit our left wing!  I\0hope we didn't lose any weapons!\0"};
const char* const RIGHT_WING[] = {"The right wing has been hit!\0",
                                  "That missile hit our right wing!!!\0I hope we didn't lose any ordnance!\0"};
const char* const LEFT_ENGINE[] = {"The left engine has been hit!\0"};
const char* const RIGHT_ENGINE[] = {"The right engine has been hit!\0", "That missile hit our right engine!\0",
                                    "Right engine hit!\0"};
const char* const LEFT_TAIL[] = {"The left tail has been hit!\0"};
const char* const RIGHT_TAIL[] = {"The right tail has been hit!\0"};
const char* const FUSELAGE[] = {"The fuselage has been hit!\0", "That missile slammed our fuselage!!!\0"};

// Angles take 65536 for a full turn, so these are 22.5, 11.25 and about 4.2 degrees a frame.
constexpr int16_t LAUNCH_TURN = 4096, HOMING_TURN = 2048, ASTRAY_DIVE = 768;
constexpr int16_t MISSED = 0x2000, STRAIGHT_DOWN = -0x4000;

int16_t lines_of(const char* text) {
    int16_t n = 0;
    for (const char* p = text; *p; p += std::strlen(p) + 1) ++n;
    return n;
}

void radio(const char* text) {
    if (msg_queue_hook) msg_queue_hook(text, lines_of(text), 0, 0);
}

// One of the list's alternatives, as the radio picks them.
void radio_pick(const RadioList& list) {
    if (!msg_queue_hook || list.count <= 0) return;
    radio(list.texts[(random16() & 0x0FFF) % list.count]);
}

// The angle turned toward the wanted one by at most step (frame-scaled)
// the short way round; answers the difference still left.
int16_t turn(int16_t* angle, int16_t want, int16_t step) {
    // The 16-bit wrap gives the short way round: from 0x7000 to 0x9000 the difference is +0x2000.
    // At full frame scale a step of 2048 leaves 0x1800 of it, so the angle becomes 0x7800.
    int16_t d = int16_t(uint16_t(want) - uint16_t(*angle));
    int16_t left = d;
    acc_approach_scaled(&left, 0, step);
    *angle = int16_t(uint16_t(want) - uint16_t(left));
    return int16_t(left < 0 ? -left : left);
}

// Both angles turned; answers the larger difference left.
int16_t turn_toward(Angles* a, const LVec3* to, const LVec3* from, int16_t step) {
    Angles want = *a;
    angles_between(&want, to, from);
    const int16_t p = turn(&a->pitch, want.pitch, step);
    const int16_t h = turn(&a->heading, want.heading, step);
    return p > h ? p : h;
}

int16_t count_frame(int16_t* timer) {
    *timer = int16_t(*timer - time_scale_dither(1));
    return *timer <= 0 ? 1 : 0;
}

// wpn_release works on wpn_current, so the object must be that slot's own. Callers return straight
// after, as neither the object nor the slot may be used again.
void finish(DisplayObject* obj) {
    dobj_remove(obj);
    wpn_release();
}

}  // namespace

const RadioList npcw_hit_texts[7] = {{2, LEFT_WING}, {2, RIGHT_WING}, {1, LEFT_ENGINE}, {3, RIGHT_ENGINE},
                                     {1, LEFT_TAIL}, {1, RIGHT_TAIL}, {2, FUSELAGE}};
const char npcw_flare_text[] = "That flare distracted the missile!\0";
const char npcw_chaff_text[] = "The missile was fooled by the chaff!\0";
const char npcw_evaded_text[] = "All right!  We evaded a missile!\0";

int16_t npc_launch_at_player(MissionObject* unit, uint8_t weapon) {
    WeaponSlot* s = wpn_new(1);
    if (!s) return 0;
    const LVec3 at = *unit_position(unit);
    const int16_t n = dobj_new_projectile(uint16_t(unit_shape_base + 59 + type_threat_class(unit)), &at);
    if (n < 0) {
        // The slot was claimed before the object was known to exist, so it has to be given back.
        // wpn_current points at it just for the release and then returns to the caller's slot.
        WeaponSlot* keep = wpn_current;
        wpn_current = s;
        wpn_release();
        wpn_current = keep;
        return 0;
    }
    DisplayObject* obj = &dobj_projectiles[n].obj;
    Angles a = unit->attitude;
    a.pitch = int16_t(a.pitch + 4096);
    obj->attitude = a;
    obj->state_flags |= NPCW_VISIBLE;
    s->object = obj;
    s->unit = unit;
    s->weapon = weapon;
    if (unit_kind(unit) == UNIT_SAM_SITE) s->flags |= WPN_RADAR;
    // The part to be hit is drawn at launch; it later sets the aiming point, the damage and the
    // radio text.
    s->marker = uint8_t(dmg_random_system());
    s->speed = unit->speed;
    s->timer = 36;
    s->state = NPCW_LAUNCH;
    return 1;
}

void npc_weapon_vs_player() {
    WeaponSlot* s = wpn_current;
    DisplayObject* obj = s->object;
    const bool radar = (s->flags & WPN_RADAR) != 0;
    // An unknown weapon number falls back to 0 so that the two tables are not read past their end.
    const uint8_t w = s->weapon < NPC_WEAPONS ? s->weapon : 0;
    if (rwr_symbol_hook) rwr_symbol_hook(radar ? 1 : 2, obj);
    wpn_step(w);
    const LVec3 from = obj->position;
    const LVec3 me = *unit_position(&mission_objects[1]);
    Angles a = obj->attitude;
    switch (s->state) {
    case NPCW_LAUNCH:
        if (turn_toward(&a, &me, &from, LAUNCH_TURN) == 0) {
            s->state = NPCW_HOMING;
            s->timer = npc_homing_time[w];
        } else if (count_frame(&s->timer)) {
            s->state = NPCW_ASTRAY;
        }
        break;
    case NPCW_HOMING: {
        // Homing ends when the visible flag is gone, the time is up or, for a radar missile alone,
        // its launching unit is destroyed. The flag is tested first, so the timer stands still on
        // the step that loses it.
        if (!(obj->state_flags & NPCW_VISIBLE) || count_frame(&s->timer) ||
            (radar && s->unit && (s->unit->status & UNIT_DESTROYED))) {
            s->state = NPCW_ASTRAY;
            break;
        }
        LVec3 aim = me;
        lvec3_add_vec3(&aim, dmg_vector(s->marker));
        const int32_t d = fx_dist3d(&from, &aim);
        if (atk_missile_hit(d, s->speed)) {
            if (sim_shake_hook) sim_shake_hook();
            dmg_apply(int16_t(w - 1), s->marker);
            radio_pick(npcw_hit_texts[s->marker < 7 ? int16_t(s->marker) : int16_t(DMG_FUSELAGE)]);
            pyro_start(&aim, 2, 1);
            finish(obj);
            return;
        }
        DisplayObject* taken = nullptr;
        // Close in, decoys no longer count. Farther out each decoy taken gets one throw: it either
        // draws the missile off or is released and used up.
        if (d > NPCW_DECOY_DISTANCE) {
            DisplayObject75* decoy = radar ? chaff_take_decoy() : flare_take_decoy();
            if (decoy) {
                if ((random16() & 0x0FFF) < npc_decoy_chance[w] * 41) {
                    taken = &decoy->obj;
                    s->second = taken;
                    s->state = NPCW_DECOYED;
                } else {
                    decoy_release(&decoy->obj);
                }
            }
        }
        // More than 45 degrees still left after the turn means the missile has flown past. A decoy
        // accepted in this same step must then be released, since the astray state no longer looks
        // at it.
        if (turn_toward(&a, &aim, &from, HOMING_TURN) > MISSED) {
            s->state = NPCW_ASTRAY;
            radio(npcw_evaded_text);
            if (taken) {
                decoy_release(taken);
                s->second = nullptr;
            }
        }
        break;
    }
    case NPCW_DECOYED: {
        DisplayObject* decoy = s->second;
        if (!decoy) {
            s->state = NPCW_ASTRAY;
            break;
        }
        const LVec3 to = decoy->position;
        angles_between(&a, &to, &from);
        if (atk_missile_hit(fx_dist3d(&from, &to), s->speed)) {
            // The kind is read before the decoy is released, because the text below still depends
            // on it.
            const bool flare = (decoy->state_flags & DECOY_FLARE) != 0;
            decoy_release(decoy);
            s->second = nullptr;
            s->state = NPCW_ASTRAY;
            radio(flare ? npcw_flare_text : npcw_chaff_text);
        }
        break;
    }
    default: {
        // Heading stays as it was while the nose sinks toward straight down, so the missile curves
        // into the ground and its slot is freed there.
        acc_approach_scaled(&a.pitch, STRAIGHT_DOWN, ASTRAY_DIVE);
        obj->attitude = a;
        LVec3 p = from;
        lvec3_move_timed(&p, &a, s->speed);
        obj->position = p;
        DisplayObject75* o = reinterpret_cast<DisplayObject75*>(obj);
        if (p.z <= ground_height_at(o, s->speed)) finish(obj);
        return;
    }
    }
    // Shared by launch, homing and decoyed flight. A missile that has just gone astray still makes
    // this move, and its dive starts with the next call.
    obj->attitude = a;
    LVec3 p = from;
    lvec3_move_timed(&p, &a, s->speed);
    obj->position = p;
}

void npcw_bind_hooks() {
    npc_launch_at_player_hook = npc_launch_at_player;
    npc_weapon_vs_player_hook = npc_weapon_vs_player;
    // Answers 0 as well when no stock hook is bound.
    ecm_pod_hook = [] { return int16_t(stores_stock_hook && stores_stock_hook(5) > 0 ? 1 : 0); };
}
