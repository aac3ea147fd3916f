/*
 * Edits string variables on screen, runs the script's string operations, and prints text items
 * from the loaded text table. The string operations find their bytes through strv_at, which also
 * says how much room there is, and they terminate the string inside that room before working on
 * it. hot_edit_fields draws a set of input fields and hands one at a time to hot_edit_field, whose
 * returned key picks the next field. A text item is a byte stream of codes and characters:
 * prt_text_item collects cells in a Line and flushes it when position, font, colour or style
 * changes. Drawing goes through the shared draw_rec, so its fields are set anew before an
 * operation.
 */
#include "scriptplay/script/texts.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"

#include "pc/core/clock.h"
#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

// Passed to hot_wait as its options while a field waits, but held at 0 unless input_device is 1 or
// hot_key_pointer is set.
int16_t hot_field_options = 0;
// Toggled by Escape inside a field when input_device is not 1.
uint8_t hot_key_pointer = 0;

namespace {

// Folds a character for comparison: capitals become small letters, the listed accented codes their
// base letter, and '/' becomes ':' so that the two match. Whatever has no case here turns into a
// blank, which strv_normalise then collapses.
char fold(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return char(c);
    switch (c) {
    case '\'': case '+': case '-': case ':': case '<': case '=': case '>': return char(c);
    case '/': return ':';
    case 0x85: case 0xA0: case 0x83: case 0x84: case 0x86: return 'a';
    case 0x87: return 'c';
    case 0x82: case 0x8A: case 0x88: case 0x89: return 'e';
    case 0x8D: case 0xA1: case 0x8C: case 0x8B: return 'i';
    case 0xA4: return 'n';
    case 0x95: case 0xA2: case 0x93: case 0x94: return 'o';
    case 0x97: case 0xA3: case 0x96: case 0x81: return 'u';
    default: return ' ';
    }
}

// The string variable at the reference read now, and the bytes it may
// take with its terminator (0: outside the block).
char* string_var(int32_t* room) { return strv_at(expr_var_index(), room); }

// The length within room (a string without a terminator there counts as
// ending at its last byte, which becomes one).
int32_t length_in(char* s, int32_t room) {
    const void* end = memchr(s, 0, size_t(room));
    if (end) return int32_t(static_cast<const char*>(end) - s);
    // Needs room of at least 1, which strv_at grants whenever it returns a pointer. The last byte
    // is overwritten in the variable itself.
    s[room - 1] = 0;
    return room - 1;
}

void result_put(uint32_t off, int32_t v) { expr_var_put(off, 4, uint32_t(v)); }

// The high byte is the scan code and the low byte the character, which is 0 for keys that have
// none, such as the arrows.
inline constexpr uint16_t KEY_ENTER = 0x1C0D, KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00,
                          KEY_RIGHT = 0x4D00, KEY_BACKSPACE = 0x0E08, KEY_DELETE = 0x5300, KEY_ESCAPE = 0x011B;

// The field drawn: background, then the text (and one blank when it
// fits), vertically centred, in screen coordinates.
void field_draw(int16_t x, int16_t y, int16_t width, int16_t height, int16_t back_colour, int16_t text_colour,
                const char* s, int16_t font, int16_t cell_height) {
    DrawRecord& r = draw_rec;
    r.dest = PIC_BACK;
    r.dest_x = x;
    r.dest_y = y;
    r.width = width;
    r.height = height;
    r.back_colour = back_colour;
    draw_op(DRAW_FILL | DRAW_NO_ORIGIN);
    // An empty string leaves just the background.
    if (!s[0]) return;
    r.dest_x = x;
    // With height 12 and cell_height 8 the text starts 2 rows below y.
    r.dest_y = int16_t(y + (height - cell_height) / 2);
    r.text = s;
    r.font = font;
    r.colour = text_colour;
    r.blit_mode = 1;
    r.back_colour = 0;
    draw_op(DRAW_TEXT | DRAW_NO_ORIGIN);
    // The record outlives this call while s may be a caller's local array, so the pointer is not
    // left behind.
    r.text = nullptr;
}

}  // namespace

// Turns a byte offset in the script variables into a pointer, or null with room 0 when it lies
// outside them. Any pointer returned has a room of at least 1.
char* strv_at(uint32_t offset, int32_t* room) {
    *room = 0;
    if (!script_vars || offset >= script_vars_size) return nullptr;
    uint32_t r = script_vars_size - offset;
    // The cap lets callers hold a whole string in a buffer of EXPR_STRING_ROOM bytes. Nearer the
    // end of the block the room is smaller: an offset 10 bytes before the end gives 10.
    if (r > uint32_t(EXPR_STRING_ROOM)) r = EXPR_STRING_ROOM;
    *room = int32_t(r);
    return reinterpret_cast<char*>(script_vars + offset);
}

// Returns the character a numeric field stores for c, or 0 to refuse it. The two tables run in
// parallel, so '.' and ',' both come out as ',' and, in language 2, as '.'.
uint8_t hot_numeric_filter(uint8_t c) {
    static constexpr char accepted[] = "0123456789-.,+ ";
    static constexpr char replaced[] = "0123456789-,,+ ";
    // strchr would match the terminator for 0, so 0 is sorted out first.
    const char* p = c ? strchr(accepted, char(c)) : nullptr;
    if (!p) return 0;
    uint8_t out = uint8_t(replaced[p - accepted]);
    if (out == ',' && language == 2) out = '.';
    return out;
}

