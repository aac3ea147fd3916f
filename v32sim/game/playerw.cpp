/*
 * Chooses, locks, releases and flies the player's five weapons. pw_update_lock takes a target from
 * the target hook and has pw_can_lock test it, which for the LGB and the Rockeye also solves the
 * gravity that pw_bomb carries to the release. pw_release goes through pw_launch, which joins a
 * kind-2 slot to a projectile record; after that pw_update_weapon advances the slot wpn_current
 * points at. A weapon that ends leaves its position and radius in pw_blast for pw_blast_test to
 * read until pw_blast_clear switches it off, so the unit tests must run between the two.
 */
#include "v32sim/game/playerw.h"

#include "v32sim/engine/font.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/combat.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/snario.h"
#include "v32sim/world/approach.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/random.h"
#include "v32sim/world/time.h"
#include "v32sim/world/views.h"

#include <cstring>

namespace {

// Kinds 1 and 4 match here only while their z is 0, and in AIR_TARGETS only while it is not; the
// other kinds match at any height.
constexpr uint8_t GROUND_TARGETS[] = {0, 2, 3, 5, 6, 8, 9, 10, 1 | PW_GROUND, 4 | PW_GROUND, PW_END};
constexpr uint8_t FIXED_TARGETS[] = {7, PW_END};
constexpr uint8_t AIR_TARGETS[] = {1 | PW_AIR, 4 | PW_AIR, PW_END};
constexpr Vec3 LAUNCH_OFFSET{-75, 0, -12};
constexpr int16_t MISSILE_TOP = 416, MISSILE_ACCEL = 41, MISSILE_SAG = 4, MISS_ABOVE = 150;
constexpr int16_t STRAIGHT_DOWN = -0x4000;
// 127 x 256 = 32512 still fits the slot's 16-bit timer; 128 x 256 = 32768 would not.
constexpr int16_t FALL_FRAMES_MAX = 127;  // the fall time counts in an i16 of 256 a frame

// The slot's extra bytes: the animation toggle and the parachute frame,
// then the bomb's gravity.
#pragma pack(push, 1)
struct PwExtra {
    uint8_t toggle, chute_frame;
    // The fractional part of gravity: each step adds numerator to accumulator, and a full
    // denominator is worth one more unit of downward speed.
    int32_t accumulator, denominator;
    int16_t step;
    int32_t numerator;
};
#pragma pack(pop)
static_assert(sizeof(PwExtra) <= sizeof(WeaponSlot::extra));

// Works on a copy, so a frame function that changes it must store it with set_extra, and do so
// before the slot is given up.
PwExtra extra_of(const WeaponSlot* s) {
    PwExtra e;
    std::memcpy(&e, s->extra, sizeof e);
    return e;
}
void set_extra(WeaponSlot* s, const PwExtra& e) { std::memcpy(s->extra, &e, sizeof e); }

int16_t random12() { return int16_t(random16() & 0x0FFF); }

const LVec3* aircraft_position() {
    static const LVec3 origin{0, 0, 0};
    return flight_state.object ? &flight_state.object->position : &origin;
}
Vec3 aircraft_velocity() { return Vec3{flight_state.scaled[3], flight_state.scaled[4], flight_state.scaled[5]}; }

int16_t stock(uint8_t station) { return stores_stock_hook ? stores_stock_hook(station) : 0; }

// The table byte acts as a percentage against a roll of 0 to 4095: 50 gives 2050, about half; 100
// gives 4100, a certain kill; 0 can never succeed.
bool kill_roll(uint8_t row, const MissionObject* target) {
    return random12() < wpn_table_byte(row, type_category(target)) * 41;
}

bool valid_target(const uint8_t* list, const MissionObject* t) {
    const bool air = t->position.z != 0;
    for (const uint8_t* p = list; *p != PW_END; ++p) {
        if ((*p & 0x0F) != unit_kind(t)) continue;
        if ((*p & PW_AIR) && !air) continue;
        if ((*p & PW_GROUND) && air) continue;
        return true;
    }
    return false;
}

// The weapon's display object is a projectile record.
DisplayObject75* record_of(const WeaponSlot* s) { return reinterpret_cast<DisplayObject75*>(s->object); }

// wpn_release takes no slot and works on wpn_current, so s must be the current slot when this is
// called.
void finish(WeaponSlot* s) {
    dobj_remove(s->object);
    wpn_release();
    // The camera that followed it goes back to the cockpit.
    if (s->flags & WPN_FOLLOWED) {
        s->flags &= uint8_t(~WPN_FOLLOWED);
        // If another camera has taken over the view in the meantime, the view is left alone.
        if (view_state.callback == pw_weapon_camera) {
            if (sim_reset_view_hook) sim_reset_view_hook();
            else if (view_state.viewport) view_set_mode(0, view_state.viewport, view_state.own_object, 0);
        }
    }
}

// Ends a weapon that has come down: the blast is copied from the object before finish removes it,
// and a slot that still has a unit rolls for its kill here.
void resolve(WeaponSlot* s) {
    const PwStation& st = pw_stations[s->weapon];
    pw_blast.active = 1;
    pw_blast.position = s->object->position;
    pw_blast.radius = st.blast_radius;
    pw_blast.row = st.hit_row;
    if (s->unit && kill_roll(st.hit_row, s->unit)) snario_count_kill(s->unit);
    finish(s);
}

void move_forward(DisplayObject* o, int16_t speed) {
    LVec3 p = o->position;
    const Angles a = o->attitude;
    lvec3_move_timed(&p, &a, speed);
    o->position = p;
}

int32_t ground_under(DisplayObject75* o, int16_t speed) { return ground_height_at(o, speed); }

// A flying missile is pointed at its target again every frame and is not tested against the
// ground; only once it is falling can the ground end it.
void missile_frame(WeaponSlot* s) {
    DisplayObject* o = s->object;
    acc_approach_scaled(&s->speed, MISSILE_TOP, MISSILE_ACCEL);
    if (s->state == PW_FLYING && s->unit) {
        LVec3 aim = *unit_position(s->unit);
        aim.z += s->offset;
        const LVec3 at = o->position;
        Angles a = o->attitude;
        angles_between(&a, &aim, &at);
        o->attitude = a;
        if (atk_missile_hit(fx_dist3d(&at, &aim), npc_top_speed[s->weapon])) {
            // The outcome was settled in pw_launch, so there is no roll here. A missile without
            // the flag has reached its aim point above the target and starts to fall.
            if (s->flags & WPN_WILL_HIT) {
                const PwStation& st = pw_stations[s->weapon];
                pw_blast.active = 1;
                pw_blast.position = at;
                pw_blast.radius = st.blast_radius;
                pw_blast.row = st.hit_row;
                snario_count_kill(s->unit);
                finish(s);
                return;
            }
            s->state = PW_FALLING;
        }
    } else {
        s->state = PW_FALLING;
        Angles a = o->attitude;
        acc_approach_scaled(&a.pitch, STRAIGHT_DOWN, 512);
        o->attitude = a;
    }
    move_forward(o, s->speed);
    // The timer doubles as a sag after launch: at the nominal rate the missile drops about 4, 3, 2
    // and 1 units, then flies straight.
    if (s->timer > 0) {
        LVec3 p = o->position;
        p.z -= time_scale_dither(s->timer);
        o->position = p;
        acc_approach_scaled(&s->timer, 0, 1);
    }
    const int32_t ground = ground_under(record_of(s), s->speed);
    if (s->state == PW_FALLING && o->position.z <= ground) {
        // Its blast is where it met the ground.
        LVec3 p = o->position;
        p.z = ground;
        o->position = p;
        // Without a unit, resolve makes no kill roll, so a missile that missed gets no second
        // chance at its target; the blast still counts.
        s->unit = nullptr;
        resolve(s);
    }
}

// Example: with step 1 and 30/100, the accumulator goes 30, 60, 90, 120, so the fourth step takes
// 2 from the speed instead of 1 and 20 is carried on. The unscaled form serves the prediction in
// bomb_release.
void gravity_step(Vec3* v, PwExtra* e, bool scaled) {
    v->z = int16_t(v->z - (scaled ? time_scale_dither(e->step) : e->step));
    e->accumulator += scaled ? time_scale_long(e->numerator) : e->numerator;
    // The denominator test also keeps a zero denominator from looping for ever.
    while (e->denominator > 0 && e->accumulator >= e->denominator) {
        e->accumulator -= e->denominator;
        v->z = int16_t(v->z - 1);
    }
}

// Moves first and applies gravity afterwards, the same order as the prediction in bomb_release;
// swapping them would make the bomb miss the point its marker was worked out for.
void bomb_frame(WeaponSlot* s) {
    DisplayObject75* r = record_of(s);
    PwExtra e = extra_of(s);
    Vec3 v = r->velocity;
    LVec3 p = r->obj.position;
    lvec3_add_timed(&p, &v);
    if (s->unit && s->marker < PW_MARKERS) {
        PwMarker& m = pw_markers[s->marker];
        const int16_t before = m.elapsed;
        time_count_up(&m.elapsed);
        if (m.fall_time > 0) {
            const int32_t t0 = before, t1 = m.elapsed;
            // Each frame adds the difference of two running totals, so rounding does not build up:
            // a correction of 5 over 768 gives 1, 2 and 2 at elapsed 256, 512 and 768, exactly 5.
            p.x += int32_t(int64_t(m.correction.x) * t1 / m.fall_time - int64_t(m.correction.x) * t0 / m.fall_time);
            p.y += int32_t(int64_t(m.correction.y) * t1 / m.fall_time - int64_t(m.correction.y) * t0 / m.fall_time);
            p.z += int32_t(int64_t(m.correction.z) * t1 / m.fall_time - int64_t(m.correction.z) * t0 / m.fall_time);
        }
    }
    r->obj.position = p;
    Angles a = r->obj.attitude;
    angles_of_vector(&a, &v);
    r->obj.attitude = a;
    gravity_step(&v, &e, true);
    r->velocity = v;
    set_extra(s, e);
    // The fall time alone ends the bomb; the ground is not looked at again here.
    if (time_count_down(&s->timer) == 0) resolve(s);
}

// Runs in three phases: level flight towards the target, a braked descent that turns the nose
// down, then a powered dive. The slot's timer changes its meaning with the phase.
void durandal_frame(WeaponSlot* s) {
    DisplayObject75* r = record_of(s);
    DisplayObject* o = &r->obj;
    PwExtra e = extra_of(s);
    const LVec3 at = o->position;
    LVec3 aim = s->unit ? *unit_position(s->unit) : at;
    Angles a = o->attitude;
    switch (s->state) {
    case PW_FLYING: {
        // Aims at the height fixed at launch, not at the target's own, which keeps the approach
        // level.
        aim.z = s->offset;
        angles_between(&a, &aim, &at);
        o->attitude = a;
        acc_approach_scaled(&s->speed, 0x7FFF, 10);
        e.toggle ^= 1;
        // The brake phase starts within 8.5 frames of travel: at speed 400, closer than 3400.
        if (fx_dist3d(&at, &aim) < int32_t(s->speed) * 17 / 2) {
            s->state = PW_CHUTE;
            // From here the timer is the braking per frame, rounded up so that the speed is gone
            // in at most 16 nominal frames: 400 gives 25.
            s->timer = int16_t((int32_t(s->speed) + 15) / 16);
            Vec3 v = r->velocity;
            // During the descent velocity.z holds a sink rate, positive downwards, unlike a bomb's
            // velocity; it starts at 0 and grows to 20.
            v.z = 0;
            r->velocity = v;
            dobj_set_shape(o, uint16_t(unit_shape_base + 73));
        }
        move_forward(o, s->speed);
        break;
    }
    case PW_CHUTE: {
        ++e.chute_frame;
        if (s->speed != 0) {
            acc_approach_scaled(&a.pitch, -0x400, 256);
            acc_approach_scaled(&s->speed, 0, s->timer);
            // With the speed gone the timer becomes the turn rate of the pitch, starting at 256
            // and growing to 2048.
            if (s->speed == 0) s->timer = 256;
        } else {
            acc_approach_scaled(&a.pitch, STRAIGHT_DOWN, s->timer);
            acc_approach_scaled(&s->timer, 2048, 128);
            // The dive waits for the exact straight-down pitch, which acc_approach_scaled has as
            // its target.
            if (a.pitch == STRAIGHT_DOWN) s->state = PW_ROCKET;
        }
        o->attitude = a;
        move_forward(o, s->speed);
        Vec3 v = r->velocity;
        LVec3 p = o->position;
        p.z -= time_scale_dither(v.z);
        o->position = p;
        acc_approach_scaled(&v.z, 20, 1);
        r->velocity = v;
        break;
    }
    default: {
        angles_between(&a, &aim, &at);
        o->attitude = a;
        acc_approach_scaled(&s->speed, 0x7FFF, 20);
        e.chute_frame = 0;
        dobj_set_shape(o, uint16_t(unit_shape_base + 70 + PW_DURANDAL));
        move_forward(o, s->speed);
        // Stored before resolve, which releases the slot; the early return keeps the store at the
        // end from touching it afterwards.
        set_extra(s, e);
        if (o->position.z <= aim.z) resolve(s);
        return;
    }
    }
    set_extra(s, e);
}

// Flies a trial fall to find how long the bomb takes to land, sets the timer from it and, with a
// target, works out the correction bomb_frame spreads over that time. It uses pw_bomb as the last
// pw_can_lock left it.
void bomb_release(WeaponSlot* s, DisplayObject75* r) {
    PwExtra e{};
    e.step = pw_bomb.gravity;
    e.numerator = pw_bomb.numerator;
    e.denominator = pw_bomb.denominator;
    set_extra(s, e);
    // The fall from the aircraft with its velocity, a nominal frame a step.
    const Vec3 rv0 = r->velocity;
    DisplayObject75 fall = *r;
    fall.obj.position = *aircraft_position();
    Vec3 v = aircraft_velocity();
    PwExtra g = e;
    int16_t frames = 0;
    while (frames < FALL_FRAMES_MAX) {
        LVec3 p = fall.obj.position;
        lvec3_add_vec3(&p, &v);
        fall.obj.position = p;
        gravity_step(&v, &g, false);
        ++frames;
        // A fall that has not met the ground after 127 frames is cut off there, and the bomb
        // resolves at that time.
        if (p.z <= ground_height_at(&fall, vec2_length(v.x, v.y))) break;
    }
    s->timer = int16_t(frames * 256);
    if (s->unit) {
        // The marker steers the bomb from where it would fall onto the
        // target over the fall.
        PwMarker& m = pw_markers[pw_marker_next];
        m = PwMarker{};
        m.fall_time = s->timer;
        // The bomb's own fall ends where the aircraft's would, moved by
        // the bomb's start from the aircraft.
        const LVec3 to = *unit_position(s->unit), from = *aircraft_position();
        LVec3 end = fall.obj.position;
        const LVec3 start = r->obj.position;
        // The trial started at the aircraft, so its end is shifted by the launch offset and by the
        // one frame of velocity that is taken off the bomb's start below.
        end.x += start.x - from.x - rv0.x;
        end.y += start.y - from.y - rv0.y;
        end.z += start.z - from.z - rv0.z;
        m.correction = Vec3{int16_t(to.x - end.x), int16_t(to.y - end.y), int16_t(to.z - end.z)};
        s->marker = pw_marker_next;
        // Markers are handed out in a ring of eight, so the ninth targeted bomb takes the first
        // one's again.
        pw_marker_next = uint8_t((pw_marker_next + 1) % PW_MARKERS);
    }
    LVec3 p = r->obj.position;
    const Vec3 rv = r->velocity;
    // Set back by one frame of travel, so that the first bomb_frame brings the bomb to its launch
    // point at the nominal rate.
    lvec3_sub_vec3(&p, &rv);
    r->obj.position = p;
}

}  // namespace

