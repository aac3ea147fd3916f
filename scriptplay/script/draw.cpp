/*
 * Carries out the script's drawing operations and keeps the screen in step with the back picture.
 * The op_ functions read operands from the script into the shared draw_rec and call draw_op, which
 * shifts and scales the coordinates, draws into a picture slot and then puts most of the record
 * back. A slot too large for one surface is split into bands of rows, and the helpers spread each
 * drawing over them. Changes to PIC_BACK are gathered as dirty rectangles, which scr_screen_update
 * later copies to the screen and clears. Saved rectangles form a stack whose pictures live in
 * slots from PIC_SAVED on.
 */
#include "scriptplay/script/draw.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/lines.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"

#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

DrawRecord draw_rec;
// Rows in a full band, or the whole height for a slot in one piece. It is the step from one band's
// first row to the next, and 0 once the slot is freed.
int16_t pic_band_height[PIC_SLOTS];
// Holds the second and later bands; the first is in pic_slots. A first entry that is not null
// marks the slot as banded.
Surface* pic_bands[PIC_SLOTS][PIC_BANDS - 1];
// A stack: entry n describes the picture in slot PIC_SAVED + n, in screen pixels after scaling.
SavedRect scr_rects[SCR_RECTS];
int16_t scr_rects_held = 0;
// Four parallel arrays with inclusive edges. A new rectangle goes before the first one that lies
// wholly below it, so the list runs from top to bottom.
int16_t scr_dirty_left[SCR_DIRTY], scr_dirty_top[SCR_DIRTY], scr_dirty_right[SCR_DIRTY],
    scr_dirty_bottom[SCR_DIRTY];
int16_t scr_dirty_count = 0;
// Stays 1 while nothing on the back picture has changed; scr_screen_update then has only the
// palette to consider.
uint8_t scr_clean = 1;
uint8_t scr_palette_pending = 0;
uint8_t scr_palette_blanked = 0;
uint8_t scr_cga_blank = 0;
// Zero means no split. Otherwise drawing to the screen or back picture from this row down goes to
// the slot 4 higher, with rows counted from the split.
int16_t split_line = 0;

