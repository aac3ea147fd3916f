/*
 * Picks targets for the current unit, runs its attack frame by frame and moves the missiles
 * launched by sites. atk_patrol takes a target from atk_next_target and sets movement bit 8, or 16
 * for the player; the unit frame then calls the matching fly-to-target function until atk_end
 * clears the bits. Missile units and missile sites bypass these bits and fire from their own
 * behaviours. The functions depend on unit_current, and the reload times on one earlier call of
 * atk_scale_table.
 */
#include "v32sim/game/attack.h"

#include "v32sim/game/combat.h"
#include "v32sim/game/route.h"
#include "v32sim/game/snario.h"
#include "v32sim/world/approach.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/random.h"
#include "v32sim/world/time.h"

// Indexed by weapon class. atk_scale_table turns the values into 256ths, so 24 becomes 6144; a
// value above 127 would no longer fit 16 bits.
int16_t atk_reload_table[ATK_CLASSES] = {0, 24, 24, 18, 48, 48, 48, 48, 30, 18, 18, 12, 0, 0, 0, 0};

namespace {

// Least and greatest range by weapon class.
constexpr int32_t RANGES[10][2] = {{0, 0},       {0, 2459},    {0, 1639},   {0, 4099},   {3280, 13123},
                                   {3280, 19685}, {327, 6561}, {327, 9842}, {327, 8202}, {0, 1639}};
constexpr int16_t LOCKS[8] = {0, 0, 0, 0, 24, 18, 2, 2};
constexpr int32_t ENGAGEMENT[9] = {8000, 8000, 6000, 8000, 11500, 5000, 5000, 0, 3000};
bool scaled;

}  // namespace

void atk_scale_table() {
    // A second pass would multiply the scaled values again and overflow them.
    if (scaled) return;
    scaled = true;
    for (int16_t& r : atk_reload_table) r = int16_t(r * 256);
}

int32_t atk_range_min(uint8_t weapon_class) { return weapon_class < 10 ? RANGES[weapon_class][0] : 0; }
int32_t atk_range_max(uint8_t weapon_class) { return weapon_class < 10 ? RANGES[weapon_class][1] : 0; }
int16_t atk_lock_initial(uint8_t weapon_class) { return weapon_class < 8 ? LOCKS[weapon_class] : 0; }
int16_t atk_reload(uint16_t n) { return n < ATK_CLASSES ? atk_reload_table[n] : 0; }

int32_t atk_engagement_range(const MissionObject* unit) {
    const uint8_t k = unit_kind(unit);
    return k < 9 ? ENGAGEMENT[k] : 0;
}

// A hit means that the distance left is no more than the speed covers in this frame. The first
// test limits this to less than four times the speed, however long the frame is.
int16_t atk_missile_hit(int32_t distance, int16_t speed) {
    if (distance >= 4 * int32_t(speed)) return 0;
    return distance <= time_scale_value(speed) ? 1 : 0;
}

int16_t atk_in_range() {
    const MissionObject* u = unit_current;
    if (u->shots <= 0) return 0;
    const MissionObject* t = reinterpret_cast<const MissionObject*>(r3_near(u->target));
    if (!t) return 0;
    const LVec3 a = *unit_position(u), b = *unit_position(t);
    return fx_dist2d(&a, &b) < atk_engagement_range(u) ? 1 : 0;
}

void atk_set_timer(uint16_t n) { unit_current->timer = atk_reload(n); }

// Returns 1 only if the timer was already 0 on entry; the call that brings it down to 0 still
// returns 0.
int16_t atk_reload_tick() {
    MissionObject* u = unit_current;
    if (u->timer == 0) return 1;
    int16_t t = u->timer;
    time_count_down(&t);
    u->timer = t;
    return 0;
}

EnemyMissile atk_missiles[ATK_MISSILES];
uint8_t atk_flicker;
int16_t (*npc_launch_at_player_hook)(MissionObject* unit, uint8_t weapon) = nullptr;
int16_t (*ecm_pod_hook)() = nullptr;