// Rows follow the order of the station enum, which indexes them. Lock times of 5120 and 3072 are
// 20 and 12 frames.
const PwStation pw_stations[PW_STATIONS] = {
    {"MAV", "MAVERICK", 20, 50000, GROUND_TARGETS, 5120, 5, 11},
    {"LGB", "LGB", 0, 50000, FIXED_TARGETS, 3072, 200, 12},
    {"ROC", "ROCKEYE", 0, 50000, GROUND_TARGETS, 3072, 1600, 13},
    {"DUR", "DURANDAL", 100, 50000, nullptr, 3072, 5, 14},
    {"SID", "SIDEWIND", 20, 50000, AIR_TARGETS, 5120, 5, 15},
};

uint8_t pw_station;
MissionObject* pw_target;
int16_t pw_lock_timer;
uint8_t pw_locked, pw_available;
PwBombSolution pw_bomb = PW_BOMB_DEFAULT;
PwMarker pw_markers[PW_MARKERS];
uint8_t pw_marker_next;
PwBlast pw_blast;
MissionObject* (*tad_target_hook)() = nullptr;

// Leaves tad_target_hook as it is, so the connection outlasts a mission.
void pw_reset() {
    pw_station = 0;
    pw_target = nullptr;
    pw_lock_timer = 0;
    pw_locked = pw_available = 0;
    pw_bomb = PW_BOMB_DEFAULT;
    std::memset(pw_markers, 0, sizeof pw_markers);
    pw_marker_next = 0;
    pw_blast = PwBlast{};
}

