/*
 * Builds mission files from a MissionDesc: its helpers append to shared tables and return the
 * position that other records refer to, and build then writes all the tables in a fixed order as
 * one stream. Conditions are written as text and compiled into 16-bit words by a small recursive
 * parser. Since references are bare positions, a table's entries must keep their order once
 * something points to them. The three missions at the end are filled in this way, and two short
 * writers make the campaign and hulk files.
 */
#include "tools/v32sim/mission_builder.h"

#include "tools/chunk/stream_writer.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace tools {

namespace {

void put8(Bytes& b, uint8_t v) { b.push_back(v); }
// Low byte first, whatever the machine: 0x1234 goes out as 34 12. Signed values are cast by the
// callers and keep their two's complement bits.
void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}

// ---- Conditions ----

struct Parser {
    std::string s;
    // The next character to read. It only moves forward, so each choice is made from what has
    // already been taken.
    size_t at = 0;
    // The first fault found, kept while the calls return through the outer expressions.
    std::string error;

    void blanks() {
        while (at < s.size() && std::isspace(uint8_t(s[at]))) ++at;
    }
    // Blanks are skipped even when the character isn't there, which does no harm as every reader
    // skips them first.
    bool take(char c) {
        blanks();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Digits belong to a word, so "timer 0" needs its blank: "timer0" would be one unknown word.
    // At a bracket or the end of the text the word is empty.
    std::string word() {
        blanks();
        const size_t start = at;
        while (at < s.size() && (std::isalnum(uint8_t(s[at])) || s[at] == '_')) ++at;
        return s.substr(start, at - start);
    }
    // A negative number wraps to 16 bits, so -1 gives 0xFFFF. Operands are parted by blanks alone;
    // a comma ends them and starts the next child of a node.
    bool number(uint16_t* v) {
        blanks();
        const size_t start = at;
        if (at < s.size() && s[at] == '-') ++at;
        // Without this test a word such as "abc" would pass as hexadecimal digits.
        if (at < s.size() && !std::isdigit(uint8_t(s[at]))) return false;
        // Decimal, or hexadecimal after 0x.
        while (at < s.size() && (std::isxdigit(uint8_t(s[at])) || s[at] == 'x')) ++at;
        // Only the end of the text gets here with nothing read.
        if (start == at) return false;
        *v = uint16_t(std::strtol(s.substr(start, at - start).c_str(), nullptr, 0));
        return true;
    }
    // Returns false so that a caller can report and leave in one statement. The position is where
    // reading stopped, often just past the word at fault.
    bool fail(const std::string& why) {
        if (error.empty()) error = why + " at " + std::to_string(at);
        return false;
    }
    bool numbers(std::vector<uint16_t>& out, int n) {
        for (int i = 0; i < n; ++i) {
            uint16_t v;
            if (!number(&v)) return fail("a number wanted");
            out.push_back(v);
        }
        return true;
    }
    // Appends one expression in prefix order, a node's word before its children. "and(destroyed 9,
    // destroyed 10)" gives 0x8200, 2, 9, 2, 10. On failure out may hold part of it, and
    // compile_condition throws that away.
    bool expression(std::vector<uint16_t>& out) {
        const std::string w = word();
        struct Simple {
            const char* name;
            uint16_t word;
            int operands;
        };
        // Words that share a low byte are variants of one test, told apart by the high byte: 2 and
        // 0x2002 for a unit and a group destroyed, and the five near tests all end in 07. The last
        // number is how many operand words follow.
        static const Simple simple[] = {
            {"mode2", 0, 0},           {"mode1", 1, 0},           {"destroyed", 2, 1},
            {"group_destroyed", 0x2002, 1}, {"timer", 3, 1},      {"level2", 4, 0},
            {"level1", 5, 0},          {"level0", 6, 0},          {"near_point_unit", 0x0807, 3},
            {"near_units", 0x2007, 3}, {"near_group_point", 0x0107, 3}, {"near_group_unit", 0x0407, 3},
            {"near_groups", 0x0007, 3}, {"one_loss", 9, 0},       {"losses", 10, 0},
        };
        if (w == "and" || w == "or" || w == "not") {
            if (!take('(')) return fail("'(' wanted");
            // The children are compiled into a list of their own because the node's word, which
            // goes before them, holds their count.
            std::vector<uint16_t> children;
            int n = 0;
            // At least one child is read, so "and()" fails on its empty word.
            do {
                if (!expression(children)) return false;
                ++n;
            } while (take(','));
            if (!take(')')) return fail("')' wanted");
            // The count sits in bits 8 to 14, below the node bit 0x8000, so 127 is the most it can
            // hold. Only direct children count; a nested node is one.
            if (n > 127) return fail("too many children");
            const uint16_t op = w == "and" ? 0 : w == "or" ? 1 : 2;
            out.push_back(uint16_t(0x8000 | (n << 8) | op));
            out.insert(out.end(), children.begin(), children.end());
            return true;
        }
        if (w == "trigger") {
            uint16_t t;
            // The index shares its word with the trigger bit 0x4000 and has 14 bits. A negative
            // number has wrapped to a large one by now and is refused too.
            if (!number(&t) || t > 0x3FFF) return fail("a trigger index wanted");
            out.push_back(uint16_t(0x4000 | t));
            return true;
        }
        if (w == "flag") {
            uint16_t f;
            // Its index in the high byte, below the bits of nodes and triggers.
            if (!number(&f) || f > 63) return fail("a flag index wanted");
            // Flag 5 becomes 0x0508.
            out.push_back(uint16_t((f << 8) | 8));
            return true;
        }
        if (w == "word") {  // a raw word, for the faults
            uint16_t v;
            if (!number(&v)) return fail("a word wanted");
            out.push_back(v);
            return true;
        }
        for (const Simple& x : simple)
            if (w == x.name) {
                // The test's word goes first and its operands after it: "near_point_unit 1 1 8000"
                // gives 0x0807, 1, 1, 8000.
                out.push_back(x.word);
                return numbers(out, x.operands);
            }
        return fail("unknown '" + w + "'");
    }
};

// The count is 16 bits and counts entries, not bytes, so a table must stay under 65536 of them.
void put_table_header(Bytes& b, size_t n) { put16(b, uint16_t(n)); }

}  // namespace

