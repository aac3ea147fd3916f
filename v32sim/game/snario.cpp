// The mission file's reader: one compressed stream of tables in a fixed
// order, each an i16 count and its records in a zero-filled near block;
// then the aircraft's start, the briefing and the arming screen.
#include "v32sim/game/snario.h"

#include "chunk/farmem.h"
#include "chunk/stream.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/files/color.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/util.h"

#include <cstring>

// Texts elsewhere in the mission are offsets into this block, valid only below snario_pool_size.
uint8_t* snario_pool;
int16_t snario_pool_size;
MissionTimer* snario_timers;
int16_t snario_timer_count;
MissionEvent* snario_events;
int16_t snario_event_count;
MissionGoal* snario_goals;
int16_t snario_goal_count;
MissionTrigger* snario_triggers;
int16_t snario_trigger_count;
MissionPoint* snario_points;
int16_t snario_point_count;
MissionMessage* snario_messages;
int16_t snario_message_count;
RoutePlan* snario_route_plans;
int16_t snario_route_plan_count;
MissionGroup* snario_groups;
int16_t snario_group_count;
MissionAction* snario_actions;
int16_t snario_action_count;
MapEntry* snario_map_entries;
int16_t snario_map_entry_count;
MissionHeader snario_header;
uint16_t* snario_conditions;
int16_t snario_condition_count;
uint16_t* snario_index_list;
int16_t snario_index_count;
uint16_t* snario_waypoints;
int16_t snario_waypoint_count;
uint16_t* snario_route_targets;
int16_t snario_route_target_count;
// A value of -1 means no trigger; snario_free sets them all so before a file is read.
int16_t snario_outcome_triggers[SNARIO_OUTCOMES];
Route* snario_routes;
int16_t snario_route_count;
TextEntry* snario_briefing;
int16_t snario_briefing_count;
TextEntry* snario_debrief_display;
int16_t snario_debrief_display_count;
TextEntry* snario_debrief_results;
int16_t snario_debrief_result_count;
uint16_t* snario_enemy_targets;
int16_t snario_enemy_target_count;
uint16_t* snario_friendly_targets;
int16_t snario_friendly_target_count;

int16_t snario_mission;
// While this is -1 the mission number comes from sim_in.
int16_t snario_mission_override = -1;
int32_t snario_clock;
uint16_t snario_friendly_losses;
int16_t snario_goal_points;
void (*ac_start_hook)(const LVec3* position, int16_t heading) = nullptr;
// Shared by all snario_string calls, so each call overwrites the text of the one before.
char snario_string_buffer[SNARIO_TEXT_MAX + 1];

