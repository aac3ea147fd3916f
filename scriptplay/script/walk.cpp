/*
 * Advances the objects of a tile map by one step a call and carries out the operations that give
 * them an action or a cell. tile_object_prepare must come first: it turns the script's values into
 * a cell, an action and its animation. After that tile_object_step sends play mode 100 to
 * obj_move, which picks a move, an action for it and the time to change cells, and other modes to
 * obj_act, which plays one action and repeats it. Both work on the object's state bytes and its
 * tile bytes, and a queued action waits for the end of the running animation.
 */
#include "scriptplay/script/walk.h"

#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tilemap.h"

#include "pc/core/memory.h"

namespace {

// walk_move puts 1 here when a walk cannot go on as planned; no step in the walk puts it back to
// 0.
inline constexpr uint32_t VAR_BLOCKED = 56;
inline constexpr uint8_t ALT = 0x38, SPACE = 0x39, F1 = 0x3B, F8 = 0x42;
// No action, in the NEXT and QUEUED bytes.
inline constexpr uint8_t NONE = 255;
// Cell kinds with actions of their own on maps 640 pixels wide.
inline constexpr uint8_t KIND_TWO_ROWS = 10, KIND_LADDER = 19, KIND_STAIRS = 20;

uint8_t* state_of(const AnimObject& o) { return pc::mem_at(o.state); }
int32_t get32(pc::FarPtr p) { return int32_t(scr_peek_u32(pc::mem_at(p))); }
void put32(pc::FarPtr p, int32_t v) {
    uint8_t* m = pc::mem_at(p);
    for (int i = 0; i < 4; ++i) m[i] = uint8_t(uint32_t(v) >> (8 * i));
}
void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }
int16_t s16_at(const uint8_t* p) { return int16_t(scr_peek_u16(p)); }

// Null when there is no such animation, which callers must check. The fields used here are the
// start position at bytes 2 and 4, the step added when the animation is over at 6 and 8, and the
// frame count at 11.
const uint8_t* animation_of(const uint8_t* st) { return obj_animation(st[anim::LAYER], st[anim::ANIMATION]); }
uint16_t frame_count(const uint8_t* st) {
    const uint8_t* a = animation_of(st);
    return a ? scr_peek_u16(a + 11) : 0;
}

// The object takes action a: its layer and animation from the table (kept
// when the table has no such action), frame 0.
void take(AnimObject& o, uint8_t a) {
    uint8_t* st = state_of(o);
    st[anim::CURRENT] = a;
    // Byte 0 of the record is the layer and byte 2 the animation. The position is not touched:
    // callers place the object afterwards.
    if (const uint8_t* r = tile_action(o, a)) {
        st[anim::LAYER] = r[0];
        st[anim::ANIMATION] = r[2];
    }
    st[anim::FRAME] = 0;
}

// Taking an action from operations 85 and 86: shown, not paused, byte 12
// the new frame count.
void start(AnimObject& o, uint8_t a) {
    take(o, a);
    uint8_t* st = state_of(o);
    st[anim::PAUSED] = 0;
    st[anim::VISIBILITY] = 0;
    st[anim::ENDED] = uint8_t(frame_count(st));
}

// The actions that change the cell. The list must match the cases of move_cell, or obj_move would
// skip or waste the change halfway through an animation.
bool moves(uint8_t a) { return a <= 7 || a == 26 || a == 27 || (a >= 38 && a <= 43); }

// Rows grow downward. Actions 40 to 43 cross two rows and one column; turning and standing actions
// leave the cell alone.
void move_cell(AnimObject& o, uint8_t a) {
    int dx = 0, dy = 0;
    switch (a) {
    case 0: dx = -1; break;
    case 1: dx = -1, dy = -1; break;
    case 2: case 26: case 38: dy = -1; break;
    case 3: dx = 1, dy = -1; break;
    case 4: dx = 1; break;
    case 5: dx = 1, dy = 1; break;
    case 6: case 27: case 39: dy = 1; break;
    case 7: dx = -1, dy = 1; break;
    case 40: dx = -1, dy = -2; break;
    case 41: dx = -1, dy = 2; break;
    case 42: dx = 1, dy = -2; break;
    case 43: dx = 1, dy = 2; break;
    default: return;
    }
    o.tile[tile::CELL_X] = uint8_t(o.tile[tile::CELL_X] + dx);
    o.tile[tile::CELL_Y] = uint8_t(o.tile[tile::CELL_Y] + dy);
}

