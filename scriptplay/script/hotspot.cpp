/*
 * Keeps the table of mouse areas, waits for keys, clicks and pointer moves over them, and draws
 * the animated cursor. The centre is hot_wait: it polls the input, looks up entries with hot_find,
 * runs enter and leave handlers through hot_call and redraws with hot_check. The hover variables,
 * the mouse position and cur_kind carry the state between these calls. Handlers run script code
 * from inside the wait, so hot_run_handler restores the script position and pops table levels left
 * behind. Nothing is drawn until the cursor sheet and the background surface exist;
 * xop_cursor_init creates both.
 */
#include "scriptplay/script/hotspot.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/cine.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/video_ops.h"
#include "scriptplay/script/xop.h"

#include "pc/core/clock.h"

#include <cstring>

int16_t hot_hover_key = 0, hot_hover_index = 0;
uint16_t hot_hover_id = 0;
uint8_t hot_in_handler = 0;
int16_t hot_level_count = 0, hot_levels_refused = 0;
int16_t hot_mouse_x = 0, hot_mouse_y = 0, hot_mouse_buttons = 0;
// Clock value at which hot_poll_input stops the sound with snd_stop_value; 0 means no stop is
// pending.
uint32_t snd_end_time = 0;
int16_t snd_stop_value = 0;

namespace {

// One pushed table state. The level owns the saved array until hot_table_pop or hot_levels_reset
// frees it; the hover fields are put back by the pop.
struct HotLevel {
    HotspotEntry* saved;
    uint16_t count;  // bit 15: the in-handler flag
    int16_t hover_key, hover_index;
    uint16_t hover_id;
};
HotLevel hot_levels[HOT_LEVELS];

bool is_free(int16_t i) { return hot_get(i).left == HOT_FREE; }

// All four edges belong to the area. The stored words are compared as signed, so an area may begin
// left of or above the screen.
bool under_mouse(const HotspotEntry& e) {
    return hot_mouse_x >= int16_t(e.left) && hot_mouse_x <= int16_t(e.right) && hot_mouse_y >= int16_t(e.top) &&
           hot_mouse_y <= int16_t(e.bottom);
}

// Bit 14 makes an entry inactive: the groups E000h and D000h of F8 wait
// for an input block to clear it (and set it again when it ends).
bool active(const HotspotEntry& e) { return (e.kind & 0x0F00) == 0 && (e.id & 0x4000) == 0; }

}  // namespace

// Works on a copy: changes reach the table only through hot_put. A missing table or an index out
// of range gives a free entry, which ends the callers' scans like a real one.
HotspotEntry hot_get(int16_t i) {
    HotspotEntry e{};
    if (hot_table && i >= 0 && i < HOT_ENTRIES) memcpy(&e, hot_table + 20 * i, sizeof e);
    else e.left = HOT_FREE;
    return e;
}

void hot_put(int16_t i, const HotspotEntry& e) {
    if (hot_table && i >= 0 && i < HOT_ENTRIES) memcpy(hot_table + 20 * i, &e, sizeof e);
}

void hot_table_clear() {
    HotspotEntry e{};
    e.left = HOT_FREE;
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) hot_put(i, e);
    hot_hover_key = 0;
    hot_hover_index = 0;
    hot_hover_id = 0;
}

// Takes the first slot that is free or already has this id, so adding a known id can replace its
// entry in place. The source field becomes 0; a caller that wants one stores it afterwards.
// Returns the slot, or -1 when none fits.
int16_t hot_add(uint16_t id, int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t kind,
                uint16_t key, uint16_t enter, uint16_t leave) {
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        const HotspotEntry old = hot_get(i);
        if (old.left != HOT_FREE && old.id != id) continue;
        const HotspotEntry e{id,   uint16_t(left), uint16_t(top), uint16_t(right), uint16_t(bottom),
                             kind, key,            enter,         leave,           0};
        hot_put(i, e);
        return i;
    }
    return -1;
}

void hot_remove(uint16_t id) {
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE || e.id != id) continue;
        e.left = HOT_FREE;
        hot_put(i, e);
    }
}

