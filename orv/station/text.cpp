#include "orv/station/text.h"

#include "orvlib/fatal.h"
#include "orvlib/gx/line.h"
#include "orvlib/gx/palette.h"
#include "orvlib/memory.h"
#include "orvlib/sound/sample.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"

#include <cstdio>
#include <cstring>

StrTextFile txt_file = {};
TextWindow txt_window = {};
int32_t txt_shared_value = 0;

namespace {

TextWindow& W = txt_window;

constexpr const char* kKeyPrefix[3] = {"TEXT ", "GRAPH ", "DATA "};
// Room for the file + 32 must fit the 16-bit count the file is read with.
constexpr int32_t kMaxFileSize = 65536 - 32;
constexpr uint32_t kNameRoom = 64;  // names and keys: 63 characters
constexpr size_t kBlockToken = 127;
constexpr size_t kNumberToken = 31;
constexpr size_t kLabel = 13;
constexpr int16_t kClickHz = 3000;

// What a lookup that failed hands back when the fatal error returns (one
// already being handled): an empty text, where every scan stops at once.
char empty_body[8] = {};

bool at_close(const char* p) { return p[0] == 13 && p[1] == 10 && p[2] == ']'; }

// The value of a digit byte: "0".."9" 0..9, "A".."F" 10..15; -1 outside.
int16_t digit_value(uint8_t d) {
    int16_t v = int16_t(d - 48);
    if (d > '9') v = int16_t(v - 7);
    return v >= 0 && v <= 15 ? v : int16_t(-1);
}

// The decimal value of a number token (an optional sign, then digits),
// low 16 bits.
uint16_t decimal(const char* s) {
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10u + uint32_t(*s - '0');
    return uint16_t(negative ? 0u - v : v);
}

int16_t width() { return W.glyph_width[W.current_font]; }
int16_t height() { return W.glyph_height[W.current_font]; }
int16_t add(int16_t a, int32_t b) { return int16_t(uint16_t(uint32_t(uint16_t(a)) + uint32_t(b))); }

// Bytes after p up to the next CR (or the text's end).
int16_t line_bytes(const char* p) {
    int16_t n = 0;
    while (p[n] && p[n] != 13) ++n;
    return n;
}

void draw_char(uint8_t c, int16_t mode) {
    if (mode == 1) gx_wait_retrace(lib_config.display_type);
    txt_cursor_hide();
    if (mode == 1 && c != ' ') snd_speaker_tone(kClickHz);
    const Font* font = W.font[W.current_font];
    if (font && W.target)
        gx_draw_glyph(c, W.cursor_x, W.cursor_y, font, uint16_t(W.draw_mode), uint8_t(W.ink), uint8_t(W.paper),
                      W.target);
    snd_speaker_off();
    const int16_t w = width();
    W.cursor_x = add(W.cursor_x, w);
    if (!W.no_wrap && int32_t(W.cursor_x) + w > W.x1) {
        W.cursor_x = W.x0;
        W.cursor_y = add(W.cursor_y, height());
    }
    txt_cursor_show();
}

// "&" k: entry k's value drawn as a text of its own.
void draw_number(uint8_t k, int16_t mode) {
    // Entries past the table are skipped.
    if (k >= 128) return;
    char text[16];
    util_ltoa(*W.number_table[k], text);
    strcat(text, "\r\n]");
    txt_cursor_hide();
    txt_draw_formatted(text, mode);
    txt_cursor_show();
}

// The command after a "#" at p; returns the last byte it took. A command
// whose argument byte is the text's end or a CR takes nothing more, so
// that the body's end stays in sight.
const char* command(const char* p) {
    const uint8_t letter = uint8_t(p[1]);
    if (!letter) return p;  // "#" as the text's last byte
    const char* after = p + 2;
    const uint8_t d = uint8_t(*after);
    const bool has_arg = d && d != 13;
    switch (letter) {
    case 'B':
    case 'C': {
        if (!has_arg) return p + 1;
        // A digit outside the colour map changes nothing.
        const int16_t v = digit_value(d);
        if (v >= 0) (letter == 'B' ? W.paper : W.ink) = W.colour_map[v];
        return after;
    }
    case 'F': {
        if (!has_arg) return p + 1;
        const int16_t f = int16_t(d - 48);
        // Only fonts 0 and 1, and only a font that is there.
        if ((f == 0 || f == 1) && W.font[f]) {
            txt_cursor_hide();
            W.current_font = f;
            txt_cursor_show();
        }
        return after;
    }
    case 'M':
        if (!has_arg) return p + 1;
        W.draw_mode = int16_t(d - 48);
        return after;
    case 'H':
        txt_cursor_hide();
        W.cursor_x = W.x0;
        W.cursor_y = W.y0;
        txt_cursor_show();
        return p + 1;
    case 'L':
    case 'T': {
        txt_cursor_hide();
        W.parse_pos = after;
        const int16_t x = txt_next_token();
        if (letter == 'L') {
            const int16_t y = txt_next_token();
            W.cursor_y = add(W.y0, y);
        }
        W.cursor_x = add(W.x0, x);
        txt_cursor_show();
        // On after the byte that ended the token (at the text's end, there).
        return W.parse_pos - 1;
    }
    case 'R': {
        txt_cursor_hide();
        const int16_t n = line_bytes(after);
        W.cursor_x = int16_t(int32_t(W.x1) - int32_t(width()) * n);
        W.no_wrap = 1;
        txt_cursor_show();
        return p + 1;
    }
    case 'J': {
        txt_cursor_hide();
        const int32_t n = line_bytes(after);
        W.cursor_x = int16_t(int32_t(W.x0) + (int32_t(W.x1) - W.x0 + 1) / 2 - (int32_t(width()) * (n - 1)) / 2);
        txt_cursor_show();
        return p + 1;
    }
    case '>': {
        txt_cursor_hide();
        W.parse_pos = after;
        txt_draw_block();
        txt_cursor_show();
        // On at the byte that ended the "#" token (at the text's end, there).
        const char* end = *W.parse_pos ? W.parse_pos - 1 : W.parse_pos;
        return end - 1;
    }
    default:
        return p + 1;
    }
}

}  // namespace

