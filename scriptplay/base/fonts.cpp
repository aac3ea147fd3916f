/*
 * Loads a font file whole and builds a record whose glyph and width addresses point into the
 * file's bytes, then draws strings with it one glyph at a time. The file block must therefore live
 * as long as the record, and fnt_free releases both. A table remembers where each file ends, so
 * that readers can stay below that limit.
 */
#include "scriptplay/base/fonts.h"

#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"

#include "pc/core/memory.h"

#include <cstring>

namespace {

// The fonts loaded now and where their files end.
struct Loaded {
    const FontInfo* font;
    uint32_t end;
};
constexpr int kLoadedMax = 32;
Loaded loaded[kLoadedMax];

bool ends_crf(const char* name) {
    size_t n = strlen(name);
    return n >= 3 && memcmp(name + n - 3, "CRF", 3) == 0;
}

} // namespace

FontInfo* fnt_load(char* name) {
    fio_upper(name);
    auto* data = static_cast<uint8_t*>(fio_load(name));
    if (!data) return nullptr;
    // Copied at once, because the next load overwrites it.
    int32_t size = fio_loaded_size;
    auto* f = static_cast<FontInfo*>(ram_alloc(sizeof(FontInfo)));
    if (!f) {
        ram_free(data);
        return nullptr;
    }
    // A file shorter than its 4 header bytes reads as zeros there.
    uint8_t h[4] = {0, 0, 0, 0};
    memcpy(h, data, size_t(size < 4 ? (size > 0 ? size : 0) : 4));
    // The two formats order their bytes differently: compact fonts give height first, the others
    // width, height, first and last character.
    if (ends_crf(name)) {
        f->height = h[0];
        f->width = h[1];
        f->first = 0;
        f->last = 0;
    } else {
        f->width = uint8_t(h[0] & 0x7F);
        f->height = h[1];
        f->first = h[2];
        f->last = h[3];
    }
    // Rows are padded to whole bytes: width 12 and height 16 give 2 x 16 = 32.
    f->glyph_bytes = uint8_t((uint32_t(uint8_t(f->width - 1)) / 8 + 1) * f->height);
    f->width_again = f->width;
    f->glyphs = pc::far_of(data + 4);
    f->widths = pc::FarPtr();
    if (!ends_crf(name) && (h[0] & 0x80)) {
        // The widths follow the last glyph: characters 32 to 127 at 32 bytes each put them 3072
        // bytes after the glyphs.
        uint32_t n = uint32_t(uint8_t(f->last - f->first)) + 1;
        f->widths = pc::far_of(data + 4 + n * f->glyph_bytes);
    }
    const uint32_t end = pc::far_of(data).linear() + uint32_t(size);
    for (Loaded& l : loaded)
        if (!l.font) {
            l = {f, end};
            break;
        }
    return f;
}

void fnt_free(FontInfo* font) {
    if (!font) return;
    // Emptied so that a later record at the same address cannot pick up this file's end.
    for (Loaded& l : loaded)
        if (l.font == font) l = {nullptr, 0};
    // The block starts 4 header bytes before the glyphs; this has to come first, as it reads the
    // record freed next.
    ram_free(pc::mem_at(pc::FarPtr::normalised(font->glyphs.linear() - 4)));
    ram_free(font);
}

uint32_t fnt_data_end(const FontInfo* font) {
    for (const Loaded& l : loaded)
        if (l.font == font) return l.end;
    // A font beyond the table, or a record made elsewhere: its reads stay
    // inside the block that holds its glyphs.
    const uint8_t* glyphs = pc::mem_at(font->glyphs);
    const int32_t room = ram_bytes_after(glyphs);
    return room < 0 ? 0 : font->glyphs.linear() + uint32_t(room);
}

void vid_draw_string(const char* text, int16_t x, int16_t y, int16_t foreground, int16_t background,
                     int16_t blit_mode, Surface* surface, FontInfo* font) {
    const uint32_t end = fnt_data_end(font);
    for (const char* p = text; *p; ++p) {
        uint8_t c = uint8_t(*p);
        vid_draw_glyph(c, x, y, font, blit_mode, foreground, background, surface);
        // Characters outside the range, and fonts without a width table, advance by the full cell.
        uint16_t advance = font->width;
        if (!font->widths.is_null() && font->last != 0 && c >= font->first && c <= font->last) {
            uint32_t at = font->widths.linear() + uint32_t(c - font->first);
            // A width table cut short by the file's end advances by the cell.
            if (end == 0 || at < end) advance = pc::peekb(at);
        }
        x = int16_t(uint16_t(x) + advance);
    }
}
