// The scene renderer under the introduction's engine: the near plane at
// 5, failed projections left out, the part switch, the whole colour byte,
// sprites placed and handed to the blit hook, an object without a model.
// Processor class 0 unless a case names 3.
#include "orv/engine3d/tests/scene_fixture.h"

#include <vector>

namespace {

using enginetest::model_of;
using enginetest::Outcome;
using enginetest::SceneTest;

class SceneDrawTest : public SceneTest {
protected:
    // A view pose at (0, 0, z) looking ahead.
    static Pose3D at_depth(int16_t z) {
        Pose3D p{};
        r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
        p.z = z;
        return p;
    }
    // Draws the model file's object at depth z into a 64 x 64 view, focal 64.
    GxSurface* draw(const tools::Model3DFile& file, int16_t z) {
        put("M.3D", tools::build_model3d(file));
        Object3D* o = scn_load_object("M.3D", POSE_FULL, 0, 0, 0);
        GxSurface* s = surface(19, 64, 64);
        r3d_view = {0, 0, 64, 64, 63, 63};
        Pose3D view = at_depth(z);
        scn_draw_object(o->model, &view, s, 0, 0, 64, 0, 0, 0);
        scn_free_object(o);
        return s;
    }
    static tools::Model3DFile one_face(std::vector<std::array<int16_t, 3>> v, int8_t colour = 9) {
        tools::Model3DFile m = model_of(v);
        m.faces[0].vertices.clear();
        for (uint8_t i = 0; i < v.size(); ++i) m.faces[0].vertices.push_back(i);
        m.faces[0].type = 4;  // no facing test
        m.faces[0].colour = colour;
        return m;
    }
};

TEST_F(SceneDrawTest, ProjectionAnswersItsFailuresOnBothMethods) {
    struct Case {
        int16_t cpu;
        int16_t v[3];
        int16_t status;
        int16_t out[2];
    } cases[] = {
        {0, {10, -20, 40}, 0, {16, -32}},   {3, {10, -20, 40}, 0, {16, -32}},
        {0, {10, 20, 0}, 1, {-1, -1}},      {3, {10, 20, 0}, 1, {-1, -1}},
        {0, {30000, 5, 2}, 1, {32767, -1}}, {3, {30000, 5, 2}, 1, {-1, 160}},
        {0, {5, -30000, 2}, 1, {160, -32768}}, {3, {5, -30000, 2}, 1, {160, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.cpu << " (" << c.v[0] << "," << c.v[1] << "," << c.v[2] << ")");
        r3d_set_cpu_class(c.cpu);
        int16_t out[2] = {-1, -1};
        EXPECT_EQ(scn_project(c.v, 64, out), c.status);
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
    }
    // A point through a pose: not clamped; false on a failure or behind.
    r3d_set_cpu_class(0);
    Pose3D camera = at_depth(0);
    int16_t out[2];
    const int16_t ahead[3] = {100, 50, 10};
    EXPECT_TRUE(scn_project_point(ahead, &camera, 640, out));
    EXPECT_EQ(out[0], 6400);
    EXPECT_EQ(out[1], 3200);
    const int16_t far_out[3] = {1000, 0, 10};
    EXPECT_FALSE(scn_project_point(far_out, &camera, 640, out));
    const int16_t behind[3] = {10, 0, -10};
    EXPECT_FALSE(scn_project_point(behind, &camera, 64, out));
}

TEST_F(SceneDrawTest, TheNearPlaneIsAtDepth5) {
    // A point face: depth 5 projected, 4 not.
    tools::Model3DFile point = one_face({{0, 0, 0}});
    for (int16_t z : {5, 4}) {
        SCOPED_TRACE(z);
        GxSurface* s = draw(point, z);
        EXPECT_EQ(count(s, 9), z == 5 ? 1 : 0);
        gx_free_surface(s);
    }
    // A face wholly behind the plane emits nothing; one across it is cut there.
    GxSurface* s = draw(one_face({{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}), 4);
    EXPECT_EQ(count(s, 9), 0);
    gx_free_surface(s);
    s = draw(one_face({{-10, -10, -5}, {10, -10, -5}, {0, 10, 10}}), 8);
    EXPECT_GT(count(s, 9), 0);
    gx_free_surface(s);
}

TEST_F(SceneDrawTest, AVertexWhoseProjectionSaturatesIsLeftOut) {
    // The quad's last vertex projects far past 32767: the other three fill
    // as the triangle of them does.
    GxSurface* quad = draw(one_face({{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {30000, 20, -14}}), 20);
    GxSurface* triangle = draw(one_face({{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}}), 20);
    EXPECT_GT(count(triangle, 9), 100);
    EXPECT_EQ(picture(quad), picture(triangle));
    gx_free_surface(quad);
    gx_free_surface(triangle);
}

TEST_F(SceneDrawTest, APartSwitchesByDistanceAndColoursUseTheWholeByte) {
    // Three parts, a point face each, colours 1, 2, 3; switch depth 500, part 2.
    tools::Model3DFile m = model_of({{-100, 0, 0}, {0, 0, 0}, {100, 0, 0}});
    m.faces = {{{0}, 4, 1}, {{1}, 4, 2}, {{2}, 4, 3}};
    m.parts = {{0, 0, 0, -1}, {1, 1, 1, -1}, {2, 2, 2, -1}};
    m.collision_size = 500;
    m.spare = 2;
    struct Case {
        int16_t z;
        std::vector<int> colours;  // pixels of colours 1, 2, 3
    } cases[] = {{400, {1, 1, 0}}, {500, {1, 1, 0}}, {600, {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        GxSurface* s = draw(m, c.z);
        EXPECT_EQ((std::vector<int>{count(s, 1), count(s, 2), count(s, 3)}), c.colours);
        gx_free_surface(s);
    }
    m.collision_size = 0;  // no switch: every part
    GxSurface* s = draw(m, 600);
    EXPECT_EQ((std::vector<int>{count(s, 1), count(s, 2), count(s, 3)}), (std::vector<int>{1, 1, 1}));
    gx_free_surface(s);
    // Colour byte 200 fills palette entry 200 (the play module's keeps 72).
    tools::Model3DFile tri = one_face({{-20, -20, 0}, {20, -20, 0}, {0, 20, 0}}, int8_t(-56));
    s = draw(tri, 40);
    EXPECT_GT(count(s, 200), 0);
    EXPECT_EQ(count(s, 72), 0);
    gx_free_surface(s);
    r3d_choose_variant(R3D_PLAY_VARIANT);
    r3d_edge_builder = r3d_build_edges;
    s = draw(tri, 40);
    EXPECT_EQ(count(s, 200), 0);
    EXPECT_GT(count(s, 72), 0);
    gx_free_surface(s);
}

TEST_F(SceneDrawTest, SpritesPickTheirLevelByDepth) {
    SpriteModel sprite{};
    const int16_t frames[8] = {7, 8, -1, 4, 4, 4, 4, 4};
    const int16_t thresholds[8] = {300, 900, 2000, 3000, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        sprite.near_frames[i] = frames[i];
        sprite.near_thresholds[i] = thresholds[i];
        sprite.far_frames[i] = frames[i + 4];
        sprite.far_thresholds[i] = thresholds[i + 4];
    }
    struct Case {
        int16_t depth, frame;
    } cases[] = {{250, 7}, {299, 7}, {300, 8}, {600, 8}, {899, 8}, {1000, -1}};
    for (const Case& c : cases) EXPECT_EQ(scn_sprite_frame(&sprite, c.depth), c.frame) << c.depth;
    // Levels 4 to 7 follow 0 to 3.
    sprite.near_frames[2] = 5;
    EXPECT_EQ(scn_sprite_frame(&sprite, 2500), 4);
    EXPECT_EQ(scn_sprite_frame(&sprite, 2999), 4);
    EXPECT_EQ(scn_sprite_frame(&sprite, 30000), -1);
}

TEST_F(SceneDrawTest, ASpriteIsPlacedOnItsPointAndHandedToTheBlitHook) {
    tools::SpriteModelFile tree;
    tree.thresholds = {300, 900, 0, 0, 0, 0, 0, 0};
    tree.frames = {0, 1, -1, -1, -1, -1, -1, -1};
    tree.radius = 40;
    tree.sheet = "TREES";
    put("TREE.3D", tools::build_sprite_model(tree));
    put_sheet("TREES", {{0, 9, 0, 19}, {10, 29, 4, 13}});
    scn_current_sheet = spr_sheet_load("TREES");
    ASSERT_NE(scn_current_sheet, nullptr);
    Object3D* o = scn_load_object("TREE.3D", POSE_FIXED, 20, 10, 600);
    r3d_set_object_position16(o, 20, 10, 600);
    static std::vector<std::vector<int16_t>> calls;
    calls.clear();
    scn_sprite_blit_hook = [](GxSurface* sheet, GxSurface*, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                              int16_t left, int16_t top) {
        EXPECT_EQ(sheet, +scn_current_sheet->surface);
        calls.push_back({x1, y1, x2, y2, left, top});
    };
    Pose3D camera{};
    r3d_init_pose(&camera, POSE_FULL, 0, 0, 0);
    GxSurface* s = surface(19, 320, 146);
    Object3DSlot list[1] = {o};
    r3d_draw_scene(1, list, &camera, s, 120, nullptr, 0, 0);
    // (20, 10) at depth 600, focal 120: (4, 2) from the centre (160, 73);
    // frame 1 of 20 x 10 pixels stands centred on (164, 75).
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<int16_t>{10, 4, 29, 13, 154, 66}));
    EXPECT_FALSE(o->flags & OBJ3D_DRAWN);  // placed, not drawn
    EXPECT_EQ(count(s, 0), 320 * 146);     // the hook draws nothing
    // Nearer: frame 0; beyond the last level: nothing.
    calls.clear();
    r3d_set_object_position16(o, 0, 0, 200);
    r3d_draw_scene(1, list, &camera, s, 120, nullptr, 0, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<int16_t>{0, 0, 9, 19, 160 - 5, 73 - 19}));
    calls.clear();
    r3d_set_object_position16(o, 0, 0, 1000);
    r3d_draw_scene(1, list, &camera, s, 120, nullptr, 0, 0);
    EXPECT_TRUE(calls.empty());
    gx_free_surface(s);
    scn_free_object(o);
    spr_sheet_free(scn_current_sheet);
    scn_current_sheet = nullptr;
}

TEST_F(SceneDrawTest, AnObjectWithoutAModelIsFatalWithItsSlot) {
    put("M.3D", tools::build_model3d(one_face({{-20, -20, 0}, {20, -20, 0}, {0, 20, 0}})));
    Object3D* objects[4];
    for (Object3D*& o : objects) o = scn_load_object("M.3D", POSE_FULL, 0, 0, 0);
    Model3D* kept = objects[3]->model;
    objects[3]->model = nullptr;
    Pose3D camera{};
    r3d_init_pose(&camera, POSE_FULL, 0, 0, 0);
    GxSurface* s = surface(19, 64, 64);
    Object3DSlot list[4] = {objects[0], objects[1], objects[2], objects[3]};
    Outcome out = run([&] { r3d_draw_scene(4, list, &camera, s, 64, nullptr, 0, 0); });
    EXPECT_EQ(out.code, 2);
    EXPECT_EQ(out.text, "Obj Error 3");
    sys_fatal_nesting = 0;
    // Through the world drawer: the slot in the world, though the objects
    // before it are out of range and not in the visible list.
    for (int i = 0; i < 3; ++i) objects[i]->pose->world_x = 30000;
    out = run([&] { r3d_draw_world(4, list, &camera, s, 64, nullptr, 0, 0); });
    EXPECT_EQ(out.code, 2);
    EXPECT_EQ(out.text, "Obj Error 3");
    sys_fatal_nesting = 0;
    // The play module's drawer passes it over.
    r3d_choose_variant(R3D_PLAY_VARIANT);
    out = run([&] { r3d_draw_scene(4, list, &camera, s, 64, nullptr, 0, 0); });
    EXPECT_FALSE(out.fatal());
    objects[3]->model = kept;
    for (Object3D* o : objects) scn_free_object(o);
    gx_free_surface(s);
}

}  // namespace