// Edits s in place and returns the key that ended the edit: Enter, a function key, Up or Down. It
// returns 0 when a hotspot was hit (then *id is set), when the budget ran out or when leave_flag
// was raised.
int16_t hot_edit_field(int16_t x, int16_t y, int16_t width, int16_t height, int16_t back_colour,
                       int16_t text_colour, char* s, int32_t room, int16_t font, int16_t type, int32_t budget,
                       uint16_t* id, int16_t* index) {
    *id = 0;
    *index = 0;
    // A field whose variable lies outside the block edits nothing, but
    // still waits.
    char none[1] = {0};
    if (!s || room <= 0) {
        s = none;
        room = 1;
    }
    FontInfo* const f = font >= 0 && font < FONT_SLOTS ? font_slots[font] : nullptr;
    // A missing font or a zero width falls back to 8, which also keeps the division for max
    // defined.
    const int16_t cell = f && f->width ? f->width : 8, cell_height = f ? f->height : 8;
    // Every character a full cell, and screen coordinates, while editing.
    const pc::FarPtr widths = f ? f->widths : pc::FarPtr{};
    // This changes the shared font slot, so every way out of the loop must be a break that reaches
    // the restore at the end, not a return.
    if (f) f->widths = pc::FarPtr{};
    // The level is 2 just around the drawing and is put back before each hot_wait, so the wait
    // runs with the caller's level.
    const int16_t level = tot_format_level;
    int16_t options = (input_device == 1 || hot_key_pointer) ? hot_field_options : 0;
    // Whole cells that fit: a width of 50 with 8-pixel cells gives 6 characters.
    const int32_t max = width / cell;
    int32_t len = length_in(s, room);
    // Text too long for the field is cut in the variable itself, not just on screen.
    if (len > max) s[len = max < 0 ? 0 : max] = 0;
    int32_t pos = len;
    int16_t result = 0;
    for (;;) {
        if (leave_flag) break;
        // One byte more than the longest string, so the blank after the text and the terminator
        // both fit.
        char shown[EXPR_STRING_ROOM + 1];
        memcpy(shown, s, size_t(len));
        shown[len] = 0;
        // The blank gives the cursor a cell to stand on behind the last character.
        if (len + 1 <= max) {
            shown[len] = ' ';
            shown[len + 1] = 0;
        }
        // In a full field the cursor stays on the last cell: with max 6 and 6 characters, 6
        // becomes 5.
        if (max > 0 && pos >= max) pos = max - 1;
        // Publishes the cursor position in script variable 56, at byte offset 224.
        expr_var_put(4 * 56, 4, uint32_t(pos));
        tot_format_level = 2;
        field_draw(x, y, width, height, back_colour, text_colour, shown, font, cell_height);
        DrawRecord& r = draw_rec;
        r.dest = PIC_BACK;
        r.dest_x = int16_t(x + pos * cell);
        // The cursor is a line one pixel high on the field's bottom row, as wide as a cell.
        r.dest_y = int16_t(y + height - 1);
        r.width = cell;
        r.height = 1;
        r.back_colour = text_colour;
        draw_op(DRAW_FILL | DRAW_NO_ORIGIN);
        tot_format_level = level;
        // One blink: a brief wait and one of 300 with the cursor shown, then a redraw that wipes
        // it and another 300 without it. Each later wait is skipped once a key or a hotspot has
        // come in.
        int16_t key = hot_wait(options, -1, id, index);
        if (!key && !*id && !leave_flag) key = hot_wait(options, -300, id, index);
        tot_format_level = 2;
        field_draw(x, y, width, height, back_colour, text_colour, shown, font, cell_height);
        tot_format_level = level;
        if (!key && !*id && !leave_flag) key = hot_wait(options, -300, id, index);
        if (leave_flag) break;
        // A hotspot takes precedence over a key from the same wait.
        if (*id) {
            result = 0;
            break;
        }
        if (!key) {
            // An idle blink costs 600, the two waits of 300. A budget of 1200 ends after two
            // blinks; one of 0 or less sets no limit.
            if (budget > 0) {
                budget -= 600;
                if (budget <= 1) {
                    *id = 0;
                    *index = 0;
                    break;
                }
            }
            continue;
        }
        const uint16_t k = uint16_t(key);
        if (k == KEY_ENTER || (k >= 0x3B00 && k <= 0x4400 && (k & 0xFF) == 0) || k == KEY_UP || k == KEY_DOWN) {
            result = key;
            break;
        }
        if (k == KEY_LEFT) {
            // Left at the first cell leaves as Up, which hot_edit_fields takes as a move to the
            // previous field.
            if (pos == 0) {
                result = int16_t(KEY_UP);
                break;
            }
            --pos;
        } else if (k == KEY_RIGHT) {
            // The cursor may go one past the text but not beyond the last cell; further Right
            // leaves as Down.
            if (pos < len && pos < max - 1) {
                ++pos;
            } else {
                result = int16_t(KEY_DOWN);
                break;
            }
        } else if (k == KEY_BACKSPACE && pos > 0) {
            // The count includes the terminator, so the string stays closed after the shift.
            memmove(s + pos - 1, s + pos, size_t(len - pos + 1));
            --len;
            --pos;
        } else if (k == KEY_DELETE || k == KEY_BACKSPACE) {
            // Backspace on the first cell also arrives here and removes the character under the
            // cursor. At the end of the text there is nothing to delete.
            if (pos < len) {
                memmove(s + pos, s + pos + 1, size_t(len - pos));
                --len;
            }
        } else if (k == KEY_ESCAPE) {
            if (input_device == 1) continue;
            hot_key_pointer = hot_key_pointer ? 0 : 1;
            // The options follow the toggle at once. The loop after it waits for the key's
            // release, so holding Escape down does not toggle again.
            options = (hot_field_options && hot_key_pointer) ? 1 : 0;
            while (key_state[1] && !leave_flag) pc::idle();
        } else {
            uint8_t c = uint8_t(k & 0xFF);
            const uint8_t scan = uint8_t(k >> 8);
            if (type == 9 || type == 10) {
                // With a Shift key held, the digit row gives its digit: scan 2 is '1', scan 10 is
                // '9' and scan 11 wraps to '0'.
                if (scan >= 2 && scan <= 11 && (key_state[0x2A] || key_state[0x36])) c = uint8_t('0' + (scan - 1) % 10);
                c = hot_numeric_filter(c);
            }
            // Also drops the 0 with which hot_numeric_filter refuses a character.
            if (c < 32 || max <= 0) continue;
            // A full field gives up its last character to make room. With max 6, typing x on the c
            // of "abcdef" gives "abxcde", and on the f it gives "abcdex".
            if (len >= max) {
                --len;
                s[len] = 0;
                if (pos > len) pos = len;
            }
            // Keeps a byte for the terminator. For a field without a variable, room is 1 and every
            // character is refused.
            if (len + 1 > room - 1) continue;
            memmove(s + pos + 1, s + pos, size_t(len - pos + 1));
            s[pos] = char(c);
            ++len;
            ++pos;
        }
    }
    if (f) f->widths = widths;
    tot_format_level = level;
    return result;
}

