#include "scriptplay/script/texts.h"

#include "scriptplay/script/expr.h"

#include <cstring>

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
char* string_var(int32_t* room) {
    const uint32_t off = expr_var_index();
    *room = 0;
    if (!script_vars || off >= script_vars_size) return nullptr;
    uint32_t r = script_vars_size - off;
    if (r > uint32_t(EXPR_STRING_ROOM)) r = EXPR_STRING_ROOM;
    *room = int32_t(r);
    return reinterpret_cast<char*>(script_vars + off);
}

// The length within room (a string without a terminator there counts as
// ending at its last byte, which becomes one).
int32_t length_in(char* s, int32_t room) {
    const void* end = memchr(s, 0, size_t(room));
    if (end) return int32_t(static_cast<const char*>(end) - s);
    s[room - 1] = 0;
    return room - 1;
}

void result_put(uint32_t off, int32_t v) { expr_var_put(off, 4, uint32_t(v)); }

}  // namespace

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
