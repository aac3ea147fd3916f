// The mission file's reader, the rules, the texts and the score, on
// missions written by the mission builder.
#include "v32sim/game/snario.h"

#include "game_fixture.h"
#include "tools/v32sim/mission_builder.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/score.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using tools::Bytes;
using tools::MissionDesc;

// failure() strips this prefix from the screen text, so it must match the screen letter for
// letter, misspelling included. Otherwise the whole screen comes back and the comparisons with
// "SNARIO:..." fail.
const char* const kErrorHead =
    "A system error has occured.  Please write down the\n"
    "following data and contact Sovrel Customer Support:\n";

// A call of the message queue, with the text copied because its memory may be reused or freed
// later. The copy ends at the first NUL, so a message of two lines shows its first line here and
// lines as 2.
struct Queued {
    std::string text;
    int16_t lines, priority, kind;
};
std::vector<Queued> queued;
// reset() installs this as msg_queue_hook. It keeps the calls in order, so tests can check both
// what was queued and that nothing was queued twice.
int16_t queue(const char* text, int16_t lines, int16_t priority, int16_t kind) {
    queued.push_back({text, lines, priority, kind});
    return 1;
}
// The hooks set in reset() capture nothing, so what they record has to live at file scope. reset()
// empties this list; started_at and started_heading keep their values until the next start of the
// aircraft.
std::vector<int16_t> presets;
LVec3 started_at;
int16_t started_heading;

class Snario : public v32test::GameFileTest {
protected:
    // The base fixture goes first, then the mission tables and the recorders are emptied. The
    // crash test also calls this between two missions, so it has to give the same clean start in
    // mid-test as before one.
    void reset() override {
        GameFileTest::reset();
        snario_free();
        mission_objects = nullptr;
        mission_object_count = 0;
        snario_mission_override = -1;
        campaign_info = CampaignInfo{};
        queued.clear();
        presets.clear();
        msg_queue_hook = queue;
        wload_preset_hook = [](int16_t p) { presets.push_back(p); };
        ac_start_hook = [](const LVec3* at, int16_t heading) {
            started_at = *at;
            started_heading = heading;
        };
        pyro_init();
    }
    // Clears the three hooks that reset() sets. A test that sets another one, such as
    // msg_expand_hook or wload_fill_stocks_hook, must set it back to null itself.
    void halt() override {
        snario_free();
        msg_queue_hook = nullptr;
        wload_preset_hook = nullptr;
        ac_start_hook = nullptr;
        GameFileTest::halt();
    }
    // The mission as s<n>.sss of campaign 1, loaded without a briefing.
    void load(const MissionDesc& m, int16_t mission = 0) {
        // Writes the file anew on each call, so a test can change its MissionDesc and load again
        // under the same mission number.
        put_mission(tools::mission_file(tools::mission_stream(m)), mission);
        load_file(mission);
    }
    void put_mission(const Bytes& file, int16_t mission = 0) {
        put("GAME/CMP1/s" + std::to_string(mission) + ".sss", file);
    }
    // Forces campaign 1 and no briefing, and leaves the level, play mode and stores as the test
    // set them. A test of another campaign has to call snario_load() directly.
    void load_file(int16_t mission = 0) {
        control_prefs.campaign = 1;
        sim_in.mission = mission;
        sim_in.skip_briefing = 1;
        snario_load();
    }
    // The system error a load (or anything) stops with.
    std::string failure(const std::function<void()>& f) {
        // Emptied first, so that a message from an earlier failure can't be taken for this one's.
        clear_screen();
        const int status = exit_status(f);
        if (status != 0) return "exit " + std::to_string(status);
        const std::string s = screen_text();
        // A text without the usual head is returned whole, so that a failed comparison shows what
        // was really on the screen.
        return s.rfind(kErrorHead, 0) == 0 ? s.substr(std::string(kErrorHead).size()) : s;
    }
    // A mission of n plain enemy tanks after the two special units.
    static MissionDesc units(int n) {
        // The two special units take indices 0 and 1, so the tanks start at index 2: units(4) has
        // tanks 2 to 5. The conditions, groups and actions below name units by these indices.
        MissionDesc m;
        m.units.push_back({0x07, 76});
        m.units.push_back({0x04, 31});
        for (int i = 0; i < n; ++i) m.units.push_back({0x10, 0, 0, 0x40, 1, 0, 0, 0, 1000 * i, 0, 0});
        m.points.push_back({});
        return m;
    }
};

// ---- The reader ----

TEST_F(Snario, TheSampleMissionLoadsEveryTable) {
    const MissionDesc m = tools::sample_mission();
    // Set before the load because it picks the preset: with 0 the header's first one is applied,
    // which is the single 0 expected in presets below.
    sim_in.unlimited_stores = 0;
    load(m);
    EXPECT_EQ(mission_object_count, int16_t(m.units.size()));
    EXPECT_EQ(snario_trigger_count, int16_t(m.triggers.size()));
    EXPECT_EQ(snario_goal_count, 3);
    EXPECT_EQ(snario_group_count, 3);
    EXPECT_EQ(snario_map_entry_count, 3);
    EXPECT_EQ(snario_route_count, 1);
    EXPECT_EQ(snario_waypoint_count, 2);
    EXPECT_EQ(snario_enemy_target_count, 3);
    EXPECT_EQ(snario_friendly_target_count, 7);
    EXPECT_EQ(snario_pool_size, int16_t(m.pool.size()));
    EXPECT_EQ(snario_outcome_triggers[3], -1);
    // The unary plus passes a copy of the value, since EXPECT_EQ takes references and would
    // otherwise bind one to the field inside the record. It also makes a byte-sized field print as
    // a number.
    EXPECT_EQ(+snario_header.presets[1], 1);
    // The fields land where the records say.
    const MissionObject& sam = mission_objects[5];
    EXPECT_EQ(sam.kind, 0x16);
    EXPECT_EQ(sam.mission_flags, UNIT_SITE_MISSILE);
    EXPECT_EQ(+sam.position.x, 26000);
    EXPECT_EQ(+mission_objects[7].position.z, 600);
    EXPECT_EQ(+mission_objects[2].target_list_pos, -1);
    // INT32_MIN is a coordinate that the nearness tests leave out of the comparison, so the reader
    // must hand it over unchanged.
    EXPECT_EQ(+snario_points[1].z, INT32_MIN);
    EXPECT_EQ(std::string(snario_string(snario_map_entries[1].text)), "ARMOURED COLUMN\\MOVING SOUTH");
    // Run-time fields start empty whatever the file held.
    for (int16_t i = 0; i < mission_object_count; ++i) {
        EXPECT_EQ(mission_objects[i].display_object, UNIT_NO_OBJECT);
        EXPECT_EQ(+mission_objects[i].target, 0);
    }
    // Skipping the briefing: the first preset alone, the briefing list gone.
    EXPECT_EQ(presets, std::vector<int16_t>{0});
    EXPECT_EQ(snario_briefing, nullptr);
    EXPECT_EQ(inp_briefing, 0);
}