// Returns 0 and changes nothing outside the cockpit, for the station already chosen or for a
// number out of range. pw_locked and pw_available follow at the next pw_update_lock.
int16_t pw_select_station(int16_t n) {
    if (!view_is_cockpit() || n == pw_station || n < 0 || n >= PW_STATIONS) return 0;
    pw_station = uint8_t(n);
    pw_lock_timer = 0;
    pw_target = nullptr;
    return 1;
}

// In the cockpit the target is read afresh and the lock renewed to its full time on every call; in
// other views the old target is kept and the lock runs down, ending early if the target no longer
// qualifies.
void pw_update_lock() {
    const PwStation& st = pw_stations[pw_station];
    if (stock(pw_station) == 0) {
        pw_lock_timer = 0;
    } else if (view_is_cockpit()) {
        pw_target = tad_target_hook ? tad_target_hook() : nullptr;
        if (!pw_target || !pw_can_lock()) {
            pw_target = nullptr;
            pw_lock_timer = 0;
        } else {
            pw_lock_timer = st.lock_time;
        }
    } else if (pw_lock_timer != 0) {
        // The count comes first so that it runs on every call. pw_can_lock is needed for more than
        // its answer: it also refreshes the bomb solution.
        if (time_count_down(&pw_lock_timer) == 0 || !pw_target || !pw_can_lock()) {
            pw_target = nullptr;
            pw_lock_timer = 0;
        }
    }
    pw_locked = pw_lock_timer != 0;
    pw_available = stock(pw_station) != 0;
}

