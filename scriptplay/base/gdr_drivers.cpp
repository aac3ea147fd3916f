#include "scriptplay/base/gdr_drivers.h"

#include "scriptplay/base/fonts.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// How a surface keeps its pixels.
enum class Fmt : uint8_t { Chained, Banked, Unchained, Planar, Cga, Herc };

Fmt format_of(const Surface* s) {
    const uint16_t mode = s->mode & 0x7F;
    const bool screen = !(s->mode & VID_MEMORY);
    switch (mode) {
    case 24: return screen ? Fmt::Banked : Fmt::Chained;
    case 20: case 21: case 22: case 23: return Fmt::Unchained;
    case 5: return Fmt::Cga;
    case 7: return screen ? Fmt::Herc : Fmt::Cga;
    case 13: case 14: case 16: case 18: return Fmt::Planar;
    default: return Fmt::Chained;
    }
}

// The widest row a driver draws: wider surfaces are clipped to it, so that
// a row of any format fits the row buffers.
constexpr int32_t kMaxWidth = 8192;

struct View {
    Surface* s;
    Fmt fmt;
    bool screen;
    uint8_t* mem;      // a memory surface's pixels
    uint32_t lin;      // the screen's video address
    int32_t w, h;
    uint32_t plane;    // bytes of a plane of a memory surface
    bool mask;
    int planes;        // planes of pixel bytes (not counting the mask)
    uint32_t row_bytes;
};

View view_of(Surface* s) {
    View v{};
    v.s = s;
    v.fmt = format_of(s);
    v.screen = !(s->mode & VID_MEMORY);
    v.w = std::min<int32_t>(s->width, kMaxWidth);
    v.h = s->height;
    if (v.screen)
        v.lin = s->pixels.linear();
    else
        v.mem = pc::mem_at(s->pixels);
    switch (v.fmt) {
    case Fmt::Chained:
    case Fmt::Banked:
        v.planes = 1;
        v.row_bytes = uint32_t(s->width);
        break;
    case Fmt::Unchained:
        v.planes = 4;
        v.row_bytes = uint32_t(s->width) / 4;
        v.plane = v.screen ? 0 : uint32_t(s->plane_size);
        break;
    case Fmt::Planar:
        v.planes = 4;
        v.row_bytes = uint32_t(s->width) / 8;
        v.plane = v.screen ? 0 : uint32_t(s->plane_size);
        break;
    case Fmt::Cga:
        v.planes = 1;
        v.row_bytes = v.screen ? 80 : (uint32_t(s->width) + 3) / 4;
        v.plane = uint32_t(s->plane_size);
        break;
    case Fmt::Herc:
        v.planes = 1;
        v.row_bytes = 90;
        break;
    }
    // Only the 16-colour and 4-colour memory surfaces have room for a mask.
    v.mask = (s->planes & VID_MASK_PLANE) && !v.screen && (v.fmt == Fmt::Planar || v.fmt == Fmt::Cga);
    // No pixel past the bytes of its row: 8 pixels a byte in 16 colours, 4
    // in the others (a Hercules pixel is two dots); nor past the banks of
    // the CGA and Hercules screens.
    const int32_t per_byte = v.fmt == Fmt::Planar ? 8 : (v.fmt == Fmt::Chained || v.fmt == Fmt::Banked) ? 1 : 4;
    v.w = std::min<int32_t>(v.w, int32_t(v.row_bytes) * per_byte);
    if (v.screen && v.fmt == Fmt::Cga) v.h = std::min<int32_t>(v.h, 200);
    if (v.fmt == Fmt::Herc) v.h = std::min<int32_t>(v.h, 348);
    return v;
}

// --- Byte rows -----------------------------------------------------------

// A row's bytes in each plane and the mask plane: the destination's, and
// a blit's source.
using RowBytes = uint8_t[5][kMaxWidth];
RowBytes rows, src_rows;

// What the drawing of one call moved in memory surfaces, charged when the
// call ends (a charge a row would run the machine's events a row at a time).
uint32_t memory_bytes = 0;
struct ChargeMemory {
    ~ChargeMemory() {
        if (memory_bytes) pc::charge(pc::Work::MemoryByte, memory_bytes);
        memory_bytes = 0;
    }
};

uint32_t row_offset(const View& v, int32_t y) {
    if (v.screen && v.fmt == Fmt::Cga) return uint32_t(y & 1) * 0x2000 + uint32_t(y >> 1) * 80;
    if (v.fmt == Fmt::Herc) return uint32_t(y & 3) * 0x2000 + uint32_t(y >> 2) * 90;
    return uint32_t(y) * v.row_bytes;
}

uint16_t cur_bank = 0xFFFF;