TEST_F(Snario, TheAircraftStartsAtTheHeadersPointAndUnlimitedStoresTakeTheSecondPreset) {
    MissionDesc m = units(1);
    m.points = {{1, 2, 3}, {40000, -50000, 700}};
    // An index into the points, not a position: 1 picks the second point, whose three coordinates
    // must reach the start hook.
    m.header.start_point = 1;
    m.header.start_heading = 0x4000;
    // The two presets differ, so that the expected list {9} proves the second one replaces the
    // first instead of following it.
    m.header.presets[0] = 6;
    m.header.presets[1] = 9;
    int fills = 0;
    // The hook's lambda captures nothing and so can't reach the local counter; it goes through
    // this static pointer, which is set again on each run.
    static int* fills_now;
    fills_now = &fills;
    wload_fill_stocks_hook = [] { ++*fills_now; };
    sim_in.unlimited_stores = 1;
    load(m);
    // halt() doesn't clear this hook, and left in place it would write through a pointer to a
    // local that is gone.
    wload_fill_stocks_hook = nullptr;
    EXPECT_EQ(started_at.x, 40000);
    EXPECT_EQ(started_at.y, -50000);
    EXPECT_EQ(started_at.z, 700);
    EXPECT_EQ(started_heading, 0x4000);
    EXPECT_EQ(presets, std::vector<int16_t>{9});
    EXPECT_EQ(fills, 1);
}

