// Model and world files written by our builder, through the loaders: the
// records they become, the heaps they take and give back, the instances
// that share a model, the right-angle orientation, every section of a
// world, and the damaged files each loader refuses with its fatal error.
#include "orv/engine3d/tests/engine_fixture.h"
#include "orvlib/gx/pack.h"
#include "orvlib/keyboard.h"
#include "tools/orv/orv_formats.h"

#include <cstring>
#include <filesystem>
#include <fstream>

// gtest's macros take their arguments by reference, which a field of the
// engine's packed records cannot give: such fields are read as copies
// (+field).

namespace {

using enginetest::Engine3DTest;
using enginetest::model_of;
using enginetest::Outcome;
using tools::Bytes;
using tools::Model3DFace;
using tools::Model3DFile;
using tools::World3DFile;
using tools::World3DInstance;

using Matrix = std::array<int16_t, 9>;
constexpr int16_t kOne = 0x4000;

Matrix matrix_of(const Pose3D* p) {
    Matrix m;
    memcpy(m.data(), p->matrix, sizeof p->matrix);
    return m;
}

int16_t s16_at(const Bytes& b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }

// A triangle of the given first vertex.
Model3DFile triangle(int16_t x = 0) { return model_of({{x, 0, 0}, {int16_t(x + 10), 0, 0}, {x, 10, 0}}); }

TEST_F(Engine3DTest, AModelFileBecomesOneBlockWithItsObjectModelAndPose) {
    Model3DFile m = model_of({{3, -7, 2}, {-5, 4, 6}, {1, 1, 1}});
    m.radius = 9;
    m.collision_size = 4;
    m.far_limit = 3000;
    m.spare = 77;
    m.flags = 0x0041;  // OBJ3D_DRAWN and OBJ3D_SPRITE preset
    m.faces = {{{0, 1, 2}, 2, 5}, {{2}, 4, -3}};
    m.parts = {{0, 1, 1, 12}};
    const Bytes file = tools::build_model3d(m);
    put("SHIP.3D", file);
    const auto before = blocks();
    Object3D* o = r3d_load_object("ship.3d", POSE_FULL, 10, -20, 30);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(blocks(), std::make_pair(before.first + 1, before.second));  // one main-heap block

    const Model3D* md = o->model;
    ASSERT_NE(+md->file_block, nullptr);
    EXPECT_EQ(memcmp(md->file_block, file.data(), file.size()), 0);
    // Object, model and pose in the room behind the file's bytes.
    EXPECT_GE(reinterpret_cast<uint8_t*>(o), md->file_block + file.size() + 2);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(md), reinterpret_cast<uint8_t*>(o) + sizeof(Object3D));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(+o->pose), reinterpret_cast<const uint8_t*>(md) + sizeof(Model3D));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(md->vertices), md->file_block + 20);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(md->faces), md->file_block + 20 + 3 * 6);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(md->parts), md->file_block + 20 + 3 * 6 + 2 * 12);
    EXPECT_EQ(md->vertex_count, 3);
    EXPECT_EQ(md->face_count, 2);
    EXPECT_EQ(md->part_count, 1);
    EXPECT_EQ(md->radius, 9);
    EXPECT_EQ(md->collision_size, 4);
    EXPECT_EQ(md->far_limit, 3000);
    EXPECT_EQ(md->spare, 77);
    EXPECT_EQ(md->vertices[3], -5);
    EXPECT_EQ(md->faces[0].vertex_count, 3);
    EXPECT_EQ(md->faces[0].vertex[2], 2);
    EXPECT_EQ(md->faces[0].face_type, 2);
    EXPECT_EQ(md->faces[1].colour, -3);
    EXPECT_EQ(md->parts[0].ref_vertex, 1);
    EXPECT_EQ(md->parts[0].lod_limit, 12);
    EXPECT_EQ(o->flags, 0x8041);  // OBJ3D_ACTIVE and the file's flags
    EXPECT_EQ(o->spare[0], 0);
    EXPECT_EQ(o->pose->kind, POSE_FULL);
    EXPECT_EQ(o->pose->x, 10);
    EXPECT_EQ(o->pose->y, -20);
    EXPECT_EQ(int32_t(o->pose->world_z), 30);
    EXPECT_EQ(matrix_of(o->pose), (Matrix{kOne, 0, 0, 0, kOne, 0, 0, 0, kOne}));
    // The largest coordinate of (3, -7, 2), (-5, 4, 6), (1, 1, 1).
    EXPECT_EQ(r3d_object_radius(o), 7);
    r3d_free_object(o);
    EXPECT_EQ(blocks(), before);

    // A model without vertices has radius 0.
    Model3DFile empty;
    put("EMPTY.3D", tools::build_model3d(empty));
    o = r3d_load_object("EMPTY.3D", POSE_NONE, 0, 0, 0);
    EXPECT_EQ(r3d_object_radius(o), 0);
    r3d_free_object(o);
    EXPECT_EQ(blocks(), before);
}

