#include "tools/v32sim/v32_scene.h"

#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/shape_set_writer.h"
#include "tools/v32sim/terrain_writer.h"

#include <cstdlib>

namespace tools {

namespace {

void rgb(Bytes& p, int index, int r, int g, int b) {
    p[size_t(index * 3)] = uint8_t(r);
    p[size_t(index * 3 + 1)] = uint8_t(g);
    p[size_t(index * 3 + 2)] = uint8_t(b);
}

// A ramp of 16 shades around base (the base at 8 of 16).
void ramp(Bytes& p, int base, int r, int g, int b) {
    for (int s = 0; s < 16; ++s) rgb(p, base - 8 + s, r * (s + 4) / 20, g * (s + 4) / 20, b * (s + 4) / 20);
}

BitmapPicture filled(uint16_t w, uint16_t h, uint8_t colour) { return {w, h, Bytes(size_t(w) * h, colour)}; }

// A picture from a rule of (x, y): its colour, 0 transparent.
template <class F>
BitmapPicture drawn(uint16_t w, uint16_t h, F colour) {
    BitmapPicture b{w, h, Bytes(size_t(w) * h, 0)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.pixels[size_t(y * w + x)] = uint8_t(colour(x, y));
    return b;
}

// A gauge: a ring around a dark face with a needle toward (dx, dy), each
// -4..4.
void gauge(Bytes& px, int cx, int cy, int radius, int dx, int dy) {
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d <= radius * radius) px[size_t(y * 320 + x)] = d >= (radius - 2) * (radius - 2) ? 22 : 16;
        }
    for (int k = 0; k <= 4 * (radius - 4); ++k)
        px[size_t((cy + dy * k / (4 * 4)) * 320 + cx + dx * k / (4 * 4))] = 23;
}

}  // namespace

Bytes scene_palette_rgb() {
    Bytes p(768, 0);
    // The sky from 48 (high, dark) to 63 (at the horizon, light); the
    // ground and the terrain's flat colours.
    for (int k = 0; k < 16; ++k) rgb(p, 48 + k, 8 + k * 2, 14 + k * 2, 32 + k * 2);
    rgb(p, kSceneGround, 18, 26, 10);
    rgb(p, 2, 12, 36, 10);   // the hill
    rgb(p, 4, 30, 32, 12);   // the ridge
    rgb(p, 6, 40, 26, 14);   // the plateau
    rgb(p, 8, 24, 24, 26);   // the runway
    // The cockpit's greys 16 to 23, and the frame's.
    for (int k = 0; k < 8; ++k) rgb(p, 16 + k, 6 + k * 5, 6 + k * 5, 8 + k * 5);
    rgb(p, kSceneFrame[0], 44, 44, 46);
    rgb(p, kSceneFrame[1], 30, 30, 32);
    rgb(p, kSceneFrame[2], 18, 18, 20);
    ramp(p, kSceneCube, 63, 20, 10);
    ramp(p, kScenePyramid, 60, 60, 14);
    return p;
}

Bytes scene_shade_table() {
    Bytes t(256, 0);
    t[kSceneCube] = t[kScenePyramid] = 8;
    return t;
}

Bytes scene_cockpit_pixels() {
    Bytes px(64000, 18);
    // Rows 0 to 51: the left view's strip, 52 to 103 the right view's,
    // each a panel with three gauges; 105 to 199 the lower panel.
    for (int band = 0; band < 2; ++band) {
        const int top = band * 52;
        for (int x = 0; x < 320; ++x) px[size_t(top * 320 + x)] = px[size_t((top + 51) * 320 + x)] = 21;
        for (int k = 0; k < 3; ++k) gauge(px, 60 + k * 100 + band * 20, top + 26, 20, k - 1 + band, -3);
    }
    for (int y = 105; y < 200; ++y)
        for (int x = 0; x < 320; ++x) px[size_t(y * 320 + x)] = y == 105 ? 21 : (x / 4 + y / 4) % 9 == 0 ? 19 : 17;
    for (int k = 0; k < 4; ++k) gauge(px, 50 + k * 73, 150, 24, 3 - 2 * k, k == 1 ? 3 : -2);
    for (int x = 20; x < 300; ++x) px[size_t(188 * 320 + x)] = 20;
    return px;
}

std::vector<SceneFile> v32_scene(std::string* error) {
    std::vector<SceneFile> files;
    files.push_back({"t3.dat", terrain_table_file(test_terrain())});
    files.push_back({"objects.dat", shape_set_file({shape_cube(100, kSceneCube), shape_pyramid(150, kScenePyramid)})});
    files.push_back({"w3.wld", world_file(test_world())});
    Bytes palette = palette_file("VGA", scene_palette_rgb(), error);
    if (palette.empty()) return {};
    files.push_back({"scene.pal", palette});
    files.push_back({"shades.tab", scene_shade_table()});
    Bytes cockpit = screen_file(scene_cockpit_pixels(), ScreenLayers{}, error);
    if (cockpit.empty()) return {};
    files.push_back({"cockpit.scr", cockpit});
    // The essential set: 13 and 14 the canopy's lower corners, 16 the side
    // strip's tile; the others small placeholders of the panel's grey.
    std::vector<BitmapPicture> essential;
    for (int k = 0; k < 17; ++k) essential.push_back(filled(4, 4, 20));
    essential[13] = drawn(48, 6, [](int x, int y) { return x < 48 - y * 6 ? kSceneFrame[1] : 0; });
    essential[14] = drawn(48, 6, [](int x, int y) { return x >= y * 6 ? kSceneFrame[1] : 0; });
    essential[16] = drawn(64, 16, [](int x, int y) {
        return y == 0 || y == 15 || x == 0 || x == 63 ? 21 : (x == 6 || x == 57) && (y == 4 || y == 11) ? 23 : 19;
    });
    // The optional set: 27 and 28 the upper corners, 29 and 30 the struts,
    // 31 the centre post.
    std::vector<BitmapPicture> optional;
    for (int k = 0; k < 32; ++k) optional.push_back(filled(2, 2, 20));
    optional[27] = drawn(30, 20, [](int x, int y) { return 2 * x + 3 * y < 60 ? kSceneFrame[2] : 0; });
    optional[28] = drawn(30, 20, [](int x, int y) { return 2 * (29 - x) + 3 * y < 60 ? kSceneFrame[2] : 0; });
    optional[29] = drawn(12, 80, [](int x, int y) { return std::abs(x - y * 11 / 79) < 3 ? kSceneFrame[0] : 0; });
    optional[30] = drawn(12, 80, [](int x, int y) { return std::abs(11 - x - y * 11 / 79) < 3 ? kSceneFrame[0] : 0; });
    optional[31] = drawn(122, 8, [](int x, int y) { return std::abs(x - 61) < 4 + y * 2 ? kSceneFrame[1] : 0; });
    const Bytes e = bitmap_set_file(essential, {}, error), o = bitmap_set_file(optional, {}, error);
    if (e.empty() || o.empty()) return {};
    files.push_back({"esntl256.bmp", e});
    files.push_back({"optnl256.bmp", o});
    return files;
}

}  // namespace tools