// Each stop has its own number in the message, so the expected text shows which step of the reader
// gave up, not merely that one did.
TEST_F(Snario, AStreamCutShortOrWrongStopsWithItsLine) {
    const MissionDesc m = tools::sample_mission();
    const Bytes stream = tools::mission_stream(m);
    // The offset of the section's two-byte count. Cutting here leaves no count to read; cutting 3
    // bytes later leaves the count and one byte of the first record, so the stop comes from the
    // block read instead.
    const size_t s25 = tools::mission_section_offset(m, 25);
    struct Case {
        const char* label;
        Bytes file;
        const char* line;
    } cases[] = {
        {"inside section 25's records", tools::mission_file(tools::cut_short(stream, s25 + 3)), "SNARIO:335 ( )"},
        {"right before section 25's count", tools::mission_file(tools::cut_short(stream, s25)), "SNARIO:326 ( )"},
        {"in the header", tools::mission_file(tools::cut_short(stream, tools::mission_section_offset(m, 14) + 39)),
         "SNARIO:335 ( )"},
        {"bad magic", tools::mission_file(Bytes{0xFF, 0xFF, 0, 0}), "SNARIO:166 ()"},
        {"no stream", Bytes{9, 9, 9}, "SNARIO:159 ( )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put_mission(c.file);
        EXPECT_EQ(failure([this] { load_file(); }), std::string(c.line) + "\n");
    }
    // This test writes no s4.sss, so the open itself fails. That message carries the file's name
    // in the brackets.
    EXPECT_EQ(failure([this] { load_file(4); }), "SNARIO:355 (CMP1\\s4.sss)\n");
}

TEST_F(Snario, TableSizesAreCheckedIn32Bits) {
    const MissionDesc m = units(1);
    Bytes stream = tools::mission_stream(m);
    // The count of timers, which are 6 bytes each. 10,923 of them make 65,538 bytes, which would
    // wrap to 2 in 16 bits and pass for a tiny table; 10,922 make 65,532, which fits 16 bits but
    // not the free memory.
    const size_t timers = tools::mission_section_offset(m, 4);
    struct Case {
        const char* label;
        uint16_t count;
        const char* line;
    } cases[] = {
        {"a negative count", 0xFFFF, "SNARIO:347 ( )"},
        {"65,538 bytes of timers", 10923, "SNARIO:347 ( )"},
        {"65,532 bytes: no table that large is free", 10922, "SNARIO:347 ( )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes s = stream;
        // Only the count is changed, low byte first, and no records are added. The size must
        // therefore be refused before the records are read, or the stop would be the one for a
        // short block.
        s[timers] = uint8_t(c.count);
        s[timers + 1] = uint8_t(c.count >> 8);
        put_mission(tools::mission_file(s));
        EXPECT_EQ(failure([this] { load_file(); }), std::string(c.line) + "\n");
    }
}

TEST_F(Snario, CountZeroReadsNothingAndTheMapTakes44Entries) {
    MissionDesc m = units(1);
    load(m);
    // A table of no records still has a pointer that isn't null, so the count is what tells
    // whether there is anything in it.
    EXPECT_NE(snario_routes, nullptr);
    EXPECT_EQ(snario_route_count, 0);
    EXPECT_EQ(snario_goal_count, 0);
    for (int i = 0; i < 44; ++i) m.map_entries.push_back({});
    load(m);
    EXPECT_EQ(snario_map_entry_count, 44);
    // The 45th entry is one more than the map holds, and the load stops rather than dropping it.
    m.map_entries.push_back({});
    EXPECT_EQ(failure([&] { load(m); }), "SNARIO:297 ( )\n");
}

TEST_F(Snario, PoolTextsAreBoundedByTheBufferAndThePool) {
    MissionDesc m = units(1);
    // With its NUL this text takes 300 bytes and just fits the buffer of snario_string(). The next
    // one needs 301 and must stop the program when it is fetched, not when the mission is loaded.
    const uint16_t ok = m.text(std::string(299, 'a'));
    const uint16_t long_text = m.text(std::string(300, 'b'));
    m.pool.push_back('c');  // no NUL at the very end
    load(m);
    EXPECT_EQ(std::string(snario_string(ok)).size(), 299u);
    // The offset of the pool's last byte. There is no NUL after it, so the copy has to end at the
    // pool's size. An offset beyond the pool gives an empty text.
    EXPECT_EQ(std::string(snario_string(uint16_t(snario_pool_size - 1))), "c");
    EXPECT_EQ(std::string(snario_string(60000)), "");
    EXPECT_EQ(failure([&] { snario_string(long_text); }), "SNARIO:437 ( )\n");
}

TEST_F(Snario, TheWreckTableOnlyInCampaignThree) {
    MissionDesc m = units(1);
    const Bytes file = tools::mission_file(tools::mission_stream(m));
    const Bytes hulks = tools::hulk_file({{2, {{10, 11}}}, {5, {{40, 77}, {41, 78}}}});
    const Bytes info = tools::campaign_info_file({0, 0, 5, 0, 0, 0, 0}, {1, 2, 3}, {4, 5, 6});
    // Both campaigns get the same files, so that only the campaign's number can explain why one
    // has a wreck table and the other has none.
    for (int c : {1, 3}) {
        const std::string dir = "GAME/CMP" + std::to_string(c) + "/";
        put(dir + "s2.sss", file);
        put(dir + "hulkinf.dat", hulks);
        put(dir + "cmpinf.dat", info);
    }
    control_prefs.campaign = 3;
    // Must come before the load: the table is picked by campaign_info.terrain[mission]. Mission 2
    // has terrain 5, which selects the second record of the file, the one with two pairs.
    campaign_load_info();
    EXPECT_EQ(campaign_info.terrain[2], 5);
    EXPECT_EQ(+campaign_info.sky_colour[2], 6);
    sim_in.mission = 2;
    sim_in.skip_briefing = 1;
    snario_load();
    ASSERT_NE(unit_hulks, nullptr);
    EXPECT_EQ(+unit_hulks->terrain, 5);
    EXPECT_EQ(+unit_hulks->pairs[1][1], 78);
    // campaign_info still holds terrain 5 at this point, so the missing table is due to the
    // campaign alone. The load also has to drop the table left by campaign 3.
    control_prefs.campaign = 1;
    snario_load();
    EXPECT_EQ(unit_hulks, nullptr);
    // No record of the terrain: no table.
    control_prefs.campaign = 3;
    campaign_info.terrain[2] = 9;
    snario_load();
    EXPECT_EQ(unit_hulks, nullptr);
}

// ---- The rules ----

TEST_F(Snario, AndSkipsTheRestSoALatchedTriggerStaysUndecided) {
    MissionDesc m = units(2);
    // The second argument is the latch: 1 loads as LATCH_ONCE, which fixes the trigger's result at
    // its first evaluation.
    const uint16_t once = m.trigger("destroyed 3", 1);
    const uint16_t both = m.trigger("and(destroyed 2, trigger " + std::to_string(once) + ")");
    load(m);
    // Unit 2 is intact, so the "and" is settled by its first operand and the second is passed over
    // without being evaluated. That matters because evaluating it would fix its latch.
    EXPECT_EQ(snario_trigger(both), 0);
    EXPECT_EQ(snario_triggers[once].latch, LATCH_ONCE) << "never evaluated";
    // Decided false at its first evaluation, false ever after.
    EXPECT_EQ(snario_trigger(once), 0);
    EXPECT_EQ(snario_triggers[once].latch, LATCH_FALSE);
    // Now both conditions would hold if evaluated afresh. The latch keeps the first trigger at
    // false, and the "and" that names it stays false too.
    mission_objects[3].status |= UNIT_DESTROYED;
    mission_objects[2].status |= UNIT_DESTROYED;
    EXPECT_EQ(snario_trigger(once), 0);
    EXPECT_EQ(snario_trigger(both), 0);
}

TEST_F(Snario, ConditionsOverTheMissionsState) {
    MissionDesc m = units(4);
    m.groups = {{2, m.list({2, 3})}};
    m.timers = {{500, 0}};
    struct Case {
        std::string expression;
        int want;
    };
    // The wants fit the state set after the load: play mode 2, level 1, campaign flag 4, one
    // friendly loss and unit 2 destroyed. "word 32768" is 8000h, an operator word with no
    // operands, and counts as true.
    const std::vector<Case> cases = {
        {"mode2", 1},  {"mode1", 0},  {"level1", 1}, {"level0", 0}, {"level2", 0},
        {"destroyed 2", 1}, {"destroyed 3", 0}, {"group_destroyed 0", 0},
        {"timer 0", 0}, {"or(destroyed 3, destroyed 2)", 1}, {"not(destroyed 2)", 0},
        {"flag 4", 1}, {"flag 5", 0}, {"flag 24", 0}, {"flag 25", 0}, {"flag 63", 0},
        {"one_loss", 1}, {"losses", 0}, {"word 32768", 1},
    };
    std::vector<uint16_t> triggers;
    for (const Case& c : cases) {
        std::string error;
        // The number is taken before the push, when the size is still the index the new trigger
        // will get. The triggers are built by hand here so that a parse error can be reported with
        // its expression.
        triggers.push_back(uint16_t(m.triggers.size()));
        m.triggers.push_back({m.condition(c.expression, &error)});
        ASSERT_TRUE(error.empty()) << c.expression << ": " << error;
    }
    load(m);
    sim_in.play_mode = 2;
    sim_in.level = 1;
    sim_in.campaign_flags[4] = 1;
    snario_friendly_losses = 1;
    mission_objects[2].status |= UNIT_DESTROYED;
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(snario_trigger(triggers[i]), cases[i].want) << cases[i].expression;
    // The timer: started, then at its expiry by the mission clock.
    snario_timers[0].started = 1;
    snario_clock = 499;
    EXPECT_EQ(snario_trigger(triggers[8]), 0);
    snario_clock = 500;
    EXPECT_EQ(snario_trigger(triggers[8]), 1);
    // The group is units 2 and 3. With only unit 2 destroyed it read false, so all its members
    // must be gone.
    mission_objects[3].status |= UNIT_DESTROYED;
    EXPECT_EQ(snario_trigger(triggers[7]), 1);
}

TEST_F(Snario, NearnessIsABoxTestThatADestroyedUnitFails) {
    MissionDesc m = units(3);
    // Units 2 and 3 are 999 apart on x and on y, about 1,413 in a straight line. They count as
    // near at 1,000, so each axis is compared by itself; at 999 they don't, so the difference must
    // be below the range.
    m.units[2].x = 0, m.units[2].y = 0, m.units[2].z = 0;
    m.units[3].x = 999, m.units[3].y = -999, m.units[3].z = 0;
    m.units[4].x = 5000, m.units[4].y = 100, m.units[4].z = 300;
    // The second point has no x. Unit 4 at (5000, 100, 300) differs from it by 20 on y and 20 on
    // z, so it is near at 100 and at 50 although its x is far off.
    m.points = {{0, 0, 0}, {INT32_MIN, 120, 280}};
    // Two groups are near if one pair of members is: units 2 and 3 at 1,000. Unit 4 is exactly
    // 5,000 from unit 2 on x, so "near_group_unit 0 4" fails at 5,000 and holds at 5,001.
    m.groups = {{1, m.list({2})}, {2, m.list({3, 4})}};
    struct Case {
        std::string expression;
        int want;
    };
    const std::vector<Case> cases = {
        {"near_units 2 3 1000", 1},       {"near_units 2 3 999", 0},
        {"near_point_unit 1 4 100", 1},   {"near_point_unit 1 2 100", 0},
        {"near_point_unit 0 2 1", 1},     {"near_group_point 1 1 50", 1},
        {"near_group_unit 0 4 5000", 0},  {"near_group_unit 0 4 5001", 1},
        {"near_groups 0 1 1000", 1},      {"near_groups 1 0 900", 0},
    };
    // These are the mission's first triggers, so trigger i belongs to case i and the loop below
    // can use the index as the number.
    for (const Case& c : cases) m.trigger(c.expression);
    const uint16_t after_kill = m.trigger("near_units 2 3 1000");
    load(m);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(snario_trigger(uint16_t(i)), cases[i].want) << cases[i].expression;
    mission_objects[3].status |= UNIT_DESTROYED;
    EXPECT_EQ(snario_trigger(after_kill), 0);
    // The first flag in the order 0800h, 2000h, 0100h, 0400h decides.
    snario_conditions[0] = 0x2807;  // point and unit, not two units
    uint16_t at = 0;
    snario_conditions[1] = 1, snario_conditions[2] = 4, snario_conditions[3] = 100;
    EXPECT_EQ(snario_eval_condition(&at), 1);
    // The position is moved past the test word and its three operands, to where the next condition
    // word would start.
    EXPECT_EQ(at, 4);
}

// A message is queued where it lies in the pool, all its lines with it,
// and no more lines than the pool holds.
TEST_F(Snario, MessagesQueuedFromThePool) {
    // Keeps the pointer itself, not a copy as Queued does, because this test checks the address
    // that the hook is given.
    struct Seen {
        const char* text;
        int16_t lines;
    };
    static std::vector<Seen> seen;
    seen.clear();
    MissionDesc m = units(4);
    const uint16_t go = m.trigger("destroyed 3");
    const uint16_t two = m.message("FIRST\nSECOND");
    const uint16_t cut = m.message("ONLY\nLAST");
    // Claims five lines for a text of two that lies at the end of the pool. The count passed on
    // must be cut to 2, or a reader stepping from line to line would run past the pool.
    m.messages[cut].lines = 5;
    m.events = {{2, go, m.list({uint16_t(0x8000 | two), uint16_t(0x8000 | cut)})}};
    load(m);
    msg_queue_hook = [](const char* text, int16_t lines, int16_t, int16_t) -> int16_t {
        seen.push_back({text, lines});
        return 1;
    };
    mission_objects[3].status |= UNIT_DESTROYED;
    snario_run_events();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, reinterpret_cast<const char*>(snario_pool) + m.messages[two].text);
    // "FIRST" and its NUL take 6 bytes, so the second line starts right there: lines are separated
    // by NULs in the pool and found by stepping over them.
    EXPECT_STREQ(seen[0].text + 6, "SECOND");
    EXPECT_EQ(seen[0].lines, 2);
    // Uses the shared text buffer once more before the check, so that the queued text is looked at
    // after that buffer has been written again.
    snario_string(0);
    EXPECT_STREQ(seen[0].text, "FIRST") << "not the shared copy";
    EXPECT_EQ(seen[1].lines, 2) << "the pool ends after two lines";
}

TEST_F(Snario, EventsRunTheirCountOfActionsOnce) {
    MissionDesc m = units(4);
    m.units[4].status = 0x20;
    m.timers = {{300, 0}};
    m.map_entries = {{}, {}};
    // The third argument of 0 leaves the trigger disabled, so that the second event's first code
    // has something to enable.
    const uint16_t off = m.trigger("destroyed 2", 0, 0);
    const uint16_t go = m.trigger("destroyed 3");
    const uint16_t hello = m.message("HELLO\nTWO", 1);
    // A type, a target kind and a target. Kind 0 is a unit and 6 a map entry; type 0 destroys. The
    // last one has kind 200, which matches nothing, so unit 5 ends with UNIT_HOLD alone.
    m.actions = {{1, 0, 5}, {1, 6, 1}, {0, 0, 2}, {3, 200, 5}};
    // The high bits of a code choose what it does: none activates a unit, 8000h queues a message,
    // C000h starts a timer, E000h shows a map entry, F000h enables a trigger and F800h runs an
    // action. The low bits are the index.
    m.events = {{3, go, m.list({4, uint16_t(0x8000 | hello), uint16_t(0xC000), uint16_t(0xE001)})},
                {5, go, m.list({uint16_t(0xF000 | off), 0xF800, 0xF801, 0xF802, 0xF803})}};
    load(m);
    snario_run_events();
    EXPECT_TRUE(queued.empty()) << "not yet";
    mission_objects[3].status |= UNIT_DESTROYED;
    // Set before the events run, because starting a timer adds the clock to its delay: 1,000 + 300
    // gives the expiry of 1,300.
    snario_clock = 1000;
    snario_run_events();
    EXPECT_EQ(mission_objects[4].status, 0x60) << "activated";
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, "HELLO");
    EXPECT_EQ(queued[0].lines, 2);
    EXPECT_EQ(queued[0].priority, 1);
    EXPECT_EQ(queued[0].kind, 1);
    EXPECT_EQ(snario_timers[0].started, 1);
    EXPECT_EQ(+snario_timers[0].expiry, 1300);
    EXPECT_EQ(snario_map_entries[1].shown, 0) << "the fourth code is past the count";
    EXPECT_EQ(snario_triggers[off].enabled, 1);
    EXPECT_EQ(mission_objects[5].mission_flags, UNIT_HOLD);
    EXPECT_EQ(snario_map_entries[1].hidden, 1);
    EXPECT_TRUE(mission_objects[2].status & UNIT_DESTROYED);
    EXPECT_EQ(snario_actions[2].target_kind, 255) << "a destroy acts once";
    // A count of 0 marks an event as done. Its trigger still holds on the next run, so this is
    // what keeps the messages and actions from being repeated.
    EXPECT_EQ(snario_events[0].action_count, 0);
    EXPECT_EQ(snario_events[1].action_count, 0);
    // Nothing runs twice; activating a destroyed unit does not revive it.
    mission_objects[4].status = UNIT_DESTROYED;
    snario_run_events();
    EXPECT_EQ(queued.size(), 1u);
    EXPECT_EQ(mission_objects[4].status, UNIT_DESTROYED);
}