TEST_F(Engine3DTest, TheRadiusIsTheLargestCoordinateAwayFromTheOrigin) {
    struct Case {
        const char* label;
        std::vector<std::array<int16_t, 3>> vertices;
        int16_t radius;
    } cases[] = {
        {"the two of the example", {{3, -7, 2}, {-5, 4, 6}}, 7},
        {"a negative coordinate", {{0, 0, -1}}, 1},
        {"the origin", {{0, 0, 0}}, 0},
        {"the largest positive", {{32767, 0, 0}}, 32767},
        {"the largest negative but one", {{-32767, 0, 0}}, 32767},
        // 32768 has no 16-bit form: the radius stays the largest one there
        // is instead of wrapping to -32768, below every small radius.
        {"-32768 in x", {{-32768, 0, 0}}, 32767},
        {"-32768 in z beside small ones", {{1, 2, 3}, {0, 5, -32768}}, 32767},
        {"-32768 and 32767", {{32767, -32768, 0}}, 32767},
    };
    const auto before = blocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("R.3D", tools::build_model3d(model_of(c.vertices)));
        Object3D* o = r3d_load_object("R.3D", POSE_NONE, 0, 0, 0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(r3d_object_radius(o), c.radius);
        r3d_free_object(o);
    }
    EXPECT_EQ(blocks(), before);
}

TEST_F(Engine3DTest, EachPoseKindAtItsPositionAndKind4WithoutAPose) {
    put("T.3D", tools::build_model3d(triangle()));
    const auto before = blocks();
    for (uint8_t kind = POSE_FULL; kind <= POSE_NONE; ++kind) {
        SCOPED_TRACE(int(kind));
        Object3D* o = r3d_load_object("T.3D", kind, -10, 20, -30);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(blocks().first, before.first + 1);
        if (kind == POSE_NONE) {
            EXPECT_EQ(+o->pose, nullptr);
        } else {
            ASSERT_NE(+o->pose, nullptr);
            EXPECT_EQ(o->pose->kind, kind);
            int32_t x, y, z;
            r3d_get_pose_position(o->pose, &x, &y, &z);
            EXPECT_EQ(x, -10);
            EXPECT_EQ(y, 20);
            EXPECT_EQ(z, -30);
        }
        r3d_free_object(o);
        EXPECT_EQ(blocks(), before);
    }
}

TEST_F(Engine3DTest, AWrongMarkerOrVersionIsFatal50WithTheName) {
    struct Case {
        const char* label;
        uint16_t marker, version;
        bool from_3;  // the setting of the introduction's build
        bool refused;
    } cases[] = {
        {"version 2", 0xFFFF, 2, false, true},
        {"marker 0xFFFE", 0xFFFE, 3, false, true},
        {"version 4", 0xFFFF, 4, false, true},
        {"version 4, any from 3", 0xFFFF, 4, true, false},
        {"version 0x8000, any from 3 (unsigned)", 0xFFFF, 0x8000, true, false},
        {"version 2, any from 3", 0xFFFF, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Model3DFile m = triangle();
        m.marker = c.marker;
        m.version = c.version;
        put("BAD.3D", tools::build_model3d(m));
        R3dVariant v = R3D_PLAY_VARIANT;
        v.model_version_from_3 = c.from_3;
        r3d_choose_variant(v);
        const auto before = blocks();
        Object3D* o = nullptr;
        const Outcome out = run([&] { o = r3d_load_object("BAD.3D", POSE_FIXED, 0, 0, 0); });
        if (c.refused) {
            EXPECT_EQ(out.code, -50);
            EXPECT_EQ(out.text, "BAD.3D");
        } else {
            EXPECT_FALSE(out.fatal()) << out.text;
            r3d_free_object(o);
        }
        EXPECT_EQ(blocks(), before);
        sys_fatal_nesting = 0;
    }
}

TEST_F(Engine3DTest, AModelTheLoaderCannotGiveIs50WithoutAName) {
    // Normally a missing file is the loader's own fatal error.
    Outcome out = run([] { r3d_load_object("NONE.3D", POSE_FULL, 0, 0, 0); });
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.text, "NONE.3D");
    sys_fatal_nesting = 0;
    lib_config.lib_flags |= LIB_RETURN_FAILURES;
    out = run([] { r3d_load_object("NONE.3D", POSE_FULL, 0, 0, 0); });
    EXPECT_EQ(out.code, -50);
    EXPECT_EQ(out.text, "");
}

