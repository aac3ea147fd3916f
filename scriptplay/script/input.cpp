/*
 * Runs the scripts' input blocks: entries read from the script become hot spots in the shared
 * table, a wait picks one by key, click or time-out, and script_pos is set to its leave block. An
 * entry without a leave block runs its enter handler and the wait goes on. Results pass through
 * script variables: 0 the key, 2 to 4 the mouse, 16 the choice, 17 and up the checked answers.
 * Handlers can hold blocks of their own, so block states form a stack. The polls and the wait
 * operation fill the same key and mouse variables.
 */
#include "scriptplay/script/input.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/numbers.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/script/cine.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/ops.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/texts.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"

#include "pc/core/clock.h"

#include <cstring>

namespace {

// Callers give a variable's number, expr its byte offset: variable 16 is at 64.
void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }
int32_t get_var(uint32_t n) { return int32_t(expr_var_get(4 * n, 4)); }

inline constexpr int BLOCK_ENTRIES = 100, BLOCK_FIELDS = 20;
inline constexpr uint16_t KEY_ENTER = 0x1C0D, KEY_ANY = 0x7FFF;

// A text field of the block: its hot spot, descriptor and answer list.
struct BlockField {
    uint16_t id;
    // Points into the script's own bytes, so the script must stay in place while the block waits.
    const uint8_t* answers;  // NUL-terminated strings one after another
    uint16_t answers_size;
};

struct InputBlock {
    // The index is the entry's number in the block, which is also the low 12 bits of its hot spot
    // id.
    uint16_t results[BLOCK_ENTRIES];
    int16_t entries;  // the entries kept
    HotField fields[BLOCK_FIELDS];
    BlockField field_info[BLOCK_FIELDS];
    int16_t field_count;
};

// The bytes of an inline handler block, and its offset (within the
// script; 0 when it does not lie there).
uint16_t read_block() {
    if (!script_pos || !script_end || script_pos >= script_end) return 0;
    const uint32_t at = uint32_t(script_pos - script_base);
    const uint32_t left = uint32_t(script_end - script_pos);
    // The length word at bytes 2 and 3 leaves out two bytes of the block: a word of 10 passes over
    // 12. A length beyond the script's end is cut to what is left.
    uint32_t len = left >= 4 ? uint32_t(script_pos[2] | script_pos[3] << 8) + 2 : left;
    if (len > left) len = left;
    script_pos += len;
    return at < 0x10000 ? uint16_t(at) : uint16_t(0);
}

void skip_bytes(uint32_t n) {
    if (!script_pos || !script_end) return;
    const uint32_t left = script_pos < script_end ? uint32_t(script_end - script_pos) : 0;
    script_pos += n < left ? n : left;
}

// Bit 15 must be set and bit 14 clear: 0x8003 and 0xA003 pass, 0xE003 does not.
bool of_block(uint16_t id) { return (id & 0xC000) == 0x8000; }

// The result an entry gives: its own for this block's, the id's low
// bits for the other groups.
int32_t result_of(const InputBlock& b, uint16_t id) {
    if ((id & 0xF000) == 0x8000 && (id & 0x0FFF) < uint16_t(b.entries)) return b.results[id & 0x0FFF];
    return id & 0x0FFF;
}

// The n-th hot spot (1-based) of this block from the table's first
// entry it took.
bool nth_of_block(int16_t from, int16_t n, uint16_t* id, int16_t* index) {
    int16_t k = 0;
    for (int16_t i = from; i < HOT_ENTRIES; ++i) {
        const HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        // The order of the tests matters: k goes up only for ids of group 0x8000, so hot spots of
        // other groups are not counted.
        if ((e.id & 0xF000) != 0x8000 || ++k != n) continue;
        *id = e.id;
        *index = i;
        return true;
    }
    return false;
}