// Called after the frame has advanced, so rule 6 pauses once the count is reached. Rules 0 and 1
// lift a pause at each step; a rule not listed, such as 11, leaves the pause byte as it is.
void apply_pause_rule(uint8_t* st, uint16_t count) {
    switch (st[anim::PAUSE_RULE]) {
    case 0: case 1: st[anim::PAUSED] = 0; break;
    case 4:
        if (st[anim::FRAME] == 0) st[anim::PAUSED] = 1;
        break;
    case 6:
        if (st[anim::FRAME] >= count) st[anim::PAUSED] = 1;
        break;
    default: break;
    }
}

// The facing that an action gives; standing actions turn arrival into
// standing.
void follow_facing(uint8_t* st) {
    const uint8_t a = st[anim::CURRENT];
    switch (a) {
    case 2: case 15: case 18: case 21: case 26: case 38: st[anim::FACING] = FACE_UP; return;
    case 3: case 4: case 5: case 12: case 19: case 22: case 42: case 43: st[anim::FACING] = FACE_RIGHT; return;
    case 6: case 14: case 17: case 20: case 27: case 39: st[anim::FACING] = FACE_DOWN; return;
    case 8: case 9: case 28: case 29:
        if (st[anim::WALK] == WALK_ARRIVED) st[anim::WALK] = WALK_STANDING;
        return;
    default: break;
    }
    // These actions keep the facing. What is left, 0, 1, 7, 13, 16, 23, 40 and 41, faces left, so
    // a diagonal move faces sideways, and a turn ends in the direction it turned to.
    if (a == 10 || a == 11 || a == 24 || a == 25 || (a >= 30 && a <= 37) || a >= 44) return;
    st[anim::FACING] = FACE_LEFT;
}

// The action that shows a move; the cell kinds of 640-wide maps come
// after.
uint8_t move_action(const AnimObject& o, uint16_t move) {
    const uint8_t* st = state_of(o);
    const int16_t facing = st[anim::FACING];
    uint8_t a = 0;
    switch (move) {
    case TILE_UP_LEFT: a = 1; break;
    // A figure facing another way turns first: facing left and going up gives 18, which stays on
    // its cell; follow_facing then sets FACE_UP and the next choice is 2.
    case TILE_UP: a = uint8_t(facing != FACE_UP ? tile_turn_action(facing, FACE_UP) : 2); break;
    case TILE_UP_RIGHT: a = 3; break;
    case TILE_LEFT: a = uint8_t(tile_turn_action(facing, FACE_LEFT)); break;
    case TILE_RIGHT: a = uint8_t(tile_turn_action(facing, FACE_RIGHT)); break;
    case TILE_DOWN_LEFT: a = 7; break;
    case TILE_DOWN: a = uint8_t(facing != FACE_DOWN ? tile_turn_action(facing, FACE_DOWN) : 6); break;
    case TILE_DOWN_RIGHT: a = 5; break;
    default:
        // No move gives the standing action of the present facing.
        a = facing == FACE_UP ? 29 : facing == FACE_RIGHT ? 9 : facing == FACE_DOWN ? 28 : 8;
        break;
    }
    if (tile_map_width != 640) return a;
    const int16_t x = o.tile[tile::CELL_X], y = o.tile[tile::CELL_Y];
    const uint8_t kind = tile_cell(x, y);
    auto is10 = [](int16_t cx, int16_t cy) { return tile_cell(cx, cy) == KIND_TWO_ROWS; };
    const bool on10 = kind == KIND_TWO_ROWS;
    switch (move) {
    // A diagonal crosses two rows only when both ends are of kind 10: from (5, 8) with (4, 6) of
    // that kind the action is 40, and move_cell arrives at (4, 6). Otherwise it is the one-row
    // action.
    case TILE_UP_LEFT: return on10 && is10(int16_t(x - 1), int16_t(y - 2)) ? 40 : 1;
    case TILE_UP_RIGHT: return on10 && is10(int16_t(x + 1), int16_t(y - 2)) ? 42 : 3;
    case TILE_DOWN_LEFT: return on10 && is10(int16_t(x - 1), int16_t(y + 2)) ? 41 : 7;
    case TILE_DOWN_RIGHT: return on10 && is10(int16_t(x + 1), int16_t(y + 2)) ? 43 : 5;
    case TILE_UP:
        // Going straight up from such a cell tries the left diagonal before the right one, then
        // falls back to 2.
        if (on10) return is10(int16_t(x - 1), int16_t(y - 2)) ? 40 : is10(int16_t(x + 1), int16_t(y - 2)) ? 42 : 2;
        // Stairs and ladders replace a turn as well, so the climb starts whatever the facing.
        return kind == KIND_STAIRS ? 38 : kind == KIND_LADDER ? 26 : a;
    case TILE_DOWN: return kind == KIND_STAIRS ? 39 : kind == KIND_LADDER ? 27 : a;
    default: return a;
    }
}