namespace {

constexpr const char* MODULE = "snario.c";

// Ends the program, so the code after a failed check can rely on the condition that was tested.
[[noreturn]] void fail(uint16_t line, const char* text = nullptr) { system_error_exit(MODULE, line, text); }

FileHandle file;
int stream = -1;

// The near tables in the file's order, for the reads and the frees.
struct Table {
    // Addresses of the global count and pointer, so one list of tables can serve both reading and
    // freeing.
    int16_t* count;
    void** block;
    uint16_t size;
};
// The record size is that of the struct in memory, and records are read straight into it; changing
// a struct's layout therefore changes what is expected in the file.
#define SNARIO_TABLE(block, count, type) {&count, reinterpret_cast<void**>(&block), sizeof(type)}
// The rows follow the file's order. The stream carries no table names, so a swapped row would read
// one table's bytes as another's.
const Table tables_before_header[] = {
    SNARIO_TABLE(mission_objects, mission_object_count, MissionObject),
    SNARIO_TABLE(snario_timers, snario_timer_count, MissionTimer),
    SNARIO_TABLE(snario_events, snario_event_count, MissionEvent),
    SNARIO_TABLE(snario_goals, snario_goal_count, MissionGoal),
    SNARIO_TABLE(snario_triggers, snario_trigger_count, MissionTrigger),
    SNARIO_TABLE(snario_points, snario_point_count, MissionPoint),
    SNARIO_TABLE(snario_messages, snario_message_count, MissionMessage),
    SNARIO_TABLE(snario_route_plans, snario_route_plan_count, RoutePlan),
    SNARIO_TABLE(snario_groups, snario_group_count, MissionGroup),
    SNARIO_TABLE(snario_actions, snario_action_count, MissionAction),
    SNARIO_TABLE(snario_map_entries, snario_map_entry_count, MapEntry),
};
const Table tables_after_header[] = {
    SNARIO_TABLE(snario_conditions, snario_condition_count, uint16_t),
    SNARIO_TABLE(snario_index_list, snario_index_count, uint16_t),
    SNARIO_TABLE(snario_waypoints, snario_waypoint_count, uint16_t),
    SNARIO_TABLE(snario_route_targets, snario_route_target_count, uint16_t),
};
const Table tables_after_outcomes[] = {
    SNARIO_TABLE(snario_routes, snario_route_count, Route),
    SNARIO_TABLE(snario_briefing, snario_briefing_count, TextEntry),
    SNARIO_TABLE(snario_debrief_display, snario_debrief_display_count, TextEntry),
    SNARIO_TABLE(snario_debrief_results, snario_debrief_result_count, TextEntry),
    SNARIO_TABLE(snario_enemy_targets, snario_enemy_target_count, uint16_t),
    SNARIO_TABLE(snario_friendly_targets, snario_friendly_target_count, uint16_t),
};
#undef SNARIO_TABLE

// Clears pointer and count along with the memory, so freeing twice, or before anything was loaded,
// does no harm.
void free_tables(const Table* t, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (*t[i].block) sys_free(*t[i].block);
        *t[i].block = nullptr;
        *t[i].count = 0;
    }
}

void read_tables(const Table* t, size_t n) {
    for (size_t i = 0; i < n; ++i) snario_read_array(t[i].count, t[i].block, t[i].size);
}

}  // namespace

// A missing file ends the program here, while a stream that cannot be opened returns 0 and leaves
// the decision to the caller.
int16_t snario_open(const char* name) {
    file = my_fopen(name, "rb");
    if (!file) fail(SNARIO_NO_FILE, name);
    stream = cs_open(0, file, "r", uint32_t(vol_filelength(file)));
    return stream >= 0;
}

void snario_read_bytes(void* dest, uint16_t n) {
    // A length of zero skips the read, as happens for an empty table; anything shorter than asked
    // for ends the program.
    if (n && cs_read(stream, dest, n) != int32_t(n)) fail(SNARIO_SHORT_BLOCK);
}

uint16_t snario_read_word() {
    uint8_t b[2];
    if (cs_read(stream, b, 2) != 2) fail(SNARIO_SHORT_COUNT);
    // Low byte first: the bytes 0x34, 0x12 give 0x1234.
    return uint16_t(b[0] | (b[1] << 8));
}

void snario_read_array(int16_t* count, void** block, uint16_t record_size) {
    const int16_t n = int16_t(snario_read_word());
    // Sizes in 32 bits: a negative count or a block past 64 KB is refused.
    const int32_t bytes = int32_t(n) * record_size;
    // The largest product, 32767 * 65535, still fits in 32 bits, so the test cannot be fooled by
    // overflow. 3000 records of 30 bytes make 90000 and are refused.
    if (n < 0 || bytes > 65535) fail(SNARIO_NO_TABLE);
    // An empty table still gets one byte, so its pointer is not null and a null result can only
    // mean that memory ran out.
    void* b = sys_calloc(1, uint16_t(bytes ? bytes : 1));
    if (!b) fail(SNARIO_NO_TABLE);
    *block = b;
    *count = n;
    snario_read_bytes(b, uint16_t(bytes));
}

// The stream reads from the file, so it is closed first. Either may be absent, and both are reset
// for the next snario_open.
void snario_close() {
    if (stream >= 0) cs_close(stream);
    stream = -1;
    if (file) vol_fclose(file);
    file = nullptr;
}

