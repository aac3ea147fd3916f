/*
 * Provides the 256-colour driver as a table of slot functions over 320 by 200 pages of one byte a
 * pixel, and a recorder that logs each slot call before passing it to the same functions. A loaded
 * image only names its driver: vd_enter looks the name up, runs the driver's entry, then writes a
 * mark for each slot and a table of far pointers to the marks into the image. vd_resolve turns
 * such a pointer back into a function. The slots take their arguments from a DriverCall and the
 * pages, colours and text style from draw_state, so the entry has to run first.
 */
#include "v32sim/engine/vga_driver.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

char vd_record_log[VD_LOG_BYTES];
uint32_t vd_record_length = 0;
uint32_t vd_record_dropped = 0;

namespace {

constexpr int kW = 320, kH = 200;
constexpr uint32_t kPageBytes = uint32_t(kW) * kH;
constexpr uint16_t kScreenSeg = 0xA000;
constexpr uint32_t kBackAt = VD_MIN_IMAGE;  // 21 paragraphs into the image

// Null until vga_enter stores the table; s_load_palette reads its file through it and gives no
// palette without it.
const DriverServiceTable* services = nullptr;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint8_t* page(uint16_t seg) { return pc::mem_at(pc::FarPtr(seg, 0)); }
uint8_t* drawing() { return page(draw_state.drawing_page); }

bool on_page(int32_t x, int32_t y) { return x >= 0 && x < kW && y >= 0 && y < kH; }

// The work of a call is charged once, at its end, at the machine's speed:
// the bytes of the screen (A000h) cross the bus to the adapter, those of a
// page in memory stay in memory; a pixel that is tested on its own (a
// transparent byte, a bit of a glyph, a point of a line) is a step besides.
bool on_screen(const void* p) {
    if (!pc::in_image(p)) return false;  // a buffer of the program's own
    const uint32_t at = pc::far_of(p).linear();
    return at >= 0xA0000u && at < 0xB0000u;
}
void charge_bytes(const void* p, uint64_t n) {
    pc::charge(on_screen(p) ? pc::Work::VideoByte : pc::Work::MemoryByte, n);
}
// n bytes moved between two places: over the bus for each side on the
// screen, a memory move when neither is.
void charge_move(const void* from, const void* to, uint64_t n) {
    // 100 bytes from a memory page to the screen cost 100 video bytes, and from screen to screen
    // 200; the memory side of a mixed move adds nothing.
    const int video_sides = int(on_screen(from)) + int(on_screen(to));
    if (video_sides)
        pc::charge(pc::Work::VideoByte, n * uint64_t(video_sides));
    else
        pc::charge(pc::Work::MemoryByte, n);
}

// 1 when the pixel was on the page and stored.
int put(uint8_t* pg, int32_t x, int32_t y, uint8_t c) {
    if (!on_page(x, y)) return 0;
    pg[y * kW + x] = c;
    return 1;
}

// n pixels of a and b in turn, a first: 32 at a time, the rest in
// pieces of 16, 8, 4 and 2 and a last byte, which is as fast as a memset
// of a row and keeps the dithered span as fast as a plain one. Every
// piece starts at an even place, so the pattern keeps its phase.
void fill(uint8_t* d, int32_t n, uint8_t a, uint8_t b) {
    // With a = 1 and b = 2 the word is 0x0201 four times over, which lies in memory as 1, 2, 1, 2
    // and so on, low byte first.
    const uint64_t p = (uint64_t(a) | uint64_t(b) << 8) * 0x0001000100010001ull;
    const uint64_t q[2] = {p, p};
    int32_t i = 0;
    for (; i + 64 <= n; i += 64) {
        std::memcpy(d + i, q, 16);
        std::memcpy(d + i + 16, q, 16);
        std::memcpy(d + i + 32, q, 16);
        std::memcpy(d + i + 48, q, 16);
    }
    // Fewer than 64 bytes are left here, so each smaller piece is needed at most once: n = 77 is
    // 64, 8, 4 and a last byte at place 76, which is even and so takes a.
    if (i + 32 <= n) {
        std::memcpy(d + i, q, 16);
        std::memcpy(d + i + 16, q, 16);
        i += 32;
    }
    if (i + 16 <= n) std::memcpy(d + i, q, 16), i += 16;
    if (i + 8 <= n) std::memcpy(d + i, q, 8), i += 8;
    if (i + 4 <= n) std::memcpy(d + i, q, 4), i += 4;
    if (i + 2 <= n) std::memcpy(d + i, q, 2), i += 2;
    if (i < n) d[i] = a;
}

// A rectangle cut to the page; false when nothing is left.
struct Box {
    int32_t x, y, w, h;
};
bool cut(Box* b) {
    // The width must shrink before x is set to 0: x = -10, w = 50 becomes x = 0, w = 40. A box
    // wholly off the page ends with a width or height of 0 or less, and must not be used after the
    // false answer.
    if (b->x < 0) b->w += b->x, b->x = 0;
    if (b->y < 0) b->h += b->y, b->y = 0;
    if (b->x + b->w > kW) b->w = kW - b->x;
    if (b->y + b->h > kH) b->h = kH - b->y;
    return b->w > 0 && b->h > 0;
}

void copy_rect(uint16_t from, uint16_t to, const DriverCall& c) {
    // Both pages use the same coordinates, so one cut serves the source and the destination. When
    // the back page is the screen itself the two segments can be equal, and there is nothing to
    // do.
    Box b{c.n[0], c.n[1], c.n[2], c.n[3]};
    if (from == to || !cut(&b)) return;
    const uint8_t* s = page(from);
    uint8_t* d = page(to);
    for (int32_t r = 0; r < b.h; ++r) {
        uint32_t at = uint32_t(b.y + r) * kW + uint32_t(b.x);
        std::memmove(d + at, s + at, size_t(b.w));
    }
    charge_move(s, d, uint64_t(b.w) * uint32_t(b.h));
}

void dac_load(int32_t first, int32_t count, const uint8_t* rgb) {
    if (first < 0 || first > 255 || count <= 0) return;
    // Entries past 255 are dropped rather than wrapped: first = 250 with count = 10 loads six.
    if (count > 256 - first) count = 256 - first;
    // The index is written once; the DAC moves to the next entry by itself after every three data
    // writes. Its components are 6 bits wide, hence the mask.
    pc::outb(0x3C8, uint8_t(first));
    for (int32_t i = 0; i < count * 3; ++i) pc::outb(0x3C9, uint8_t(rgb[i] & 0x3F));
}

// The library's packed form (kind -2): a base colour, then skips, runs,
// literals and new rows along the bitmap's rows (bitmap.h). Skipped
// pixels are left alone, or drawn in colour 0 by the plain slot.
void draw_packed(const BitmapRecord* b, int32_t x, int32_t y, int32_t flags, bool transparent) {
    const uint32_t w = b->width, h = b->height, total = w * h;
    if (total == 0) return;
    const uint8_t* s = pc::mem_at(pc::FarPtr(b->seg, b->off));
    uint8_t* pg = drawing();
    const bool flip = flags & 1, mirror = flags & 2;
    // Every pixel placed is a step of its own; the stream's bytes are read
    // besides.
    uint64_t steps = 0, written = 0;
    const uint8_t* const stream = s;
    // q counts pixels along the stored rows, and flip and mirror are applied only here, so the
    // decoder below needn't know of them. With w = 8, q = 10 is row 1, column 2, or column 5 when
    // mirrored. Places past the last pixel are ignored, as a run may reach beyond the end.
    auto plot = [&](uint32_t q, uint8_t c) {
        if (q >= total) return;
        const uint32_t r = q / w, col = q % w;
        ++steps;
        written += put(pg, x + int32_t(mirror ? w - 1 - col : col), y + int32_t(flip ? h - 1 - r : r), c);
    };
    // Called on both ways out, the end code and a position past the last pixel. It relies on s
    // having moved over exactly the stream bytes used.
    auto charge = [&] {
        pc::charge(pc::Work::PixelStep, steps);
        pc::charge(pc::Work::MemoryByte, uint64_t(s - stream));
        charge_bytes(pg, written);
    };
    // The plain form clears the whole bitmap area first, as the stream only says where pixels are.
    // Pixels drawn again afterwards are charged a second time.
    if (!transparent)
        for (uint32_t q = 0; q < total; ++q) plot(q, 0);
    const uint8_t base = *s++;
    for (uint32_t pos = 0; pos < total;) {
        const uint8_t c = *s++;
        // A new row moves one row down and back columns to the left: with w = 20, pos = 15 and
        // back = 12, pos becomes 23, which is row 1, column 3. A following byte of 1 to 7 always
        // counts as the upper bits of back, and each zero byte after that moves one more row down.
        if (c < 0x40) {
            uint32_t back = c;
            if (*s >= 1 && *s <= 7) back |= uint32_t(*s++) << 6;
            pos += w - back;
            while (*s == 0) pos += w, ++s;
        } else if (c < 0x80) {
            // 0x40 would be a skip of nothing, so it serves as the end mark; 0x45 skips five
            // pixels.
            if (c == 0x40) return charge();
            pos += c - 0x40u;
        } else if (c < 0xC0) {
            // A run of one colour: with base 0x10 the bytes 0x83, 0x05 place three pixels of 0x15.
            // The sum with the base wraps at 8 bits.
            const uint32_t n = c - 0x80u;
            const uint8_t v = uint8_t(base + *s++);
            for (uint32_t k = 0; k < n; ++k) plot(pos + k, v);
            pos += n;
        } else {
            // Literals are 4-bit offsets from the base colour, high nibble first. Five of them
            // take (5 + 1) / 2 = 3 bytes, and the last low nibble is passed over.
            const uint32_t n = c - 0xC0u;
            for (uint32_t k = 0; k < n; ++k) {
                const uint8_t byte = s[k / 2];
                plot(pos + k, uint8_t(base + (k % 2 ? byte & 0x0F : byte >> 4)));
            }
            s += (n + 1) / 2;
            pos += n;
        }
    }
    charge();
}

void draw_bytes(const BitmapRecord* b, int32_t x, int32_t y, int32_t flags, bool transparent) {
    if (b && b->kind == -2) return draw_packed(b, x, y, flags, transparent);
    // Kinds 0 and -3 both hold one byte a pixel at seg:off and are drawn alike; a null record or
    // another kind draws nothing.
    if (!b || (b->kind != 0 && b->kind != -3)) return;
    const uint8_t* src = pc::mem_at(pc::FarPtr(b->seg, b->off));
    uint8_t* pg = drawing();
    const bool flip = flags & 1, mirror = flags & 2;
    uint64_t written = 0;
    for (int32_t r = 0; r < b->height; ++r) {
        // Bit 0 of flags turns the rows upside down and bit 1 mirrors the columns. Only the
        // reading order changes, so the bitmap covers the same rectangle either way.
        const uint8_t* row = src + uint32_t(flip ? b->height - 1 - r : r) * b->width;
        for (int32_t i = 0; i < b->width; ++i) {
            uint8_t v = row[mirror ? b->width - 1 - i : i];
            if (transparent && v == 0) continue;
            written += put(pg, x + i, y + r, v);
        }
    }
    // A plain bitmap is a copy; a transparent one tests each byte, and
    // only those drawn reach the page.
    if (transparent) {
        pc::charge(pc::Work::PixelStep, uint64_t(b->width) * b->height);
        charge_bytes(pg, written);
    } else {
        charge_move(src, pg, written);
    }
}

// ---- The slots ----

int32_t s_glyph(DriverCall& c) {
    const auto* bits = static_cast<const uint8_t*>(c.p[0]);
    if (!bits) return 0;
    // A glyph row is a single byte with the leftmost pixel in bit 7, so no more than eight columns
    // can come from it: 0x90 sets columns 0 and 3.
    const int32_t w = c.n[0] > 8 ? 8 : c.n[0];
    uint8_t* pg = drawing();
    // With bit 0 of text_style set, the clear bits leave the page as it was.
    const bool opaque = !(draw_state.text_style & 1);
    uint64_t written = 0;
    for (int32_t r = 0; r < c.n[1]; ++r)
        for (int32_t i = 0; i < w; ++i) {
            if (bits[r] & (0x80 >> i))
                written += put(pg, c.n[2] + i, c.n[3] + r, draw_state.text_colour);
            else if (opaque)
                written += put(pg, c.n[2] + i, c.n[3] + r, draw_state.text_background);
        }
    // Each bit is tested on its own.
    pc::charge(pc::Work::PixelStep, uint64_t(w > 0 ? w : 0) * uint32_t(c.n[1] > 0 ? c.n[1] : 0));
    charge_bytes(pg, written);
    return 0;
}

// Each point of a line is a step with its store.
void charge_line(const uint8_t* pg, uint64_t points, uint64_t written) {
    pc::charge(pc::Work::PixelStep, points);
    charge_bytes(pg, written);
}

int32_t s_line(DriverCall& c) {
    int32_t x0 = c.n[0], y0 = c.n[1], x1 = c.n[2], y1 = c.n[3];
    // dy is kept as minus the vertical distance, so one error term serves both axes in the general
    // loop; the fast path turns it back into ady.
    int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    uint8_t* pg = drawing();
    const uint8_t colour = draw_state.line_colour;
    // Both ends on the page: every point between is, and is stored
    // without a test.
    if (on_page(x0, y0) && on_page(x1, y1)) {
        uint8_t* p = pg + y0 * kW + x0;
        const int32_t step_x = sx, step_y = sy * kW;
        const int32_t ady = -dy;
        const uint64_t points = uint64_t(dx >= ady ? dx : ady) + 1;
        if (dy == 0) {
            for (int32_t k = 0; k <= dx; ++k, p += step_x) *p = colour;
        } else if (dx == 0) {
            for (int32_t k = 0; k <= ady; ++k, p += step_y) *p = colour;
        } else if (dx >= ady) {
            // The same points as the loop below, one a step of the long axis.
            int32_t e = (dx - 1) / 2;
            // From (0,0) to (4,2) e starts at 1 and the points are (0,0), (1,1), (2,1), (3,2),
            // (4,2). A start of dx / 2 would put the second point at (1,0), which is not where the
            // general loop puts it.
            for (int32_t k = 0; k <= dx; ++k, p += step_x) {
                *p = colour;
                if ((e -= ady) < 0) e += dx, p += step_y;
            }
        } else {
            // The same with the axes exchanged: (0,0) to (2,4) gives (0,0), (1,1), (1,2), (2,3),
            // (2,4).
            int32_t e = (ady - 1) / 2;
            for (int32_t k = 0; k <= ady; ++k, p += step_y) {
                *p = colour;
                if ((e -= dx) < 0) e += ady, p += step_x;
            }
        }
        charge_line(pg, points, points);
        return 0;
    }
    // The line is walked from its true ends and put drops the points off the page, so the visible
    // part has the same pixels as an uncut line. The dropped points are still charged as steps.
    uint64_t points = 0, written = 0;
    for (;;) {
        ++points;
        written += put(pg, x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error from before the step, which lets one turn move in x and in y
        // for a diagonal.
        int32_t e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
    charge_line(pg, points, written);
    return 0;
}

// Unlike s_bitmap, this stores colour 0 too and takes no flip or mirror flags.
int32_t s_bitmap_plain(DriverCall& c) {
    draw_bytes(static_cast<const BitmapRecord*>(c.p[0]), c.n[0], c.n[1], 0, false);
    return 0;
}

int32_t s_copy_to(DriverCall& c) {
    copy_rect(draw_state.second_page, draw_state.drawing_page, c);
    return 0;
}
int32_t s_copy_from(DriverCall& c) {
    copy_rect(draw_state.drawing_page, draw_state.second_page, c);
    return 0;
}

int32_t s_rect_size(DriverCall& c) {
    uint32_t w = c.n[0] > 0 ? uint32_t(c.n[0]) : 0, h = c.n[1] > 0 ? uint32_t(c.n[1]) : 0;
    // Four bytes of header and one a pixel, uncut by the page, just as s_save_rect writes them: 10
    // by 5 needs 54 bytes.
    return int32_t(4 + w * h);
}

int32_t s_save_rect(DriverCall& c) {
    auto* buf = static_cast<uint8_t*>(c.p[0]);
    // The header has two bytes for each side, so a larger or negative size is refused before
    // anything is written.
    if (!buf || c.n[2] < 0 || c.n[3] < 0 || c.n[2] > 0xFFFF || c.n[3] > 0xFFFF) return 0;
    const uint16_t w = uint16_t(c.n[2]), h = uint16_t(c.n[3]);
    buf[0] = uint8_t(w), buf[1] = uint8_t(w >> 8), buf[2] = uint8_t(h), buf[3] = uint8_t(h >> 8);
    const uint8_t* pg = drawing();
    uint8_t* out = buf + 4;
    // Pixels off the page are saved as 0 instead of being left out, so the buffer always holds w *
    // h bytes and s_restore_rect can read it without knowing about the cut.
    for (int32_t r = 0; r < h; ++r)
        for (int32_t i = 0; i < w; ++i) {
            int32_t x = c.n[0] + i, y = c.n[1] + r;
            *out++ = on_page(x, y) ? pg[y * kW + x] : 0;
        }
    charge_move(pg, buf, uint64_t(w) * h);
    return 0;
}

int32_t s_restore_rect(DriverCall& c) {
    const auto* buf = static_cast<const uint8_t*>(c.p[0]);
    if (!buf) return 0;
    // The size comes from the saved header; the caller gives only the position, which may differ
    // from the one saved.
    const uint16_t w = le16(buf), h = le16(buf + 2);
    const uint8_t* in = buf + 4;
    uint8_t* pg = drawing();
    uint64_t written = 0;
    // in moves on for pixels off the page as well, otherwise the rest of the rectangle would slide
    // out of place.
    for (int32_t r = 0; r < h; ++r)
        for (int32_t i = 0; i < w; ++i) written += put(pg, c.n[0] + i, c.n[1] + r, *in++);
    charge_move(buf, pg, written);
    return 0;
}

// Any other page number, or a back page that is the screen already, copies nothing.
int32_t s_set_page(DriverCall& c) {
    // The screen stays at A000h: showing the back page copies it there.
    if (c.n[0] == 1 && draw_state.back_page != kScreenSeg) {
        std::memcpy(page(kScreenSeg), page(draw_state.back_page), kPageBytes);
        charge_move(page(draw_state.back_page), page(kScreenSeg), kPageBytes);
    }
    return 0;
}

int32_t s_span(DriverCall& c) {
    auto* row = static_cast<uint8_t*>(c.p[0]);
    if (!row) return 0;
    int32_t x = c.n[0], n = c.n[1];
    const uint8_t a = uint8_t(c.n[2]), b = uint8_t(c.n[3]);
    // row points at column 0 of the row, not at the start of the span. x = -4 with n = 10 leaves
    // six pixels from column 0.
    if (x < 0) n += x, x = 0;
    if (x + n > kW) n = kW - x;
    if (n <= 0) return 0;
    fill(row + x, n, a, b);
    charge_bytes(row, uint64_t(n));
    return 0;
}

int32_t s_bitmap_bytes(DriverCall& c) {
    auto** set = static_cast<BitmapRecord**>(c.p[0]);
    if (auto* scratch = static_cast<uint16_t*>(c.p[1])) *scratch = 0;
    uint64_t total = 0;
    // The set is a list of record pointers ended by a null one. Bitmaps of 3 by 3 and 2 by 2 give
    // 9 + 4 = 13, which is made 14 below.
    for (; set && *set; ++set) total += uint64_t((*set)->width) * (*set)->height;
    // Even, so that the high-nibble pass ends on a whole byte; a set past
    // 32 bits answers all ones, which no block can hold.
    total += total & 1;
    return int32_t(uint32_t(total > 0xFFFFFFFEu ? 0xFFFFFFFFu : total));
}

int32_t s_bitmap_layout(DriverCall& c) {
    auto** set = static_cast<BitmapRecord**>(c.p[0]);
    auto* pixels = static_cast<uint8_t*>(c.p[1]);
    if (!set || !pixels) return 0;
    const uint32_t decoded = uint32_t(c.n[0]), bytes = uint32_t(c.n[1]);
    // n[0] bytes are already filled and n[1] is the full size; the rest is cleared so that
    // s_bitmap_merge finds empty high nibbles there.
    if (decoded < bytes) {
        std::memset(pixels + decoded, 0, bytes - decoded);
        pc::charge(pc::Work::MemoryByte, bytes - decoded);
    }
    uint32_t at = 0;
    const uint32_t base = pc::far_of(pixels).linear();
    for (; *set; ++set) {
        // Bitmaps lie end to end in set order, as s_bitmap_bytes adds them up: 3 by 3 at 0, the
        // next at 9. Each pointer is made afresh from the linear address, so a set larger than 64
        // KB does not wrap a 16-bit offset.
        pc::FarPtr f = pc::FarPtr::normalised(base + at);
        (*set)->seg = f.seg;
        (*set)->off = f.off;
        (*set)->kind = 0;
        at += uint32_t((*set)->width) * (*set)->height;
    }
    return 0;
}

int32_t s_bitmap_merge(DriverCall& c) {
    const auto* high = static_cast<const uint8_t*>(c.p[0]);
    auto* dest = static_cast<uint8_t*>(c.p[1]);
    if (!high || !dest) return 0;
    // One source byte holds the high nibbles of two pixels: 0x5A over 0x03, 0x07 gives 0x53, 0xA7.
    // dest therefore needs 2 * n[0] bytes, with the low nibbles already in place.
    for (int32_t i = 0; i < c.n[0]; ++i) {
        dest[2 * i] = uint8_t((dest[2 * i] & 0x0F) | (high[i] & 0xF0));
        dest[2 * i + 1] = uint8_t((dest[2 * i + 1] & 0x0F) | (high[i] << 4));
    }
    // Each byte of the destination is masked and merged on its own.
    if (c.n[0] > 0) {
        pc::charge(pc::Work::PixelStep, 2 * uint64_t(c.n[0]));
        pc::charge(pc::Work::MemoryByte, 3 * uint64_t(c.n[0]));
    }
    return 0;
}

// A byte of two 4-bit pixels as the two page bytes it makes, the left
// one first in memory: the 4-bit colours, or the nibbles made high.
constexpr auto make_pairs(bool high) {
    // For 0x5A the low table holds 0x0A05, stored as 05 0A, and the high table 0xA050, stored as
    // 50 A0. The order relies on low byte first in memory.
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const int left = b >> 4, right = b & 0x0F;
        t[size_t(b)] = high ? uint16_t((left << 4) | (right << 12)) : uint16_t(left | (right << 8));
    }
    return t;
}
constexpr std::array<uint16_t, 256> kLowTable = make_pairs(false), kHighTable = make_pairs(true);
const uint16_t* const kLowPairs = kLowTable.data();
const uint16_t* const kHighPairs = kHighTable.data();

// The rows' bytes are read, the page's written, read first too for the
// high nibbles.
void charge_rows(const uint8_t* pg, uint64_t read, uint64_t written, bool high) {
    pc::charge(pc::Work::MemoryByte, read);
    charge_bytes(pg, written * (high ? 2 : 1));
}

void put_rows(DriverCall& c, bool high) {
    const auto* buf = static_cast<const uint8_t*>(c.p[0]);
    if (!buf || c.n[2] <= 0) return;
    // A work page, when one is set, takes the place of the drawing page for these rows.
    uint8_t* pg = page(draw_state.work_page ? draw_state.work_page : draw_state.drawing_page);
    const int32_t per_row = c.n[2] / 2;
    uint64_t written = 0;
    // Whole rows of an even width on the page: four bytes (eight pixels) at
    // a time through the tables, no test a pixel.
    if (c.n[0] >= 0 && c.n[0] + c.n[2] <= kW && c.n[2] % 2 == 0) {
        for (int32_t r = 0; r < c.n[3]; ++r) {
            const int32_t y = c.n[1] + r;
            if (y < 0 || y >= kH) continue;
            written += uint32_t(c.n[2]);
            const uint8_t* in = buf + r * per_row;
            uint8_t* p = pg + y * kW + c.n[0];
            int32_t i = 0;
            const uint16_t* t = high ? kHighPairs : kLowPairs;
            // In the high pass the low nibbles already on the page must survive; the low pass
            // replaces whole bytes and needs no read.
            const uint64_t keep = high ? 0x0F0F0F0F0F0F0F0Full : 0;
            for (; i + 4 <= per_row; i += 4, p += 8) {
                const uint64_t v = uint64_t(t[in[i]]) | uint64_t(t[in[i + 1]]) << 16 |
                                   uint64_t(t[in[i + 2]]) << 32 | uint64_t(t[in[i + 3]]) << 48;
                uint64_t old = 0;
                if (keep) std::memcpy(&old, p, 8);
                const uint64_t out = (old & keep) | v;
                std::memcpy(p, &out, 8);
            }
            // Takes the up to three bytes left over: a width of 14 has 7 bytes a row, four through
            // the tables and three here.
            for (; i < per_row; ++i, p += 2) {
                if (high) {
                    p[0] = uint8_t((p[0] & 0x0F) | (in[i] & 0xF0));
                    p[1] = uint8_t((p[1] & 0x0F) | (in[i] << 4));
                } else {
                    p[0] = uint8_t(in[i] >> 4);
                    p[1] = uint8_t(in[i] & 0x0F);
                }
            }
        }
        charge_rows(pg, written / 2, written, high);
        return;
    }
    // i runs from the true left edge even when that is off the page, so its parity keeps picking
    // the right nibble for the pixels that remain.
    for (int32_t r = 0; r < c.n[3]; ++r)
        for (int32_t i = 0; i < c.n[2]; ++i) {
            const uint8_t byte = buf[r * per_row + i / 2];
            const uint8_t v = (i & 1) ? byte & 0x0F : byte >> 4;
            const int32_t x = c.n[0] + i, y = c.n[1] + r;
            if (!on_page(x, y)) continue;
            uint8_t& p = pg[y * kW + x];
            p = high ? uint8_t((p & 0x0F) | (v << 4)) : v;
            ++written;
        }
    // Pixel by pixel, each placed on its own.
    pc::charge(pc::Work::PixelStep, uint64_t(c.n[2]) * uint32_t(c.n[3] > 0 ? c.n[3] : 0));
    charge_rows(pg, uint64_t(per_row) * uint32_t(c.n[3] > 0 ? c.n[3] : 0), written, high);
}
// Stores whole bytes with the high nibble 0, so for an 8-bit picture it has to come before
// s_rows_high, whose result it would erase.
int32_t s_rows4(DriverCall& c) {
    put_rows(c, false);
    return 0;
}
int32_t s_rows_high(DriverCall& c) {
    put_rows(c, true);
    return 0;
}

int32_t s_load_palette(DriverCall& c) {
    // Cleared first, so that every early return below leaves the caller with no palette.
    c.out = nullptr;
    FileHandle f = c.p[0];
    if (!services || !f) return 0;
    uint8_t count[2];
    if (services->vol_fread(count, 1, 2, f) != 2) return 0;
    const uint16_t n = le16(count);
    if (n == 0 || n > 256) return 0;
    uint16_t seg = 0, largest = 0;
    // 48 paragraphs are 768 bytes, three for each of 256 colours. A file with fewer colours leaves
    // the others 0. The block stays allocated once it is handed out in c.out.
    if (pc::dos::allocate(48, &seg, &largest) != 0) return 0;
    uint8_t* pal = page(seg);
    std::memset(pal, 0, 768);
    // A short read gives the block back, or it would be lost, since no pointer to it leaves this
    // function.
    if (services->vol_fread(pal, 3, n, f) != n) {
        pc::dos::release(seg);
        return 0;
    }
    c.out = pal;
    return 0;
}

int32_t s_set_palette(DriverCall& c) {
    if (c.p[0]) dac_load(0, 256, static_cast<const uint8_t*>(c.p[0]));
    return 0;
}

int32_t s_get_pixel(DriverCall& c) {
    // A point off the page reads as 0, which can't be told from a pixel of colour 0.
    if (!on_page(c.n[0], c.n[1])) return 0;
    return drawing()[c.n[1] * kW + c.n[0]];
}

int32_t s_plot(DriverCall& c) {
    put(drawing(), c.n[0], c.n[1], uint8_t(c.n[2]));
    return 0;
}

int32_t s_flash(DriverCall& c) {
    // The border: the attribute controller's overscan register, the
    // palette left on.
    pc::inb(0x3DA);
    // Reading 0x3DA makes the next write to 0x3C0 an index, and the one after it the data. 0x31 is
    // register 0x11 with bit 5 set, which keeps the picture showing.
    pc::outb(0x3C0, 0x31);
    pc::outb(0x3C0, uint8_t(c.n[0]));
    return 0;
}

int32_t s_fill_spans(DriverCall& c) {
    const auto* t = static_cast<const uint8_t*>(c.p[0]);
    if (!t) return 0;
    // The table is the first row, the number of rows, then a left and a right column for each row,
    // all signed 16-bit words.
    const int32_t first = int16_t(le16(t)), rows = int16_t(le16(t + 2));
    uint8_t* pg = drawing();
    uint64_t filled = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = first + r;
        // Both columns belong to the span: 310 to 400 is cut to 319 and fills ten pixels. A left
        // column greater than the right one marks an empty row.
        int32_t l = int16_t(le16(t + 4 + 4 * r)), h = int16_t(le16(t + 6 + 4 * r));
        if (y < 0 || y >= kH) continue;
        if (l < 0) l = 0;
        if (h >= kW) h = kW - 1;
        if (l <= h) {
            fill(pg + y * kW + l, h - l + 1, draw_state.fill_colour, draw_state.fill_colour);
            filled += uint32_t(h - l + 1);
        }
    }
    charge_bytes(pg, filled);
    return 0;
}

int32_t s_page_segment(DriverCall& c) { return c.n[0]; }

int32_t s_bitmap(DriverCall& c) {
    draw_bytes(static_cast<const BitmapRecord*>(c.p[0]), c.n[0], c.n[1], c.n[2], true);
    return 0;
}

int32_t s_dac(DriverCall& c) {
    if (c.p[0]) dac_load(c.n[0], c.n[1], static_cast<const uint8_t*>(c.p[0]));
    return 0;
}

int32_t s_scaled_row(DriverCall& c) {
    const auto* src = static_cast<const uint8_t*>(c.p[0]);
    auto* dst = static_cast<uint8_t*>(c.p[1]);
    const auto* cols = static_cast<const uint16_t*>(c.p[2]);
    if (!src || !dst || !cols) return 0;
    uint64_t written = 0;
    for (int32_t i = 0; i < c.n[1]; ++i) {
        // cols maps each target pixel to a source column, read from entry n[0] on; entries 0, 0,
        // 1, 1 double the width. Colour 0 leaves the target as it is. Nothing is cut here, so the
        // caller must keep n[1] within the row.
        uint8_t v = src[cols[c.n[0] + i]];
        if (v) dst[i] = v, ++written;
    }
    // Each pixel is looked up and tested; those drawn reach the row.
    if (c.n[1] > 0) pc::charge(pc::Work::PixelStep, uint64_t(c.n[1]));
    charge_bytes(dst, written);
    return 0;
}

void vga_enter(DrawState* state, const DriverServiceTable* table);

constexpr BuiltinVideoDriver make_vga() {
    // Slots not named below stay null; forward answers 0 for them and vd_resolve gives
    // gr_null_entry.
    BuiltinVideoDriver d{"vga256", {}, vga_enter};
    d.slots[1] = s_glyph;
    d.slots[2] = s_line;
    d.slots[3] = s_bitmap_plain;
    d.slots[4] = s_copy_to;
    d.slots[5] = s_save_rect;
    d.slots[6] = s_rect_size;
    d.slots[7] = s_restore_rect;
    d.slots[8] = s_set_page;
    d.slots[9] = s_copy_from;
    d.slots[10] = s_span;
    d.slots[13] = s_bitmap_bytes;
    d.slots[14] = s_bitmap_layout;
    d.slots[15] = s_bitmap_merge;
    d.slots[17] = s_rows4;
    d.slots[18] = s_rows_high;
    d.slots[19] = s_load_palette;
    d.slots[20] = s_set_palette;
    d.slots[21] = s_get_pixel;
    d.slots[22] = s_plot;
    d.slots[25] = s_flash;
    d.slots[27] = s_fill_spans;
    d.slots[28] = s_page_segment;
    d.slots[29] = s_bitmap;
    d.slots[34] = s_dac;
    d.slots[37] = s_scaled_row;
    return d;
}
constexpr BuiltinVideoDriver kVga = make_vga();

// The image the entry runs in; its back page sits inside it when the
// image is long enough.
uint16_t entry_seg = 0;

void vga_enter(DrawState* state, const DriverServiceTable* table) {
    services = table;
    pc::Regs r;
    r.ax = 0x0013;
    pc::int86(0x10, r);
    const uint16_t bytes = le16(page(entry_seg) + 6);
    state->front_page = kScreenSeg;
    // With the back page 21 paragraphs in, the image must be 336 + 64000 = 64336 bytes long, which
    // still fits the 16-bit length field. In a shorter image the back page is the screen itself,
    // and drawing to it shows at once.
    state->back_page = bytes >= kBackAt + kPageBytes ? uint16_t(entry_seg + kBackAt / 16) : kScreenSeg;
    state->colour256 = 1;
    state->plane_mode = 0;
    screen_desc.page_mapping = 0;
    screen_desc.doubling = 0;
    for (uint32_t y = 0; y < GR_ROW_TABLE; ++y) screen_desc.row_offset[y] = uint16_t(y * kW);
}

// ---- The recording driver ----

void log_line(const char* s) {
    const uint32_t n = uint32_t(std::strlen(s));
    // Room is kept for the newline and the closing zero. A line that doesn't fit is dropped whole
    // and counted, though a shorter one may still get in later.
    if (vd_record_length + n + 1 >= VD_LOG_BYTES) {
        ++vd_record_dropped;
        return;
    }
    std::memcpy(vd_record_log + vd_record_length, s, n);
    vd_record_length += n;
    vd_record_log[vd_record_length++] = '\n';
    vd_record_log[vd_record_length] = 0;
}

int32_t forward(int k, DriverCall& c) {
    const DriverEntry e = kVga.slots[k];
    return e ? e(c) : 0;
}

// A slot function isn't told its own number, so each slot gets an instance with the number built
// in. A slot 22 call with 10, 20 and 5 logs "22 10 20 5"; pointers follow as segment:offset when
// they lie in the machine's memory, else as near or null.
template <int K>
int32_t recorded(DriverCall& c) {
    char line[160];
    int at = std::snprintf(line, sizeof line, "%d", K);
    for (int i = 0; i < c.numbers && i < 6; ++i)
        at += std::snprintf(line + at, sizeof line - size_t(at), " %ld", long(c.n[i]));
    for (int i = 0; i < c.pointers && i < 3; ++i) {
        if (c.p[i] && pc::in_image(c.p[i])) {
            pc::FarPtr f = pc::far_of(c.p[i]);
            at += std::snprintf(line + at, sizeof line - size_t(at), " %04X:%04X", f.seg, f.off);
        } else {
            at += std::snprintf(line + at, sizeof line - size_t(at), c.p[i] ? " near" : " null");
        }
    }
    log_line(line);
    return forward(K, c);
}

void recorder_enter(DrawState* state, const DriverServiceTable* table) {
    log_line("entry");
    vga_enter(state, table);
}

template <size_t... K>
constexpr BuiltinVideoDriver make_recorder(std::index_sequence<K...>) {
    // Every slot is filled, even those the 256-colour driver leaves null, so calls to these are
    // logged as well.
    return BuiltinVideoDriver{"recorder", {recorded<int(K)>...}, recorder_enter};
}
constexpr BuiltinVideoDriver kRecorder = make_recorder(std::make_index_sequence<GR_SLOTS>{});

const BuiltinVideoDriver* const kDrivers[] = {&kVga, &kRecorder};

}  // namespace