// Step 3 of the walk: the move toward the intermediate target, after the
// waypoints moved it on.
uint16_t walk_move(AnimObject& o) {
    uint8_t* st = state_of(o);
    uint8_t* t = o.tile;
    const bool at_final = t[tile::CELL_X] == t[tile::FINAL_X] && t[tile::CELL_Y] == t[tile::FINAL_Y];
    if (st[anim::WALK] == WALK_STRAIGHT) {
        const uint16_t m = tile_step(t[tile::CELL_X], t[tile::CELL_Y], t[tile::INTER_X], t[tile::INTER_Y]);
        if (!m) st[anim::WALK] = WALK_STOPPED;
        // Tested after the line above, so a figure on its final cell ends as arrived and not as
        // stopped, although it has no move left either.
        if (at_final) st[anim::WALK] = WALK_ARRIVED;
        return m;
    }
    if (st[anim::WALK] != WALK_WAYPOINTS) return 0;
    if (at_final) {
        st[anim::WALK] = WALK_ARRIVED;
        t[tile::INTER_X] = t[tile::FINAL_X];
        t[tile::INTER_Y] = t[tile::FINAL_Y];
        return 0;
    }
    // Tried at each step: as soon as the final cell can be reached directly, the remaining
    // waypoints are dropped. With no object passed, the barrier rule does not apply.
    if (tile_walk_check(nullptr, t[tile::CELL_X], t[tile::CELL_Y], t[tile::FINAL_X], t[tile::FINAL_Y]) == 1) {
        t[tile::INTER_X] = t[tile::FINAL_X];
        t[tile::INTER_Y] = t[tile::FINAL_Y];
    } else if (t[tile::CELL_X] == t[tile::INTER_X] && t[tile::CELL_Y] == t[tile::INTER_Y] &&
               tile_waypoints_used() > 0) {
        // A reference, so a change tile_waypoint_advance makes to the waypoint byte is seen by the
        // lines after it; target is a copy taken before.
        uint8_t& cur = t[tile::WAYPOINT];
        const uint8_t target = t[tile::TARGET_WAYPOINT];
        if (cur != target) {
            tile_waypoint_advance(o, t[tile::CELL_X], t[tile::CELL_Y]);
            // The walk heads for entry cur, and cur then moves one on toward the target for the
            // next arrival. With cur 2 and target 5, unless the advance changes them, the figure
            // goes to entry 2 while the byte already says 3.
            t[tile::INTER_X] = tile_waypoints[3 * cur];
            t[tile::INTER_Y] = tile_waypoints[3 * cur + 1];
            if (tile_walk_check(&o, t[tile::CELL_X], t[tile::CELL_Y], t[tile::INTER_X], t[tile::INTER_Y]) != 1) {
                put_var(VAR_BLOCKED, 1);
                st[anim::WALK] = WALK_STOPPED;
            }
            if (cur < target)
                ++cur;
            else if (cur > target)
                --cur;
        } else if (tile_cell(t[tile::FINAL_X], t[tile::FINAL_Y]) != 0) {
            // The final cell is open but was not reached from here, so the figure goes to the
            // target waypoint and the script is told.
            put_var(VAR_BLOCKED, 1);
            t[tile::INTER_X] = tile_waypoints[3 * cur];
            t[tile::INTER_Y] = tile_waypoints[3 * cur + 1];
        } else {
            // The final cell itself is blocked. The figure walks straight toward it until
            // tile_step gives no move, which ends the walk in the branch above.
            st[anim::WALK] = WALK_STRAIGHT;
            t[tile::INTER_X] = t[tile::FINAL_X];
            t[tile::INTER_Y] = t[tile::FINAL_Y];
        }
    }
    return tile_step(t[tile::CELL_X], t[tile::CELL_Y], t[tile::INTER_X], t[tile::INTER_Y]);
}