// The picture pack answers whole-file loads of names ending in CMP with a
// block of its own, without the room behind the data: such a name is no
// model file.
TEST_F(Engine3DTest, AModelNameThePicturePackAnswersIsRefused) {
    put("ORV.256", tools::build_pack({{"PIC.BIN", tools::orv_pack(Bytes(64, 1))}}));
    pack_open("ORV.256");
    const auto before = blocks();
    const Outcome out = run([] { r3d_load_object("PIC.CMP", POSE_FULL, 0, 0, 0); });
    EXPECT_EQ(out.code, -50);
    EXPECT_EQ(out.text, "PIC.CMP");
    EXPECT_EQ(load_extra, 0u);
    EXPECT_EQ(blocks(), before);
    pack_close();
}

// Counts, indices and lengths the file holds are checked against the
// format's limits and the file's length: -50 with the name, the block given
// back, never a read past it.
TEST_F(Engine3DTest, DamagedModelsAreFatal50WithTheName) {
    auto many_vertices = [](int n) {
        Model3DFile m = triangle();
        m.vertices.resize(size_t(n), {1, 2, 3});
        return m;
    };
    auto many_faces = [](int n) {
        Model3DFile m = triangle();
        m.faces.resize(size_t(n), m.faces[0]);
        m.parts[0].last_face = int16_t(n - 1);
        return m;
    };
    auto many_parts = [](int n) {
        Model3DFile m = triangle();
        m.parts.resize(size_t(n), m.parts[0]);
        return m;
    };
    auto edit = [](auto f) {
        Model3DFile m = triangle();
        f(m);
        return m;
    };
    struct Case {
        const char* label;
        Model3DFile model;
        bool refused;
    } cases[] = {
        {"256 vertices", many_vertices(256), false},
        {"257 vertices", many_vertices(257), true},
        {"a negative vertex count", edit([](Model3DFile& m) { m.vertex_count = 0xFFFF; }), true},
        {"200 faces", many_faces(200), false},
        {"201 faces", many_faces(201), true},
        {"50 parts", many_parts(50), false},
        {"51 parts", many_parts(51), true},
        {"a negative part count", edit([](Model3DFile& m) { m.part_count = 0x8000; }), true},
        {"a face of 8 vertices", edit([](Model3DFile& m) { m.faces[0].vertices = {0, 1, 2, 0, 1, 2, 0, 1}; }), false},
        {"a face of 9 vertices", edit([](Model3DFile& m) { m.faces[0].count = 9; }), true},
        {"a face of no vertex", edit([](Model3DFile& m) { m.faces[0].count = 0; }), true},
        {"an index past the vertices", edit([](Model3DFile& m) { m.faces[0].vertices = {0, 1, 3}; }), true},
        {"an unused index slot past them", edit([](Model3DFile& m) { m.faces[0].vertices = {0, 1, 2, 200}; m.faces[0].count = 3; }), false},
        {"a part ending past the faces", edit([](Model3DFile& m) { m.parts[0].last_face = 1; }), true},
        {"a part starting before them", edit([](Model3DFile& m) { m.parts[0].first_face = -1; }), true},
        {"a reference vertex past the vertices", edit([](Model3DFile& m) { m.parts[0].ref_vertex = 3; }), true},
        {"counts past the data", edit([](Model3DFile& m) { m.vertex_count = 4; }), true},
    };
    const auto before = blocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("DAMAGED.3D", tools::build_model3d(c.model));
        Object3D* o = nullptr;
        const Outcome out = run([&] { o = r3d_load_object("DAMAGED.3D", POSE_FULL, 0, 0, 0); });
        if (c.refused) {
            EXPECT_EQ(out.code, -50);
            EXPECT_EQ(out.text, "DAMAGED.3D");
        } else {
            EXPECT_FALSE(out.fatal()) << out.text;
            r3d_free_object(o);
        }
        EXPECT_EQ(blocks(), before);
        sys_fatal_nesting = 0;
    }
    // Every file cut short of its end, the header included.
    Model3DFile full = triangle();
    full.faces.push_back({{2, 1, 0, 1}, 0, 9});
    full.parts.push_back({1, 1, 2, -1});
    const Bytes file = tools::build_model3d(full);
    for (size_t n = 0; n < file.size(); ++n) {
        put("CUT.3D", tools::cut_short(file, n));
        const Outcome out = run([] { r3d_load_object("CUT.3D", POSE_FULL, 0, 0, 0); });
        EXPECT_EQ(out.code, -50) << n;
        EXPECT_EQ(out.text, "CUT.3D") << n;
        sys_fatal_nesting = 0;
    }
    EXPECT_EQ(blocks(), before);
}