void select_bank(uint16_t bank) {
    if (bank == cur_bank && pc::vga_state().vesa_bank == bank) return;
    pc::Regs r;
    r.ax = 0x4F05;
    r.bx = 0;
    r.dx = uint16_t(bank << vid_vesa_shift);
    pc::int86(0x10, r);
    cur_bank = bank;
}

// Bytes [b0, b0 + n) of a row, in each plane (and the mask plane).
void read_bytes(const View& v, int32_t y, uint32_t b0, uint32_t n, RowBytes& buf = rows) {
    const uint32_t off = row_offset(v, y) + b0;
    if (!v.screen) {
        for (int p = 0; p < v.planes; ++p) memcpy(buf[p], v.mem + uint32_t(p) * v.plane + off, n);
        if (v.mask) memcpy(buf[4], v.mem + uint32_t(v.planes) * v.plane + off, n);
        memory_bytes += n * uint32_t(v.planes);
        return;
    }
    switch (v.fmt) {
    case Fmt::Banked: {
        uint32_t done = 0;
        while (done < n) {
            uint32_t o = off + done;
            select_bank(uint16_t(o >> 16));
            uint32_t k = std::min(n - done, 0x10000 - (o & 0xFFFF));
            pc::video_read(buf[0] + done, 0xA0000 + (o & 0xFFFF), k);
            done += k;
        }
        return;
    }
    case Fmt::Unchained:
    case Fmt::Planar:
        for (int p = 0; p < 4; ++p) {
            pc::outb(0x3CE, 4);
            pc::outb(0x3CF, uint8_t(p));
            pc::video_read(buf[p], v.lin + off, n);
        }
        return;
    case Fmt::Cga:
    case Fmt::Herc:
        // The CGA's and the Hercules card's memory is plain memory on
        // those cards and on the VGA's CGA modes alike.
        memcpy(buf[0], pc::mem_at(v.lin + off), n);
        return;
    default: pc::video_read(buf[0], v.lin + off, n); return;
    }
}

void write_bytes(const View& v, int32_t y, uint32_t b0, uint32_t n) {
    const uint32_t off = row_offset(v, y) + b0;
    if (!v.screen) {
        if (v.mask && v.fmt == Fmt::Planar)
            for (uint32_t i = 0; i < n; ++i) rows[4][i] = uint8_t(~(rows[0][i] | rows[1][i] | rows[2][i] | rows[3][i]));
        if (v.mask && v.fmt == Fmt::Cga)
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t m = 0;
                for (int k = 0; k < 4; ++k)
                    if (((rows[0][i] >> (2 * k)) & 3) == 0) m = uint8_t(m | (3 << (2 * k)));
                rows[4][i] = m;
            }
        for (int p = 0; p < v.planes; ++p) memcpy(v.mem + uint32_t(p) * v.plane + off, rows[p], n);
        if (v.mask) memcpy(v.mem + uint32_t(v.planes) * v.plane + off, rows[4], n);
        memory_bytes += n * uint32_t(v.planes + (v.mask ? 1 : 0));
        return;
    }
    switch (v.fmt) {
    case Fmt::Banked: {
        uint32_t done = 0;
        while (done < n) {
            uint32_t o = off + done;
            select_bank(uint16_t(o >> 16));
            uint32_t k = std::min(n - done, 0x10000 - (o & 0xFFFF));
            pc::video_write(0xA0000 + (o & 0xFFFF), rows[0] + done, k);
            done += k;
        }
        return;
    }
    case Fmt::Unchained:
    case Fmt::Planar:
        for (int p = 0; p < 4; ++p) {
            pc::outb(0x3C4, 2);
            pc::outb(0x3C5, uint8_t(1 << p));
            pc::video_write(v.lin + off, rows[p], n);
        }
        pc::outb(0x3C4, 2);
        pc::outb(0x3C5, 0x0F);
        return;
    case Fmt::Cga:
    case Fmt::Herc: memcpy(pc::mem_at(v.lin + off), rows[0], n); return;
    default: pc::video_write(v.lin + off, rows[0], n); return;
    }
}

// The byte range of pixels [x, x + n) of a row.
void byte_span(const View& v, int32_t x, int32_t n, uint32_t* b0, uint32_t* count) {
    int32_t first = x, last = x + n - 1;
    switch (v.fmt) {
    case Fmt::Unchained: first >>= 2; last >>= 2; break;
    case Fmt::Planar: first >>= 3; last >>= 3; break;
    case Fmt::Cga: first >>= 2; last >>= 2; break;
    case Fmt::Herc: first = (2 * first) >> 3; last = (2 * last + 1) >> 3; break;
    default: break;
    }
    *b0 = uint32_t(first);
    *count = uint32_t(last - first + 1);
}

// The colour table of the CGA and Hercules driver: 16-colour drawing
// colours to the adapter's four; the Hercules dots of each of the four.
uint16_t cga_table[16] = {0, 1, 2, 3, 1, 2, 3, 3, 1, 1, 2, 3, 1, 2, 3, 3};
constexpr uint8_t kHercDots[4] = {0x0, 0x1, 0x2, 0x3};