// A queued action other than the current one takes over at the end of
// the animation: frame 0, the position moved by the finished
// animation's step, the cell kept.
void take_queued(AnimObject& o) {
    uint8_t* st = state_of(o);
    const uint8_t* a = animation_of(st);
    // Read before take, which replaces the layer and animation they come from.
    const int16_t dx = a ? s16_at(a + 6) : 0, dy = a ? s16_at(a + 8) : 0;
    const uint8_t q = st[anim::QUEUED];
    take(o, q);
    st[anim::NEXT] = q;
    st[anim::QUEUED] = NONE;
    put32(o.x, get32(o.x) + dx);
    put32(o.y, get32(o.y) + dy);
}

// Width and height of the first piece of frame 0 of the object's
// animation at its position.
void first_piece(const AnimObject& o, int32_t* w, int32_t* h) {
    const uint8_t* st = state_of(o);
    // Marked empty first, so that a frame without pieces gives 0 by 0 and not the size left by an
    // earlier call.
    obj_box_left = OBJ_EMPTY;
    obj_draw_frame(st[anim::ANIMATION], 0, st[anim::LAYER], 0, int16_t(get32(o.x)), int16_t(get32(o.y)), 0);
    *w = obj_box_left == OBJ_EMPTY ? 0 : obj_first_right - obj_first_left;
    *h = obj_box_left == OBJ_EMPTY ? 0 : obj_first_bottom - obj_first_top;
}

}  // namespace

int16_t tile_turn_action(int16_t facing, int16_t direction) {
    // Rows are the facing, columns the direction, both in the order left, up, right, down. The
    // diagonal holds the plain moves 0, 2, 4 and 6; facing up and going right is row 1, column 2:
    // action 12.
    static constexpr int8_t table[4][4] = {{0, 18, 19, 20}, {13, 2, 12, 14}, {16, 15, 4, 17}, {23, 21, 22, 6}};
    // Anything but the four facings counts as left.
    auto index = [](int16_t v) { return v == FACE_UP ? 1 : v == FACE_RIGHT ? 2 : v == FACE_DOWN ? 3 : 0; };
    return table[index(facing)][index(direction)];
}

// Both steps call this before they advance the frame, so an entry fires for the frame reached by
// the step before.
void obj_frame_sounds(const AnimObject& o) {
    const uint8_t* st = state_of(o);
    const uint8_t* r = tile_action(o, st[anim::CURRENT]);
    if (!r) return;
    const int16_t n = s16_at(r + 4);
    for (int16_t k = 0; k < n; ++k) {
        const uint8_t* e = r + 6 + 6 * k;
        const int8_t sound = int8_t(e[0]);
        // In an entry, byte 0 is the sound, byte 1 the frame, bytes 2 and 3 the rate, and byte 5
        // selects the speaker. A negative sound is skipped unless the speaker is selected, as it
        // would index tile_sounds below 0.
        if (e[1] != st[anim::FRAME] || (sound < 0 && e[5] == 0)) continue;
        const uint16_t rate = scr_peek_u16(e + 2);
        if (e[5] != 0) {
            // A frequency of 0 is a silence of the entry's length.
            if (rate != 0) spk_tone(int16_t(rate));
            // The step waits here: a length of 5 holds everything for 50 ms.
            tick_delay_ms(uint16_t(e[4] * 10));
            spk_off();
            continue;
        }
        // The running sample stops even if the new one then turns out not to be playable.
        pcm_stop(0);
        if (sound >= tile_sound_count) continue;
        const int16_t got = tile_sounds[sound];
        if (got < 0) continue;
        const SndSlot& s = snd_slots[got & 0x7FFF];
        if (s.pointer && !(s.kind & SND_MUSIC)) pcm_play(static_cast<SampleRecord*>(s.pointer), e[4], int16_t(rate));
    }
}

