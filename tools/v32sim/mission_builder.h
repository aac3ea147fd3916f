// Flight simulator missions: the mission file s<n>.sss (one compressed
// stream of 25 sections with no tags: the string pool, the units, the
// rules, routes, the map's entries, the header and the text lists), the
// campaign's cmpinf.dat and hulkinf.dat, and the sample campaign. The
// conditions are written as text, for example
//   and(destroyed 5, not(trigger 2))
// and compiled to the condition words.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct MissionUnitDesc {
    uint8_t kind = 0;       // 10h the enemy side, then the kind code
    uint8_t type = 0;
    uint16_t route_plan = 0;
    uint8_t status = 0x40;  // active
    uint8_t movement = 1;   // stopped
    uint8_t route = 0;
    uint8_t mission_flags = 0;
    int16_t cruise_speed = 0;
    int32_t x = 0, y = 0, z = 0;
    int16_t heading = 0;
    int16_t shots = 0;
};
struct MissionTimerDesc {
    int32_t expiry = 0;
    uint8_t started = 0;
};
struct MissionEventDesc {
    uint8_t action_count = 0;
    uint16_t trigger = 0, first_action = 0;
};
struct MissionGoalDesc {
    uint16_t success_trigger = 0, failure_trigger = 0, success_message = 0, failure_message = 0;
    int16_t points = 0;
};
struct MissionTriggerDesc {
    uint16_t condition = 0;
    uint8_t latch = 0, enabled = 1;
};
struct MissionPointDesc {
    int32_t x = 0, y = 0, z = 0;
};
struct MissionMessageDesc {
    uint8_t kind = 0, lines = 1;
    uint16_t text = 0;
};
struct MissionGroupDesc {
    uint8_t member_count = 0;
    uint16_t first_member = 0;
};
struct MissionActionDesc {
    uint8_t type = 0, target_kind = 0;
    uint16_t index = 0;
};
struct MapEntryDesc {
    uint8_t kind = 1, label = 0, shown = 0, hidden = 0;
    uint16_t text = 0, index = 0;
};
struct RoutePlanDesc {
    uint8_t route_count = 0;
    uint16_t first_trigger = 0, first_route = 0;
};
struct RouteDesc {
    uint8_t flags = 0, waypoint_count = 0, target_count = 0;
    uint16_t first_target = 0, first_waypoint = 0;
};
struct MissionHeaderDesc {
    uint16_t start_point = 0;
    int16_t start_heading = 0;
    uint16_t scramble = 0;
    uint16_t presets[2] = {0, 0};
};
struct TextEntryDesc {
    uint16_t value = 0;
    uint8_t type = 0;  // 0 a trigger switching the texts after it, 255 a picture, else 5000 / type a variant
};

struct MissionDesc {
    Bytes pool;
    std::vector<MissionUnitDesc> units;
    std::vector<MissionTimerDesc> timers;
    std::vector<MissionEventDesc> events;
    std::vector<MissionGoalDesc> goals;
    std::vector<MissionTriggerDesc> triggers;
    std::vector<MissionPointDesc> points;
    std::vector<MissionMessageDesc> messages;
    std::vector<RoutePlanDesc> route_plans;
    std::vector<MissionGroupDesc> groups;
    std::vector<MissionActionDesc> actions;
    std::vector<MapEntryDesc> map_entries;
    MissionHeaderDesc header;
    std::vector<uint16_t> conditions;
    std::vector<uint16_t> index_list;
    std::vector<uint16_t> waypoints;
    std::vector<uint16_t> route_targets;
    std::array<int16_t, 4> outcomes = {-1, -1, -1, -1};
    std::vector<RouteDesc> routes;
    std::vector<TextEntryDesc> briefing, debrief_display, debrief_results;
    std::vector<uint16_t> enemy_targets, friendly_targets;

    // A text (its variants back to back) in the pool: its offset.
    uint16_t text(const std::string& s);
    uint16_t texts(const std::vector<std::string>& variants);
    // A condition compiled onto the condition words: its word offset. An
    // expression that does not parse is an empty answer with the error.
    uint16_t condition(const std::string& expression, std::string* error = nullptr);
    // Words appended to the index list: the first one's index.
    uint16_t list(const std::vector<uint16_t>& words);
    // A trigger on a new condition: its index.
    uint16_t trigger(const std::string& expression, uint8_t latch = 0, uint8_t enabled = 1);
    // A radio message of the text's lines: its index.
    uint16_t message(const std::string& text, uint8_t kind = 0);
};

// The condition words of an expression; empty with the error when it does
// not parse.
std::vector<uint16_t> compile_condition(const std::string& expression, std::string* error);

// The decoded stream: the magic, then sections 2 to 25.
Bytes mission_stream(const MissionDesc& m);
// Where section n (2 to 25) starts in the decoded stream.
size_t mission_section_offset(const MissionDesc& m, int section);
// The mission file: the stream compressed (method 0 stored, 1 run-length,
// 2 LZW, 3 LZ-Huffman).
Bytes mission_file(const Bytes& stream, uint8_t method = 2);

// cmpinf.dat: the terrain of each mission, the ground and sky colours.
Bytes campaign_info_file(const std::array<uint8_t, 7>& terrain, const std::array<int16_t, 3>& ground,
                         const std::array<int16_t, 3>& sky);
// hulkinf.dat: 62-byte records, a terrain then 15 (shape, hulk) pairs.
struct HulkDesc {
    int16_t terrain = 0;
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
};
Bytes hulk_file(const std::vector<HulkDesc>& records);

// Campaign 1's mission 1, a battle on its own: enemy tanks against
// friendly trucks, an enemy helicopter on a back-and-forth route, a
// friendly jet attacking an enemy truck, an SA-6 site, a missile site and
// a tank whose second route a timer starts; the player's aircraft at the
// origin, 800 up.
MissionDesc battle_mission();

// Campaign 1's mission 2, a weapons range along the y axis: enemy trucks
// for the cannon, a target for each station (a tank, a building, three
// vehicles, a runway, a MiG in the air), an SA-9 and an SA-6 missile unit,
// an AA site with a friendly A-6 near it; the player's aircraft at (0,
// -10000), 400 up. Nobody moves.
MissionDesc range_mission();

// Campaign 1's mission 0: a dozen units of both sides, routes, timers,
// events, three goals and their texts.
MissionDesc sample_mission();

}  // namespace tools