// The real fatal road, in a child process: the error screen names the
// file and the program exits with -50's low byte, 206.
class Engine3DFatal : public Engine3DTest {
protected:
    void SetUp() override {
        Engine3DTest::SetUp();
        char tmpl[] = "/tmp/engine3d_fatal.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        libtest::screen_file = dir_ + "/screen.txt";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        Engine3DTest::TearDown();
    }
    int fatal(const std::function<void()>& f) {
        return exit_status([&] {
            sys_fatal_hook = nullptr;
            if (!kbd_installed) kbd_install();
            key_down(0x0F);  // TAB held: the error screen ends at once
            f();
        });
    }
    std::vector<std::string> screen() {
        std::ifstream in(libtest::screen_file);
        std::vector<std::string> rows;
        std::string l;
        while (rows.size() < 25 && std::getline(in, l)) rows.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
        std::filesystem::remove(libtest::screen_file);
        return rows;
    }
    std::string dir_;
};

TEST_F(Engine3DFatal, AWrongModelFileExits206WithItsNameOnTheScreen) {
    struct Case {
        const char* label;
        uint16_t marker, version;
    } cases[] = {{"version 2", 0xFFFF, 2}, {"a bad marker", 0x0000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Model3DFile m = triangle();
        m.marker = c.marker;
        m.version = c.version;
        put("NAVET.3D", tools::build_model3d(m));
        EXPECT_EQ(fatal([] { r3d_load_object("NAVET.3D", POSE_FULL, 0, 0, 0); }), 206);
        const auto rows = screen();
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[1], "--->>>    System_Err(-50)    <<---");
        EXPECT_EQ(rows[3], "NAVET.3D");
    }
}

// The world of the sharing cases: model A for three instances without the
// private bit, model B first with the bit (its own copy, not the owner),
// then without it twice; each section with values of its own.
World3DFile sharing_world() {
    World3DFile w;
    w.scripts.resize(2);
    w.scripts[0].key = 5;
    w.scripts[0].records = {{1, 10, 20, 30, 40}};
    w.scripts[0].tail = {0xEE, 0xEE};  // 17 bytes: one record
    w.scripts[1].key = 6;
    w.scripts[1].records = {{2, -1, -2, -3, -4}, {3, 100, 200, 300, 400}};
    w.scripts[1].tail = {9, 9, 9, 9};
    for (int i = 0; i < 11; ++i) w.view_words[size_t(i)] = int16_t(100 + i);
    w.names = {"A.3D", "B.3D"};
    World3DInstance in;
    in.name = 0;
    in.kind = POSE_FIXED;
    in.class_id = 11;
    in.x = 100;
    in.y = -200;
    in.z = 300;
    w.instances.push_back(in);
    in = {};
    in.name = 0;
    in.kind = POSE_FULL;
    in.class_id = 12;
    in.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    in.angles = {0, -90, 0};
    w.instances.push_back(in);
    in = {};
    in.name = 0;
    in.kind = POSE_YAW;
    in.class_id = 13;
    in.angle = 725;
    w.instances.push_back(in);
    in = {};
    in.name = 1;
    in.flags = 1;
    in.kind = POSE_COMPACT;
    in.class_id = 14;
    in.x = 0x123456;
    in.y = -7;
    in.z = -0x20000;
    in.angle = 91;
    w.instances.push_back(in);
    in = {};
    in.name = 1;
    in.kind = POSE_FULL;
    in.class_id = 15;
    in.matrix = {11585, 0, 11585, 0, kOne, 0, -11585, 0, 11585};
    in.angles = {0, 45, 0};
    w.instances.push_back(in);
    in = {};
    in.name = 1;
    in.kind = POSE_FULL;
    in.class_id = 16;
    in.matrix = {0, 0, kOne, 0, kOne, 1, -kOne, 0, 0};
    in.angles = {5, 90, 0};
    w.instances.push_back(in);
    w.zones = {{{1, 2, 3, 4, 5, 6}, {0xFF, 1}, {-1, 2, 3, 4}, 7}, {{-1, -2, -3, 40000, 5, 6}, {0, 0}, {9, -1, -1, 12}, 8}};
    w.reserved.fill(0xAB);
    w.table_b = {{{10, 20, 30, 40}, -5, 0x77, 1}};
    w.table_c = {{{1, 2, 3, 4, 5, 6}, 7, 0x66, 2}, {{-1, -2, -3, -4, -5, -6}, -7, 0x55, 3}};
    w.polygons = {{9, {{1, 2}, {3, 4}, {-5, -6}}}, {4, {{100000, -100000}}}};
    return w;
}

