// Unit movement on builder missions: waypoints one way and back and
// forth, the legs, the turns, the speeds by kind and the route plans.
#include "unit_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tools::MissionDesc;
using tools::MissionPointDesc;
using v32test::UnitTest;

class Routes : public UnitTest {
protected:
    // A route of the points (point numbers from 1) for unit 2 at the origin
    // heading along +y, the player far away.
    static MissionDesc route_mission(uint8_t kind, uint8_t type, int16_t cruise, uint8_t flags,
                                     const std::vector<MissionPointDesc>& points, int32_t z = 0) {
        MissionDesc m = mission();
        m.units[1].x = 900000;
        m.units.push_back({kind, type, 0, 0x40, 0, 0, 0, cruise, 0, 0, z});
        std::vector<uint16_t> wps;
        for (const auto& p : points) {
            wps.push_back(uint16_t(m.points.size()));
            m.points.push_back(p);
        }
        m.waypoints = wps;
        m.routes.push_back({flags, uint8_t(points.size()), 0, 0, 0});
        m.route_plans.push_back({1, 0, 0});
        return m;
    }
};

TEST_F(Routes, AOneWayRouteEndsStoppedAfterItsLastWaypoint) {
    load(route_mission(0x10, 0, 50, 0, {{0, 1000, 0}, {1000, 1000, 0}, {1000, 0, 0}}));
    std::vector<int16_t> visited;
    int longest = 0, leg = 0;
    for (int f = 0; f < 600 && unit(2)->movement != 1; ++f) {
        if (visited.empty() || visited.back() != unit(2)->waypoint) visited.push_back(unit(2)->waypoint);
        frames(1);
        leg = unit(2)->movement == 2 ? leg + 1 : 0;
        if (leg > longest) longest = leg;
    }
    EXPECT_EQ(unit(2)->movement, 1);
    EXPECT_EQ(unit(2)->speed, 0);
    EXPECT_EQ(visited, (std::vector<int16_t>{-1, 0, 1, 2}));
    const LVec3 p = unit(2)->position;
    EXPECT_LT(fx_approx_len2(uint32_t(std::abs(p.x - 1000)), uint32_t(std::abs(p.y))), 100u);
    EXPECT_GT(longest, 16);  // legs follow one another before the arrival
}

TEST_F(Routes, BackAndForthVisitsTheEntriesInTurn) {
    load(route_mission(0x10, 0, 100, ROUTE_BACK_AND_FORTH, {{0, 1000, 0}, {0, 2000, 0}, {0, 3000, 0}}));
    std::vector<int16_t> visited;
    std::vector<bool> backwards;
    for (int f = 0; f < 2000 && visited.size() < 7; ++f) {
        const int16_t w = unit(2)->waypoint;
        if (w >= 0 && (visited.empty() || visited.back() != w)) {
            visited.push_back(w);
            backwards.push_back((unit(2)->status & UNIT_BACKWARDS) != 0);
        }
        frames(1);
    }
    EXPECT_EQ(visited, (std::vector<int16_t>{0, 1, 2, 1, 0, 1, 2}));
    EXPECT_EQ(backwards, (std::vector<bool>{false, false, false, true, true, false, false}));
}

TEST_F(Routes, ALegIsAtMost40FramesAndOneEndingShortSteersAgain) {
    load(route_mission(0x10, 0, 10, 0, {{0, 5000, 0}}));
    frames(1);  // takes its first waypoint
    ASSERT_EQ(unit(2)->movement, 4);
    frames(1);  // already pointing there: the leg starts
    ASSERT_EQ(unit(2)->movement, 2);
    EXPECT_EQ(unit(2)->timer, 40);
    // The leg runs out far from the point: a new leg toward the same one.
    unit(2)->attitude.heading = 0x2000;  // disturbed; the next leg aims again
    const Vec3 before = unit(2)->velocity;
    frames(41);
    EXPECT_EQ(unit(2)->movement, 2);
    EXPECT_EQ(unit(2)->waypoint, 0);
    EXPECT_EQ(unit(2)->timer, 40);
    EXPECT_EQ(+unit(2)->velocity.y, +before.y);
    EXPECT_EQ(+unit(2)->position.y, 42 * 10);
}

TEST_F(Routes, ALegSpeedOf0GivesALegOf40Frames) {
    MissionDesc m = route_mission(0x10, 0, 0, 0, {{0, 5000, 0}});
    load(m);
    unit_current = unit(2);
    unit(2)->waypoint = 0;
    route_steer(route_target_point(unit(2)));
    ASSERT_EQ(route_largest, 5000);
    route_set_leg(0);
    EXPECT_EQ(unit(2)->timer, 40);
    EXPECT_EQ(route_leg_speed(unit(2)), 0);
    // A leg of 0 speed at the point itself: the quotient 0 less the scale.
    route_largest = 0;
    route_set_leg(0);
    EXPECT_EQ(unit(2)->timer, -4);
}

TEST_F(Routes, InsideTheArrivalDistanceATurnEndsAtOnce) {
    struct Case {
        int32_t y;
        int16_t done;
    } cases[] = {{-99, 1}, {-101, 0}};
    for (const Case& c : cases) {
        load(route_mission(0x10, 0, 10, 0, {{0, c.y, 0}}));
        unit_current = unit(2);
        unit(2)->waypoint = 0;
        route_steer(route_target_point(unit(2)));  // behind it: half a turn away
        EXPECT_EQ(route_turn(10), c.done) << c.y;
        EXPECT_EQ(unit(2)->attitude.heading, c.done ? int16_t(0x8000) : int16_t(-2048)) << c.y;
        snario_free();
    }
}