namespace {

MissionObject* target_of(const MissionObject* u) {
    return reinterpret_cast<MissionObject*>(r3_near(u->target));
}

bool gone(const MissionObject* t) { return (t->status & (UNIT_DESTROYED | UNIT_DOOMED)) != 0; }

MissionObject* player() { return &mission_objects[1]; }

// The attack phase borrows the leg_speed field. atk_patrol sets it to 0, on which a run chooses
// its first phase by distance and height.
void set_phase(MissionObject* u, uint8_t phase) { u->leg_speed = phase; }

// The aim point at the target, steered at.
void aim_at(const MissionObject* t, bool absolute, int32_t height) {
    LVec3 p = *unit_position(t);
    p.z = absolute ? height : p.z + height;
    // The runs read route_horizontal and route_wanted after this call, so the aim has to come
    // before any turn or distance test.
    route_steer(&p);
}

// A turn that fires when it points at the aim and the reload is done.
bool turn_ready(int16_t speed) { return route_turn(speed) && unit_current->timer == 0; }

void fly_away(int16_t speed) {
    // Adding half a circle turns the heading just steered at the target into the one away from it.
    // The sum wraps at 16 bits.
    route_wanted.heading = int16_t(route_wanted.heading + 0x8000);
    route_turn(speed);
}

// Counts the reload down once a frame, then ends the attack on a successful shot or when no shots
// remain.
void finish(int16_t result) {
    atk_reload_tick();
    if (result || unit_current->shots <= 0) atk_end();
}

void helicopter_run(MissionObject* u, MissionObject* t) {
    aim_at(t, true, 24);
    const int32_t h = route_horizontal;
    const int32_t z = u->position.z;
    int16_t result = 0;
    uint8_t phase = atk_phase(u);
    // A helicopter on the ground first rises (3). One above 64 and at least 163 away attacks (2),
    // and the rest gain height or distance (1). Against air targets it takes 4 or 5.
    if (phase == 0) {
        const uint8_t tk = unit_kind(t);
        if (tk == UNIT_HELICOPTER || tk == UNIT_AIRCRAFT) phase = h < 1640 ? 4 : 5;
        else if (z == 0) phase = 3;
        else if (h >= 163 && z > 64) {
            phase = 2;
            u->attack_sub_phase = 8;
        } else {
            phase = 1;
        }
    }
    switch (phase) {
    case 1:
        // Above 64 and too close, it flies on level until it is 164 away and then turns back to
        // attack. At 64 or lower it climbs with a slight pitch.
        if (z > 64) {
            if (h < 164) {
                Angles a = u->attitude;
                a.pitch = 0;
                u->attitude = a;
                route_set_heading(u->cruise_speed);
            } else {
                route_turn(u->cruise_speed);
                phase = 2;
            }
        } else {
            Angles a = u->attitude;
            a.pitch = 256;
            u->attitude = a;
            route_set_heading(u->cruise_speed);
        }
        break;
    case 2:
        // Missiles are used from 164 outwards and the gun from 82 to 163 with the nose about 30
        // degrees down. Nearer than 82 it breaks off to phase 1.
        if (h >= 164) {
            if (turn_ready(u->cruise_speed)) {
                result = npc_missile_attack(u, t, 5);
                --u->shots;
                atk_set_timer(8);
            }
        } else if (h < 82) {
            phase = 1;
        } else {
            unit_wanted_pitch = -5460;
            // The first gun frame drops the rest of the missile reload so that the gun can fire at
            // once. The value 9 keeps later frames from clearing the gun's own reload.
            if (u->attack_sub_phase == 8) {
                u->attack_sub_phase = 9;
                u->timer = 0;
            }
            if (turn_ready(u->cruise_speed)) {
                result = npc_gun_attack(u, t);
                --u->shots;
                atk_set_timer(9);
            }
        }
        break;
    case 3: {
        route_turn(0);
        LVec3 p = u->position;
        p.z += u->cruise_speed / 8;
        u->position = p;
        // Phase 0 makes the next frame choose again, now from above the height of 64 that an
        // attack needs.
        if (p.z >= 66) phase = 0;
        break;
    }
    default: break;  // 4 and 5: the reload only
    }
    set_phase(u, phase);
    finish(result);
}

// Phases 8 (in) and 9 (away) of a jet at the player or an enemy jet at a
// ground target.
void jet_run(MissionObject* u, MissionObject* t, bool at_player) {
    aim_at(t, false, at_player ? 81 : 245);
    const int32_t h = route_horizontal;
    const int32_t away_below = at_player ? 3279 : 4919;
    int16_t result = 0;
    uint8_t phase = atk_phase(u);
    // The gap between the two switching distances keeps the jet from changing phase every frame.
    // Starting 5000 from the player it first flies away to 13120, then runs in until it is nearer
    // than 3279.
    if (phase == 0) phase = h < 13120 ? 9 : 8;
    if (phase == 8) {
        if (turn_ready(u->cruise_speed)) {
            if (at_player) {
                // A shot is spent only when the launch succeeds; otherwise the timer stays at 0
                // and the next frame can try again.
                if (npc_launch_at_player_hook && npc_launch_at_player_hook(u, 5)) {
                    --u->shots;
                    atk_set_timer(8);
                }
            } else {
                result = npc_missile_attack(u, t, 5);
                --u->shots;
                atk_set_timer(8);
            }
        }
        if (h < away_below) phase = 9;
    } else {
        fly_away(u->cruise_speed);
        if (h > 13119) phase = 8;
    }
    set_phase(u, phase);
    // At the player the attack ends only when the shots are gone.
    finish(at_player ? 0 : result);
}

void friendly_jet_run(MissionObject* u, MissionObject* t) {
    aim_at(t, false, 81);
    const int32_t h = route_horizontal;
    int16_t result = 0;
    uint8_t phase = atk_phase(u);
    // The same in-and-away pattern on a smaller scale: phase 7 runs in to below 327 and phase 6
    // flies out to 1640.
    if (phase == 0) phase = h < 1640 ? 6 : 7;
    if (phase == 7) {
        if (turn_ready(u->cruise_speed)) {
            result = npc_missile_attack(u, t, 6);
            --u->shots;
            atk_set_timer(11);
        }
        if (h < 327) phase = 6;
    } else {
        fly_away(u->cruise_speed);
        if (h >= 1640) phase = 7;
    }
    set_phase(u, phase);
    finish(result);
}

void ground_run(MissionObject* u, MissionObject* t) {
    const uint8_t wc = type_threat_class(u);
    const int32_t lo = atk_range_min(wc), hi = atk_range_max(wc);
    aim_at(t, false, 0);
    const int32_t h = route_horizontal;
    const int16_t s = u->cruise_speed;
    bool ready;
    bool may_fire = true;
    // With a range of 3280 to 13123 the vehicle closes without firing from 13123 outwards, drives
    // at full speed above 4099 and at quarter speed above 3402. Nearer than that it backs away at
    // half speed, firing only while it is still at 3280 or more.
    if (h >= hi) {
        route_turn(s);
        ready = false;
    } else if (h > lo + 819) {
        ready = turn_ready(s);
    } else if (h > lo + 122) {
        ready = turn_ready(int16_t(s / 4));
    } else {
        ready = turn_ready(int16_t(-(s / 2)));
        may_fire = h >= lo;
    }
    int16_t result = 0;
    if (ready && may_fire) {
        if (unit_kind(u) == UNIT_MISSILE_VEHICLE) {
            result = npc_missile_attack(u, t, 0);
            --u->shots;
        } else {
            result = npc_gun_attack(u, t);  // a vehicle's gun never runs dry
        }
        atk_set_timer(wc);
    }
    finish(result);
}

// The nearest living, active target of the other side within the range.
MissionObject* nearest_of_other_side(const MissionObject* u, int32_t range, int32_t* distance) {
    const uint16_t* list = unit_is_enemy(u) ? snario_friendly_targets : snario_enemy_targets;
    const int16_t count = unit_is_enemy(u) ? snario_friendly_target_count : snario_enemy_target_count;
    MissionObject* best = nullptr;
    // Starting from the range excludes targets at or beyond it, and of equally near ones the first
    // is kept. With no target, the distance handed back is the range itself.
    int32_t best_d = range;
    const LVec3 me = *unit_position(u);
    for (int16_t i = 0; i < count; ++i) {
        MissionObject* t = unit_at(list[i]);
        if (!t || gone(t) || !(t->status & UNIT_ACTIVE) || (t->mission_flags & UNIT_NOT_TARGET)) continue;
        const LVec3 p = *unit_position(t);
        const int32_t d = fx_dist2d(&me, &p);
        if (d < best_d) {
            best_d = d;
            best = t;
        }
    }
    *distance = best_d;
    return best;
}

void missile_step(EnemyMissile* m) {
    const LVec3 at = m->obj.position, to = *unit_position(m->target);
    Angles a = m->obj.attitude;
    if (m->state == 1) {
        const int32_t z = at.z;
        int16_t ratio;
        if (z < 0) ratio = 0;
        else if (z >= m->ceiling) ratio = 0x4000;
        else ratio = int16_t((z << 14) / m->ceiling);
        // The climb flattens with height: the cosine runs from 0x2000 (a half, 60 degrees) at
        // height 0 to 0x4000 (one, level) at the ceiling. Below 256 the missile changes to homing.
        a.pitch = fx_acos(int16_t(ratio / 2 + 0x2000));
        if (a.pitch < 256) m->state = 2;
        a.roll = 0;
        a.heading = heading_between(&to, &at);
    } else {
        a.heading = heading_between(&to, &at);
        if (atk_missile_hit(fx_dist3d(&at, &to), ATK_MISSILE_TOP)) {
            dobj_remove(&m->obj);
            m->state = 0;
            // Leaves before the writes below, which would otherwise go to a removed object.
            return;
        }
        acc_approach_scaled(&a.pitch, pitch_between(&to, &at), 256);
    }
    m->obj.attitude = a;
    acc_approach_scaled(&m->speed, ATK_MISSILE_TOP, ATK_MISSILE_ACCEL);
    LVec3 p = at;
    lvec3_move_timed(&p, &a, m->speed);
    m->obj.position = p;
}

}  // namespace