TEST_F(Engine3DTest, AWorldSharesItsModelsAndCarriesEverySection) {
    put("A.3D", tools::build_model3d(triangle(0)));
    Model3DFile b = triangle(50);
    b.flags = 0x0002;
    put("B.3D", tools::build_model3d(b));
    put("SHARE.3DW", tools::build_world3d(sharing_world()));
    const auto before = blocks();
    World3D* w = r3d_load_world("SHARE.3DW", 2);
    ASSERT_NE(w, nullptr);
    // Main heap: the world, its scripts, objects, class ids and instance
    // block, A once and B twice, zones, tables B and C, the polygons' three
    // arrays and their two point blocks. The file went back to the
    // permanent heap.
    EXPECT_EQ(blocks(), std::make_pair(before.first + 16, before.second));

    ASSERT_EQ(w->object_count, 6);
    const Object3DSlot* o = w->objects;
    // A: the first instance owns the model, the next two share it.
    EXPECT_EQ(o[0]->flags & 0x0180, 0);
    EXPECT_EQ(+o[1]->model, +o[0]->model);
    EXPECT_EQ(+o[2]->model, +o[0]->model);
    EXPECT_EQ(o[1]->flags, o[0]->flags | 0x0180);
    EXPECT_EQ(o[2]->flags, 0x8180);
    // B: the private copy never owns; the first instance without the bit
    // loads the file again and owns it.
    EXPECT_NE(+o[3]->model, +o[4]->model);
    EXPECT_EQ(o[3]->flags, 0x8002);
    EXPECT_EQ(o[4]->flags, 0x8002);
    EXPECT_EQ(+o[5]->model, +o[4]->model);
    EXPECT_EQ(o[5]->flags, 0x8182);
    // The sharing objects and their poses lie in the instance block.
    for (int i : {1, 2, 5}) {
        EXPECT_GE(reinterpret_cast<uint8_t*>(o[i]), +w->instance_block) << i;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(+o[i]->pose), reinterpret_cast<uint8_t*>(o[i]) + sizeof(Object3D));
        EXPECT_EQ(o[i]->spare[0], 0);
    }
    EXPECT_EQ(reinterpret_cast<uint8_t*>(o[1]), +w->instance_block);

    // Kind 1 at its 32-bit position, the scene position 0.
    EXPECT_EQ(o[0]->pose->kind, POSE_FIXED);
    EXPECT_EQ(int32_t(o[0]->pose->world_y), -200);
    EXPECT_EQ(o[0]->pose->x, 0);
    // (0, -90, 0): the exact turn of 270 degrees replaces the file's matrix.
    EXPECT_EQ(matrix_of(o[1]->pose), (Matrix{0, 0, int16_t(-kOne), 0, kOne, 0, kOne, 0, 0}));
    EXPECT_EQ(o[1]->pose->angle[1], 270);
    // Kind 2 keeps its angle as stored, unreduced.
    EXPECT_EQ(o[2]->pose->yaw, 725);
    // Kind 3: turned by 91, 45 two-degree steps; 24-bit x and z.
    EXPECT_EQ(o[3]->pose->yaw_steps, 45);
    int32_t x, y, z;
    r3d_get_pose_position(o[3]->pose, &x, &y, &z);
    EXPECT_EQ(x, 0x123456);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(z, -0x20000);
    // (0, 45, 0) and (5, 90, 0): the file's matrix and angles stay.
    EXPECT_EQ(matrix_of(o[4]->pose), (Matrix{11585, 0, 11585, 0, kOne, 0, -11585, 0, 11585}));
    EXPECT_EQ(o[4]->pose->angle[1], 45);
    EXPECT_EQ(matrix_of(o[5]->pose), (Matrix{0, 0, kOne, 0, kOne, 1, int16_t(-kOne), 0, 0}));
    EXPECT_EQ(o[5]->pose->angle[0], 5);
    EXPECT_EQ(o[5]->pose->angle[1], 90);

    // Class ids, then 999 in the spare slots.
    const int16_t ids[8] = {11, 12, 13, 14, 15, 16, 999, 999};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w->class_ids[i], ids[i]) << i;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(w->view_words[i], 100 + i) << i;

    // Scripts: one allocation, each header followed by its whole records,
    // the next header on the even byte after them.
    ScriptBlock* s = w->scripts;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->key, 5);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s->records), reinterpret_cast<uint8_t*>(s) + sizeof(ScriptBlock));
    EXPECT_EQ(s->records[0].opcode, 1);
    EXPECT_EQ(int32_t(s->records[0].c), 30);
    EXPECT_EQ(int16_t(s->records[0].d), 40);
    ASSERT_NE(+s->next, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s->next), reinterpret_cast<uint8_t*>(s->records) + 16);
    s = s->next;
    EXPECT_EQ(s->key, 6);
    EXPECT_EQ(int32_t(s->records[0].a), -1);
    EXPECT_EQ(s->records[1].opcode, 3);
    EXPECT_EQ(int32_t(s->records[1].b), 200);
    EXPECT_EQ(int16_t(s->records[1].d), 400);
    EXPECT_EQ(+s->next, nullptr);

    ASSERT_EQ(w->zone_count, 2);
    EXPECT_EQ(int32_t(w->zones[0].v[5]), 6);
    EXPECT_EQ(w->zones[0].b[0], 0xFF);
    EXPECT_EQ(w->zones[0].w[0], -1);
    EXPECT_EQ(int32_t(w->zones[1].v[3]), 40000);
    EXPECT_EQ(w->zones[1].w[3], 12);
    ASSERT_EQ(w->table_b_count, 1);
    EXPECT_EQ(int32_t(w->table_b[0].v[3]), 40);
    EXPECT_EQ(int16_t(w->table_b[0].w), -5);
    EXPECT_EQ(w->table_b[0].zero, 0);  // 0x77 in the file
    ASSERT_EQ(w->table_c_count, 2);
    EXPECT_EQ(int32_t(w->table_c[0].v[5]), 6);
    EXPECT_EQ(int16_t(w->table_c[1].w), -7);
    EXPECT_EQ(w->table_c[1].zero, 0);
    ASSERT_EQ(w->polygon_count, 2);
    EXPECT_EQ(w->polygon_sizes[0], 3);
    EXPECT_EQ(w->polygon_sizes[1], 1);
    EXPECT_EQ(w->polygon_tags[0], 9);
    EXPECT_EQ(w->polygon_tags[1], 4);
    EXPECT_EQ(int32_t(w->polygons[0][2].x), -5);
    EXPECT_EQ(int32_t(w->polygons[0][2].z), -6);
    EXPECT_EQ(int32_t(w->polygons[1][0].x), 100000);
    EXPECT_EQ(+w->owned_extra, nullptr);

    // A caller's block goes with the world; each model once, both heaps back.
    w->owned_extra = mem_alloc(40);
    r3d_free_world(w);
    EXPECT_EQ(blocks(), before);
}

