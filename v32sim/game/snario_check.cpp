// The whole mission checked from its decoded stream, without loading it:
// every section present, every table small enough, every index of the
// rules, lists and texts naming something. What passes loads and runs
// without a system error.
#include "v32sim/game/snario.h"

#include "v32sim/game/prefs.h"

#include <cstring>
#include <vector>

namespace {

// Walks the decoded stream without copying it. The first failure stays in fault, and later reads
// answer false without moving, so testing once per section is enough. at never passes n, which
// keeps n - at from wrapping.
struct Reader {
    const uint8_t* b;
    uint32_t n, at = 0;
    int16_t fault = 0;
    uint32_t near_bytes = 0;

    bool word(uint16_t* v) {
        if (fault) return false;
        if (n - at < 2) return fail(SNARIO_SHORT_COUNT);
        *v = uint16_t(b[at] | (b[at + 1] << 8));
        at += 2;
        return true;
    }
    bool fail(int16_t line) {
        if (!fault) fault = line;
        return false;
    }
    // A table: its count and where its records start.
    bool table(uint16_t size, int16_t* count, const uint8_t** records) {
        uint16_t c;
        if (!word(&c)) return false;
        // The product is taken in 32 bits with the count as signed. With 52-byte records, 1,260 of
        // them make 65,520 bytes and pass; 1,261 make 65,572 and are refused, as is a count with
        // its top bit set.
        const int32_t bytes = int32_t(int16_t(c)) * size;
        if (int16_t(c) < 0 || bytes > 65535) return fail(SNARIO_NO_TABLE);
        if (n - at < uint32_t(bytes)) return fail(SNARIO_SHORT_BLOCK);
        *count = int16_t(c);
        *records = b + at;
        at += uint32_t(bytes);
        // An empty table is still charged one byte, and each block 8 more: ten 6-byte records add
        // 68, an empty table 9.
        near_bytes += uint32_t(bytes ? bytes : 1) + 8;
        return true;
    }
    bool fixed(uint32_t bytes, const uint8_t** where) {
        if (fault) return false;
        if (n - at < bytes) return fail(SNARIO_SHORT_BLOCK);
        *where = b + at;
        at += bytes;
        return true;
    }
};

template <class T>
T record(const uint8_t* records, int i) {
    T r;
    std::memcpy(&r, records + size_t(i) * sizeof(T), sizeof(T));
    return r;
}

uint16_t word_at(const uint8_t* words, int i) { return uint16_t(words[2 * i] | (words[2 * i + 1] << 8)); }

// Indexed by the section's number in the stream, 2 to 25; sections 14 and 19 are fixed blocks and
// keep a count of 0 here. The records point into the caller's stream, which must outlive this
// struct.
struct Sections {
    int16_t count[26] = {};
    const uint8_t* records[26] = {};
};

// Every expression of the trigger's condition: nodes, tests and operands.
int16_t check_expression(const Sections& s, uint16_t start) {
    const int16_t words = s.count[15];
    const uint8_t* w = s.records[15];
    auto in = [&s](int section, uint16_t index) { return index < uint16_t(s.count[section]); };
    // pending counts the expressions still to be read: each word takes one off and a node adds its
    // children. The words 8200h, 0, 1 take it from 1 to 2, 1 and 0, ending after three. Each round
    // reads a word, so the bound on at stops a runaway condition too.
    uint32_t pending = 1, at = start;
    // Children still due at each open node, to bound the nesting.
    std::vector<uint32_t> open;
    while (pending) {
        while (!open.empty() && open.back() == 0) open.pop_back();
        if (at >= uint32_t(words)) return SNARIO_BAD_CONDITION;
        const uint16_t op = word_at(w, int(at++));
        --pending;
        // The parent is charged before the node itself is pushed. A parent with nothing left due
        // stays on the stack beneath its last child, so open.size() follows the depth that
        // node_depth reaches in the evaluator.
        if (!open.empty()) --open.back();
        if (op & 0x8000) {
            if ((op & 0xFF) > 2) return SNARIO_BAD_NODE;
            const uint32_t children = (op >> 8) & 0x7F;
            pending += children;
            open.push_back(children);
            if (open.size() > SNARIO_CONDITION_DEPTH) return SNARIO_BAD_CONDITION;
            continue;
        }
        // Checking the index is enough: check_references goes through each trigger's own
        // condition, and a trigger met again inside its own evaluation answers 0 at run time.
        if (op & 0x4000) {
            if (!in(7, op & 0x3FFF)) return SNARIO_BAD_TRIGGER;
            continue;
        }
        const uint8_t test = uint8_t(op);
        if (test > 10) return SNARIO_BAD_TEST;
        // These counts must agree with snario_eval_condition and snario_skip_condition; one
        // operand too many or too few and the words after it are read as something else.
        const uint32_t operands = test == 2 || test == 3 ? 1 : test == 7 ? 3 : 0;
        if (at + operands > uint32_t(words)) return SNARIO_BAD_CONDITION;
        const uint16_t a = operands ? word_at(w, int(at)) : 0, b = operands > 1 ? word_at(w, int(at + 1)) : 0;
        at += operands;
        if (test == 2 && !((op & 0x2000) ? in(11, a) : in(3, a))) return (op & 0x2000) ? SNARIO_BAD_GROUP : SNARIO_BAD_UNIT;
        if (test == 3 && !in(4, a)) return SNARIO_BAD_TIMER;
        if (test == 7) {
            // The flags are tried in snario_proximity_test's order, 0800h before 2000h and 0100h
            // before 0400h, because several may be set and the first decides which tables a and b
            // index.
            const bool point_unit = op & 0x0800, units = op & 0x2000, group_point = op & 0x0100,
                       group_unit = op & 0x0400;
            if (point_unit) {
                if (!in(8, a) || !in(3, b)) return SNARIO_BAD_POINT;
            } else if (units) {
                if (!in(3, a) || !in(3, b)) return SNARIO_BAD_UNIT;
            } else if (!in(11, a)) {
                return SNARIO_BAD_GROUP;
            } else if (group_point ? !in(8, b) : group_unit ? !in(3, b) : !in(11, b)) {
                return SNARIO_BAD_GROUP;
            }
        }
    }
    return 0;
}

int16_t check_references(const Sections& s) {
    auto in = [&s](int section, uint32_t index) { return index < uint32_t(s.count[section]); };
    auto list = [&s](uint32_t i) { return word_at(s.records[16], int(i)); };
    for (int i = 0; i < s.count[7]; ++i)
        if (const int16_t f = check_expression(s, record<MissionTrigger>(s.records[7], i).condition)) return f;
    for (int i = 0; i < s.count[11]; ++i) {
        const auto g = record<MissionGroup>(s.records[11], i);
        // Summed in 32 bits so that a start near 65,535 can't wrap. This must come before list(),
        // which checks nothing itself.
        if (uint32_t(g.first_member) + g.member_count > uint32_t(s.count[16])) return SNARIO_BAD_LIST;
        for (int k = 0; k < g.member_count; ++k)
            if (!in(3, list(uint32_t(g.first_member) + uint32_t(k)))) return SNARIO_BAD_UNIT;
    }
    for (int i = 0; i < s.count[12]; ++i) {
        const auto a = record<MissionAction>(s.records[12], i);
        if (a.target_kind >= 128) continue;
        if (!in(a.target_kind == ACTION_MAP_ENTRY ? 13 : 3, a.index))
            return a.target_kind == ACTION_MAP_ENTRY ? SNARIO_BAD_MAP_ENTRY : SNARIO_BAD_UNIT;
    }
    for (int i = 0; i < s.count[5]; ++i) {
        const auto e = record<MissionEvent>(s.records[5], i);
        if (!e.action_count) continue;
        if (!in(7, e.trigger)) return SNARIO_BAD_TRIGGER;
        if (uint32_t(e.first_action) + e.action_count > uint32_t(s.count[16])) return SNARIO_BAD_LIST;
        for (int k = 0; k < e.action_count; ++k) {
            const uint16_t code = list(uint32_t(e.first_action) + uint32_t(k)), x = code & 0x7FF;
            // The same code ranges as in snario_run_events, mapped to the table that the low 11
            // bits index: 8005h is message 5, F803h is action 3. A code in a gap, such as 0800h,
            // gives section 0 and is refused.
            const int section = code <= 0x07FF                     ? 3
                                : code >= 0x8000 && code <= 0x87FF ? 9
                                : code >= 0xC000 && code <= 0xC7FF ? 4
                                : code >= 0xE000 && code <= 0xE7FF ? 13
                                : code >= 0xF000 && code <= 0xF7FF ? 7
                                : code >= 0xF800                   ? 12
                                                                   : 0;
            if (!section) return SNARIO_BAD_ACTION;
            if (!in(section, x)) return SNARIO_BAD_EVENT;
        }
    }
    for (int i = 0; i < s.count[6]; ++i) {
        const auto g = record<MissionGoal>(s.records[6], i);
        if (!in(7, g.success_trigger) || !in(7, g.failure_trigger)) return SNARIO_BAD_TRIGGER;
        if (!in(9, g.success_message) || !in(9, g.failure_message)) return SNARIO_BAD_MESSAGE;
    }
    for (int list_section = 21; list_section <= 23; ++list_section)
        for (int i = 0; i < s.count[list_section]; ++i) {
            const auto t = record<TextEntry>(s.records[list_section], i);
            if (t.type == TEXT_SWITCH && !in(7, t.value)) return SNARIO_BAD_TRIGGER;
        }
    return 0;
}

}  // namespace