// An empty result means failure, as a good expression gives at least one word. The error may be
// null if the reason isn't wanted.
std::vector<uint16_t> compile_condition(const std::string& expression, std::string* error) {
    Parser p{expression, 0, {}};
    std::vector<uint16_t> out;
    // One expression must use up the whole text. The blanks are skipped first so that a trailing
    // space isn't taken for more text; "level0 level1" fails here with no parser error set.
    if (!p.expression(out) || (p.blanks(), p.at != p.s.size())) {
        if (error) *error = p.error.empty() ? "text after the expression" : p.error;
        return {};
    }
    return out;
}

uint16_t MissionDesc::text(const std::string& s) { return texts({s}); }

// The variants lie one after another, each ended by a zero byte, and only the first one's offset
// is returned; a reader finds the others by stepping over the zeros. Equal texts are stored again,
// not shared. Offsets are 16 bits, so a text must start below 65536.
uint16_t MissionDesc::texts(const std::vector<std::string>& variants) {
    const uint16_t at = uint16_t(pool.size());
    for (const std::string& v : variants) {
        pool.insert(pool.end(), v.begin(), v.end());
        pool.push_back(0);
    }
    return at;
}

// The result is an offset in words, not the number of the condition: after a first condition of
// two words, the second is at 2. A bad expression adds no words.
uint16_t MissionDesc::condition(const std::string& expression, std::string* error) {
    const std::vector<uint16_t> w = compile_condition(expression, error);
    const uint16_t at = uint16_t(conditions.size());
    conditions.insert(conditions.end(), w.begin(), w.end());
    return at;
}

