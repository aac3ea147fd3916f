// The mission: one file s<n>.sss in the campaign directory, a compressed
// stream of tables in a fixed order with no tags (the units, the rule
// language of triggers, events and goals, routes, the map's entries and
// the briefing's texts), read whole at the flight's start; the rules run
// once a flight step; the briefing and the debriefing show the texts, and
// the debriefing writes the result files.
#pragma once
#include "v32sim/files/volume.h"
#include "v32sim/game/units.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MissionTimer {
    uint8_t unused;
    uint8_t started;
    int32_t expiry;  // relative in the file; the start action adds the clock
};
struct MissionEvent {
    uint8_t unused;
    uint8_t action_count;  // armed while non-zero
    uint16_t trigger;
    uint16_t first_action; // in the index list
};
struct MissionGoal {
    uint16_t success_trigger, failure_trigger;
    uint16_t success_message, failure_message;
    int16_t points;
    uint8_t state;  // GOAL_OPEN, GOAL_SUCCEEDED, GOAL_FAILED
    uint8_t unused;
};
struct MissionTrigger {
    uint16_t condition;  // word offset in the condition words
    uint8_t latch;       // LATCH_*
    uint8_t enabled;
};
struct MissionPoint {
    int32_t x, y, z;
};
struct MissionMessage {
    uint8_t kind;
    uint8_t lines;
    uint16_t text;  // pool offset
};
struct RoutePlan {
    uint8_t unused;
    uint8_t route_count;
    uint16_t first_trigger;
    uint16_t first_route;
};
struct MissionGroup {
    uint8_t unused;
    uint8_t member_count;
    uint16_t first_member;  // in the index list
};
struct MissionAction {
    uint8_t type;         // 0..4
    uint8_t target_kind;  // ACTION_MAP_ENTRY, 128 and above nothing, else a unit
    uint16_t index;
};
struct MapEntry {
    uint8_t kind;  // 1 a unit, 2 a group
    uint8_t label;
    uint8_t shown;
    uint8_t hidden;
    uint16_t text;  // pool offset
    uint16_t index;
};
struct MissionHeader {
    uint16_t start_point;
    int16_t start_heading;
    uint16_t scramble;
    uint16_t unused;
    uint16_t presets[2];
    uint8_t unused_12[28];
};
struct Route {
    uint8_t unused;
    uint8_t flags;  // 20h back and forth, 40h weapons hold
    uint8_t waypoint_count;
    uint8_t target_count;
    uint16_t first_target;
    uint16_t first_waypoint;
};
struct TextEntry {
    uint16_t value;
    uint8_t type;  // TEXT_SWITCH, TEXT_PICTURE, else the variants' step 5000 / type
    uint8_t unused;
};
struct CampaignInfo {
    uint8_t terrain[7];
    int16_t ground_colour[3];
    int16_t sky_colour[3];
};
#pragma pack(pop)
static_assert(sizeof(MissionTimer) == 6 && sizeof(MissionEvent) == 6 && sizeof(MissionGoal) == 12 &&
              sizeof(MissionTrigger) == 4 && sizeof(MissionPoint) == 12 && sizeof(MissionMessage) == 4 &&
              sizeof(RoutePlan) == 6 && sizeof(MissionGroup) == 4 && sizeof(MissionAction) == 4 &&
              sizeof(MapEntry) == 8 && sizeof(MissionHeader) == 40 && sizeof(Route) == 8 &&
              sizeof(TextEntry) == 4 && sizeof(CampaignInfo) == 19);
static_assert(offsetof(MissionGoal, points) == 8 && offsetof(MissionGoal, state) == 10 &&
              offsetof(MissionHeader, presets) == 8 && offsetof(MapEntry, text) == 4 &&
              offsetof(CampaignInfo, ground_colour) == 7 && offsetof(CampaignInfo, sky_colour) == 13);

inline constexpr uint16_t SNARIO_MAGIC = 0xFFFE;
inline constexpr uint8_t LATCH_EVERY_TIME = 0, LATCH_ONCE = 1, LATCH_TRUE = 2, LATCH_FALSE = 3;
inline constexpr uint8_t GOAL_OPEN = 0, GOAL_SUCCEEDED = 1, GOAL_FAILED = 2;
inline constexpr uint8_t ACTION_MAP_ENTRY = 6;
inline constexpr uint8_t TEXT_SWITCH = 0, TEXT_PICTURE = 255;
inline constexpr uint16_t SNARIO_TEXT_MAX = 299;
inline constexpr int SNARIO_TEXT_LINES = 5;
inline constexpr int SNARIO_MAP_ENTRY_BYTES = 33;  // of the map's 1,470-byte scratch buffer
inline constexpr int SNARIO_OUTCOMES = 4;
inline constexpr int SNARIO_CONDITION_DEPTH = 64;  // nodes within nodes

// The system errors of the module, by line.
inline constexpr uint16_t SNARIO_NO_STREAM = 159, SNARIO_BAD_MAGIC = 166, SNARIO_MAP_FULL = 297,
                          SNARIO_SHORT_COUNT = 326, SNARIO_SHORT_BLOCK = 335, SNARIO_NO_TABLE = 347,
                          SNARIO_NO_FILE = 355, SNARIO_LONG_TEXT = 437, SNARIO_SIM_OUT = 776,
                          SNARIO_PRF = 787, SNARIO_SKIP_TEST = 869, SNARIO_BAD_NODE = 1106,
                          SNARIO_BAD_TEST = 1176, SNARIO_BAD_ACTION = 1409;