// Saves the entries up to the first free slot and takes them off the table. With all = 0 the ids
// below 20 stay: from ids 5, 30, 7 only 30 is saved, while 5 and 7 move to slots 0 and 1 and slot
// 2 is freed.
void hot_table_push(uint8_t all) {
    // Refused levels still get their pop, which then does nothing.
    if (leave_flag != 0 || hot_level_count >= HOT_LEVELS) {
        ++hot_levels_refused;
        return;
    }
    uint16_t n = 0;
    for (int16_t i = 0; i < HOT_ENTRIES && !is_free(i); ++i)
        if (all || hot_get(i).id >= 20) ++n;
    // Room for at least one entry is requested, so an empty level also has a block and a null
    // result can only mean a failed allocation.
    auto* saved = static_cast<HotspotEntry*>(ram_alloc(int32_t(sizeof(HotspotEntry)) * (n ? n : 1)));
    if (!saved) {
        ++hot_levels_refused;
        return;
    }
    // The entries that stay close up at the table's start.
    uint16_t k = 0;
    // kept never passes i, so closing up cannot overwrite an entry that has not been read yet.
    int16_t kept = 0;
    for (int16_t i = 0; i < HOT_ENTRIES && !is_free(i); ++i) {
        const HotspotEntry e = hot_get(i);
        if (all || e.id >= 20) saved[k++] = e;
        else hot_put(kept++, e);
    }
    HotspotEntry gone{};
    gone.left = HOT_FREE;
    for (int16_t i = kept; i < HOT_ENTRIES && !is_free(i); ++i) hot_put(i, gone);
    hot_levels[hot_level_count++] =
        HotLevel{saved, uint16_t(n | (hot_in_handler ? 0x8000 : 0)), hot_hover_key, hot_hover_index, hot_hover_id};
}

// Refused pushes are paid off first, without touching the table. Otherwise the saved entries go
// behind those now in the table, from the first free slot on; what no longer fits is dropped.
void hot_table_pop() {
    if (hot_levels_refused > 0) {
        --hot_levels_refused;
        return;
    }
    if (hot_level_count == 0) return;
    const HotLevel l = hot_levels[--hot_level_count];
    const uint16_t n = l.count & 0x7FFF;
    int16_t i = 0;
    while (i < HOT_ENTRIES && !is_free(i)) ++i;
    for (uint16_t k = 0; k < n && i < HOT_ENTRIES; ++k) hot_put(i++, l.saved[k]);
    hot_hover_key = l.hover_key;
    hot_hover_index = l.hover_index;
    hot_hover_id = l.hover_id;
    hot_in_handler = (l.count & 0x8000) ? 1 : 0;
    ram_free(l.saved);
}

// Frees the saved arrays without putting their entries back, and forgets the refused levels, so no
// pop is owed afterwards.
void hot_levels_reset() {
    while (hot_level_count > 0) ram_free(hot_levels[--hot_level_count].saved);
    hot_levels_refused = 0;
    hot_in_handler = 0;
}

void hot_input_reset(int16_t x, int16_t y) {
    hot_mouse_x = x;
    hot_mouse_y = y;
    hot_mouse_buttons = 0;
}

// Finds the first active entry under the mouse; earlier slots win where areas overlap, and the
// scan ends at the first free one. Mode 1 looks for a hover and takes types 0 and 1. Other modes
// look for a click: type 0 is skipped, and the entry's button must be the pressed one less 1, or
// 2, which matches whatever is pressed.
int16_t hot_find(int16_t mode, uint16_t* id, int16_t* index) {
    *id = 0;
    *index = 0;
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        const HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        if (!active(e) || !under_mouse(e)) continue;
        const int16_t type = hot_type(e.kind);
        if (mode == 1) {
            if (type > 1) continue;
            *id = e.id;
            *index = i;
            return int16_t(e.key);
        }
        const int16_t button = hot_button(e.kind);
        if (type == 0 || (button != hot_mouse_buttons - 1 && button != 2)) continue;
        *id = e.id;
        *index = i;
        // Other types report a key of 0 although they were hit, so callers must test the id as
        // well.
        return (type == 1 || type == 2) ? int16_t(e.key) : 0;
    }
    // A click on nothing counts as escape unless the buttons value is 1.
    if (mode == 0 && hot_mouse_buttons != 1) return int16_t(HOT_ESCAPE);
    return 0;
}

void hot_call(int16_t index, bool enter) {
    const HotspotEntry e = hot_get(index);
    if (e.left == HOT_FREE) return;
    const uint16_t group = e.id & 0xF000;
    // For these groups the variable at byte offset 68 tells the script which entry it was and in
    // which direction: id 9005h stores -5 on enter and 5 on leave. It is written before the
    // handler runs, and also when there is no handler.
    if (group == 0x9000 || group == 0xA000) {
        const int32_t n = e.id & 0x0FFF;
        expr_var_put(4 * 17, 4, uint32_t(enter ? -n : n));
    }
    const uint16_t handler = enter ? e.enter : e.leave;
    if (handler) hot_run_handler(handler);
}

