/*
 * Draws lists of polygons from a shape's data block: each is tested for facing, coloured,
 * projected, cut where needed at the near distance and the window, and handed to
 * r3_fill_polygon_hook. draw_list does this for all three entry points, and r3_mode chooses
 * between 16-bit and wider arithmetic. Vertices are transformed on first use and kept in
 * r3_vertex_cache, so polygons sharing a vertex share its result. The block, vertex table, matrix,
 * origin and eye must be set before a list is drawn.
 */
#include "v32sim/world/polygons.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"

#include <cstring>

// The row is the number of shades less one, the column the light step plus 16. Column 16, a step
// of 0, leaves the colour unchanged.
const int8_t r3_shade_offsets[8][32] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {-3, -3, -3, -3, -3, -3, -3, -3, -2, -2, -2, -2, -1, -1, -1, -1, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {-4, -4, -4, -4, -4, -4, -3, -3, -3, -3, -2, -2, -2, -2, -1, -1, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3},
    {-5, -5, -5, -5, -5, -5, -4, -4, -3, -3, -2, -2, -1, -1, -1, -1, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4},
    {-6, -6, -6, -6, -6, -6, -5, -5, -4, -4, -3, -3, -2, -2, -1, -1, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5},
    {-7, -7, -7, -7, -7, -6, -6, -5, -4, -4, -3, -3, -2, -2, -1, -1, 0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 6, 6, 6},
    {-8, -8, -8, -8, -8, -7, -7, -6, -5, -5, -4, -3, -3, -2, -1, -1, 0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 7, 7, 7, 7},
};

R3Vertex r3_vertex_cache[R3_CACHE];
const uint8_t* r3_block;
const uint8_t* r3_part_vertices;
uint8_t r3_part_vertex_count;
uint8_t r3_window_clipping;
int16_t r3_shade_index;
void (*r3_fill_polygon_hook)(int16_t n, const int16_t* xs, const int16_t* ys) = gr_fill_polygon;