TEST_F(Engine3DTest, AWorldWithoutSectionsAndTheViewWordsInFileOrder) {
    World3DFile file;
    for (int i = 0; i < 11; ++i) file.view_words[size_t(i)] = int16_t(-i);
    const Bytes bytes = tools::build_world3d(file);
    // No scripts: the twelve words start at offset 3; words 8 and 7 are the
    // eighth and ninth.
    EXPECT_EQ(s16_at(bytes, 3 + 2 * 7), -8);
    EXPECT_EQ(s16_at(bytes, 3 + 2 * 8), -7);
    put("EMPTY.3DW", bytes);
    const auto before = blocks();
    World3D* w = r3d_load_world("EMPTY.3DW", 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->view_words[7], -7);
    EXPECT_EQ(w->view_words[8], -8);
    EXPECT_EQ(w->view_words[10], -10);
    EXPECT_EQ(w->object_count, 0);
    EXPECT_EQ(+w->scripts, nullptr);
    EXPECT_EQ(+w->zones, nullptr);
    EXPECT_EQ(+w->table_b, nullptr);
    EXPECT_EQ(+w->table_c, nullptr);
    EXPECT_EQ(+w->polygons, nullptr);
    EXPECT_EQ(w->zone_count | w->table_b_count | w->table_c_count | w->polygon_count, 0);
    EXPECT_NE(+w->instance_block, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->class_ids[i], 999);
    r3d_free_world(w);
    EXPECT_EQ(blocks(), before);

    // The introduction's build fills the spare slots with its own id.
    R3dVariant v = R3D_PLAY_VARIANT;
    v.spare_class_id = 9999;
    r3d_choose_variant(v);
    w = r3d_load_world("EMPTY.3DW", 1);
    EXPECT_EQ(w->class_ids[0], 9999);
    r3d_free_world(w);
}