int16_t snario_check(const uint8_t* stream, uint32_t length) {
    Reader r{stream, length};
    Sections s;
    uint16_t magic = 0;
    if (!r.word(&magic)) return r.fault;
    if (magic != SNARIO_MAGIC) return SNARIO_BAD_MAGIC;
    static constexpr uint16_t sizes[26] = {0, 0, 1, 52, 6, 6, 12, 4, 12, 4, 6, 4, 4, 8, 0, 2, 2, 2, 2, 0, 8, 4, 4, 4, 2, 2};
    const uint8_t* header = nullptr;
    const uint8_t* outcomes = nullptr;
    // A section's start is known only from the lengths of those before it, so the order is fixed.
    // Sections 14 and 19 carry no count and take their size from the code.
    for (int section = 2; section <= 25; ++section) {
        if (section == 14) r.fixed(sizeof(MissionHeader), &header);
        else if (section == 19) r.fixed(2 * SNARIO_OUTCOMES, &outcomes);
        else r.table(sizes[section], &s.count[section], &s.records[section]);
        if (r.fault) return r.fault;
    }
    // What the near heap surely holds beside the program's own blocks.
    if (r.near_bytes > SNARIO_CHECK_NEAR_BYTES) return SNARIO_NO_TABLE;
    // Every text of the pool fits the text buffer.
    uint32_t run = 0;
    // A run of 299 non-zero bytes and its terminator just fill snario_string_buffer; one more
    // refuses the pool. Counting runs over the whole pool covers an offset that lands in the
    // middle of a text.
    for (int i = 0; i < s.count[2]; ++i) {
        run = s.records[2][i] ? run + 1 : 0;
        if (run > SNARIO_TEXT_MAX) return SNARIO_LONG_TEXT;
    }
    MissionHeader h;
    std::memcpy(&h, header, sizeof h);
    // With no points at all any start is refused, so a mission needs at least one.
    if (h.start_point >= uint16_t(s.count[8])) return SNARIO_BAD_START;
    if (int32_t(s.count[13]) * SNARIO_MAP_ENTRY_BYTES >= SNARIO_TEXT_BYTES) return SNARIO_MAP_FULL;
    for (int i = 0; i < SNARIO_OUTCOMES; ++i) {
        const int16_t t = int16_t(word_at(outcomes, i));
        if (t != -1 && (t < 0 || t >= s.count[7])) return SNARIO_BAD_TRIGGER;
    }
    return check_references(s);
}