void vd_record_clear() {
    vd_record_length = 0;
    vd_record_dropped = 0;
    vd_record_log[0] = 0;
}

const BuiltinVideoDriver* vd_find(const uint8_t* image) {
    if (std::memcmp(image, VD_MAGIC, 4) != 0 || image[4] != VD_VERSION) return nullptr;
    if (le16(image + 6) < VD_MIN_IMAGE) return nullptr;
    // The name may fill its whole field without a zero; the extra byte ends it for strcmp.
    char name[VD_NAME + 1] = {};
    std::memcpy(name, image + 8, VD_NAME);
    for (const BuiltinVideoDriver* d : kDrivers)
        if (std::strcmp(d->name, name) == 0) return d;
    return nullptr;
}

pc::FarPtr vd_enter(uint16_t seg, DrawState* state, const DriverServiceTable* table) {
    uint8_t* image = page(seg);
    const BuiltinVideoDriver* d = vd_find(image);
    if (!d) return pc::FarPtr();
    // Must be set before the entry runs, since vga_enter reads the image length and places the
    // back page through it.
    entry_seg = seg;
    d->enter(state, table);
    for (int k = 0; k < GR_SLOTS; ++k) {
        // Every slot gets a mark, also those without a function; vd_resolve sorts these out when
        // the entry is looked up.
        uint8_t* mark = image + VD_MARKS + 4 * k;
        mark[0] = 'E', mark[1] = uint8_t(k), mark[2] = 0xCB, mark[3] = 0x90;
        pc::FarPtr e(seg, uint16_t(VD_MARKS + 4 * k));
        uint8_t* t = image + VD_TABLE + 4 * k;
        const uint32_t dw = e.dword();
        t[0] = uint8_t(dw), t[1] = uint8_t(dw >> 8), t[2] = uint8_t(dw >> 16), t[3] = uint8_t(dw >> 24);
    }
    return pc::FarPtr(seg, VD_TABLE);
}

DriverEntry vd_resolve(pc::FarPtr entry) {
    // Past 0xFFFC the four bytes of a mark would run over the end of the segment.
    if (entry == GR_NULL_ENTRY || entry.off > 0xFFFC) return gr_null_entry;
    // The driver is found again from the image at the entry's own segment, so the pointer must
    // keep the segment vd_enter gave it; a normalised copy would not be recognised.
    const BuiltinVideoDriver* d = vd_find(page(entry.seg));
    const uint8_t* mark = pc::mem_at(entry);
    if (!d || mark[0] != 'E' || mark[1] >= GR_SLOTS || mark[2] != 0xCB) return gr_null_entry;
    DriverEntry e = d->slots[mark[1]];
    return e ? e : gr_null_entry;
}
