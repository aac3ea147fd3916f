#include "orv/engine3d/polyfill.h"

#include "orv/engine3d/draw.h"
#include "orv/engine3d/variant.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/system.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/video/vga.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct EdgeTables {
    int16_t left[R3D_EDGE_ROWS];
    int16_t right[R3D_EDGE_ROWS];
};
constexpr EdgeTables empty_tables() {
    EdgeTables t{};
    for (int i = 0; i < R3D_EDGE_ROWS; ++i) t.left[i] = t.right[i] = R3D_EDGE_EMPTY;
    return t;
}
EdgeTables tables = empty_tables();

constexpr uint8_t kDitherB[16] = {0x00, 0x88, 0x11, 0x99, 0x22, 0xAA, 0x33, 0xBB,
                                  0x44, 0xCC, 0x55, 0xDD, 0x66, 0xEE, 0x77, 0xFF};

R3dFillState start_state() {
    R3dFillState s{};
    s.left = tables.left;
    s.right = tables.right;
    s.row_high = -1;
    for (int k = 0; k < 16; ++k) {
        s.dither_a[k] = uint8_t(k * 0x11);
        s.dither_b[k] = kDitherB[k];
    }
    return s;
}

// The pixels of a 2-bit byte that a span starting (by x mod 4) or ending
// (by (right + 1) mod 4) inside it keeps; the bits of an EGA byte that a
// span starting (x mod 8) or ending (right mod 8) inside it covers.
constexpr uint8_t kKeepLeft2[4] = {0x00, 0xC0, 0xF0, 0xFC};
constexpr uint8_t kKeepRight2[4] = {0x00, 0x3F, 0x0F, 0x03};
constexpr uint8_t kSpanLeft8[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr uint8_t kSpanRight8[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

// Work of one fill, charged once at its end: points the edge walk
// decided, bytes the fillers wrote.
uint64_t walk_steps = 0;
uint64_t span_bytes = 0;

inline int16_t clamp(int16_t v, int16_t hi) { return v < 0 ? int16_t(0) : v > hi ? hi : v; }
inline uint16_t base_type(uint16_t type) { return uint16_t(type & ~GX_MEMORY_SURFACE); }
inline bool is_2bit(uint16_t base) { return base == 5 || base == 7; }

// An empty entry (0xFFFF) is above every x: the left entry is the smaller
// of the two either way, the right one x when the row was empty.
inline void record(int16_t x, int16_t row) {
    const uint16_t l = uint16_t(tables.left[row]), r = uint16_t(tables.right[row]), ux = uint16_t(x);
    tables.left[row] = int16_t(std::min(l, ux));
    tables.right[row] = int16_t(l == uint16_t(R3D_EDGE_EMPTY) ? ux : std::max(r, ux));
}

bool same_target(const GxSurface* t) {
    const R3dFillState& s = r3d_fill_state;
    // A surface freed and another made at the same place is another target:
    // the copies are compared too, so that no stride outlives its surface.
    return s.target_set && s.target == t && s.width == t->width && s.height == t->height &&
           s.pixels == t->pixels && s.type == t->type && s.planes == t->planes && s.plane_size == t->plane_size;
}

// A fill into a CGA or Hercules screen: the library's shutdown, then the
// exit. Its leak checks stay silent, so that the program ends with this
// code and no message whatever it still holds.
void screen_fill_exit() {
    if (sys_fatal_hook) sys_fatal_hook(R3D_SCREEN_FILL_EXIT, "");
    sys_fatal_nesting = 1;
    gxclose();
    sys_restore_prtsc();
    pc::dos::terminate(R3D_SCREEN_FILL_EXIT);
}

void ega_gc(uint8_t index, uint8_t value) {
    pc::outb(0x3CE, index);
    pc::outb(0x3CF, value);
}

// A run of 256-colour bytes with aligned stores: words, or on a 386 double
// words for runs of 3 and more, and single bytes at the ends. The aligned
// middle goes to memset, whose stores are as wide and as aligned.
void store_run(uint8_t* p, uint32_t n, uint8_t colour, bool dwords) {
    const uintptr_t unit = dwords && n >= 3 ? 4 : 2;
    while (n && (reinterpret_cast<uintptr_t>(p) & (unit - 1))) {
        *p++ = colour;
        --n;
    }
    const uint32_t whole = n & ~uint32_t(unit - 1);
    memset(p, colour, whole);
    p += whole;
    n -= whole;
    while (n--) *p++ = colour;
}

// The spans of the current row range, every row (step 1) or every second
// row of the parity (step 2), in the target's layout.
void fill_rows(uint8_t colour, int16_t step) {
    R3dFillState& s = r3d_fill_state;
    if (!s.target_set) return;
    const uint16_t base = base_type(s.type);
    const bool memory = s.type & GX_MEMORY_SURFACE;
    if (is_2bit(base) && !memory) {
        screen_fill_exit();
        return;
    }
    s.colour = colour;
    // Rows outside the tables and the target are never read or filled,
    // whatever range a converter left.
    const int16_t low = s.row_low < 0 ? int16_t(0) : s.row_low;
    const int16_t high = s.row_high >= s.rows ? int16_t(s.rows - 1) : s.row_high;
    int16_t first = low;
    if (step == 2 && (first & 1) != (s.parity != 0 ? 1 : 0)) ++first;
    const bool ordered_pairs = r3d_variant.scene_scan_converter;

    const bool ega_screen = !memory && base != 19;
    const uint32_t screen_base = ega_screen ? pc::far_of(s.pixels).linear() : 0;
    if (ega_screen) {
        // Set/reset gives every plane its bit of the colour; each byte is
        // read (the latches load) and written through the bit mask.
        ega_gc(0, uint8_t(colour & 0x0F));
        ega_gc(1, 0x0F);
    }
    bool pattern_b = false;
    const uint8_t k = uint8_t(colour & 0x0F);  // the dither tables hold 16 colours
    const int planes = s.mask_plane ? 5 : 4;
    uint64_t bytes = 0;
    // Locals, which the pixel stores cannot be taken to change.
    const int16_t* const left = s.left;
    const int16_t* const right = s.right;
    uint8_t* const pixels = s.pixels;
    const uint32_t stride = s.stride;
    const int16_t x_limit = s.x_limit;
    const bool dwords = s.cpu_class == 3;
    const uint32_t plane_size = s.plane_size;
    uint8_t* run = nullptr;
    uint32_t run_length = 0;

    if (base == 19 && !ordered_pairs) {
        // The play module's 256-colour rows: the walker keeps every entry
        // within the row, or marks it empty (negative).
        uint32_t offset = uint32_t(first) * stride;
        const uint32_t advance = stride * uint32_t(step);
        for (int32_t row = first; row <= high; row += step, offset += advance) {
            const int16_t l = left[row], r = std::min(right[row], x_limit);
            if ((l | r) < 0 || l > r) continue;
            uint8_t* const p = pixels + offset + uint16_t(l);
            const uint32_t n = uint32_t(r - l + 1);
            if (run + run_length == p) {
                run_length += n;
            } else {
                if (run) store_run(run, run_length, colour, dwords);
                run = p;
                run_length = n;
            }
            bytes += n;
        }
        first = int16_t(high + 1);
    }
    for (int32_t row = first; row <= high; row += step) {
        int16_t l = left[row], r = right[row];
        if (ordered_pairs) {
            if (l > r) std::swap(l, r);
        } else if (l == R3D_EDGE_EMPTY || r == R3D_EDGE_EMPTY) {
            continue;
        }
        // Within the row's pixels, whatever the tables hold.
        if (r < 0 || l > x_limit) continue;
        l = clamp(l, x_limit);
        r = clamp(r, x_limit);
        if (l > r) continue;
        const uint32_t offset = uint32_t(row) * stride;
        if (base == 19) {
            // Spans that meet end to start (whole rows) go out as one run.
            uint8_t* const p = pixels + offset + uint16_t(l);
            const uint32_t n = uint32_t(r - l + 1);
            if (run && run + run_length == p) {
                run_length += n;
            } else {
                if (run) store_run(run, run_length, colour, dwords);
                run = p;
                run_length = n;
            }
            bytes += n;
        } else if (is_2bit(base)) {
            const uint8_t pattern = pattern_b ? s.dither_b[k] : s.dither_a[k];
            pattern_b = !pattern_b;
            uint8_t* p = pixels + offset;
            const int lb = l >> 2, rb = r >> 2;
            const uint8_t keep_l = kKeepLeft2[l & 3], keep_r = kKeepRight2[(r + 1) & 3];
            if (lb == rb) {
                const uint8_t keep = keep_l | keep_r;
                p[lb] = uint8_t((p[lb] & keep) | (pattern & ~keep));
            } else {
                p[lb] = uint8_t((p[lb] & keep_l) | (pattern & ~keep_l));
                if (rb - lb > 1) memset(p + lb + 1, pattern, size_t(rb - lb - 1));
                p[rb] = uint8_t((p[rb] & keep_r) | (pattern & ~keep_r));
            }
            bytes += uint32_t(rb - lb + 1);
        } else {
            const int lb = l >> 3, rb = r >> 3;
            const uint8_t ml = kSpanLeft8[l & 7], mr = kSpanRight8[r & 7];
            if (ega_screen) {
                const uint32_t at = screen_base + offset + uint32_t(lb);
                auto rewrite = [](uint32_t a) {
                    pc::vga_read(a);
                    pc::vga_write(a, 0xFF);
                };
                if (lb == rb) {
                    ega_gc(8, uint8_t(ml & mr));
                    rewrite(at);
                    bytes += 2;
                } else {
                    ega_gc(8, ml);
                    rewrite(at);
                    if (rb - lb > 1) {
                        ega_gc(8, 0xFF);
                        pc::video_copy_latched(at + 1, at + 1, uint32_t(rb - lb - 1));
                    }
                    ega_gc(8, mr);
                    rewrite(at + uint32_t(rb - lb));
                    bytes += 4;
                }
            } else {
                for (int plane = 0; plane < planes; ++plane) {
                    // The mask plane is colour bit 4, set for colour 0.
                    const bool set = plane < 4 ? (colour >> plane) & 1 : (colour & 0x10) || colour == 0;
                    uint8_t* p = pixels + uint32_t(plane) * plane_size + offset;
                    auto put = [&](int at, uint8_t m) { p[at] = set ? uint8_t(p[at] | m) : uint8_t(p[at] & ~m); };
                    if (lb == rb) {
                        put(lb, uint8_t(ml & mr));
                    } else {
                        put(lb, ml);
                        if (rb - lb > 1) memset(p + lb + 1, set ? 0xFF : 0x00, size_t(rb - lb - 1));
                        put(rb, mr);
                    }
                }
                bytes += uint64_t(planes) * uint32_t(rb - lb + 1);
            }
        }
    }
    if (run) store_run(run, run_length, colour, dwords);
    if (ega_screen) {
        ega_gc(8, 0xFF);
        ega_gc(1, 0x00);
    }
    span_bytes += bytes;
}

void charge_fill() {
    const uint16_t t = r3d_fill_state.type;
    pc::charge(pc::Work::PixelStep, walk_steps);
    // On the EGA screen these are the bytes read and written at the span
    // ends; the runs between were charged by the adapter.
    pc::charge(t & GX_MEMORY_SURFACE ? pc::Work::MemoryByte : pc::Work::VideoByte, span_bytes);
    walk_steps = span_bytes = 0;
}

// Steps 4 to 6 of a fill: the target set up when it changed, the edges,
// the filler the far flag chooses.
void scan_fill(int16_t n, GxPoint* points, uint8_t colour, GxSurface* target) {
    if (!same_target(target)) {
        if (r3d_fill_state.target_set) r3d_fill_target_release();
        r3d_set_fill_target(target);
    }
    r3d_edge_builder(n, points);
    if (r3d_far_flag)
        r3d_fill_spans_alternate(colour);
    else
        r3d_fill_spans(colour);
    charge_fill();
}

}  // namespace

R3dFillState r3d_fill_state = start_state();
void (*r3d_edge_builder)(int16_t, GxPoint*) = r3d_build_edges;

void r3d_fill_target_release() {}

void r3d_set_fill_target(GxSurface* target) {
    R3dFillState& s = r3d_fill_state;
    s.target = target;
    s.width = target->width;
    s.height = target->height;
    s.pixels = target->pixels;
    s.type = target->type;
    s.planes = target->planes;
    s.mask_plane = target->planes & 0x80;
    s.plane_size = target->plane_size;
    s.cpu_class = lib_config.cpu_class;
    const uint16_t base = base_type(s.type);
    const uint16_t per_byte = base == 19 ? 1 : is_2bit(base) ? 4 : 8;
    s.stride = uint16_t(s.width / per_byte);
    s.stride_alternate = uint16_t(2u * s.stride);
    // The tables hold 200 rows: a taller target is filled on its first 200.
    s.rows = int16_t(s.height < uint16_t(R3D_EDGE_ROWS) ? s.height : uint16_t(R3D_EDGE_ROWS));
    s.x_limit = int16_t(int32_t(s.stride) * per_byte - 1);
    s.left = tables.left;
    s.right = tables.right;
    s.target_set = true;
}

int16_t r3d_walk_edge(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const R3dFillState& s = r3d_fill_state;
    if (s.rows <= 0 || s.x_limit < 0) return 1;
    const int16_t ylim = int16_t(s.rows - 1);
    x1 = clamp(x1, s.x_limit);
    x2 = clamp(x2, s.x_limit);
    y1 = clamp(y1, ylim);
    y2 = clamp(y2, ylim);
    if (x1 == x2 && y1 == y2) return 1;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int32_t dx = x2 - x1, dy = y2 - y1;
    const int32_t row_step = dy < 0 ? -1 : 1;
    if (dx == 0) {
        // One x on every row between the ends, in whichever direction.
        uint16_t* const l = reinterpret_cast<uint16_t*>(tables.left);
        uint16_t* const r = reinterpret_cast<uint16_t*>(tables.right);
        const uint16_t ux = uint16_t(x1);
        for (int row = std::min(y1, y2), last = std::max(y1, y2); row <= last; ++row) {
            const uint16_t was = l[row], right_was = r[row];
            l[row] = was < ux ? was : ux;
            r[row] = was == uint16_t(R3D_EDGE_EMPTY) || right_was < ux ? ux : right_was;
        }
        walk_steps += uint32_t(dy < 0 ? -dy : dy) + 1;
        return 0;
    }
    if (dy == 0) {
        record(x1, y1);
        record(x2, y1);
        walk_steps += 1;
        return 0;
    }
    const int32_t ady = dy < 0 ? -dy : dy;
    const bool rows_major = ady >= dx;
    const int32_t major = rows_major ? ady : dx, minor = rows_major ? dx : ady;
    int32_t d = major >> 1;
    int32_t x = x1, row = y1;
    for (int32_t i = 0; i < major; ++i) {
        record(int16_t(x), int16_t(row));
        d += minor;
        if (d >= major) {
            d -= major;
            ++x;
            row += row_step;
        } else if (rows_major) {
            row += row_step;
        } else {
            ++x;
        }
    }
    record(x2, y2);
    walk_steps += uint32_t(major) + 1;
    return 0;
}

void r3d_build_edges(int16_t n, GxPoint* points) {
    R3dFillState& s = r3d_fill_state;
    s.row_low = 0;
    s.row_high = -1;
    if (n <= 0 || s.rows <= 0) return;
    // The rows of the points as the walker clamps them, a negative y being
    // row 0: the range reset is every row an edge can record.
    const int16_t ylim = int16_t(s.rows - 1);
    int16_t low = clamp(points[0].y, ylim), high = low;
    for (int16_t k = 1; k < n; ++k) {
        const int16_t y = clamp(points[k].y, ylim);
        if (y < low) low = y;
        if (y > high) high = y;
    }
    s.row_low = low;
    s.row_high = high;
    for (int16_t row = low; row <= high; ++row) tables.left[row] = R3D_EDGE_EMPTY;
    for (int16_t k = 0; k + 1 < n; ++k) r3d_walk_edge(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y);
    r3d_walk_edge(points[n - 1].x, points[n - 1].y, points[0].x, points[0].y);
}

void r3d_fill_spans(uint8_t colour) { fill_rows(colour, 1); }
void r3d_fill_spans_alternate(uint8_t colour) { fill_rows(colour, 2); }

int16_t* r3d_edge_table(int16_t which) { return which ? tables.right : tables.left; }

R3dRowRange r3d_edge_row_range() { return {r3d_fill_state.row_low, r3d_fill_state.row_high}; }

void r3d_set_edge_row_range(int16_t low, int16_t high) {
    r3d_fill_state.row_low = low;
    r3d_fill_state.row_high = high;
}

void r3d_set_dither_table(const int16_t* words) {
    for (int k = 0; k < 16; ++k) {
        r3d_fill_state.dither_a[k] = uint8_t(uint16_t(words[k]) & 0xFF);
        r3d_fill_state.dither_b[k] = uint8_t(uint16_t(words[k]) >> 8);
    }
}

void r3d_set_fill_parity(int16_t parity) { r3d_fill_state.parity = parity; }

void r3d_fill_polygon(int16_t n, GxPoint* points, uint8_t colour, GxSurface* target) {
    if (n <= 0) return;
    if (n == 1) {
        gx_put_pixel(points[0].x, points[0].y, colour, target);
        return;
    }
    if (n == 2) {
        GxPoint a = points[0], b = points[1];
        // The 256-colour roads write bytes of a 256-colour surface only, and
        // within it: the ends are clamped into the target as the scan
        // converter clamps them (the line walk does not clip).
        if (lib_config.display_type == 19 && base_type(target->type) == 19) {
            if (target->width == 0 || target->height == 0) return;
            const int16_t xl = int16_t(target->width - 1), yl = int16_t(target->height - 1);
            a = {clamp(a.x, xl), clamp(a.y, yl)};
            b = {clamp(b.x, xl), clamp(b.y, yl)};
            if (a.x == b.x || a.y == b.y)
                vga_fill_rect(target, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                              std::max(a.y, b.y), colour);
            else
                gx_line_vga(target, a.x, a.y, b.x, b.y, colour);
            return;
        }
        if (a.x == b.x || a.y == b.y) {
            gx_fill_rect(target, a.x, a.y, b.x, b.y, colour);
            return;
        }
    }
    scan_fill(n, points, colour, target);
}

void r3d_draw_view_line(GxSurface* target, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    // The view rectangle, within the target: a rectangle reaching past the
    // target never lets the line walks write past it.
    const int16_t left = std::max<int16_t>(r3d_view.x0, 0), top = std::max<int16_t>(r3d_view.y0, 0);
    const int16_t right = std::min<int32_t>(r3d_view.right, int32_t(target->width) - 1);
    const int16_t bottom = std::min<int32_t>(r3d_view.bottom, int32_t(target->height) - 1);
    if (left > right || top > bottom) return;
    if (!gx_clip_line(x1, y1, x2, y2, left, top, right, bottom)) return;
    if (x1 == x2) {
        gx_fill_rect(target, x1, y1, x1, y2, colour);
    } else if (y1 == y2) {
        gx_fill_rect(target, x1, y1, x2, y1, colour);
    } else if (lib_config.display_type == 19 && base_type(target->type) == 19) {
        gx_line_vga(target, x1, y1, x2, y2, colour);
    } else if (target->type == 13 || target->type == 18) {
        gx_line_ega(target, x1, y1, x2, y2, colour);
    } else {
        GxPoint p[2] = {{x1, y1}, {x2, y2}};
        scan_fill(2, p, colour, target);
    }
}
