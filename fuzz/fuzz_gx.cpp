// The simulation library's drawing under fuzzing: a picture stream with
// its size, place and mode, blits and lines with any 16-bit corners (the
// driver's blit called directly too), a glyph of a font over the input,
// and a polygon clipped to a rectangle. The surfaces are host buffers of
// their exact size, so any write past them is a finding.
#include "orvlib/gx/line.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/system.h"

#include <cstring>
#include <vector>

int module_entry(int, char**) { return 0; }
void mus_error_hook(int16_t, const char*) {}

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint16_t u16() {
        uint16_t v = 0;
        for (int i = 0; i < 2; ++i) v = uint16_t(v | (n ? (--n, *p++) : 0) << (8 * i));
        return v;
    }
    int16_t s16() { return int16_t(u16()); }
    uint8_t u8() { return n ? (--n, *p++) : 0; }
};

struct Surface {
    std::vector<uint8_t> bytes;
    GxSurface s{};
    Surface(uint16_t w, uint16_t h) : bytes(size_t(w) * h) {
        s.width = w;
        s.height = h;
        s.planes = 1;
        s.type = 19 + GX_MEMORY_SURFACE;
        s.pixels = bytes.data();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    lib_config.clip_enabled = 1;
    lib_config.display_type = 19;
    Reader r{data, len};
    Surface a(uint16_t(1 + r.u8() % 64), uint16_t(1 + r.u8() % 64));
    Surface b(uint16_t(1 + r.u8() % 64), uint16_t(1 + r.u8() % 64));
    vga_set_transparent(r.u8());
    // Lines and blits.
    for (int i = 0; i < 4; ++i) {
        int16_t x1 = r.s16(), y1 = r.s16(), x2 = r.s16(), y2 = r.s16(), dx = r.s16(), dy = r.s16();
        gx_draw_line(&a.s, x1, y1, x2, y2, r.u8());
        gx_blit(&a.s, &b.s, x1, y1, x2, y2, dx, dy, r.u8());
        vga_blit(&b.s, &a.s, x1, y1, x2, y2, dx, dy, r.u8());
        gx_fill_rect(&b.s, dx, dy, x2, y2, r.u8());
    }
    // A polygon of up to 20 vertices.
    GxPoint pts[GX_POLY_MAX_OUT];
    int16_t n = int16_t(r.u8() % 24);
    for (int i = 0; i < n && i < GX_POLY_MAX_OUT; ++i) pts[i] = {r.s16(), r.s16()};
    int16_t xmin = r.s16(), ymin = r.s16(), xmax = r.s16(), ymax = r.s16();
    gx_clip_polygon(n, pts, xmin, ymin, xmax, ymax);
    // A glyph of a font whose glyphs are the next bytes (as many as the
    // font needs, as a loader that checked its file gives).
    Font f{};
    f.glyph_width = uint8_t(1 + r.u8() % 16);
    f.glyph_height = uint8_t(r.u8() % 32);
    f.first_char = r.u8();
    f.last_char = uint8_t(f.first_char + r.u8() % 4);
    if (f.last_char < f.first_char) f.last_char = 255;
    f.glyph_bytes = uint16_t((f.glyph_width > 8 ? 2 : 1) * f.glyph_height);
    std::vector<uint8_t> glyphs(size_t(f.last_char - f.first_char + 1) * f.glyph_bytes);
    for (auto& g : glyphs) g = r.u8();
    f.glyphs = glyphs.data();
    gx_draw_glyph(r.u8(), r.s16(), r.s16(), &f, r.u8(), r.u8(), r.u8(), &a.s);
    // The rest is a picture stream.
    uint16_t w = r.u16() % 512, h = r.u16() % 512;
    int16_t x = r.s16(), y = r.s16();
    uint16_t mode = r.u8();
    gx_unpack_picture(r.p, uint32_t(r.n), w, h, x, y, mode, &b.s);
    return 0;
}
