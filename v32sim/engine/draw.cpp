#include "v32sim/engine/draw.h"

#include "v32sim/engine/video_driver.h"
#include "pc/core/bus.h"

#include <cstdint>
#include <utility>

namespace {

constexpr int32_t kNoLow = INT32_MAX, kNoHigh = INT32_MIN;

bool doubled() { return screen_desc.doubling != 0; }

uint16_t page_segment() {
    uint16_t seg = draw_state.drawing_page;
    if (screen_desc.page_mapping) seg = gr_drv_page_segment(seg);
    return seg;
}

// Device rows the row table describes.
int32_t device_rows() {
    int32_t rows = int32_t(screen_desc.height) << (doubled() ? 1 : 0);
    return rows < GR_ROW_TABLE ? rows : GR_ROW_TABLE;
}

// One span in device coordinates; rows off the row table are not drawn.
// The dither phase is the pixel's (x + y) mod 2: the second colour comes
// first on odd places, so that rows form a checkerboard.
void span(uint16_t seg, int32_t row, int32_t x, int32_t count, uint8_t a, uint8_t b) {
    if (row < 0 || row >= device_rows() || count <= 0) return;
    // The driver's span takes 16-bit numbers: cut what lies beyond them.
    if (x < INT16_MIN) count += x - INT16_MIN, x = INT16_MIN;
    if (x + count > INT16_MAX) count = INT16_MAX - x;
    if (count <= 0) return;
    if ((x + row) & 1) std::swap(a, b);
    gr_drv_span(pc::FarPtr(seg, screen_desc.row_offset[row]), int16_t(x), int16_t(count), a, b);
}

// The second colour of a fill span: a driver with few colours may dither
// the fill with it; in 256 colours a span is the fill colour alone.
uint8_t fill_second(const DrawState& s) { return s.colour256 ? s.fill_colour : s.fill_colour2; }

// ---- Line clipping ----

struct Pt {
    int32_t x, y;
};

// a + (b - a) x (edge - a's coordinate) / (the length along the clipped
// axis), truncated; the product is worked in 64 bits, which gives the
// 32-bit product's value wherever that fits.
int32_t cross_at(int32_t a, int32_t b, int32_t edge, int32_t from, int32_t to) {
    return a + int32_t(int64_t(b - a) * (edge - from) / (to - from));
}

enum Edge { YMin, XMin, YMax, XMax };

bool outside(const Pt& p, Edge e) {
    const DrawState& s = draw_state;
    switch (e) {
    case YMin: return p.y < s.clip_y_min;
    case XMin: return p.x < s.clip_x_min;
    // The far edges compare unsigned.
    case YMax: return uint16_t(p.y) > uint16_t(s.clip_y_max);
    case XMax: return uint16_t(p.x) > uint16_t(s.clip_x_max);
    }
    return false;
}

int32_t edge_value(Edge e) {
    const DrawState& s = draw_state;
    switch (e) {
    case YMin: return s.clip_y_min;
    case XMin: return s.clip_x_min;
    case YMax: return s.clip_y_max;
    case XMax: return s.clip_x_max;
    }
    return 0;
}

// Inside on every edge, as the four tests would find it.
bool in_window(const Pt& p) {
    return !outside(p, YMin) && !outside(p, XMin) && !outside(p, YMax) && !outside(p, XMax);
}

// The point outside moves onto the edge; false when both are outside.
bool clip_edge(Pt& a, Pt& b, Edge e) {
    const bool oa = outside(a, e), ob = outside(b, e);
    if (oa && ob) return false;
    if (!oa && !ob) return true;
    Pt& o = oa ? a : b;
    const Pt& i = oa ? b : a;
    const int32_t v = edge_value(e);
    if (e == YMin || e == YMax) {
        o.x = cross_at(o.x, i.x, v, o.y, i.y);
        o.y = v;
    } else {
        o.y = cross_at(o.y, i.y, v, o.x, i.x);
        o.x = v;
    }
    return true;
}

// ---- Polygon clipping against one edge of the window (Sutherland-Hodgman) ----

bool inside_poly(const Pt& p, Edge e) {
    const DrawState& s = draw_state;
    switch (e) {
    case XMin: return p.x >= s.clip_x_min;
    case XMax: return p.x <= s.clip_x_max;
    case YMin: return p.y >= s.clip_y_min;
    case YMax: return p.y <= s.clip_y_max;
    }
    return true;
}

Pt poly_cross(const Pt& a, const Pt& b, Edge e) {
    const int32_t v = edge_value(e);
    if (e == XMin || e == XMax) return {v, cross_at(a.y, b.y, v, a.x, b.x)};
    return {cross_at(a.x, b.x, v, a.y, b.y), v};
}

// The points of in kept inside the edge into out; -1 when they would not
// fit in GR_POLY_POINTS.
int clip_poly(const Pt* in, int n, Pt* out, Edge e) {
    int m = 0;
    auto emit = [&](const Pt& p) {
        if (m >= GR_POLY_POINTS) return false;
        out[m++] = p;
        return true;
    };
    for (int k = 0; k < n; ++k) {
        const Pt& s = in[k ? k - 1 : n - 1];
        const Pt& p = in[k];
        const bool si = inside_poly(s, e), pi = inside_poly(p, e);
        if (pi) {
            if (!si && !emit(poly_cross(s, p, e))) return -1;
            if (!emit(p)) return -1;
        } else if (si) {
            if (!emit(poly_cross(s, p, e))) return -1;
        }
    }
    return m;
}

// ---- Edge tracers into the rows first..last ----

struct Rows {
    int32_t first, last;
    int32_t low[GR_ROW_TABLE], high[GR_ROW_TABLE];
    void clear() {
        for (int32_t r = 0; r <= last - first; ++r) low[r] = kNoLow, high[r] = kNoHigh;
    }
    // A row inside first..last: the run a..b (a <= b) widens it.
    void mark(int32_t row, int32_t a, int32_t b) {
        int32_t& l = low[row - first];
        int32_t& h = high[row - first];
        if (a < l) l = a;
        if (b > h) h = b;
    }
};

// x in 16.16 from the upper end, the half pixel rounding.
int64_t fixed_x(int32_t x) { return (int64_t(x) << 16) + 0x8000; }
int32_t whole(int64_t v) { return int32_t(v >> 16); }

void trace_vertical(Rows& rows, int32_t x, int32_t from, int32_t to) {
    for (int32_t r = from; r <= to; ++r) rows.mark(r, x, x);
}

// At most one pixel a row: x steps by the slope once a row.
void trace_steep(Rows& rows, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t from, int32_t to) {
    const int64_t step = (int64_t(xb - xa) << 16) / (yb - ya);
    int64_t x = fixed_x(xa) + step * (from - ya);
    for (int32_t r = from; r <= to; ++r, x += step) {
        const int32_t w = whole(x);
        rows.mark(r, w, w);
    }
}

// Several pixels a row: the run from half a row above to half a row
// below, kept between the edge's ends.
void trace_shallow(Rows& rows, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t from, int32_t to) {
    const int64_t step = (int64_t(xb - xa) << 16) / (yb - ya), half = step / 2;
    const int32_t lo = xa < xb ? xa : xb, hi = xa < xb ? xb : xa;
    int64_t c = fixed_x(xa) + step * (from - ya);
    for (int32_t r = from; r <= to; ++r, c += step) {
        int32_t a = whole(c - half), b = whole(c + half);
        if (a > b) std::swap(a, b);
        a = a < lo ? lo : a;
        b = b > hi ? hi : b;
        rows.mark(r, a, b);
    }
}

void trace(Rows& rows, Pt a, Pt b) {
    if (a.y > b.y) std::swap(a, b);
    const int32_t from = a.y > rows.first ? a.y : rows.first, to = b.y < rows.last ? b.y : rows.last;
    if (from > to) return;
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    if (dy == 0)
        rows.mark(a.y, a.x < b.x ? a.x : b.x, a.x < b.x ? b.x : a.x);
    else if (dx == 0)
        trace_vertical(rows, a.x, from, to);
    else if ((dx < 0 ? -dx : dx) <= dy)
        trace_steep(rows, a.x, a.y, b.x, b.y, from, to);
    else
        trace_shallow(rows, a.x, a.y, b.x, b.y, from, to);
}

Rows chain_rows;

void put16(uint8_t* p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint32_t(v) >> 8);
}

