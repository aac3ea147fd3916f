// Scenes of objects from our builder's model and world files, drawn into
// 256-colour memory surfaces: the far-to-near order, the depth and view
// tests, the near-plane crossings, the two passes by face type, parts by
// their lod limit and objects by their far limit, the colour byte, the far
// flag, the drawn marks, the vertex and sprite hooks; the world drawer's
// range test, visible list and rebuilds, and the adaptive range by direct
// calls; the introduction's variant settings.
#include "orv/engine3d/tests/draw_fixture.h"
#include "orvlib/timer.h"
#include "pc/core/cpu.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using enginetest::DrawTest;
using enginetest::Span;
using tools::Model3DFace;
using tools::Model3DFile;
using tools::Model3DPart;
using Points = std::vector<GxPoint>;
using Vertex = std::array<int16_t, 3>;

// The polygons the fill was handed, in order (every one that reaches the
// edge walk).
std::vector<Points> fills;
void recording_builder(int16_t n, GxPoint* p) {
    fills.emplace_back(p, p + n);
    r3d_build_edges(n, p);
}

class SceneTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        camera = r3d_new_pose(POSE_FULL, 0, 0, 0);
        fills.clear();
    }
    // An object of the model at a scene position (kinds 0 to 2) or at a
    // 24-bit one (kind 3), from a file of our builder.
    Object3D* object(const Model3DFile& m, uint8_t kind, int32_t x, int32_t y, int32_t z) {
        const std::string name = "M" + std::to_string(files++) + ".3D";
        put(name, tools::build_model3d(m));
        Object3D* o = r3d_load_object(name.c_str(), kind, 0, 0, 0);
        if (kind == POSE_COMPACT)
            r3d_set_pose_position(o->pose, x, y, z);
        else
            r3d_set_object_position16(o, int16_t(x), int16_t(y), int16_t(z));
        return o;
    }
    void draw(std::vector<Object3D*> objects, GxSurface* target, int16_t d, const int16_t* rect = nullptr,
              int16_t b = 0, uint8_t c = 0) {
        r3d_draw_scene(int16_t(objects.size()), objects.data(), camera, target, d, rect, b, c);
    }
    Pose3D* camera = nullptr;
    int files = 0;
};

// A rectangle face over view x x1..x2, y y1..y2 at depth z of an object at
// (ox, 0, oz): the model's four vertices.
Model3DFile rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t z, int16_t ox, int16_t oz,
                      int8_t colour, uint8_t type = 2) {
    Model3DFile m;
    m.radius = 200;
    m.vertices = {{int16_t(x1 - ox), y1, int16_t(z - oz)}, {int16_t(x2 - ox), y1, int16_t(z - oz)},
                  {int16_t(x2 - ox), y2, int16_t(z - oz)}, {int16_t(x1 - ox), y2, int16_t(z - oz)}};
    m.faces = {{{0, 1, 2, 3}, type, colour}};
    m.parts = {{0, 0, 0, -1}};
    return m;
}

TEST_F(SceneTest, ObjectsAreDrawnFarToNearByTheExchangeSort) {
    // X, Y and Z with keys 3, 3 and 5: X covers the left two thirds, Y the
    // whole view, Z the right two thirds. Drawn Z, Y, X, Y shows only on
    // the right third and Z nowhere.
    GxSurface* s = surface(19, 40, 20);
    Object3D* x = object(rectangle(-20, -10, 6, 9, 100, 0, 3, 1), POSE_FIXED, 0, 0, 3);
    Object3D* y = object(rectangle(-20, -10, 19, 9, 100, 3, 0, 2), POSE_FIXED, 3, 0, 0);
    Object3D* z = object(rectangle(-7, -10, 19, 9, 100, 0, 5, 3), POSE_FIXED, 0, 0, 5);
    draw({x, y, z}, s, 100);
    EXPECT_EQ(picture(s), std::vector<std::string>(20, std::string(27, '1') + std::string(13, '2')));
}

TEST_F(SceneTest, TheDepthTestAndTheFarLimitSkipObjects) {
    struct Case {
        const char* label;
        int16_t z, far_limit;
        bool drawn;
    } cases[] = {
        {"view z = -radius", -50, -1, false},
        {"view z = 1 - radius", -49, -1, true},
        {"at the far limit", 500, 500, true},
        {"past the far limit", 501, 500, false},
        {"no far limit", 30000, -1, true},
    };
    GxSurface* s = surface(19, 32, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Model3DFile m = rectangle(-4, -4, 4, 4, 0, 0, 0, 7);
        m.radius = 50;
        m.far_limit = c.far_limit;
        Object3D* o = object(m, POSE_FIXED, 0, 0, c.z);
        o->flags |= OBJ3D_DRAWN;
        draw({o}, s, 16);
        EXPECT_EQ((o->flags & OBJ3D_DRAWN) != 0, c.drawn);
    }
}

