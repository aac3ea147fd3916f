// The units' frame of 300 units, 40 of them near the player with display
// objects (tanks driving back and forth and firing at helicopters they
// cannot hit, helicopters on their routes), 260 far off on their routes:
// once a frame, against 5 % of a 17 ms frame (850 us).
#include "v32sim/game/attack.h"
#include "v32sim/game/route.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/units.h"
#include "v32sim/game/weapons.h"
#include "v32sim/world/time.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int UNITS = 302, NEAR = 40;

// The near tables, made once (the benchmark runs the set-up again for
// each of its rounds), cleared each time.
void* blocks[6];
template <class T>
T* table(int slot, int n) {
    if (!blocks[slot]) blocks[slot] = sys_calloc(uint16_t(n), uint16_t(sizeof(T)));
    std::memset(blocks[slot], 0, size_t(n) * sizeof(T));
    return static_cast<T*>(blocks[slot]);
}

void set_up() {
    time_reset();
    atk_scale_table();
    wpn_reset();
    unit_bind_hooks();
    atk_bind_hooks();
    std::memset(dobj_projectiles, 0, sizeof dobj_projectiles);
    dobj_active_count = dobj_draw_count = 0;
    mission_objects = table<MissionObject>(0, UNITS);
    mission_object_count = UNITS;
    snario_points = table<MissionPoint>(1, 5);
    snario_point_count = 5;
    snario_points[1] = {0, 3000, 0};
    snario_points[2] = {3000, 3000, 0};
    snario_points[3] = {3000, 0, 0};
    snario_points[4] = {60000, 60000, 0};  // the far units' routes lie out there
    snario_waypoints = table<uint16_t>(2, 3);
    snario_waypoint_count = 3;
    for (uint16_t i = 0; i < 3; ++i) snario_waypoints[i] = uint16_t(i + 1);
    // The helicopters near the player are the tanks' targets.
    snario_route_targets = table<uint16_t>(3, NEAR / 2);
    snario_route_target_count = NEAR / 2;
    for (int i = 0; i < NEAR / 2; ++i) snario_route_targets[i] = uint16_t(2 + NEAR / 2 + i);
    snario_routes = table<Route>(4, 1);
    snario_route_count = 1;
    snario_routes[0] = Route{0, ROUTE_BACK_AND_FORTH, 3, uint8_t(NEAR / 2), 0, 0};
    snario_route_plans = table<RoutePlan>(5, 1);
    snario_route_plan_count = 1;
    snario_route_plans[0] = RoutePlan{0, 1, 0, 0};
    mission_objects[1].position = LVec3{0, 0, 800};
    for (int n = 2; n < UNITS; ++n) {
        MissionObject& u = mission_objects[n];
        const bool near = n < 2 + NEAR;
        const bool heli = near ? n >= 2 + NEAR / 2 : (n & 1);
        u.kind = heli ? 0x01 : 0x10;
        u.type = heli ? 47 : 0;
        u.status = heli ? UNIT_ACTIVE : uint8_t(UNIT_ACTIVE | UNIT_WEAPONS_FREE);
        u.display_object = UNIT_NO_OBJECT;
        u.target_list_pos = u.waypoint = -1;
        u.cruise_speed = heli ? 60 : 12;
        u.shots = 10;
        const int32_t off = near ? (n - 2) * 100 : 40000 + n * 400;
        u.position = LVec3{off, -off / 2, heli ? 300 : 0};
        u.offset_point = near ? -1 : 4;
    }
}

void BM_unit_update_all(benchmark::State& st) {
    set_up();
    for (auto _ : st) {
        unit_update_all();
        ++unit_frame_count;
        wpn_update_all();
        benchmark::DoNotOptimize(mission_objects[2].position);
    }
    int shown = 0;
    for (int n = 2; n < UNITS; ++n) shown += mission_objects[n].display_object != UNIT_NO_OBJECT;
    st.counters["shown"] = shown;
}
BENCHMARK(BM_unit_update_all)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
