/*
 * Turns a polygon into one x per row in each of the engine's two edge tables and leaves the row
 * range for the span fillers. scn_scan_polygon finds the top and bottom points, sends the chain
 * going down to table 0 and the chain coming back to table 1, and scn_rasterise_edge walks each
 * edge, a later write to a row replacing the earlier one. The tables and the range are shared
 * engine state, so a fill must follow its scan before the next polygon is scanned. The vertex
 * blend at the end stands apart from this.
 */
#include "orv/engine3d/scene_scan.h"

#include "orv/engine3d/polyfill.h"
#include "pc/core/clock.h"

namespace {

// The rows an edge may write: those of the tables and of the target; an
// edge outside them writes nothing there.
int16_t scan_rows() {
    // Without a target there is no height to respect, so the tables' own size is the limit.
    const R3dFillState& s = r3d_fill_state;
    return s.target_set ? s.rows : R3D_EDGE_ROWS;
}

inline void put(int16_t* table, int32_t row, int32_t x, int16_t rows) {
    if (row >= 0 && row < rows) table[row] = int16_t(x);
}

}  // namespace

void scn_rasterise_edge(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t table) {
    int16_t* t = r3d_edge_table(table);
    const int16_t rows = scan_rows();
    if (x0 == x1) {
        const int32_t lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
        // The span is cut to the table before the loop, while the charge below still counts the
        // edge's full length.
        for (int32_t row = lo < 0 ? 0 : lo; row <= hi && row < rows; ++row) t[row] = x0;
        pc::charge(pc::Work::PixelStep, uint64_t(hi - lo + 1));
        return;
    }
    // Edges are walked with x rising, whichever way they were given, so a row crossed by several
    // pixels of a flat edge keeps its largest x.
    if (x0 > x1) {
        const int16_t sx = x0, sy = y0;
        x0 = x1;
        y0 = y1;
        x1 = sx;
        y1 = sy;
    }
    if (y0 == y1) {
        // Both ends, left then right: the row keeps the right one, as an
        // x-major edge keeps the last x it has on a row.
        put(t, y0, x0, rows);
        put(t, y0, x1, rows);
        pc::charge(pc::Work::PixelStep, 2);
        return;
    }
    const int32_t dx = int32_t(x1) - x0, dy = int32_t(y1) - y0;
    const int32_t step = dy >= 0 ? 1 : -1, ady = dy < 0 ? -dy : dy;
    // An exact diagonal counts as y-major.
    const bool x_major = dx > ady;
    const int32_t major = x_major ? dx : ady, minor = x_major ? ady : dx;
    // Every point the walk decides is a step of the machine's.
    pc::charge(pc::Work::PixelStep, uint64_t(major) + 1);
    // Starting at half the major length centres the steps. From (0,0) to (4,2) the error starts at
    // 2, and the points are (0,0), (1,1), (2,1), (3,2), (4,2), so rows 0, 1 and 2 keep x = 0, 2
    // and 4.
    int32_t error = major / 2, row = y0, x = x0;
    for (int32_t i = 0; i <= major; ++i) {
        put(t, row, x, rows);
        if (x_major) {
            ++x;
            error += minor;
            if (error >= major) {
                error -= major;
                row += step;
            }
        } else {
            row += step;
            error += minor;
            if (error >= major) {
                error -= major;
                ++x;
            }
        }
    }
}

void scn_scan_polygon(int16_t n, GxPoint* p) {
    // A low row above the high one marks an empty range.
    if (n <= 0) {
        r3d_set_edge_row_range(0, -1);
        return;
    }
    // Point n is point 0 again: indices run cyclically.
    auto next = [n](int16_t k) { return int16_t(k + 1 == n ? 0 : k + 1); };
    auto prev = [n](int16_t k) { return int16_t(k == 0 ? n - 1 : k - 1); };
    int16_t top = 0, bottom = 0;
    for (int16_t k = 0; k < n; ++k) {
        if (p[k].y < p[top].y)
            top = k;
        else if (p[k].y > p[bottom].y)
            bottom = k;
    }
    const int16_t top_y = p[top].y, bottom_y = p[bottom].y;
    // A flat polygon has to be settled here: with every point on one y, the loops below that step
    // back over flat runs would never end.
    if (top_y == bottom_y) {
        int16_t lo = p[0].x, hi = p[0].x;
        for (int16_t k = 1; k < n; ++k) {
            if (p[k].x < lo) lo = p[k].x;
            if (p[k].x > hi) hi = p[k].x;
        }
        const int16_t rows = scan_rows();
        put(r3d_edge_table(0), top_y, lo, rows);
        put(r3d_edge_table(1), top_y, hi, rows);
        r3d_set_edge_row_range(top_y, top_y);
        return;
    }
    // Each index on the first point of its flat run.
    while (p[prev(top)].y == top_y) top = prev(top);
    while (p[prev(bottom)].y == bottom_y) bottom = prev(bottom);
    // Table 0 follows the point order, not the side of the screen. For the square (0,0), (10,0),
    // (10,10), (0,10) it gets x = 10 and table 1 gets x = 0, which is why the fillers must order
    // each pair.
    for (int16_t k = top; k != bottom; k = next(k)) scn_rasterise_edge(p[k].x, p[k].y, p[next(k)].x, p[next(k)].y, 0);
    for (int16_t k = bottom; k != top; k = next(k)) scn_rasterise_edge(p[k].x, p[k].y, p[next(k)].x, p[next(k)].y, 1);
    r3d_set_edge_row_range(top_y, bottom_y);
}

void scn_fill_spans(uint8_t colour) { r3d_fill_spans(colour); }
void scn_fill_spans_interlaced(uint8_t colour) { r3d_fill_spans_alternate(colour); }
void scn_set_scan_bounds(int16_t top, int16_t bottom) { r3d_set_edge_row_range(top, bottom); }

void scn_blend_vertices(Object3D* dst, const Object3D* a, const Object3D* b, int16_t t) {
    if (!dst || !a || !b || !dst->model || !a->model || !b->model) return;
    Model3D* d = dst->model;
    const Model3D* ma = a->model;
    const Model3D* mb = b->model;
    // The smallest of the three counts bounds the blend; vertices of dst beyond it keep their
    // values.
    int32_t n = d->vertex_count;
    if (ma->vertex_count < n) n = ma->vertex_count;
    if (mb->vertex_count < n) n = mb->vertex_count;
    if (n <= 0) return;
    for (int32_t i = 0; i < 3 * n; ++i) {
        const int16_t va = ma->vertices[i], vb = mb->vertices[i];
        // Equal values are copied because the shifts round down: 5 and 5 at t = 16 would give 2 +
        // 2 = 4, and unmoved vertices would jitter.
        if (t == 0 || va == vb) {
            d->vertices[i] = va;
        } else if (t == 31) {
            // The formula would stop at 31/32 of the way, so the last step takes B's value
            // outright.
            d->vertices[i] = vb;
        } else {
            // 16-bit products, shifted with sign.
            const int16_t pb = r3d_low16(int32_t(vb) * t), pa = r3d_low16(int32_t(va) * (32 - t));
            // For va = 100, vb = 200 and t = 8 this is 1600 >> 5 = 50 plus 2400 >> 5 = 75, so 125.
            // Coordinates up to 1057 in size keep both products within 16 bits, as 1057 * 31 =
            // 32767.
            d->vertices[i] = r3d_add16(int16_t(pb >> 5), int16_t(pa >> 5));
        }
    }
}