// The entry a key chooses: its value the key (or any key), else its
// character without regard to case.
bool by_key(uint16_t key, uint16_t* id, int16_t* index) {
    // Exact keys are tried over the whole table first, so they win over an earlier entry that
    // matches by letter only. An any-key entry already hits in the first pass and hides the
    // entries after it. In the second pass an entry with key 97 takes 0x1E41, a capital A.
    for (int pass = 0; pass < 2; ++pass) {
        for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
            const HotspotEntry e = hot_get(i);
            if (e.left == HOT_FREE) break;
            if (!of_block(e.id)) continue;
            bool hit = e.key == KEY_ANY;
            if (pass == 0) hit = hit || e.key == key;
            else
                hit = hit || (e.key >= 1 && e.key <= 255 && (key & 0xFF) != 0 &&
                              chr_upper(int16_t(e.key)) == chr_upper(int16_t(key & 0xFF)));
            if (!hit) continue;
            *id = e.id;
            *index = i;
            return true;
        }
    }
    return false;
}

inline constexpr int BLOCK_DEPTH = 10;
InputBlock blocks[BLOCK_DEPTH];
// The innermost block at work is blocks[block_depth - 1].
int block_depth = 0;

// Reads entry i of the block, making its hot spot.
void read_entry(InputBlock& b, int16_t i, int16_t* validation) {
    // Bit 7 means a rectangle given by expressions, bit 6 one more byte, the low 6 bits the kind:
    // 0xC1 is kind 1 with both.
    const uint8_t k = scr_read_u8();
    const uint8_t extra = (k & 0x40) ? scr_read_u8() : 0;
    const uint8_t kind = k & 0x3F;
    uint16_t source = 0;
    int16_t x, y, w, h;
    if (k & 0x80) {
        // Taken before the first expr_eval, which moves script_pos past the expressions.
        source = uint16_t(script_pos - script_base);
        x = expr_eval();
        y = expr_eval();
        w = expr_eval();
        h = expr_eval();
    } else {
        x = int16_t(scr_read_u16());
        y = int16_t(scr_read_u16());
        w = int16_t(scr_read_u16());
        h = int16_t(scr_read_u16());
    }
    // An entry past the first 100 is still read to its end, since the next entry starts where this
    // one stops.
    const bool keep = i < BLOCK_ENTRIES;
    const bool field = kind >= 3 && kind <= 10;
    uint16_t value = 0, result = 0, flags = 0, enter = 0, leave = 0;
    uint16_t var = 0;
    HotField desc{};
    const uint8_t* answers = nullptr;
    uint16_t answers_size = 0;
    bool make = true;
    switch (kind) {
    case 0:
        skip_bytes(6);
        enter = read_block();
        leave = read_block();
        // An entry without a key gets a made-up one, different for each i, because key 0 means
        // that nothing was chosen.
        value = uint16_t(0xA000 + i);
        break;
    case 1:
        value = scr_read_u16();
        result = scr_read_u16();
        flags = scr_read_u16();
        enter = read_block();
        leave = read_block();
        if (value == 0) value = uint16_t(0xA000 + i);
        break;
    case 2:
    case 20:
    case 21:
        value = scr_read_u16();
        result = scr_read_u16();
        flags = scr_read_u16();
        // For kind 21 the block is an enter handler, so choosing it does not end the wait; kinds 2
        // and 20 have a leave block, which does.
        if (kind == 21) enter = read_block();
        else leave = read_block();
        // Choosing this entry has the text fields checked; a later kind 20 replaces an earlier
        // one.
        if (kind == 20 && keep) *validation = i;
        break;
    case 11:
    case 12: {
        skip_bytes(6);
        const uint16_t handler = read_block();
        // These kinds make no hot spot. They give one handler to the inactive hot spots of a group
        // already in the table and clear bit 14: 0xE003 becomes 0xA003. The end of hot_input_block
        // sets the bit again.
        const uint16_t group = kind == 11 ? 0xE000 : 0xD000;
        for (int16_t j = 0; j < HOT_ENTRIES; ++j) {
            HotspotEntry e = hot_get(j);
            if (e.left == HOT_FREE) break;
            if ((e.id & 0xF000) != group) continue;
            e.id = uint16_t(e.id & ~0x4000);
            e.enter = e.leave = handler;
            hot_put(j, e);
        }
        make = false;
        break;
    }
    default:
        if (!field) {
            make = false;
            break;
        }
        var = expr_var_index();
        desc.font = int16_t(scr_read_u16());
        desc.back_colour = scr_read_u8();
        desc.text_colour = scr_read_u8();
        if (kind >= 5 && kind <= 8) {
            answers_size = scr_read_u16();
            answers = script_pos;
            const uint8_t* const before = script_pos;
            skip_bytes(answers_size);
            // The size becomes what was really passed over, so that validate does not read beyond
            // the script.
            answers_size = uint16_t(script_pos - before);
        }
        // Even kinds carry a leave block, which is why Enter in hot_input_block looks for even
        // types only.
        if ((kind & 1) == 0) leave = read_block();
        // A field's key slot holds its variable, and validate finds the typed text through it.
        value = var;
        if (b.field_count >= BLOCK_FIELDS) make = false;
        break;
    }
    if (!keep || !make) return;
    if (x != -1) {
        if (scr_flags & 8) {
            x = int16_t(x + draw_origin_x);
            y = int16_t(y + draw_origin_y);
        }
        // Doubled only outside coordinate mode 2.
        if (scr_coord_mode() != 2) {
            x = int16_t(2 * x);
            y = int16_t(2 * y);
            if (field) {
                // A field's height is made even before doubling, so 15 gives 28. Its width counts
                // characters and is multiplied by the font's width further down.
                h = int16_t(2 * (h & ~1));
            } else {
                w = int16_t(2 * w);
                h = int16_t(2 * h);
            }
        }
    }
    if (field) {
        const FontInfo* f = desc.font >= 0 && desc.font < FONT_SLOTS ? font_slots[desc.font] : nullptr;
        w = int16_t(w * (f ? f->width : 0));
    }
    // Type in bits 0 to 3, button from bit 4, the extra byte from bit 8: kind 1 with flags 2 and
    // extra 3 gives 0x321.
    const uint16_t type = uint16_t((field ? kind : kind == 0 ? 0 : kind == 1 ? 1 : 2) + 16 * (flags & 3) +
                                   (uint16_t(extra) << 8));
    // An entry without an area answers to its key only: its rectangle is
    // empty, and the entry stays in use.
    const int16_t left = x == -1 ? int16_t(-2) : x, top = x == -1 ? int16_t(-2) : y;
    const int16_t right = x == -1 ? int16_t(-3) : int16_t(x + w - 1);
    const int16_t bottom = x == -1 ? int16_t(-3) : int16_t(y + h - 1);
    if (field) key_flush();
    const int16_t at = hot_add(uint16_t(0x8000 + i), left, top, right, bottom, type, value, enter, leave);
    if (at < 0) return;
    if (source) {
        HotspotEntry e = hot_get(at);
        e.source = source;
        hot_put(at, e);
    }
    b.results[i] = result;
    if (field) {
        b.fields[b.field_count] = desc;
        b.field_info[b.field_count] = {uint16_t(0x8000 + i), answers, answers_size};
        ++b.field_count;
    }
}