// Runs up to count fields until a key, a hotspot outside them, the budget or leave_flag ends the
// input. fields[j] describes the j-th field hotspot in table order, and *current keeps the field
// last edited for the caller.
int16_t hot_edit_fields(int32_t budget, int16_t count, int16_t* current, const HotField* fields, uint16_t* id,
                        int16_t* index) {
    *id = 0;
    *index = 0;
    if (count <= 0) return 0;
    int16_t table[HOT_ENTRIES];
    int16_t n = 0;
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        const HotspotEntry e = hot_get(i);
        // The first free entry ends the table, so nothing behind it is looked at.
        if (e.left == HOT_FREE) break;
        // table maps a field number to its hotspot index. The test against count keeps later reads
        // of fields[] within the caller's array.
        if (hot_is_field(e.kind) && (e.id & 0xC000) == 0x8000 && n < count) table[n++] = i;
    }
    // Without fields this is a plain wait, with a positive budget passed as a negative time.
    if (n == 0) return hot_wait(hot_field_options, budget > 0 ? -budget : 0, id, index);
    const int16_t level = tot_format_level;
    tot_format_level = 2;
    for (int16_t j = 0; j < n; ++j) {
        const HotspotEntry e = hot_get(table[j]);
        int32_t room = 0;
        char* s = strv_at(e.key, &room);
        char text[EXPR_STRING_ROOM] = {};
        if (s) {
            // Copies instead of calling length_in, so drawing does not write a terminator into the
            // variable.
            for (int32_t k = 0; k < room && k < EXPR_STRING_ROOM - 1 && s[k]; ++k) text[k] = s[k];
        }
        const FontInfo* f = fields[j].font >= 0 && fields[j].font < FONT_SLOTS ? font_slots[fields[j].font] : nullptr;
        // The right and bottom edges belong to the rectangle, hence the + 1 in width and height.
        field_draw(int16_t(e.left), int16_t(e.top), int16_t(e.right - e.left + 1), int16_t(e.bottom - e.top + 1),
                   fields[j].back_colour, fields[j].text_colour, text, fields[j].font, int16_t(f ? f->height : 8));
    }
    tot_format_level = level;
    // Clears variables 17 to 56, among them the cursor position that hot_edit_field writes to 56.
    for (uint32_t v = 17; v <= 56; ++v) expr_var_put(4 * v, 4, 0);
    if (*current < 0 || *current >= n) *current = 0;
    while (leave_flag == 0) {
        const int16_t j = *current;
        const HotspotEntry e = hot_get(table[j]);
        int32_t room = 0;
        char* s = strv_at(e.key, &room);
        const int16_t key = hot_edit_field(int16_t(e.left), int16_t(e.top), int16_t(e.right - e.left + 1),
                                           int16_t(e.bottom - e.top + 1), fields[j].back_colour,
                                           fields[j].text_colour, s, room, fields[j].font, hot_type(e.kind), budget,
                                           id, index);
        const uint16_t k = uint16_t(key);
        if (key == 0) {
            int16_t hit = -1;
            // Without a hotspot *index is 0 and could match a field at entry 0, so *id is tested
            // too. A hit on another field moves the edit there; otherwise 0 is returned with *id
            // and *index left for the caller.
            for (int16_t m = 0; m < n && *id; ++m)
                if (table[m] == *index) hit = m;
            if (hit < 0) return 0;
            *current = hit;
            *id = 0;
            *index = 0;
        } else if (k == KEY_ENTER) {
            // Enter ends the input when there is a single field. Otherwise it steps on and wraps:
            // with 3 fields, 2 is followed by 0.
            if (n == 1) return key;
            *current = int16_t((j + 1) % n);
        } else if (k >= 0x3B00 && k <= 0x4400) {
            return key;
        } else if (k == KEY_UP) {
            // Up and Down stop at the first and last field instead of wrapping.
            if (j > 0) *current = int16_t(j - 1);
        } else if (k == KEY_DOWN) {
            if (j + 1 < n) *current = int16_t(j + 1);
        }
    }
    return 0;
}

