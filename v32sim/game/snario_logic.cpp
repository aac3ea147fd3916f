// The mission's rule language: conditions over the mission's state,
// triggers that remember their outcome, events that run actions once, and
// goals that turn triggers into points and radio messages.
#include "v32sim/game/snario.h"

#include "v32sim/files/exchange.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"

namespace {

constexpr const char* MODULE = "snario.c";

[[noreturn]] void fail(uint16_t line) { system_error_exit(MODULE, line, nullptr); }

// Moves the shared position past the word it reads. Each evaluator leaves position just after its
// own expression, which is how a node finds its next child.
uint16_t next_word(uint16_t* position) {
    if (*position >= uint16_t(snario_condition_count)) fail(SNARIO_BAD_CONDITION);
    return snario_conditions[(*position)++];
}

// Triggers being evaluated: one met again inside its own condition is 0.
constexpr int EVAL_DEPTH = 32;
uint16_t evaluating[EVAL_DEPTH];
int evaluating_depth = 0;

MissionTrigger* trigger_at(uint16_t index) {
    if (index >= uint16_t(snario_trigger_count)) fail(SNARIO_BAD_TRIGGER);
    return &snario_triggers[index];
}

const MissionGroup* group_at(uint16_t index) {
    if (index >= uint16_t(snario_group_count)) fail(SNARIO_BAD_GROUP);
    return &snario_groups[index];
}

const MissionPoint* point_at(uint16_t index) {
    if (index >= uint16_t(snario_point_count)) fail(SNARIO_BAD_POINT);
    return &snario_points[index];
}

MissionObject* member(const MissionGroup* g, int i) {
    return snario_unit(snario_list_word(uint16_t(g->first_member + i)));
}

// An empty group counts as destroyed.
bool group_destroyed(const MissionGroup* g) {
    for (int i = 0; i < g->member_count; ++i)
        if (!(member(g, i)->status & UNIT_DESTROYED)) return false;
    return true;
}

// Subtracts and negates unsigned, so no input overflows: -5 and 3 give 8, and a difference of
// INT32_MIN gives 80000000h.
uint32_t distance(int32_t a, int32_t b) {
    const int32_t d = int32_t(uint32_t(a) - uint32_t(b));
    return d < 0 ? 0u - uint32_t(d) : uint32_t(d);
}

// Strictly below the range: 100 apart is not near at a range of 100, and nothing is near at 0.
bool axis_near(int32_t a, int32_t b, uint16_t range) { return distance(a, b) < range; }

// Passes on only the lines that end within the pool: asked for 3 where two terminated lines and an
// unfinished tail remain, it sends 2. With no whole line it sends an empty text and 0. The index
// is checked even when no hook is set.
void queue_message(uint16_t index) {
    if (index >= uint16_t(snario_message_count)) fail(SNARIO_BAD_MESSAGE);
    const MissionMessage& m = snario_messages[index];
    if (!msg_queue_hook) return;
    // The queue keeps the text where it lies: the lines in the pool, as
    // many of them as the pool holds.
    uint32_t p = m.text;
    int16_t lines = 0;
    while (lines < m.lines && p < uint32_t(snario_pool_size)) {
        while (p < uint32_t(snario_pool_size) && snario_pool[p]) ++p;
        if (p >= uint32_t(snario_pool_size)) break;
        ++p;
        ++lines;
    }
    const char* text = m.text < uint16_t(snario_pool_size) ? reinterpret_cast<const char*>(snario_pool) + m.text : "";
    msg_queue_hook(lines ? text : "", lines, 1, m.kind);
}

int node_depth = 0;

// Each child must be evaluated or skipped, so that position ends past the node. A trigger in a
// skipped child is not evaluated, so a LATCH_ONCE one there stays undecided. With no children AND
// gives 1, OR 0 and NOT 1.
int16_t eval_node(uint16_t w, uint16_t* position) {
    const int children = (w >> 8) & 0x7F;
    const uint8_t op = uint8_t(w);
    if (op > 2) fail(SNARIO_BAD_NODE);
    if (op == 2) {
        // NOT takes one child; any further ones are passed over.
        int16_t v = 1;
        for (int i = 0; i < children; ++i) {
            if (i == 0) v = int16_t(!snario_eval_condition(position));
            else snario_skip_condition(position);
        }
        return v;
    }
    const int16_t stop = op == 0 ? 0 : 1;  // AND stops at a 0, OR at a 1
    int16_t v = op == 0 ? 1 : 0;
    for (int i = 0; i < children; ++i) {
        if (v == stop) {
            snario_skip_condition(position);
            continue;
        }
        v = snario_eval_condition(position);
    }
    return v;
}

}  // namespace