TEST_F(Engine3DTest, TheLimitsOfAWorldLoad) {
    // 256 names and 1000 instances: one owner, 999 from the instance block.
    put("A.3D", tools::build_model3d(triangle()));
    World3DFile file;
    file.names.assign(256, "A.3D");
    file.instances.resize(1000);
    for (size_t i = 0; i < file.instances.size(); ++i) file.instances[i].class_id = int16_t(i + 1);
    put("BIG.3DW", tools::build_world3d(file));
    const auto before = blocks();
    World3D* w = r3d_load_world("BIG.3DW", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->object_count, 1000);
    EXPECT_EQ(+w->objects[999]->model, +w->objects[0]->model);
    EXPECT_EQ(w->class_ids[999], 1000);
    r3d_free_world(w);
    EXPECT_EQ(blocks(), before);
}

TEST_F(Engine3DTest, WrongAndDamagedWorldsAreFatal50WithTheName) {
    put("A.3D", tools::build_model3d(triangle()));
    put("B.3D", tools::build_model3d(triangle()));
    auto edit = [](auto f) {
        World3DFile w = sharing_world();
        f(w);
        return w;
    };
    struct Case {
        const char* label;
        World3DFile world;
    } cases[] = {
        {"version 11", edit([](World3DFile& w) { w.version = 11; })},
        {"version 14", edit([](World3DFile& w) { w.version = 14; })},
        {"a name index past the names", edit([](World3DFile& w) { w.instances[2].name = 2; })},
        {"257 names", edit([](World3DFile& w) { w.names.resize(257, "A.3D"); })},
        {"1001 instances", edit([](World3DFile& w) { w.object_count = 1001; })},
        {"a name without its end", edit([](World3DFile& w) { w.names[1] = "ABCDEFGH.3DXY"; })},
        {"pose kind 4", edit([](World3DFile& w) { w.instances[4].kind = 4; })},
        {"pose kind 200", edit([](World3DFile& w) { w.instances[0].kind = 200; })},
        {"script bytes past the end", edit([](World3DFile& w) { w.scripts[1].byte_count = 60000; })},
        {"more instances than the data", edit([](World3DFile& w) { w.object_count = 7; })},
        {"a point count past the end", edit([](World3DFile& w) { w.polygons[1].point_count = 200; })},
    };
    const auto before = blocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("BAD.3DW", tools::build_world3d(c.world));
        const Outcome out = run([] { r3d_load_world("BAD.3DW", 1); });
        EXPECT_EQ(out.code, -50);
        EXPECT_EQ(out.text, "BAD.3DW");
        EXPECT_EQ(blocks(), before);  // checked before anything was built
        sys_fatal_nesting = 0;
    }
    // The world cut short anywhere.
    const Bytes whole = tools::build_world3d(sharing_world());
    for (size_t n = 0; n < whole.size(); ++n) {
        put("CUT.3DW", tools::cut_short(whole, n));
        const Outcome out = run([] { r3d_load_world("CUT.3DW", 0); });
        ASSERT_EQ(out.code, -50) << n;
        EXPECT_EQ(blocks(), before) << n;
        sys_fatal_nesting = 0;
    }
    // A missing world is the file loader's fatal error.
    const Outcome out = run([] { r3d_load_world("NOPE.3DW", 0); });
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.text, "NOPE.3DW");
}

