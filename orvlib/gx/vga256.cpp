#include "orvlib/gx/vga256.h"

#include "orvlib/fatal.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"

#include <cstring>

uint8_t vga_transparent = 0;

namespace {

// Offset of row y: the screen's through the row table, a memory surface's
// by its width.
inline uint32_t row_of(const GxSurface* s, uint32_t y) {
    if (s->type == 19 && y < gx_rows_vga.size()) return gx_rows_vga[y];
    return y * s->width;
}

// The work of a call is charged once, at its end, at the machine's speed:
// the screen's bytes cross the bus to the adapter, a memory surface's stay
// in memory.
inline bool on_screen(const GxSurface* s) { return !(s->type & GX_MEMORY_SURFACE); }
inline pc::Work bytes_of(const GxSurface* s) {
    return on_screen(s) ? pc::Work::VideoByte : pc::Work::MemoryByte;
}
// A byte of the picture stream is read, split into colour and length and
// its run set up (a row end cuts it): about three pixels' worth of steps.
constexpr uint64_t kStepsPerStreamByte = 3;

// Bounds of this driver compare unsigned: a negative coordinate is beyond
// the right or bottom edge.
inline bool inside(const GxSurface* s, int16_t x, int16_t y) {
    return uint16_t(x) < s->width && uint16_t(y) < s->height;
}

// A glyph row's bit c (0 the leftmost); rows are one byte up to 8 pixels
// wide and two beyond; pixels past 16 are clear.
inline bool glyph_bit(const uint8_t* row, unsigned c, bool two) {
    if (c >= (two ? 16u : 8u)) return false;
    return (row[c >> 3] >> (7 - (c & 7))) & 1;
}

// Sixteen pixels in one register (the compiler's vector extension).
using Pixels16 = uint8_t __attribute__((vector_size(16)));

// The bytes of s other than t onto d; how many were written. Between two
// surfaces sixteen bytes go at a time: a lane of the mask is FFh where the
// source byte is t, and keeps the destination's byte there; the skipped
// lanes are counted a lane each, summed before one could pass 255.
uint32_t copy_transparent(uint8_t* d, const uint8_t* s, uint32_t n, uint8_t t, bool same) {
    uint32_t i = 0, skipped = 0;
    if (!same) {
        const Pixels16 tt = Pixels16{} + t;
        while (n - i >= 16) {
            const uint32_t blocks = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
            Pixels16 count{};
            for (uint32_t k = 0; k < blocks; ++k, i += 16) {
                Pixels16 v, o;
                memcpy(&v, s + i, 16);
                memcpy(&o, d + i, 16);
                const Pixels16 mask = Pixels16(v == tt);
                const Pixels16 out = (o & mask) | (v & ~mask);
                memcpy(d + i, &out, 16);
                count -= mask;
            }
            for (int l = 0; l < 16; ++l) skipped += count[l];
        }
    }
    for (; i < n; ++i) {
        if (s[i] != t)
            d[i] = s[i];
        else
            ++skipped;
    }
    return n - skipped;
}

}  // namespace

void vga_charge_walk(const GxSurface* surface, uint64_t steps, uint64_t written) {
    pc::charge(pc::Work::PixelStep, steps);
    pc::charge(bytes_of(surface), written);
}

void vga_set_mode() {
    pc::Regs r;
    r.ax = 0x0013;
    pc::int86(0x10, r);
}

void vga_set_transparent(uint16_t value) { vga_transparent = uint8_t(value & 0xFF); }

void vga_put_pixel(int16_t x, int16_t y, uint8_t colour, GxSurface* surface) {
    if (!inside(surface, x, y)) return;
    surface->pixels[row_of(surface, uint16_t(y)) + uint16_t(x)] = colour;
}

void vga_draw_glyph(uint8_t ch, int16_t x, int16_t y, const Font* font, uint16_t flags, uint8_t fg,
                    uint8_t bg, GxSurface* surface) {
    // Both factors are bytes: a glyph is at most 255 bytes.
    const uint8_t* glyph =
        font->glyphs + uint32_t(uint8_t(ch - font->first_char)) * uint8_t(font->glyph_bytes);
    const bool two = font->glyph_width > 8;
    const bool clear_bg = flags & 1;
    const uint8_t back = clear_bg ? 0 : bg;
    uint64_t written = 0;
    for (unsigned r = 0; r < font->glyph_height; ++r) {
        const uint8_t* row = glyph + r * (two ? 2 : 1);
        const int16_t py = int16_t(uint16_t(y) + r);
        for (unsigned c = 0; c < font->glyph_width; ++c) {
            const int16_t px = int16_t(uint16_t(x) + c);
            if (!inside(surface, px, py)) continue;
            const bool set = glyph_bit(row, c, two);
            if (!set && clear_bg && back == vga_transparent) continue;
            uint8_t& p = surface->pixels[row_of(surface, uint16_t(py)) + uint16_t(px)];
            const uint8_t colour = set ? fg : back;
            // 0xFF lifts the colour below to its counterpart 16 further on.
            p = colour == 0xFF ? uint8_t(p | 0x10) : colour;
            ++written;
        }
    }
    vga_charge_walk(surface, uint64_t(font->glyph_height) * font->glyph_width, written);
}