TEST_F(Routes, TheSpeedOfATurnByKindAndHeight) {
    struct Case {
        uint8_t kind, type;
        int32_t z;
        MissionPointDesc to;
        int16_t speed;
    } cases[] = {
        {0x14, 26, 0, {0, 5000, 0}, 100},         // enemy jet on the ground: a quarter
        {0x04, 33, 0, {0, 5000, 0}, 300},         // friendly: three quarters
        {0x14, 26, 1000, {0, 5000, 1000}, 400},   // in the air, level
        {0x14, 26, 1000, {0, 1000, 3000}, 350},   // steep: less an eighth
        {0x11, 10, 100, {0, 1000, 2000}, 200},    // a helicopter climbing steeply: half
        {0x11, 10, 100, {0, 5000, 200}, 400},
        {0x10, 0, 0, {0, 5000, 0}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type) * 100000 + c.z);
        load(route_mission(c.kind, c.type, 400, 0, {c.to}, c.z));
        frames(2);
        EXPECT_EQ(unit(2)->speed, c.speed);
        snario_free();
    }
}

TEST_F(Routes, APlanMovesOnWhenItsTriggerIsTrue) {
    MissionDesc m = route_mission(0x10, 0, 10, 0, {{0, 1000, 0}, {0, -1000, 0}});
    m.routes[0].waypoint_count = 1;
    m.routes.push_back({ROUTE_WEAPONS_HOLD, 1, 0, 0, 1});
    const uint16_t off = m.trigger("destroyed 0");
    const uint16_t on = m.trigger("not(destroyed 0)");
    m.route_plans = {{2, m.list({off}), 0}, {1, m.list({on}), 0}};
    load(m);
    unit(2)->status |= UNIT_WEAPONS_FREE;
    frames(10);
    EXPECT_EQ(unit(2)->route, 0);
    // The one-route plan never moves on, even on a true trigger.
    unit(2)->route_plan = 1;
    frames(10);
    EXPECT_EQ(unit(2)->route, 0);
    // A true trigger: the next route, its first waypoint, weapons hold.
    snario_index_list[snario_route_plans[0].first_trigger] = on;
    unit(2)->route_plan = 0;
    unit(2)->target = 77;
    unit(2)->target_list_pos = 3;
    frames(2);
    EXPECT_EQ(unit(2)->route, 1);
    EXPECT_EQ(unit(2)->waypoint, 1);
    EXPECT_EQ(unit(2)->target, 0);
    EXPECT_EQ(unit(2)->target_list_pos, -1);
    EXPECT_EQ(unit(2)->status & UNIT_WEAPONS_FREE, 0);
    // The last route of the plan stays.
    frames(10);
    EXPECT_EQ(unit(2)->route, 1);
}

TEST_F(Routes, IndexesOutOfRangeReadAsNone) {
    struct Case {
        const char* what;
        void (*damage)();
        uint8_t route;   // after the plan check
        bool stopped;
    } cases[] = {
        {"route", [] { unit(2)->route = 9; }, 9, true},
        {"waypoint list", [] { snario_routes[0].first_waypoint = 40; }, 1, false},
        {"point", [] { snario_waypoints[0] = 500; }, 1, true},
        {"plan", [] { unit(2)->route_plan = 30; }, 0, false},
        {"trigger entry", [] { snario_route_plans[0].first_trigger = 9000; }, 0, false},
        {"trigger", [] { snario_index_list[0] = 4000; }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissionDesc m = route_mission(0x10, 0, 10, 0, {{0, 1000, 0}});
        m.routes.push_back({0, 1, 0, 0, 0});
        m.route_plans = {{2, m.list({m.trigger("not(destroyed 0)")}), 0}};
        load(m);
        c.damage();
        frames(4);
        EXPECT_EQ(unit(2)->route, c.route);
        EXPECT_EQ(unit(2)->movement == 1, c.stopped);
        snario_free();
    }
    // The offset point out of range adds nothing.
    load(route_mission(0x10, 0, 10, 0, {{0, 1000, 0}}));
    unit(2)->waypoint = 0;
    unit(2)->offset_point = 99;
    EXPECT_EQ(+route_target_point(unit(2))->y, 1000);
    unit(2)->offset_point = 1;
    EXPECT_EQ(+route_target_point(unit(2))->y, 2000);
}

TEST_F(Routes, EightTargetPointsStayValidAtOnce) {
    load(route_mission(0x10, 0, 10, 0, {{0, 1000, 0}, {0, 2000, 0}}));
    const LVec3* r[9];
    for (int i = 0; i < 9; ++i) {
        unit(2)->waypoint = int16_t(i & 1);
        r[i] = route_target_point(unit(2));
    }
    for (int i = 1; i < 8; ++i) EXPECT_NE(r[i], r[0]);
    EXPECT_EQ(r[8], r[0]);
    EXPECT_EQ(+r[7]->y, 2000);
    EXPECT_EQ(+r[8]->y, 1000);
}

}  // namespace
