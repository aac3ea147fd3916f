/*
 * Moves the current unit along its route by switching between turning and straight legs.
 * route_follow steers at the waypoint and turns until route_turn reports the heading reached, then
 * route_set_leg starts a timed leg that route_leg_step runs down. When the leg's timer is spent,
 * route_next_waypoint either keeps the waypoint, picks another or ends the route. The steering
 * results are shared globals, so route_steer must run before route_turn or route_set_leg for the
 * same unit. unit_route_check moves a unit to the next route of its plan when a trigger fires.
 */
#include "v32sim/game/route.h"

#include "v32sim/world/time.h"

#include <cstring>

Angles route_wanted;
int32_t route_horizontal, route_distance, route_largest;
int16_t route_heading_change;
LVec3 route_aim;

namespace {

LVec3 scratch[8];
uint16_t scratch_next;

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

bool is_air(uint8_t kind) { return kind == UNIT_HELICOPTER || kind == UNIT_AIRCRAFT; }
bool is_still(uint8_t kind) { return kind == UNIT_FIXED || kind >= 11; }

// Within the arrival distance and height of the unit's kind from the point.
bool arrived_at(const MissionObject* u, const LVec3* point) {
    // No point counts as arrived, so a waypoint that names nothing is passed over instead of
    // holding the unit.
    if (!point) return true;
    const LVec3 p = u->position, q = *point;
    const int32_t dx = abs32(q.x - p.x), dy = abs32(q.y - p.y), dz = abs32(q.z - p.z);
    const int32_t h = int32_t(fx_approx_len2(uint32_t(dx), uint32_t(dy)));
    // Both tests are strict, so the limit of 0 for still units is not met even exactly on the
    // point.
    return h < route_arrival_distance(u) && dz < route_arrival_height(u);
}

}  // namespace

Route* route_at(uint16_t index) {
    return index < uint16_t(snario_route_count) ? &snario_routes[index] : nullptr;
}

RoutePlan* route_plan_at(uint16_t index) {
    return index < uint16_t(snario_route_plan_count) ? &snario_route_plans[index] : nullptr;
}

int32_t route_arrival_distance(const MissionObject* unit) {
    const uint8_t k = unit_kind(unit);
    return is_air(k) ? 2000 : is_still(k) ? 0 : 100;
}

int32_t route_arrival_height(const MissionObject* unit) {
    const uint8_t k = unit_kind(unit);
    return is_air(k) ? 50 : is_still(k) ? 0 : 20;
}

int16_t route_turn_step(const MissionObject* unit) {
    const uint8_t k = unit_kind(unit);
    // A full circle is 65536, so aircraft and helicopters turn up to 5.6 degrees and moving ground
    // units up to 11.25 degrees in a nominal frame.
    return is_air(k) ? 1024 : is_still(k) ? 0 : 2048;
}

int16_t route_leg_speed(const MissionObject* unit) {
    int16_t v;
    // Copied as bytes, so the word is read whatever the field's own type or alignment.
    std::memcpy(&v, &unit->leg_speed, sizeof v);
    return v;
}

void route_set_leg_speed(MissionObject* unit, int16_t speed) { std::memcpy(&unit->leg_speed, &speed, sizeof speed); }

const LVec3* route_target_point(const MissionObject* unit) {
    const int16_t w = unit->waypoint;
    if (w < 0 || w >= snario_waypoint_count) return nullptr;
    const uint16_t n = snario_waypoints[w];
    if (n >= uint16_t(snario_point_count)) return nullptr;
    const MissionPoint p = snario_points[n];
    LVec3 r{p.x, p.y, p.z};
    const int16_t off = unit->offset_point;
    // The offset point shifts the waypoint for this unit alone; an index out of range, such as -1,
    // leaves the waypoint as it is.
    if (off >= 0 && off < snario_point_count) {
        const MissionPoint o = snario_points[off];
        r.x += o.x;
        r.y += o.y;
        r.z += o.z;
    }
    // The result stays valid until eight further calls have gone round the ring, so it must not be
    // kept across frames.
    LVec3* out = &scratch[scratch_next];
    scratch_next = uint16_t((scratch_next + 1) & 7);
    *out = r;
    return out;
}