TEST_F(SceneTest, FacesCrossingTheNearPlaneGetTheirCrossingPoints) {
    // The engine's 16-bit and 32-bit methods of projection and facing.
    for (int16_t cpu : {0, 3}) {
        SCOPED_TRACE(cpu);
        r3d_set_cpu_class(cpu);
        fills.clear();
        r3d_edge_builder = recording_builder;
        GxSurface* s = surface(19, 64, 32);
        GxSurface* want = surface(19, 64, 32);
        // Two vertices in front, one behind: the crossings at z = 10 are
        // (-22, -2) and (23, -3), projected with d = 10 as they are; the centre
        // is (32, 16).
        Model3DFile tri;
        tri.radius = 100;
        tri.vertices = {{-40, -20, 40}, {40, -20, 40}, {0, 20, -30}};
        tri.faces = {{{0, 1, 2}, 2, 9}};
        tri.parts = {{0, 0, 0, -1}};
        draw({object(tri, POSE_FIXED, 0, 0, 0)}, s, 10);
        Points four = {{10, 14}, {22, 11}, {42, 11}, {55, 13}};
        ASSERT_EQ(fills.size(), 1u);
        ASSERT_EQ(fills[0].size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(fills[0][i].x, four[i].x) << i;
            EXPECT_EQ(fills[0][i].y, four[i].y) << i;
        }
        r3d_fill_polygon(4, four.data(), 9, want);
        EXPECT_EQ(picture(s), picture(want));

        // A two-vertex face from z = 40 to z = -20: the crossing (0, 10, 10)
        // twice around the front vertex, a line.
        fills.clear();
        memset(s->pixels, 0, 64 * 32);
        memset(want->pixels, 0, 64 * 32);
        Model3DFile line;
        line.radius = 100;
        line.vertices = {{-30, 20, 40}, {30, 0, -20}};
        line.faces = {{{0, 1}, 0, 4}};
        line.parts = {{0, 0, 0, -1}};
        draw({object(line, POSE_FIXED, 0, 0, 0)}, s, 10);
        Points three = {{32, 26}, {25, 21}, {32, 26}};
        ASSERT_EQ(fills.size(), 2u);  // once in each pass
        for (const Points& p : fills) {
            ASSERT_EQ(p.size(), 3u);
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p[i].x * 1000 + p[i].y, three[i].x * 1000 + three[i].y) << i;
        }
        r3d_fill_polygon(3, three.data(), 4, want);
        EXPECT_EQ(picture(s), picture(want));
        EXPECT_EQ(count(s, 4), 8);

        // Every vertex behind the plane: nothing.
        fills.clear();
        Model3DFile behind = tri;
        behind.vertices = {{-40, -20, 9}, {40, -20, 9}, {0, 20, -30}};
        draw({object(behind, POSE_FIXED, 0, 0, 0)}, s, 10);
        EXPECT_TRUE(fills.empty());
    }
}

TEST_F(SceneTest, FaceTypesDrawInTheirPasses) {
    // Faces 0 to 8 side by side, each known by its first point's x (20 i).
    // Pass 1: type 0 front, type 2 front, other types, lines; pass 2:
    // type 1 back, type 2 back, other types and lines again.
    lib_config.display_type = 13;  // two-point faces through the edge walk
    r3d_edge_builder = recording_builder;
    struct FaceOf {
        uint8_t type;
        bool front;
        int vertices;
    } faces[] = {
        {0, true, 3}, {0, false, 3}, {1, true, 3}, {1, false, 3}, {2, true, 3},
        {2, false, 3}, {3, true, 3}, {5, false, 3}, {0, false, 2},
    };
    Model3DFile m;
    m.radius = 300;
    for (int i = 0; i < 9; ++i) {
        const int16_t x = int16_t(-100 + 20 * i);
        const uint8_t v = uint8_t(m.vertices.size());
        m.vertices.push_back({x, -5, 100});
        m.vertices.push_back({int16_t(x + 10), -5, 100});
        m.vertices.push_back({x, 5, 100});
        Model3DFace f;
        f.type = faces[i].type;
        f.colour = int8_t(i + 1);
        if (faces[i].vertices == 2)
            f.vertices = {uint8_t(v + 1), uint8_t(v + 2)};  // slanted
        else if (faces[i].front)
            f.vertices = {v, uint8_t(v + 1), uint8_t(v + 2)};  // clockwise on the screen
        else
            f.vertices = {v, uint8_t(v + 2), uint8_t(v + 1)};
        m.faces.push_back(f);
    }
    m.parts = {{0, 8, 0, -1}};
    GxSurface* s = surface(19, 200, 20);
    for (int16_t cpu : {0, 3}) {
        SCOPED_TRACE(cpu);
        r3d_set_cpu_class(cpu);
        fills.clear();
        draw({object(m, POSE_FIXED, 0, 0, 0)}, s, 100);
        std::vector<int> order;
        for (const Points& p : fills) order.push_back(p[0].x / 20);
        EXPECT_EQ(order, (std::vector<int>{0, 4, 7, 8, 3, 5, 7, 8}));
    }
}

