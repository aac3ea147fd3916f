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

#include "pc/core/clock.h"

#include <cstring>

int16_t hot_field_options = 0;
uint8_t hot_key_pointer = 0;

namespace {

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
    s[room - 1] = 0;
    return room - 1;
}

void result_put(uint32_t off, int32_t v) { expr_var_put(off, 4, uint32_t(v)); }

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
    if (!s[0]) return;
    r.dest_x = x;
    r.dest_y = int16_t(y + (height - cell_height) / 2);
    r.text = s;
    r.font = font;
    r.colour = text_colour;
    r.blit_mode = 1;
    r.back_colour = 0;
    draw_op(DRAW_TEXT | DRAW_NO_ORIGIN);
    r.text = nullptr;
}

}  // namespace

char* strv_at(uint32_t offset, int32_t* room) {
    *room = 0;
    if (!script_vars || offset >= script_vars_size) return nullptr;
    uint32_t r = script_vars_size - offset;
    if (r > uint32_t(EXPR_STRING_ROOM)) r = EXPR_STRING_ROOM;
    *room = int32_t(r);
    return reinterpret_cast<char*>(script_vars + offset);
}

uint8_t hot_numeric_filter(uint8_t c) {
    static constexpr char accepted[] = "0123456789-.,+ ";
    static constexpr char replaced[] = "0123456789-,,+ ";
    const char* p = c ? strchr(accepted, char(c)) : nullptr;
    if (!p) return 0;
    uint8_t out = uint8_t(replaced[p - accepted]);
    if (out == ',' && language == 2) out = '.';
    return out;
}