// Returns where the run starts. Its length isn't stored, so the record that refers to it must
// carry the right count.
uint16_t MissionDesc::list(const std::vector<uint16_t>& words) {
    const uint16_t at = uint16_t(index_list.size());
    index_list.insert(index_list.end(), words.begin(), words.end());
    return at;
}

// Returns the trigger's index, the number used by "trigger N" in a condition and by goals, events
// and route plans.
uint16_t MissionDesc::trigger(const std::string& expression, uint8_t latch, uint8_t enabled) {
    triggers.push_back({condition(expression), latch, enabled});
    return uint16_t(triggers.size() - 1);
}

uint16_t MissionDesc::message(const std::string& s, uint8_t kind) {
    // A text without a newline is one line, and each newline adds one.
    uint8_t lines = 1;
    for (char c : s) lines = uint8_t(lines + (c == '\n'));
    std::string stored = s;
    // The newlines become zero bytes and text() adds the last, so every line ends in a zero.
    // "A\nB" is stored as A, 0, B, 0 with a line count of 2.
    for (char& c : stored)
        if (c == '\n') c = 0;
    messages.push_back({kind, lines, text(stored)});
    return uint16_t(messages.size() - 1);
}

namespace {

// Sections 2 to 25, each appended by its writer; offsets[n] where n starts.
Bytes build(const MissionDesc& m, std::vector<size_t>* offsets) {
    Bytes b;
    // This word comes before the sections, so section 2 starts at offset 2.
    put16(b, 0xFFFE);
    // The section number isn't used: each call appends the next offset, so mark must be called
    // once per section and in rising order, or mission_section_offset gives the wrong places.
    auto mark = [&](int) {
        if (offsets) offsets->push_back(b.size());
    };
    auto words = [&](int n, const std::vector<uint16_t>& w) {
        mark(n);
        put_table_header(b, w.size());
        for (uint16_t v : w) put16(b, v);
    };
    // Two dummy entries stand for sections 0 and 1, so that a section's number is its index.
    if (offsets) offsets->assign(2, 0);
    mark(2);
    // The stream holds no section numbers or offsets, so a section is found only by passing over
    // those before it. The order and the record sizes below are therefore part of the format.
    put_table_header(b, m.pool.size());
    b.insert(b.end(), m.pool.begin(), m.pool.end());
    mark(3);
    put_table_header(b, m.units.size());
    // A unit takes 52 bytes. Fields that MissionUnitDesc doesn't supply are written as 0, or as
    // 0xFFFF for positions in a list; they have to stay in place or every later field shifts.
    for (const MissionUnitDesc& u : m.units) {
        put8(b, u.kind);
        put8(b, u.type);
        put16(b, u.route_plan);
        put8(b, u.status);
        put8(b, 0);  // the display object, set at load
        put8(b, u.movement);
        put8(b, u.route);
        put8(b, u.mission_flags);
        put8(b, 0);
        put16(b, uint16_t(u.cruise_speed));
        put16(b, 0);       // speed
        put16(b, 0xFFFF);  // target list position
        put16(b, 0);       // target
        put16(b, 0xFFFF);  // waypoint
        put16(b, 0xFFFF);  // offset point
        put16(b, uint16_t(u.shots));
        put16(b, 0);       // timer
        put16(b, 0);       // leg speed, attack phases
        put32(b, uint32_t(u.x));
        put32(b, uint32_t(u.y));
        put32(b, uint32_t(u.z));
        put16(b, 0);
        put16(b, 0);
        put16(b, uint16_t(u.heading));
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
    }
    mark(4);
    put_table_header(b, m.timers.size());
    for (const auto& t : m.timers) {
        put8(b, 0);
        put8(b, t.started);
        put32(b, uint32_t(t.expiry));
    }
    mark(5);
    put_table_header(b, m.events.size());
    // Six bytes an event. Its actions are a run of action_count words in the index list, starting
    // at first_action.
    for (const auto& e : m.events) {
        put8(b, 0);
        put8(b, e.action_count);
        put16(b, e.trigger);
        put16(b, e.first_action);
    }
    mark(6);
    put_table_header(b, m.goals.size());
    for (const auto& g : m.goals) {
        put16(b, g.success_trigger);
        put16(b, g.failure_trigger);
        put16(b, g.success_message);
        put16(b, g.failure_message);
        put16(b, uint16_t(g.points));
        put8(b, 0);
        put8(b, 0);
    }
    mark(7);
    put_table_header(b, m.triggers.size());
    // Here condition is the word offset that MissionDesc::condition returned, into the words of
    // section 15.
    for (const auto& t : m.triggers) {
        put16(b, t.condition);
        put8(b, t.latch);
        put8(b, t.enabled);
    }
    mark(8);
    put_table_header(b, m.points.size());
    for (const auto& p : m.points) {
        put32(b, uint32_t(p.x));
        put32(b, uint32_t(p.y));
        put32(b, uint32_t(p.z));
    }
    mark(9);
    put_table_header(b, m.messages.size());
    for (const auto& x : m.messages) {
        put8(b, x.kind);
        put8(b, x.lines);
        put16(b, x.text);
    }
    mark(10);
    put_table_header(b, m.route_plans.size());
    for (const auto& r : m.route_plans) {
        put8(b, 0);
        put8(b, r.route_count);
        put16(b, r.first_trigger);
        put16(b, r.first_route);
    }
    mark(11);
    put_table_header(b, m.groups.size());
    for (const auto& g : m.groups) {
        put8(b, 0);
        put8(b, g.member_count);
        put16(b, g.first_member);
    }
    mark(12);
    put_table_header(b, m.actions.size());
    for (const auto& a : m.actions) {
        put8(b, a.type);
        put8(b, a.target_kind);
        put16(b, a.index);
    }
    mark(13);
    put_table_header(b, m.map_entries.size());
    for (const auto& e : m.map_entries) {
        put8(b, e.kind);
        put8(b, e.label);
        put8(b, e.shown);
        put8(b, e.hidden);
        put16(b, e.text);
        put16(b, e.index);
    }
    mark(14);
    // The header is a single record of 40 bytes with no count before it: six words, then 28 zero
    // bytes.
    put16(b, m.header.start_point);
    put16(b, uint16_t(m.header.start_heading));
    put16(b, m.header.scramble);
    put16(b, 0);
    put16(b, m.header.presets[0]);
    put16(b, m.header.presets[1]);
    b.insert(b.end(), 28, 0);
    words(15, m.conditions);
    words(16, m.index_list);
    words(17, m.waypoints);
    words(18, m.route_targets);
    mark(19);
    // The outcomes also go out without a count, so their number must not vary.
    for (int16_t t : m.outcomes) put16(b, uint16_t(t));
    mark(20);
    put_table_header(b, m.routes.size());
    // Eight bytes a route. It owns no lists but takes a run of waypoints and a run of targets out
    // of the two tables shared by all routes.
    for (const auto& r : m.routes) {
        put8(b, 0);
        put8(b, r.flags);
        put8(b, r.waypoint_count);
        put8(b, r.target_count);
        put16(b, r.first_target);
        put16(b, r.first_waypoint);
    }
    // The three text lists have the same four-byte entries and differ only in where they come
    // from.
    for (int n = 21; n <= 23; ++n) {
        const auto& list = n == 21 ? m.briefing : n == 22 ? m.debrief_display : m.debrief_results;
        mark(n);
        put_table_header(b, list.size());
        for (const auto& t : list) {
            put16(b, t.value);
            put8(b, t.type);
            put8(b, 0);
        }
    }
    words(24, m.enemy_targets);
    words(25, m.friendly_targets);
    return b;
}

}  // namespace