void txt_load_str_file(const char* name) {
    char path[kNameRoom];
    snprintf(path, sizeof path, "%s.STR", name);
    const int16_t h = file_open(path, FILE_READ);
    const int32_t size = file_size(path);
    if (size < 0) {
        // Only when failures return: nothing loaded.
        if (h >= 0) file_close(h);
        return;
    }
    // Sizes in 32 bits: a file the 16-bit read cannot hold with its room
    // behind is refused rather than wrapped.
    char* block = nullptr;
    if (h >= 0 && size < kMaxFileSize) block = static_cast<char*>(mem_alloc_perm(size + 32));
    if (!block) {
        if (h >= 0) file_close(h);
        System_Err(-20, "%s", name);
        return;
    }
    memset(block, 0, size_t(size) + 32);
    const uint16_t got = uint16_t(file_read(h, block, uint16_t(size)));
    file_close(h);
    if (got > size) {
        mem_free(block);
        System_Err(-20, "%s", name);
        return;
    }
    uint32_t end = 0;
    while (end < got && block[end] != 26 && block[end] != 0) ++end;
    block[end] = 0;
    txt_file.text = block;
    txt_file.size = got;

    W.x0 = 0;
    W.y0 = 0;
    W.x1 = 319;
    W.y1 = 199;
    W.cursor_x = 0;
    W.cursor_y = 0;
    W.draw_mode = 1;
    W.ink = 15;
    W.paper = 0;
    txt_shared_value = 0;
    for (int16_t n = 0; n < 16; ++n) W.colour_map[n] = n;
    for (int32_t*& e : W.number_table) e = &txt_shared_value;
}

void txt_free_str_file() {
    if (txt_file.text) mem_free(txt_file.text);
    txt_file = StrTextFile{};
}