uint8_t atk_phase(const MissionObject* unit) { return unit->leg_speed; }

// Returns 0 for no target, 1 when the present one still stands and 2 for a new one. The candidates
// are the route's own stretch of the shared target list.
int16_t atk_next_target() {
    MissionObject* u = unit_current;
    MissionObject* had = target_of(u);
    if (had && !gone(had)) return 1;
    const Route* r = route_at(u->route);
    if (!r || r->target_count == 0) return 0;
    const int32_t first = r->first_target, last = first + r->target_count - 1;
    int32_t pos = u->target_list_pos;
    // A unit without a target, or with a position from another route, starts at the head of the
    // stretch. Otherwise the search goes on from where it stood.
    if (!had || pos < first || pos > last) pos = first;
    MissionObject* t = nullptr;
    for (; pos <= last; ++pos) {
        if (pos >= snario_route_target_count) break;
        t = unit_at(snario_route_targets[pos]);
        if (t && !gone(t)) break;
        t = nullptr;
    }
    u->target_list_pos = int16_t(pos);
    if (!t) return 0;
    u->target = sys_near_offset(t);
    return t == had ? 1 : 2;
}

// Returns 1 while an attack is under way, 2 when one begins and 0 when there is none. The frame's
// call passes 1, so the first shot needs no reload; atk_end passes 0 and the next target waits for
// one.
int16_t atk_patrol(int16_t immediate) {
    MissionObject* u = unit_current;
    const uint8_t m = u->movement;
    if (m & 0x18) return 1;
    if (!(m & 1) && !(u->status & UNIT_WEAPONS_FREE)) return 0;
    if (!atk_next_target()) return 0;
    const MissionObject* t = target_of(u);
    const uint8_t kind = unit_kind(u);
    uint8_t state = 0;
    if (kind == UNIT_HELICOPTER || kind == UNIT_AIRCRAFT) {
        if (t == player()) {
            const LVec3 a = *unit_position(u), b = *unit_position(t);
            // Attacking the player takes a display object, shots left and a distance below 16404,
            // in place of the engagement range.
            if (unit_display_object(u) && u->shots > 0 && fx_dist2d(&a, &b) < 16404) state = 16;
        } else if (atk_in_range()) {
            state = 8;
        }
    } else if (kind == UNIT_TANK || kind == UNIT_AIR_DEFENCE || kind == UNIT_MISSILE_VEHICLE) {
        if (atk_in_range()) state = 8;
    }
    if (!state) return 0;
    // The stopped bit is kept, so a standing unit stands again once atk_end clears the attack
    // bits.
    u->movement = uint8_t(state | (m & 1));
    u->timer = immediate ? 0 : atk_reload(type_threat_class(u));
    set_phase(u, 0);
    return 2;
}