uint8_t pixel_in(const View& v, int32_t x, uint32_t b0) {
    switch (v.fmt) {
    case Fmt::Chained:
    case Fmt::Banked: return rows[0][uint32_t(x) - b0];
    case Fmt::Unchained: return rows[x & 3][uint32_t(x >> 2) - b0];
    case Fmt::Planar: {
        uint32_t i = uint32_t(x >> 3) - b0;
        int bit = 7 - (x & 7);
        return uint8_t(((rows[0][i] >> bit) & 1) | (((rows[1][i] >> bit) & 1) << 1) |
                       (((rows[2][i] >> bit) & 1) << 2) | (((rows[3][i] >> bit) & 1) << 3));
    }
    case Fmt::Cga: return uint8_t((rows[0][uint32_t(x >> 2) - b0] >> (6 - 2 * (x & 3))) & 3);
    case Fmt::Herc: {
        int32_t d = 2 * x;
        uint32_t i = uint32_t(d >> 3) - b0;
        return uint8_t((rows[0][i] >> (6 - (d & 7))) & 3);
    }
    }
    return 0;
}

void pixel_out(const View& v, int32_t x, uint32_t b0, uint8_t c) {
    switch (v.fmt) {
    case Fmt::Chained:
    case Fmt::Banked: rows[0][uint32_t(x) - b0] = c; return;
    case Fmt::Unchained: rows[x & 3][uint32_t(x >> 2) - b0] = c; return;
    case Fmt::Planar: {
        uint32_t i = uint32_t(x >> 3) - b0;
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        for (int p = 0; p < 4; ++p)
            rows[p][i] = (c >> p) & 1 ? uint8_t(rows[p][i] | bit) : uint8_t(rows[p][i] & ~bit);
        return;
    }
    case Fmt::Cga: {
        uint32_t i = uint32_t(x >> 2) - b0;
        int sh = 6 - 2 * (x & 3);
        rows[0][i] = uint8_t((rows[0][i] & ~(3 << sh)) | ((c & 3) << sh));
        return;
    }
    case Fmt::Herc: {
        int32_t d = 2 * x;
        uint32_t i = uint32_t(d >> 3) - b0;
        int sh = 6 - (d & 7);
        rows[0][i] = uint8_t((rows[0][i] & ~(3 << sh)) | (kHercDots[c & 3] << sh));
        return;
    }
    }
}

bool has_bytes(const View& v) { return v.fmt == Fmt::Chained || v.fmt == Fmt::Banked; }

// The drawing colour as the surface keeps it.
uint8_t colour_of(const View& v, int16_t colour) {
    if (v.fmt == Fmt::Cga || v.fmt == Fmt::Herc) return uint8_t(cga_table[colour & 15] & 3);
    if (v.fmt == Fmt::Planar) return uint8_t(colour & 15);
    return uint8_t(colour);
}

// Pixels [x, x + n) of row y; every index inside the surface.
void get_row(const View& v, int32_t x, int32_t y, int32_t n, uint8_t* out, uint8_t* keep_from_mask) {
    uint32_t b0, nb;
    byte_span(v, x, n, &b0, &nb);
    read_bytes(v, y, b0, nb);
    if (has_bytes(v)) {
        memcpy(out, rows[0], size_t(n));
    } else {
        for (int32_t i = 0; i < n; ++i) out[i] = pixel_in(v, x + i, b0);
    }
    if (keep_from_mask) {
        for (int32_t i = 0; i < n; ++i) {
            int32_t px = x + i;
            uint8_t m;
            if (v.fmt == Fmt::Planar) m = (rows[4][uint32_t(px >> 3) - b0] >> (7 - (px & 7))) & 1;
            else m = (rows[4][uint32_t(px >> 2) - b0] >> (6 - 2 * (px & 3))) & 1;
            keep_from_mask[i] = !m;
        }
    }
}

// Writes the pixels whose keep is set (all without keep).
void put_row(const View& v, int32_t x, int32_t y, int32_t n, const uint8_t* px, const uint8_t* keep) {
    uint32_t b0, nb;
    byte_span(v, x, n, &b0, &nb);
    const bool whole = !keep && has_bytes(v);
    if (!whole) read_bytes(v, y, b0, nb);
    if (has_bytes(v)) {
        for (int32_t i = 0; i < n; ++i)
            if (!keep || keep[i]) rows[0][i] = px[i];
    } else {
        for (int32_t i = 0; i < n; ++i)
            if (!keep || keep[i]) pixel_out(v, x + i, b0, px[i]);
    }
    write_bytes(v, y, b0, nb);
}