// A handler runs as a block sequence of its own: an end or a call in it
// never ends the block that waits for input.
void hot_run_handler(uint16_t offset) {
    if (!script_base || offset == 0 || int32_t(offset) >= tot_script_size) return;
    uint8_t* const saved_pos = script_pos;
    const uint8_t saved_flag = hot_in_handler;
    // Refused levels count too: a push in the handler that was refused still owes a pop, and
    // leaving it out would shift the pops of the outer code.
    const int16_t levels = int16_t(hot_level_count + hot_levels_refused);
    hot_in_handler = 1;
    script_pos = script_base + offset;
    scr_exec_blocks();
    while (hot_level_count + hot_levels_refused > levels) hot_table_pop();
    script_pos = saved_pos;
    block_break = 0;
    // Restored after the pops, because a pop sets this flag from its own level.
    hot_in_handler = saved_flag;
    // The handler may have changed variables that the rectangles are computed from.
    hot_refresh_rects();
}

// Evaluates the position expressions of entries with ids 8000h to BFFFh again, at the script
// offset kept in source, and rewrites their rectangles. The four expressions must be read in the
// order x, y, w, h, as each one leaves script_pos at the next.
void hot_refresh_rects() {
    if (!script_base) return;
    uint8_t* const saved_pos = script_pos;
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        if (e.id < 0x8000 || e.id > 0xBFFF || e.source == 0 || int32_t(e.source) >= tot_script_size) continue;
        script_pos = script_base + e.source;
        int16_t x = expr_eval(), y = expr_eval(), w = expr_eval(), h = expr_eval();
        // An entry without an area keeps its empty rectangle.
        if (x == -1) continue;
        if (scr_flags & 8) {
            x = int16_t(x + draw_origin_x);
            y = int16_t(y + draw_origin_y);
        }
        // Coordinates are doubled here. An ordinary area with x = 10 and w = 5 gets x = 20 and w =
        // 11, so it spans 20 to 30. A field gets exactly twice its width, and its height is made
        // even first: 9 becomes 8, then 17.
        if (scr_coord_mode() != 2) {
            const bool field = hot_is_field(e.kind);
            x = int16_t(2 * x);
            y = int16_t(2 * y);
            if (field) h = int16_t(h & ~1);
            h = int16_t(2 * h + 1);
            w = int16_t(field ? 2 * w : 2 * w + 1);
        }
        e.left = uint16_t(x);
        e.top = uint16_t(y);
        e.right = uint16_t(x + w - 1);
        e.bottom = uint16_t(y + h - 1);
        hot_put(i, e);
    }
    script_pos = saved_pos;
}

// One turn of input: steps the ambient work, stops a sound whose time is up, reads the mouse and
// returns the key. Without a mouse as input device, x, y and buttons keep their old values.
int16_t hot_poll_input(int16_t* x, int16_t* y, int16_t* buttons, int16_t) {
    hot_ambient_step(0);
    if (snd_end_time && tick_ms() >= snd_end_time) {
        pcm_stop(snd_stop_value);
        snd_end_time = 0;
    }
    if (input_device == 1) {
        mse_get(x, y, buttons);
        const int16_t latched = mse_latched();
        // The latched buttons stand in when none is down now, so a click shorter than the time
        // between two polls still counts.
        if (*buttons == 0) *buttons = latched;
    }
    return int16_t(key_poll());
}

// Polls until no button is down or leave_flag is set. Only the key of the last poll is returned;
// keys read by earlier turns are dropped.
int16_t hot_wait_release(int16_t options) {
    int16_t key = 0;
    for (;;) {
        if (options) hot_check(2);
        key = hot_poll_input(&hot_mouse_x, &hot_mouse_y, &hot_mouse_buttons, options);
        if (hot_mouse_buttons == 0 || leave_flag) return key;
        pc::idle();
    }
}

