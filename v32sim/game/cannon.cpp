/*
 * Fires the nose cannon and carries its shells to their end. gun_fire_step makes a burst or lets
 * the barrel cool. A burst spreads its shells over the way the muzzle went since the last frame,
 * and a ground ray finds where a shell will strike at the moment of firing, not in flight.
 * gun_update_shells then moves the shells and sorts them into gun_shell_list, which gun_shell_test
 * reads through the units' hook, so the update has to run before the units are tested. A shell's
 * state lives as bytes in its display ring record.
 */
#include "v32sim/game/cannon.h"

#include "v32sim/files/exchange.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/snario.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/impact.h"
#include "v32sim/world/lerp.h"
#include "v32sim/world/random.h"
#include "v32sim/world/world.h"

#include <cstring>

const char gun_jam_text[] = "The Avenger has overheated and jammed!\0";
int16_t gun_heat_value;
uint8_t gun_jammed_flag;
DisplayObject52* gun_shell_list[DOBJ_RING_RECORDS];
int16_t gun_impact_count, gun_flying_count;

namespace {

// The muzzle of the last frame.
LVec3 muzzle_before;
Angles attitude_before;
// False from gun_reset until a firing step has stored a muzzle; a burst before that takes the
// present muzzle for both ends, so its shells share one firing line.
bool muzzle_known;

// With no matrix the offset is used unrotated; with no aircraft the muzzle sits at that offset
// from the world origin, with zero angles.
void muzzle_now(LVec3* at, Angles* attitude) {
    const DisplayObject* aircraft = flight_state.object;
    Vec3 offset = GUN_MUZZLE;
    if (flight_state.matrix) r3_rotate(&GUN_MUZZLE, flight_state.matrix, &offset);
    LVec3 p = aircraft ? aircraft->position : LVec3{0, 0, 0};
    lvec3_add_vec3(&p, &offset);
    *at = p;
    *attitude = aircraft ? aircraft->attitude : Angles{0, 0, 0};
}

// A ring record for a shell: a free one, else the oldest (the one after
// the cursor), reused where it is on the lists.
DisplayObject52* ring_record() {
    if (DisplayObject* o = dobj_new_ring_object()) return reinterpret_cast<DisplayObject52*>(o);
    for (const DisplayObject52& r : dobj_ring)
        if (!(r.obj.state_flags & DOBJ_IN_USE)) return nullptr;  // the lists are full
    // Moving the cursor on makes a full ring give up a different record for the next shell, not
    // the same one again.
    dobj_ring_cursor = int16_t((dobj_ring_cursor + 1) % DOBJ_RING_RECORDS);
    DisplayObject52* r = &dobj_ring[dobj_ring_cursor];
    std::memset(r->cannon, 0, sizeof r->cannon);
    return r;
}

void spawn(const LVec3* muzzle, const Angles* attitude, int16_t i) {
    Vec3 dir;
    vec3_from_angles(&dir, attitude);
    // The ray reaches the ground search through shared globals, so all three are set anew for each
    // shell before candidates are collected.
    gnd_origin = *muzzle;
    gnd_direction = dir;
    gnd_range = GUN_RANGE;
    gnd_reset();
    const int16_t n = gnd_collect(world_solid_list, world_solid_count, gnd_records, GND_CANDIDATES);
    const GroundCandidate* found = gnd_sort_project(gnd_table, n);
    DisplayObject52* r = ring_record();
    if (!r) return;
    dobj_set_shape(&r->obj, uint16_t(unit_shape_base + 87));
    ShellState s{};
    s.velocity = Vec3{int16_t(dir.x >> 3), int16_t(dir.y >> 3), int16_t(dir.z >> 3)};
    Vec3 part = s.velocity;
    // Earlier shells start further along the line: shell 0 gets a whole frame's velocity, shell 3
    // a quarter of it.
    vec3_muldiv(&part, int16_t(GUN_SHELLS - i), GUN_SHELLS);
    LVec3 p = *muzzle;
    lvec3_add_vec3(&p, &part);
    r->obj.position = p;
    r->obj.attitude = *attitude;
    const bool nothing = (found->flags & GND_NOTHING) != 0;
    // Later shells begin further back, so each step of i adds 512 to the way: a travel of 6000
    // gives shell 0 a life of 2 (6000 / 2048) and shell 3 a life of 3 (7536 / 2048).
    const int32_t travel = int16_t(found->t);
    // Held at the life an i8 can count.
    int32_t life = (int32_t(i) * (2048 >> GUN_SHIFT) + travel) / 2048;
    if (life > 127) life = 127;
    s.life = int8_t(life);
    s.impact = nothing ? LVec3{0, 0, GUN_NO_IMPACT} : found->hit;
    s.state = GUN_FLYING;
    gun_set_shell(r, s);
}

void leave(DisplayObject52* r) { dobj_remove(&r->obj); }

}  // namespace

