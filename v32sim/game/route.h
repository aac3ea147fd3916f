// Unit movement along the mission's routes: a unit turns toward its next
// waypoint with a limited turn rate while moving, then runs a straight leg
// of at most 40 frames toward it; a route plan strings routes together and
// the mission's triggers move a unit on to the next one. Every routine
// works on the current unit (unit_current).
#pragma once
#include "v32sim/game/snario.h"
#include "v32sim/game/units.h"

#include <cstdint>

// The steering results of the current unit toward its point (route_steer),
// read by the movement and the attack runs.
extern Angles route_wanted;          // heading and pitch toward the point
extern int32_t route_horizontal;     // max + 3 min / 8 of |dx|, |dy|
extern int32_t route_distance;       // the same of the horizontal and |dz|
extern int32_t route_largest;        // the largest of |dx|, |dy|, |dz|
extern int16_t route_heading_change; // this frame's, 0 for each unit
// The point route_steer last steered at (its own copy).
extern LVec3 route_aim;

inline constexpr int16_t ROUTE_LEG_MAX = 40;
inline constexpr uint8_t ROUTE_BACK_AND_FORTH = 0x20, ROUTE_WEAPONS_HOLD = 0x40;

// The route, plan, waypoint point of the current mission by index, null
// when out of range.
Route* route_at(uint16_t index);
RoutePlan* route_plan_at(uint16_t index);
// Arrival distance, height difference and turn step of a unit's kind.
int32_t route_arrival_distance(const MissionObject* unit);
int32_t route_arrival_height(const MissionObject* unit);
int16_t route_turn_step(const MissionObject* unit);
// The leg speed (the record's word at 26) read and set.
int16_t route_leg_speed(const MissionObject* unit);
void route_set_leg_speed(MissionObject* unit, int16_t speed);

// The unit's current waypoint's point plus its offset point, in one of
// eight scratch positions used in turn; null when the waypoint, its point
// or the route names nothing.
const LVec3* route_target_point(const MissionObject* unit);
int16_t route_arrived();
// 0 no waypoints or a one-way route done, 1 not there yet, 2 heading for
// a new waypoint.
int16_t route_next_waypoint();
void route_step_done();
void route_steer(const LVec3* point);
int16_t route_turn(int16_t speed);
void route_set_heading(int16_t speed);
void route_set_leg(int16_t speed);
int16_t route_leg_step();
void route_follow();
void unit_route_check();