// Tests pw_target for the chosen station and has a side effect: pw_bomb is set to the default
// first, and only a successful test for the LGB or the Rockeye replaces it.
int16_t pw_can_lock() {
    pw_bomb = PW_BOMB_DEFAULT;
    const MissionObject* t = pw_target;
    if (!t) return 0;
    const PwStation& st = pw_stations[pw_station];
    if (st.targets ? !valid_target(st.targets, t) : type_category(t) != 3) return 0;
    const LVec3 me = *aircraft_position(), at = *unit_position(t);
    const int32_t d = fx_dist2d(&me, &at);
    if (d < st.lock_min || d > st.lock_max) return 0;
    if (pw_station != PW_LGB && pw_station != PW_ROCKEYE) return 1;
    const Vec3 v = aircraft_velocity();
    const int32_t speed = vec2_length(v.x, v.y);
    // No horizontal speed: the longest fall, not a division by 0.
    int32_t t_frames = speed == 0 ? 0x7FFF : d / speed;
    // At least 2 frames, because the divisor t x (t - 1) below would be 0 for 1.
    if (t_frames < 2) t_frames = 2;
    if (t_frames > 0x7FFF) t_frames = 0x7FFF;
    // The height gravity has to take off during the flight; climbing adds to it. At 0 or less the
    // bomb would be down at the target's height without any gravity, so there is no solution.
    const int64_t h = int64_t(me.z - at.z) + t_frames * int64_t(v.z);
    if (h <= 0) return 0;
    // Moving before gravity makes the drop over t frames g x t x (t - 1) / 2, solved here for g.
    // Example: 4000 away at speed 200 in level flight from 2000 up gives t = 20, dd = 380 and g =
    // 4000 / 380, that is 10 and 200/380.
    const int64_t dd = int64_t(t_frames) * (t_frames - 1);
    const int64_t g = 2 * h / dd, rem = 2 * h % dd;
    // A gravity below about a quarter of a unit per frame is refused as a solution.
    if (g == 0 && rem < dd / 4) return 0;
    pw_bomb.gravity = int16_t(g > 0x7FFF ? 0x7FFF : g);
    pw_bomb.numerator = int32_t(rem);
    pw_bomb.denominator = int32_t(dd > INT32_MAX ? INT32_MAX : dd);
    return 1;
}