TEST_F(SceneTest, ABoxOfOurBuilderShowsTheSidesThatFaceTheCamera) {
    r3d_edge_builder = recording_builder;
    GxSurface* s = surface(19, 200, 120);
    Model3DFile m;
    m.radius = 90;
    tools::add_box(m, {0, 0, 0}, {50, 50, 50}, 20);
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].ref_vertex, 8);
    struct Case {
        const char* label;
        int16_t x, y, z;
        size_t sides;
    } cases[] = {{"straight ahead", 0, 0, 300, 1}, {"above, to the left", -200, -150, 400, 3}, {"to the right", 200, 0, 300, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fills.clear();
        draw({object(m, POSE_FIXED, c.x, c.y, c.z)}, s, 100);
        EXPECT_EQ(fills.size(), c.sides);
    }
}

TEST_F(SceneTest, PartsFarToNearAndTheirLodLimits) {
    // Part k has one face at x = 20 k and its reference vertex at depth z.
    struct PartOf {
        int16_t ref_z, lod;
    };
    struct Case {
        const char* label;
        std::vector<PartOf> parts;
        std::vector<int> drawn;  // parts, in drawing order
    } cases[] = {
        {"the farther reference first", {{50, -1}, {300, -1}}, {1, 0}},
        {"160 >> 4 = 10, not past 10", {{160, 10}}, {0}},
        {"175 >> 4 = 10, not past 10", {{175, 10}}, {0}},
        {"176 >> 4 = 11, past 10", {{176, 10}}, {}},
        {"-17 >> 4 = -2 with its sign, not past -2", {{-17, -2}}, {0}},
        {"-17 >> 4 = -2, past -3", {{-17, -3}}, {}},
        {"no limit", {{30000, -1}}, {0}},
    };
    GxSurface* s = surface(19, 200, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fills.clear();
        r3d_edge_builder = recording_builder;
        Model3DFile m;
        m.radius = 300;
        for (size_t k = 0; k < c.parts.size(); ++k) {
            const int16_t x = int16_t(-100 + 20 * int(k));
            const uint8_t v = uint8_t(m.vertices.size());
            m.vertices.push_back({x, -5, 100});
            m.vertices.push_back({int16_t(x + 10), -5, 100});
            m.vertices.push_back({x, 5, 100});
            m.vertices.push_back({0, 0, c.parts[k].ref_z});
            m.faces.push_back({{v, uint8_t(v + 1), uint8_t(v + 2)}, 4, 1});
            m.parts.push_back({int16_t(k), int16_t(k), int16_t(v + 3), c.parts[k].lod});
        }
        draw({object(m, POSE_FIXED, 0, 0, 0)}, s, 100);
        std::vector<int> order;
        // Faces of type 4 are filled in both passes.
        for (size_t i = 0; i < fills.size(); i += 2) order.push_back(fills[i][0].x / 20);
        EXPECT_EQ(order, c.drawn);
    }
}

