// The landing view's background: the ground grid of dots. The grid is
// fixed in the world, on multiples of the spacing, so it slides under the
// viewer and shows both motion and height.
#include "orv/engine3d/math3d.h"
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
    g.near_limit = r3d_add16(near_size, 16);
    g.mid_limit = r3d_add16(mid_size, 16);
}

namespace {

// The view's centre row: half the height moved by shift / 128 of it, the
// product in 16 bits as the scene drawer forms it.
int16_t centre_row(int16_t height, int16_t shift) {
    const int16_t half = int16_t(height >> 1);
    return r3d_add16(half, int16_t(int16_t(uint16_t(uint16_t(shift) * uint16_t(half))) >> 7));
}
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
    const int32_t gx = camx >> k, gz = camz >> k;
    const bool deep = lib_config.display_type == 19;
    for (int16_t i = int16_t(-n); i <= n; ++i) {
        for (int16_t j = int16_t(-n); j <= n; ++j) {
            const int16_t rel[3] = {r3d_low16(r3d_sub32(shl32(r3d_add32(j, gx), k), camx)), yr,
                                    r3d_low16(r3d_sub32(shl32(r3d_add32(i, gz), k), camz))};
            int16_t v[3];
            r3d_matrix_vector(camera->matrix, rel, v);
            if (v[2] <= 0) continue;
            int16_t t = 0;
            if (e != 0) {
                int16_t m = r3d_low16((abs16(v[0]) + abs16(v[1]) + abs16(v[2])) >> e);
                if (m < 0) m = 0;
                if (m > 63) m = 63;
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