void obj_move(AnimObject& o) {
    uint8_t* st = state_of(o);
    if (key_state[ALT] == 0xFF && key_state[SPACE] == 0xFF && key_state[F1] == 0xFF && key_state[F8] == 0xFF)
        tile_debug_view();
    // The row serves as the drawing depth, so a figure lower on the map counts as nearer. It is
    // taken before this step moves the cell.
    st[anim::DEPTH] = o.tile[tile::CELL_Y];
    st[anim::TARGET_X] = o.tile[tile::FINAL_X];
    st[anim::TARGET_Y] = o.tile[tile::FINAL_Y];
    const uint16_t move = walk_move(o);
    st[anim::NEXT] = move_action(o, move);
    obj_frame_sounds(o);
    if (!st[anim::PAUSED]) st[anim::FRAME] = uint8_t(st[anim::FRAME] + 1);
    const uint16_t count = frame_count(st);
    apply_pause_rule(st, count);
    follow_facing(st);
    const uint8_t cur = st[anim::CURRENT], next = st[anim::NEXT], queued = st[anim::QUEUED];
    // A queued action has to wait for the last frame, and one equal to the current action does not
    // interrupt it: the walk goes on as if nothing were queued.
    if (queued == NONE || st[anim::FRAME] < count || queued == cur) {
        // A repeated walking action covers two cells: one is entered as the animation starts, by
        // the move_cell at its end below, the other here. With 8 frames this is frame 4, with 7
        // also 4.
        if (moves(cur) && st[anim::FRAME] == (count + 1) / 2) {
            move_cell(o, next);
            // If the action stays the same, its own frames carry the picture on and placing it
            // would make it jump. A new action starts at frame 0 and has to be set on its cell.
            if (next != cur) {
                take(o, next);
                st[anim::ENDED] = uint8_t(frame_count(st));
                tile_place(o);
            }
        }
        if (st[anim::FRAME] >= count) {
            take(o, next);
            st[anim::ENDED] = uint8_t(frame_count(st));
            move_cell(o, next);
            tile_place(o);
        }
    } else {
        take_queued(o);
        st[anim::ENDED] = uint8_t(frame_count(st));
    }
}

void obj_act(AnimObject& o) {
    uint8_t* st = state_of(o);
    if (st[anim::VISIBILITY] != 0) return;
    uint16_t count = frame_count(st);
    st[anim::ENDED] = uint8_t(count);
    obj_frame_sounds(o);
    if (!st[anim::PAUSED]) st[anim::FRAME] = uint8_t(st[anim::FRAME] + 1);
    apply_pause_rule(st, count);
    if (st[anim::FRAME] < count) return;
    if (st[anim::QUEUED] == NONE) {
        // REPEATS counts the extra steps on the last frame. With 5 frames and a delay of 2, the
        // end sets frame 4 twice, each time counting down, and at the third arrival the counter is
        // reloaded and frame 0 begins again.
        if (int8_t(st[anim::REPEATS]) <= 0) {
            st[anim::REPEATS] = st[anim::REPEAT_DELAY];
            st[anim::FRAME] = 0;
        } else {
            --st[anim::REPEATS];
            st[anim::FRAME] = uint8_t(count > 0 ? count - 1 : 0);
        }
        return;
    }
    take_queued(o);
    st[anim::ENDED] = uint8_t(frame_count(st));
    st[anim::PAUSED] = 0;
}

void xop_obj_set_state() {
    const int16_t n = expr_eval(), d = expr_eval(), e = expr_eval();
    AnimObject* o = tile_object(n);
    if (!o || d < 0 || d >= TILE_ACTIONS) return;
    uint8_t* st = state_of(*o);
    // The rule is stored before the action is looked up, so it changes even when the table has no
    // such action.
    st[anim::PAUSE_RULE] = uint8_t(e);
    if (!tile_action(*o, d)) return;
    switch (e) {
    case 0: {
        start(*o, uint8_t(d));
        if (const uint8_t* a = animation_of(st)) {
            // The object goes to the position stored in the new animation, wherever it was.
            put32(o->x, s16_at(a + 2));
            put32(o->y, s16_at(a + 4));
        }
        break;
    }
    case 1: case 4: case 6: {
        int32_t w0 = 0, h0 = 0, w1 = 0, h1 = 0;
        // Size and step of the old animation have to be taken before start replaces it.
        first_piece(*o, &w0, &h0);
        const uint8_t* a = animation_of(st);
        const int16_t dx = a ? s16_at(a + 6) : 0, dy = a ? s16_at(a + 8) : 0;
        start(*o, uint8_t(d));
        first_piece(*o, &w1, &h1);
        // The position shifts by the difference in size plus the old animation's step: x 100,
        // widths 30 and 24 and a step of 4 give 110.
        put32(o->x, get32(o->x) + w0 - w1 + dx);
        put32(o->y, get32(o->y) + h0 - h1 + dy);
        break;
    }
    case 11:
        start(*o, uint8_t(d));
        tile_place(*o);
        break;
    default: break;
    }
}