char* txt_find_section(int16_t kind, const char* name, int16_t number) {
    const bool known = kind >= 0 && kind <= 2;
    const char* prefix = known ? kKeyPrefix[kind] : "";
    char key[kNameRoom];
    if (number != -1)
        snprintf(key, sizeof key, "%s%s%04d", prefix, name, int(number));
    else
        snprintf(key, sizeof key, "%s%s", prefix, name);
    const size_t len = strlen(key);
    if (known && len && txt_file.text) {
        for (const char* p = txt_file.text; *p; ++p) {
            if (strncmp(p, key, len) != 0) continue;
            // The first match wins; with no "[" after it up to the text's
            // end there is none after any later one either.
            const char* q = p;
            while (*q && *q != '[') ++q;
            if (!*q) break;
            for (int i = 0; i < 3 && *q; ++i) ++q;
            return const_cast<char*>(q);
        }
    }
    System_Err(-21, "%s", key);
    return empty_body;
}

void txt_set_window(GxSurface* target, Font* font0, Font* font1, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    W.target = target;
    W.font[0] = font0;
    W.font[1] = font1;
    for (int i = 0; i < 2; ++i) {
        W.glyph_width[i] = W.font[i] ? W.font[i]->glyph_width : 0;
        W.glyph_height[i] = W.font[i] ? W.font[i]->glyph_height : 0;
    }
    W.x0 = x0;
    W.y0 = y0;
    W.x1 = x1;
    W.y1 = y1;
    W.cursor_x = x0;
    W.cursor_y = y0;
    W.current_font = 0;
}

void txt_set_entry(int16_t n, int32_t* value) {
    if (n >= 0 && n < 128 && value) W.number_table[n] = value;
}

void txt_set_colour_map(int16_t n, int16_t colour) {
    if (n >= 0 && n < 16) W.colour_map[n] = colour;
}

void txt_cursor_show() {
    const int16_t w = width(), h = height();
    if (!W.cursor_cell || !W.target || w <= 0 || h <= 0) return;
    const int16_t x = W.cursor_x, y = W.cursor_y;
    const int16_t right = add(x, w - 1), bottom = add(y, h - 1);
    gx_blit(W.target, W.cursor_cell, x, y, right, bottom, 0, 0, 0);
    gx_fill_rect(W.target, x, bottom, right, bottom, uint8_t(W.ink));
}

void txt_cursor_hide() {
    const int16_t w = width(), h = height();
    if (!W.cursor_cell || !W.target || w <= 0 || h <= 0) return;
    gx_blit(W.cursor_cell, W.target, 0, 0, int16_t(w - 1), int16_t(h - 1), W.cursor_x, W.cursor_y, 0);
}

void txt_draw_formatted(const char* text, int16_t mode) {
    if (!text) return;
    // A nested text ("&") has a cell of its own; the outer one comes back.
    GxSurface* const outer_cell = W.cursor_cell;
    W.cursor_cell = gx_create_surface(lib_config.display_type, 16, 16, 0);
    if (W.cursor_cell) gx_clear(W.cursor_cell);
    txt_cursor_show();
    W.no_wrap = 0;
    // Each step leaves p on the last byte it took, never past the text's
    // end, which ends the drawing as the closing line does.
    const char* p = text;
    while (*p) {
        const uint8_t c = uint8_t(*p);
        if (c == '&') {
            if (!p[1]) break;
            ++p;
            draw_number(uint8_t(*p), mode);
        } else if (c == '#') {
            p = command(p);
        } else if (c == 13) {
            txt_cursor_hide();
            W.no_wrap = 0;
            W.cursor_x = W.x0;
            txt_cursor_show();
        } else if (c == 10) {
            txt_cursor_hide();
            W.cursor_y = add(W.cursor_y, height());
            txt_cursor_show();
        } else if (c >= 32) {
            draw_char(c, mode);
        }
        if (!*p) break;
        ++p;
        if (at_close(p)) break;
    }
    txt_cursor_hide();
    if (W.cursor_cell) gx_free_surface(W.cursor_cell);
    W.cursor_cell = outer_cell;
}

int16_t txt_next_token() {
    const char* p = W.parse_pos;
    if (!p) return 0;
    while (*p == ' ' || *p == '\t' || *p == 13 || *p == 10) ++p;
    char token[kBlockToken + 1];
    size_t n = 0;
    for (; *p && !strchr("\r\n :,-", *p); ++p)
        if (n < kBlockToken) token[n++] = *p;  // a longer token is cut
    token[n] = 0;
    const char end = *p;
    // Past the byte that ended it, but never past the text's end.
    W.parse_pos = end ? p + 1 : p;
    if (token[0] == '#' || end == ':') return int16_t(-int16_t(uint8_t(token[0])));
    uint32_t v = 0;
    for (const char* s = token; *s >= '0' && *s <= '9'; ++s) v = v * 10u + uint32_t(*s - '0');
    return int16_t(uint16_t(v));
}