void atk_end() {
    MissionObject* u = unit_current;
    // Cleared first, because atk_patrol returns at once while either bit is set.
    u->movement &= uint8_t(~0x18);
    if (atk_patrol(0) != 2) route_step_done();
}

void atk_fly_to_target() {
    MissionObject* u = unit_current;
    MissionObject* t = target_of(u);
    if (!t) {
        atk_end();
        return;
    }
    const uint8_t kind = unit_kind(u);
    if (kind == UNIT_HELICOPTER) helicopter_run(u, t);
    else if (kind == UNIT_AIRCRAFT) {
        if (unit_is_enemy(u)) jet_run(u, t, false);
        else friendly_jet_run(u, t);
    } else if (kind == UNIT_TANK || kind == UNIT_AIR_DEFENCE || kind == UNIT_MISSILE_VEHICLE) {
        ground_run(u, t);
    }
}

void atk_fly_to_target_alt() {
    MissionObject* u = unit_current;
    jet_run(u, player(), true);
}

void atk_missile_unit() {
    MissionObject* u = unit_current;
    const uint8_t wc = type_threat_class(u);
    if (wc < 4 || wc > 7) return;
    if (!(u->movement & 1) && !(u->status & UNIT_WEAPONS_FREE)) return;
    const uint8_t weapon = uint8_t(wc - 3);
    const int32_t range = atk_range_max(wc);
    DisplayObject75* o = unit_display_object(u);
    const LVec3 me = player()->position;
    int32_t to_player = 0;
    if (o) {
        const int16_t slot = int16_t(o - dobj_projectiles);
        const LVec3 at = o->obj.position;
        to_player = fx_dist2d(&me, &at);
        if (rwr_symbol_hook) rwr_symbol_hook(0, &o->obj);
        if (to_player < range) {
            // The lock counts down only while the player is higher than a sixteenth of his
            // distance: at 8000 he must be above 500.
            if (to_player / 16 < me.z) {
                // When the pod hook answers nonzero, the countdown runs on a step of 1 instead of
                // 12.
                const int16_t step = time_scale_dither(ecm_pod_hook && ecm_pod_hook() ? 1 : 12);
                int16_t lock = unit_lock_countdown[slot];
                lock = int16_t(lock > step ? lock - step : 0);
                unit_lock_countdown[slot] = lock;
            } else {
                // Keeps the countdown from being 0, so no launch at the player can follow while he
                // is this low.
                unit_lock_countdown[slot] |= 1;
            }
        } else {
            unit_lock_countdown[slot] = atk_lock_initial(wc);
        }
        // Comes after the lock, which therefore goes on counting during the reload.
        if (unit_reload_timer[slot] != 0) {
            time_count_down(&unit_reload_timer[slot]);
            return;
        }
    } else {
        int16_t x = time_scale_dither(int16_t(atk_reload(wc) >> 8));
        // A hidden unit has no slot and no timers, so it fires by chance, about once in x frames.
        // The floor of 1 prevents a modulo by zero.
        if (x < 1) x = 1;
        if ((random16() & 0x0FFF) % x != 0) return;
    }
    int32_t nearest = 0;
    MissionObject* found = nearest_of_other_side(u, range, &nearest);
    if (o) {
        const int16_t slot = int16_t(o - dobj_projectiles);
        // The player is chosen only with the lock run down and when he is strictly nearer than the
        // nearest unit target.
        if (unit_lock_countdown[slot] == 0 && unit_is_enemy(u) && (!found || to_player < nearest)) {
            if (npc_launch_at_player_hook) npc_launch_at_player_hook(u, weapon);
            unit_reload_timer[slot] = atk_reload(weapon);
            return;
        }
    }
    if (found) npc_missile_attack(u, found, weapon);
}