// Rewrites s in place; this works because the write index cannot overtake the read index. "  Go
// NOW! " becomes "go now": runs of blanks shrink to one, and the '!' turns into a trailing blank
// that is removed.
void strv_normalise(char* s) {
    int32_t w = 0;
    bool blank = true;  // drops leading blanks
    for (int32_t r = 0; s[r]; ++r) {
        const char c = fold(uint8_t(s[r]));
        if (c == ' ') {
            if (!blank) s[w++] = ' ';
            blank = true;
        } else {
            s[w++] = c;
            blank = false;
        }
    }
    if (w > 0 && s[w - 1] == ' ') --w;
    s[w] = 0;
}

// Inserts at a position clamped to the string, so one past the end appends. s must already be
// terminated within room.
void strv_insert(const char* insert, char* s, int16_t position, int32_t room) {
    if (room <= 0) return;
    const int32_t len = int32_t(strlen(s));
    int32_t pos = position < 0 ? 0 : position;
    if (pos > len) pos = len;
    int32_t n = int32_t(strlen(insert));
    // The inserted text is shortened, not the existing one. With room 8, putting "xyz" at 1 in
    // "abcde" leaves 2 characters to insert and gives "axybcde".
    if (len + n > room - 1) n = room - 1 - len;
    if (n <= 0) return;
    memmove(s + pos + n, s + pos, size_t(len - pos + 1));
    memcpy(s + pos, insert, size_t(n));
}

// Removes count characters: "abcdef" with position 2 and count 3 becomes "abf". A position outside
// the string or a count of 0 or less changes nothing, and a count past the end just truncates.
void strv_cut(char* s, int16_t position, int16_t count) {
    const int32_t len = int32_t(strlen(s));
    if (position < 0 || position >= len || count <= 0) return;
    if (count >= len - position) {
        s[position] = 0;
        return;
    }
    memmove(s + position, s + position + count, size_t(len - position - count + 1));
}

// Returns a position counted from 1, or 0 for no match. An empty pattern matches at 1.
int16_t strv_find(const char* pattern, const char* s) {
    const char* p = strstr(s, pattern);
    return p ? int16_t(p - s + 1) : int16_t(0);
}

void op_str_normalise() {
    int32_t room;
    char* s = string_var(&room);
    if (!s) return;
    // Called for its side effect: strv_normalise runs to a terminator, which this puts inside the
    // room.
    length_in(s, room);
    strv_normalise(s);
}

void op_str_insert() {
    int32_t room;
    char* s = string_var(&room);
    int16_t dummy;
    expr_eval_store(&dummy);
    char insert[EXPR_STRING_ROOM];
    // Copied before the next operand is evaluated, so the text does not depend on what that does
    // to result_string.
    memcpy(insert, result_string, sizeof insert);
    insert[EXPR_STRING_ROOM - 1] = 0;
    const int16_t pos = expr_eval();
    // Tested after the operands have been read, so a bad variable does not leave part of them in
    // the script.
    if (!s) return;
    length_in(s, room);
    strv_insert(insert, s, pos, room);
}

void op_str_cut() {
    int32_t room;
    char* s = string_var(&room);
    // The two initialisers run in order, so position is read before count.
    const int16_t pos = expr_eval(), count = expr_eval();
    if (!s) return;
    length_in(s, room);
    strv_cut(s, pos, count);
}

void op_str_find() {
    int32_t room;
    char* s = string_var(&room);
    int16_t dummy;
    expr_eval_store(&dummy);
    char pattern[EXPR_STRING_ROOM];
    memcpy(pattern, result_string, sizeof pattern);
    pattern[EXPR_STRING_ROOM - 1] = 0;
    // The reference to the result comes last in the script and is read even when the string is
    // missing.
    const uint32_t result = expr_var_index();
    if (!s) {
        result_put(result, -1);
        return;
    }
    length_in(s, room);
    // Turns the position from 1 into one from 0, so no match is stored as -1.
    result_put(result, strv_find(pattern, s) - 1);
}

void op_str_length() {
    int32_t room;
    char* s = string_var(&room);
    const uint32_t result = expr_var_index();
    result_put(result, s ? length_in(s, room) : 0);
}

// Reads leading blanks, one sign and then digits up to the first other character: "  -12,5" gives
// -12. A string without digits, or one outside the block, gives 0.
void op_str_to_number() {
    int32_t room;
    char* s = string_var(&room);
    const uint32_t result = expr_var_index();
    int32_t v = 0;
    if (s) {
        length_in(s, room);
        const char* p = s;
        while (*p == ' ') ++p;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        while (*p >= '0' && *p <= '9') {
            // Unsigned arithmetic makes a number too large wrap at 32 bits instead of overflowing
            // a signed value.
            v = int32_t(uint32_t(v) * 10u + uint32_t(*p - '0'));
            ++p;
        }
        if (negative) v = int32_t(0u - uint32_t(v));
    }
    result_put(result, v);
}

// --- Text items -------------------------------------------------------------