// Returns the mission data to its empty state. snario_load calls it before reading, so that the
// blocks of the previous mission are not leaked when the pointers are overwritten.
void snario_free() {
    free_tables(tables_before_header, std::size(tables_before_header));
    free_tables(tables_after_header, std::size(tables_after_header));
    free_tables(tables_after_outcomes, std::size(tables_after_outcomes));
    if (snario_pool) fm_free(snario_pool);
    snario_pool = nullptr;
    snario_pool_size = 0;
    std::memset(&snario_header, 0, sizeof snario_header);
    for (int16_t& t : snario_outcome_triggers) t = -1;
    if (unit_hulks) sys_free(unit_hulks);
    unit_hulks = nullptr;
}

// Reads everything after the magic word in one pass. Each step starts where the last one stopped,
// so none can be left out or moved.
void snario_read_tables() {
    // The pool: read near, kept far.
    int16_t pool_size = 0;
    void* near_pool = nullptr;
    // With a record size of 1 the count is the pool's length in bytes, at most 32767.
    snario_read_array(&pool_size, &near_pool, 1);
    snario_pool = static_cast<uint8_t*>(fm_alloc(uint32_t(pool_size ? pool_size : 1), 0, 0));
    if (!snario_pool) fail(SNARIO_NO_TABLE);
    std::memcpy(snario_pool, near_pool, size_t(pool_size));
    sys_free(near_pool);
    snario_pool_size = pool_size;
    read_tables(tables_before_header, std::size(tables_before_header));
    // The header has no count in front; exactly its size in memory is taken from the stream.
    snario_read_bytes(&snario_header, sizeof snario_header);
    read_tables(tables_after_header, std::size(tables_after_header));
    snario_read_bytes(snario_outcome_triggers, sizeof snario_outcome_triggers);
    read_tables(tables_after_outcomes, std::size(tables_after_outcomes));
    // What the file's units carry there is run-time state: no object, no target.
    for (int16_t i = 0; i < mission_object_count; ++i) {
        mission_objects[i].display_object = UNIT_NO_OBJECT;
        mission_objects[i].target = 0;
    }
}

// Copies a text out of the pool. An offset past the end gives an empty string, and a last text
// without a terminator stops at the pool's end.
char* snario_string(uint16_t offset) {
    uint16_t n = 0;
    for (uint32_t p = offset; p < uint32_t(snario_pool_size) && snario_pool[p]; ++p) {
        // Exactly SNARIO_TEXT_MAX characters fit, with the terminator in the extra byte; one more
        // ends the program.
        if (n >= SNARIO_TEXT_MAX) fail(SNARIO_LONG_TEXT);
        snario_string_buffer[n++] = char(snario_pool[p]);
    }
    snario_string_buffer[n] = 0;
    return snario_string_buffer;
}

// Looks for the first record with the mission's terrain and keeps a copy of it. Without the file,
// a match or memory unit_hulks stays null, as snario_free left it.
void snario_load_hulks() {
    FileHandle h = my_fopen(enh_campaign_path("hulkinf.dat"), "rb");
    if (!h) return;
    HulkTable record;
    while (vol_fread(&record, sizeof record, 1, h) == 1) {
        // Mission numbers outside 0 to 6 use the first terrain entry instead of reading past the
        // array.
        if (record.terrain != campaign_info.terrain[snario_mission < 0 || snario_mission > 6 ? 0 : snario_mission])
            continue;
        unit_hulks = static_cast<HulkTable*>(sys_malloc(sizeof record));
        if (unit_hulks) std::memcpy(unit_hulks, &record, sizeof record);
        break;
    }
    vol_fclose(h);
}