namespace {

// Only ids with bit 15 set have enter and leave calls. The hover variables stay as they are, so a
// caller that goes on waiting must follow with hover_find.
void hover_leave() {
    if (hot_hover_id & 0x8000) hot_call(hot_hover_index, false);
}

// The entry under the mouse becomes the hover, its enter call made.
void hover_find() {
    uint16_t id = 0;
    int16_t index = 0;
    hot_hover_key = hot_find(1, &id, &index);
    hot_hover_id = id;
    hot_hover_index = index;
    if (id & 0x8000) hot_call(index, true);
}

}  // namespace

// Returns a key, or the key, id and index of a clicked entry. With options 0 the table is ignored
// and a click returns 3. Bit 0 waits for the button's release and hides the cursor on return; bit
// 2 ends the wait when a click yields neither key nor id. A positive timeout holds a click for
// that many ms instead of waiting for the release. A negative one limits the whole wait, and 0
// sets no limit. Below -1 the hover of the previous call is kept, so repeated short waits don't
// repeat the enter call.
int16_t hot_wait(int16_t options, int32_t timeout, uint16_t* id, int16_t* index) {
    if (timeout >= -1) {
        hot_hover_key = hot_hover_index = 0;
        hot_hover_id = 0;
    }
    *id = 0;
    *index = 0;
    // With no cursor shown and no hover known, the entry already under a resting mouse gets its
    // enter call here; the loop itself reacts only to moves and clicks.
    if (options && cur_kind == -1 && hot_hover_id == 0) hover_find();
    if (options) hot_check(-1);
    const uint32_t start = tick_ms();
    for (;;) {
        // The harnesses' bound counts the turns of the waits too.
        if (scr_step_limit != 0 && ++scr_steps >= scr_step_limit) leave_flag = 2;
        if (leave_flag) {
            if (options) hot_cursor_hide();
            return 0;
        }
        if (!scr_clean) {
            if (options) hot_check(-1);
            else scr_screen_update();
        }
        const int16_t old_x = hot_mouse_x, old_y = hot_mouse_y;
        int16_t key = hot_poll_input(&hot_mouse_x, &hot_mouse_y, &hot_mouse_buttons, options);
        if (options) hot_wait_scroll();
        if (!options && hot_mouse_buttons) {
            hot_wait_release(0);
            key = 3;
        }
        if (key) {
            if (options & 1) hot_cursor_hide();
            *id = 0;
            *index = 0;
            hover_leave();
            return key;
        }
        if (options && hot_mouse_buttons) {
            // The buttons of the click decide, whatever the release wait
            // leaves.
            const int16_t pressed = hot_mouse_buttons;
            if (timeout > 0) {
                hot_check(2);
                const uint32_t held = tick_ms();
                while (tick_ms() - held < uint32_t(timeout)) pc::idle();
            } else if (options & 1) {
                hot_wait_release(options);
            }
            hot_check(-1);
            const int16_t now = hot_mouse_buttons;
            hot_mouse_buttons = pressed;
            key = hot_find(0, id, index);
            hot_mouse_buttons = now;
            if (key || *id) {
                if ((options & 1) && (timeout <= 0 || now == 0)) hot_cursor_hide();
                // A click that gives the hovered entry's own key makes no leave call; a different
                // key leaves the hover first.
                if (hot_hover_key != key) hover_leave();
                return key;
            }
            if (options & 4) return 0;
            // The click hit nothing and the wait goes on, so the hover is left and looked up
            // afresh, even if the mouse did not move.
            hover_leave();
            hover_find();
        } else if (options && (hot_mouse_x != old_x || hot_mouse_y != old_y)) {
            uint16_t nid = 0;
            int16_t ni = 0;
            // A trial lookup without calls. The index is compared along with the id, so two
            // entries sharing an id still count as a change.
            hot_find(1, &nid, &ni);
            if (nid != hot_hover_id || ni != hot_hover_index) {
                hover_leave();
                hover_find();
            }
        }
        // A timeout of -500 returns 0 once 500 ms have passed since the start, but not while a
        // button is held.
        if (timeout < 0 && !hot_mouse_buttons && int64_t(tick_ms() - start) >= -int64_t(timeout)) {
            *id = 0;
            *index = 0;
            return 0;
        }
        if (options) hot_check(-1);
        pc::idle();
    }
}