namespace {

inline constexpr int PRT_CELLS = 80;
// Where the word with index 12 lies in the table of 2-byte function offsets.
inline constexpr uint32_t TOT_FUNCTION12 = TOT_FUNCTIONS + 2 * 12;
// 127 digits, the sign, the separator and the terminator.
inline constexpr int PRT_VALUE_ROOM = 132;
inline constexpr int DESCRIPTOR_BYTES = 23;

// Bounded reads in the text table.
struct TextReader {
    const uint8_t* base;
    int32_t size;
    int32_t at;
    bool more() const { return at < size; }
    // Past the end this reads as 1, the code that ends a stream, so a truncated item still stops.
    uint8_t u8() { return at < size ? base[at++] : uint8_t(1); }
    // Low byte first. Missing bytes count as 0, yet the position still moves on, so more() turns
    // false.
    int16_t s16() {
        const uint16_t lo = at < size ? base[at] : 0, hi = at + 1 < size ? base[at + 1] : 0;
        at += 2;
        return int16_t(lo | hi << 8);
    }
};

// The offset of item n in the text table; -1 past the table (its entries
// end where the first item begins).
int32_t item_offset(uint16_t n) {
    if (!tot_texts || tot_texts_size < 6) return -1;
    const int32_t first = scr_peek_u16(tot_texts + 2);
    // Entries are 4 bytes long and start at offset 2, so item 3 has its entry at 14. Its first
    // word is the item's offset.
    const int32_t entry = 2 + 4 * int32_t(n);
    if (entry + 4 > first || entry + 2 > tot_texts_size) return -1;
    const int32_t at = scr_peek_u16(tot_texts + entry);
    // The four corner words and the fill byte, 9 bytes in all, must lie inside the table.
    return at + 8 < tot_texts_size ? at : -1;
}

// The operand bytes that follow codes 2 to 5 of the text stream.
int32_t operand_bytes(uint8_t code) {
    switch (code) {
    case 2: case 5: return 4;
    case 3: case 4: return 1;
    default: return 0;
    }
}

// The stream's code at the reader: with a version below "2" the codes 4
// to 31 are blanks (made so in the loaded table).
uint8_t stream_code(TextReader& r) {
    // At the end it yields the end code without moving, so repeated calls are harmless to the
    // position.
    if (!r.more()) return 1;
    uint8_t& b = const_cast<uint8_t&>(r.base[r.at]);
    if (script_base && tot_script_size > int32_t(TOT_VERSION) && script_base[TOT_VERSION] < '2' && b >= 4 && b < 32)
        b = ' ';
    ++r.at;
    return b;
}

// The reader past the box and the graphic entries of the item at off.
TextReader stream_of(int32_t off) {
    // The 9 bytes skipped are the item's four corner words and its fill byte. Graphic entries are
    // also 9 bytes long, and the list ends with two bytes of 0xFF.
    TextReader r{tot_texts, tot_texts_size, off + 9};
    while (r.more()) {
        if (r.at + 1 < r.size && r.base[r.at] == 0xFF && r.base[r.at + 1] == 0xFF) {
            r.at += 2;
            break;
        }
        r.at += 9;
    }
    return r;
}

// Skips the operands of a code already read.
void skip_operands(uint8_t code, TextReader& r) {
    if (code == 6) {
        // Style bit 0x80 announces an id word and bit 0x40 a rectangle of four words;
        // prt_text_item reads them in the same order.
        const uint8_t style = r.u8();
        if (style & 0x80) r.at += 2;
        if (style & 0x40) r.at += 8;
    } else if (code == 10) {
        r.at += 2 * r.u8();
    } else {
        r.at += operand_bytes(code);
    }
}

// A sheet font takes precedence over a font slot of the same number; if neither exists, the cell
// is 0 by 0.
void cell_size(int16_t font, int16_t* w, int16_t* h) {
    *w = *h = 0;
    if (font >= 0 && font < XOP_SHEET_FONTS && xop_sheet_fonts[font][0] != 255) {
        *w = xop_sheet_fonts[font][2];
        *h = xop_sheet_fonts[font][3];
    } else if (font >= 0 && font < FONT_SLOTS && font_slots[font]) {
        *w = font_slots[font]->width;
        *h = font_slots[font]->height;
    }
}

// Leaves out DRAW_NO_ORIGIN, unlike field_draw.
void text_at(int16_t x, int16_t y, const char* text, int16_t font, int16_t colour) {
    DrawRecord& r = draw_rec;
    r.dest = PIC_BACK;
    r.dest_x = x;
    r.dest_y = y;
    r.text = text;
    r.font = font;
    r.colour = colour;
    r.blit_mode = 1;
    r.back_colour = 0;
    draw_op(DRAW_TEXT);
    r.text = nullptr;
}

void corners(int16_t op, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    DrawRecord& r = draw_rec;
    r.dest = PIC_BACK;
    r.dest_x = x1;
    r.dest_y = y1;
    // Width and height carry the second corner here, not a size.
    r.width = x2;
    r.height = y2;
    r.colour = colour;
    r.back_colour = colour;
    draw_op(op);
}

// Screen coordinates of a script rectangle: outside coordinate mode 2
// the first corner doubled, the second 2v + 1.
void to_screen(int16_t* x1, int16_t* y1, int16_t* x2, int16_t* y2) {
    // Doubling keeps the extent in step: 10 to 19 becomes 20 to 39, 20 pixels for 10 units.
    if (scr_coord_mode() == 2) return;
    *x1 = int16_t(2 * *x1);
    *y1 = int16_t(2 * *y1);
    *x2 = int16_t(2 * *x2 + 1);
    *y2 = int16_t(2 * *y2 + 1);
}

// The value of a descriptor as text.
void format_value(const uint8_t* d, char* out) {
    // The low seven bits pick the form: 1 is a string, 0 a plain number, and from 2 on a number
    // with format - 1 decimals. The top bit concerns prt_text_item.
    const uint8_t format = d[17] & 0x7F;
    const uint32_t at = 4u * uint32_t(uint16_t(int16_t(d[18] | d[19] << 8)));
    if (format == 1) {
        int32_t room = 0;
        const char* s = strv_at(at, &room);
        int32_t n = 0;
        for (; s && n < room && n < PRT_VALUE_ROOM - 1 && s[n]; ++n) out[n] = s[n];
        out[n] = 0;
        return;
    }
    const int32_t v = int32_t(expr_var_get(at, 4));
    // Negated as unsigned, so the smallest 32-bit value also gets its magnitude.
    const uint32_t mag = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    char digits[16];
    int nd = 0;
    uint32_t m = mag;
    do {
        digits[nd++] = char('0' + m % 10);
        m /= 10;
    } while (m);
    int k = 0;
    if (v < 0) out[k++] = '-';
    // Zeros after the sign up to format digits.
    for (int pad = nd; pad < int(format) && format >= 2; ++pad) out[k++] = '0';
    for (int i = nd - 1; i >= 0; --i) out[k++] = digits[i];
    out[k] = 0;
    if (format >= 2) {
        // The separator before the last format - 1 digits.
        const int after = format - 1;
        memmove(out + k - after + 1, out + k - after, size_t(after + 1));
        out[k - after] = language == 2 ? '.' : ',';
    }
}

// Collects up to PRT_CELLS characters of one font, colour and style, for flush to draw in one go.
// count is the next cell to fill; cut is the end of a value that may reach beyond count, or -1.
struct Line {
    char cells[PRT_CELLS + 1];
    uint8_t under[PRT_CELLS];
    int16_t count, cut;
    int16_t x, y, font, colour, style, id;
    uint8_t underline;
    int16_t left, top, right, bottom;