// Takes a slot and then a projectile, and returns 0 with nothing kept if either is refused. The
// station's stock is left to the caller.
int16_t pw_launch(uint8_t station) {
    if (station >= PW_STATIONS) return 0;
    WeaponSlot* s = wpn_new(2);
    if (!s) return 0;
    Vec3 offset = LAUNCH_OFFSET;
    if (flight_state.matrix) r3_rotate(&LAUNCH_OFFSET, flight_state.matrix, &offset);
    LVec3 at = *aircraft_position();
    lvec3_add_vec3(&at, &offset);
    const int16_t n = dobj_new_projectile(uint16_t(unit_shape_base + 70 + station), &at);
    if (n < 0) {
        // wpn_release works on wpn_current, so the new slot is made current just for the call and
        // the old one put back.
        WeaponSlot* keep = wpn_current;
        wpn_current = s;
        wpn_release();
        wpn_current = keep;
        return 0;
    }
    DisplayObject75* r = &dobj_projectiles[n];
    r->obj.attitude = flight_state.object ? flight_state.object->attitude : Angles{0, 0, 0};
    r->velocity = aircraft_velocity();
    s->object = &r->obj;
    s->weapon = station;
    s->unit = pw_target;
    s->state = pw_target ? PW_FLYING : PW_FALLING;
    const Vec3 v = r->velocity;
    if (station == PW_MAVERICK || station == PW_SIDEWINDER) {
        s->speed = int16_t(vec3_length(&v) > 0x7FFF ? 0x7FFF : vec3_length(&v));
        s->timer = MISSILE_SAG;
        if (s->unit) {
            // The kill is decided at release: a winning roll marks the missile, a losing one makes
            // it aim 150 above the target.
            if (kill_roll(pw_stations[station].hit_row, s->unit)) s->flags |= WPN_WILL_HIT;
            else s->offset = MISS_ABOVE;
        }
    } else if (station == PW_DURANDAL && s->unit) {
        s->speed = int16_t(vec3_length(&v) > 0x7FFF ? 0x7FFF : vec3_length(&v));
        s->offset = aircraft_position()->z - 40;
        s->state = PW_FLYING;
    } else {
        // The LGB, the Rockeye and a Durandal without a target all start as free-falling bombs.
        bomb_release(s, r);
    }
    return 1;
}