// The span table of the polygon's rows in the span block, through slot
// 27. Both chains from the top vertex to the bottom one are traced; each
// row runs from the leftmost to the rightmost pixel their edges reach.
void fill_spans(const Pt* p, int n) {
    int top = 0, bottom = 0;
    for (int k = 1; k < n; ++k) {
        if (p[k].y < p[top].y) top = k;
        if (p[k].y > p[bottom].y) bottom = k;
    }
    if (p[top].y == p[bottom].y) {
        int32_t lo = p[0].x, hi = p[0].x;
        for (int k = 1; k < n; ++k) {
            if (p[k].x < lo) lo = p[k].x;
            if (p[k].x > hi) hi = p[k].x;
        }
        gr_line(int16_t(lo), int16_t(p[top].y), int16_t(hi), int16_t(p[top].y));
        return;
    }
    // No span is written outside the span block: the rows are those it holds.
    if (!gr_span_block) return;
    const int32_t rows = gr_span_rows();
    Rows& t = chain_rows;
    t.first = p[top].y > 0 ? p[top].y : 0;
    t.last = p[bottom].y < rows - 1 ? p[bottom].y : rows - 1;
    if (t.first > t.last) return;
    t.clear();
    auto next = [n](int k) { return k + 1 < n ? k + 1 : 0; };
    auto before = [n](int k) { return k ? k - 1 : n - 1; };
    for (int k = top; k != bottom; k = next(k)) trace(t, p[k], p[next(k)]);
    for (int k = top; k != bottom; k = before(k)) trace(t, p[k], p[before(k)]);
    uint8_t* table = gr_span_block + GR_SPAN_TABLE;
    uint8_t* head = table + 4 * (t.first - 1);
    put16(head, t.first);
    put16(head + 2, t.last - t.first + 1);
    for (int32_t r = t.first; r <= t.last; ++r) {
        int32_t l = t.low[r - t.first], h = t.high[r - t.first];
        if (l == kNoLow) l = 1, h = 0;  // a row no edge reached: empty
        put16(table + 4 * r, l);
        put16(table + 4 * r + 2, h);
    }
    gr_fill_spans(head);
}

}  // namespace