int16_t hot_edit_field(int16_t x, int16_t y, int16_t width, int16_t height, int16_t back_colour,
                       int16_t text_colour, char* s, int32_t room, int16_t font, int16_t type, int32_t budget,
                       uint16_t* id, int16_t* index) {
    *id = 0;
    *index = 0;
    if (!s || room <= 0) return 0;
    FontInfo* const f = font >= 0 && font < FONT_SLOTS ? font_slots[font] : nullptr;
    const int16_t cell = f && f->width ? f->width : 8, cell_height = f ? f->height : 8;
    // Every character a full cell, and screen coordinates, while editing.
    const pc::FarPtr widths = f ? f->widths : pc::FarPtr{};
    if (f) f->widths = pc::FarPtr{};
    const int16_t level = tot_format_level;
    int16_t options = (input_device == 1 || hot_key_pointer) ? hot_field_options : 0;
    const int32_t max = width / cell;
    int32_t len = length_in(s, room);
    if (len > max) s[len = max < 0 ? 0 : max] = 0;
    int32_t pos = len;
    int16_t result = 0;
    for (;;) {
        if (leave_flag) break;
        char shown[EXPR_STRING_ROOM + 1];
        memcpy(shown, s, size_t(len));
        shown[len] = 0;
        if (len + 1 <= max) {
            shown[len] = ' ';
            shown[len + 1] = 0;
        }
        if (max > 0 && pos >= max) pos = max - 1;
        expr_var_put(4 * 56, 4, uint32_t(pos));
        tot_format_level = 2;
        field_draw(x, y, width, height, back_colour, text_colour, shown, font, cell_height);
        DrawRecord& r = draw_rec;
        r.dest = PIC_BACK;
        r.dest_x = int16_t(x + pos * cell);
        r.dest_y = int16_t(y + height - 1);
        r.width = cell;
        r.height = 1;
        r.back_colour = text_colour;
        draw_op(DRAW_FILL | DRAW_NO_ORIGIN);
        tot_format_level = level;
        int16_t key = hot_wait(options, -1, id, index);
        if (!key && !*id && !leave_flag) key = hot_wait(options, -300, id, index);
        tot_format_level = 2;
        field_draw(x, y, width, height, back_colour, text_colour, shown, font, cell_height);
        tot_format_level = level;
        if (!key && !*id && !leave_flag) key = hot_wait(options, -300, id, index);
        if (leave_flag) break;
        if (*id) {
            result = 0;
            break;
        }
        if (!key) {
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
            if (pos == 0) {
                result = int16_t(KEY_UP);
                break;
            }
            --pos;
        } else if (k == KEY_RIGHT) {
            if (pos < len && pos < max - 1) {
                ++pos;
            } else {
                result = int16_t(KEY_DOWN);
                break;
            }
        } else if (k == KEY_BACKSPACE && pos > 0) {
            memmove(s + pos - 1, s + pos, size_t(len - pos + 1));
            --len;
            --pos;
        } else if (k == KEY_DELETE || k == KEY_BACKSPACE) {
            if (pos < len) {
                memmove(s + pos, s + pos + 1, size_t(len - pos));
                --len;
            }
        } else if (k == KEY_ESCAPE) {
            if (input_device == 1) continue;
            hot_key_pointer = hot_key_pointer ? 0 : 1;
            options = (hot_field_options && hot_key_pointer) ? 1 : 0;
            while (key_state[1] && !leave_flag) pc::idle();
        } else {
            uint8_t c = uint8_t(k & 0xFF);
            const uint8_t scan = uint8_t(k >> 8);
            if (type == 9 || type == 10) {
                if (scan >= 2 && scan <= 11 && (key_state[0x2A] || key_state[0x36])) c = uint8_t('0' + (scan - 1) % 10);
                c = hot_numeric_filter(c);
            }
            if (c < 32 || max <= 0) continue;
            if (len >= max) {
                --len;
                s[len] = 0;
                if (pos > len) pos = len;
            }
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

int16_t hot_edit_fields(int32_t budget, int16_t count, int16_t* current, const HotField* fields, uint16_t* id,
                        int16_t* index) {
    *id = 0;
    *index = 0;
    if (count <= 0) return 0;
    int16_t table[HOT_ENTRIES];
    int16_t n = 0;
    for (int16_t i = 0; i < HOT_ENTRIES; ++i) {
        const HotspotEntry e = hot_get(i);
        if (e.left == HOT_FREE) break;
        if (hot_is_field(e.kind) && (e.id & 0xC000) == 0x8000 && n < count) table[n++] = i;
    }
    if (n == 0) return 0;
    const int16_t level = tot_format_level;
    tot_format_level = 2;
    for (int16_t j = 0; j < n; ++j) {
        const HotspotEntry e = hot_get(table[j]);
        int32_t room = 0;
        char* s = strv_at(e.key, &room);
        char text[EXPR_STRING_ROOM] = {};
        if (s) {
            for (int32_t k = 0; k < room && k < EXPR_STRING_ROOM - 1 && s[k]; ++k) text[k] = s[k];
        }
        const FontInfo* f = fields[j].font >= 0 && fields[j].font < FONT_SLOTS ? font_slots[fields[j].font] : nullptr;
        field_draw(int16_t(e.left), int16_t(e.top), int16_t(e.right - e.left + 1), int16_t(e.bottom - e.top + 1),
                   fields[j].back_colour, fields[j].text_colour, text, fields[j].font, int16_t(f ? f->height : 8));
    }
    tot_format_level = level;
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
            for (int16_t m = 0; m < n && *id; ++m)
                if (table[m] == *index) hit = m;
            if (hit < 0) return 0;
            *current = hit;
            *id = 0;
            *index = 0;
        } else if (k == KEY_ENTER) {
            if (n == 1) return key;
            *current = int16_t((j + 1) % n);
        } else if (k >= 0x3B00 && k <= 0x4400) {
            return key;
        } else if (k == KEY_UP) {
            if (j > 0) *current = int16_t(j - 1);
        } else if (k == KEY_DOWN) {
            if (j + 1 < n) *current = int16_t(j + 1);
        }
    }
    return 0;
}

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

void strv_insert(const char* insert, char* s, int16_t position, int32_t room) {
    if (room <= 0) return;
    const int32_t len = int32_t(strlen(s));
    int32_t pos = position < 0 ? 0 : position;
    if (pos > len) pos = len;
    int32_t n = int32_t(strlen(insert));
    if (len + n > room - 1) n = room - 1 - len;
    if (n <= 0) return;
    memmove(s + pos + n, s + pos, size_t(len - pos + 1));
    memcpy(s + pos, insert, size_t(n));
}

void strv_cut(char* s, int16_t position, int16_t count) {
    const int32_t len = int32_t(strlen(s));
    if (position < 0 || position >= len || count <= 0) return;
    if (count >= len - position) {
        s[position] = 0;
        return;
    }
    memmove(s + position, s + position + count, size_t(len - position - count + 1));
}

int16_t strv_find(const char* pattern, const char* s) {
    const char* p = strstr(s, pattern);
    return p ? int16_t(p - s + 1) : int16_t(0);
}

void op_str_normalise() {
    int32_t room;
    char* s = string_var(&room);
    if (!s) return;
    length_in(s, room);
    strv_normalise(s);
}

void op_str_insert() {
    int32_t room;
    char* s = string_var(&room);
    int16_t dummy;
    expr_eval_store(&dummy);
    char insert[EXPR_STRING_ROOM];
    memcpy(insert, result_string, sizeof insert);
    insert[EXPR_STRING_ROOM - 1] = 0;
    const int16_t pos = expr_eval();
    if (!s) return;
    length_in(s, room);
    strv_insert(insert, s, pos, room);
}

void op_str_cut() {
    int32_t room;
    char* s = string_var(&room);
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
    const uint32_t result = expr_var_index();
    if (!s) {
        result_put(result, -1);
        return;
    }
    length_in(s, room);
    result_put(result, strv_find(pattern, s) - 1);
}

void op_str_length() {
    int32_t room;
    char* s = string_var(&room);
    const uint32_t result = expr_var_index();
    result_put(result, s ? length_in(s, room) : 0);
}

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
            v = int32_t(uint32_t(v) * 10u + uint32_t(*p - '0'));
            ++p;
        }
        if (negative) v = int32_t(0u - uint32_t(v));
    }
    result_put(result, v);
}