// The answers of the text fields checked when the validation entry is
// chosen: variables 18 + j for field j, 17 whether all compared fields
// were right.
void validate(const InputBlock& b) {
    int32_t right = 0, compared = 0;
    // j counts the text fields in table order, the uncompared ones included, so the variables'
    // numbers do not shift with the types.
    int16_t j = 0;
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        const HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        if (!of_block(e.id) || !hot_is_field(e.kind)) continue;
        const int16_t type = hot_type(e.kind);
        int32_t room = 0;
        char* s = strv_at(e.key, &room);
        if (type >= 9) {
            if (s) {
                int32_t w = 0;
                // Spaces are taken out in place; w never passes r, so no unread character is
                // overwritten. In language 2 "1 234.5" becomes "1234,5".
                for (int32_t r = 0; r < room && s[r]; ++r) {
                    if (s[r] == ' ') continue;
                    s[w++] = (language == 2 && s[r] == '.') ? ',' : s[r];
                }
                s[w < room ? w : room - 1] = 0;
            }
            put_var(uint32_t(18 + j), 2);
        } else if (type <= 4) {
            // 2 marks a field whose text is not compared, 1 a right answer.
            put_var(uint32_t(18 + j), 2);
        } else {
            ++compared;
            const BlockField* f = nullptr;
            for (int16_t k = 0; k < b.field_count; ++k)
                if (b.field_info[k].id == e.id) f = &b.field_info[k];
            char text[EXPR_STRING_ROOM] = {};
            if (s) {
                for (int32_t r = 0; r < room && r < EXPR_STRING_ROOM - 1 && s[r]; ++r) text[r] = s[r];
            }
            // Types 5 and 6 compare after strv_normalise on both sides; 7 and 8 need the very same
            // text.
            if (type <= 6) strv_normalise(text);
            for (uint16_t at = 0; f && at < f->answers_size;) {
                char answer[EXPR_STRING_ROOM] = {};
                uint16_t n = 0;
                while (at < f->answers_size && f->answers[at]) {
                    // Characters beyond the room are dropped but still passed over, so the next
                    // answer starts at its proper place.
                    if (n < EXPR_STRING_ROOM - 1) answer[n++] = char(f->answers[at]);
                    ++at;
                }
                ++at;
                if (type <= 6) strv_normalise(answer);
                if (strcmp(answer, text) == 0) {
                    ++right;
                    put_var(uint32_t(18 + j), 1);
                    break;
                }
            }
        }
        ++j;
    }
    // With no compared field both counts are 0, and the variable becomes 1.
    put_var(17, right == compared ? 1 : 0);
}

}  // namespace