uint16_t gr_span_rows() {
    if (!gr_span_block) return 0;
    const uint32_t bytes = uint32_t(832) << (doubled() ? 1 : 0);
    return uint16_t((bytes - GR_SPAN_TABLE) / 4);
}

void gr_ega_write_mode() {
    if (draw_state.plane_mode != 16) return;
    pc::outb(0x3CE, 5);
    pc::outb(0x3CF, 2);
    pc::outb(0x3CE, 8);
    pc::outb(0x3CF, 0xFF);
    pc::outb(0x3C4, 2);
    pc::outb(0x3C5, 0x0F);
}

void gr_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    Pt a{x0, y0}, b{x1, y1};
    if (draw_state.clip_enable && !(in_window(a) && in_window(b)))
        for (Edge e : {YMin, XMin, YMax, XMax})
            if (!clip_edge(a, b, e)) return;
    if (a.x > b.x) std::swap(a, b);
    gr_drv_line(int16_t(a.x), int16_t(a.y), int16_t(b.x), int16_t(b.y));
}

void gr_fill_rect(int16_t x0, int16_t y0, int16_t width, int16_t height) {
    if (width <= 0 || height <= 0) return;
    gr_ega_write_mode();
    const uint16_t seg = page_segment();
    DrawState& s = draw_state;
    int32_t x = x0, y = y0, w = width, h = height;
    bool cut_left = false, cut_top = false, cut_right = false, cut_bottom = false;
    if (s.clip_enable == 1) {
        int32_t x1 = x + w - 1, y1 = y + h - 1;
        if (x < s.clip_x_min) x = s.clip_x_min, cut_left = true;
        if (y < s.clip_y_min) y = s.clip_y_min, cut_top = true;
        if (x1 > s.clip_x_max) x1 = s.clip_x_max, cut_right = true;
        if (y1 > s.clip_y_max) y1 = s.clip_y_max, cut_bottom = true;
        if (x > x1 || y > y1) return;
        w = x1 - x + 1;
        h = y1 - y + 1;
    }
    const int32_t k = doubled() ? 2 : 1;
    // A row of the rectangle in device rows: one, or two when doubled.
    auto rows = [&](int32_t row, int32_t left, int32_t count, uint8_t a, uint8_t b) {
        for (int32_t d = 0; d < k; ++d) span(seg, row * k + d, left * k, count * k, a, b);
    };
    const bool outline = !(s.fill_enable && s.line_colour == s.fill_colour);
    if (outline) {
        const uint8_t clip = s.clip_enable;
        s.clip_enable = 0;
        const int16_t bottom_y = int16_t(y + h - 1);
        if (!cut_left) {
            gr_line(int16_t(x), int16_t(y), int16_t(x), bottom_y);
            ++x, --w;
        }
        if (!cut_right && w > 0) {
            gr_line(int16_t(x + w - 1), int16_t(y), int16_t(x + w - 1), bottom_y);
            --w;
        }
        if (w > 0) {
            if (!cut_top) {
                rows(y, x, w, s.line_colour, s.line_colour);
                ++y, --h;
            }
            if (!cut_bottom && h > 0) {
                rows(y + h - 1, x, w, s.line_colour, s.line_colour);
                --h;
            }
        }
        s.clip_enable = clip;
    }
    if (!s.fill_enable || w <= 0 || h <= 0) return;
    int32_t fx = x * k, fy = y * k, fw = w * k, fh = h * k;
    // Doubled, the fill reaches one device column and row into the outline.
    if (k == 2 && outline) --fx, --fy, ++fw, ++fh;
    for (int32_t r = 0; r < fh; ++r) span(seg, fy + r, fx, fw, s.fill_colour, fill_second(s));
}