    void clear() {
        memset(cells, ' ', PRT_CELLS);
        cells[PRT_CELLS] = 0;
        memset(under, 0, sizeof under);
        count = 0;
        cut = -1;
    }
    void put(int16_t cell, char c) {
        if (cell < 0 || cell >= PRT_CELLS) return;
        // A blank does not erase what is there, so blanks in the stream can pass over a value laid
        // ahead of them.
        if (c != ' ') cells[cell] = c;
        under[cell] = underline;
    }
    void flush() {
        // Takes in a value that reaches beyond the characters placed so far.
        const int16_t len = cut > count ? cut : count;
        if (len <= 0) return;
        const bool mode2 = scr_coord_mode() == 2;
        int16_t w, h;
        cell_size(font, &w, &h);
        // Outside mode 2 script units are two pixels wide, so the cell size is halved.
        const int16_t cw = mode2 ? w : int16_t(w / 2), ch = mode2 ? h : int16_t(h / 2);
        char text[PRT_CELLS + 1];
        memcpy(text, cells, size_t(len));
        text[len] = 0;
        if ((style & 15) == 0) {
            int16_t n = len;
            bool draw = true;
            if (!mode2) {
                // Outside mode 2 the text is kept to the item's box: a line starting outside or
                // reaching below it is not drawn, and characters over the right edge are cut. With
                // x 10, cells of 4 and right 29, five characters fit.
                draw = x >= left && y >= top && y + ch - 1 <= bottom;
                while (n > 0 && cw > 0 && x + n * cw - 1 > right) --n;
            }
            text[n] = 0;
            if (draw && n > 0) text_at(x, y, text, font, colour);
            for (int16_t j = 0; j < len; ++j)
                if (under[j])
                    corners(DRAW_LINE, int16_t(x + j * cw), int16_t(y + ch), int16_t(x + j * cw + cw - 1),
                            int16_t(y + ch), colour);
        } else {
            // A framed text grows by 2 units on every side.
            int16_t x1 = int16_t(x - 2), y1 = int16_t(y - 2), x2 = int16_t(x + len * cw + 1), y2 = int16_t(y + ch + 1);
            to_screen(&x1, &y1, &x2, &y2);
            if (id != -1) hot_add(uint16_t(id + 0xD000), x1, y1, x2, y2, 2, 0, 0, 0);
            // The inset undoes that growth in screen pixels, 2 units being 4 pixels when doubled,
            // so the rectangle passed on is that of the text.
            const int16_t in = mode2 ? 2 : 4;
            prt_hotspot_text(int16_t(style & 15), int16_t(x1 + in), int16_t(y1 + in), int16_t(x2 - in),
                             int16_t(y2 - in), text, font, colour);
        }
        // Moves the start along, so that text after a colour or font change continues on the same
        // line.
        x = int16_t(x + len * cw);
        clear();
    }
};

// Set while the hook script runs, to stop it from being entered again.
bool hook_running = false;

}  // namespace

void prt_hook_reset() { hook_running = false; }

// Takes screen coordinates, runs the script's frame hook if there is one, and then centres the
// text in the rectangle.
void prt_hotspot_text(int16_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const char* text, int16_t font,
                      int16_t colour) {
    if (scr_coord_mode() != 2) {
        // Halving takes back the doubling of to_screen: 20 and 39 become 10 and 19.
        x1 = int16_t(x1 / 2);
        y1 = int16_t(y1 / 2);
        x2 = int16_t(x2 / 2);
        y2 = int16_t(y2 / 2);
    }
    const uint16_t hook = script_base && tot_script_size > int32_t(TOT_FUNCTION12) + 1
                              ? scr_peek_u16(script_base + TOT_FUNCTION12)
                              : uint16_t(0);
    // The hook draws the frame; one that prints framed texts itself does
    // not run again inside them.
    if (hook && int32_t(hook) < tot_script_size && !hook_running) {
        // The hook finds its arguments in variables 17 to 21: style, left, top, width and height.
        const int32_t v[5] = {style, x1, y1, x2 - x1 + 1, y2 - y1 + 1};
        for (uint32_t k = 0; k < 5; ++k) expr_var_put(4 * (17 + k), 4, uint32_t(v[k]));
        // The hook runs through the same script_pos as the caller, which must be put back for the
        // calling script to go on.
        uint8_t* const saved = script_pos;
        hook_running = true;
        script_pos = script_base + hook;
        scr_exec_blocks();
        hook_running = false;
        script_pos = saved;
        // Keeps a break raised inside the hook from reaching the script that printed the text.
        block_break = 0;
    }
    if (!text || !text[0]) return;
    int16_t cw, ch;
    cell_size(font, &cw, &ch);
    int32_t width = 0;
    const FontInfo* f = font >= 0 && font < FONT_SLOTS ? font_slots[font] : nullptr;
    const bool sheet = font >= 0 && font < XOP_SHEET_FONTS && xop_sheet_fonts[font][0] != 255;
    for (const char* p = text; *p; ++p) {
        const uint8_t c = uint8_t(*p);
        // Characters in the font's range use its width table when it has one; others, and those of
        // sheet fonts, count as a full cell.
        if (!sheet && f && !f->widths.is_null() && f->last != 0 && c >= f->first && c <= f->last)
            width += pc::peekb(f->widths.linear() + uint32_t(c - f->first));
        else
            width += cw;
    }
    if (scr_coord_mode() != 2) width /= 2;
    // In a rectangle from 10 to 49, text 16 wide starts at 22.
    text_at(int16_t(x1 + (x2 - x1 + 1 - width) / 2), y1, text, font, colour);
}

