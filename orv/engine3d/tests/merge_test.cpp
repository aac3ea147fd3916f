// Models built in memory: copies, the merge with its weld of vertices and
// faces, the refusal of a merge past the weld's tables, and the swept-box
// collision test with its segment test and the empty slots it passes.
#include "orv/engine3d/tests/engine_fixture.h"
#include "pc/core/memory.h"

#include <cstring>

// gtest's macros take their arguments by reference, which a field of the
// engine's packed records cannot give: such fields are read as copies
// (+field).

namespace {

using enginetest::Engine3DTest;
using enginetest::model_of;
using enginetest::Outcome;
using tools::Model3DFace;
using tools::Model3DFile;

using Matrix = std::array<int16_t, 9>;
using Vertex = std::array<int16_t, 3>;
constexpr int16_t kOne = 0x4000;
constexpr Matrix kIdentity = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};

Matrix matrix_of(const Pose3D* p) {
    Matrix m;
    memcpy(m.data(), p->matrix, sizeof p->matrix);
    return m;
}
std::vector<Vertex> vertices_of(const Model3D* m) {
    std::vector<Vertex> v(size_t(m->vertex_count));
    memcpy(v.data(), m->vertices, v.size() * 6);
    return v;
}
std::vector<uint8_t> indices_of(const Face3D& f) { return std::vector<uint8_t>(f.vertex, f.vertex + f.vertex_count); }
// The bytes a heap block can hold.
int32_t room_of(const void* p) {
    const uint32_t header = pc::far_of(p).linear() - 4;
    return int32_t((mem_header(header) & kMemNextMask) - header - 4);
}

class Merge : public Engine3DTest {
protected:
    Object3D* load(const char* name, const Model3DFile& m, uint8_t kind = POSE_FULL) {
        put(name, tools::build_model3d(m));
        return r3d_load_object(name, kind, 0, 0, 0);
    }
};

