/*
 * Turns a coded script into full-screen pages of text over the picture that was on the screen. A
 * caller loops on pres_text_line, which consumes one line and returns the start of the next, or
 * null at the end. Each line goes to pres_put_line, where a null text runs the flush instead of
 * drawing. The first flush only creates the surfaces and captures the screen, so it must come
 * before the first line; lines put earlier are counted but not drawn.
 */
#include "orv/present/text_pages.h"

#include "orv/present/interlace.h"
#include "orvlib/gx/text.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <cstring>
#include <initializer_list>

TextPage pres_page{nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, nullptr, nullptr, pres_flush_page};
void (*pres_abort_check)() = nullptr;

namespace {

TextPage& T = pres_page;
constexpr char CR = 13, LF = 10;

// Steps 1 to 3 of both flushes: true when the page was shown (not the
// first flush, which only makes the surfaces).
bool compose_and_show() {
    if (!T.text) {
        const int16_t type = int16_t(lib_config.display_type);
        T.text = gx_create_surface(type, 320, 200, GX_WITH_MASK);
        gx_clear(T.text);
        T.background = gx_create_surface(type, 320, 200, 0);
        T.page = gx_create_surface(type, 320, 200, 0);
        gx_blit(gx_screen, T.background, 0, 0, 319, 199, 0, 0, 0);
        gx_blit(T.background, T.page, 0, 0, 319, 199, 0, 0, 0);
        return false;
    }
    gx_blit(T.background, T.page, 0, 0, 319, 199, 0, 0, 0);
    gx_blit(T.text, T.page, 0, 0, 319, 199, 0, 0, 3);
    gx_interlace_show(T.page, 20, nullptr);
    // The text surface starts the next page empty, while the background keeps the picture captured
    // at the first flush.
    gx_clear(T.text);
    return true;
}

const Font* font() { return T.font ? T.font : T.small_font; }

}  // namespace

char* pres_load_script(const char* name) {
    // The extra byte makes room for the closing 0 written below; the setting is put back at once
    // because it is global.
    load_extra = 1;
    uint8_t* data = file_load(name);
    load_extra = 0;
    if (!data) return nullptr;
    data[file_loaded_size > 0 ? file_loaded_size : 0] = 0;
    return reinterpret_cast<char*>(data);
}

char* pres_text_line(char* p) {
    if (*p == 0) return nullptr;
    if (*p == CR) {
        pres_put_line(0, " ");
        return p[1] == LF ? p + 2 : p + 1;
    }
    while (*p == '#') {
        const char code = p[1];
        p += 2;
        switch (code) {
        case 'A':
            pres_put_line(0, nullptr);
            return p;
        case 'C': T.left = T.right = 0; break;
        case 'D': T.left = 0; T.right = 1; break;
        case 'G': T.left = 1; T.right = 0; break;
        case 'P': T.font = T.big_font; break;
        case 'p': T.font = T.small_font; break;
        case 'F': return nullptr;
        default: break;
        }
        // A "#" as the script's last byte: its letter is the closing 0.
        if (code == 0) return nullptr;
    }
    char* end = p;
    while (*end && *end != CR) ++end;
    // The line is cut with a temporary 0 for drawing, and its CR is put back afterwards, so the
    // script stays unchanged.
    const bool last = *end == 0;
    *end = 0;
    const Font* f = font();
    const int16_t tw = int16_t((end - p) * (f ? f->glyph_width : 0));
    // Five glyphs 8 wide make 40 pixels: x is 280 at the right, 140 centred.
    const int16_t x = T.left ? 0 : T.right ? int16_t(320 - tw) : int16_t(160 - tw / 2);
    pres_put_line(x, p);
    if (last) return nullptr;
    *end = CR;
    return end[1] == LF ? end + 2 : end + 1;
}

void pres_put_line(int16_t x, const char* text) {
    if (!text) {
        if (T.flush) T.flush();
        T.line = 0;
        return;
    }
    const Font* f = font();
    if (f && T.text) {
        const int32_t y = int32_t(T.line) * f->glyph_height;
        if (y < 200) gx_draw_text(text, x, int16_t(y), 13, 0, 1, T.text, f);
    }
    ++T.line;
}

void pres_flush_page() {
    if (!compose_and_show()) return;
    if (T.not_first) tmr_delay(1000);
    if (pres_abort_check) pres_abort_check();
}

void go_flush_page() {
    if (!compose_and_show()) return;
    if (T.not_first) tmr_delay(2000);
}

void pres_free_page() {
    for (GxSurface** s : {&T.text, &T.background, &T.page}) {
        if (*s) gx_free_surface(*s);
        *s = nullptr;
    }
}