namespace {

// The vertex table the cache was filled from. Only this pointer is compared, so a new matrix,
// origin, mode or zoom under the same table needs r3_cache_clear before the next list.
const uint8_t* cache_table;

uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
Vec3 vertex_at(uint8_t index) {
    const uint8_t* v = r3_part_vertices + index * 6;
    return Vec3{int16_t(u16_at(v)), int16_t(u16_at(v + 2)), int16_t(u16_at(v + 4))};
}
// C++ does not define shifts of a 32-bit value by 32 or more, so from 31 on only the sign is
// given.
int32_t shr(int32_t v, int16_t n) { return n >= 31 ? (v < 0 ? -1 : 0) : (v >> n); }

// Transforms and projects a cached vertex once.
const R3Vertex& vertex(uint8_t index) {
    R3Vertex& c = r3_vertex_cache[index];
    // State 0 is not yet computed, 2 is projected and 3 is nearer than r3_near_dist. In state 3 px
    // and pz are not set, and near_clip does not read them.
    if (c.state != 0) return c;
    const Vec3 v = vertex_at(index);
    const LVec3 o = r3_origin;
    const int32_t n = r3_near_dist;
    if (r3_mode == 0 || r3_mode == 3) {
        Vec3 r;
        r3_rotate(&v, &r3_obj_matrix, &r);
        int32_t x = r.x, y = r.y, z = r.z;
        // Here scaling follows the rotation, and a negative shift scales down. The wide branch
        // scales first, in 64 bits, so the low bits survive the rotation's shift by 14.
        if (r3_mode == 3) {
            const int16_t s = r3_vertex_shift;
            if (s < 0) {
                x = shr(x, int16_t(-s)), y = shr(y, int16_t(-s)), z = shr(z, int16_t(-s));
            } else {
                x = int32_t(uint32_t(x) << (s & 31)), y = int32_t(uint32_t(y) << (s & 31)),
                z = int32_t(uint32_t(z) << (s & 31));
            }
        }
        const int16_t cx = int16_t(x + o.x), cy = int16_t(y + o.y), cz = int16_t(z + o.z);
        c.camera = {cx, cy, cz};
        // Mode 3 is left out, so its corners are not marked as behind and its polygons skip the
        // near cut.
        if (r3_mode == 0 && cy < n) {
            c.state = 3;
            return c;
        }
        c.px = fx_div32_sat(int32_t(cx) * (1 << r3_zoom), cy);
        c.pz = fx_div32_sat(int32_t(cz) * (1 << r3_zoom), cy);
    } else {
        const int16_t s = int16_t(r3_vertex_shift & 31);
        const int64_t w[3] = {int64_t(v.x) << s, int64_t(v.y) << s, int64_t(v.z) << s};
        int32_t r[3];
        for (int j = 0; j < 3; ++j) {
            int64_t sum = 0;
            for (int i = 0; i < 3; ++i) sum += w[i] * r3_obj_matrix.m[i][j];
            r[j] = int32_t(sum >> 14);
        }
        c.camera = {int32_t(uint32_t(r[0]) + uint32_t(o.x)), int32_t(uint32_t(r[1]) + uint32_t(o.y)),
                    int32_t(uint32_t(r[2]) + uint32_t(o.z))};
        const LVec3 cam = c.camera;
        if (cam.y < n) {
            c.state = 3;
            return c;
        }
        c.px = r3_project_depth(cam.x, cam.y);
        c.pz = r3_project_depth(cam.z, cam.y);
    }
    c.state = 2;
    return c;
}

template <class Wide>
R3Point crossing(int32_t px, int32_t py, int32_t qx, int32_t qy, int32_t edge) {
    // The point on the line P..Q at x = edge (truncated toward zero).
    const Wide dy = Wide(Wide(py) - qy) * Wide(Wide(edge) - qx);
    return R3Point{edge, int32_t(qy + dy / (Wide(px) - qx))};
}

// Cuts against two parallel edges in one walk round the polygon, looking at each side from the
// previous point P to Q. The result is built in a separate array, so points is unchanged when -1
// reports too many corners.
template <class Wide>
int16_t clip_pass(R3Point* points, int16_t count, bool vertical) {
    const int32_t lo = vertical ? draw_state.clip_x_min : draw_state.clip_y_min;
    const int32_t hi = vertical ? draw_state.clip_x_max : draw_state.clip_y_max;
    auto along = [&](const R3Point& p) { return vertical ? p.x : p.y; };
    auto code = [&](const R3Point& p) { return along(p) < lo ? -1 : along(p) > hi ? 1 : 0; };
    auto cut = [&](const R3Point& p, const R3Point& q, int side) {
        const int32_t edge = side < 0 ? lo : hi;
        if (vertical) return crossing<Wide>(p.x, p.y, q.x, q.y, edge);
        const R3Point t = crossing<Wide>(p.y, p.x, q.y, q.x, edge);
        return R3Point{t.y, t.x};
    };
    R3Point out[R3_POLY_POINTS];
    int16_t n = 0;
    auto emit = [&](const R3Point& p) {
        if (n >= R3_POLY_POINTS) return false;
        out[n++] = p;
        return true;
    };
    for (int16_t i = 0; i < count; ++i) {
        const R3Point& p = points[i == 0 ? count - 1 : i - 1];
        const R3Point& q = points[i];
        const int cp = code(p), cq = code(q);
        bool ok = true;
        if (cp == 0 && cq == 0) {
            ok = emit(q);
        } else if (cp != 0 && cp == cq) {
        } else if (cp == 0) {
            ok = emit(cut(p, q, cq));
        } else if (cq == 0) {
            ok = emit(cut(p, q, cp)) && emit(q);
        } else {
            // The side spans the whole window, so it gives two points; the one on P's edge comes
            // first to keep the corners in order.
            ok = emit(cut(p, q, cp)) && emit(cut(p, q, cq));
        }
        if (!ok) return -1;
    }
    std::memcpy(points, out, sizeof(R3Point) * size_t(n));
    return n;
}

template <class Wide>
int16_t window_clip(R3Point* points, int16_t count) {
    count = clip_pass<Wide>(points, count, true);
    if (count < 0) return -1;
    return clip_pass<Wide>(points, count, false);
}

// Each change between behind and in front adds a crossing. The corner behind is passed first
// whichever way the side runs, so two polygons sharing it truncate to the same point and leave no
// gap.
int16_t near_clip(const R3Corner* corners, int16_t count, R3Point* out, bool wide) {
    int16_t n = 0;
    for (int16_t i = 0; i < count; ++i) {
        const R3Corner& p = corners[i == 0 ? count - 1 : i - 1];
        const R3Corner& q = corners[i];
        if (!q.behind) {
            if (p.behind) {
                if (n >= R3_POLY_POINTS) return -1;
                out[n++] = wide ? r3_near_point32(&p, &q) : r3_near_point(&p, &q);
            }
            if (n >= R3_POLY_POINTS) return -1;
            out[n++] = R3Point{q.px, q.pz};
        } else if (!p.behind) {
            if (n >= R3_POLY_POINTS) return -1;
            out[n++] = wide ? r3_near_point32(&q, &p) : r3_near_point(&q, &p);
        }
    }
    return n;
}

void draw_list(const uint8_t* data) {
    // The list starts with two words, the number of polygons and the offset of the first in
    // r3_block. Each record takes 8 bytes; its last word is the offset of the corner indices,
    // which end with 0xFF.
    const uint16_t count = u16_at(data);
    const uint8_t* polygon = r3_block + u16_at(data + 2);
    if (cache_table != r3_part_vertices) r3_cache_clear();
    const bool wide = r3_mode == 1 || r3_mode == 2;
    for (uint16_t k = 0; k < count; ++k, polygon += 8) {
        // Kind 2 is not drawn, 0 is drawn from both sides, 1 and 3 only from the front. A
        // two-sided polygon with bit 0x20 is still tested, because shading must know when to
        // reverse its normal.
        const uint8_t kind = polygon[0] & 3;
        if (kind == 2) continue;
        bool back = false;
        if (kind != 0 || (polygon[0] & 0x20)) {
            back = r3_face_test(polygon) >= 0;
            if (back && kind != 0) continue;
        }
        r3_poly_colours(polygon, back);
        R3Corner corners[R3_POLY_POINTS];
        int16_t n = 0;
        bool any_behind = false, too_many = false;
        for (const uint8_t* c = r3_block + u16_at(polygon + 6); *c != 0xFF; ++c) {
            if (n >= R3_POLY_POINTS) {
                too_many = true;
                break;
            }
            const R3Vertex& v = vertex(*c);
            const LVec3 cam = v.camera;
            corners[n++] = R3Corner{uint8_t(v.state == 3), cam.x, cam.y, cam.z, v.px, v.pz};
            any_behind |= v.state == 3;
        }
        if (too_many) continue;
        R3Point points[R3_POLY_POINTS];
        if (any_behind) {
            // Only modes 1 and 2 use the 32-bit crossing.
            n = wide ? r3_near_clip32(corners, n, points) : r3_near_clip(corners, n, points);
            if (n < 0) continue;
        } else {
            for (int16_t i = 0; i < n; ++i) points[i] = R3Point{corners[i].px, corners[i].pz};
        }
        // This follows the near cut, whose points are offsets from the centre, and precedes the
        // window cut, whose bounds are screen coordinates.
        r3_poly_to_screen(points, n);
        if (r3_window_clipping && n >= 2) {
            n = wide ? r3_window_clip32(points, n) : r3_window_clip(points, n);
            if (n < 0) continue;
        }
        r3_poly_fill(points, n);
    }
}

}  // namespace