void gr_fill_circle(int16_t radius, int16_t centre_x, int16_t centre_y) {
    if (radius < 1) return;
    DrawState& s = draw_state;
    if (radius == 1) {
        gr_plot(centre_x, centre_y, s.fill_colour);
        return;
    }
    if (radius > GR_CIRCLE_MAX) radius = GR_CIRCLE_MAX;
    gr_ega_write_mode();
    const uint16_t seg = page_segment();
    // Doubled, the circle and the window are drawn at twice their size.
    const int32_t k = doubled() ? 2 : 1;
    const int32_t r = radius * k, cx = centre_x * k, cy = centre_y * k;
    const int32_t xmin = s.clip_x_min * k, xmax = s.clip_x_max * k;
    const int32_t ymin = s.clip_y_min * k, ymax = s.clip_y_max * k;
    // The quarter's rows: left offset, fill width and outline width. A
    // doubled circle has twice the rows.
    static int32_t left[2 * GR_CIRCLE_MAX + 1], fill[2 * GR_CIRCLE_MAX + 1], edge[2 * GR_CIRCLE_MAX + 1];
    const int32_t across = r + r / 4;
    for (int32_t i = 0; i <= r; ++i) left[i] = 0;
    int32_t x = 0, y = r, d = 3 - 2 * r;
    while (x <= y) {
        left[r - y] = (r - x) + (r - x) / 4;
        left[r - x] = (r - y) + (r - y) / 4;
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            --y;
        }
        ++x;
    }
    for (int32_t i = 0; i <= r; ++i) {
        const int32_t width = 2 * across - 2 * left[i];
        if (i == 0) {
            edge[i] = width, fill[i] = 0;
            continue;
        }
        edge[i] = left[i - 1] - left[i] + 1;
        fill[i] = width - 2 * edge[i];
        if (fill[i] <= 0) edge[i] = width, fill[i] = 0;
    }
    auto cut_span = [&](int32_t row, int32_t from, int32_t count, uint8_t a, uint8_t b) {
        int32_t to = from + count - 1;
        if (from < xmin) from = xmin;
        if (to > xmax) to = xmax;
        if (from <= to) span(seg, row, from, to - from + 1, a, b);
    };
    auto draw_row = [&](int32_t i, int32_t row) {
        if (row < ymin || row > ymax) return;
        const int32_t width = 2 * across - 2 * left[i];
        const int32_t from = cx - across + left[i];
        const int32_t side = edge[i] < width ? edge[i] : width;
        cut_span(row, from, side, s.line_colour, s.line_colour);
        if (s.fill_enable && fill[i] > 0) cut_span(row, from + side, fill[i], s.fill_colour, fill_second(s));
        if (side < width) cut_span(row, from + side + fill[i], width - side - fill[i], s.line_colour, s.line_colour);
    };
    for (int32_t i = 0; i <= r; ++i) draw_row(i, cy - r + i);
    for (int32_t i = r - 1; i >= 0; --i) draw_row(i, cy + r - i);
}