// The sound and the stock come after the launch, so a launch that fails costs no weapon.
int16_t pw_release() {
    if (!pw_available || !pw_locked || !pw_launch(pw_station)) return 0;
    if (sfx_play_hook) sfx_play_hook(pw_station == PW_LGB || pw_station == PW_ROCKEYE ? 13 : 2, nullptr);
    if (stores_take_hook) stores_take_hook(pw_station);
    return 1;
}

void pw_update_weapon() {
    WeaponSlot* s = wpn_current;
    // Called ahead of the frame functions, since they may remove the object it is given.
    if (rwr_symbol_hook) rwr_symbol_hook(4, s->object);
    // By station, then by state: a Durandal without a target falls as a
    // bomb.
    switch (s->weapon) {
    case PW_MAVERICK:
    case PW_SIDEWINDER:
        missile_frame(s);
        break;
    case PW_DURANDAL:
        if (s->state == PW_FALLING) bomb_frame(s);
        else durandal_frame(s);
        break;
    default:
        bomb_frame(s);
        break;
    }
}

// The next call overwrites the text. The longest, "MAVERICK LOCKED", needs 16 of the 24 bytes.
const char* pw_name_text() {
    static char text[24];
    const PwStation& st = pw_stations[pw_station < PW_STATIONS ? pw_station : 0];
    std::strcpy(text, st.long_name);
    if (pw_locked) std::strcat(text, " LOCKED");
    else if (!pw_available) std::strcat(text, " <NONE>");
    return text;
}