namespace {

// The stream decoded onto the surface: at counts the stream's bytes read,
// written the pixels drawn.
void decode_picture(const uint8_t* data, uint32_t size, uint16_t width, uint16_t height, int16_t x,
                    int16_t y, bool transparent, GxSurface* surface, uint32_t& at, uint64_t& written) {
    uint32_t col = 0, row = 0;
    while (at < size) {
        const uint8_t code = data[at++];
        const uint8_t colour = code >> 4;
        uint32_t run;
        if (code & 8) {
            run = (code & 7u) + 1;
        } else {
            if (at >= size) return;  // a long run cut off by the end of the data
            run = ((code & 7u) << 8 | data[at++]) + 1;
        }
        const bool skip = transparent && colour == vga_transparent;
        while (run > 0) {
            // The rest of the run on this row.
            uint32_t n = width - col < run ? width - col : run;
            const int16_t py = int16_t(uint16_t(y) + row);
            if (!skip && uint16_t(py) < surface->height) {
                uint8_t* line = surface->pixels + row_of(surface, uint16_t(py));
                for (uint32_t i = 0; i < n; ++i) {
                    const uint16_t px = uint16_t(uint16_t(x) + col + i);
                    if (px < surface->width) {
                        line[px] = colour;
                        ++written;
                    }
                }
            }
            col += n;
            run -= n;
            if (col == width) {
                col = 0;
                // The last row placed ends the stream; so do rows past the
                // surface's bottom, which could show nothing.
                if (++row == height || int32_t(y) + int32_t(row) >= int32_t(surface->height)) return;
            }
        }
    }
}

}  // namespace

void vga_unpack_picture(const uint8_t* data, uint32_t size, uint16_t width, uint16_t height, int16_t x,
                        int16_t y, uint16_t mode, GxSurface* surface) {
    if (width == 0 || height == 0) return;
    uint32_t read = 0;
    uint64_t written = 0;
    decode_picture(data, size, width, height, x, y, mode & 1, surface, read, written);
    vga_charge_walk(surface, kStepsPerStreamByte * read, written);
}

void vga_blit(GxSurface* src, GxSurface* dst, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx,
              int16_t dy, uint16_t mode) {
    // Trusted, but cut to both surfaces rather than read or written past
    // them; a rectangle inside both is unchanged.
    if (!gx_clip_blit(src, dst, x1, y1, x2, y2, dx, dy)) return;
    const uint32_t n = uint32_t(x2 - x1 + 1);
    const uint64_t bytes = uint64_t(n) * uint32_t(y2 - y1 + 1);
    const bool same = src->pixels == dst->pixels;
    const int video_sides = int(on_screen(src)) + int(on_screen(dst));
    // An opaque copy is a string move: each byte read and written once,
    // over the bus for each side on the screen.
    auto charge_copy = [&] {
        if (video_sides)
            pc::charge(pc::Work::VideoByte, bytes * uint64_t(video_sides));
        else
            pc::charge(pc::Work::MemoryByte, bytes);
    };
    if (!same && !(mode & 1) && n == src->width && n == dst->width) {
        // Whole rows of two surfaces of one width: one block.
        memcpy(dst->pixels + row_of(dst, uint32_t(dy)), src->pixels + row_of(src, uint32_t(y1)),
               n * uint32_t(y2 - y1 + 1));
        charge_copy();
        return;
    }
    uint64_t written = 0;
    for (int32_t r = y1; r <= y2; ++r) {
        const uint8_t* s = src->pixels + row_of(src, uint32_t(r)) + uint16_t(x1);
        uint8_t* d = dst->pixels + row_of(dst, uint32_t(dy + r - y1)) + uint16_t(dx);
        if (mode & 1) {
            const uint8_t t = vga_transparent;
            written += copy_transparent(d, s, n, t, same);
        } else if (same) {
            // Within one surface the copy goes two bytes at a time from the
            // left, as the picture it gives when the rectangles overlap
            // depends on it.
            uint32_t i = 0;
            for (; i + 1 < n; i += 2) {
                const uint8_t a = s[i], b = s[i + 1];
                d[i] = a;
                d[i + 1] = b;
            }
            if (i < n) d[i] = s[i];
        } else {
            memcpy(d, s, n);
        }
    }
    if (mode & 1) {
        // Each byte is read and tested; only those drawn reach the
        // destination.
        pc::charge(pc::Work::PixelStep, bytes);
        pc::charge(pc::Work::VideoByte, (on_screen(src) ? bytes : 0) + (on_screen(dst) ? written : 0));
    } else {
        charge_copy();
    }
}

void vga_fill_rect(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (uint16_t(x1) >= surface->width || uint16_t(x2) >= surface->width ||
        uint16_t(y1) >= surface->height || uint16_t(y2) >= surface->height) {
        sys_fatal_exit(GX_FILL_OUTSIDE_EXIT);
        return;
    }
    // Corners the wrong way round fill nothing rather than a wrapped count.
    if (x2 < x1 || y2 < y1) return;
    const uint32_t n = uint32_t(x2 - x1 + 1);
    for (int32_t r = y1; r <= y2; ++r) memset(surface->pixels + row_of(surface, uint32_t(r)) + x1, colour, n);
    pc::charge(bytes_of(surface), uint64_t(n) * uint32_t(y2 - y1 + 1));
}