Bytes mission_stream(const MissionDesc& m) { return build(m, nullptr); }

// Builds the whole stream again just to learn the offset, which is that of the section's count
// where it has one. With a pool of 10 bytes, section 2 is at 2 and section 3 at 14. Any number
// outside 2 to 25 gives 0.
size_t mission_section_offset(const MissionDesc& m, int section) {
    std::vector<size_t> offsets;
    build(m, &offsets);
    return section >= 2 && size_t(section) < offsets.size() ? offsets[size_t(section)] : 0;
}

// Takes a finished stream, so the offsets from mission_section_offset hold for its bytes before
// this call and not for the compressed result.
Bytes mission_file(const Bytes& stream, uint8_t method) { return encode_stream(method, stream); }

// 19 bytes without a header: seven of terrain, then three words each for ground and sky.
Bytes campaign_info_file(const std::array<uint8_t, 7>& terrain, const std::array<int16_t, 3>& ground,
                         const std::array<int16_t, 3>& sky) {
    Bytes b(terrain.begin(), terrain.end());
    for (int16_t g : ground) put16(b, uint16_t(g));
    for (int16_t s : sky) put16(b, uint16_t(s));
    return b;
}

Bytes hulk_file(const std::vector<HulkDesc>& records) {
    Bytes b;
    for (const HulkDesc& r : records) {
        put16(b, uint16_t(r.terrain));
        // Every record is 62 bytes, a terrain word and 15 pairs. Unused places are filled with
        // 0xFFFF, and pairs past the fifteenth are left out.
        for (size_t i = 0; i < 15; ++i) {
            const auto pair = i < r.pairs.size() ? r.pairs[i] : std::pair<uint16_t, uint16_t>{0xFFFF, 0xFFFF};
            put16(b, pair.first);
            put16(b, pair.second);
        }
    }
    return b;
}