void atk_launch_missile() {
    MissionObject* u = unit_current;
    if (!atk_next_target()) return;
    MissionObject* t = target_of(u);
    if (!t || gone(t) || !(t->status & UNIT_ACTIVE)) return;
    EnemyMissile* m = nullptr;
    for (EnemyMissile& e : atk_missiles)
        if (!(e.obj.state_flags & DOBJ_IN_USE)) {
            m = &e;
            break;
        }
    // With the pool full the target is not yet marked, so the site can try again in a later frame.
    if (!m) return;
    *m = EnemyMissile{};
    const LVec3 from = *unit_position(u), to = *unit_position(t);
    if (!dobj_init(&m->obj, uint16_t(unit_shape_base + 75), &from)) return;
    m->kind = 0;
    m->target = t;
    m->state = 1;
    int32_t ceiling = fx_dist2d(&from, &to) / 4;
    // The ceiling is a quarter of the ground distance, limited before it is cut to 16 bits.
    if (ceiling > ATK_CEILING_MAX) ceiling = ATK_CEILING_MAX;
    m->ceiling = int16_t(ceiling);
    // The site's target counts as destroyed from the launch on.
    t->status |= UNIT_DESTROYED;
}

void atk_update_missiles() {
    for (EnemyMissile& m : atk_missiles)
        if ((m.obj.state_flags & DOBJ_IN_USE) && m.state) missile_step(&m);
    atk_flicker ^= 1;
}

void atk_bind_hooks() {
    npc_hits_advance_hook = npc_hits_advance;
    atk_missile_unit_hook = atk_missile_unit;
    atk_launch_missile_hook = atk_launch_missile;
    atk_patrol_hook = atk_patrol;
    atk_fly_to_target_hook = atk_fly_to_target;
    atk_fly_to_target_alt_hook = atk_fly_to_target_alt;
}