void xop_obj_place() {
    const int16_t n = expr_eval(), x = expr_eval(), y = expr_eval(), c = expr_eval();
    AnimObject* o = tile_object(n);
    if (!o || c < -1 || c >= TILE_ACTIONS) return;
    uint8_t* st = state_of(*o);
    o->tile[tile::CELL_X] = uint8_t(x);
    o->tile[tile::CELL_Y] = uint8_t(y);
    st[anim::DEPTH] = uint8_t(y);
    // -1 moves the object and keeps its action, started again from frame 0; the path is not set up
    // in this case.
    if (c == -1) {
        st[anim::FRAME] = 0;
        st[anim::PAUSED] = 0;
        st[anim::VISIBILITY] = 0;
        st[anim::ENDED] = 0;
        tile_place(*o);
        return;
    }
    if (tile_action(*o, c)) {
        start(*o, uint8_t(c));
        tile_place(*o);
        // The standing actions need this because follow_facing leaves the facing alone for them;
        // without it the next turn would start from the old direction.
        if (c == 8) st[anim::FACING] = FACE_LEFT;
        if (c == 9) st[anim::FACING] = FACE_RIGHT;
        if (c == 28) st[anim::FACING] = FACE_DOWN;
        if (c == 29) st[anim::FACING] = FACE_UP;
    }
    // Runs even when the action was missing, since the cell has changed and the old path no longer
    // starts there.
    tile_path_setup(*o);
}

void tile_object_step(int16_t n) {
    AnimObject* o = tile_object(n);
    if (!o) return;
    if (state_of(*o)[anim::MODE] == 100)
        obj_move(*o);
    else
        obj_act(*o);
}

// Runs once for values freshly set by the script: take overwrites the animation byte with a real
// animation number, so a second call would read that as an action.
void tile_object_prepare(int16_t n) {
    AnimObject* o = tile_object(n);
    if (!o) return;
    uint8_t* st = state_of(*o);
    st[anim::NEXT] = NONE;
    st[anim::QUEUED] = NONE;
    // The animation byte is an action number; the frame stays as set.
    const uint8_t action = st[anim::ANIMATION], frame = st[anim::FRAME];
    if (st[anim::MODE] == 100) {
        const int32_t cx = get32(o->x), cy = get32(o->y);
        uint8_t* t = o->tile;
        // In mode 100 the position variables hold a cell at first, and x is then turned into
        // pixels: cell 5 with a width of 32 becomes 160. Both targets start on the figure's own
        // cell, so it has nowhere to go yet.
        t[tile::CELL_X] = t[tile::INTER_X] = t[tile::FINAL_X] = uint8_t(cx);
        t[tile::CELL_Y] = t[tile::INTER_Y] = t[tile::FINAL_Y] = uint8_t(cy);
        put32(o->x, cx * tile_cell_width);
        st[anim::REPEATS] = st[anim::REPEAT_DELAY];
        st[anim::WALK] = WALK_STOPPED;
        st[anim::FOLLOW] = 0;
        take(*o, action);
        // take has set the frame to 0, so the script's choice is put back.
        st[anim::FRAME] = frame;
        st[anim::ENDED] = uint8_t(frame_count(st));
        tile_place(*o);
        return;
    }
    // The animation's own start position is used only when both variables hold the default; a
    // single one set by the script keeps both as they are.
    const bool defaults = get32(o->x) == OBJ_DEFAULT && get32(o->y) == OBJ_DEFAULT;
    take(*o, action);
    st[anim::FRAME] = frame;
    st[anim::ENDED] = uint8_t(frame_count(st));
    if (defaults)
        if (const uint8_t* a = animation_of(st)) {
            put32(o->x, s16_at(a + 2));
            put32(o->y, s16_at(a + 4));
        }
}