int16_t route_arrived() { return arrived_at(unit_current, route_target_point(unit_current)) ? 1 : 0; }

int16_t route_next_waypoint() {
    MissionObject* u = unit_current;
    const Route* r = route_at(u->route);
    if (!r || r->waypoint_count == 0) return 0;
    const int32_t first = r->first_waypoint, last = first + r->waypoint_count - 1;
    // A route whose entries lie outside the list has none.
    if (last >= snario_waypoint_count) return 0;
    bool started = false;
    // A waypoint outside the route, such as the -1 set by unit_route_check, restarts at the first
    // one. This is stored at once because route_arrived below reads it.
    if (u->waypoint < first || u->waypoint > last) {
        u->waypoint = int16_t(first);
        started = true;
    }
    const int32_t current = u->waypoint;
    uint8_t status = u->status;
    int32_t n;
    // With waypoints 4 to 6 the order is 4, 5, 6, 5, 4. The ends set or clear UNIT_BACKWARDS,
    // which decides the direction in between.
    if (r->flags & ROUTE_BACK_AND_FORTH) {
        if (first == last) n = first;
        else if (current == last) {
            n = last - 1;
            status |= UNIT_BACKWARDS;
        } else if (current == first) {
            n = first + 1;
            status &= uint8_t(~UNIT_BACKWARDS);
        } else {
            n = (status & UNIT_BACKWARDS) ? current - 1 : current + 1;
        }
    } else {
        n = current == last ? -1 : current + 1;
    }
    // The next waypoint and direction were only worked out above; they are stored once the unit
    // has arrived at the current one.
    if (!route_arrived()) return started ? 2 : 1;
    if (n == -1) return 0;
    u->waypoint = int16_t(n);
    u->status = status;
    return 2;
}

void route_step_done() { unit_current->movement = route_next_waypoint() ? 4 : 1; }

void route_steer(const LVec3* point) {
    const MissionObject* u = unit_current;
    // With no point the unit aims at itself, which makes the three distances 0.
    route_aim = point ? *point : u->position;
    const LVec3 p = u->position, q = route_aim;
    Angles a = route_wanted;
    angles_between(&a, &q, &p);
    route_wanted = a;
    const int32_t dx = abs32(q.x - p.x), dy = abs32(q.y - p.y), dz = abs32(q.z - p.z);
    // For dx 800 and dy 400 the estimate is 800 + 150 = 950, where the true length is about 894.
    route_horizontal = int32_t(fx_approx_len2(uint32_t(dx), uint32_t(dy)));
    route_distance = int32_t(fx_approx_len2(uint32_t(route_horizontal), uint32_t(dz)));
    route_largest = dx > dy ? dx : dy;
    if (dz > route_largest) route_largest = dz;
}

int16_t route_turn(int16_t speed) {
    MissionObject* u = unit_current;
    const int16_t step = route_turn_step(u);
    Angles att = u->attitude;
    const int16_t d = clamp_delta(route_wanted.heading, att.heading, step);
    const int16_t hc = time_scale_dither(d);
    route_heading_change = hc;
    // Only the heading is limited in rate; the pitch is taken over at once.
    att.pitch = route_wanted.pitch;
    const int32_t ahc = hc < 0 ? -int32_t(hc) : hc;
    // Within arrival distance the limit lies just above the change, so the turn always ends there.
    // Elsewhere it ends when this frame's change is smaller than a full step, and the heading then
    // snaps to the wanted one.
    const int32_t limit = arrived_at(u, &route_aim) ? ahc + 1 : step;
    int16_t done = 0;
    if (ahc < limit) {
        att.heading = route_wanted.heading;
        done = 1;
    } else {
        att.heading = int16_t(att.heading + hc);
    }
    u->attitude = att;
    // The unit also moves while turning, along the attitude just stored, so the store has to come
    // first.
    route_set_heading(speed);
    return done;
}

void route_set_heading(int16_t speed) {
    MissionObject* u = unit_current;
    const Angles att = u->attitude;
    Vec3 v;
    vec3_from_angles(&v, &att);
    vec3_scale(&v, speed);
    u->velocity = v;
    u->speed = speed;
    LVec3 p = u->position;
    lvec3_add_timed(&p, &v);
    u->position = p;
}