TEST_F(Snario, UnitActionsByType) {
    MissionDesc m = units(1);
    m.actions = {{1, 0, 2}, {3, 0, 2}, {2, 0, 2}, {4, 0, 2}, {9, 0, 2}};
    load(m);
    // All five actions work on the same unit, so the flags build up: type 1 sets the hold, 3 adds
    // not-target, 2 takes the hold away, 4 takes not-target away, and the unknown type 9 changes
    // nothing.
    const uint8_t after[] = {UNIT_HOLD, UNIT_HOLD | UNIT_NOT_TARGET, UNIT_NOT_TARGET, 0, 0};
    for (int i = 0; i < 5; ++i) {
        snario_object_action(&snario_actions[i]);
        EXPECT_EQ(mission_objects[2].mission_flags, after[i]) << i;
    }
}

TEST_F(Snario, FaultsOfTheRuleWords) {
    struct Case {
        const char* label;
        std::vector<uint16_t> words;
        const char* line;
    } cases[] = {
        {"operator 3", {0x8103, 0x0000}, "SNARIO:1106 ( )"},
        {"test 11", {0x000B}, "SNARIO:1176 ( )"},
        {"test 11 skipped", {0x8200, 0x4001, 0x000B}, "SNARIO:869 ( )"},
        {"a skip running off the words", {0x8200, 0x4001, 0x8300}, "SNARIO:869 ( )"},
        {"an evaluation running off the words", {0x0002}, "SNARIO:1509 ( )"},
        {"a unit past the table", {0x0002, 40}, "SNARIO:1503 ( )"},
        {"a group past the table", {0x2002, 0}, "SNARIO:1504 ( )"},
        {"a timer past the table", {0x0003, 2}, "SNARIO:1502 ( )"},
        {"a trigger past the table", {0x4000 | 99}, "SNARIO:1501 ( )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MissionDesc m = units(1);
        // Trigger 1 "mode1" (false), then trigger 0 the words, last.
        m.conditions = {0x0001};
        // The words under test go last, so that a missing operand is really past the end of the
        // table and can't be filled by a following word.
        m.conditions.insert(m.conditions.end(), c.words.begin(), c.words.end());
        m.triggers.push_back({1, 0, 1});
        m.triggers.push_back({0, 0, 1});
        load(m);
        EXPECT_EQ(failure([] { snario_trigger(0); }), std::string(c.line) + "\n");
    }
    MissionDesc m = units(1);
    m.events = {{1, 0, m.list({0x9000})}};
    m.trigger("mode2");
    load(m);
    // The event's trigger must hold, or its code 9000h would not be looked at and nothing would
    // stop.
    sim_in.play_mode = 2;
    EXPECT_EQ(failure([] { snario_run_events(); }), "SNARIO:1409 ( )\n");
}

TEST_F(Snario, ATriggerInItsOwnConditionCountsAsFalse) {
    MissionDesc m = units(1);
    // While trigger 0 is being evaluated, its own mention reads as false, so mode2 alone decides:
    // 1 in mode 2 and 0 in mode 0. Without that rule the evaluation would not end.
    m.trigger("or(trigger 0, mode2)");
    // The same rule through a second trigger: 1 asks 2, 2 asks 1 again, which reads false, and so
    // the "and" gives 0 although mode2 holds.
    m.trigger("and(trigger 2, mode2)");
    m.trigger("trigger 1");
    load(m);
    sim_in.play_mode = 2;
    EXPECT_EQ(snario_trigger(0), 1);
    EXPECT_EQ(snario_trigger(1), 0);
    sim_in.play_mode = 0;
    EXPECT_EQ(snario_trigger(0), 0);
}

TEST_F(Snario, GoalsDecideAndCountTheirPointsOnlyWhileTheirTriggerHolds) {
    MissionDesc m = units(4);
    const uint16_t a = m.trigger("destroyed 2"), b = m.trigger("destroyed 3"), c = m.trigger("destroyed 4");
    const uint16_t d = m.trigger("destroyed 5");
    const uint16_t won = m.message("WON"), lost = m.message("LOST"), won2 = m.message("WON 2"),
                   lost2 = m.message("LOST 2");
    // Success trigger, failure trigger, the two messages and the points. Units 2 and 3 decide the
    // first goal, 4 and 5 the second.
    m.goals = {{a, b, won, lost, 700}, {c, d, won2, lost2, 300}};
    load(m);
    // Starts at -1 so that the 0 checked next must have been written by the call.
    int16_t points = -1;
    EXPECT_EQ(snario_check_goals(&points), 0);
    EXPECT_EQ(points, 0);
    // Both of the first goal's triggers: succeeded.
    mission_objects[2].status |= UNIT_DESTROYED;
    mission_objects[3].status |= UNIT_DESTROYED;
    // Success is looked at before failure, so 700 points count though both triggers hold. The
    // result is still 0 because the second goal is undecided.
    EXPECT_EQ(snario_check_goals(&points), 0);
    EXPECT_EQ(points, 700);
    EXPECT_EQ(snario_goals[0].state, GOAL_SUCCEEDED);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, "WON");
    // The points may be left out by passing null. This call also finds the goal already succeeded
    // and must not queue its message again.
    EXPECT_EQ(snario_check_goals(nullptr), 0);
    EXPECT_EQ(queued.size(), 1u) << "announced once";
    // The success trigger no longer holds: no points, and the failure
    // trigger (still holding) fails it.
    mission_objects[2].status = 0;
    EXPECT_EQ(snario_check_goals(&points), 0);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(snario_goals[0].state, GOAL_FAILED);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].text, "LOST");
    mission_objects[4].status |= UNIT_DESTROYED;
    // The result 1 means that every goal is decided, not that all were won: the first is failed
    // and the second succeeded, so only its 300 points count.
    EXPECT_EQ(snario_check_goals(&points), 1);
    EXPECT_EQ(points, 300);
    // No goals: decided.
    load(units(1));
    EXPECT_EQ(snario_check_goals(&points), 1);
    EXPECT_EQ(points, 0);
}