// The chained bytes that are plain memory: a memory surface's, or the
// screen's while the adapter shows the chained window (a plain store there
// is the adapter's memory and costs no bus time); null otherwise.
uint8_t* direct_bytes(const View& v) {
    if (v.fmt != Fmt::Chained) return nullptr;
    if (!v.screen) return v.mem;
    if (!pc::vga_direct().chained || v.lin != 0xA0000 || uint32_t(v.w) * uint32_t(v.h) > 0x10000) return nullptr;
    return pc::mem_at(v.lin);
}

void set_reg(uint16_t port, uint8_t index, uint8_t value) {
    pc::outb(port, index);
    pc::outb(uint16_t(port + 1), value);
}

// The rows [y, y + count) of a byte range that covers whole rows lie one
// after another: one span of bytes.
bool whole_rows(const View& v, uint32_t b0, uint32_t nb) { return b0 == 0 && nb == v.row_bytes; }

// Planar 16 colours on the screen: the inner bytes of the rows a plane
// group at a time through the map mask (the planes of the colour's set
// bits take FFh, the others 00h), the two edge bytes through the graphics
// controller's set/reset with the bit mask over the latches.
void planar_screen_fill(const View& v, int32_t x, int32_t y, int32_t n, int32_t count, uint8_t c) {
    const int32_t last = x + n - 1;
    const uint32_t b0 = uint32_t(x >> 3), b1 = uint32_t(last >> 3);
    uint8_t lm = uint8_t(0xFF >> (x & 7)), rm = uint8_t(0xFF << (7 - (last & 7)));
    if (b0 == b1) lm = rm = uint8_t(lm & rm);
    const uint32_t rb = v.row_bytes, base = v.lin + uint32_t(y) * rb;
    bool set_reset = false;
    auto edge = [&](uint32_t b, uint8_t mask) {
        if (!set_reset) {
            set_reset = true;
            set_reg(0x3C4, 2, 0x0F);
            set_reg(0x3CE, 0, c);
            set_reg(0x3CE, 1, 0x0F);
        }
        set_reg(0x3CE, 8, mask);
        for (int32_t r = 0; r < count; ++r) {
            const uint32_t at = base + uint32_t(r) * rb + b;
            pc::vga_read(at);  // the latches hold the bits the mask keeps
            pc::vga_write(at, 0xFF);
        }
    };
    uint32_t m0 = b0, m1 = b1;
    if (lm != 0xFF) {
        edge(b0, lm);
        ++m0;
    }
    if (b1 != b0 && rm != 0xFF) {
        edge(b1, rm);
        --m1;
    }
    if (set_reset) {
        set_reg(0x3CE, 8, 0xFF);
        set_reg(0x3CE, 1, 0x00);
    }
    if (m1 + 1 <= m0) return;
    const uint32_t nb = m1 - m0 + 1;
    const uint8_t on = uint8_t(c & 0x0F), off = uint8_t(~c & 0x0F);
    for (uint8_t group : {on, off}) {
        if (!group) continue;
        const uint8_t value = group == on ? 0xFF : 0x00;
        set_reg(0x3C4, 2, group);
        if (whole_rows(v, m0, nb)) {
            pc::video_fill(base, value, nb * uint32_t(count));
        } else {
            for (int32_t r = 0; r < count; ++r) pc::video_fill(base + uint32_t(r) * rb + m0, value, nb);
        }
    }
    set_reg(0x3C4, 2, 0x0F);
}

// Planar 16 colours in memory: the planes one after another, then the mask.
void planar_memory_fill(const View& v, int32_t x, int32_t y, int32_t n, int32_t count, uint8_t c) {
    const int32_t last = x + n - 1;
    const uint32_t b0 = uint32_t(x >> 3), b1 = uint32_t(last >> 3), rb = v.row_bytes;
    uint8_t lm = uint8_t(0xFF >> (x & 7)), rm = uint8_t(0xFF << (7 - (last & 7)));
    if (b0 == b1) lm = rm = uint8_t(lm & rm);
    for (int p = 0; p < 4 + (v.mask ? 1 : 0); ++p) {
        const uint8_t value = p == 4 ? (c == 0 ? 0xFF : 0x00) : ((c >> p) & 1 ? 0xFF : 0x00);
        uint8_t* plane = v.mem + uint32_t(p) * v.plane + uint32_t(y) * rb;
        for (int32_t r = 0; r < count; ++r) {
            uint8_t* row = plane + uint32_t(r) * rb;
            row[b0] = uint8_t((row[b0] & ~lm) | (value & lm));
            if (b1 != b0) {
                row[b1] = uint8_t((row[b1] & ~rm) | (value & rm));
                if (b1 > b0 + 1) memset(row + b0 + 1, value, b1 - b0 - 1);
            }
        }
    }
    memory_bytes += (b1 - b0 + 1) * uint32_t(count) * uint32_t(4 + (v.mask ? 1 : 0));
}