void r3_cache_clear() {
    for (R3Vertex& v : r3_vertex_cache) v.state = 0;
    cache_table = r3_part_vertices;
}

void r3_set_light() {
    const Angles a{0x2000, 0, int16_t(0xA000)};
    Matrix m;
    r3_build_matrix(&a, &m);
    const Vec3 v{0, 512, 0};
    Vec3 l;
    r3_rotate(&v, &m, &l);
    r3_light = l;
}

// The three entries do the same work; r3_mode, not the entry called, decides the arithmetic.
void r3_polygon_a(const uint8_t* data) { draw_list(data); }
void r3_polygon_b(const uint8_t* data) { draw_list(data); }
void r3_polygon_c(const uint8_t* data) { draw_list(data); }

// Multiplies the normal, itself an entry of the vertex table, with the first corner plus
// r3_obj_eye. draw_list takes a negative answer as the front and zero, edge-on, as the back.
// r3_obj_eye must be in the units that r3_work_shift leaves, or the sum mixes two scales.
int32_t r3_face_test(const uint8_t* polygon) {
    const Vec3 n = vertex_at(polygon[5]);
    const Vec3 v = vertex_at(r3_block[u16_at(polygon + 6)]);
    const Vec3 e = r3_obj_eye;
    const int16_t w = r3_work_shift;
    const int32_t q[3] = {shr(v.x, w) + e.x, shr(v.y, w) + e.y, shr(v.z, w) + e.z};
    return int32_t(int64_t(n.x) * q[0] + int64_t(n.y) * q[1] + int64_t(n.z) * q[2]);
}

