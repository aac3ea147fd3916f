// The drawing test program: a test card drawn into the screen surface with
// every routine of the library's drawing (fills, a picture stream, opaque
// and transparent blits, lines in every octant, clipped lines, a clipped
// polygon, glyphs, pixels), cut at the edges where the routines clip. It
// waits for a key, frees what it made and ends with 0 through gxclose.
#include "orvlib/fatal.h"
#include "orvlib/gx/line.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"

#include <cmath>

void mus_error_hook(int16_t, const char*) {}

namespace {

// The BIOS's 8 x 8 font of characters 0..127 (interrupt 10h, 1130h).
Font rom_font() {
    pc::Regs r;
    r.ax = 0x1130;
    r.bh = 3;
    pc::int86(0x10, r);
    return Font{pc::mem_at(pc::FarPtr(r.es, r.bp)), 8, 8, 0, 127, 8};
}

void text(const char* s, int16_t x, int16_t y, const Font& f, uint16_t flags, uint8_t fg, uint8_t bg) {
    for (; *s; ++s, x = int16_t(x + f.glyph_width))
        gx_draw_glyph(uint8_t(*s), x, y, &f, flags, fg, bg, gx_screen);
}

void colour_bars(GxSurface* s) {
    for (int16_t i = 0; i < 16; ++i) gx_fill_rect(s, int16_t(i * 20), 0, int16_t(i * 20 + 19), 15, uint8_t(i));
    // The grey ramp of the default palette, clipped at both ends.
    for (int16_t i = 0; i < 18; ++i)
        gx_fill_rect(s, int16_t(i * 20 - 20), 16, int16_t(i * 20 - 1), 21, uint8_t(16 + i));
}

// Short and long runs across the rows of a 200-wide picture, which ends
// with its data after 921 pixels; a second copy runs off the right edge
// with colour 0 transparent.
void picture(GxSurface* s) {
    static const uint8_t stream[] = {
        0x9F, 0x9F, 0x1F, 0x1F,  // 8 of 9, 8 of 9, 8 of 1, 8 of 1
        0x30, 0x95,              // 150 of 3
        0xE8, 0xC9, 0x4F,        // 1 of 14, 2 of 12, 8 of 4
        0x00, 0x1F,              // 32 of 0
        0x20, 0xC7,              // 200 of 2
        0x3F, 0x3F,              // 8 of 3, 8 of 3
        0x50, 0x9F,              // 160 of 5
        0xA1, 0x3F,              // 320 of 10
    };
    gx_unpack_picture(stream, sizeof stream, 200, 8, 2, 24, 0, s);
    gx_unpack_picture(stream, sizeof stream, 200, 8, 200, 24, GX_TRANSPARENT, s);
}

// A 24 x 24 sprite: a ring of colour 0 (transparent) round a checked square.
GxSurface* sprite() {
    GxSurface* p = gx_create_surface(19, 24, 24, 0);
    gx_clear(p);
    for (int16_t y = 4; y < 20; ++y)
        for (int16_t x = 4; x < 20; ++x) gx_put_pixel(x, y, ((x / 4 + y / 4) & 1) ? 14 : 4, p);
    gx_draw_line(p, 0, 0, 23, 23, 15);
    gx_draw_line(p, 23, 0, 0, 23, 15);
    return p;
}

void blits(GxSurface* s, GxSurface* p) {
    gx_fill_rect(s, 0, 40, 319, 71, 1);
    gx_blit(p, s, 0, 0, 23, 23, 4, 44, 0);
    gx_blit(p, s, 0, 0, 23, 23, 32, 44, GX_TRANSPARENT);
    gx_blit(p, s, 23, 23, 0, 0, 60, 44, GX_TRANSPARENT);  // corners swapped
    gx_blit(p, s, 0, 0, 23, 23, -12, 48, 0);              // off the left edge
    gx_blit(p, s, 0, 0, 23, 23, 308, 44, GX_TRANSPARENT);  // off the right edge
    vga_set_transparent(14);
    gx_blit(p, s, 0, 0, 23, 23, 88, 44, GX_TRANSPARENT);
    vga_set_transparent(0);
    // A copy of the screen onto itself, to the left on the same rows.
    gx_blit(s, s, 4, 44, 83, 67, 120, 44, 0);
}

void lines(GxSurface* s) {
    // A star in every octant, then lines running off each edge.
    for (int i = 0; i < 24; ++i) {
        const double a = 6.283185307179586 * i / 24;
        gx_draw_line(s, 50, 125, int16_t(50 + 44 * std::cos(a)), int16_t(125 + 44 * std::sin(a)),
                     uint8_t(32 + i));
    }
    gx_draw_line(s, -40, 80, 30, 100, 10);
    gx_draw_line(s, 140, 76, 330, 170, 12);
    gx_draw_line(s, 100, 90, 120, 260, 13);
    gx_draw_line(s, -5, 199, 400, 199, 11);
    gx_draw_line(s, 319, -5, 319, 205, 11);
}

void polygon(GxSurface* s) {
    const int16_t x1 = 180, y1 = 84, x2 = 300, y2 = 170;
    GxPoint pts[GX_POLY_MAX_OUT];
    for (int i = 0; i < 20; ++i) {
        const double a = 6.283185307179586 * i / 20, r = i % 2 ? 28 : 70;
        pts[i] = {int16_t(200 + r * std::cos(a)), int16_t(110 + r * std::sin(a))};
    }
    gx_fill_rect(s, x1, y1, x2, y2, 8);
    int16_t n = gx_clip_polygon(20, pts, x1, y1, x2, y2);
    for (int16_t i = 0; i < n; ++i) {
        const GxPoint& a = pts[i];
        const GxPoint& b = pts[(i + 1) % n];
        gx_draw_line(s, a.x, a.y, b.x, b.y, 15);
    }
    for (int16_t i = 0; i < n; ++i) gx_put_pixel(pts[i].x, pts[i].y, 12, s);
}

void glyphs(GxSurface* s, const Font& f) {
    text("ORV TEST CARD", 100, 176, f, 0, 15, 1);
    text("transparent", 100, 186, f, 1, 14, 0);
    // Lifted by OR 10h where it crosses the bars; a character outside the
    // font is an empty cell.
    text("\xDB\xDB\xDB\xDB\xDB\xDB", 40, 4, f, 1, 0xFF, 0);
    text("A\xC9Z", 4, 186, f, 0, 0, 7);
    text("EDGE", 300, 190, f, 0, 15, 4);
    // A row of single pixels.
    for (int16_t x = 0; x < 320; x += 4) gx_put_pixel(x, 174, 15, s);
}

}  // namespace

int module_entry(int, char**) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    mem_mark();
    gx_set_mode(lib_config.display_type);
    GxSurface* s = gx_screen;
    gx_clear(s);
    Font f = rom_font();
    GxSurface* p = sprite();
    colour_bars(s);
    picture(s);
    blits(s, p);
    lines(s);
    polygon(s);
    glyphs(s, f);
    sys_wait_key();
    gx_free_surface(p);
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "GXCARD", lib_main); }