// Unchained 256 colours on the screen: the edge bytes through the map
// mask of the planes their pixels are in, the inner ones all four at once.
void unchained_screen_fill(const View& v, int32_t x, int32_t y, int32_t n, int32_t count, uint8_t c) {
    const int32_t last = x + n - 1;
    uint32_t b0 = uint32_t(x >> 2), b1 = uint32_t(last >> 2);
    uint8_t lm = uint8_t((0x0F << (x & 3)) & 0x0F), rm = uint8_t(0x0F >> (3 - (last & 3)));
    if (b0 == b1) lm = rm = uint8_t(lm & rm);
    const uint32_t rb = v.row_bytes, base = v.lin + uint32_t(y) * rb;
    auto edge = [&](uint32_t b, uint8_t mask) {
        set_reg(0x3C4, 2, mask);
        for (int32_t r = 0; r < count; ++r) pc::video_fill(base + uint32_t(r) * rb + b, c, 1);
    };
    uint32_t m0 = b0, m1 = b1;
    if (lm != 0x0F) {
        edge(b0, lm);
        ++m0;
    }
    if (b1 != b0 && rm != 0x0F) {
        edge(b1, rm);
        --m1;
    }
    set_reg(0x3C4, 2, 0x0F);
    if (m1 + 1 <= m0) return;
    const uint32_t nb = m1 - m0 + 1;
    if (whole_rows(v, m0, nb)) {
        pc::video_fill(base, c, nb * uint32_t(count));
    } else {
        for (int32_t r = 0; r < count; ++r) pc::video_fill(base + uint32_t(r) * rb + m0, c, nb);
    }
}

// Unchained 256 colours in memory: plane p holds the pixels x = p (mod 4).
void unchained_memory_fill(const View& v, int32_t x, int32_t y, int32_t n, int32_t count, uint8_t c) {
    const int32_t last = x + n - 1;
    const uint32_t rb = v.row_bytes;
    for (int32_t p = 0; p < 4; ++p) {
        const int32_t first_x = x + ((p - x) & 3), last_x = last - ((last - p) & 3);
        if (first_x > last_x) continue;
        const uint32_t c0 = uint32_t(first_x >> 2), nb = uint32_t(last_x >> 2) - c0 + 1;
        uint8_t* plane = v.mem + uint32_t(p) * v.plane + uint32_t(y) * rb + c0;
        for (int32_t r = 0; r < count; ++r) memset(plane + uint32_t(r) * rb, c, nb);
        memory_bytes += nb * uint32_t(count);
    }
}

// Pixels [x, x + n) of rows [y, y + count) in one colour; all inside the
// surface.
void fill_rows(const View& v, int32_t x, int32_t y, int32_t n, int32_t count, uint8_t c) {
    if (uint8_t* direct = direct_bytes(v)) {
        const uint32_t rb = v.row_bytes;
        uint8_t* at = direct + uint32_t(y) * rb + uint32_t(x);
        if (x == 0 && uint32_t(n) == rb) {
            memset(at, c, size_t(n) * size_t(count));
        } else {
            for (int32_t r = 0; r < count; ++r) memset(at + uint32_t(r) * rb, c, size_t(n));
        }
        if (!v.screen) memory_bytes += uint32_t(n) * uint32_t(count);
        return;
    }
    switch (v.fmt) {
    case Fmt::Planar:
        if (v.screen) planar_screen_fill(v, x, y, n, count, c);
        else planar_memory_fill(v, x, y, n, count, c);
        return;
    case Fmt::Unchained:
        if (v.screen) unchained_screen_fill(v, x, y, n, count, c);
        else unchained_memory_fill(v, x, y, n, count, c);
        return;
    default: break;
    }
    static uint8_t line[kMaxWidth];
    memset(line, c, size_t(n));
    for (int32_t r = 0; r < count; ++r) {
        if (v.fmt == Fmt::Chained) {
            pc::video_fill(v.lin + uint32_t(y + r) * v.row_bytes + uint32_t(x), c, uint32_t(n));
        } else {
            put_row(v, x, y + r, n, line, nullptr);
        }
    }
}

void fill_row(const View& v, int32_t x, int32_t y, int32_t n, uint8_t c) { fill_rows(v, x, y, n, 1, c); }

// A span of a row clipped to the surface; false when nothing is left.
bool clip_span(const View& v, int32_t y, int32_t* x, int32_t* n) {
    if (y < 0 || y >= v.h) return false;
    int32_t a = *x, b = *x + *n;
    if (a < 0) a = 0;
    if (b > v.w) b = v.w;
    if (b <= a) return false;
    *x = a;
    *n = b - a;
    return true;
}

// --- Entries ---------------------------------------------------------------

