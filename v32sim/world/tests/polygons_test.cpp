// The polygon pipeline, seen in the points and colours handed to
// gr_fill_polygon: facing, shading, the colour map, near-plane and window
// clipping. The camera sits at the origin looking along +y (x right, z
// up), zoom 7, so that n = 128.
#include "shape_fixture.h"

namespace {

using namespace v32test;
using tools::ShapeVertex;

class Polygons : public ShapeTest {};

std::vector<std::pair<int, int>> points(const Fill& f) {
    std::vector<std::pair<int, int>> p;
    for (size_t i = 0; i < f.x.size(); ++i) p.emplace_back(f.x[i], f.y[i]);
    return p;
}

// A horizontal square of half 100, normal (0, 0, 2048) unless given.
tools::ShapeDesc square(uint8_t flags, uint8_t colour, ShapeVertex normal = {0, 0, 2048}) {
    return one_part({{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}, normal},
                    {polygon(flags, colour, 4, {0, 1, 2, 3})}, 142);
}

TEST_F(Polygons, AOneSidedPolygonFacingAwayOrEdgeOnIsDropped) {
    load(0, {square(0x80 | 1, 40), square(0x80 | 3, 40), square(0x80, 40)});
    struct Case {
        uint16_t shape;
        int32_t eye_z;
        size_t fills;
    } cases[] = {
        {0, 300, 1},   // seen from above: faces the eye
        {0, 0, 0},     // edge-on: n . q = 0
        {0, -300, 0},  // from below
        {1, 0, 0},     // kind 3 is one-sided too
        {1, 300, 1},
        {2, 0, 1},     // always drawn: no facing test
        {2, -300, 1},
    };
    for (const Case& c : cases) {
        fills.clear();
        look_from({0, 0, c.eye_z});
        draw(c.shape, {0, 1000, 0});
        EXPECT_EQ(fills.size(), c.fills) << c.shape << " at z " << c.eye_z;
    }
}

TEST_F(Polygons, ShadingByTheLightIndex) {
    uint8_t* shades = table(0);
    shades[64] = 4;
    shades[100] = 9;  // more than 8: not shaded
    view->shade_table = sys_near_offset(shades);
    load(0, {square(0x80 | 0x20, 64), square(0x80 | 0x20, 64, {1024, -1024, 1449}), square(0x80, 64),
             square(0x20, 64), square(0x80 | 0x20, 100)});
    struct Case {
        const char* label;
        uint16_t shape;
        int32_t eye_z;
        uint8_t fill;
        int16_t index;  // -1: not shaded
    } cases[] = {
        {"front: k 11, +3", 0, 300, 67, 27},
        {"behind: k -12 of the reversed normal, -4", 0, -300, 60, 4},
        {"(1024, -1024, 1449): k 16 counts as 15", 1, 300, 67, 31},
        {"not shaded", 2, 300, 64, -1},
        {"not filled", 3, 300, 64, -1},
        {"9 levels", 4, 300, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fills.clear();
        r3_shade_index = -1;
        look_from({0, 0, c.eye_z});
        draw(c.shape, {0, 1000, 0});
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].fill, c.fill);
        EXPECT_EQ(fills[0].line, c.fill) << "the line of the base colour is shaded with it";
        EXPECT_EQ(r3_shade_index, c.index);
    }
    // Without the 256-colour flag the other colour bytes, never shaded.
    draw_state.colour256 = 0;
    fills.clear();
    look_from({0, 0, 300});
    draw(0, {0, 1000, 0});
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].fill, 64 & 15);
}

TEST_F(Polygons, TheLightIsComputed) {
    const Vec3 l = r3_light;
    EXPECT_NEAR(l.x, 256, 1);
    EXPECT_NEAR(l.y, -256, 1);
    EXPECT_NEAR(l.z, 362, 1);
}

TEST_F(Polygons, TheColourMapTakesEveryColourShadedOrNot) {
    uint8_t* shades = table(0);
    shades[64] = 4;
    uint8_t* map = table(0);
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(255 - i);
    load(0, {square(0x80 | 0x20, 64), square(0x80, 64)});
    tools::ShapePolygon lined = polygon(0x80, 64, 4, {0, 1, 2, 3});
    lined.line256 = 7;
    load(1, {one_part({{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}, {0, 0, 2048}}, {lined}, 142)});
    struct Case {
        uint16_t shape;
        bool shades;
        uint8_t fill, line;
    } cases[] = {{0, true, 255 - 67, 255 - 67}, {0, false, 255 - 64, 255 - 64}, {1, false, 255 - 64, 255 - 64},
                 {2, true, 255 - 64, 255 - 7}};
    for (const Case& c : cases) {
        view->colour_map = sys_near_offset(map);
        view->shade_table = c.shades ? sys_near_offset(shades) : 0;
        fills.clear();
        look_from({0, 0, 300});
        draw(c.shape, {0, 1000, 0});
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].fill, c.fill) << c.shape;
        EXPECT_EQ(fills[0].line, c.line) << c.shape;
    }
}