TEST_F(SceneTest, TheColourByteLosesItsTopBitAndTheFarFlagHalvesTheRows) {
    GxSurface* s = surface(19, 40, 20);
    draw({object(rectangle(-4, -4, 4, 4, 100, 0, 0, int8_t(0x85)), POSE_FIXED, 0, 0, 0)}, s, 100);
    EXPECT_EQ(count(s, 5), 81);
    EXPECT_EQ(count(s, 0x85), 0);

    // Radius 100: at view z 25100 the depth less the radius is the
    // threshold itself (every row), at 25101 past it (even rows only).
    struct Case {
        int16_t z;
        std::vector<Span> spans;
    } cases[] = {
        {25100, {{6, 11, 29}, {7, 11, 29}, {8, 11, 29}, {9, 11, 29}, {10, 11, 29}, {11, 11, 29},
                 {12, 11, 29}, {13, 11, 29}, {14, 11, 29}}},
        {25101, {{6, 11, 29}, {8, 11, 29}, {10, 11, 29}, {12, 11, 29}, {14, 11, 29}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        memset(s->pixels, 0, 800);
        Model3DFile m = rectangle(-10, -5, 10, 5, 0, 0, 0, 3);
        m.radius = 100;
        draw({object(m, POSE_FIXED, 0, 0, c.z)}, s, 25000);
        EXPECT_EQ(picture(s), picture_of(40, 20, c.spans, '3'));
        EXPECT_EQ(r3d_far_flag, 0);
    }
}

TEST_F(SceneTest, DrawnObjectsAreMarkedAndLoseBits6) {
    GxSurface* s = surface(19, 32, 16);
    Model3DFile m = rectangle(-4, -4, 4, 4, 0, 0, 0, 7);
    m.radius = 20;
    Object3D* drawn = object(m, POSE_FIXED, 0, 0, 100);
    Object3D* behind = object(m, POSE_FIXED, 0, 0, -100);
    Object3D* inactive = object(m, POSE_FIXED, 0, 0, 100);
    drawn->flags |= 0x0006;
    behind->flags |= 0x0006 | OBJ3D_DRAWN;
    inactive->flags = OBJ3D_DRAWN | 0x0006;
    draw({drawn, behind, inactive}, s, 16);
    EXPECT_EQ(drawn->flags & 0x0046, OBJ3D_DRAWN);
    EXPECT_EQ(behind->flags & 0x0046, 0x0006);
    EXPECT_EQ(inactive->flags, OBJ3D_DRAWN | 0x0006);
}

struct HookCall {
    int16_t x, y, z;
    std::array<int16_t, 3> first_vertex;
};
std::vector<HookCall> hook_calls;
size_t hook_stops_at = 0;

TEST_F(SceneTest, TheVertexHookSeesEachObjectAndCanStopTheScene) {
    r3d_vertex_hook = [](const int16_t* v, int16_t x, int16_t y, int16_t z) -> uint8_t {
        hook_calls.push_back({x, y, z, {v[0], v[1], v[2]}});
        return hook_calls.size() == hook_stops_at ? 1 : 0;
    };
    GxSurface* s = surface(19, 40, 20);
    Model3DFile m = rectangle(-4, -4, 4, 4, 0, 0, 0, 7);
    m.radius = 20;
    // Far to near: the 24-bit one at (5, 0, 300) from the camera, the one
    // turned by 90 degrees at (0, 0, 200), the nearest at (0, 0, 100).
    Object3D* compact = object(m, POSE_COMPACT, 70005, 0, 70300);
    Object3D* turned = object(m, POSE_YAW, 0, 0, 200);
    r3d_rotate_pose(1, 90, turned->pose);
    Object3D* near = object(m, POSE_FIXED, 0, 0, 100);
    r3d_set_pose_position(camera, 70000, 0, 70000);

    // c = 0: never asked.
    hook_calls.clear();
    hook_stops_at = 0;
    draw({near, turned, compact}, s, 300);
    EXPECT_TRUE(hook_calls.empty());
    EXPECT_GT(count(s, 7), 0);

    hook_calls.clear();
    draw({near, turned, compact}, s, 300, nullptr, 0, 1);
    ASSERT_EQ(hook_calls.size(), 3u);
    EXPECT_EQ(hook_calls[0].x, 5);
    EXPECT_EQ(hook_calls[0].z, 300);
    EXPECT_EQ(hook_calls[0].first_vertex, (std::array<int16_t, 3>{1, -4, 300}));
    // (-4, -4, 0) turned by 90 degrees about the vertical axis: (0, -4, 4).
    EXPECT_EQ(hook_calls[1].z, 200);
    EXPECT_EQ(hook_calls[1].first_vertex, (std::array<int16_t, 3>{0, -4, 204}));
    EXPECT_EQ(hook_calls[2].z, 100);

    // Stopped at the second: it and the third are marked drawn, not drawn.
    hook_calls.clear();
    hook_stops_at = 2;
    memset(s->pixels, 0, 800);
    for (Object3D* o : {near, turned, compact}) o->flags = uint16_t((o->flags | 0x0006) & ~OBJ3D_DRAWN);
    draw({near, turned, compact}, s, 300, nullptr, 0, 1);
    EXPECT_EQ(hook_calls.size(), 2u);
    for (Object3D* o : {near, turned, compact}) EXPECT_EQ(o->flags & 0x0046, OBJ3D_DRAWN);
    // Only the farthest reached the surface: 9 x 9 pixels at its depth.
    EXPECT_EQ(count(s, 7), 81);
}

struct SpriteCall {
    int16_t entry;
    Object3D* object;
    int16_t cx, cy;
};
std::vector<SpriteCall> sprite_calls;

TEST_F(SceneTest, SpritesGoToTheirHookAtTheViewsCentre) {
    r3d_sprite_object_hook = [](GxSurface*, int16_t entry, Object3D* o, int16_t cx, int16_t cy) {
        sprite_calls.push_back({entry, o, cx, cy});
    };
    GxSurface* s = surface(19, 40, 30);
    Model3DFile m = rectangle(-4, -4, 4, 4, 0, 0, 0, 7);
    m.radius = 20;
    m.flags = OBJ3D_SPRITE;
    Object3D* plain = object(rectangle(-4, -4, 4, 4, 0, 0, 0, 8), POSE_FIXED, 0, 0, 50);
    Object3D* sprite = object(m, POSE_FIXED, 0, 0, 100);
    Object3D* behind = object(m, POSE_FIXED, 0, 0, -100);
    // The view (4, 2)-(23, 21): centre (14, 12), moved by b / 128 of 10.
    const int16_t rect[4] = {4, 2, 23, 21};
    struct Case {
        int16_t b, cy;
    } cases[] = {{0, 12}, {128, 22}, {-128, 2}, {64, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        sprite_calls.clear();
        draw({plain, sprite, behind}, s, 40, rect, c.b);
        ASSERT_EQ(sprite_calls.size(), 1u);
        EXPECT_EQ(sprite_calls[0].entry, 1);
        EXPECT_EQ(sprite_calls[0].object, sprite);
        EXPECT_EQ(sprite_calls[0].cx, 14);
        EXPECT_EQ(sprite_calls[0].cy, c.cy);
        EXPECT_EQ(sprite->flags & OBJ3D_DRAWN, 0);
        EXPECT_EQ(count(s, 7), 0);
        EXPECT_NE(plain->flags & OBJ3D_DRAWN, 0);
    }
}

// The world of n objects of model B.3D (radius 50, the far limit given)
// at x = xs[i] (or the last one given), z = 0.
class WorldTest : public SceneTest {
protected:
    World3D* world(size_t n, std::vector<int32_t> xs, int16_t far_limit = -1, int16_t radius = 50) {
        Model3DFile m = rectangle(-4, -4, 4, 4, 0, 0, 0, 7);
        m.radius = radius;
        m.far_limit = far_limit;
        put("B.3D", tools::build_model3d(m));
        tools::World3DFile w;
        w.names = {"B.3D"};
        for (size_t i = 0; i < n; ++i) {
            tools::World3DInstance in;
            in.kind = POSE_FIXED;
            in.x = xs[std::min(i, xs.size() - 1)];
            w.instances.push_back(in);
        }
        put("W.3DW", tools::build_world3d(w));
        return r3d_load_world("W.3DW", 0);
    }
    void draw_world(World3D* w, bool rebuild = true) {
        if (rebuild)
            r3d_draw_world(int16_t(w->object_count), w->objects, camera, target, 16, nullptr, 0, 0);
        else
            r3d_draw_world_scene(int16_t(w->object_count), w->objects, camera, target, 16, nullptr, 0, 0);
    }
    void SetUp() override {
        SceneTest::SetUp();
        target = surface(19, 32, 16);
    }
    GxSurface* target = nullptr;
};

TEST_F(WorldTest, TheRangeTestOfARebuildAndOfARefresh) {
    // Bias 1000, radius 50: range 1050 (strict); far limit 500 (strict in
    // a rebuild, reached in a refresh).
    struct Case {
        const char* label;
        int32_t dx;
        int16_t far_limit;
        bool rebuilt, refreshed;
    } cases[] = {
        {"at radius + bias", 1050, -1, false, false},
        {"one inside", 1049, -1, true, true},
        {"on the other side", -1049, -1, true, true},
        {"at the far limit", 500, 500, false, true},
        {"one inside the far limit", 499, 500, true, true},
        {"past the far limit", 501, 500, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        r3d_set_pose_position(camera, 100000, 0, 0);
        World3D* w = world(1, {100000 + c.dx}, c.far_limit);
        draw_world(w);
        EXPECT_EQ(r3d_world_is_visible(0), c.rebuilt);
        r3d_world_refresh_object(w->objects, camera, 0);
        EXPECT_EQ(r3d_world_is_visible(0), c.refreshed);
        EXPECT_EQ(r3d_visible_count, c.refreshed ? 1 : 0);
        r3d_free_world(w);
    }
    // z is tested the same way, y not at all; a kept object's scene
    // position is its place from the camera.
    r3d_set_pose_position(camera, 100000, 0, 5000);
    World3D* w = world(1, {100020});
    int32_t x, y, z;
    r3d_get_pose_position(w->objects[0]->pose, &x, &y, &z);
    r3d_set_pose_position(w->objects[0]->pose, x, 900000, 5300);
    draw_world(w);
    ASSERT_TRUE(r3d_world_is_visible(0));
    EXPECT_EQ(w->objects[0]->pose->x, 20);
    EXPECT_EQ(w->objects[0]->pose->z, 300);
    EXPECT_EQ(camera->x, 0);
    EXPECT_EQ(camera->z, 0);
    r3d_set_pose_position(w->objects[0]->pose, x, 0, 5000 + 1050);
    draw_world(w);
    EXPECT_FALSE(r3d_world_is_visible(0));
    // The far threshold follows the bias: 1000 x 12 / 16.
    EXPECT_EQ(r3d_far_threshold, 750);
    r3d_free_world(w);
}

TEST_F(WorldTest, ARebuildKeepsTheFirst256InArrayOrder) {
    World3D* w = world(300, {0});
    r3d_set_pose_position(camera, 0, 0, 0);
    w->objects[3]->flags &= uint16_t(~OBJ3D_ACTIVE);
    draw_world(w);
    EXPECT_EQ(r3d_visible_count, 256);
    EXPECT_FALSE(r3d_world_is_visible(3));
    for (int16_t i = 0; i < 257; ++i)
        if (i != 3) {
            EXPECT_TRUE(r3d_world_is_visible(i)) << i;
        }
    for (int16_t i = 257; i < 300; ++i) EXPECT_FALSE(r3d_world_is_visible(i)) << i;
    // Every one drawn (the visible list is the scene).
    EXPECT_NE(w->objects[256]->flags & OBJ3D_DRAWN, 0);
    EXPECT_EQ(w->objects[257]->flags & OBJ3D_DRAWN, 0);
    r3d_free_world(w);
}

TEST_F(WorldTest, TheVisibleListIsRebuiltOnlyWhenTheCameraMovedOrOneWasAsked) {
    World3D* w = world(2, {0, 5000});
    r3d_set_pose_position(camera, 0, 0, 0);
    draw_world(w);
    EXPECT_TRUE(r3d_world_is_visible(0));
    EXPECT_FALSE(r3d_world_is_visible(1));
    // Object 1 comes into range; the camera stays: the list stays.
    r3d_set_pose_position(w->objects[1]->pose, 10, 0, 0);
    draw_world(w, false);
    EXPECT_FALSE(r3d_world_is_visible(1));
    // The camera moves by one: rebuilt.
    r3d_set_pose_position(camera, 1, 0, 0);
    draw_world(w, false);
    EXPECT_TRUE(r3d_world_is_visible(1));
    // Out of range again; asked for: rebuilt.
    r3d_set_pose_position(w->objects[1]->pose, 9000, 0, 0);
    draw_world(w, false);
    EXPECT_TRUE(r3d_world_is_visible(1));
    r3d_world_force_rebuild();
    draw_world(w, false);
    EXPECT_FALSE(r3d_world_is_visible(1));
    // r3d_draw_world always rebuilds; the bias set widens the range.
    r3d_set_depth_bias(9000);
    EXPECT_EQ(r3d_depth_bias, 9000);
    draw_world(w);
    EXPECT_TRUE(r3d_world_is_visible(1));
    r3d_set_depth_bias(-2);
    EXPECT_EQ(r3d_depth_bias, -2);
    r3d_free_world(w);
}

// One step of the controller with now - the stored time = elapsed, on the
// clock as it stands (tried again when the clock moved during the step).
void step_controller(int32_t elapsed, bool moved) {
    const R3dRangeController before = r3d_range;
    const int32_t bias = r3d_depth_bias;
    for (int tries = 0; tries < 10; ++tries) {
        const int32_t now = tmr_now_ms();
        r3d_range.last_ms = now - elapsed;
        r3d_range.ring_ms[0] = now - elapsed;
        r3d_adapt_range(moved);
        if (tmr_now_ms() == now) return;
        r3d_range = before;
        r3d_depth_bias = bias;
    }
    FAIL() << "the clock never stood still";
}

TEST_F(WorldTest, TheAdaptiveRangeStepsAndClampsTheBias) {
    pc::sti();
    struct Case {
        const char* label;
        int16_t rtc;
        int32_t bias, elapsed;
        bool moved;
        int32_t after;
    } cases[] = {
        // Without the real-time clock: 10 frames a second, 500 ms for the
        // sixth call; bounds 2000 up, 400 moving, 600 still.
        {"within 25", 0, 1000, 525, false, 1000},
        {"26 slow", 0, 1000, 526, false, 998},
        {"26 fast", 0, 1000, 474, false, 1002},
        {"250 slow", 0, 1000, 750, false, 998},
        {"251 slow", 0, 1000, 751, false, 950},
        {"251 fast", 0, 1000, 249, false, 1050},
        {"above the upper bound", 0, 1990, 100, false, 2000},
        {"below the lower bound moving", 0, 420, 900, true, 400},
        {"below the lower bound still", 0, 620, 900, false, 600},
        {"below the moving bound, still", 0, 500, 900, false, 600},
        // With it: 400 ms over four calls, every call.
        {"within 50", 1, 1000, 450, false, 1000},
        {"51 slow", 1, 1000, 451, false, 998},
        {"100 fast", 1, 1000, 300, false, 1002},
        {"101 fast", 1, 1000, 299, false, 1050},
        {"a 16-bit difference", 1, 1000, 65536 + 400, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lib_config.rtc_allowed = c.rtc;
        r3d_set_frame_rate(10, 400, 600, 2000);
        EXPECT_EQ(r3d_range.target_ms, c.rtc ? 400 : 500);
        r3d_depth_bias = c.bias;
        r3d_world_rebuild = 0;
        if (!c.rtc) {
            // Five calls measure nothing, whatever the time.
            for (int i = 0; i < 5; ++i) step_controller(90000, c.moved);
            EXPECT_EQ(r3d_depth_bias, c.bias);
            EXPECT_EQ(r3d_range.counter, 5);
        }
        step_controller(c.elapsed, c.moved);
        EXPECT_EQ(r3d_depth_bias, c.after);
        EXPECT_EQ(r3d_world_rebuild, c.after != c.bias ? 1 : 0);
        if (!c.rtc) {
            EXPECT_EQ(r3d_range.counter, 0);
        }
    }
    // The ring takes each call's time, oldest first.
    lib_config.rtc_allowed = 1;
    r3d_set_frame_rate(10, 400, 600, 2000);
    r3d_range.ring_ms[1] = 11, r3d_range.ring_ms[2] = 22, r3d_range.ring_ms[3] = 33;
    step_controller(400, false);
    EXPECT_EQ(r3d_range.ring_ms[0], 11);
    EXPECT_EQ(r3d_range.ring_ms[2], 33);
    EXPECT_NEAR(r3d_range.ring_ms[3], tmr_now_ms(), 60);
    // Target 0 (the play module never sets a rate): the bias stays.
    r3d_set_frame_rate(0, 400, 600, 2000);
    EXPECT_EQ(r3d_range.target_ms, 0);
    r3d_set_depth_bias(1234);
    for (int i = 0; i < 12; ++i) step_controller(90000, false);
    EXPECT_EQ(r3d_depth_bias, 1234);
    // Through the world drawer: every frame a step.
    lib_config.rtc_allowed = 1;
    r3d_set_frame_rate(10, 400, 600, 2000);
    World3D* w = world(1, {0});
    r3d_range.ring_ms[0] = tmr_now_ms() - 5000;
    r3d_set_depth_bias(1000);
    draw_world(w);
    EXPECT_EQ(r3d_depth_bias, 950);
    r3d_free_world(w);
}

TEST_F(SceneTest, TheIntroductionsSettings) {
    r3d_edge_builder = recording_builder;
    GxSurface* s = surface(19, 64, 32);
    // Near plane 5: vertices at depth 5 are in front, one at 4 behind.
    Model3DFile tri;
    tri.radius = 100;
    tri.vertices = {{-40, -20, 5}, {40, -20, 5}, {0, 20, 4}};
    tri.faces = {{{0, 1, 2}, 4, 9}};
    tri.parts = {{0, 0, 0, -1}};
    draw({object(tri, POSE_FIXED, 0, 0, 0)}, s, 1);
    EXPECT_TRUE(fills.empty());  // all behind the play module's plane
    r3d_variant.near_plane = 5;
    draw({object(tri, POSE_FIXED, 0, 0, 0)}, s, 1);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].size(), 4u);  // two vertices and two crossings at depth 5
    r3d_variant.near_plane = 10;

    // Projection failures honoured: the vertex whose x saturates is left
    // out and the rest filled.
    fills.clear();
    r3d_variant.projection_failures = true;
    Model3DFile wide = tri;
    wide.vertices = {{-40, -20, 40}, {30000, -20, 10}, {0, 20, 40}, {-20, 20, 40}};
    wide.faces = {{{0, 1, 2, 3}, 4, 9}};
    draw({object(wide, POSE_FIXED, 0, 0, 0)}, s, 20);
    ASSERT_EQ(fills.size(), 2u);
    ASSERT_EQ(fills[0].size(), 3u);
    EXPECT_EQ(fills[0][0].x * 1000 + fills[0][0].y, 12 * 1000 + 6);
    EXPECT_EQ(fills[0][1].x * 1000 + fills[0][1].y, 32 * 1000 + 26);
    r3d_variant.projection_failures = false;

    // The whole colour byte.
    r3d_variant.colour_mask = 0xFF;
    memset(s->pixels, 0, 64 * 32);
    draw({object(rectangle(-4, -4, 4, 4, 100, 0, 0, int8_t(200)), POSE_FIXED, 0, 0, 0)}, s, 100);
    EXPECT_EQ(count(s, 200), 81);
    r3d_variant.colour_mask = 0x7F;

    // The part switch: switch depth 500 (the collision word), part 2.
    r3d_variant.part_switch = true;
    GxSurface* wide_view = surface(19, 200, 20);
    struct Case {
        int16_t z;
        std::vector<int> parts;
    } cases[] = {{400, {0, 1, 3}}, {600, {2}}, {500, {0, 1, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        fills.clear();
        Model3DFile m;
        m.radius = 300;
        m.collision_size = 500;
        m.spare = 2;
        for (int k = 0; k < 4; ++k) {
            const int16_t x = int16_t(-100 + 20 * k);
            const uint8_t v = uint8_t(m.vertices.size());
            m.vertices.push_back({x, -5, 0});
            m.vertices.push_back({int16_t(x + 10), -5, 0});
            m.vertices.push_back({x, 5, 0});
            m.faces.push_back({{v, uint8_t(v + 1), uint8_t(v + 2)}, 2, 1});
            m.parts.push_back({int16_t(k), int16_t(k), v, -1});
        }
        draw({object(m, POSE_FIXED, 0, 0, c.z)}, wide_view, c.z);
        std::vector<int> parts;
        for (const Points& p : fills) parts.push_back(p[0].x / 20);
        std::sort(parts.begin(), parts.end());
        EXPECT_EQ(parts, c.parts);
    }
    r3d_variant.part_switch = false;

    // Sprites by their model's first word, not by the flag.
    r3d_variant.sprite_models = true;
    sprite_calls.clear();
    r3d_sprite_object_hook = [](GxSurface*, int16_t entry, Object3D* o, int16_t cx, int16_t cy) {
        sprite_calls.push_back({entry, o, cx, cy});
    };
    Object3D* flagged = object(rectangle(-4, -4, 4, 4, 0, 0, 0, 8), POSE_FIXED, 0, 0, 100);
    flagged->flags |= OBJ3D_SPRITE;
    Object3D* first_word = object(rectangle(-4, -4, 4, 4, 0, 0, 0, 8), POSE_FIXED, 0, 0, 100);
    first_word->model->vertex_count = -1;
    draw({flagged, first_word}, s, 100);
    ASSERT_EQ(sprite_calls.size(), 1u);
    EXPECT_EQ(sprite_calls[0].object, first_word);
    EXPECT_NE(flagged->flags & OBJ3D_DRAWN, 0);
    r3d_variant.sprite_models = false;

    // The back-face sum scaled by tens in place of single precision:
    // e = (-1, 0, 0), a x b = (90000, 0, 0).
    EXPECT_EQ(scn_dot3_scaled(200000, 0, 0, 3, 0, 0), 60000);
    EXPECT_EQ(scn_dot3_scaled(40000, 1, 1, 2, 2, 2), 8000);
    const int16_t e[3] = {-1, 0, 0}, a[3] = {0, 300, 0}, b[3] = {0, 0, 300};
    EXPECT_EQ(r3d_triple_product_sign(e, a, b), -1);
    r3d_variant.scaled_back_face_sum = true;
    EXPECT_EQ(r3d_triple_product_sign(e, a, b), -9000);
    r3d_variant.scaled_back_face_sum = false;
}

}  // namespace