// Loads the mission, places the aircraft, shows the briefing and settles the stores. inp_briefing
// is 1 throughout and is cleared only at the end. The hooks are optional, and a null one is
// skipped.
void snario_load() {
    inp_briefing = 1;
    std::memset(&sim_out, 0, sizeof sim_out);
    snario_mission = snario_mission_override != -1 ? snario_mission_override : sim_in.mission;
    if (sim_in.unlimited_stores && wload_fill_stocks_hook) wload_fill_stocks_hook();
    snario_free();
    snario_clock = 0;
    snario_friendly_losses = 0;
    snario_goal_points = 0;
    const char* name = enh_campaign_path(color_file_name("s", snario_mission, "sss"));
    if (!snario_open(name)) fail(SNARIO_NO_STREAM);
    // The magic word is the first thing in the stream and must be consumed before
    // snario_read_tables, which begins with the pool.
    const uint16_t magic = snario_read_word();
    if (magic != SNARIO_MAGIC) fail(SNARIO_BAD_MAGIC, "");
    snario_read_tables();
    snario_close();
    if (control_prefs.campaign == 3) snario_load_hulks();
    // The unsigned comparison also catches a mission without any points, where even index 0 is
    // refused.
    if (snario_header.start_point >= uint16_t(snario_point_count)) fail(SNARIO_BAD_START);
    const MissionPoint& start = snario_points[snario_header.start_point];
    const LVec3 at{start.x, start.y, start.z};
    // The position is a local, so its address holds only while snario_load runs.
    if (ac_start_hook) ac_start_hook(&at, snario_header.start_heading);

    const bool briefing = !sim_in.skip_briefing;
    if (briefing) {
        // With one colour set this panel colour is changed to 4 for the briefing and set to 2 once
        // the text has been shown.
        if (main_one_colour_set) panel_colour_set[1 + 16] = 4;
        if (snario_header.scramble) util_show_picture(util_picture_scram, 3);
        else util_show_picture(util_picture_ebr, 0);
        snario_fade_in();
        snario_show_text(snario_briefing, snario_briefing_count, 0);
        if (main_one_colour_set) panel_colour_set[1 + 16] = 2;
        if (inp_mouse_center_hook) inp_mouse_center_hook();
        if (inp_panel_mode_hook) inp_panel_mode_hook();
    }
    // Without a briefing, or with unlimited stores, the arming screen is not opened and a preset
    // is applied directly: number 1 for unlimited stores, number 0 otherwise.
    if (!briefing || sim_in.unlimited_stores) {
        if (wload_preset_hook) wload_preset_hook(int16_t(snario_header.presets[sim_in.unlimited_stores ? 1 : 0]));
        if (sim_in.unlimited_stores && wload_close_hook) wload_close_hook();
    } else {
        if (wload_open_hook) wload_open_hook(int16_t(snario_header.presets[0]));
        if (wload_preset_hook) wload_preset_hook(int16_t(snario_header.presets[0]));
        // In a scramble the player gets no time to choose: the screen is opened and closed again
        // with preset 0.
        if (!snario_header.scramble && wload_frame_hook) {
            // Runs until the frame hook returns 0. Input is set to zero on each pass, so a missing
            // poll hook means no key and no buttons.
            for (;;) {
                int16_t key = 0, flags = 0, x = 0, y = 0;
                if (inp_poll_hook) inp_poll_hook(&key, &flags, &x, &y);
                if (inp_panel_poll_hook) inp_panel_poll_hook(flags, key);
                if (!wload_frame_hook(x, y, flags, key)) break;
            }
        }
        if (wload_close_hook) wload_close_hook();
    }
    if (inp_set_pointer_hook) inp_set_pointer_hook(0);
    // The briefing text is finished with and freed early; clearing the pointer keeps the next
    // snario_free from freeing it again.
    if (snario_briefing) sys_free(snario_briefing);
    snario_briefing = nullptr;
    snario_briefing_count = 0;
    // The product is widened to 32 bits, and the entries must take strictly less than
    // SNARIO_TEXT_BYTES.
    if (int32_t(snario_map_entry_count) * SNARIO_MAP_ENTRY_BYTES >= SNARIO_TEXT_BYTES) fail(SNARIO_MAP_FULL);
    inp_briefing = 0;
}