// Draws the item's box and graphics, then makes two passes over its stream: one to find the value
// descriptors behind it, one to print.
void prt_text_item() {
    const uint16_t n = scr_read_u16();
    const int32_t off = item_offset(n);
    if (off < 0) return;
    TextReader r{tot_texts, tot_texts_size, off};
    Line line{};
    line.left = r.s16();
    line.top = r.s16();
    line.right = r.s16();
    line.bottom = r.s16();
    const uint8_t fill = r.u8();
    // Bit 2 pushes the item's rectangle, counted just when the push succeeds. With bit 4 one
    // rectangle is popped again after the wait at the end.
    if ((scr_flags & 2) &&
        scr_rect_push(line.left, line.top, int16_t(line.right - line.left + 1), int16_t(line.bottom - line.top + 1)))
        *scr_rect_count = int16_t(*scr_rect_count + 1);
    DrawRecord& d = draw_rec;
    d.dest = PIC_BACK;
    d.dest_x = line.left;
    d.dest_y = line.top;
    d.width = line.right;
    d.height = line.bottom;
    d.back_colour = fill;
    draw_op(DRAW_BOX);
    const int16_t flags = scr_flags;
    // Bit 1 stays off while the item is drawn; the saved flags come back after the stream.
    scr_flags = int16_t(scr_flags & ~1);
    while (r.more()) {
        const int16_t x1 = r.s16();
        if (uint16_t(x1) == 0xFFFF) break;
        const int16_t y1 = r.s16(), x2 = r.s16(), y2 = r.s16();
        const uint8_t kind = r.u8();
        // The high nibble picks line, frame or rectangle and the low nibble the colour. Entries of
        // another kind are read but not drawn.
        const int16_t op = (kind >> 4) == 0 ? DRAW_LINE : (kind >> 4) == 1 ? DRAW_FRAME : (kind >> 4) == 2 ? DRAW_RECT : -1;
        if (op >= 0)
            corners(op, int16_t(line.left + x1), int16_t(line.top + y1), int16_t(line.left + x2),
                    int16_t(line.top + y2), int16_t(kind & 15));
    }
    // The descriptors follow the stream's end.
    TextReader end = r;
    for (;;) {
        const uint8_t c = stream_code(end);
        if (c == 1) break;
        skip_operands(c, end);
    }
    // Each code 0xBA takes the next descriptor, in order.
    int32_t descriptor = end.at;
    line.clear();
    line.id = -1;
    for (;;) {
        const uint8_t c = stream_code(r);
        // These codes change position, font, colour or style, or end the stream, so what was
        // collected must be drawn first with the old settings. Codes 8 and 9 need no flush because
        // underlining is kept per cell.
        if (c >= 1 && c <= 7) line.flush();
        if (c == 1) break;
        switch (c) {
        case 2:
        case 5:
            line.x = int16_t(line.left + r.s16());
            line.y = int16_t(line.top + r.s16());
            break;
        case 3: {
            const uint8_t b = r.u8();
            // Font in bits 4 to 6, colour in the low four: 0x2F is font 2, colour 15.
            line.font = (b >> 4) & 7;
            line.colour = b & 15;
            break;
        }
        case 4: line.colour = r.u8(); break;
        case 6: {
            line.style = r.u8();
            line.id = (line.style & 0x80) ? r.s16() : int16_t(-1);
            if (line.style & 0x40) {
                // The stream holds both x values before both y values, so the order of these reads
                // matters.
                int16_t x1 = int16_t(line.left + r.s16()), x2 = int16_t(line.left + r.s16());
                int16_t y1 = int16_t(line.top + r.s16()), y2 = int16_t(line.top + r.s16());
                to_screen(&x1, &y1, &x2, &y2);
                hot_add(uint16_t(line.id + 0xD000), x1, y1, x2, y2, 2, 0, 0, 0);
            }
            break;
        }
        case 7: line.style = 0; break;
        case 8: line.underline = 1; break;
        case 9: line.underline = 0; break;
        case 10: {
            // The glyphs are drawn directly at line.x, which is right only after the pending text
            // has been drawn and x moved on.
            line.flush();
            // The offset of the code 10 byte itself. The string carries it behind a 255 mark, low
            // byte first, in the form op_text_to_var stores.
            const int32_t at = r.at - 1;
            const uint8_t count = r.u8();
            r.at += 2 * count;
            const char glyphs[4] = {char(255), char(at & 0xFF), char((at >> 8) & 0xFF), 0};
            text_at(line.x, line.y, glyphs, line.font, line.colour);
            int16_t w, h;
            cell_size(line.font, &w, &h);
            line.x = int16_t(line.x + count * (scr_coord_mode() == 2 ? w : w / 2));
            break;
        }
        case 0xBA: {
            if (descriptor + DESCRIPTOR_BYTES > tot_texts_size) break;
            const uint8_t* d = tot_texts + descriptor;
            descriptor += DESCRIPTOR_BYTES;
            char value[PRT_VALUE_ROOM];
            format_value(d, value);
            const int16_t len = int16_t(strlen(value));
            for (int16_t k = 0; k < len; ++k) line.put(int16_t(line.count + k), value[k]);
            // With the top bit set, the following text starts after the value. Without it the
            // value lies over the cells ahead and count moves by just one: "1200" at cell 5 leaves
            // count 6 and cut 9.
            if (d[17] & 0x80) {
                line.count = int16_t(std::min<int32_t>(line.count + len, PRT_CELLS));
                bool blank = false;
                // A run of blanks after the value shrinks to one, whatever the layout reserved.
                while (r.more() && r.base[r.at] == ' ') {
                    ++r.at;
                    blank = true;
                }
                if (blank) line.put(line.count, ' '), line.count = int16_t(std::min(line.count + 1, PRT_CELLS));
                // A position code on the same line goes on right after the
                // value.
                if (r.at + 4 < r.size && r.base[r.at] == 2 &&
                    int16_t(line.top + int16_t(r.base[r.at + 3] | r.base[r.at + 4] << 8)) == line.y) {
                    // Skips the code and its two words. If no blank was seen, one is added to keep
                    // the next text apart.
                    r.at += 5;
                    if (!blank) line.put(line.count, ' '), line.count = int16_t(std::min(line.count + 1, PRT_CELLS));
                }
            } else {
                line.cut = int16_t(std::min<int32_t>(line.count + len, PRT_CELLS));
                line.count = int16_t(std::min(line.count + 1, PRT_CELLS));
            }
            break;
        }
        default:
            // Codes below 32 that act on nothing print as blanks.
            if (line.count < PRT_CELLS) {
                line.put(line.count, c < 32 ? ' ' : char(c));
                ++line.count;
            }
            break;
        }
    }
    scr_flags = flags;
    if (flags & 4) {
        uint16_t id = 0;
        int16_t index = 0;
        // Bit 4 holds the item on screen until the wait ends, then takes back the pushed
        // rectangle.
        hot_wait(0, 0, &id, &index);
        if (*scr_rect_count > 0) {
            *scr_rect_count = int16_t(*scr_rect_count - 1);
            scr_rect_pop(1);
        }
    }
}