// An id of 0 or more makes an entry in group E000h, a negative one in group D000h: 5 gives E005h,
// -5 gives D005h. All operands are read before the table is touched, so a full table still leaves
// script_pos behind the command.
void op_hotspot_add() {
    const int16_t id = expr_eval();
    // Offset of the x expression, taken before it is read, so that the rectangle can be evaluated
    // again from there.
    const uint16_t source = uint16_t(script_pos - script_base);
    int16_t x = expr_eval(), y = expr_eval(), w = expr_eval(), h = expr_eval();
    const uint16_t kind = uint16_t(expr_eval());
    uint16_t key = scr_read_u16();
    const uint16_t n = uint16_t(id < 0 ? -id : id);
    // An entry without a key of its own gets one from its number: 5 gives A3EDh.
    if (key == 0) key = uint16_t(0xA3E8 + n);
    scr_scale_coords(0, &x, &y);
    scr_scale_coords(2, &w, &h);
    int16_t i;
    // Group D000h gets a margin of 4 pixels on every side, added after scaling: x = 100 and w = 20
    // span 96 to 123, where group E000h would span 100 to 119.
    if (id < 0)
        i = hot_add(uint16_t(0xD000 + n), int16_t(x - 4), int16_t(y - 4), int16_t(x + w + 3), int16_t(y + h + 3),
                    kind, key, 0, 0);
    else
        i = hot_add(uint16_t(0xE000 + n), x, y, int16_t(x + w - 1), int16_t(y + h - 1), kind, key, 0, 0);
    if (i < 0) return;
    HotspotEntry e = hot_get(i);
    e.source = source;
    hot_put(i, e);
}

// -1 frees the whole group E000h and -2 the whole group D000h; a number from 0 up frees the entry
// of that number in E000h.
void op_hotspot_remove() {
    const int16_t n = expr_eval();
    if (n == -1 || n == -2) {
        const uint16_t group = n == -1 ? 0xE000 : 0xD000;
        for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
            HotspotEntry e = hot_get(i);
            if (e.left == HOT_FREE || (e.id & 0xF000) != group) continue;
            e.left = HOT_FREE;
            hot_put(i, e);
        }
        return;
    }
    hot_remove(uint16_t(0xE000 + n));
}

// --- The cursor ---------------------------------------------------------

CursorShape cur_shapes[CUR_SHAPES];
// The shape now on the screen, -1 while the cursor is hidden. The drawn position and the saved
// background mean something only while it is not -1.
int16_t cur_kind = -1;
int16_t cur_frame = 0;
uint32_t cur_step_time = 0;
int16_t cur_drawn_x = 0, cur_drawn_y = 0;
int16_t cur_frame_width = 16, cur_frame_height = 16;
uint8_t cur_transparent = 1;

namespace {

// Set while hot_check draws: its own screen update must not take a busy
// cursor off again.
bool cur_drawing = false;

// Shape 1 stays defined because hot_check falls back to it for undefined shapes.
void shapes_undefine() {
    for (CursorShape& s : cur_shapes) s = {0, 0, CUR_UNDEFINED};
    cur_shapes[1].first = 0;
}

Surface* back_buffer() { return pic_slots[PIC_BACK]; }

// The shape the entry under the mouse asks for.
int16_t shape_under_mouse() {
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        const HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        if (!active(e) || !under_mouse(e)) continue;
        if (e.kind >> 12) return int16_t(e.kind >> 12);
        if (hot_is_field(e.kind)) return 3;
        if (hot_button(e.kind) != 1) return 1;
    }
    return 0;
}

// Each shape has its own hot spot, in consecutive 4-byte variables from base on; a negative base
// means no offset.
int32_t hot_var(int16_t base, int16_t shape) {
    return base < 0 ? 0 : int32_t(expr_var_get(4 * uint32_t(base + shape), 4));
}

}  // namespace

void cur_reset() {
    cur_frame_width = cur_frame_height = 16;
    shapes_undefine();
}