void txt_draw_block() {
    // Before its first "C:" a block draws in the ink.
    uint8_t colour = uint8_t(W.ink);
    auto at_x = [](int16_t v) { return add(W.x0, v); };
    auto at_y = [](int16_t v) { return add(W.y0, v); };
    GxSurface* const t_surface = W.target;
    auto fill = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
        if (t_surface) gx_fill_rect(t_surface, x1, y1, x2, y2, colour);
    };
    // The text's end closes a block that has no "#".
    while (W.parse_pos && *W.parse_pos) {
        const int16_t t = txt_next_token();
        if (t == -'#') return;
        if (t == -'C') {
            const int16_t n = txt_next_token();
            if (n >= 0 && n < 16) colour = uint8_t(W.colour_map[n]);
        } else if (t == -'R' || t == -'B') {
            const int16_t x1 = at_x(txt_next_token()), y1 = at_y(txt_next_token());
            const int16_t x2 = at_x(txt_next_token()), y2 = at_y(txt_next_token());
            if (t == -'R') {
                fill(x1, y1, x2, y2);
            } else {
                fill(x1, y1, x2, y1);
                fill(x1, y2, x2, y2);
                fill(x1, y1, x1, y2);
                fill(x2, y1, x2, y2);
            }
        } else if (t == -'L') {
            bool first = true;
            int16_t px = 0, py = 0;
            for (;;) {
                const char* back = W.parse_pos;
                const int16_t x = txt_next_token();
                if (x <= 0) {
                    // Read again as the block's next item.
                    W.parse_pos = back;
                    break;
                }
                const int16_t y = txt_next_token();
                if (!first && t_surface) gx_draw_line(t_surface, px, py, at_x(x), at_y(y), colour);
                px = at_x(x);
                py = at_y(y);
                first = false;
            }
        }
    }
}

void txt_parse_numbers(const char* text, uint16_t* a0, uint16_t* a1, uint16_t* a2, uint16_t* a3, uint16_t* a4,
                       uint16_t* a5, int16_t rows) {
    uint16_t* const a[6] = {a0, a1, a2, a3, a4, a5};
    if (!text || !a0) return;
    int16_t row = 0, column = 0;
    char token[kNumberToken + 1] = {};
    size_t n = 0;
    // A row the caller's arrays do not hold, or a column without an
    // array, is a bad list rather than a write past them.
    auto bad = [] { System_Err(-22, nullptr); };
    const char* p = text;
    while (*p) {
        const char c = *p;
        if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
            if (n < kNumberToken) token[n++] = c;  // a longer token is cut
        } else if (c == ',' || c == 13) {
            token[n] = 0;
            if (row < 0 || row >= rows || !a[column]) return bad();
            a[column][row] = decimal(token);
            n = 0;
            if (c == ',') {
                ++column;
                if (column > 5) return bad();
                if (!a[column]) {
                    ++row;
                    column = 0;
                }
            } else {
                ++row;
                column = 0;
            }
        } else if (c == ':') {
            token[n < kLabel ? n : kLabel] = 0;
            row = int16_t(decimal(token));
            if (const char* dash = strchr(token + 1, '-')) {
                column = int16_t(decimal(dash + 1));
                if (column < 0 || column > 5) return bad();
            }
            n = 0;
        }
        ++p;
        if (at_close(p)) break;
    }
}

void txt_copy_to_bracket(const char* text, char* buffer, int16_t max) {
    if (!text || !buffer || max < 0) return;
    int16_t n = 0;
    if (max > 0 && *text) {
        buffer[n++] = text[0];
        for (const char* p = text + 1; n < max && *p && !at_close(p); ++p) buffer[n++] = *p;
    }
    buffer[n] = 0;
    char* out = buffer;
    for (const char* in = buffer; *in; ++in)
        if (*in != 13 && *in != 10) *out++ = *in;
    *out = 0;
}
