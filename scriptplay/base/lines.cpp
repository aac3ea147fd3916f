#include "scriptplay/base/lines.h"

#include "scriptplay/base/video.h"

#include "pc/core/clock.h"
#include "pc/core/memory.h"

int16_t vid_edge_tables[2][200];

namespace {

// The half-resolution callers pass y / 2 of any script coordinate: a row
// outside the tables is skipped rather than written past them.
void set_row(int32_t row, int32_t a, int32_t b) {
    if (row < 0 || row > 199) return;
    vid_edge_a[row] = int16_t(a);
    vid_edge_b[row] = int16_t(b);
}

} // namespace

void vid_line_edges(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int32_t dx = int32_t(x2) - x1, dy = int32_t(y2) - y1;
    int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int32_t x = x1, y = y1;
    if (adx > ady) {
        int32_t err = adx / 2;
        int32_t begin = x;
        bool written = false;
        for (int32_t i = 0; i <= adx; ++i) {
            written = false;
            err += ady;
            x += sx;
            if (err >= adx) {
                set_row(y, begin, x - sx);
                written = true;
                err -= adx;
                begin = x;
                y += sy;
            }
        }
        if (!written) set_row(y, begin, x - sx);
    } else {
        int32_t err = ady / 2;
        for (int32_t i = 0; i <= ady; ++i) {
            set_row(y, x, x);
            y += sy;
            err += adx;
            if (err >= ady && ady != 0) {
                err -= ady;
                x += sx;
            }
        }
    }
}

void vid_circle(Surface* surface, int16_t cx, int16_t cy, int16_t radius, int16_t colour) {
    int32_t X = radius, Y = 0, err = -int32_t(radius);
    auto plot = [&](int32_t x, int32_t y) { vid_put_pixel(int16_t(x), int16_t(y), colour, surface); };
    while (X >= Y) {
        plot(cx + X, cy + Y);
        plot(cx - X, cy + Y);
        plot(cx + X, cy - Y);
        plot(cx - X, cy - Y);
        plot(cx + Y, cy + X);
        plot(cx - Y, cy + X);
        plot(cx + Y, cy - X);
        plot(cx - Y, cy - X);
        Y += 1;
        err += 2 * Y + 1;
        if (err > 0) {
            X -= 1;
            err -= 2 * X + 1;
        }
    }
}

void vid_make_mask(Surface* surface) {
    // Only a memory surface made with a mask has room for one: the 16-colour
    // one after its four planes, the 4-colour one after its pixels (a bit
    // pair a pixel there); any other is left alone.
    const uint16_t mode = surface->mode & 0x7F;
    if (!(surface->mode & VID_MEMORY) || !(surface->planes & VID_MASK_PLANE)) return;
    uint8_t* p = pc::mem_at(surface->pixels);
    const uint32_t n = surface->plane_size;
    if (mode == 5 || mode == 7) {
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t m = 0;
            for (int k = 0; k < 4; ++k)
                if (((p[i] >> (2 * k)) & 3) == 0) m = uint8_t(m | (3 << (2 * k)));
            p[n + i] = m;
        }
        pc::charge(pc::Work::MemoryByte, 2 * uint64_t(n));
        return;
    }
    if (mode != 13) return;
    for (uint32_t i = 0; i < n; ++i)
        p[4 * n + i] = uint8_t(~(p[i] | p[n + i] | p[2 * n + i] | p[3 * n + i]));
    pc::charge(pc::Work::MemoryByte, 5 * uint64_t(n));
}