void route_set_leg(int16_t speed) {
    MissionObject* u = unit_current;
    // The leg is shortened by 4 frames at a scale of 256: a quotient of 30 gives 26, and 100 is
    // cut to 40. A result of 0 or less makes the next step check the waypoint at once.
    int32_t t = int32_t(fx_div32_sat(route_largest, speed)) - (time_scale() >> 6);
    if (t > ROUTE_LEG_MAX) t = ROUTE_LEG_MAX;
    u->timer = int16_t(t);
    route_set_leg_speed(u, speed);
    // The leg flies along the wanted direction, not the attitude, and the unit is not moved here.
    const Angles dir = route_wanted;
    Vec3 v;
    vec3_from_angles(&v, &dir);
    vec3_scale(&v, speed);
    u->velocity = v;
}

int16_t route_leg_step() {
    MissionObject* u = unit_current;
    const int16_t before = u->timer;
    u->timer = int16_t(before - 1);
    if (before <= 0) {
        const int16_t r = route_next_waypoint();
        // Only "not there yet" goes on: the unit is aimed afresh, gets a new leg at the same speed
        // and still moves this frame. The other results return without moving.
        if (r != 1) return r;
        route_steer(route_target_point(u));
        route_set_leg(route_leg_speed(u));
    }
    LVec3 p = u->position;
    const Vec3 v = u->velocity;
    lvec3_add_timed(&p, &v);
    u->position = p;
    return 1;
}

void route_follow() {
    MissionObject* u = unit_current;
    // Movement 2 is a leg under way, 4 a turn toward a waypoint and 1 a finished route.
    if (u->movement & 2) {
        const int16_t r = route_leg_step();
        if (r == 0) {
            u->movement = 1;
            u->speed = 0;
        } else if (r == 2) {
            u->movement = 4;
        }
        return;
    }
    const LVec3* target = route_target_point(u);
    if (!target) {
        u->movement = 1;
        u->speed = 0;
        return;
    }
    route_steer(target);
    int16_t s = u->cruise_speed;
    const int16_t pitch = route_wanted.pitch;
    const uint8_t kind = unit_kind(u);
    if (kind == UNIT_HELICOPTER) {
        // A pitch of 4096 is 22.5 degrees and 6144 below is 33.75. From a cruise speed of 400, a
        // steep helicopter gets 200 and a steep aircraft 350; on the ground an enemy aircraft gets
        // 100 and another 300.
        if (pitch > 4096) s = int16_t(s / 2);
    } else if (kind == UNIT_AIRCRAFT) {
        if (u->position.z != 0) {
            if (pitch > 6144 || pitch < -6144) s = int16_t(s - s / 8);
        } else {
            s = unit_is_enemy(u) ? int16_t(s / 4) : int16_t(s - s / 4);
        }
    }
    if (route_turn(s)) {
        route_set_leg(s);
        u->movement = 2;
    }
}

void unit_route_check() {
    MissionObject* u = unit_current;
    if (u->status & UNIT_DESTROYED) return;
    const RoutePlan* plan = route_plan_at(u->route_plan);
    if (!plan) return;
    const int32_t k = int32_t(u->route) - plan->first_route;
    // A plan of n routes has n - 1 triggers, one for leaving each route but the last. With first
    // route 5 and three routes, a unit on route 6 waits for the second trigger and then takes
    // route 7.
    if (k < 0 || k >= int32_t(plan->route_count) - 1) return;
    const uint32_t entry = uint32_t(plan->first_trigger) + uint32_t(k);
    if (entry >= uint32_t(snario_index_count)) return;
    const uint16_t trigger = snario_index_list[entry];
    if (trigger >= uint16_t(snario_trigger_count) || !snario_trigger(trigger)) return;
    u->route = uint8_t(u->route + 1);
    // The -1 makes route_next_waypoint start at the new route's first waypoint; the old target is
    // dropped with the old route.
    u->waypoint = -1;
    u->target_list_pos = -1;
    u->target = 0;
    u->movement = route_next_waypoint() ? 4 : 1;
    const Route* r = route_at(u->route);
    if (r && (r->flags & ROUTE_WEAPONS_HOLD)) u->status &= uint8_t(~UNIT_WEAPONS_FREE);
    else u->status |= UNIT_WEAPONS_FREE;
}