void gun_reset() {
    gun_heat_value = 0;
    gun_jammed_flag = 0;
    gun_impact_count = gun_flying_count = 0;
    muzzle_known = false;
}

// Gives a copy; a change to it counts only once gun_set_shell has written it back.
ShellState gun_shell(const DisplayObject52* rec) {
    ShellState s;
    std::memcpy(&s, rec->cannon, sizeof s);
    return s;
}

void gun_set_shell(DisplayObject52* rec, const ShellState& s) { std::memcpy(rec->cannon, &s, sizeof s); }

void gun_burst() {
    // From cold, 24 bursts in a row bring the heat to 720, past the risky mark, and 41 bring it to
    // 1230, past the certain jam.
    gun_heat_value = int16_t(gun_heat_value + GUN_HEAT_STEP);
    LVec3 now;
    Angles att;
    muzzle_now(&now, &att);
    if (!muzzle_known) {
        muzzle_before = now;
        attitude_before = att;
    }
    // Six steppers from the last frame's muzzle to this one's; the angles
    // and the way step as differences, so that they wrap and stay 16-bit.
    const int16_t ends[6] = {int16_t(now.x - muzzle_before.x),
                             int16_t(now.y - muzzle_before.y),
                             int16_t(now.z - muzzle_before.z),
                             int16_t(uint16_t(att.pitch) - uint16_t(attitude_before.pitch)),
                             int16_t(uint16_t(att.roll) - uint16_t(attitude_before.roll)),
                             int16_t(uint16_t(att.heading) - uint16_t(attitude_before.heading))};
    LerpStepper steppers[6];
    for (int c = 0; c < 6; ++c) lerp_setup(&steppers[c], 0, 0, GUN_SHELLS, ends[c]);
    for (int16_t i = 0; i < GUN_SHELLS; ++i) {
        int16_t v[6];
        // Steps 1 to 4, not 0 to 3: the last shell leaves from this frame's muzzle, and the start
        // point, already used by the last burst, is not repeated.
        for (int c = 0; c < 6; ++c) v[c] = lerp_eval(&steppers[c], int16_t(i + 1));
        const LVec3 at{muzzle_before.x + v[0], muzzle_before.y + v[1], muzzle_before.z + v[2]};
        const Angles a{int16_t(attitude_before.pitch + v[3]), int16_t(attitude_before.roll + v[4]),
                       int16_t(attitude_before.heading + v[5])};
        spawn(&at, &a, i);
    }
    muzzle_before = now;
    attitude_before = att;
    muzzle_known = true;
}

void gun_cool() {
    // Heating by 30 and cooling by 2 keep the heat even, so from a cold start it comes down to
    // exactly 0.
    if (gun_heat_value > 0) gun_heat_value = int16_t(gun_heat_value - GUN_COOL_STEP);
}

int16_t gun_heat() { return gun_heat_value; }

// A call in the risky band rolls for a jam, so asking more than once a frame raises the chance.
int16_t gun_jammed() {
    // The flag is left as it is, so an earlier jam shows again if both options are turned off
    // while the barrel is still hot.
    if (sim_in.unlimited_stores || sim_in.invulnerable) return 0;
    if (gun_jammed_flag) {
        // A jam outlasts the heat that caused it: from 1230 it takes 266 cooling steps, down to
        // 698, before a call clears it.
        if (gun_heat_value < GUN_HEAT_RISKY) gun_jammed_flag = 0;
        return gun_jammed_flag;
    }
    const int16_t h = gun_heat_value;
    if (h > GUN_HEAT_JAM || (h > GUN_HEAT_RISKY && h < GUN_HEAT_JAM && (random16() & 0x0FFF) < GUN_JAM_CHANCE)) {
        gun_jammed_flag = 1;
        if (msg_queue_hook) msg_queue_hook(gun_jam_text, 1, 0, 0);
    }
    return gun_jammed_flag;
}