TEST_F(Polygons, NearPlaneClipping) {
    // A horizontal triangle 64 below the eye: its corner 0 at depth 100,
    // the others at 300.
    const std::vector<ShapeVertex> v = {{0, -100, 0}, {100, 100, 0}, {-100, 100, 0}, {0, 0, 2048}};
    // Wholly behind: depths 20 to 80 with a sphere that still reaches n.
    const std::vector<ShapeVertex> w = {{0, -30, 0}, {30, 30, 0}, {-30, 30, 0}, {0, 0, 2048}};
    load(0, {one_part(v, {polygon(0x80, 5, 3, {0, 1, 2})}, 150), one_part(w, {polygon(0x80, 5, 3, {0, 1, 2})}, 150)});
    look_from({0, 0, 0});
    draw(0, {0, 200, -64});
    ASSERT_EQ(fills.size(), 1u);
    // The crossings lie at depth n, where the projection keeps x and z:
    // x = +-100 * 28 / 200; then the two corners in front at depth 300.
    const std::vector<std::pair<int, int>> want = {{160 - 14, 164}, {160 + 14, 164}, {160 + 42, 127}, {160 - 42, 127}};
    EXPECT_EQ(points(fills[0]), want);
    fills.clear();
    draw(1, {0, 50, -64});
    EXPECT_TRUE(fills.empty()) << "wholly behind: no points, no fill";
}

TEST_F(Polygons, WindowClipping) {
    view->window_x = 88, view->window_y = 15, view->window_width = 145, view->window_height = 90;
    // Upright rectangles facing the eye at depth 1280 (a tenth to the screen).
    const auto upright = [](int16_t hx, int16_t hz) {
        const auto mx = int16_t(-hx), mz = int16_t(-hz);
        return one_part({{mx, 0, mz}, {hx, 0, mz}, {hx, 0, hz}, {mx, 0, hz}, {0, -2048, 0}},
                        {polygon(0x80, 9, 4, {0, 1, 2, 3})}, int16_t(hx + hz));
    };
    load(0, {upright(100, 100), upright(1000, 100)});
    struct Case {
        const char* label;
        uint16_t shape;
        int32_t x;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {"inside", 0, 0, {{150, 70}, {170, 70}, {170, 50}, {150, 50}}},
        {"across the left edge: cut at column 88", 0, -720, {{88, 70}, {98, 70}, {98, 50}, {88, 50}}},
        {"across both side edges", 1, 0, {{88, 70}, {232, 70}, {232, 50}, {88, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fills.clear();
        look_from({0, 0, 0});
        draw(c.shape, {c.x, 1280, 0});
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(points(fills[0]), c.want);
    }
    // The step itself: wholly left of the window gives no points; top and
    // bottom are cut after the sides.
    r3_set_view(view);
    R3Point left[4] = {{10, 20}, {50, 20}, {50, 80}, {10, 80}};
    EXPECT_EQ(r3_window_clip(left, 4), 0);
    R3Point tall[4] = {{100, 0}, {120, 0}, {120, 200}, {100, 200}};
    ASSERT_EQ(r3_window_clip(tall, 4), 4);
    const std::vector<std::pair<int, int>> cut = {{100, 104}, {100, 15}, {120, 15}, {120, 104}};
    std::vector<std::pair<int, int>> got;
    for (const R3Point& p : tall) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, cut);
}

TEST_F(Polygons, APolygonPastTwentyPointsIsNotDrawn) {
    // Rings of corners, radius 80 pixels at depth 1280, in the window
    // 88..319 x 0..199 (centre 204): one corner past a side edge is cut
    // into two points.
    auto ring = [](int corners) {
        std::vector<ShapeVertex> v;
        std::vector<uint8_t> c;
        for (int k = 0; k < corners; ++k) {
            const uint16_t a = uint16_t(k * 65536 / corners);
            v.push_back({int16_t(fx_cos(a) * 800 / 16384), 0, int16_t(fx_sin(a) * 800 / 16384)});
            c.push_back(uint8_t(k));
        }
        v.push_back({0, -2048, 0});
        return one_part(v, {polygon(0x80, 9, uint8_t(corners), c)}, 800);
    };
    load(0, {ring(20), ring(19)});
    view->window_x = 88, view->window_y = 0, view->window_width = 232, view->window_height = 200;
    struct Case {
        const char* label;
        uint16_t shape;
        int32_t x;
        size_t points;  // 0: not drawn
    } cases[] = {
        {"20 corners inside", 0, 0, 20},
        {"20 corners, the leftmost cut: 21 points", 0, -380, 0},
        {"19 corners, the rightmost cut: 20 points", 1, 370, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fills.clear();
        look_from({0, 0, 0});
        draw(c.shape, {c.x, 1280, 0});
        if (c.points == 0) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].x.size(), c.points) << testing::PrintToString(points(fills[0]));
        for (int16_t x : fills[0].x) {
            EXPECT_GE(x, 88);
            EXPECT_LE(x, 319);
        }
    }
}

TEST_F(Polygons, EachVertexIsTransformedOncePerPart) {
    // Seen from above, right and in front, three faces of the cube face the
    // eye: their seven corners are projected once, the eighth (left, back,
    // bottom) and the normals are never transformed.
    load(0, {tools::shape_cube(100, 32)});
    look_from({300, 0, 400});
    draw(0, {0, 1000, 0});
    EXPECT_EQ(fills.size(), 3u);
    int projected = 0;
    for (int i = 0; i < 8; ++i) projected += r3_vertex_cache[i].state == 2;
    EXPECT_EQ(projected, 7);
    EXPECT_EQ(r3_vertex_cache[3].state, 0);
    for (int i = 8; i < 14; ++i) EXPECT_EQ(r3_vertex_cache[i].state, 0);
}

}  // namespace