TEST_F(Engine3DTest, AWorldsModelsFailAsModelsDo) {
    World3DFile file = sharing_world();
    file.names[1] = "GONE.3D";
    put("A.3D", tools::build_model3d(triangle()));
    put("W.3DW", tools::build_world3d(file));
    Outcome out = run([] { r3d_load_world("W.3DW", 0); });
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.text, "GONE.3D");
    sys_fatal_nesting = 0;
    Model3DFile bad = triangle();
    bad.version = 2;
    put("GONE.3D", tools::build_model3d(bad));
    out = run([] { r3d_load_world("W.3DW", 0); });
    EXPECT_EQ(out.code, -50);
    EXPECT_EQ(out.text, "GONE.3D");
}

// Damaged orientations from a world file: a zero matrix (its rows cannot
// be brought to unit length) and a compact angle far outside a turn.
TEST_F(Engine3DTest, DamagedWorldOrientationsTurnWithoutHangingOrReadingPastTheTables) {
    put("A.3D", tools::build_model3d(triangle()));
    World3DFile file;
    file.names = {"A.3D"};
    World3DInstance zero;
    zero.kind = POSE_FULL;
    zero.matrix = {};
    zero.angles = {0, 45, 0};
    World3DInstance compact;
    compact.kind = POSE_COMPACT;
    compact.angle = 32767;
    file.instances = {zero, compact};
    put("ODD.3DW", tools::build_world3d(file));
    World3D* w = r3d_load_world("ODD.3DW", 0);
    ASSERT_NE(w, nullptr);
    Pose3D* p = w->objects[0]->pose;
    // The 51st turn renormalises the zero rows: each is left as it is.
    for (int turn = 0; turn < 51; ++turn) r3d_rotate_pose(1, 10, p);
    EXPECT_EQ(matrix_of(p), Matrix{});
    EXPECT_EQ(p->renorm_countdown, 50);
    // 16383 steps, one step of 180 taken, kept in the byte: 16203 & 0xFF.
    EXPECT_EQ(w->objects[1]->pose->yaw_steps, 16203 & 0xFF);
    r3d_free_world(w);
}

TEST(Math3D, RightAngleOrientation) {
    constexpr int16_t m1 = -kOne;
    const Matrix file = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int16_t a0, a1, a2;
        bool exact;
        int16_t stored;  // the angle about y afterwards
        Matrix m;
    } cases[] = {
        {0, 0, 0, true, 0, {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne}},
        {0, 90, 0, true, 90, {0, 0, kOne, 0, kOne, 0, m1, 0, 0}},
        {0, 180, 0, true, 180, {m1, 0, 0, 0, kOne, 0, 0, 0, m1}},
        {0, 270, 0, true, 270, {0, 0, m1, 0, kOne, 0, kOne, 0, 0}},
        {0, -90, 0, true, 270, {0, 0, m1, 0, kOne, 0, kOne, 0, 0}},
        {0, -270, 0, true, 90, {0, 0, kOne, 0, kOne, 0, m1, 0, 0}},
        {0, 450, 0, true, 90, {0, 0, kOne, 0, kOne, 0, m1, 0, 0}},
        // One step of 360 only: -450 stays -90, 720 stays 360.
        {0, -450, 0, false, -450, file},
        {0, 720, 0, false, 720, file},
        {0, 45, 0, false, 45, file},
        {5, 90, 0, false, 90, file},
        {0, 90, -1, false, 90, file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a1);
        Pose3D p{};
        r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
        memcpy(p.matrix, file.data(), sizeof p.matrix);
        p.angle[0] = c.a0;
        p.angle[1] = c.a1;
        p.angle[2] = c.a2;
        EXPECT_EQ(r3d_pose_right_angle(&p, c.a0, c.a1, c.a2), c.exact);
        EXPECT_EQ(matrix_of(&p), c.m);
        EXPECT_EQ(p.angle[1], c.stored);
        if (c.exact) {
            EXPECT_EQ(p.angle[0] | p.angle[2], 0);
        }
    }
}

}  // namespace