// Reads the entries, waits for a choice, and returns with script_pos at the chosen leave block, or
// null when there is no choice or leave_flag is set. The block's own hot spots are taken out of
// the table before it returns.
void hot_input_block() {
    // An input block inside a handler works on a table level of its own
    // (the handler's end pops it).
    if (hot_in_handler) {
        hot_table_push(0);
        hot_in_handler = 0;
    }
    int16_t first_free = 0;
    while (first_free < HOT_ENTRIES && hot_get(first_free).left != HOT_FREE) ++first_free;
    int16_t validation = -1;
    // Handlers run inside the wait can hold input blocks of their own.
    if (block_depth >= BLOCK_DEPTH) {
        // An eleventh block inside ten others is refused before any entry is read.
        script_pos = nullptr;
        return;
    }
    InputBlock& b = blocks[block_depth++];
    b.entries = 0;
    b.field_count = 0;
    scr_read_u8();
    const uint8_t n = scr_read_u8();
    const uint8_t wait_kind = scr_read_u8();
    const uint8_t t = scr_read_u8();
    scr_read_u8();
    const uint8_t auto_pick = scr_read_u8(), fallback = scr_read_u8();
    scr_read_u8();
    // 0 stands for no result yet. Later tests for 0 let a value set by a handler stand instead of
    // the entry's own.
    put_var(16, 0);
    // A time byte of 5 means 50 ms with an automatic or fallback choice and 5000 ms without.
    const int32_t timeout = (auto_pick || fallback) ? int32_t(t) * 10 : int32_t(t) * 1000;
    for (int16_t i = 0; i < n && script_pos && script_pos < script_end; ++i) {
        read_entry(b, i, &validation);
        if (i < BLOCK_ENTRIES) b.entries = int16_t(i + 1);
    }
    key_flush();

    int32_t wait = timeout;
    int16_t current = 0;
    uint16_t chosen = 0;
    int16_t chosen_index = 0;
    hot_field_options = wait_kind;
    while (leave_flag == 0) {
        // Every turn of the wait counts as a script step, so a block that nobody answers still
        // ends when a limit is set.
        if (scr_step_limit != 0 && ++scr_steps >= scr_step_limit) leave_flag = 2;
        uint16_t id = 0;
        int16_t index = 0;
        uint16_t key;
        const uint32_t start = tick_ms();
        if (b.field_count > 0) {
            // current lives across the turns, so editing goes on in the same field, and variable
            // 55 tells the script which one.
            key = uint16_t(hot_edit_fields(wait, b.field_count, &current, b.fields, &id, &index));
            put_var(55, current);
            // Enter chooses the first field of an even type from 4 up. Setting validation to that
            // field makes the test after the loop check the answers without a kind 20 entry.
            if (key == KEY_ENTER) {
                for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
                    const HotspotEntry e = hot_get(i);
                    if (e.left == HOT_FREE) break;
                    const int16_t type = hot_type(e.kind);
                    if (!of_block(e.id) || !hot_is_field(e.kind) || type < 4 || (type & 1)) continue;
                    chosen = e.id;
                    chosen_index = i;
                    validation = int16_t(e.id & 0x0FFF);
                    break;
                }
                if (chosen) break;
            }
        } else {
            // Negated because hot_wait gives up only after a negative time; a positive one is the
            // time the pressed cursor is held.
            key = uint16_t(hot_wait(wait_kind, -wait, &id, &index));
        }
        if (leave_flag) break;
        // The top row gives digits whatever the keyboard's layout.
        const uint8_t scan = uint8_t(key >> 8);
        // Scan codes 2 to 11 are the digit keys: 0x0226, an ampersand on scan code 2, becomes
        // 0x0231, the digit 1. Control characters below 32 stay as they are.
        if ((key & 0xFF) >= 32 && scan >= 2 && scan <= 11) key = uint16_t((key & 0xFF00) | uint8_t("1234567890"[scan - 2]));
        if (id == 0 && key != 0) by_key(key, &id, &index);
        // No id and no key can also come from a click beside the hot spots, so the clock decides
        // whether the time is really up.
        if (id == 0 && key == 0 && wait != 0 && int64_t(tick_ms() - start) >= wait) {
            if (auto_pick) {
                if (!nth_of_block(first_free, auto_pick, &id, &index)) continue;
                const HotspotEntry e = hot_get(index);
                hot_mouse_to_vars();
                // The result is set before the handler runs. If the handler puts variable 16 back
                // to 0, the wait goes on; otherwise the entry is chosen below.
                if (get_var(16) == 0) put_var(16, result_of(b, id));
                if (e.leave) {
                    const uint32_t t0 = tick_ms();
                    hot_run_handler(e.leave);
                    dac_cycle_step();
                    const int64_t took = int64_t(tick_ms() - t0);
                    // The handler's time comes off the next wait, which keeps the pace: a time-out
                    // of 500 and a handler of 120 ms leave 380. The floor is 2, since 0 would mean
                    // no time-out.
                    wait = int32_t(timeout - took < 2 ? 2 : timeout - took);
                    if (debug_flag) wait = 2;
                    if (leave_flag) break;
                    if (get_var(16) == 0) continue;
                }
            } else if (fallback) {
                if (!nth_of_block(first_free, fallback, &id, &index)) continue;
            } else {
                // A plain time-out takes the block's first entry, after the hot spot under the
                // mouse has had its leave call.
                if (hot_hover_id) hot_call(hot_hover_index, false);
                if (!nth_of_block(first_free, 1, &id, &index)) continue;
            }
        }
        if (id == 0) continue;
        const HotspotEntry e = hot_get(index);
        // Without a leave block the result stands only while the enter handler runs, and is
        // cleared for the next turn.
        if (e.leave == 0) {
            hot_mouse_to_vars();
            put_var(16, result_of(b, id));
            if (e.enter) hot_run_handler(e.enter);
            put_var(16, 0);
            continue;
        }
        chosen = id;
        chosen_index = index;
        break;
    }
    // Must come before the removal below, as validate finds the fields through the table.
    if (chosen && validation >= 0 && int16_t(chosen & 0x0FFF) == validation) validate(b);
    if (wait_kind == 1) hot_cursor_hide();
    script_pos = nullptr;
    if (leave_flag == 0 && chosen) {
        const HotspotEntry e = hot_get(chosen_index);
        script_pos = script_base + e.leave;
        hot_mouse_to_vars();
        if (get_var(16) == 0) put_var(16, result_of(b, chosen));
    }
    for (int16_t i = 0; i < n; ++i) hot_remove(uint16_t(0x8000 + i));
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        const uint16_t group = e.id & 0xF000;
        if (group != 0xA000 && group != 0x9000) continue;
        // Makes the groups that kinds 11 and 12 switched on inactive again: 0xA003 becomes 0xE003.
        e.id = uint16_t(e.id | 0x4000);
        hot_put(i, e);
    }
    --block_depth;
}