namespace {

bool slot_ok(int32_t n) { return n >= 0 && n < PIC_SLOTS; }

// Keeps the low 16 bits, so a sum beyond the range wraps instead of being clamped: 40000 becomes
// -25536.
int16_t s16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// A slot split into bands, whichever it is: slot 22 and the saved
// rectangles of a 640 x 400 screen are as tall as the script's pictures,
// and a band left out would lose their lower rows.
bool banded(int16_t n) { return pic_slots[n] && pic_bands[n][0]; }

Surface* band_of(int16_t n, int k) { return k == 0 ? pic_slots[n] : pic_bands[n][k - 1]; }

// Each band of slot n with the slot row its first row stands for; an
// unbanded slot is one band at row 0.
template <class F>
void each_band(int16_t n, F f) {
    if (!banded(n)) {
        if (pic_slots[n]) f(pic_slots[n], int32_t(0));
        return;
    }
    for (int k = 0; k < PIC_BANDS; ++k) {
        Surface* s = band_of(n, k);
        // A band that could not be created is null and is skipped, so its rows are simply not
        // drawn.
        if (s) f(s, int32_t(k) * pic_band_height[n]);
    }
}

// Both corners are included. With bands of 100 rows, a fill of rows 90 to 110 becomes rows 90 to
// 99 of the first band and 0 to 10 of the second.
void fill(int16_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t colour) {
    if (!banded(n)) {
        if (pic_slots[n]) vid_fill_rect(pic_slots[n], s16(x1), s16(y1), s16(x2), s16(y2), colour);
        return;
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    each_band(n, [&](Surface* s, int32_t off) {
        const int32_t a = std::max(y1, off), b = std::min(y2, off + int32_t(s->height) - 1);
        if (a <= b) vid_fill_rect(s, s16(x1), s16(a - off), s16(x2), s16(b - off), colour);
    });
}

// Rows of the source rectangle go to the band of the destination that
// holds them, from the band of the source that holds them.
void blit(int16_t from, int16_t to, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy,
          int16_t mode) {
    if (!pic_slots[from] || !pic_slots[to]) return;
    // Two pictures in one piece need no cutting, so the rectangle passes through whole, even when
    // it is empty.
    if (!banded(from) && !banded(to)) {
        vid_blit(pic_slots[from], pic_slots[to], s16(sx), s16(sy), s16(sx + w - 1), s16(sy + h - 1), s16(dx),
                 s16(dy), mode);
        return;
    }
    if (w <= 0 || h <= 0) return;
    each_band(from, [&](Surface* s, int32_t soff) {
        const int32_t a = std::max(sy, soff), b = std::min(sy + h - 1, soff + int32_t(s->height) - 1);
        if (a > b) return;
        each_band(to, [&](Surface* d, int32_t doff) {
            // Rows c to e are the destination rows shared by this pair of bands. Copying 20 rows
            // from row 10 to row 90, with destination bands of 100, sends source rows 10 to 19 to
            // rows 90 to 99, then rows 20 to 29 to rows 0 to 9 of the next band.
            const int32_t c = std::max(a - sy + dy, doff), e = std::min(b - sy + dy, doff + int32_t(d->height) - 1);
            if (c > e) return;
            vid_blit(s, d, s16(sx), s16(c - dy + sy - soff), s16(sx + w - 1), s16(e - dy + sy - soff), s16(dx),
                     s16(c - doff), mode);
        });
    });
}

void line(int16_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t colour) {
    // Each band gets the whole line, moved up by the band's offset. Cutting it at the band edge
    // would give it new end points and could change its steps.
    each_band(n, [&](Surface* s, int32_t off) {
        vid_line(s, s16(x1), s16(y1 - off), s16(x2), s16(y2 - off), colour);
    });
}

void glyph(int16_t n, int16_t code, int32_t x, int32_t y, FontInfo* font) {
    const DrawRecord& r = draw_rec;
    // A glyph that crosses a band edge is drawn once in each band at a shifted y, so the two parts
    // join up.
    each_band(n, [&](Surface* s, int32_t off) {
        vid_draw_glyph(code, s16(x), s16(y - off), font, r.blit_mode, r.colour, r.back_colour, s);
    });
}

void remake_masks(int16_t n) {
    each_band(n, [](Surface* s, int32_t) {
        // A mask is derived from the pixels, so this runs after they are drawn; surfaces without a
        // mask plane are left alone.
        if (s->planes & VID_MASK_PLANE) vid_make_mask(s);
    });
}

// The bytes from p to the end of the loaded data that hold it.
int32_t room_after(const uint8_t* p) {
    // The script and the ima data are searched first, then the managed memory. A result of -1
    // means the length is unknown, and picture() then skips its check of the packed data.
    if (script_base && p >= script_base && p < script_base + tot_script_size)
        return int32_t(script_base + tot_script_size - p);
    if (tot_ima && p >= tot_ima && p < tot_ima + tot_ima_size) return int32_t(tot_ima + tot_ima_size - p);
    return pc::in_image(p) ? ram_bytes_after(p) : -1;
}

void picture(int16_t n, int32_t x, int32_t y, int32_t* w_out, int32_t* h_out) {
    const DrawRecord& r = draw_rec;
    // For a picture, source_x is a resource number and not a coordinate; draw_op therefore neither
    // shifts nor doubles it.
    const int16_t id = r.source_x;
    // Numbers from 30000 on are loaded as a separate block, which is freed at the end; the others
    // point into data that stays loaded.
    const bool ext = id >= 30000;
    int16_t w = 0, h = 0;
    uint8_t* data = nullptr;
    if (ext) {
        data = tot_res_load_ext(id, &w, &h);
    } else if ((data = tot_res_find(id)) != nullptr) {
        // The table has 3 leading bytes and 10 bytes per entry. Entry 2 starts at byte 23, with
        // its width at 29 and its height at 31.
        const uint8_t* e = tot_resources + 3 + 10 * int32_t(id);
        w = int16_t(scr_peek_u16(e + 6));
        h = int16_t(scr_peek_u16(e + 8));
    }
    // At level 3 the stored size is in half units: 100 by 50 stands for 200 by 100 pixels.
    if (tot_format_level == 3) {
        w = s16(2 * int32_t(w));
        h = s16(2 * int32_t(h));
    }
    *w_out = *h_out = 0;
    // Both output sizes are 0 at this point, which tells draw_op that nothing was drawn and
    // nothing is dirty.
    if (!data) return;
    const int32_t size = room_after(data);
    // A 256-colour picture is the hook's to bound; a packed one that ends
    // before its pixels draws nothing.
    const bool whole = pic256_on || size < 0 || scr_packed_length(data, size, w, h) >= 0;
    if (whole && w > 0 && h > 0 && pic_slots[n]) {
        *w_out = w;
        *h_out = h;
        if (banded(n) && (ext || display_mode < 19)) {
            // A picture wholly inside the first band can be unpacked straight into it; one that
            // crosses an edge goes run by run through fill, which finds the right band.
            if (y >= 0 && y + h <= pic_band_height[n])
                vid_draw_packed(data, w, h, s16(x), s16(y), r.blit_mode, pic_slots[n]);
            else
                scr_packed_draw(data, size, w, h, s16(x), s16(y), r.blit_mode, n);
        } else if (pic_slots[n]) {
            vid_draw_packed(data, w, h, s16(x), s16(y), r.blit_mode, pic_slots[n]);
        }
    }
    if (ext) ram_free(data);
}

uint8_t width_of(const FontInfo* f, uint8_t c) {
    // Without a width table, or for a character outside it, the full cell width is used. The range
    // check also keeps the table read below within bounds.
    if (f->widths.is_null() || f->last == 0 || c < f->first || c > f->last) return f->width;
    return pc::peekb(f->widths.linear() + uint32_t(c - f->first));
}

// Draws the text from x and returns the x it ended at; *rows the height.
int32_t text(int16_t n, int32_t x, int32_t y, int32_t* rows) {
    const DrawRecord& r = draw_rec;
    *rows = 0;
    // Returning x unchanged means no width was drawn, so draw_op marks nothing as dirty.
    if (!r.text || r.font < 0 || r.font >= FONT_SLOTS) return x;
    const auto* t = reinterpret_cast<const uint8_t*>(r.text);
    // A font can be cut from a picture slot. Its four bytes are the slot, the first character's
    // code, and the cell's width and height; 255 as the slot means there is no such sheet.
    if (r.font < XOP_SHEET_FONTS && xop_sheet_fonts[r.font][0] != 255) {
        const uint8_t* sf = xop_sheet_fonts[r.font];
        const int16_t sheet = sf[0];
        const int32_t cw = sf[2], ch = sf[3];
        *rows = ch;
        // The test for zero cells also guards the divisions that follow.
        if (!slot_ok(sheet) || !pic_slots[sheet] || cw == 0 || ch == 0) return x;
        // On a sheet 320 wide with cells of 8 by 10 there are 40 cells in a row, so cell 45 is
        // taken from x 40, y 10.
        const int32_t per_row = pic_slots[sheet]->width / cw;
        const int32_t cells = per_row * (pic_slots[sheet]->height / ch);
        for (; *t; ++t) {
            const int32_t i = int32_t(*t) - sf[1];
            if (i >= 0 && i < cells)
                blit(sheet, n, i % per_row * cw, i / per_row * ch, cw, ch, x, y, r.blit_mode);
            // A character the sheet does not hold still takes up its cell as a blank.
            x += cw;
        }
        return x;
    }
    FontInfo* font = font_slots[r.font];
    if (!font) return x;
    *rows = font->height;
    const int32_t cw = font->width;
    if (font->widths.is_null() || font->last == 0) {
        // A leading 255 marks a reference: the next two bytes are an offset into the text table,
        // low byte first. The entry there has its count in the second byte, followed by 16-bit
        // glyph codes.
        if (t[0] == 255) {
            // A glyph list in the text table; none there, nothing drawn.
            const int32_t at = t[1] | t[2] << 8;
            // The first check covers the entry's two leading bytes before the count is read; the
            // second covers all the codes that count promises.
            if (!tot_texts || at + 2 > tot_texts_size) return x;
            const int32_t count = tot_texts[at + 1];
            if (at + 2 + 2 * count > tot_texts_size) return x;
            for (int32_t k = 0; k < count; ++k) {
                glyph(n, int16_t(scr_peek_u16(tot_texts + at + 2 + 2 * k)), x, y, font);
                x += cw;
            }
            return x;
        }
        for (; *t; ++t) {
            glyph(n, *t, x, y, font);
            x += cw;
        }
        return x;
    }
    bool first = true;
    // In a proportional font every word still takes as many cells as it has letters, so words
    // start near where a fixed font would put them.
    while (*t) {
        if (*t == ' ') {
            x += cw;
            ++t;
            continue;
        }
        int32_t cells = 0, glyphs = 0;
        const uint8_t* e = t;
        for (; *e && *e != ' '; ++e) {
            cells += cw;
            glyphs += width_of(font, *e);
        }
        // Five letters in cells of 8 take 40 pixels; if the glyphs fill 33, the 7 left over are
        // split into 3 before the word and 4 after it.
        const int32_t diff = cells - glyphs;
        // The first word gets no leading space, so the text starts exactly at x.
        if (!first) x += diff >> 1;
        for (; t < e; ++t) {
            glyph(n, *t, x, y, font);
            x += width_of(font, *t);
        }
        x += (diff + 1) >> 1;
        first = false;
    }
    return x;
}

}  // namespace

// Levels 0 and 1 are treated as 2, the mode in which script coordinates are pixels and are not
// doubled.
int16_t scr_coord_mode() { return tot_format_level <= 1 ? 2 : tot_format_level; }

// Outside mode 2, kind 0 doubles a coordinate, kind 1 halves it and kind 2 gives the last pixel of
// the doubled pair: 5 becomes 10 with kind 0 and 11 with kind 2. Either pointer may be null.
void scr_scale_coords(int16_t kind, int16_t* a, int16_t* b) {
    if (scr_coord_mode() == 2) return;
    for (int16_t* v : {a, b}) {
        if (!v) continue;
        if (kind == 0) *v = s16(2 * int32_t(*v));
        else if (kind == 1) *v = int16_t(*v / 2);
        else if (kind == 2) *v = s16(2 * int32_t(*v) + 1);
    }
}

// Reads low byte first and one byte at a time, so p needs no alignment.
uint16_t scr_peek_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t scr_peek_u32(const uint8_t* p) { return uint32_t(scr_peek_u16(p)) | uint32_t(scr_peek_u16(p + 2)) << 16; }
void* scr_alloc(int32_t size) { return ram_alloc(size); }

// Works in stages: the record is adjusted for slot, scroll and origin, then copied into locals for
// the split and the doubling, drawn, and finally restored. The low four bits of op select the
// operation; DRAW_NO_ORIGIN is a flag on top of them.
void draw_op(int16_t op) {
    DrawRecord& r = draw_rec;
    const bool use_origin = !(op & DRAW_NO_ORIGIN);
    op &= 0x0F;
    // Slot numbers from 100 on are moved down by 80, so 101 means slot 21. The change is made
    // before the record is saved and so stays in it.
    if (r.dest >= 100) r.dest = int16_t(r.dest - 80);
    if (r.source >= 100) r.source = int16_t(r.source - 80);
    // For these operations width and height hold the second corner, so they must move along with
    // the first; for the others they are sizes and must not.
    const bool two_corners = op == DRAW_LINE || (op >= DRAW_FRAME && op <= DRAW_RECT);
    if (r.source == PIC_SCREEN && op != DRAW_PICTURE) {
        r.source_x = s16(r.source_x + scroll_x);
        r.source_y = s16(r.source_y + scroll_y);
    }
    if (r.dest == PIC_SCREEN) {
        r.dest_x = s16(r.dest_x + scroll_x);
        r.dest_y = s16(r.dest_y + scroll_y);
    }
    // The origin applies only to the back picture, and only while flag 0x10 is set. The two
    // results are kept because the same shifts are undone at the end.
    const bool origin = (scr_flags & 0x10) && use_origin;
    const bool origin_source = origin && r.source == PIC_BACK && op != DRAW_PICTURE;
    const bool origin_dest = origin && r.dest == PIC_BACK;
    if (origin_source) {
        r.source_x = s16(r.source_x + draw_origin_x);
        r.source_y = s16(r.source_y + draw_origin_y);
    }
    if (origin_dest) {
        r.dest_x = s16(r.dest_x + draw_origin_x);
        r.dest_y = s16(r.dest_y + draw_origin_y);
        if (two_corners) {
            r.width = s16(r.width + draw_origin_x);
            r.height = s16(r.height + draw_origin_y);
        }
    }
    // Taken after the shifts above, so the restore below brings back shifted values, from which
    // the origin is then subtracted.
    const DrawRecord saved = r;

    int16_t dest = r.dest, source = r.source;
    int32_t x = r.dest_x, y = r.dest_y, w = r.width, h = r.height, sx = r.source_x, sy = r.source_y;
    if (split_line > 0) {
        if ((dest == PIC_SCREEN || dest == PIC_BACK) && y >= split_line) {
            // The destination slot changes just below, so the dirty test after the drawing will
            // not see this as the back picture. The whole lower part is marked here instead, in
            // rows counted from the top of the screen.
            if (dest == PIC_BACK) scr_dirty_add(0, split_line, 319, 199);
            y -= split_line;
            if (two_corners) h -= split_line;
            // With the split at 168, row 170 of the back picture becomes row 2 of the slot 4
            // higher.
            dest = int16_t(dest + 4);
        }
        if ((op == DRAW_BLIT || op == DRAW_BLIT_TOO) && (source == PIC_SCREEN || source == PIC_BACK) &&
            sy >= split_line) {
            sy -= split_line;
            source = int16_t(source + 4);
        }
    }
    if (scr_coord_mode() != 2) {
        x *= 2;
        y *= 2;
        // For a picture, source_x is a number and the size comes from its resource, so only the
        // position is doubled.
        if (op != DRAW_PICTURE) {
            w *= 2;
            h *= 2;
            sx *= 2;
            sy *= 2;
        }
        if (op == DRAW_BLIT_TOO) op = DRAW_BLIT;
        // A straight line is drawn as a filled rectangle, which gives it the two-pixel thickness
        // of doubled coordinates. DRAW_RECT paints with back_colour, hence the assignment.
        if (op == DRAW_LINE && (x == w || y == h)) {
            op = DRAW_RECT;
            r.back_colour = r.colour;
        }
        // The rows are painted from y down to h, so the upper end has to come first.
        if (op == DRAW_LINE && h < y) {
            std::swap(x, w);
            std::swap(y, h);
        }
        if (op >= DRAW_FRAME && op <= DRAW_RECT) {
            if (w < x) std::swap(x, w);
            if (h < y) std::swap(y, h);
            // The second corner is included, so it must cover both pixels of its doubled unit: 5
            // becomes 10 and then 11.
            ++w;
            ++h;
        }
    }
    const bool blits = op == DRAW_BLIT || op == DRAW_BLIT_TOO;
    // Slot numbers from the script outside the table draw nothing.
    const bool drawable = slot_ok(dest) && (!blits || slot_ok(source));
    int32_t d1x = 0, d1y = 0, d2x = -1, d2y = -1;
    int32_t end_x = x;
    bool dirty = true;
    if (drawable) {
        switch (op) {
        case DRAW_BLIT:
        case DRAW_BLIT_TOO:
            blit(source, dest, sx, sy, w, h, x, y, r.blit_mode);
            d1x = x, d1y = y, d2x = x + w - 1, d2y = y + h - 1;
            break;
        case DRAW_PIXEL:
            each_band(dest, [&](Surface* s, int32_t off) { vid_put_pixel(s16(x), s16(y - off), r.colour, s); });
            d1x = d2x = x, d1y = d2y = y;
            break;
        case DRAW_FILL:
            fill(dest, x, y, x + w - 1, y + h - 1, r.back_colour);
            d1x = x, d1y = y, d2x = x + w - 1, d2y = y + h - 1;
            break;
        case DRAW_LINE:
            if (scr_coord_mode() == 2) {
                line(dest, x, y, w, h, r.colour);
            } else {
                // The line is traced in script units, which yields a left and a right edge for
                // each row. Row 7 with edges 3 and 5 is painted at x 6 to 11 and y 14 to 15.
                vid_line_edges(s16(x / 2), s16(y / 2), s16(w / 2), s16(h / 2));
                for (int32_t row = y / 2; row <= h / 2; ++row) {
                    if (row < 0 || row >= 200) continue;
                    fill(dest, 2 * vid_edge_a[row], 2 * row, 2 * vid_edge_b[row] + 1, 2 * row + 1, r.colour);
                }
            }
            d1x = x, d1y = y, d2x = w, d2y = h;
            break;
        case DRAW_CIRCLE:
            each_band(dest, [&](Surface* s, int32_t off) {
                vid_circle(s, s16(x), s16(y - off), s16(w), r.colour);
            });
            // Here w is the radius, so the changed area reaches w pixels to each side of the
            // centre.
            d1x = x - w, d1y = y - w, d2x = x + w, d2y = y + w;
            break;
        case DRAW_PICTURE: {
            int32_t pw = 0, ph = 0;
            picture(dest, x, y, &pw, &ph);
            d1x = x, d1y = y, d2x = x + pw - 1, d2y = y + ph - 1;
            dirty = pw > 0 && ph > 0;
            break;
        }
        case DRAW_TEXT: {
            int32_t rows = 0;
            end_x = text(dest, x, y, &rows);
            d1x = x, d1y = y, d2x = end_x - 1, d2y = y + rows - 1;
            dirty = end_x > x && rows > 0;
            break;
        }
        case DRAW_FRAME:
            // In mode 2 the frame is four lines one pixel thick; otherwise each side is a strip of
            // two pixels, and the corners overlap.
            if (scr_coord_mode() == 2) {
                line(dest, x, h, w, h, r.colour);
                line(dest, x, y, x, h, r.colour);
                line(dest, w, y, w, h, r.colour);
                line(dest, x, y, w, y, r.colour);
            } else {
                fill(dest, x, h - 1, w, h, r.colour);
                fill(dest, x, y, x + 1, h, r.colour);
                fill(dest, w - 1, y, w, h, r.colour);
                fill(dest, x, y, w, y + 1, r.colour);
            }
            d1x = x, d1y = y, d2x = w, d2y = h;
            break;
        case DRAW_BOX:
        case DRAW_RECT:
            // A box with a background colour of 16 or more is not filled, whereas a rectangle
            // always is.
            if (op == DRAW_RECT || r.back_colour < 16) fill(dest, x, y, w, h, r.back_colour);
            d1x = x, d1y = y, d2x = w, d2y = h;
            break;
        default:
            break;
        }
        // dest is the slot after the split was applied, so this covers only drawing that stayed on
        // the back picture.
        if (dest == PIC_BACK && op <= DRAW_BLIT_TOO && dirty)
            scr_dirty_add(s16(d1x), s16(d1y), s16(d2x), s16(d2y));
    }

    // back_colour is the one field that keeps its new value; after a straight line in doubled
    // coordinates it holds the line's colour.
    const int16_t back_colour = r.back_colour;
    r = saved;
    r.back_colour = back_colour;
    if (op == DRAW_TEXT) {
        int16_t advance = 0;
        if (r.text) {
            int32_t cell = 0;
            if (r.font >= 0 && r.font < XOP_SHEET_FONTS && xop_sheet_fonts[r.font][0] != 255)
                cell = xop_sheet_fonts[r.font][2];
            else if (r.font >= 0 && r.font < FONT_SLOTS && font_slots[r.font])
                cell = font_slots[r.font]->width;
            // The record's x moves on by whole cells, not by the width drawn, so that a following
            // text continues from there. Three characters in cells of 8 advance it by 24.
            advance = s16(int32_t(strlen(r.text)) * cell);
        }
        // The record holds script units, so the pixel advance is halved when coordinates are
        // doubled: 24 becomes 12.
        scr_scale_coords(1, &advance, nullptr);
        r.dest_x = s16(r.dest_x + advance);
    }
    // Takes the origin out again; otherwise the next call with the same record would add it a
    // second time.
    if (origin_source) {
        r.source_x = s16(r.source_x - draw_origin_x);
        r.source_y = s16(r.source_y - draw_origin_y);
    }
    if (origin_dest) {
        r.dest_x = s16(r.dest_x - draw_origin_x);
        r.dest_y = s16(r.dest_y - draw_origin_y);
        if (two_corners) {
            r.width = s16(r.width - draw_origin_x);
            r.height = s16(r.height - draw_origin_y);
        }
    }
}

// Walks the runs without drawing and returns the bytes they take, or -1 if the data ends before
// width * height pixels. The last run may reach past the total.
int32_t scr_packed_length(const uint8_t* data, int32_t size, int16_t width, int16_t height) {
    if (!data || width <= 0 || height <= 0) return -1;
    const uint32_t total = uint32_t(width) * uint32_t(height);
    uint32_t placed = 0;
    int32_t i = 0;
    while (placed < total) {
        if (i >= size) return -1;
        const uint8_t b = data[i++];
        // The high four bits are the colour. With bit 3 set, the low three bits plus 1 are the
        // length: 0x5B is 4 pixels of colour 5. With it clear, a second byte extends the length:
        // 0x52 0x10 gives 512 + 16 + 1 = 529 pixels.
        if (b & 0x08) {
            placed += uint32_t(b & 7) + 1;
        } else {
            if (i >= size) return -1;
            placed += (uint32_t(b & 7) << 8) + data[i++] + 1;
        }
    }
    return i;
}

// Unpacks the same runs as scr_packed_length, but paints them through fill so that they can cross
// bands. It returns 1 for complete data and 0 when the data ends early; the runs before that point
// stay drawn.
int16_t scr_packed_draw(const uint8_t* data, int32_t size, int16_t width, int16_t height, int16_t x, int16_t y,
                        int16_t blit_mode, int16_t n) {
    if (!data || width <= 0 || height <= 0 || !slot_ok(n) || !pic_slots[n]) return 0;
    const uint32_t total = uint32_t(width) * uint32_t(height);
    uint32_t placed = 0;
    int32_t i = 0, col = 0, row = 0;
    int16_t whole = 1;
    while (placed < total) {
        if (i >= size) {
            whole = 0;
            break;
        }
        const uint8_t b = data[i++];
        uint32_t len;
        if (b & 0x08) {
            len = uint32_t(b & 7) + 1;
        } else {
            if (i >= size) {
                whole = 0;
                break;
            }
            len = (uint32_t(b & 7) << 8) + data[i++] + 1;
        }
        const int16_t colour = int16_t(b >> 4);
        while (len > 0 && placed < total) {
            // A run is cut at the right edge and goes on in the next row: 5 pixels from column 7
            // of a picture 10 wide become 3 and then 2.
            const uint32_t seg = std::min<uint32_t>(len, uint32_t(width - col));
            // With a nonzero blit_mode, colour 0 is transparent: the position moves on but nothing
            // is painted.
            if (blit_mode == 0 || colour != 0)
                fill(n, x + col, y + row, x + col + int32_t(seg) - 1, y + row, colour);
            len -= seg;
            placed += seg;
            col += int32_t(seg);
            if (col == width) {
                col = 0;
                ++row;
            }
        }
    }
    remake_masks(n);
    return whole;
}

// Makes a cleared picture in slot n, in one surface if it fits PIC_BAND_BYTES and otherwise in
// bands. A nonzero flags asks for a mask. The slot stays empty if no surface can be made or too
// many bands would be needed.
void pic_slot_new(int16_t n, int16_t mode, int16_t width, int16_t height, int16_t flags) {
    if (!slot_ok(n)) return;
    // A slot made again gives its old picture back first.
    pic_slot_free(n);
    const int16_t mask = flags ? VID_WITH_MASK : 0;
    pic_band_height[n] = height;
    if (vid_surface_bytes(width, height, mask, mode) <= PIC_BAND_BYTES) {
        pic_slots[n] = vid_surface_create(mode, width, height, mask);
        if (pic_slots[n]) vid_clear_surface(pic_slots[n]);
        return;
    }
    // The band height is kept even, so every band starts on an even row and a doubled pair of rows
    // is not divided between two bands.
    int16_t band = int16_t(height & ~1);
    while (band > 2 && vid_surface_bytes(width, band, mask, mode) > PIC_BAND_BYTES) band = int16_t(band - 2);
    // The division rounds up: 400 rows in bands of 150 need (400 + 149) / 150 = 3 bands.
    if (band <= 0 || (int32_t(height) + band - 1) / band > PIC_BANDS) return;
    pic_band_height[n] = band;
    for (int k = 0; k < PIC_BANDS && k * band < height; ++k) {
        // The last band holds only the rows that remain, here 100 of the 400.
        const int16_t rows = int16_t(std::min<int32_t>(band, height - k * band));
        Surface* s = vid_surface_create(mode, width, rows, mask);
        if (!s) break;
        vid_clear_surface(s);
        if (k == 0)
            pic_slots[n] = s;
        else
            pic_bands[n][k - 1] = s;
    }
}

// Every pointer is cleared after its surface is freed, so a second call finds nothing to free.
void pic_slot_free(int16_t n) {
    if (!slot_ok(n)) return;
    for (Surface*& s : pic_bands[n]) {
        if (s) vid_surface_free(s);
        s = nullptr;
    }
    if (pic_slots[n]) vid_surface_free(pic_slots[n]);
    pic_slots[n] = nullptr;
    pic_band_height[n] = 0;
}

Surface* pic_slot_band(int16_t n, int16_t y, int16_t* row_in_band) {
    if (!slot_ok(n) || !pic_slots[n]) return nullptr;
    if (!banded(n)) {
        *row_in_band = y;
        return pic_slots[n];
    }
    // Rows outside the picture go to the nearest end band and keep a row number outside it. With
    // bands of 150, row 320 is row 20 of the third band.
    const int k = y < 0 ? 0 : std::min(y / pic_band_height[n], PIC_BANDS - 1);
    *row_in_band = int16_t(y - k * pic_band_height[n]);
    return band_of(n, k);
}

int16_t scr_rect_push(int16_t x, int16_t y, int16_t width, int16_t height) {
    // With the stack full or leave_flag set nothing is saved, and the 0 returned tells the caller
    // that there is no entry to pop.
    if (scr_rects_held >= SCR_RECTS || leave_flag) return 0;
    scr_scale_coords(0, &x, &y);
    scr_scale_coords(0, &width, &height);
    const int16_t n = scr_rects_held;
    scr_rects[n] = {x, y, width, height};
    // The saved strip is widened to whole groups of 8 columns: x 13 with width 10 covers columns
    // 13 to 22, which become 8 to 23, so left is 8 and wide is 16.
    const int16_t left = int16_t(x & ~7);
    const int16_t wide = int16_t(((int32_t(x) + width - 1) | 7) - left + 1);
    pic_slot_new(int16_t(PIC_SAVED + n), display_mode, wide, height, 0);
    // draw_op works on the shared record and changes it, so the script's own values are set aside
    // and put back.
    const DrawRecord kept = draw_rec;
    const int16_t level = tot_format_level;
    // The coordinates are already in pixels; level 2 keeps draw_op from doubling them again.
    tot_format_level = 2;
    draw_rec.source = PIC_BACK;
    draw_rec.dest = int16_t(PIC_SAVED + n);
    draw_rec.source_x = left;
    draw_rec.source_y = y;
    draw_rec.width = wide;
    draw_rec.height = height;
    draw_rec.dest_x = draw_rec.dest_y = 0;
    draw_rec.blit_mode = 0;
    draw_op(DRAW_BLIT | DRAW_NO_ORIGIN);
    tot_format_level = level;
    draw_rec = kept;
    ++scr_rects_held;
    return 1;
}

// Drops the newest entry. Its picture is freed whether or not it is copied back.
void scr_rect_pop(int16_t restore) {
    if (scr_rects_held <= 0) return;
    const int16_t n = --scr_rects_held;
    const SavedRect& e = scr_rects[n];
    if (restore) {
        const DrawRecord kept = draw_rec;
        const int16_t level = tot_format_level;
        tot_format_level = 2;
        draw_rec.source = int16_t(PIC_SAVED + n);
        draw_rec.dest = PIC_BACK;
        // The saved picture starts at a multiple of 8, so the wanted column lies x & 7 into it: 5
        // for x 13.
        draw_rec.source_x = int16_t(e.x & 7);
        draw_rec.source_y = 0;
        draw_rec.width = e.width;
        draw_rec.height = e.height;
        draw_rec.dest_x = e.x;
        draw_rec.dest_y = e.y;
        draw_rec.blit_mode = 0;
        draw_op(DRAW_BLIT | DRAW_NO_ORIGIN);
        tot_format_level = level;
        draw_rec = kept;
    }
    pic_slot_free(int16_t(PIC_SAVED + n));
}

void scr_rect_level_end() {
    // Pops only as many rectangles as the current level counts, newest first, so overlapping ones
    // uncover in the right order.
    while (*scr_rect_count > 0) {
        *scr_rect_count = int16_t(*scr_rect_count - 1);
        scr_rect_pop(1);
    }
}

// Records a changed area of the back picture, with corners in either order. Flag 1 of scr_flags
// turns the recording off, and an area wholly outside is ignored.
void scr_dirty_add(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (scr_flags & 1) return;
    const Surface* back = pic_slots[PIC_BACK];
    if (!back) return;
    const int32_t width = back->width;
    int32_t screen_h = back->height;
    // While the screen is split, the rows below the split count as part of the height: a split at
    // 168 adds 32.
    if (split_line > 0) screen_h += 200 - split_line;
    int32_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (l >= width || r < 0 || t >= screen_h || b < 0) return;
    scr_clean = 0;
    // When the list is full, one rectangle over the whole screen replaces it, which covers every
    // area recorded so far.
    if (scr_dirty_count >= SCR_DIRTY) {
        scr_dirty_count = 1;
        scr_dirty_left[0] = 0;
        scr_dirty_top[0] = 0;
        scr_dirty_right[0] = int16_t(width - 1);
        scr_dirty_bottom[0] = int16_t(screen_h - 1);
        return;
    }
    l = std::max<int32_t>(l, 0);
    t = std::max<int32_t>(t, 0);
    r = std::min(r, width - 1);
    b = std::min(b, screen_h - 1);
    // Whole bytes of the planar screens: 8 pixels below mode 8, none in
    // mode 57, 16 elsewhere; the right edge ends its group.
    const int32_t group = display_mode < 8 ? 8 : display_mode == 57 ? 1 : 16;
    // In mode 16 the group is 16 pixels, so a change at column 21 alone becomes columns 16 to 31.
    l -= l % group;
    r = std::min(r - r % group + group - 1, width - 1);
    int i = 0;
    for (; i < scr_dirty_count; ++i) {
        const int32_t et = scr_dirty_top[i], eb = scr_dirty_bottom[i];
        if (b < et) break;
        // Rectangles that share a row are joined into one that encloses both, even if their
        // columns lie apart.
        if ((t <= et && b >= et) || (t >= et && t <= eb)) {
            scr_dirty_left[i] = int16_t(std::min<int32_t>(l, scr_dirty_left[i]));
            scr_dirty_right[i] = int16_t(std::max<int32_t>(r, scr_dirty_right[i]));
            scr_dirty_top[i] = int16_t(std::min<int32_t>(t, et));
            scr_dirty_bottom[i] = int16_t(std::max<int32_t>(b, eb));
            return;
        }
    }
    // Makes room at i by moving the later entries up, last one first so that none is overwritten.
    // The check for a full list above ensures there is a free entry.
    for (int k = scr_dirty_count; k > i; --k) {
        scr_dirty_left[k] = scr_dirty_left[k - 1];
        scr_dirty_top[k] = scr_dirty_top[k - 1];
        scr_dirty_right[k] = scr_dirty_right[k - 1];
        scr_dirty_bottom[k] = scr_dirty_bottom[k - 1];
    }
    scr_dirty_left[i] = int16_t(l);
    scr_dirty_top[i] = int16_t(t);
    scr_dirty_right[i] = int16_t(r);
    scr_dirty_bottom[i] = int16_t(b);
    ++scr_dirty_count;
}

void scr_palette_apply() {
    if (demo_palette && pal_tables) {
        // Modes below 19 and 50 to 99 take the 16-colour table, the others the 256-colour one.
        const bool small = display_mode < 19 || (display_mode >= 50 && display_mode <= 99);
        demo_palette->rgb = pc::far_of(small ? pal_tables->rgb16 : pal_tables->rgb256);
        demo_palette->cga = pc::far_of(pal_tables->cga);
        demo_palette->ega = pc::far_of(pal_tables->ega);
        vid_set_palette(demo_palette);
    }
    scr_palette_blanked = 0;
}

// Turns the colours black once; further calls do nothing until scr_palette_apply clears the mark.
// Modes 5 and 7 are left alone.
void scr_palette_blank() {
    if (display_mode == 5 || display_mode == 7 || scr_palette_blanked) return;
    scr_palette_blanked = 1;
    dac_black();
}

namespace {

void copy_to_screen(int32_t l, int32_t t, int32_t r, int32_t b) {
    // The scroll is added to the destination only, since dirty rectangles are held in back picture
    // coordinates.
    vid_blit(pic_slots[PIC_BACK], &vid_screen, s16(l), s16(t), s16(r), s16(b), s16(l + scroll_x), s16(t + scroll_y), 0);
}

}  // namespace

void scr_screen_update() {
    if ((display_mode == 5 || display_mode == 7) && scr_cga_blank) return;
    cur_busy_remove();
    if (leave_flag) return;
    // With no dirty rectangles, a waiting palette change is still carried out.
    if (scr_clean) {
        if (scr_palette_pending) scr_palette_apply();
        scr_palette_pending = 0;
        return;
    }
    if (scr_palette_pending) scr_palette_apply();
    // When the back picture is the screen itself, the drawing is already visible and only the list
    // needs resetting.
    if (pic_slots[PIC_BACK] && pic_slots[PIC_BACK] != &vid_screen) {
        const uint8_t clip = vid_clip_on;
        // Clipping is switched off for these copies only and then restored. The rectangles were
        // already cut to the picture when they were added.
        vid_clip_on = 0;
        for (int i = 0; i < scr_dirty_count; ++i) {
            const int32_t l = scr_dirty_left[i], t = scr_dirty_top[i], r = scr_dirty_right[i],
                          b = scr_dirty_bottom[i];
            if (split_line <= 0) {
                copy_to_screen(l, t, r, b);
            } else if (b >= split_line) {
                // A rectangle that crosses the split is copied from the back picture only down to
                // the row above it; the lower part has its own slots and is copied separately.
                if (t < split_line) copy_to_screen(l, t, r, split_line - 1);
                Surface* lower = pic_slots[PIC_SPLIT + 1];
                if (lower && pic_slots[PIC_SPLIT])
                    vid_blit(lower, pic_slots[PIC_SPLIT], 0, 3, int16_t(lower->width - 1), int16_t(lower->height - 1),
                             0, 0, 0);
            } else if (b == split_line - 1) {
                if (t < b) copy_to_screen(l, t, r, b - 1);
            } else {
                copy_to_screen(l, t, r, b);
            }
        }
        vid_clip_on = clip;
    }
    // Reached only after the copying; the early returns for a blanked CGA screen or leave_flag
    // keep the list for a later call.
    scr_dirty_count = 0;
    scr_clean = 1;
    scr_palette_pending = 0;
}

namespace {

void read_dest() { draw_rec.dest = int16_t(scr_read_u16()); }

}  // namespace

// Each read moves the script position on, so the reads here and in the functions below must stay
// in the order in which the script stores the operands.
void op_copy_rect() {
    DrawRecord& r = draw_rec;
    r.source = int16_t(scr_read_u16());
    r.dest = int16_t(scr_read_u16());
    r.source_x = expr_eval();
    r.source_y = expr_eval();
    r.width = expr_eval();
    r.height = expr_eval();
    r.dest_x = expr_eval();
    r.dest_y = expr_eval();
    r.blit_mode = int16_t(scr_read_u16());
    draw_op(DRAW_BLIT);
}

void op_pixel() {
    DrawRecord& r = draw_rec;
    read_dest();
    r.dest_x = expr_eval();
    r.dest_y = expr_eval();
    r.colour = expr_eval();
    draw_op(DRAW_PIXEL);
}

void op_fill_rect() {
    DrawRecord& r = draw_rec;
    read_dest();
    r.dest_x = expr_eval();
    r.dest_y = expr_eval();
    r.width = expr_eval();
    r.height = expr_eval();
    // A fill paints with back_colour and takes a width and height, whereas a pixel, line or circle
    // uses colour.
    r.back_colour = expr_eval();
    draw_op(DRAW_FILL);
}

void op_line() {
    DrawRecord& r = draw_rec;
    read_dest();
    r.dest_x = expr_eval();
    r.dest_y = expr_eval();
    // For a line, width and height receive the second end point, not a size.
    r.width = expr_eval();
    r.height = expr_eval();
    r.colour = expr_eval();
    draw_op(DRAW_LINE);
}

void op_circle() {
    DrawRecord& r = draw_rec;
    read_dest();
    r.dest_x = expr_eval();
    r.dest_y = expr_eval();
    // The radius travels in width; height keeps whatever the last operation left there.
    r.width = expr_eval();
    r.colour = expr_eval();
    draw_op(DRAW_CIRCLE);
}