MissionObject* snario_unit(uint16_t index) {
    if (index >= uint16_t(mission_object_count)) fail(SNARIO_BAD_UNIT);
    return &mission_objects[index];
}

uint16_t snario_list_word(uint16_t index) {
    if (index >= uint16_t(snario_index_count)) fail(SNARIO_BAD_LIST);
    return snario_index_list[index];
}

// A box test, not a radius: each axis must be within range on its own, and a destroyed unit is
// near nothing.
int16_t snario_objects_near(const MissionObject* a, const MissionObject* b, uint16_t range) {
    if ((a->status | b->status) & UNIT_DESTROYED) return 0;
    const LVec3 pa = *unit_position(a), pb = *unit_position(b);
    return axis_near(pa.x, pb.x, range) && axis_near(pa.y, pb.y, range) && axis_near(pa.z, pb.z, range);
}

// INT32_MIN in a coordinate leaves that axis out: with z at INT32_MIN only x and y are compared.
int16_t snario_point_near(const MissionPoint* point, const MissionObject* unit, uint16_t range) {
    if (unit->status & UNIT_DESTROYED) return 0;
    const LVec3 p = *unit_position(unit);
    const int32_t q[3] = {point->x, point->y, point->z}, u[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i)
        if (q[i] != INT32_MIN && !axis_near(q[i], u[i], range)) return 0;
    return 1;
}

// All three operands are read first, so an early answer still leaves position past them. With
// 0800h a is a point and b a unit; with 2000h both are units. Otherwise a is a group, b is a point
// (0100h), a unit (0400h) or a second group, and one near member is enough.
int16_t snario_proximity_test(uint16_t opcode, uint16_t* position) {
    const uint16_t a = next_word(position), b = next_word(position), range = next_word(position);
    if (opcode & 0x0800) return snario_point_near(point_at(a), snario_unit(b), range);
    if (opcode & 0x2000) return snario_objects_near(snario_unit(a), snario_unit(b), range);
    const MissionGroup* ga = group_at(a);
    for (int i = 0; i < ga->member_count; ++i) {
        const MissionObject* m = member(ga, i);
        if (opcode & 0x0100) {
            if (snario_point_near(point_at(b), m, range)) return 1;
        } else if (opcode & 0x0400) {
            if (snario_objects_near(m, snario_unit(b), range)) return 1;
        } else {
            const MissionGroup* gb = group_at(b);
            for (int j = 0; j < gb->member_count; ++j)
                if (snario_objects_near(m, member(gb, j), range)) return 1;
        }
    }
    return 0;
}

// Walks with a counter instead of recursion and evaluates nothing. For 8200h, 0, 7 and three
// operands, pending goes 1, 2, 1, 0 and position moves on 6 words.
void snario_skip_condition(uint16_t* position) {
    // Each expression pending; a node adds its children.
    uint32_t pending = 1;
    while (pending) {
        if (*position >= uint16_t(snario_condition_count)) fail(SNARIO_SKIP_TEST);
        const uint16_t w = snario_conditions[(*position)++];
        --pending;
        if (w & 0x8000) {
            pending += (w >> 8) & 0x7F;
            continue;
        }
        if (w & 0x4000) continue;
        uint16_t operands = 0;
        // An unknown test has no known operand count, so the next expression could not be found. A
        // test added to snario_eval_condition needs its count here and in check_expression.
        switch (w & 0xFF) {
        case 0: case 1: case 4: case 5: case 6: case 8: case 9: case 10: break;
        case 2: case 3: operands = 1; break;
        case 7: operands = 3; break;
        default: fail(SNARIO_SKIP_TEST);
        }
        if (uint32_t(*position) + operands > uint32_t(snario_condition_count)) fail(SNARIO_SKIP_TEST);
        *position = uint16_t(*position + operands);
    }
}