void gun_update_shells() {
    DisplayObject52* impacts[DOBJ_RING_RECORDS];
    DisplayObject52* flying[DOBJ_RING_RECORDS];
    int16_t ni = 0, nf = 0;
    for (DisplayObject52& r : dobj_ring) {
        if (!(r.obj.state_flags & DOBJ_IN_USE)) continue;
        ShellState s = gun_shell(&r);
        // A ring record can be in use without holding a shell; state 0 marks those.
        if (s.state == 0) continue;
        s.life = int8_t(s.life - 1);
        switch (s.state) {
        case GUN_FLYING:
            // A life of 2 gives two moves, and the third update brings the impact or the removal.
            if (s.life >= 0) {
                LVec3 p = r.obj.position;
                lvec3_add_vec3(&p, &s.velocity);
                r.obj.position = p;
                flying[nf++] = &r;
            } else if (s.impact.z != GUN_NO_IMPACT) {
                r.obj.position = s.impact;
                s.state = GUN_FLASH;
                s.life = 1;
                dobj_set_shape(&r.obj, uint16_t(unit_shape_base + 85));
                // Listed only in the frame it lands; the flash and the puff are not listed, so
                // they hit nothing.
                impacts[ni++] = &r;
            } else {
                leave(&r);
                s.state = 0;
            }
            break;
        case GUN_FLASH:
            // Set to 1 on landing, the life is 0 at the next update and -1 at the one after, so
            // the flash lasts two frames; the puff is timed the same way.
            if (s.life < 0) {
                s.state = GUN_PUFF;
                s.life = 1;
                dobj_set_shape(&r.obj, uint16_t(unit_shape_base + 86));
            }
            break;
        default:
            if (s.life < 0) {
                leave(&r);
                s.state = 0;
            }
            break;
        }
        // Also needed for a shell that has just left: its state 0 must reach the record, or stale
        // bytes could pass for a shell later.
        gun_set_shell(&r, s);
    }
    // Ring order mixes the two kinds, hence the separate gathering; a record enters at most one of
    // them, so the joined list fits.
    for (int16_t i = 0; i < ni; ++i) gun_shell_list[i] = impacts[i];
    for (int16_t i = 0; i < nf; ++i) gun_shell_list[ni + i] = flying[i];
    gun_impact_count = ni;
    gun_flying_count = nf;
}

void gun_fire_step(int16_t trigger, int16_t flying) {
    // The round is taken last, so a jammed gun or an aircraft not flying uses none; without the
    // hook the gun does not fire.
    if (trigger && flying && !gun_jammed() && stores_take_hook && stores_take_hook(STORE_ROUNDS)) {
        gun_burst();
        if (sfx_play_hook && flight_state.object) {
            const LVec3 at = flight_state.object->position;
            sfx_play_hook(GUN_SOUND, &at);
        }
        return;
    }
    gun_cool();
    // Without this, the first burst after a pause would be strung out from the place where firing
    // last stopped.
    muzzle_now(&muzzle_before, &attitude_before);
    muzzle_known = true;
}

// Our rule: a ground unit is hit by a shell that has just struck the
// ground, an air unit by one in flight, when the shell lies within the
// radius of the unit's shape (approximate 3D distance); it is destroyed
// and counted as the mission's kill.
int16_t gun_shell_test(MissionObject* unit, int16_t low) {
    DisplayObject75* o = unit_display_object(unit);
    if (!o || (unit->status & UNIT_DESTROYED)) return 0;
    // With 2 impacts and 5 shells flying, a low unit is tested against entries 0 and 1, another
    // against 2 to 6.
    const int16_t first = low ? 0 : gun_impact_count;
    const int16_t count = low ? gun_impact_count : gun_flying_count;
    const LVec3 at = o->obj.position;
    const int32_t radius = o->obj.radius;
    for (int16_t i = first; i < first + count; ++i) {
        const LVec3 p = gun_shell_list[i]->obj.position;
        if (fx_dist3d(&p, &at) > radius) continue;
        snario_count_kill(unit);
        // Read again after the kill was passed on: the answer is 0 if that left the unit
        // undestroyed, and no further shell is tried.
        return (unit->status & UNIT_DESTROYED) ? 1 : 0;
    }
    return 0;
}

void gun_bind_hooks() { gun_shell_test_hook = gun_shell_test; }