// An index from the file that names nothing: the table it missed.
inline constexpr uint16_t SNARIO_BAD_TRIGGER = 1501, SNARIO_BAD_TIMER = 1502, SNARIO_BAD_UNIT = 1503,
                          SNARIO_BAD_GROUP = 1504, SNARIO_BAD_POINT = 1505, SNARIO_BAD_MESSAGE = 1506,
                          SNARIO_BAD_MAP_ENTRY = 1507, SNARIO_BAD_LIST = 1508, SNARIO_BAD_CONDITION = 1509,
                          SNARIO_BAD_START = 1510, SNARIO_BAD_TEXT = 1511, SNARIO_BAD_UNIT_ACTION = 1512,
                          SNARIO_BAD_EVENT = 1513;

// The tables of the loaded mission, in the file's order.
extern uint8_t* snario_pool;  // far block
extern int16_t snario_pool_size;
// (the units: mission_objects, mission_object_count)
extern MissionTimer* snario_timers;
extern int16_t snario_timer_count;
extern MissionEvent* snario_events;
extern int16_t snario_event_count;
extern MissionGoal* snario_goals;
extern int16_t snario_goal_count;
extern MissionTrigger* snario_triggers;
extern int16_t snario_trigger_count;
extern MissionPoint* snario_points;
extern int16_t snario_point_count;
extern MissionMessage* snario_messages;
extern int16_t snario_message_count;
extern RoutePlan* snario_route_plans;
extern int16_t snario_route_plan_count;
extern MissionGroup* snario_groups;
extern int16_t snario_group_count;
extern MissionAction* snario_actions;
extern int16_t snario_action_count;
extern MapEntry* snario_map_entries;
extern int16_t snario_map_entry_count;
extern MissionHeader snario_header;
extern uint16_t* snario_conditions;
extern int16_t snario_condition_count;
extern uint16_t* snario_index_list;
extern int16_t snario_index_count;
extern uint16_t* snario_waypoints;
extern int16_t snario_waypoint_count;
extern uint16_t* snario_route_targets;
extern int16_t snario_route_target_count;
extern int16_t snario_outcome_triggers[SNARIO_OUTCOMES];  // -1 none
extern Route* snario_routes;
extern int16_t snario_route_count;
extern TextEntry* snario_briefing;
extern int16_t snario_briefing_count;
extern TextEntry* snario_debrief_display;
extern int16_t snario_debrief_display_count;
extern TextEntry* snario_debrief_results;
extern int16_t snario_debrief_result_count;
extern uint16_t* snario_enemy_targets;
extern int16_t snario_enemy_target_count;
extern uint16_t* snario_friendly_targets;
extern int16_t snario_friendly_target_count;

// The mission's run.
extern int16_t snario_mission;            // SIM.IN's, or the override
extern int16_t snario_mission_override;   // -1 none
extern int32_t snario_clock;              // advanced by the player step
extern uint16_t snario_friendly_losses;
extern int16_t snario_goal_points;
// The player's aircraft placed at the header's start (the flight's set-up).
extern void (*ac_start_hook)(const LVec3* position, int16_t heading);

// The reader: a compressed stream on the mission file.
int16_t snario_open(const char* name);
uint16_t snario_read_word();
void snario_read_bytes(void* dest, uint16_t n);
// A table: an i16 count, then count records into a zero-filled near block.
void snario_read_array(int16_t* count, void** block, uint16_t record_size);
void snario_close();
// Every table of the file, section by section (the file opened).
void snario_read_tables();
// The whole decoded stream checked without loading it: 0 when it loads
// and every rule, list and text of it runs without a system error, else
// the line that would stop it. The tables together must fit in
// SNARIO_CHECK_NEAR_BYTES of the near heap.
inline constexpr uint32_t SNARIO_CHECK_NEAR_BYTES = 30000;
int16_t snario_check(const uint8_t* stream, uint32_t length);
// The tables given back, the counts 0 (before a load and at the end).
void snario_free();
// The pool text at the offset copied into snario_string_buffer (answered).
extern char snario_string_buffer[SNARIO_TEXT_MAX + 1];
char* snario_string(uint16_t offset);
// The wreck table from hulkinf.dat of the campaign directory.
void snario_load_hulks();
// The whole load: the file, the aircraft's start, the briefing, the
// arming screen.
void snario_load();

// The rules.
int16_t snario_eval_condition(uint16_t* position);
void snario_skip_condition(uint16_t* position);
int16_t snario_trigger(uint16_t index);
void snario_run_events();
void snario_object_action(MissionAction* action);
int16_t snario_check_goals(int16_t* points);
void snario_update();
int16_t snario_objects_near(const MissionObject* a, const MissionObject* b, uint16_t range);
int16_t snario_point_near(const MissionPoint* point, const MissionObject* unit, uint16_t range);
int16_t snario_proximity_test(uint16_t opcode, uint16_t* position);
// Checked lookups of the file's indexes: a system error when out of range.
MissionObject* snario_unit(uint16_t index);
uint16_t snario_list_word(uint16_t index);

// The texts: a cursor over a text list.
extern char* snario_text_line[SNARIO_TEXT_LINES];
extern int16_t snario_text_line_count;
void snario_text_begin(const TextEntry* list, int16_t count, int16_t score);
int16_t snario_text_next();
void snario_show_text(const TextEntry* list, int16_t count, int16_t score);
// The variant of a type-t text at the score: whole steps of 5000 / t below it.
int16_t snario_variant(uint8_t type, int16_t score);

// The score and the end.
void snario_count_kill(MissionObject* unit);
int16_t snario_enemy_value(const MissionObject* unit);
void snario_score();
void snario_debrief();
void snario_fade_in();
uint16_t snario_mouse_buttons();