// Forgets every open block at once but leaves their hot spots in the table.
void hot_input_blocks_reset() { block_depth = 0; }

void hot_mouse_to_vars() {
    int16_t x = hot_mouse_x, y = hot_mouse_y;
    // Scaled on copies, so the stored mouse position does not change.
    scr_scale_coords(1, &x, &y);
    put_var(2, x);
    put_var(3, y);
    put_var(4, hot_mouse_buttons);
}

void hot_key_to_vars(uint16_t key) {
    num_random(100);
    put_var(12, int32_t(tick_ms() - demo_time_origin));
    hot_mouse_to_vars();
    put_var(1, pcm_state != 0 ? 1 : 0);
    int32_t v;
    // The arrows, Escape, Backspace and Delete get small numbers of their own. Other keys give
    // their character, or the whole code when there is none: F1, 0x3B00, gives 15104.
    switch (key) {
        case 0x4800: v = 11; break;
        case 0x5000: v = 10; break;
        case 0x4D00: v = 9; break;
        case 0x4B00: v = 8; break;
        case 0x011B: v = 27; break;
        case 0x0E08: v = 25; break;
        case 0x5300: v = 26; break;
        default: v = (key & 0xFF) ? (key & 0xFF) : key; break;
    }
    put_var(0, v);
    // Keys queued behind this one are dropped, so a held key does not pile up.
    if (key) key_flush();
}