// Moves, animates and draws the cursor; -1 takes the shape from the entry under the mouse, other
// values name it. The mouse is first held inside the back buffer: at a width of 320 its x goes up
// to 311, and the mouse itself is set to match.
void hot_check(int16_t kind) {
    Surface* const back = back_buffer();
    Surface* const sheet = pic_slots[PIC_CURSOR];
    if (!back || !sheet || !demo_cursor_back) return;
    const int16_t mx = hot_mouse_x > back->width - 9 ? int16_t(back->width - 9) : hot_mouse_x;
    const int16_t my = hot_mouse_y > back->height - 4 ? int16_t(back->height - 4) : hot_mouse_y;
    if (mx != hot_mouse_x || my != hot_mouse_y) {
        hot_mouse_x = mx;
        hot_mouse_y = my;
        if (input_device == 1) mse_set(mx, my);
    }
    int16_t shape = kind == -1 ? shape_under_mouse() : kind;
    if (shape < 0 || shape >= CUR_SHAPES || cur_shapes[shape].first == CUR_UNDEFINED) shape = 1;
    if (cur_shapes[shape].first == CUR_UNDEFINED) return;
    const CursorShape& s = cur_shapes[shape];
    const uint32_t now = tick_ms();
    int16_t frame = cur_frame;
    if (shape != cur_kind) {
        frame = s.first;
        cur_step_time = now;
    } else if (s.delay && now - cur_step_time >= 10u * s.delay) {
        frame = frame >= s.last ? s.first : int16_t(frame + 1);
        cur_step_time = now;
    }
    // A shape without a delay shows the frame of its own number.
    if (!s.delay) frame = shape;
    const int16_t w = cur_frame_width, h = cur_frame_height;
    // A frame past the sheet is not drawn.
    if (int32_t(frame + 1) * w > sheet->width) return;
    const int16_t x = int16_t(mx - hot_var(cur_hot_var[0], shape));
    const int16_t y = int16_t(my - hot_var(cur_hot_var[0] < 0 ? -1 : cur_hot_var[1], shape));
    // Nothing to draw if shape, frame and place are unchanged and the screen is clean; the waits
    // call this on every turn.
    if (cur_kind != -1 && frame == cur_frame && x == cur_drawn_x && y == cur_drawn_y && scr_clean &&
        shape == cur_kind)
        return;
    cur_drawing = true;
    const int16_t fx = int16_t(frame * w);
    const int16_t mode = cur_transparent ? 3 : 0;
    if (back == &vid_screen) {
        // The old cursor must come off before the new background is saved. Where the two overlap,
        // its pixels would otherwise be saved as background and left behind later.
        if (cur_kind != -1)
            vid_blit(demo_cursor_back, &vid_screen, 0, 0, int16_t(w - 1), int16_t(h - 1), cur_drawn_x, cur_drawn_y, 0);
        vid_blit(&vid_screen, demo_cursor_back, x, y, int16_t(x + w - 1), int16_t(y + h - 1), 0, 0, 0);
        vid_blit(sheet, &vid_screen, fx, 0, int16_t(fx + w - 1), int16_t(h - 1), x, y, mode);
    } else {
        // Drawn into the back buffer over its saved background, the
        // screen updated, the back buffer put back.
        if (cur_kind != -1)
            scr_dirty_add(cur_drawn_x, cur_drawn_y, int16_t(cur_drawn_x + w - 1), int16_t(cur_drawn_y + h - 1));
        vid_blit(back, demo_cursor_back, x, y, int16_t(x + w - 1), int16_t(y + h - 1), 0, 0, 0);
        vid_blit(sheet, back, fx, 0, int16_t(fx + w - 1), int16_t(h - 1), x, y, mode);
        scr_dirty_add(x, y, int16_t(x + w - 1), int16_t(y + h - 1));
        scr_screen_update();
        vid_blit(demo_cursor_back, back, 0, 0, int16_t(w - 1), int16_t(h - 1), x, y, 0);
    }
    cur_drawing = false;
    cur_kind = shape;
    cur_frame = frame;
    cur_drawn_x = x;
    cur_drawn_y = y;
}

void hot_cursor_hide() {
    if (cur_kind == -1) return;
    // Cleared before the early return below, so a second hide does nothing and the next hot_check
    // draws anew.
    cur_kind = -1;
    Surface* const back = back_buffer();
    if (!back || !demo_cursor_back) return;
    const int16_t w = cur_frame_width, h = cur_frame_height;
    const int16_t x2 = int16_t(cur_drawn_x + w - 1), y2 = int16_t(cur_drawn_y + h - 1);
    // Drawn straight on the screen, the cursor is covered by its saved background. Otherwise the
    // back buffer holds the clean picture: it is copied at once if nothing else is pending, or
    // marked for the next update.
    if (back == &vid_screen)
        vid_blit(demo_cursor_back, &vid_screen, 0, 0, int16_t(w - 1), int16_t(h - 1), cur_drawn_x, cur_drawn_y, 0);
    else if (scr_clean)
        vid_blit(back, &vid_screen, cur_drawn_x, cur_drawn_y, x2, y2, int16_t(cur_drawn_x + scroll_x),
                 int16_t(cur_drawn_y + scroll_y), 0);
    else
        scr_dirty_add(cur_drawn_x, cur_drawn_y, x2, y2);
}