void fill(Surface* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    ChargeMemory charge;
    View v = view_of(s);
    int32_t a = std::max<int32_t>(std::min(x1, x2), 0), b = std::min<int32_t>(std::max(x1, x2), v.w - 1);
    int32_t top = std::max<int32_t>(std::min(y1, y2), 0), bottom = std::min<int32_t>(std::max(y1, y2), v.h - 1);
    if (b < a || bottom < top) return;
    fill_rows(v, a, top, b - a + 1, bottom - top + 1, colour_of(v, colour));
}

// Sixteen pixels in one register (the compiler's vector extension).
using Pixels16 = uint8_t __attribute__((vector_size(16)));

// The bytes of in that are not 0 onto out, sixteen at a time: a lane of the
// mask is FFh where the source byte is not 0. in and out do not overlap.
void copy_non_zero(uint8_t* out, const uint8_t* in, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Pixels16 v, o;
        memcpy(&v, in + i, 16);
        memcpy(&o, out + i, 16);
        const Pixels16 take = Pixels16(v != 0);
        const Pixels16 r = (v & take) | (o & ~take);
        memcpy(out + i, &r, 16);
    }
    for (; i < n; ++i)
        if (in[i]) out[i] = in[i];
}

// A source and destination with the same pixels (a surface onto itself).
bool same_pixels(const View& s, const View& d) {
    return s.screen == d.screen && (s.screen ? s.lin == d.lin : s.mem == d.mem);
}

// Planar onto planar with the same bit position in the byte: bytes a plane
// at a time, the edge bits kept; a transparent copy leaves the bits of
// colour 0 (the source's mask plane when it has one) as they were.
void planar_blit_row(const View& s, const View& d, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t n,
                     bool transparent) {
    const int32_t last = tx + n - 1;
    const uint32_t sb0 = uint32_t(sx >> 3), db0 = uint32_t(tx >> 3), nb = uint32_t(last >> 3) - db0 + 1;
    uint8_t lm = uint8_t(0xFF >> (tx & 7)), rm = uint8_t(0xFF << (7 - (last & 7)));
    if (nb == 1) lm = rm = uint8_t(lm & rm);
    read_bytes(s, sy, sb0, nb, src_rows);
    const bool whole = !transparent && lm == 0xFF && rm == 0xFF;
    if (!whole) read_bytes(d, ty, db0, nb);
    for (uint32_t i = 0; i < nb; ++i) {
        uint8_t take = i == 0 ? lm : (i == nb - 1 ? rm : 0xFF);
        if (transparent) {
            const uint8_t zero = s.mask ? src_rows[4][i]
                                        : uint8_t(~(src_rows[0][i] | src_rows[1][i] | src_rows[2][i] | src_rows[3][i]));
            take = uint8_t(take & ~zero);
        }
        for (int p = 0; p < 4; ++p) rows[p][i] = uint8_t((rows[p][i] & ~take) | (src_rows[p][i] & take));
    }
    write_bytes(d, ty, db0, nb);
}

void blit(Surface* src, Surface* dst, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx,
          int16_t dy, int16_t blit_mode) {
    ChargeMemory charge;
    View s = view_of(src), d = view_of(dst);
    static uint8_t px[kMaxWidth], keep[kMaxWidth];
    const int32_t a = std::min(x1, x2), b = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    // Columns and rows outside either surface are left out.
    // One axis: the source's start, the target's start and the length, cut
    // to both surfaces.
    const auto clip_axis = [](int32_t& from, int32_t& to, int32_t& len, int32_t from_size, int32_t to_size) {
        if (from < 0) {
            to -= from;
            len += from;
            from = 0;
        }
        len = std::min(len, from_size - from);
        if (to < 0) {
            from -= to;
            len += to;
            to = 0;
        }
        len = std::min(len, to_size - to);
    };
    int32_t sx = a, tx = dx, n = b - a + 1;
    clip_axis(sx, tx, n, s.w, d.w);
    int32_t sy = top, ty = dy, count = bottom - top + 1;
    clip_axis(sy, ty, count, s.h, d.h);
    if (n <= 0 || count <= 0) return;
    const bool transparent = blit_mode != 0;
    // A copy onto itself further down runs from the last row up, so that
    // no row is read after it was written.
    const bool upward = same_pixels(s, d) && ty > sy;
    uint8_t* from = direct_bytes(s);
    uint8_t* to = direct_bytes(d);
    if (from && to && !transparent && sx == 0 && tx == 0 && uint32_t(n) == s.row_bytes &&
        uint32_t(n) == d.row_bytes) {
        // Whole rows: one block.
        memmove(to + uint32_t(ty) * d.row_bytes, from + uint32_t(sy) * s.row_bytes, size_t(n) * size_t(count));
        memory_bytes += uint32_t(n) * uint32_t(count) * uint32_t((s.screen ? 0 : 1) + (d.screen ? 0 : 1));
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        const int32_t r = upward ? count - 1 - k : k;
        const int32_t y = sy + r, yy = ty + r;
        if (from && to) {
            const uint8_t* in = from + uint32_t(y) * s.row_bytes + uint32_t(sx);
            uint8_t* out = to + uint32_t(yy) * d.row_bytes + uint32_t(tx);
            if (!transparent) {
                memmove(out, in, size_t(n));
            } else if (same_pixels(s, d)) {
                // The row as it was before any of it is written.
                memcpy(px, in, size_t(n));
                copy_non_zero(out, px, n);
            } else {
                copy_non_zero(out, in, n);
            }
            if (!s.screen) memory_bytes += uint32_t(n);
            if (!d.screen) memory_bytes += uint32_t(n);
            continue;
        }
        if (s.fmt == Fmt::Planar && d.fmt == Fmt::Planar && (sx & 7) == (tx & 7)) {
            planar_blit_row(s, d, sx, y, tx, yy, n, transparent);
            continue;
        }
        const bool from_mask = transparent && s.mask;
        get_row(s, sx, y, n, px, from_mask ? keep : nullptr);
        if (transparent && !from_mask)
            for (int32_t i = 0; i < n; ++i) keep[i] = px[i] != 0;
        put_row(d, tx, yy, n, px, transparent ? keep : nullptr);
    }
}