// The numbers in conditions, groups, map entries and target lists are positions in m.units, so a
// unit put in anywhere but at the end shifts them all. Triggers and messages are named by
// constants instead, which have to be set before the tables that use them.
MissionDesc sample_mission() {
    MissionDesc m;
    // Units: 0 the home base, 1 the player's aircraft, then the enemy's
    // armour, sites, helicopter, Scud, bridge and dump, and our own.
    m.units = {
        {0x07, 76, 0, 0, 1, 0, 0, 0, 0, 0, 0},
        {0x04, 31, 0, 0x40, 1, 0, 0, 0, 0, 0, 0},
        {0x10, 0, 0, 0x40, 1, 0, 0, 10, 20000, 30000},
        {0x10, 0, 0, 0x40, 1, 0, 0, 10, 20400, 30200},
        {0x12, 2, 0, 0x40, 1, 0, 0, 12, 19800, 29600},
        {0x16, 6, 0, 0x40, 1, 0, 0x04, 0, 26000, 42000},
        {0x19, 15, 0, 0x40, 1, 0, 0x08, 0, 25000, 41000},
        {0x11, 10, 0, 0x20, 1, 0, 0x01, 60, 30000, 50000, 600},
        {0x1A, 11, 0, 0x40, 1, 0, 0, 0, -12000, 60000},
        {0x17, 57, 0, 0x20, 1, 0, 0, 0, 15000, 20000},
        {0x17, 48, 0, 0x20, 1, 0, 0, 0, 15500, 21000},
        {0x00, 27, 0, 0x40, 0, 0, 0, 10, 2000, 8000},
        {0x03, 29, 0, 0x40, 0, 0, 0, 12, 2200, 8200},
        {0x01, 47, 0, 0x20, 1, 0, 0x01, 50, 500, 1000, 300},
    };
    // Braced lists are evaluated from left to right, so the runs start at 0, 3 and 5 in the index
    // list. The number before each call must equal the length of its list.
    m.groups = {{3, m.list({2, 3, 4})}, {2, m.list({5, 6})}, {2, m.list({11, 12})}};
    m.points = {{0, 0, 0}, {20000, 30000, INT32_MIN}, {2000, 8000, 0}, {16000, 24000, 0}};
    m.timers = {{2000, 0}};
    // Triggers get their indices in the order of these calls, 0 to 6. Their conditions start at
    // words 0, 2, 4, 9, 13, 15 and 19.
    const uint16_t armour = m.trigger("group_destroyed 0");
    const uint16_t scud = m.trigger("destroyed 8");
    const uint16_t targets = m.trigger("and(destroyed 9, destroyed 10)");
    const uint16_t our_losses = m.trigger("or(group_destroyed 2, losses)");
    const uint16_t late = m.trigger("timer 0");
    // The second argument sets the latch, which the other triggers here leave at its default.
    const uint16_t near_target = m.trigger("near_point_unit 1 1 8000", 1);
    // Compiles to 0x8301, 6, 5, 4, a node over the three level tests; the text lists below use it
    // for entries that don't depend on a result.
    const uint16_t always = m.trigger("or(level0, level1, level2)");
    // Emptied so that the messages below count from 0, whatever the description starts with.
    m.messages.clear();
    const uint16_t go = m.message("ALL FLIGHTS, %c IS CLEARED FOR TAKE-OFF.");
    const uint16_t helos = m.message("ENEMY HELICOPTERS INBOUND!\nOUR BLACKHAWK IS ON ITS WAY.", 1);
    const uint16_t armour_won = m.message("ENEMY ARMOUR DESTROYED. GOOD WORK, %f.");
    const uint16_t armour_lost = m.message("OUR ARMOUR IS LOST.");
    const uint16_t scud_won = m.message("THE SCUD IS DOWN.");
    const uint16_t scud_late = m.message("THE SCUD HAS FIRED.");
    const uint16_t targets_won = m.message("BRIDGE AND DUMP DESTROYED.");
    const uint16_t targets_late = m.message("TOO LATE FOR THE BRIDGE.");
    // Each goal pairs a success and a failure trigger with their messages, then its points. Timer
    // 0 is the failure trigger of both the Scud and the bridge, through the same trigger.
    m.goals = {{armour, our_losses, armour_won, armour_lost, 1500},
               {scud, late, scud_won, scud_late, 2000},
               {targets, late, targets_won, targets_late, 1500}};
    m.actions = {{2, 0, 13}, {0, 6, 2}};
    // Message words are the index with 0x8000 set: go is 0x8000 and helos 0x8001. The casts are
    // needed because the OR gives an int, which a braced list won't narrow. The runs start at 7
    // and 9, after the seven group members.
    m.events = {{2, always, m.list({0xC000, uint16_t(0x8000 | go)})},
                {4, near_target, m.list({13, uint16_t(0x8000 | helos), 0xE002, 0xF800})}};
    m.map_entries = {{1, 'A', 1, 0, m.text("SCUD LAUNCHER NORTH OF THE RIVER"), 8},
                     {2, 'B', 1, 0, m.text("ARMOURED COLUMN\\MOVING SOUTH"), 0},
                     {1, 'C', 0, 0, m.text("OUR BLACKHAWK"), 13}};
    m.route_plans = {{1, m.list({near_target}), 0}};
    // Positions in m.points. The one route takes both of them, and both targets in the list after
    // it.
    m.waypoints = {1, 3};
    m.route_targets = {11, 12};
    m.routes = {{0x20, 2, 2, 0, 0}};
    m.header = {0, 0, 0, {0, 1}};
    m.briefing = {{always, 0},
                  {m.text("MISSION 1: OPERATION RIVER\\DESTROY THE ARMOURED COLUMN\\AND THE SCUD LAUNCHER."), 1},
                  {m.text("THE BRIDGE AND THE SUPPLY DUMP\\ARE SECONDARY TARGETS."), 1}};
    // Type 0 entries hold a trigger index, type 1 a text offset and type 2 the offset of the first
    // of three variants. The order matters, as each trigger comes just before the text it goes
    // with.
    m.debrief_display = {{m.texts({"A POOR DAY, %c.", "A GOOD DAY, %c.", "AN EXCELLENT DAY, %c!"}), 2},
                         {armour, 0},
                         {m.text("THE ARMOURED COLUMN IS STOPPED."), 1},
                         {scud, 0},
                         {m.text("THE SCUD LAUNCHER IS DESTROYED."), 1}};
    m.debrief_results = {{always, 0},
                         {m.texts({"MISSION FAILED", "MISSION COMPLETE", "MISSION COMPLETE - OUTSTANDING"}), 2},
                         {armour, 0},
                         {m.text("ARMOUR DESTROYED"), 1},
                         {scud, 0},
                         {m.text("SCUD DESTROYED"), 1},
                         {targets, 0},
                         {m.text("BRIDGE AND DUMP DESTROYED"), 1}};
    // Trigger indices as signed words; -1 marks a place with no trigger.
    m.outcomes = {int16_t(armour), int16_t(scud), int16_t(targets), -1};
    m.enemy_targets = {1, 11, 12};
    m.friendly_targets = {2, 3, 4, 5, 6, 7, 8};
    return m;
}