// The top bits choose the form: 8000h a node, 4000h a trigger with its index in the low 14 bits
// (4005h is trigger 5), neither a test numbered by the low byte. The node bit goes first, because
// a count of 64 or more children also sets 4000h.
int16_t snario_eval_condition(uint16_t* position) {
    const uint16_t w = next_word(position);
    if (w & 0x8000) {
        // Nodes nest at most so deep: the evaluation recurses.
        if (node_depth >= SNARIO_CONDITION_DEPTH) fail(SNARIO_BAD_CONDITION);
        ++node_depth;
        const int16_t v = eval_node(w, position);
        --node_depth;
        return v;
    }
    if (w & 0x4000) return snario_trigger(uint16_t(w & 0x3FFF));
    switch (w & 0xFF) {
    case 0: return sim_in.play_mode == 2;
    case 1: return sim_in.play_mode == 1;
    case 2: {
        const uint16_t index = next_word(position);
        if (w & 0x2000) return group_destroyed(group_at(index));
        return (snario_unit(index)->status & UNIT_DESTROYED) != 0;
    }
    case 3: {
        const uint16_t index = next_word(position);
        if (index >= uint16_t(snario_timer_count)) fail(SNARIO_BAD_TIMER);
        const MissionTimer& t = snario_timers[index];
        return t.started && snario_clock >= t.expiry;
    }
    case 4: return sim_in.level == 2;
    case 5: return sim_in.level == 1;
    case 6: return sim_in.level == 0;
    case 7: return snario_proximity_test(w, position);
    case 8: {
        // At most 63, since both top bits are clear by now; a flag from SIM_FLAGS up reads as
        // unset.
        const uint8_t flag = uint8_t(w >> 8);
        return sim_in.play_mode == 2 && flag < SIM_FLAGS && sim_in.campaign_flags[flag] != 0;
    }
    case 9: return snario_friendly_losses == 1;
    case 10: return snario_friendly_losses > 1;
    default: fail(SNARIO_BAD_TEST);
    }
}

// enabled is tested before the latch, so a disabled trigger answers 0 even when latched true.
int16_t snario_trigger(uint16_t index) {
    MissionTrigger* t = trigger_at(index);
    if (!t->enabled) return 0;
    switch (t->latch) {
    case LATCH_EVERY_TIME:
    case LATCH_ONCE: break;
    case LATCH_TRUE: return 1;
    default: return 0;
    }
    // Ends cycles: if trigger 3 refers to 4 and 4 back to 3, the inner 3 answers 0. For this the
    // index must be pushed before the condition runs. A trigger met with 32 already open also
    // answers 0.
    for (int i = 0; i < evaluating_depth; ++i)
        if (evaluating[i] == index) return 0;
    if (evaluating_depth >= EVAL_DEPTH) return 0;
    evaluating[evaluating_depth++] = index;
    // Each trigger's condition nests on its own.
    const int outer_depth = node_depth;
    node_depth = 0;
    uint16_t position = t->condition;
    const int16_t v = snario_eval_condition(&position);
    node_depth = outer_depth;
    --evaluating_depth;
    // The first evaluation settles a LATCH_ONCE trigger either way: a 0 becomes LATCH_FALSE, and
    // later calls answer 0 without reading the condition.
    if (t->latch == LATCH_ONCE) t->latch = v ? LATCH_TRUE : LATCH_FALSE;
    return v;
}