// Prints a text inside the first hotspot whose id is n plus 0xD000 or 0xB000; without such a
// hotspot nothing is drawn.
void op_hotspot_text() {
    const int16_t n = expr_eval();
    const int16_t style = expr_eval();
    expr_eval_store(nullptr);
    char text[EXPR_STRING_ROOM];
    memcpy(text, result_string, sizeof text);
    text[EXPR_STRING_ROOM - 1] = 0;
    const int16_t font = expr_eval(), colour = expr_eval();
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        const HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        if (e.id != uint16_t(n + 0xD000) && e.id != uint16_t(n + 0xB000)) continue;
        // The same inset as in Line::flush, to stay within the frame.
        const int16_t in = scr_coord_mode() == 2 ? 2 : 4;
        prt_hotspot_text(style, int16_t(e.left + in), int16_t(e.top + in), int16_t(e.right - in),
                         int16_t(e.bottom - in), text, font, colour);
        return;
    }
}

// Copies one piece of an item's stream into a string variable. Pieces are counted from 0 and are
// either a run of characters or a code 10 group: in "AB", a colour code, "CD", piece 1 is "CD".
void op_text_to_var() {
    const uint16_t n = scr_read_u16();
    int32_t room = 0;
    char* s = strv_at(expr_var_index(), &room);
    int16_t run = expr_eval();
    if (!s) return;
    // Cleared first, so an unknown item or a piece number too high leaves an empty string.
    s[0] = 0;
    const int32_t off = item_offset(n);
    if (off < 0) return;
    TextReader r = stream_of(off);
    for (;;) {
        const int32_t at = r.at;
        const uint8_t c = stream_code(r);
        if (c == 1) return;
        if (c == 10) {
            const uint8_t count = r.u8();
            r.at += 2 * count;
            if (run-- == 0) {
                // The reference needs 4 bytes with its terminator; in less room the string stays
                // empty.
                if (room >= 4) {
                    s[0] = char(255);
                    s[1] = char(at & 0xFF);
                    s[2] = char((at >> 8) & 0xFF);
                    s[3] = 0;
                }
                return;
            }
            continue;
        }
        if (c < 32) {
            skip_operands(c, r);
            continue;
        }
        // A run of characters.
        int32_t k = 0;
        const bool mine = run-- == 0;
        // Goes back to the first character, so the inner loop reads the run from its start.
        r.at = at;
        for (;;) {
            const int32_t here = r.at;
            const uint8_t ch = stream_code(r);
            if (ch < 32) {
                // Steps back onto the code that ended the run, so the outer loop handles it with
                // its operands.
                r.at = here;
                break;
            }
            // Characters beyond the room are read but dropped, with one byte kept for the
            // terminator.
            if (mine && k < room - 1) s[k++] = char(ch);
        }
        if (mine) {
            s[k] = 0;
            return;
        }
    }
}
