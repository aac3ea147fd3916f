/*
 * Validates and loads a font file, then draws text in one of two ways. gx_draw_text passes each
 * character of a loaded Font to gx_draw_glyph. gx_font_to_surface instead renders the font once
 * into a shared slot, after which gx_font_surface_text only copies cells and needs no Font; until
 * a slot is filled it draws nothing.
 */
#include "orvlib/gx/text.h"

#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"

FontSlot gx_font_slots[GX_FONT_SLOTS];

namespace {

bool slot_ok(int16_t slot) { return slot >= 0 && slot < GX_FONT_SLOTS; }

}  // namespace

Font* font_load(const char* name) {
    uint8_t* data = file_load(name);
    if (!data) return nullptr;
    const int32_t size = file_loaded_size;
    bool ok = size >= 4 && data[0] >= 1 && data[0] <= 16 && data[3] >= data[2];
    uint16_t glyph_bytes = 0;
    if (ok) {
        // Rows are whole bytes: width 12, height 16 gives (11 / 8 + 1) * 16 = 32 bytes a glyph.
        glyph_bytes = uint16_t(((data[0] - 1) / 8 + 1) * data[1]);
        ok = 4 + int32_t(data[3] - data[2] + 1) * glyph_bytes <= size;
    }
    if (!ok) {
        mem_free(data);
        char path[128];
        stk_upper(name, path, sizeof path);
        if (!(lib_config.lib_flags & LIB_RETURN_FAILURES)) System_Err(-1, "%s", path);
        return nullptr;
    }
    Font* f = static_cast<Font*>(mem_alloc(int32_t(sizeof(Font))));
    if (!f) {
        mem_free(data);
        return nullptr;
    }
    // The glyphs stay inside the file's block, so the Font owns that block and font_free steps
    // back 4 bytes to release it.
    f->glyphs = data + 4;
    f->glyph_width = data[0];
    f->glyph_height = data[1];
    f->first_char = data[2];
    f->last_char = data[3];
    f->glyph_bytes = glyph_bytes;
    return f;
}

void font_free(Font* font) {
    if (!font) return;
    mem_free(const_cast<uint8_t*>(font->glyphs - 4));
    mem_free(font);
}

void gx_draw_text(const char* text, int16_t x, int16_t y, uint8_t fg, uint8_t bg, uint16_t flags,
                  GxSurface* surface, const Font* font) {
    for (uint16_t i = 0; text[i]; ++i)
        gx_draw_glyph(uint8_t(text[i]), int16_t(uint16_t(x) + uint32_t(i) * font->glyph_width), y, font,
                      flags, fg, bg, surface);
}

void gx_font_to_surface(int16_t slot, const char* name, uint8_t fg, uint8_t bg, int16_t mask) {
    if (!slot_ok(slot)) return;
    Font* f = font_load(name);
    if (!f) return;
    const int16_t count = int16_t(f->last_char - f->first_char + 1);
    const int16_t width = int16_t(f->glyph_width * count), height = f->glyph_height;
    // The font is released before the surface is requested, so that allocation need not fit beside
    // it; only the measurements are kept.
    font_free(f);
    FontSlot& s = gx_font_slots[slot];
    s.surface = gx_create_surface(lib_config.display_type, width, height, mask ? GX_WITH_MASK : 0);
    f = font_load(name);
    if (!f || !s.surface) {
        // Either may be null here; font_free accepts a null font.
        font_free(f);
        return;
    }
    s.glyph_width = f->glyph_width;
    s.glyph_height = f->glyph_height;
    s.first_char = f->first_char;
    int16_t x = 0;
    // An int counter lets the loop end when last_char is 255, where a uint8_t would wrap to 0.
    for (int c = f->first_char; c <= f->last_char; ++c, x = int16_t(x + f->glyph_width))
        gx_draw_glyph(uint8_t(c), x, 0, f, 0, fg, bg, s.surface);
    font_free(f);
}

void gx_font_surface_free(int16_t slot) {
    if (!slot_ok(slot)) return;
    FontSlot& s = gx_font_slots[slot];
    if (s.surface) gx_free_surface(s.surface);
    // Clearing the surface pointer marks the slot empty, so later text calls return early.
    s = FontSlot{};
}

void gx_font_surface_text(int16_t slot, const char* text, int16_t x, int16_t y, uint16_t mode,
                          GxSurface* surface) {
    if (!slot_ok(slot) || !gx_font_slots[slot].surface) return;
    const FontSlot& s = gx_font_slots[slot];
    for (; *text; ++text, x = int16_t(x + s.glyph_width)) {
        // With first_char 32 and width 8, 'C' (67) starts at (67 - 32) * 8 = 280 and ends at 287.
        int16_t left = int16_t((uint8_t(*text) - s.first_char) * s.glyph_width);
        gx_blit(s.surface, surface, left, 0, int16_t(left + s.glyph_width - 1), int16_t(s.glyph_height - 1), x, y,
                mode);
    }
}