void glyph(int16_t character, int16_t x, int16_t y, FontInfo* font, int16_t blit_mode, int16_t fg,
           int16_t bg, Surface* surface) {
    ChargeMemory charge;
    View v = view_of(surface);
    const uint16_t c = uint16_t(character);
    // A .let character outside its range draws nothing.
    if (font->last != 0 && (c < font->first || c > font->last)) return;
    const uint32_t index = font->last != 0 ? uint32_t(c - font->first) : 0;
    const uint32_t start = font->glyphs.linear() + index * font->glyph_bytes;
    const uint32_t row_bytes = (uint32_t(uint8_t(font->width - 1)) / 8) + 1;
    const uint32_t end = fnt_data_end(font);
    static uint8_t px[kMaxWidth], keep[kMaxWidth];
    const uint8_t f = colour_of(v, fg), g = colour_of(v, bg);
    for (uint32_t r = 0; r < font->height; ++r) {
        const uint32_t row_at = start + r * row_bytes;
        // Glyph reads stay inside the loaded file.
        if (end != 0 && row_at + row_bytes > end) return;
        int32_t ty = y + int32_t(r);
        int32_t x0 = x, n = font->width;
        if (!clip_span(v, ty, &x0, &n)) continue;
        for (int32_t i = 0; i < n; ++i) {
            int32_t col = x0 + i - x;
            bool on = (pc::peekb(row_at + uint32_t(col >> 3)) >> (7 - (col & 7))) & 1;
            px[i] = on ? f : g;
            keep[i] = on || blit_mode == 0;
        }
        put_row(v, x0, ty, n, px, keep);
    }
}

void packed(const uint8_t* data, int16_t width, int16_t height, int16_t x, int16_t y, int16_t blit_mode,
            Surface* surface, int16_t dominant) {
    ChargeMemory charge;
    View v = view_of(surface);
    if (width <= 0 || height <= 0) return;
    // Opaque: the rectangle takes the dominant colour first and its runs
    // are skipped.
    const bool pre = blit_mode == 0 && dominant != 0;
    if (pre) fill(surface, x, y, int16_t(x + width - 1), int16_t(y + height - 1), dominant);
    int32_t available = pc::in_image(data) ? ram_bytes_after(data) : -1;
    const uint32_t total = uint32_t(width) * uint32_t(height);
    uint32_t placed = 0, i = 0;
    int32_t col = 0, row = 0;
    while (placed < total) {
        if (available >= 0 && i >= uint32_t(available)) return;
        uint8_t b = data[i++];
        uint32_t len;
        if (b & 0x08) {
            len = uint32_t(b & 7) + 1;
        } else {
            if (available >= 0 && i >= uint32_t(available)) return;
            len = (uint32_t(b & 7) << 8) + data[i++] + 1;
        }
        const uint8_t colour = b >> 4;
        const bool draw = !(blit_mode != 0 && colour == 0) && !(pre && colour == dominant);
        while (len > 0 && placed < total) {
            uint32_t seg = std::min<uint32_t>(len, uint32_t(width - col));
            if (draw) {
                int32_t sx = x + col, n = int32_t(seg);
                if (clip_span(v, y + row, &sx, &n)) fill_row(v, sx, y + row, n, colour_of(v, colour));
            }
            len -= seg;
            placed += seg;
            col += int32_t(seg);
            if (col == width) {
                col = 0;
                ++row;
            }
        }
    }
}