void gr_fill_polygon(int16_t n, const int16_t* xs, const int16_t* ys) {
    // More points than the arrays hold is refused, as is a polygon of
    // fewer than two.
    if (n <= 1 || n > GR_POLY_POINTS || !xs || !ys) return;
    DrawState& s = draw_state;
    const int k = doubled() ? 1 : 0;
    Pt p[GR_POLY_POINTS];
    for (int i = 0; i < n; ++i) p[i] = Pt{xs[i], int32_t(int16_t(uint16_t(ys[i]) << k))};
    const int16_t saved_ymin = s.clip_y_min, saved_ymax = s.clip_y_max;
    if (k) {
        s.clip_y_min = int16_t(uint16_t(s.clip_y_min) << 1);
        s.clip_y_max = int16_t(uint16_t(s.clip_y_max) << 1);
    }
    auto line = [](const Pt& a, const Pt& b) {
        gr_line(int16_t(a.x), int16_t(a.y), int16_t(b.x), int16_t(b.y));
    };
    if (n == 2) {
        line(p[1], p[0]);
    } else if (!s.fill_enable) {
        for (int i = 0; i < n; ++i) line(p[i], p[i + 1 < n ? i + 1 : 0]);
    } else {
        const bool outline = s.line_colour != s.fill_colour;
        Pt shape[GR_POLY_POINTS];
        int m = n;
        for (int i = 0; i < n; ++i) shape[i] = p[i];
        bool drawn = true;
        bool inside = true;
        for (int i = 0; i < n && inside; ++i)
            inside = p[i].x >= s.clip_x_min && p[i].x <= s.clip_x_max && p[i].y >= s.clip_y_min &&
                     p[i].y <= s.clip_y_max;
        // A polygon wholly inside the window comes out of clipping as it went in.
        if (s.clip_enable && !inside) {
            Pt other[GR_POLY_POINTS];
            for (Edge e : {XMin, XMax, YMin, YMax}) {
                m = clip_poly(shape, m, other, e);
                if (m < 0) break;
                for (int i = 0; i < m; ++i) shape[i] = other[i];
                if (m == 0) break;
            }
            // A polygon that clipping takes past 20 points is not drawn.
            if (m < 0) drawn = false;
        }
        if (drawn) {
            if (m == 2)
                line(shape[0], shape[1]);
            else if (m > 2)
                fill_spans(shape, m);
            if (outline)
                for (int i = 0; i < n; ++i) line(p[i], p[i + 1 < n ? i + 1 : 0]);
        }
    }
    s.clip_y_min = saved_ymin;
    s.clip_y_max = saved_ymax;
}