void r3_poly_colours(const uint8_t* polygon, bool back) {
    const bool c256 = draw_state.colour256 != 0;
    uint8_t line = c256 ? polygon[1] : polygon[3];
    uint8_t fill = c256 ? polygon[2] : polygon[4];
    const bool filled = (polygon[0] & 0x80) != 0;
    draw_state.fill_enable = filled ? 1 : 0;
    const uint8_t* shades = r3_near(r3_shade_table);
    if (filled && (polygon[0] & 0x20) && c256 && shades) {
        const uint8_t levels = shades[fill];
        if (levels >= 1 && levels <= 8) {
            Vec3 n = vertex_at(polygon[5]);
            if (back) n = Vec3{int16_t(-n.x), int16_t(-n.y), int16_t(-n.z)};
            const Vec3 l = r3_obj_light;
            const int64_t dot = int64_t(n.x) * l.x + int64_t(n.y) * l.y + int64_t(n.z) * l.z;
            // A light of length 512 and a normal of length 2048 reach 16 at most, one more than
            // the table's last column, so 16 is lowered to 15.
            int64_t k = dot >> 16;
            if (k == 16) k = 15;
            // Normals of the wrong length are held to the table.
            if (k > 15) k = 15;
            if (k < -16) k = -16;
            r3_shade_index = int16_t(k + 16);
            // With 4 levels, k = 3 and fill colour 40, row 3 and column 19 hold 1, so the colour
            // becomes 41.
            const uint8_t shaded = uint8_t(fill + r3_shade_offsets[levels - 1][k + 16]);
            // A line in the fill's own colour follows the shading, or an outline would appear; a
            // different line colour stays.
            if (line == fill) line = shaded;
            fill = shaded;
        }
    }
    // The map is applied last and so translates the shaded colours, not those in the record.
    if (const uint8_t* map = r3_near(r3_colour_map)) {
        line = map[line];
        fill = map[fill];
    }
    draw_state.fill_colour = fill;
    draw_state.line_colour = line;
}

// With near distance 16, b at x 0, y 8 and f at x 40, y 40, x is 40 * 8 / 32 = 10. The result
// serves as a projected point without a further division, which agrees with vertex() in mode 0
// when r3_near_dist is 1 << r3_zoom.
R3Point r3_near_point(const R3Corner* b, const R3Corner* f) {
    // 16 x 16 -> 32 products, a truncating division.
    const int16_t n = r3_near_dist;
    const int16_t depth = int16_t(f->y - b->y);
    const int16_t along = int16_t(n - b->y);
    if (depth == 0) return R3Point{int16_t(b->x), int16_t(b->z)};
    const int32_t x = int16_t(b->x) + int32_t(int16_t(f->x - b->x)) * along / depth;
    const int32_t z = int16_t(b->z) + int32_t(int16_t(f->z - b->z)) * along / depth;
    return R3Point{int16_t(x), int16_t(z)};
}

R3Point r3_near_point32(const R3Corner* b, const R3Corner* f) {
    const int64_t depth = int64_t(f->y) - b->y;
    const int64_t along = int64_t(r3_near_dist) - b->y;
    if (depth == 0) return R3Point{b->x, b->z};
    const int64_t x = b->x + (int64_t(f->x) - b->x) * along / depth;
    const int64_t z = b->z + (int64_t(f->z) - b->z) * along / depth;
    return R3Point{int32_t(x), int32_t(z)};
}

int16_t r3_near_clip(const R3Corner* corners, int16_t count, R3Point* out) {
    return near_clip(corners, count, out, false);
}
int16_t r3_near_clip32(const R3Corner* corners, int16_t count, R3Point* out) {
    return near_clip(corners, count, out, true);
}

void r3_poly_to_screen(R3Point* points, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        points[i].x = int32_t(uint32_t(r3_centre_x) + uint32_t(points[i].x));
        points[i].y = int32_t(uint32_t(r3_centre_y) - uint32_t(points[i].y));
    }
}

// Both names run the same 64-bit cut, since the points hold 32-bit coordinates in either case and
// their products may not fit in 32 bits.
int16_t r3_window_clip(R3Point* points, int16_t count) { return window_clip<int64_t>(points, count); }
int16_t r3_window_clip32(R3Point* points, int16_t count) { return window_clip<int64_t>(points, count); }

void r3_poly_fill(const R3Point* points, int16_t count) {
    if (count < 1) return;
    int16_t xs[R3_POLY_POINTS], ys[R3_POLY_POINTS];
    for (int16_t i = 0; i < count; ++i) {
        // The hook takes 16-bit coordinates, so with window clipping off the points must already
        // fit that range.
        xs[i] = int16_t(points[i].x);
        ys[i] = int16_t(points[i].y);
    }
    if (r3_fill_polygon_hook) r3_fill_polygon_hook(count, xs, ys);
}