void pixel(int16_t x, int16_t y, int16_t colour, Surface* surface) {
    ChargeMemory charge;
    View v = view_of(surface);
    int32_t px = x, n = 1;
    if (!clip_span(v, y, &px, &n)) return;
    fill_row(v, px, y, 1, colour_of(v, colour));
}

// The developer map view's cell cursor: the outline XORed with colour 15
// (3 in four colours), so that drawing it again takes it away.
void rect_op(Surface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    ChargeMemory charge;
    View v = view_of(surface);
    const uint8_t k = (v.fmt == Fmt::Cga || v.fmt == Fmt::Herc) ? 3 : 15;
    static uint8_t px[kMaxWidth];
    auto xor_span = [&](int32_t y, int32_t a, int32_t b) {
        int32_t x = a, n = b - a + 1;
        if (!clip_span(v, y, &x, &n)) return;
        get_row(v, x, y, n, px, nullptr);
        for (int32_t i = 0; i < n; ++i) px[i] = uint8_t(px[i] ^ k);
        put_row(v, x, y, n, px, nullptr);
    };
    xor_span(y1, x1, x2);
    if (y2 != y1) xor_span(y2, x1, x2);
    for (int32_t y = y1 + 1; y < y2; ++y) {
        xor_span(y, x1, x1);
        if (x2 != x1) xor_span(y, x2, x2);
    }
}

void line(Surface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    ChargeMemory charge;
    View v = view_of(surface);
    const uint8_t c = colour_of(v, colour);
    int32_t dx = std::abs(int32_t(x2) - x1), dy = -std::abs(int32_t(y2) - y1);
    int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t err = dx + dy, x = x1, y = y1;
    for (;;) {
        int32_t px = x, n = 1;
        if (clip_span(v, y, &px, &n)) fill_row(v, px, y, 1, c);
        if (x == x2 && y == y2) break;
        int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void nothing() {}
void no_palette(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}
void no_table(const uint16_t*) {}

// CGA: index 0 is the background (colour select bits 0-3), index 1 the
// palette (bit 0: palette 1) and intensity (bit 1); on Hercules nothing
// needs setting.
void cga_palette(int16_t index, int16_t, int16_t, int16_t, int16_t value, int16_t mode) {
    if (mode == 7) return;
    static uint8_t colour_select = 0x30;
    if (index == 0) colour_select = uint8_t((colour_select & 0xF0) | (value & 0x0F));
    if (index == 1)
        colour_select = uint8_t((colour_select & 0x0F) | ((value & 1) ? 0x20 : 0) | ((value & 2) ? 0x10 : 0));
    if (index <= 1) pc::outb(0x3D9, colour_select);
}

void cga_colour_table(const uint16_t* table) {
    for (int i = 0; i < 16; ++i) cga_table[i] = uint16_t(table[i] & 3);
}

// Hercules graphics on page 1 (B800:0000): the 6845 and the mode port as
// the card's graphics mode wants them; back to text mode 7.
void herc_enter() {
    static constexpr uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
    pc::outb(0x3BF, 0x03);
    pc::outb(0x3B8, 0x82);
    for (uint8_t i = 0; i < 12; ++i) {
        pc::outb(0x3B4, i);
        pc::outb(0x3B5, crtc[i]);
    }
    memset(pc::mem_at(0xB8000), 0, 0x8000);
    pc::outb(0x3B8, 0x8A);
}

void herc_leave() {
    // The card's BIOS knows nothing of graphics: the 6845 and the mode
    // port go back to text here, then the BIOS sets mode 7 as usual.
    static constexpr uint8_t crtc[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
    pc::outb(0x3B8, 0x20);
    for (uint8_t i = 0; i < 12; ++i) {
        pc::outb(0x3B4, i);
        pc::outb(0x3B5, crtc[i]);
    }
    pc::outb(0x3BF, 0x00);
    pc::outb(0x3B8, 0x28);
    pc::Regs r;
    r.ax = 0x0007;
    pc::int86(0x10, r);
}

constexpr GdrEntries kDrawing = {nothing, nothing, fill, blit, glyph, packed, pixel, rect_op,
                                 no_palette, line, nothing, nothing, nothing, no_table, nothing};
constexpr GdrEntries kCga = {herc_leave, herc_enter, fill, blit, glyph, packed, pixel, rect_op,
                             cga_palette, line, nothing, nothing, nothing, cga_colour_table, nothing};

constexpr GdrNative kDrivers[] = {
    {"LVGA", kDrawing}, {"LEGA", kDrawing}, {"LCGA", kCga}, {"L360", kDrawing}, {"LVESA", kDrawing},
};

} // namespace

const GdrNative* gdr_native(const char* name) {
    for (const GdrNative& d : kDrivers)
        if (strcmp(d.name, name) == 0) return &d;
    return nullptr;
}