// ---- Texts and the score ----

TEST_F(Snario, TheVariantIsTheWholeStepsBelowTheScore) {
    // The cases fit a step of 5,000 divided by the type. Type 50 has steps of 100: a score of 100
    // gives 0, 101 gives 1 and 250 gives 2, since a score equal to a step's end is not yet above
    // it. Types from 128 up and negative scores give 0.
    struct Case {
        uint8_t type;
        int16_t score, k;
    } cases[] = {{50, 250, 2}, {50, 0, 0}, {50, 100, 0}, {50, 101, 1}, {50, 200, 1}, {1, 5000, 0},
                 {1, 5001, 1}, {2, 32767, 13}, {127, -5, 0}, {128, 9999, 0}, {254, 9999, 0}};
    for (const Case& c : cases) EXPECT_EQ(snario_variant(c.type, c.score), c.k) << int(c.type) << " " << c.score;
}

TEST_F(Snario, TextListsSwitchedByTriggersAndSplitIntoFiveLines) {
    MissionDesc m = units(2);
    const uint16_t yes = m.trigger("destroyed 2"), no = m.trigger("destroyed 3");
    // An entry of type 0 is a switch: its first number is a trigger, and the entries after it are
    // shown or hidden until the next switch. The score of 250 makes a type 50 entry take its third
    // text, "TWO".
    m.briefing = {{m.text("FIRST\\SECOND"), 1},
                  {no, 0},
                  {m.text("HIDDEN"), 1},
                  {7, 255},
                  {yes, 0},
                  {m.texts({"ZERO", "ONE", "TWO"}), 50},
                  {m.text("A\\B\\C\\D\\E\\F\\G"), 1},
                  {m.texts({"ONLY"}), 50}};
    // The same list goes into the debriefing because load() skips the briefing, and the briefing's
    // own list is gone after that.
    m.debrief_results = m.briefing;
    load(m);
    mission_objects[2].status |= UNIT_DESTROYED;
    snario_text_begin(snario_debrief_results, snario_debrief_result_count, 250);
    std::vector<std::vector<std::string>> shown;
    // The lines are copied on each pass, since snario_text_line is filled again for the next text.
    // The fifth line keeps what is left over, backslashes included: "E\F\G".
    while (snario_text_next()) {
        shown.emplace_back();
        for (int i = 0; i < snario_text_line_count; ++i) shown.back().push_back(snario_text_line[i]);
    }
    const std::vector<std::vector<std::string>> want = {
        {"FIRST", "SECOND"}, {"TWO"}, {"A", "B", "C", "D", "E\\F\\G"}, {""}};
    EXPECT_EQ(shown, want) << "the last: a skip past the pool's texts";
}