TEST_F(Merge, ACopyIsDeepAtANewPoseWithRoomForMore) {
    Model3DFile m = model_of({{1, 2, 3}, {-4, 5, 6}, {7, -8, 9}});
    m.faces = {{{0, 1, 2}, 2, 5}, {{2, 0}, 7, -1}};
    m.parts = {{0, 1, 2, 30}};
    m.radius = 9;
    m.far_limit = 500;
    m.collision_size = 3;
    m.flags = 0x0041;
    Object3D* a = load("A.3D", m, POSE_COMPACT);
    r3d_rotate_pose(1, 40, a->pose);
    const auto before = blocks();
    Object3D* c = r3d_copy_object(a, 0x12345, -1, 70000, 2, 3, 4);
    ASSERT_NE(c, nullptr);
    // Object, model, pose, vertices, faces and parts: six blocks.
    EXPECT_EQ(blocks(), std::make_pair(before.first + 6, before.second));
    const Model3D* cm = c->model;
    EXPECT_EQ(+cm->file_block, nullptr);
    EXPECT_NE(+cm->vertices, +a->model->vertices);
    EXPECT_EQ(vertices_of(cm), vertices_of(a->model));
    ASSERT_EQ(cm->face_count, 2);
    EXPECT_EQ(indices_of(cm->faces[0]), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(indices_of(cm->faces[1]), (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(cm->faces[1].face_type, 7);
    EXPECT_EQ(cm->faces[1].colour, -1);
    ASSERT_EQ(cm->part_count, 1);
    EXPECT_EQ(cm->parts[0].ref_vertex, 2);
    EXPECT_EQ(cm->parts[0].lod_limit, 30);
    EXPECT_EQ(cm->radius, 9);
    EXPECT_EQ(cm->far_limit, 500);
    EXPECT_EQ(cm->collision_size, 3);
    EXPECT_EQ(c->flags, 0x8041);  // every bit of the source's
    // A full pose, the identity, at the low 16 bits of the position.
    EXPECT_EQ(c->pose->kind, POSE_FULL);
    EXPECT_EQ(matrix_of(c->pose), kIdentity);
    EXPECT_EQ(c->pose->x, 0x2345);
    EXPECT_EQ(c->pose->y, -1);
    EXPECT_EQ(c->pose->z, 4464);
    // Room for two more vertices, three faces and four parts.
    EXPECT_GE(room_of(cm->vertices), 6 * 5);
    EXPECT_GE(room_of(cm->faces), 12 * 5);
    EXPECT_GE(room_of(cm->parts), 8 * 5);
    // The copy is its own.
    cm->vertices[0] = 99;
    EXPECT_EQ(a->model->vertices[0], 1);
    r3d_free_object(c);
    EXPECT_EQ(blocks(), before);

    // A clone takes its position sign-extended.
    c = r3d_clone_object(a, -5, 6, 7);
    EXPECT_EQ(int32_t(c->pose->world_x), -5);
    EXPECT_EQ(c->pose->x, -5);
    EXPECT_EQ(c->model->vertex_count, 3);
    r3d_free_object(c);
    EXPECT_EQ(blocks(), before);
    r3d_free_object(a);
}

TEST_F(Merge, ACopyOfASharedInstanceKeepsItsFlagsAndFreesNothing) {
    put("A.3D", tools::build_model3d(model_of({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}})));
    tools::World3DFile file;
    file.names = {"A.3D"};
    file.instances.resize(2);
    put("TWO.3DW", tools::build_world3d(file));
    World3D* w = r3d_load_world("TWO.3DW", 0);
    ASSERT_NE(w, nullptr);
    const auto before = blocks();
    Object3D* c = r3d_copy_object(w->objects[1], 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(c->flags, 0x8180);
    r3d_free_object(c);
    // The copy's six blocks are all still held.
    EXPECT_EQ(blocks(), std::make_pair(before.first + 6, before.second));
    void* blocks_left[] = {c->model->vertices, c->model->faces, c->model->parts, c->model, c->pose, c};
    for (void* p : blocks_left) {
        EXPECT_TRUE(mem_is_block(p));
        mem_free(p);
    }
    EXPECT_EQ(blocks(), before);
    r3d_free_world(w);
}

TEST_F(Merge, MergingWeldsTheCoincidentVertexAtTheOrigin) {
    Model3DFile sq = model_of({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    sq.faces = {{{0, 1, 2, 3}, 0, 1}};
    sq.parts = {{0, 0, 0, -1}};
    sq.radius = 10;
    sq.far_limit = 1000;
    sq.collision_size = 6;
    Model3DFile tri = model_of({{0, 0, 0}, {5, 5, 5}, {6, 6, 6}});
    tri.faces = {{{0, 1, 2}, 2, 7}};
    tri.parts = {{0, 0, 2, 7}};
    tri.radius = 3;
    tri.far_limit = 700;
    tri.flags = 0x0002;
    Object3D* a = load("SQ.3D", sq);
    Object3D* b = load("TRI.3D", tri);
    r3d_set_object_position16(a, 100, 200, 300);
    r3d_rotate_pose(1, 90, a->pose);
    const auto before = blocks();

    Object3D* n = r3d_append_model(a, b, 10, 0, 0);
    ASSERT_NE(n, nullptr);
    const Model3D* m = n->model;
    // 4 + 3 vertices; the triangle's first, moved to (10, 0, 0), is the
    // square's second: the last vertex takes its slot.
    EXPECT_EQ(vertices_of(m), (std::vector<Vertex>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {16, 6, 6}, {15, 5, 5}}));
    ASSERT_EQ(m->face_count, 2);
    EXPECT_EQ(indices_of(m->faces[0]), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(indices_of(m->faces[1]), (std::vector<uint8_t>{1, 5, 4}));  // both faces use vertex 1
    EXPECT_EQ(m->faces[1].face_type, 2);
    EXPECT_EQ(m->faces[1].colour, 7);
    ASSERT_EQ(m->part_count, 2);
    EXPECT_EQ(m->parts[1].first_face, 1);
    EXPECT_EQ(m->parts[1].last_face, 1);
    EXPECT_EQ(m->parts[1].ref_vertex, 4);  // 2 + 4, then through the weld's map
    EXPECT_EQ(m->parts[1].lod_limit, 7);
    EXPECT_EQ(m->radius, 13);
    EXPECT_EQ(m->far_limit, 700);  // the other's
    EXPECT_EQ(m->collision_size, 6);
    EXPECT_EQ(n->flags, 0x8002);  // the other's flags
    EXPECT_EQ(+m->file_block, nullptr);
    // At the origin with the identity, whatever the first object's pose.
    EXPECT_EQ(n->pose->x | n->pose->y | n->pose->z, 0);
    EXPECT_EQ(matrix_of(n->pose), kIdentity);
    // Neither source changed.
    EXPECT_EQ(a->model->vertex_count, 4);
    EXPECT_EQ(b->model->vertices[3], 5);
    EXPECT_EQ(blocks(), std::make_pair(before.first + 6, before.second));
    r3d_free_object(n);

    // The merge replaces the first object and frees it.
    Object3D* merged = a;
    r3d_merge_object(&merged, b, 10, 0, 0);
    EXPECT_NE(merged, a);
    EXPECT_EQ(merged->model->vertex_count, 6);
    EXPECT_EQ(blocks(), std::make_pair(before.first - 1 + 6, before.second));
    r3d_free_object(merged);
    r3d_free_object(b);
}

TEST_F(Merge, TheWeldDropsFacesOfTheSameVerticesAndType) {
    Model3DFile m = model_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    m.faces = {
        {{0, 1, 2}, 0, 1},  // kept
        {{2, 0, 1}, 0, 5},  // the same: another order, another colour
        {{0, 1, 2}, 2, 1},  // kept: another type
        {{0, 1, 3}, 0, 1},  // kept
        {{1, 2, 0}, 0, 9},  // the same as the first
    };
    m.parts = {{0, 4, 3, -1}, {3, 3, 0, -1}};
    Object3D* src = load("DUP.3D", m);
    Object3D* c = r3d_clone_object(src, 0, 0, 0);
    r3d_weld_model(c);
    const Model3D* cm = c->model;
    ASSERT_EQ(cm->face_count, 3);
    EXPECT_EQ(indices_of(cm->faces[0]), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(cm->faces[1].face_type, 2);
    EXPECT_EQ(indices_of(cm->faces[2]), (std::vector<uint8_t>{0, 1, 3}));
    // Last faces lowered below the new count; first faces as they were.
    EXPECT_EQ(cm->parts[0].last_face, 2);
    EXPECT_EQ(cm->parts[1].first_face, 3);
    EXPECT_EQ(cm->parts[1].last_face, 2);
    EXPECT_EQ(cm->vertex_count, 4);
    r3d_free_object(c);

    // The vertex moved into a freed slot is not compared again, and the
    // map takes the last vertex with the coordinates.
    Model3DFile v = model_of({{1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {1, 1, 1}});
    v.faces = {{{0, 2, 3}, 0, 0}};
    v.parts = {{0, 0, 0, -1}};
    Object3D* src2 = load("VTX.3D", v);
    c = r3d_clone_object(src2, 0, 0, 0);
    r3d_weld_model(c);
    EXPECT_EQ(vertices_of(c->model), (std::vector<Vertex>{{1, 1, 1}, {1, 1, 1}, {2, 2, 2}}));
    EXPECT_EQ(indices_of(c->model->faces[0]), (std::vector<uint8_t>{1, 2, 1}));
    EXPECT_EQ(c->model->parts[0].ref_vertex, 1);
    r3d_free_object(c);
    r3d_free_object(src2);
    r3d_free_object(src);
}

TEST(MergeFaces, SameFaceComparesCountTypeAndIndicesNotColour) {
    auto face = [](std::vector<uint8_t> v, uint8_t type, int8_t colour) {
        Face3D f{};
        f.vertex_count = int16_t(v.size());
        memcpy(f.vertex, v.data(), v.size());
        f.face_type = type;
        f.colour = colour;
        return f;
    };
    struct Case {
        const char* label;
        Face3D a, b;
        bool same;
    } cases[] = {
        {"another order", face({0, 1, 2}, 0, 1), face({2, 0, 1}, 0, 1), true},
        {"another colour", face({0, 1, 2}, 0, 1), face({0, 1, 2}, 0, 2), true},
        {"another type", face({0, 1, 2}, 0, 1), face({0, 1, 2}, 1, 1), false},
        {"another count", face({0, 1, 2}, 0, 1), face({0, 1, 2, 3}, 0, 1), false},
        {"another vertex", face({0, 1, 2}, 0, 1), face({0, 1, 3}, 0, 1), false},
        // Each index of the first among the second's: not symmetric.
        {"repeats found among the other's", face({0, 0, 1}, 0, 1), face({0, 1, 2}, 0, 1), true},
        {"and the other way round", face({0, 1, 2}, 0, 1), face({0, 0, 1}, 0, 1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(r3d_same_face(&c.a, &c.b), c.same) << c.label;
}

TEST_F(Merge, AMergePastTheWeldsTablesIsRefused) {
    auto row = [](int n, int16_t y) {
        std::vector<Vertex> v;
        for (int i = 0; i < n; ++i) v.push_back({int16_t(i), y, 0});
        return model_of(v);
    };
    auto faces = [](int n) {
        Model3DFile m = model_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        m.faces.resize(size_t(n), m.faces[0]);
        return m;
    };
    struct Case {
        const char* label;
        Model3DFile a, b;
        bool refused;
    } cases[] = {
        {"256 vertices", row(200, 0), row(56, 1), false},
        {"257 vertices", row(200, 0), row(57, 1), true},
        {"256 faces", faces(200), faces(56), false},
        {"257 faces", faces(200), faces(57), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Object3D* a = load("A.3D", c.a);
        Object3D* b = load("B.3D", c.b);
        const auto before = blocks();
        Object3D* merged = a;
        const Outcome out = run([&] { r3d_merge_object(&merged, b, 0, 0, 0); });
        if (c.refused) {
            EXPECT_EQ(out.code, R3D_MERGE_TOO_LARGE);
            EXPECT_EQ(merged, a);
            EXPECT_EQ(blocks(), before);  // nothing taken
        } else {
            EXPECT_FALSE(out.fatal());
            EXPECT_NE(merged, a);
        }
        r3d_free_object(merged);
        r3d_free_object(b);
        sys_fatal_nesting = 0;
    }
    // The weld alone refuses a model past its tables.
    Object3D* a = load("A.3D", row(200, 0));
    Object3D* c = r3d_copy_object(a, 0, 0, 0, 57, 0, 0);
    c->model->vertex_count = 257;
    EXPECT_EQ(run([&] { r3d_weld_model(c); }).code, R3D_MERGE_TOO_LARGE);
    c->model->vertex_count = 200;
    r3d_free_object(c);
    r3d_free_object(a);
}

TEST(MergeCollision, SegmentMeetsRectAsTheClipperSeesIt) {
    struct Case {
        const char* label;
        int16_t ax, ay, bx, by;
        bool meets;
    } cases[] = {
        {"inside", 2, 2, 3, 3, true},
        {"crossing", -5, 5, 15, 5, true},
        {"left of it", -5, 2, -1, 8, false},
        // From the top line's extension: the clipper keeps the corner it
        // moved the crossing to, so this counts as meeting.
        {"left of it from the top line on", -5, 0, -1, 10, true},
        {"ending on the corner", -5, -5, 0, 0, true},
        {"passing outside the corner", -5, 2, 2, -5, false},
        {"a point on the edge", 10, 5, 10, 5, true},
        {"a point just outside", 11, 5, 11, 5, false},
    };
    for (const Case& c : cases) EXPECT_EQ(r3d_segment_meets_rect(0, 0, 10, 10, c.ax, c.ay, c.bx, c.by), c.meets) << c.label;
}

TEST_F(Merge, CollisionFindsTheFirstActiveObjectTheMoveRanInto) {
    Model3DFile mm = model_of({{0, 0, 0}});
    mm.collision_size = 5;
    Model3DFile om = model_of({{0, 0, 0}});
    om.collision_size = 10;
    Object3D* moving = load("M.3D", mm);
    struct Target {
        Vertex at;
        bool active;
        bool empty = false;  // a null slot of the array
    };
    struct Case {
        const char* label;
        Vertex p, d;
        std::vector<Target> targets;
        int16_t hit;
    } cases[] = {
        {"a point on a box face", {0, 0, 0}, {0, 0, 0}, {{{15, 0, 0}, true}}, 0},
        {"one past the face", {0, 0, 0}, {0, 0, 0}, {{{16, 0, 0}, true}}, -1},
        {"inactive objects are not hit", {0, 0, 0}, {0, 0, 0}, {{{0, 0, 0}, false}}, -1},
        {"two hits: the lower index", {0, 0, 0}, {0, 0, 0}, {{{1000, 0, 0}, true}, {{3, 0, 0}, true}, {{0, 0, 0}, true}}, 1},
        {"swept through a box", {100, 0, 0}, {100, 0, 0}, {{{50, 0, 0}, true}}, 0},
        {"beside it in z", {100, 0, 0}, {100, 0, 0}, {{{50, 0, 40}, true}}, -1},
        {"above it in y", {100, 0, 0}, {100, 0, 0}, {{{50, 40, 0}, true}}, -1},
        {"no object at all", {0, 0, 0}, {0, 0, 0}, {}, -1},
        {"an empty slot is skipped", {0, 0, 0}, {0, 0, 0}, {{{0, 0, 0}, true, true}, {{3, 0, 0}, true}}, 1},
        {"empty slots only", {0, 0, 0}, {0, 0, 0}, {{{0, 0, 0}, true, true}, {{0, 0, 0}, true, true}}, -1},
        {"swept past an empty slot", {100, 0, 0}, {100, 0, 0}, {{{50, 0, 0}, true, true}, {{50, 0, 0}, true}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        r3d_set_object_position16(moving, c.p[0], c.p[1], c.p[2]);
        std::vector<Object3D*> list;
        for (const Target& t : c.targets) {
            if (t.empty) {
                list.push_back(nullptr);
                continue;
            }
            Object3D* o = load("O.3D", om);
            r3d_set_object_position16(o, t.at[0], t.at[1], t.at[2]);
            if (!t.active) o->flags &= uint16_t(~OBJ3D_ACTIVE);
            list.push_back(o);
        }
        EXPECT_EQ(r3d_find_collision(moving, list.data(), int16_t(list.size()), c.d[0], c.d[1], c.d[2]), c.hit);
        for (Object3D* o : list)
            if (o) r3d_free_object(o);
    }
    // The moving object is tested too when it is in the list; an object
    // without a pose has no place and is never hit.
    Object3D* none = load("N.3D", om, POSE_NONE);
    Object3D* list[] = {none, moving};
    EXPECT_EQ(r3d_find_collision(moving, list, 2, 0, 0, 0), 1);
    EXPECT_EQ(r3d_find_collision(none, list, 2, 0, 0, 0), -1);
    r3d_free_object(none);
    r3d_free_object(moving);
}

}  // namespace