// Each unit that fights or moves by a route names both a route plan and the route it starts on, so
// the indices in m.units, m.routes and m.route_plans have to agree: the Hind has plan 1 and route
// 1.
MissionDesc battle_mission() {
    MissionDesc m;
    // All three have bit 0x40; free adds 0x08 and missile 0x02.
    const uint8_t active = 0x40, free = 0x48, missile = 0x42;
    m.units = {
        {0x07, 76, 0, 0, 1},                                          // 0 the base
        {0x04, 31, 0, active, 1, 0, 0, 0, 0, 0, 800},                  // 1 the player
        {0x10, 0, 0, free, 1, 0, 0, 12, -3000, 2000, 0, 0, 4},        // 2-4 T-72s
        {0x10, 0, 0, free, 1, 0, 0, 12, -3000, 2600, 0, 0, 4},
        {0x10, 0, 0, free, 1, 0, 0, 12, -3000, 3200, 0, 0, 4},
        {0x08, 28, 0, active, 1, 0, 0, 0, -1200, 2000},                // 5-7 trucks
        {0x08, 28, 0, active, 1, 0, 0, 0, -1200, 2600},
        {0x08, 28, 0, active, 1, 0, 0, 0, -1200, 3200},
        {0x11, 10, 1, active, 0, 1, 0, 60, 2000, -2000, 300},          // 8 a Hind
        {0x04, 33, 2, free, 1, 2, 0, 250, -4000, -8000, 1500, 0, 4},  // 9 an A-6
        {0x18, 4, 0, active, 1, 0, 0, 0, 4000, -4000},                 // 10 a Zil-157
        {0x16, 6, 0, missile, 1, 0, 0, 0, 8000, 6000},                 // 11 an SA-6
        {0x16, 7, 3, active, 1, 3, 0x04, 0, 9000, 9000},               // 12 a missile site
        {0x00, 27, 0, active, 1, 0, 0, 0, 14000, 14000},               // 13 an M1
        {0x10, 1, 4, free, 0, 4, 0, 15, -6000, -6000, 0, 0, 2},       // 14 a T-80
    };
    // Point 0 is left empty, so the waypoints below count from 1.
    m.points = {{}, {2000, -2000, 300}, {5000, -2000, 300}, {5000, 1000, 300}, {-6000, -3000, 0}, {-2000, -3000, 0}};
    // Route 1 takes the first three, and route 5 the two that start at index 3, which are points 4
    // and 5.
    m.waypoints = {1, 2, 3, 4, 5};
    // Shared out by first target and count: the tanks' route has 5, 6 and 7, the A-6's has 10 and
    // the site's has 13.
    m.route_targets = {5, 6, 7, 10, 13};
    m.routes = {
        {0, 0, 3, 0, 0},      // 0 the tanks: the trucks
        {0x60, 3, 0, 0, 0},   // 1 the Hind, back and forth, weapons hold
        {0, 0, 1, 3, 0},      // 2 the A-6: the Zil
        {0, 0, 1, 4, 0},      // 3 the site: the M1
        {0, 0, 0, 0, 0},      // 4 the T-80 waits,
        {0, 2, 0, 0, 3},      // 5 then drives
    };
    m.timers = {{300, 1}};
    // Tests the home base, unit 0, and fills the trigger place in the plans of units that keep to
    // one route.
    const uint16_t never = m.trigger("destroyed 0");
    const uint16_t late = m.trigger("timer 0");
    // The first four plans have one route each. The T-80's has two, starting at 4, with late as
    // its trigger, so the routes it waits and drives on must stay next to each other.
    m.route_plans = {{1, m.list({never}), 0}, {1, m.list({never}), 1}, {1, m.list({never}), 2},
                     {1, m.list({never}), 3}, {2, m.list({late}), 4}};
    m.friendly_targets = {5, 6, 7, 9, 13};
    m.enemy_targets = {2, 3, 4, 8, 10, 11, 12, 14};
    return m;
}

