// The landing view's background: the ground grid of dots. The grid is
// fixed in the world, on multiples of the spacing, so it slides under the
// viewer and shows both motion and height.
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/polyfill.h"
#include "orvlib/gx/line.h"
#include "orv/play/landing.h"
#include "orvlib/gx/surface.h"
#include "orvlib/system.h"

GroundStyle ground_style;

void lnd_set_ground_style(int16_t range, int16_t spacing_shift, int16_t blend_colour, int16_t dot_colour,
                          int16_t depth_shift, int16_t near_size, int16_t mid_size) {
    GroundStyle& g = ground_style;
    g.range = range;
    g.spacing_shift = spacing_shift;
    g.blend_colour = blend_colour;
    g.dot_colour = dot_colour;
    g.depth_shift = depth_shift;
    // The limits are compared with the depth colour, which starts at 16, hence the added 16. A
    // near size of 5 gives 21, so crosses are drawn for colours 16 to 20. Without depth colouring
    // the compared value is 0.
    g.near_limit = r3d_add16(near_size, 16);
    g.mid_limit = r3d_add16(mid_size, 16);
}

namespace {

// The view's centre row: half the height moved by shift / 128 of it, the
// product in 16 bits as the scene drawer forms it.
int16_t centre_row(int16_t height, int16_t shift) {
    const int16_t half = int16_t(height >> 1);
    // For height 146 and shift 64 the half is 73, the product 4672, and 4672 >> 7 = 36, giving row
    // 109. A product above 32767 wraps negative: shift 500 gives 36500, taken as -29036, and so
    // -227. Widening it would part the background from the scene.
    return r3d_add16(half, int16_t(int16_t(uint16_t(uint16_t(shift) * uint16_t(half))) >> 7));
}
// Shifting as unsigned keeps negative coordinates well defined, and the mask holds the count
// within 0 to 31.
int32_t shl32(int32_t v, int16_t k) { return int32_t(uint32_t(v) << (k & 31)); }
int32_t abs16(int16_t v) { return v < 0 ? -int32_t(v) : v; }

}  // namespace

void lnd_draw_ground_dots(GxSurface* surface, const Pose3D* camera, int16_t d, int16_t shift) {
    const GroundStyle& g = ground_style;
    const int16_t w = surface->width, h = surface->height;
    const int16_t cx = int16_t(w >> 1), cy = centre_row(h, shift);
    const int16_t k = g.spacing_shift, e = g.depth_shift;
    const int32_t camx = camera->world_x, camz = camera->world_z;
    const int16_t yr = int16_t(-int32_t(r3d_low16(camera->world_y)));
    const int16_t n = int16_t(r3d_low16(int32_t(g.range) >> k) >> 1);
    // The camera's own grid cell, rounded down, anchors the loop. With k = 12 and the camera at x
    // = 10000 the cell is 2, so point j = 0 lies at 8192, or -1808 relative to the camera. At x =
    // 10100 the same point is at -1908: the dots stay put in the world.
    const int32_t gx = camx >> k, gz = camz >> k;
    const bool deep = lib_config.display_type == 19;
    for (int16_t i = int16_t(-n); i <= n; ++i) {
        for (int16_t j = int16_t(-n); j <= n; ++j) {
            const int16_t rel[3] = {r3d_low16(r3d_sub32(shl32(r3d_add32(j, gx), k), camx)), yr,
                                    r3d_low16(r3d_sub32(shl32(r3d_add32(i, gz), k), camz))};
            int16_t v[3];
            r3d_matrix_vector(camera->matrix, rel, v);
            // Points level with or behind the camera must go before the projection, which divides
            // by depth.
            if (v[2] <= 0) continue;
            int16_t t = 0;
            if (e != 0) {
                int16_t m = r3d_low16((abs16(v[0]) + abs16(v[1]) + abs16(v[2])) >> e);
                if (m < 0) m = 0;
                if (m > 63) m = 63;
                // The clamped 0 to 63 becomes colour 16 to 47. None of these is 79, so the skip
                // below can only be caused by dot_colour.
                t = int16_t(16 + m / 2);
            }
            const uint8_t colour = uint8_t(e != 0 && deep ? t : g.dot_colour);
            if (colour == 79) continue;
            int16_t p[2] = {0, 0};
            r3d_project(v, d, p);
            const int16_t sx = r3d_add16(p[0], cx), sy = r3d_add16(p[1], cy);
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
            gx_put_pixel(sx, sy, colour, surface);
            if (t < g.near_limit) {
                gx_put_pixel(int16_t(sx - 1), sy, colour, surface);
                gx_put_pixel(int16_t(sx + 1), sy, colour, surface);
                gx_put_pixel(sx, int16_t(sy - 1), colour, surface);
                gx_put_pixel(sx, int16_t(sy + 1), colour, surface);
            } else if (t < g.mid_limit) {
                gx_put_pixel(int16_t(sx + 1), int16_t(sy + 1), colour, surface);
            }
        }
    }
}