void hot_poll(int16_t* x, int16_t* y, int16_t* buttons, uint8_t f) {
    hot_ambient_step(f);
    // With another input device the caller's values stay as they were.
    if (input_device == 1) mse_get(x, y, buttons);
    uint16_t key = key_poll();
    // A poll reports Escape under the code of F8, so variable 0 becomes 16896 here; the full wait
    // in op_wait_input still gives 27.
    if (key == 0x011B) key = 0x4200;
    hot_key_to_vars(key);
}

void hot_frame_poll() { hot_poll(&hot_mouse_x, &hot_mouse_y, &hot_mouse_buttons, 0); }

void op_wait_input() {
    // The operand is a mode for 0, 1 and 2 and a number of milliseconds from 3 up, so the shortest
    // plain delay is 3 ms.
    const uint16_t m = scr_read_u16();
    dac_cycle_step();
    // The picture is brought up to date first, so that it is complete during the wait.
    scr_screen_update();
    if (m == 0) {
        uint16_t id = 0;
        int16_t index = 0;
        hot_key_to_vars(uint16_t(hot_wait(0, 0, &id, &index)));
        key_flush();
    } else if (m == 1) {
        hot_poll(&hot_mouse_x, &hot_mouse_y, &hot_mouse_buttons, 0);
    } else if (m == 2) {
        struct Held {
            uint8_t scan;
            int32_t bit;
        };
        static constexpr Held held[] = {{0x48, 1},     {0x50, 2},      {0x4D, 4},      {0x4B, 8},     {0x1C, 0x10},
                                        {0x39, 0x20},  {0x01, 0x40},   {0x1D, 0x80},   {0x2A, 0x100}, {0x36, 0x200},
                                        {0x38, 0x400}, {0x3B, 0x800},  {0x3C, 0x1000}, {0x3D, 0x2000}, {0x3E, 0x4000}};
        // The held keys are read from their state and not from the queue, so they add up: up and
        // right together give 1 + 4 = 5.
        int32_t v = 0;
        for (const Held& h : held)
            if (key_state[h.scan]) v |= h.bit;
        put_var(0, v);
        key_flush();
    } else {
        tick_delay_ms(m);
    }
}