// The targets stand in groups at growing distances along y, roughly ahead of the player's start at
// -10000: the trucks are about 15000 away and the last units over 100000. Every cruise speed is 0
// and the route has no waypoints.
MissionDesc range_mission() {
    MissionDesc m;
    const uint8_t active = 0x40, missile = 0x42;
    m.units = {
        {0x07, 76, 0, 0, 1, 0, 0, 0, 0, -50000},                      // 0 the base
        {0x04, 31, 0, active, 1, 0, 0, 0, 0, -10000, 400},            // 1 the player
        {0x18, 16, 0, active, 1, 0, 0, 0, 0, 5000},                   // 2-4 trucks
        {0x18, 16, 0, active, 1, 0, 0, 0, 0, 5100},
        {0x18, 16, 0, active, 1, 0, 0, 0, 0, 5200},
        {0x10, 0, 0, active, 1, 0, 0, 0, 0, 20000},                   // 5 a T-72
        {0x17, 77, 0, active, 1, 0, 0, 0, 300, 22000},                // 6 a building
        {0x18, 3, 0, active, 1, 0, 0, 0, 0, 30000},                   // 7-9 ACRV-2s
        {0x18, 3, 0, active, 1, 0, 0, 0, 200, 30100},
        {0x18, 3, 0, active, 1, 0, 0, 0, -200, 30050},
        {0x17, 78, 0, active, 1, 0, 0, 0, 0, 40000},                  // 10 a runway
        {0x14, 26, 0, active, 1, 0, 0, 0, 0, 50000, 1500},            // 11 a MiG-27
        {0x15, 8, 0, missile, 1, 0, 0, 0, 2000, 70000},               // 12 an SA-9
        {0x16, 6, 0, missile, 1, 0, 0, 0, -2000, 76000},              // 13 an SA-6
        {0x19, 15, 0, active, 1, 0, 0x08, 0, 1000, 92000},            // 14 a ZSU-23 site
        {0x04, 33, 0, active, 1, 0, 0, 0, 3000, 93000, 800},          // 15 an A-6
    };
    m.points = {{}};
    m.routes = {{0, 0, 0, 0, 0}};  // no waypoints, no targets
    const uint16_t never = m.trigger("destroyed 0");
    // All units share this one plan, with the base's destruction as its trigger. The unit records
    // leave their plan and route at 0, so both tables need an entry there.
    m.route_plans = {{1, m.list({never}), 0}};
    m.friendly_targets = {15};
    m.enemy_targets = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    return m;
}

}  // namespace tools