void cur_draw_busy() { hot_check(4); }

void cur_busy_remove() {
    if (!cur_drawing && cur_kind == 4) hot_cursor_hide();
}

// Draws a resource into place n of the cursor sheet. Both operands are read before the checks, so
// a refused load still leaves the script at its next command.
void op_cursor_load() {
    const int16_t id = int16_t(scr_read_u16());
    const int16_t n = scr_read_u8();
    Surface* const sheet = pic_slots[PIC_CURSOR];
    uint8_t* const data = tot_res_find(id);
    if (!data || !sheet || n >= CUR_SHAPES) return;
    // The resource records are 10 bytes long and begin 3 bytes into the table; width and height
    // lie at 6 and 8 in each.
    const uint8_t* e = tot_resources + 3 + 10 * int32_t(id);
    const int16_t w = int16_t(scr_peek_u16(e + 6)), h = int16_t(scr_peek_u16(e + 8));
    const int16_t x = int16_t(n * cur_frame_width);
    // The place is cleared first, so a picture smaller than the frame leaves no remains of the
    // former one.
    vid_fill_rect(sheet, x, 0, int16_t(x + cur_frame_width - 1), int16_t(cur_frame_height - 1), 0);
    vid_draw_packed(data, w, h, x, 0, 0, sheet);
    // A defined first frame makes the shape usable. Without a delay hot_check shows frame n, not
    // this 0.
    cur_shapes[n].first = 0;
}

void op_hotspot_check() { hot_check(1); }
void op_cursor_hide() { hot_cursor_hide(); }

void xop_cursor_init() {
    const uint16_t bx = expr_var_index();
    const uint16_t by = expr_var_index();
    int16_t w = int16_t(scr_read_u16()), h = int16_t(scr_read_u16());
    int16_t count = int16_t(scr_read_u16());
    // Byte offsets become numbers of 4-byte variables, the form hot_var takes: 68 becomes 17.
    cur_hot_var[0] = int16_t(bx / 4);
    cur_hot_var[1] = int16_t(by / 4);
    if (w < 16) w = 16;
    if (h < 16) h = 16;
    scr_scale_coords(0, &w, &h);
    if (count < 2) count = 2;
    Surface* const old = pic_slots[PIC_CURSOR];
    // With the frame size and sheet width unchanged, the loaded pictures and shape definitions are
    // kept.
    if (old && w == cur_frame_width && h == cur_frame_height && int32_t(count) * w == old->width) return;
    // Hiding may need the saved background, so it has to happen before the surfaces are freed.
    hot_cursor_hide();
    if (demo_cursor_sheet) vid_surface_free(demo_cursor_sheet);
    if (demo_cursor_back) vid_surface_free(demo_cursor_back);
    cur_frame_width = w;
    cur_frame_height = h;
    const uint8_t saved = ram_high;
    ram_high = 1;
    if (count < 128) {
        cur_transparent = 1;
    } else {
        // A count above 128 asks for a cursor drawn without transparency: 132 means 4 opaque
        // frames.
        cur_transparent = 0;
        count = int16_t(count - 128);
    }
    demo_cursor_sheet = vid_surface_create(display_mode, int16_t(count * w), h, VID_WITH_MASK);
    demo_cursor_back = vid_surface_create(display_mode, w, h, 0);
    ram_high = saved;
    pic_slots[PIC_CURSOR] = demo_cursor_sheet;
    // The new sheet holds none of the old pictures, so the shapes have to be defined again.
    shapes_undefine();
}

void xop_cursor_anim_set() {
    const int16_t n = expr_eval();
    const uint16_t first = scr_read_u16(), last = scr_read_u16(), delay = scr_read_u16();
    if (n < 0 || n >= CUR_SHAPES) return;
    // The script gives first, last, delay, but the fields are stored in reverse order, and only
    // the low byte of each is kept.
    cur_shapes[n] = {uint8_t(delay), uint8_t(last), uint8_t(first)};
}

void xop_cursor_anim_clear() {
    const int16_t n = expr_eval();
    if (n < 0 || n >= CUR_SHAPES) return;
    // An undefined shape is drawn as shape 1; if shape 1 itself is cleared, hot_check draws
    // nothing for undefined shapes.
    cur_shapes[n] = {0, 0, CUR_UNDEFINED};
}