namespace {

// A point 10000 units along the pose's view axis from the camera's scene
// position, 16-bit.
void ahead_point(const Pose3D* pose, const Pose3D* camera, int16_t* p) {
    const int16_t* m = pose->matrix;
    const int16_t at[3] = {camera->x, camera->y, camera->z};
    // The view axis is the matrix's third column, in fractions where 16384 stands for 1, so the
    // shift by 14 brings the product back to units.
    for (int r = 0; r < 3; ++r) p[r] = r3d_add16(r3d_low16(r3d_mul(m[3 * r + 2], 10000) >> 14), at[r]);
}
void fill_clipped(GxPoint* quad, uint8_t colour, GxSurface* s) {
    // Clipping can add corners, so the array has room beyond the four copied in. A quad wholly
    // outside yields no points and draws nothing.
    GxPoint points[20];
    for (int i = 0; i < 4; ++i) points[i] = quad[i];
    const int16_t n = gx_clip_polygon(4, points, 0, 0, int16_t(s->width - 1), int16_t(s->height - 1));
    if (n > 0) r3d_fill_polygon(n, points, colour, s);
}
int32_t abs32(int32_t v) { return v < 0 ? r3d_sub32(0, v) : v; }
int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

}  // namespace

void lnd_draw_horizon(Pose3D* camera, GxSurface* surface, int16_t d, uint8_t ground_colour, uint8_t sky_colour,
                      int16_t shift) {
    r3d_renormalise_pose(camera);
    const int16_t w = surface->width, h = surface->height;
    const int16_t cx = int16_t(w >> 1), cy = centre_row(h, shift);
    // Where the projections at or behind the camera land is not looked at:
    // they keep the clamped values r3d_project_point gives.
    int16_t p[3], out[2];
    ahead_point(camera, camera, p);
    // With y pointing down, -1000 is above the ground plane. The projection of this point, x0 and
    // y0, tells later which side of the horizon is sky.
    p[1] = -1000;
    r3d_project_point(p, camera, d, out);
    const int32_t x0 = int32_t(out[0]) + cx, y0 = int32_t(out[1]) + cy;

    int32_t xk[2], yk[2], xd[2], yd[2];
    int16_t qx[2], qy[2];
    for (int side = 0; side < 2; ++side) {
        Pose3D turned = *camera;
        r3d_rotate_pose(1, int16_t(side == 0 ? 10 : -10), &turned);
        int16_t q[3];
        ahead_point(&turned, camera, q);
        qx[side] = q[0];
        qy[side] = q[1];
        q[1] = 0;
        // The two ground points are projected twice: at distance 1000 for the slope, whatever d
        // is, and at d for the line's place on the picture.
        r3d_project_point(q, camera, 1000, out);
        xk[side] = int32_t(out[0]) + cx;
        yk[side] = int32_t(out[1]) + cy;
        r3d_project_point(q, camera, d, out);
        xd[side] = int32_t(out[0]) + cx;
        yd[side] = int32_t(out[1]) + cy;
    }
    int32_t spread = abs32(r3d_sub32(xd[1], xd[0]));
    // More than 4000 pixels between the points at d counts as unusable and forces the fallback
    // below. Otherwise the spread is the size of dxk, so the test for more than 1 also keeps the
    // slope's division away from zero.
    spread = spread > 4000 ? 0 : abs32(r3d_sub32(xk[1], xk[0]));

    if (spread > 1 && qx[0] != qx[1]) {
        const int32_t dxk = r3d_sub32(xk[1], xk[0]);
        // The slope is in thousandths: 40 rows over 400 columns gives 100, and column 319 then
        // lies 31 rows below column 0.
        const int32_t slope = mul32(r3d_sub32(yk[1], yk[0]), 1000) / dxk;
        const int32_t yl = r3d_sub32(yd[0], mul32(xd[0], slope) / 1000);
        const bool upside_down = y0 > r3d_add32(mul32(x0, slope) / 1000, yl);
        const int16_t ends[2] = {r3d_low16(yl), r3d_low16(r3d_add32(mul32(slope, w - 1) / 1000, yl))};
        const int16_t xs[2] = {0, int16_t(w - 1)};
        // Where the horizon end is already past the ground's edge of the picture, the corner goes
        // 10 rows further out so that the quad does not fold back. With h = 146, an end at 50 gets
        // corner 145, while one at 200 gets 210.
        auto far_ground = [&](int16_t y) -> int16_t {
            if (!upside_down) return y < h ? int16_t(h - 1) : r3d_add16(y, 10);
            return y < 0 ? r3d_sub16(y, 10) : int16_t(0);
        };
        const int16_t sky_row = upside_down ? int16_t(h - 1) : int16_t(0);
        GxPoint ground[4] = {{xs[0], ends[0]}, {xs[1], ends[1]}, {xs[1], far_ground(ends[1])}, {xs[0], far_ground(ends[0])}};
        GxPoint sky[4] = {{xs[0], ends[0]}, {xs[1], ends[1]}, {xs[1], sky_row}, {xs[0], sky_row}};
        fill_clipped(ground, ground_colour, surface);
        fill_clipped(sky, sky_colour, surface);
        return;
    }

    int16_t xm;
    bool g;
    // Without a usable slope there are two cases. Equal heights mean no line is in view, and the
    // sign of the height picks one colour for the whole picture. Otherwise the horizon is taken as
    // a vertical line at xm.
    if (qy[0] == qy[1]) {
        xm = -1;
        g = qy[0] >= 0;
    } else {
        xm = int16_t(r3d_add16(r3d_low16(xd[0]), r3d_low16(xd[1])) / 2);
        // If the sky point is right of the line, the ground is on the left. A line beyond the
        // right edge (xm = 400 on a width of 320) then leaves only ground in view. A line beyond
        // the left edge shows the other side, so the answer is flipped.
        g = x0 >= xd[0];
        if (xm < 0) g = !g;
    }
    if (xm < 0 || xm >= w) {
        gx_fill_rect(surface, 0, 0, int16_t(w - 1), int16_t(h - 1), g ? ground_colour : sky_colour);
        return;
    }
    const int16_t ground_edge = x0 < xd[0] ? int16_t(w - 1) : int16_t(0);
    const int16_t sky_edge = ground_edge == 0 ? int16_t(w - 1) : int16_t(0);
    GxPoint ground[4] = {{xm, 0}, {ground_edge, 0}, {ground_edge, int16_t(h - 1)}, {xm, int16_t(h - 1)}};
    GxPoint sky[4] = {{xm, 0}, {sky_edge, 0}, {sky_edge, int16_t(h - 1)}, {xm, int16_t(h - 1)}};
    fill_clipped(ground, ground_colour, surface);
    fill_clipped(sky, sky_colour, surface);
}