void snario_object_action(MissionAction* action) {
    if (action->target_kind >= 128) return;
    if (action->target_kind == ACTION_MAP_ENTRY) {
        if (action->index >= uint16_t(snario_map_entry_count)) fail(SNARIO_BAD_MAP_ENTRY);
        MapEntry& e = snario_map_entries[action->index];
        if (action->type == 1) e.hidden = 1;
        else if (action->type == 2) e.hidden = 0;
        return;
    }
    MissionObject* u = snario_unit(action->index);
    switch (action->type) {
    case 0:
        unit_destroy(u);
        // Spends the action: an event naming it again returns at the top instead of destroying the
        // unit a second time.
        action->target_kind = 255;
        break;
    case 1: u->mission_flags |= UNIT_HOLD; break;
    case 2: u->mission_flags &= uint8_t(~UNIT_HOLD); break;
    case 3: u->mission_flags |= UNIT_NOT_TARGET; break;
    case 4: u->mission_flags &= uint8_t(~UNIT_NOT_TARGET); break;
    default: break;
    }
}

// Events run in table order and see what earlier ones did: a trigger enabled by event 0 can fire
// event 5 in the same call, but one enabled by event 5 reaches event 0 only in the next.
void snario_run_events() {
    for (int16_t e = 0; e < snario_event_count; ++e) {
        MissionEvent& ev = snario_events[e];
        if (!ev.action_count || !snario_trigger(ev.trigger)) continue;
        for (int i = 0; i < ev.action_count; ++i) {
            const uint16_t code = snario_list_word(uint16_t(ev.first_action + i));
            const uint16_t n = code & 0x7FF;
            if (code <= 0x07FF) {
                snario_unit(n)->status |= UNIT_ACTIVE;
            } else if (code >= 0x8000 && code <= 0x87FF) {
                queue_message(n);
            } else if (code >= 0xC000 && code <= 0xC7FF) {
                if (n >= uint16_t(snario_timer_count)) fail(SNARIO_BAD_TIMER);
                MissionTimer& t = snario_timers[n];
                t.started = 1;
                // Turns a relative time into a clock time: 300 started at clock 1200 expires at
                // 1500.
                t.expiry = int32_t(uint32_t(t.expiry) + uint32_t(snario_clock));
            } else if (code >= 0xE000 && code <= 0xE7FF) {
                if (n >= uint16_t(snario_map_entry_count)) fail(SNARIO_BAD_MAP_ENTRY);
                snario_map_entries[n].shown = 1;
            } else if (code >= 0xF000 && code <= 0xF7FF) {
                trigger_at(n)->enabled = 1;
            } else if (code >= 0xF800) {
                if (n >= uint16_t(snario_action_count)) fail(SNARIO_BAD_UNIT_ACTION);
                snario_object_action(&snario_actions[n]);
            } else {
                fail(SNARIO_BAD_ACTION);
            }
        }
        ev.action_count = 0;
    }
}

// Success is tried first and wins when both hold; the failure trigger is then not evaluated. When
// neither holds the state stays. The sum starts from 0 on each call, so repeated calls don't pile
// up points. points may be null, and with no goals the answer is 1.
int16_t snario_check_goals(int16_t* points) {
    int16_t sum = 0, decided = 1;
    for (int16_t g = 0; g < snario_goal_count; ++g) {
        MissionGoal& goal = snario_goals[g];
        const uint8_t was = goal.state;
        if (snario_trigger(goal.success_trigger)) {
            goal.state = GOAL_SUCCEEDED;
            sum = int16_t(sum + goal.points);
        } else if (snario_trigger(goal.failure_trigger)) {
            goal.state = GOAL_FAILED;
        }
        if (goal.state == GOAL_OPEN) decided = 0;
        if (goal.state != was) queue_message(goal.state == GOAL_SUCCEEDED ? goal.success_message : goal.failure_message);
    }
    if (points) *points = sum;
    return decided;
}

// Events go before the units, so a unit activated or put on hold in this step is already so when
// the units are updated.
void snario_update() {
    snario_run_events();
    if (unit_update_all_hook) unit_update_all_hook();
}