TEST_F(Snario, TheScoreFormula) {
    // The deductions come first: 500 for one loss, 1,500 for several, 1,000 for a crash. From
    // 2,500 points on, the rest is multiplied by 19 * destroyed / total + 1, so 30 of 60 gives 9 +
    // 1 = 10. The result is held between 0 and 99,990, and a total of 0 multiplies nothing.
    struct Case {
        int32_t points, destroyed, total;
        int16_t one, several, crash;
        int32_t score;
    } cases[] = {
        {4000, 60, 60, 0, 0, 0, 80000}, {6000, 60, 60, 0, 0, 0, 99990}, {2499, 60, 60, 0, 0, 0, 2499},
        {2500, 30, 60, 0, 0, 0, 25000}, {3000, 0, 60, 0, 0, 0, 3000},   {3000, 60, 60, 1, 0, 0, 50000},
        {4000, 60, 60, 0, 1, 0, 50000}, {3600, 60, 60, 0, 0, 1, 52000}, {3000, 60, 60, 0, 0, 1, 2000}, {800, 0, 0, 1, 0, 0, 300},
        {400, 0, 0, 1, 0, 0, 0},        {-7000, 0, 0, 0, 0, 0, 0},      {3000, 0, 0, 0, 0, 0, 3000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(score_mission(c.points, c.destroyed, c.total, c.one, c.several, c.crash), c.score)
            << c.points << " " << c.destroyed << "/" << c.total;
}

TEST_F(Snario, KillsLossesAndTheMissionScore) {
    MissionDesc m = units(0);
    // Enemy kinds 7, 10, 11, a friendly tank, an enemy tank.
    m.units.push_back({0x17, 57});
    m.units.push_back({0x1A, 11});
    m.units.push_back({0x1B, 11});
    m.units.push_back({0x00, 27});
    m.units.push_back({0x10, 0});
    load(m);
    EXPECT_EQ(snario_enemy_value(&mission_objects[2]), 6);
    EXPECT_EQ(snario_enemy_value(&mission_objects[3]), 4);
    EXPECT_EQ(snario_enemy_value(&mission_objects[4]), 0);
    EXPECT_EQ(snario_enemy_value(&mission_objects[5]), 0);
    snario_count_kill(&mission_objects[2]);
    // Counting the same unit a second time must change nothing; its category stays at 1.
    snario_count_kill(&mission_objects[2]);
    snario_count_kill(&mission_objects[6]);
    // A friendly unit raises the losses instead of the kills, and that loss costs 500 points in
    // each score below.
    snario_count_kill(&mission_objects[5]);
    EXPECT_EQ(sim_out.kills[4], 1) << "the bridge's category";
    EXPECT_EQ(sim_out.kills[0], 1);
    EXPECT_EQ(snario_friendly_losses, 1);
    // The kills made above are worth 8 of the 12 on the map: 6 for unit 2 and 2 for the enemy
    // tank. In whole numbers 19 * 8 / 12 is 12, and adding 1 gives the factor 13. Level 1 takes
    // off another 500, level 0 another 1,000.
    struct Case {
        int16_t level, points;
        int32_t score;
    } cases[] = {
        {2, 3000, 3000 - 500},            // 2,500: times 19 * 8 / 12 + 1 = 13
        {1, 3000, 2000},                  // less 500 and the loss: 2,000, not multiplied
        {0, 600, 0},                      // 1,000 off, not below 0
        {0, -600, 0},
    };
    for (const Case& c : cases) {
        sim_in.level = c.level;
        snario_goal_points = c.points;
        snario_score();
        // snario_score() is called for one case after another with the kills and losses unchanged,
        // so it must work the score out afresh. For level 2 the wanted value is the multiplied
        // one, 32,500.
        EXPECT_EQ(sim_out.score, c.level == 2 ? 2500 * 13 : c.score) << c.level << " " << c.points;
    }
}

TEST_F(Snario, AfterACrashTheDebriefingWritesLinesAndScoreWithoutPictures) {
    MissionDesc m = units(2);
    const uint16_t yes = m.trigger("destroyed 2"), no = m.trigger("destroyed 3");
    const uint16_t won = m.message("WON"), lost = m.message("LOST");
    m.goals = {{yes, no, won, lost, 2000}};
    // Four triggers for the mission's four campaign flags, with -1 for none. Mission 3 writes
    // flags 12 to 15, from 4 * 3 on, as 1, 0, 0, 1.
    m.outcomes = {int16_t(yes), int16_t(no), -1, int16_t(yes)};
    // Type 2 has steps of 2,500, so 2,000 points take the first text. The switch on the trigger
    // that doesn't hold hides the last entry.
    m.debrief_results = {{m.texts({"FAILED\\%c", "DONE\\%c"}), 2}, {no, 0}, {m.text("NOT SHOWN"), 1}};
    m.debrief_display = {{m.text("NEVER"), 1}};
    msg_expand_hook = [](char* dest, const char* text) {
        std::string s = text;
        const size_t at = s.find("%c");
        if (at != std::string::npos) s.replace(at, 2, "ACE");
        std::strcpy(dest, s.c_str());
        return dest;
    };
    // Mission 6 would write from flag 24 on, which here holds 7. The debriefing must leave that
    // flag and the 24 before it as they were.
    for (int16_t mission : {int16_t(3), int16_t(6)}) {
        SCOPED_TRACE(mission);
        // Clears the kills, the queue and the flags left by the first pass; the count of one
        // queued message at the end depends on it.
        reset();
        load(m, mission);
        sim_in.campaign_flags[24] = 7;
        sim_in.level = 2;
        sim_out.result = 2;
        // This also marks the unit as destroyed, which makes the goal's success trigger and two of
        // the outcomes hold.
        snario_count_kill(&mission_objects[2]);
        put("GAME/CONTROL.PRF", Bytes(7, 0));
        snario_debrief();
        const Bytes out = host("GAME/SIM.OUT");
        ASSERT_GE(out.size(), 50u);
        // The texts start at byte 50 and are separated by NULs. The string is built from a range,
        // and the wanted one with its length of 11, because a plain C string would end after
        // "FAILED".
        const std::string text(out.begin() + 50, out.end());
        EXPECT_EQ(text, std::string("FAILED\0ACE\0", 11)) << "2,000 points: the first variant";
        EXPECT_EQ(out[22], 2);
        EXPECT_EQ(out[25 + 24], 7);
        // The file's first four bytes are the score, lowest byte first.
        const int32_t score = int32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        EXPECT_EQ(score, 1000) << "2,000 less the crash";
        if (mission == 3) {
            EXPECT_EQ(out[25 + 12], 1);
            EXPECT_EQ(out[25 + 13], 0);
            EXPECT_EQ(out[25 + 14], 0);
            EXPECT_EQ(out[25 + 15], 1);
        } else {
            for (int i = 0; i < 24; ++i) EXPECT_EQ(out[25 + i], 0) << i;
        }
        EXPECT_EQ(queued.size(), 1u) << "the goal announced";
    }
    // halt() leaves this hook alone, so it is taken out here.
    msg_expand_hook = nullptr;
}

}  // namespace

namespace {

// ---- The check of a whole stream ----

TEST_F(Snario, TheCheckPassesTheSampleAndNamesTheFaults) {
    // snario_check() gets the bare stream, without the wrapping of mission_file(), and returns a
    // number instead of stopping: 0 for no fault, otherwise the code of the first one found.
    const Bytes sample = tools::mission_stream(tools::sample_mission());
    EXPECT_EQ(snario_check(sample.data(), uint32_t(sample.size())), 0);
    struct Case {
        const char* label;
        std::function<void(MissionDesc&)> change;
        int16_t line;
    } cases[] = {
        {"a unit past the table", [](MissionDesc& m) { m.trigger("destroyed 99"); }, SNARIO_BAD_UNIT},
        {"a group past the table", [](MissionDesc& m) { m.trigger("group_destroyed 9"); }, SNARIO_BAD_GROUP},
        {"a timer past the table", [](MissionDesc& m) { m.trigger("timer 9"); }, SNARIO_BAD_TIMER},
        {"a point past the table", [](MissionDesc& m) { m.trigger("near_point_unit 9 2 5"); }, SNARIO_BAD_POINT},
        {"a trigger past the table", [](MissionDesc& m) { m.trigger("trigger 999"); }, SNARIO_BAD_TRIGGER},
        {"operator 3", [](MissionDesc& m) { m.trigger("word 0x8103"); }, SNARIO_BAD_NODE},
        {"test 11", [](MissionDesc& m) { m.trigger("word 11"); }, SNARIO_BAD_TEST},
        {"a condition off the words",
         [](MissionDesc& m) { m.triggers.push_back({uint16_t(m.conditions.size() + 3), 0, 1}); }, SNARIO_BAD_CONDITION},
        {"a group member past the units", [](MissionDesc& m) { m.groups.push_back({1, m.list({77})}); },
         SNARIO_BAD_UNIT},
        {"an event's codes past the list", [](MissionDesc& m) { m.events.push_back({9, 0, 60000}); }, SNARIO_BAD_LIST},
        {"an unknown action code", [](MissionDesc& m) { m.events.push_back({1, 0, m.list({0x9000})}); },
         SNARIO_BAD_ACTION},
        {"a message past the table", [](MissionDesc& m) { m.events.push_back({1, 0, m.list({0x87FF})}); },
         SNARIO_BAD_EVENT},
        {"a unit action on a map entry past the table", [](MissionDesc& m) { m.actions.push_back({1, 6, 50}); },
         SNARIO_BAD_MAP_ENTRY},
        {"a goal's message", [](MissionDesc& m) { m.goals.push_back({0, 0, 0, 200, 5}); }, SNARIO_BAD_MESSAGE},
        {"a text switch", [](MissionDesc& m) { m.debrief_results.push_back({500, 0}); }, SNARIO_BAD_TRIGGER},
        {"an outcome", [](MissionDesc& m) { m.outcomes[2] = 300; }, SNARIO_BAD_TRIGGER},
        {"the start point", [](MissionDesc& m) { m.header.start_point = 40; }, SNARIO_BAD_START},
        {"45 map entries", [](MissionDesc& m) { m.map_entries.resize(45); }, SNARIO_MAP_FULL},
        {"a text of 300", [](MissionDesc& m) { m.text(std::string(300, 'x')); }, SNARIO_LONG_TEXT},
        {"tables beyond the near heap", [](MissionDesc& m) { m.conditions.resize(16000); }, SNARIO_NO_TABLE},
        {"65 nodes deep",
         [](MissionDesc& m) {
             // One "not" more than the 64 that an evaluation can go down; the check reports it
             // before any mission is played.
             std::string e = "mode1";
             for (int i = 0; i < 65; ++i) e = "not(" + e + ")";
             m.trigger(e);
         },
         SNARIO_BAD_CONDITION},
    };
    for (const Case& c : cases) {
        // Each change works on a fresh sample, so the code returned belongs to that change and not
        // to one left from an earlier case.
        MissionDesc m = tools::sample_mission();
        c.change(m);
        const Bytes s = tools::mission_stream(m);
        EXPECT_EQ(snario_check(s.data(), uint32_t(s.size())), c.line) << c.label;
    }
    const size_t s25 = tools::mission_section_offset(tools::sample_mission(), 25);
    // The stream is cut by giving a smaller size, with the bytes still there behind it. The check
    // has to go by the size, and the two cuts give the same faults as they do in the reader.
    EXPECT_EQ(snario_check(sample.data(), uint32_t(s25 + 3)), SNARIO_SHORT_BLOCK);
    EXPECT_EQ(snario_check(sample.data(), uint32_t(s25)), SNARIO_SHORT_COUNT);
    EXPECT_EQ(snario_check(sample.data(), 1), SNARIO_SHORT_COUNT);
    const uint8_t wrong[] = {0xFF, 0xFF};
    EXPECT_EQ(snario_check(wrong, 2), SNARIO_BAD_MAGIC);
}

TEST_F(Snario, ConditionsNestSixtyFourDeepEachTriggerOnItsOwn) {
    MissionDesc m = units(1);
    std::string deep = "mode1", deeper = "mode1";
    for (int i = 0; i < 64; ++i) deep = "not(" + deep + ")";
    for (int i = 0; i < 65; ++i) deeper = "not(" + deeper + ")";
    const uint16_t t64 = m.trigger(deep);
    // A trigger within 64 nodes naming another such trigger.
    std::string outer = "trigger " + std::to_string(t64);
    for (int i = 0; i < 63; ++i) outer = "not(" + outer + ")";
    const uint16_t chained = m.trigger(outer);
    const uint16_t t65 = m.trigger(deeper);
    load(m);
    EXPECT_EQ(snario_trigger(t64), 0) << "an even count of nots";
    EXPECT_EQ(snario_trigger(chained), 1);
    // The load accepts the deeper condition and the other triggers work beside it; the stop comes
    // when it is evaluated, with the same number as running off the words.
    EXPECT_EQ(failure([&] { snario_trigger(t65); }), "SNARIO:1509 ( )\n");
}

}  // namespace