void pw_draw_name() {
    if (!view_is_cockpit()) return;
    gr_select_font(font_4x6);
    draw_state.text_colour = 15;
    gr_draw_text(pw_stations[pw_station < PW_STATIONS ? pw_station : 0].short_name, 124, 72);
    if (pw_locked) gr_draw_text("LOCKED", 171, 72);
    else if (!pw_available) gr_draw_text("<NONE>", 171, 72);
}

// Takes the first matching slot in table order, and also returns 0 when view 7 is already on.
int16_t pw_follow_view() {
    MissionObject* target = tad_target_hook ? tad_target_hook() : nullptr;
    if (!target || view_mode() == PW_WEAPON_VIEW) return 0;
    WeaponSlot* found = nullptr;
    for (WeaponSlot& s : wpn_table)
        if (!found && (s.flags & WPN_IN_USE) && s.kind == 2 && s.unit == target) found = &s;
    if (!found || !view_state.viewport) return 0;
    // Cleared on every slot first, so that one weapon at most is followed.
    for (WeaponSlot& s : wpn_table) s.flags &= uint8_t(~WPN_FOLLOWED);
    found->flags |= WPN_FOLLOWED;
    if (!view_set_mode(PW_WEAPON_VIEW, view_state.viewport, view_state.own_object, view_state.tracked_unit))
        system_error_exit("playerw.c", PW_NO_VIEW, nullptr);
    view_state.callback = pw_weapon_camera;
    // Called once directly, so the camera is on the weapon at once.
    pw_weapon_camera();
    return 1;
}

// With no followed weapon or no external camera the view stays as it was.
void pw_weapon_camera() {
    const WeaponSlot* followed = nullptr;
    for (const WeaponSlot& s : wpn_table)
        if ((s.flags & WPN_IN_USE) && (s.flags & WPN_FOLLOWED)) followed = &s;
    if (!followed || !view_state.external) return;
    LVec3 p = followed->object->position;
    if (p.z < 100) p.z = 100;
    const Angles a = followed->object->attitude;
    view_state.external->position = p;
    view_state.external->angles = a;
    // The controllers hold the weapon's attitude, at no distance.
    const int16_t values[4] = {a.pitch, a.roll, a.heading, 0};
    for (int k = 0; k < 4; ++k) {
        AccelController& c = view_state.controllers[k];
        // Value and target are made equal and the motion zeroed, so a controller has nothing left
        // to move towards.
        c.value = c.target = values[k];
        c.velocity = c.acceleration = 0;
    }
}

// The chance falls in a straight line from the full table byte at the centre to nothing at the
// radius: byte 80, radius 200 and distance 50 give 80 x 150 / 200 = 60, about 60 percent.
int16_t pw_blast_test(MissionObject* unit) {
    if (!pw_blast.active || pw_blast.radius <= 0 || (unit->status & UNIT_DESTROYED)) return 0;
    DisplayObject75* o = unit_display_object(unit);
    if (!o) return 0;
    const LVec3 at = o->obj.position, b = pw_blast.position;
    const int32_t d = fx_dist3d(&at, &b);
    if (d >= pw_blast.radius) return 0;
    const int32_t chance = int32_t(wpn_table_byte(pw_blast.row, type_category(unit))) * (pw_blast.radius - d) /
                           pw_blast.radius;
    if (random12() >= chance * 41) return 0;
    snario_count_kill(unit);
    // The answer comes from the unit's status after the kill is counted, not from the roll.
    return (unit->status & UNIT_DESTROYED) ? 1 : 0;
}

void pw_blast_clear() { pw_blast.active = 0; }

void pw_bind_hooks() {
    pw_blast_clear_hook = pw_blast_clear;
    pw_update_weapon_hook = pw_update_weapon;
    pw_blast_test_hook = pw_blast_test;
}
