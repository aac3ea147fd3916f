// Scene worlds of version 14 written by our builder, through the scene
// loader: every section, the shared and the sprite models, the sheet the
// last sprite model names, the polygons' centres and half sizes, and the
// damaged files it refuses with -50 and the file's name.
#include "orv/engine3d/tests/scene_fixture.h"

#include <cstring>
#include <tuple>

namespace {

using enginetest::model_of;
using enginetest::Outcome;
using enginetest::SceneTest;
using tools::Bytes;
using tools::World3DFile;

// Reads a word low byte first and gives it its sign, so the bytes FF FF are -1. Nothing checks the
// range: at + 1 must lie inside the bytes.
int16_t s16_at(const Bytes& b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }

// The tests note blocks() before a load and compare it after the free or the refusal, so a loader
// that keeps memory fails even when the data it read was right.
class SceneWorldTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        put("BOX.3D", tools::build_model3d(model_of({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}})));
        // The coordinates count up from 1, so entry i of the loaded vertices is i + 1, and a
        // shifted read shows at once.
        tools::Model3DFile v4 = model_of({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        v4.version = 4;
        put("NEW.3D", tools::build_model3d(v4));
    }
    // Two used levels, up to depth 300 and 900, and six empty ones. Only the sheet's name varies
    // between the callers, and a model can name a sheet that has no files.
    static tools::SpriteModelFile tree(const std::string& sheet) {
        tools::SpriteModelFile s;
        s.thresholds = {300, 900, 0, 0, 0, 0, 0, 0};
        s.frames = {0, 1, -1, -1, -1, -1, -1, -1};
        s.radius = 40;
        s.far_limit = 5000;
        s.sheet = sheet;
        return s;
    }
    // Every section a scene world has, something in each.
    static World3DFile full_world() {
        // The values differ from field to field so that a section read from the wrong place shows.
        // The damaged cases below start from this world too, so a change here moves their limits
        // as well.
        World3DFile w = scene_world({"BOX.3D"});
        tools::World3DScriptBlock b;
        b.key = 3;
        b.records = {{17, 1, 2, 3, 4, 0xAB}, {255, 0, 0, 0, 0}};
        w.scripts = {b, b};
        w.scripts[1].key = uint16_t(-1);
        // 77 and 88 stand at places 7 and 8 so that their exchange in the file can be seen, and
        // 100 at place 0 must turn up as the depth bias.
        w.view_words = {100, 1, 2, 3, 4, 5, 6, 77, 88, 9, 10};
        w.instances = {instance(0, POSE_FIXED, 3, 10, 20, 30)};
        tools::World3DZone z;
        z.v = {1, 2, 3, 4, 5, 6};
        z.b = {0, 1};
        z.w = {7, -1, 0, 12};
        w.zones = {z};
        tools::World3DRecordB rb;
        rb.v = {1, 2, 3, 4};
        rb.w = 5;
        // Not zero in the file, so the zeros found after loading show that these bytes were passed
        // over and not copied.
        rb.last = rb.last2 = 0xEE;
        w.table_b = {rb};
        tools::World3DRecordC rc;
        rc.v = {1, 2, 3, 4, 5, 6};
        rc.w = 7;
        rc.last = rc.last2 = 0xEE;
        w.table_c = {rc, rc};
        w.polygons = {{4, {{5, 5}}}, {9, {{0, 0}, {10, 4}, {-6, 2}}}};
        tools::World3DTableEntry t;
        t.byte = 42;
        t.entry[15] = 0x99;
        w.table = {t};
        // Sequence 7 takes keys 0 and 1 and sequence 8 takes key 2, which uses up the three
        // keyframes exactly. One key more in either field would run past the end.
        w.sequences = {{7, 0, 2}, {8, 2, 1}};
        w.keyframes.resize(3);
        w.keyframes[1].z = 500;
        w.keyframes[2].frames = 4;
        return w;
    }
};

TEST_F(SceneWorldTest, EverySectionOfAVersion14WorldIsRead) {
    const World3DFile file = full_world();
    const Bytes bytes = tools::build_world3d(file);
    put("FULL.3DW", bytes);
    const auto before = blocks();
    // The file was put in capitals, so this also checks that the case of the name does not matter.
    SceneWorld* w = scn_load_world("full.3dw", 0);
    ASSERT_NE(w, nullptr);

    // Scripts: 16-byte instructions behind each header, their count kept.
    ScriptBlock* b = w->scripts;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(+b->key, 3);
    EXPECT_EQ(+b->count, 2);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(+b->instructions), reinterpret_cast<uint8_t*>(b) + sizeof(ScriptBlock));
    EXPECT_EQ(+b->instructions[0].opcode, 17);
    EXPECT_EQ(+b->instructions[0].a1, 1);
    EXPECT_EQ(+b->instructions[0].a3, 3);
    EXPECT_EQ(+b->instructions[0].d, 4);
    EXPECT_EQ(+b->instructions[1].opcode, 255);
    ASSERT_NE(+b->next, nullptr);
    // The key was given as -1; it is held without a sign.
    EXPECT_EQ(+b->next->key, 0xFFFF);
    EXPECT_EQ(+b->next->next, nullptr);

    // View word 8 comes before 7 in the file.
    const size_t words = 2 + 1 + 2 * (2 + 2 + 2 * 16 + 1);
    // The version word, one byte and two script blocks of 2 + 2 + 32 + 1 = 37 bytes put the view
    // words at byte 77. Byte 14 from there is the eighth word stored, which holds view word 8.
    EXPECT_EQ(s16_at(bytes, words + 14), 88);
    EXPECT_EQ(s16_at(bytes, words + 16), 77);
    EXPECT_EQ(+w->view_words[7], 77);
    EXPECT_EQ(+w->view_words[8], 88);
    EXPECT_EQ(r3d_depth_bias, 100);  // view word 0

    ASSERT_EQ(+w->object_count, 1);
    int32_t x, y, z;
    r3d_get_pose_position(w->objects[0]->pose, &x, &y, &z);
    EXPECT_EQ(std::make_tuple(x, y, z), std::make_tuple(10, 20, 30));
    ASSERT_EQ(+w->zone_count, 1);
    EXPECT_EQ(+w->zones[0].x2, 4);
    EXPECT_EQ(+w->zones[0].inside, 1);
    // The class fields keep their sign, unlike the script keys: -1 stays -1.
    EXPECT_EQ(+w->zones[0].leave_class, -1);
    EXPECT_EQ(+w->zones[0].zone_id, 12);
    ASSERT_EQ(+w->table_b_count, 1);
    EXPECT_EQ(+w->table_b[0].w, 5);
    EXPECT_EQ(+w->table_b[0].zero, 0);  // the skipped bytes are 0 in memory
    EXPECT_EQ(+w->table_b[0].spare, 0);
    ASSERT_EQ(+w->table_c_count, 2);
    EXPECT_EQ(+w->table_c[1].v[5], 6);
    EXPECT_EQ(+w->table_c[1].w, 7);
    EXPECT_EQ(+w->table_c[1].zero, 0);

    // Polygons: one point gives that point and 0; the triangle its box.
    ASSERT_EQ(+w->polygon_count, 2);
    EXPECT_EQ(+w->polygon_centres[0].x, 5);
    EXPECT_EQ(+w->polygon_centres[0].z, 5);
    EXPECT_EQ(+w->polygon_half_sizes[0], 0);
    // The triangle's x runs from -6 to 10, centre 2 and half 8, and its z from 0 to 4, centre 2
    // and half 2. The one half size kept is the larger of the two, 8.
    EXPECT_EQ(+w->polygon_centres[1].x, 2);
    EXPECT_EQ(+w->polygon_centres[1].z, 2);
    EXPECT_EQ(+w->polygon_half_sizes[1], 8);
    EXPECT_EQ(+w->polygon_tags[1], 9);

    ASSERT_EQ(+w->table_count, 1);
    EXPECT_EQ(+w->table_bytes[0], 42);
    EXPECT_EQ(+w->table_entries[15], 0x99);
    ASSERT_EQ(+w->sequence_count, 2);
    EXPECT_EQ(+w->sequences[1].id, 8);
    EXPECT_EQ(+w->sequences[1].first_key, 2);
    EXPECT_EQ(+w->keyframes[1].z, 500);
    EXPECT_EQ(+w->keyframes[2].frames, 4);
    // Keyframe 0 was left as the builder makes it, so this value is the builder's default carried
    // through the file.
    EXPECT_EQ(+w->keyframes[0].matrix[4], 0x4000);
    // The world's only model is a polygon model, so no sheet was named and none is loaded.
    EXPECT_EQ(+w->sprite_sheet, nullptr);

    scn_free_world(w);
    EXPECT_EQ(blocks(), before);
}

TEST_F(SceneWorldTest, SharedModelsSpareSlotsAndTheEmptyCases) {
    // Two instances of one model: the second shares it and is freed with the first.
    World3DFile file = scene_world({"BOX.3D"});
    file.instances = {instance(0, POSE_FULL, 1), instance(0, POSE_YAW, 2)};
    put("TWO.3DW", tools::build_world3d(file));
    const auto before = blocks();
    // The 3 asks for three spare slots behind the two objects, so the class list has entries 2 to
    // 4 besides those of the instances.
    SceneWorld* w = scn_load_world("TWO.3DW", 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(+w->scripts, nullptr);
    EXPECT_EQ(+w->objects[1]->model, +w->objects[0]->model);
    // Both bits of 0x0180 are set in the object that borrows its model and neither in the one that
    // came first. The same bits mark a shared sprite model further down.
    EXPECT_EQ(+w->objects[1]->flags & 0x0180, 0x0180);
    EXPECT_EQ(+w->objects[0]->flags & 0x0180, 0);
    // The extra slots' classes: 9999 (the play module's worlds: 999).
    for (int i = 2; i < 5; ++i) EXPECT_EQ(+w->class_ids[i], 9999) << i;
    // A world without scripts builds no actors.
    Pose3D camera{};
    r3d_init_pose(&camera, POSE_FULL, 0, 0, 0);
    scn_actors_init(w, &camera);
    EXPECT_EQ(scn_actors.actors, nullptr);
    EXPECT_EQ(scn_actors.actor_count, 0);
    // Called although nothing was built: the free has to accept the empty state that the init
    // left.
    scn_actors_free();
    scn_free_world(w);
    EXPECT_EQ(blocks(), before);

    // No names and no instances: the list is the two bytes 0, 0; no
    // sequences: no key count word, the file ends on the sequence count.
    World3DFile empty = scene_world({});
    const Bytes bytes = tools::build_world3d(empty);
    // With no script blocks the version word and one byte are followed by 24 more bytes, so the
    // list of names starts at byte 27. The check on the size keeps the two reads after it inside
    // the file.
    const size_t names = 2 + 1 + 24;
    ASSERT_GE(bytes.size(), names + 2);
    EXPECT_EQ(bytes[names], 0);
    EXPECT_EQ(bytes[names + 1], 0);
    EXPECT_EQ(s16_at(bytes, bytes.size() - 2), 0);  // the sequence count
    put("EMPTY.3DW", bytes);
    w = scn_load_world("EMPTY.3DW", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(+w->object_count, 0);
    EXPECT_EQ(+w->sequence_count, 0);
    EXPECT_EQ(+w->keyframes, nullptr);
    scn_free_world(w);
    EXPECT_EQ(blocks(), before);
}

TEST_F(SceneWorldTest, ModelsFromVersion3OnLoadHereNotInThePlayModule) {
    const auto before = blocks();
    Object3D* o = scn_load_object("NEW.3D", POSE_FULL, 1, 2, 3);
    ASSERT_NE(o, nullptr);
    // Vertices lie one after another, three words each, so entry 4 is the middle coordinate of the
    // second vertex.
    EXPECT_EQ(+o->model->vertices[4], 5);
    scn_free_object(o);
    EXPECT_EQ(blocks(), before);
    // The same version 4 file now meets the play module's loader, which must end with -50. The
    // switch is not undone here, since the fixture's SetUp chooses the scene engine again for the
    // next test.
    r3d_choose_variant(R3D_PLAY_VARIANT);
    const Outcome out = run([] { r3d_load_object("NEW.3D", POSE_FULL, 0, 0, 0); });
    EXPECT_EQ(out.code, -50);
    EXPECT_EQ(out.text, "NEW.3D");
}

TEST_F(SceneWorldTest, SpriteModelFilesAndTheSheetTheLastOneNames) {
    put("TREE.3D", tools::build_sprite_model(tree("FIRST")));
    put("BUSH.3D", tools::build_sprite_model(tree("SECOND")));
    // Only SECOND gets its files. FIRST is named by TREE.3D but does not exist, so the sheet of
    // two rectangles found later can only be the one that BUSH.3D names.
    put_sheet("SECOND", {{0, 9, 0, 19}, {10, 29, 0, 9}});
    const auto before = blocks();

    // A sprite model alone: one block of object, model and pose.
    Object3D* o = scn_load_object("TREE.3D", POSE_FIXED, 5, 6, 7);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(+o->flags, OBJ3D_ACTIVE);
    // A count no polygon model can have; the sprite's data is reached through scn_sprite_model
    // instead.
    EXPECT_EQ(+o->model->vertex_count, -1);
    EXPECT_EQ(+o->model->radius, 40);
    EXPECT_EQ(+o->model->far_limit, 5000);
    const SpriteModel* s = scn_sprite_model(o->model);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(+s->near_thresholds[1], 900);
    EXPECT_EQ(+s->near_frames[1], 1);
    EXPECT_STREQ(scn_sheet_name, "FIRST");
    // One block more and no other change: loading the object notes the sheet's name but does not
    // load the sheet.
    EXPECT_EQ(blocks(), std::make_pair(before.first + 1, before.second));
    scn_free_object(o);
    EXPECT_EQ(blocks(), before);

    // Two sprite instances share the first file's model; the last file names the sheet.
    World3DFile file = scene_world({"TREE.3D", "BUSH.3D"});
    // Instances 0 and 1 name the same file and instance 2 the other, so BUSH.3D is the last sprite
    // file read and its sheet name replaces the first.
    file.instances = {instance(0, POSE_FIXED, 1), instance(0, POSE_FIXED, 1), instance(1, POSE_FIXED, 2)};
    put("WOOD.3DW", tools::build_world3d(file));
    SceneWorld* w = scn_load_world("WOOD.3DW", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(+w->objects[1]->model, +w->objects[0]->model);
    EXPECT_EQ(+w->objects[1]->flags, OBJ3D_ACTIVE | 0x0180);
    EXPECT_STREQ(scn_sheet_name, "SECOND");
    ASSERT_NE(+w->sprite_sheet, nullptr);
    EXPECT_EQ(scn_current_sheet, +w->sprite_sheet);
    EXPECT_EQ(+w->sprite_sheet->count, 2);
    scn_free_world(w);
    // The world owned the sheet that this global also pointed to, so freeing the world has to
    // clear it, or it would point at freed memory.
    EXPECT_EQ(scn_current_sheet, nullptr);
    EXPECT_EQ(blocks(), before);
    // The sheet's picture is a surface of its own and must be gone as well.
    EXPECT_EQ(gx_surface_count, 0);

    // A sheet name of 14 characters loses its last: it ends within the 14 bytes.
    put("LONG.3D", tools::build_sprite_model(tree("ABCDEFGHIJKLMN")));
    o = scn_load_object("LONG.3D", POSE_FIXED, 0, 0, 0);
    EXPECT_STREQ(scn_sheet_name, "ABCDEFGHIJKLM");
    scn_free_object(o);

    // A sprite file that does not start with -1, 4, or is short: -50 with its name.
    struct Case {
        const char* label;
        Bytes file;
    } cases[] = {
        {"marker 0", [] {
             tools::SpriteModelFile m = tree("X");
             m.marker = 0;
             return tools::build_sprite_model(m);
         }()},
        {"version 5", [] {
             tools::SpriteModelFile m = tree("X");
             m.version = 5;
             return tools::build_sprite_model(m);
         }()},
        {"cut before the name", tools::cut_short(tools::build_sprite_model(tree("X")), 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("BAD.3D", c.file);
        // A refused load ends in a fatal exit; run catches it and hands back its code and text, so
        // the test can go on to the next case.
        const Outcome out = run([] { scn_load_object("BAD.3D", POSE_FIXED, 0, 0, 0); });
        EXPECT_EQ(out.code, -50);
        EXPECT_EQ(out.text, "BAD.3D");
        EXPECT_EQ(blocks(), before);
        // The caught exit did not end the program, so its nesting count is set back by hand before
        // the next case raises another.
        sys_fatal_nesting = 0;
    }
}

TEST_F(SceneWorldTest, DamagedWorldsAreRefusedWithTheirName) {
    // Adds a second name and instance, so that the cases can damage entry 1 and leave entry 0
    // good, then applies the one change. Each call starts from a new world, so no damage carries
    // over.
    auto edit = [](auto f) {
        World3DFile w = full_world();
        w.names.push_back("BOX.3D");
        w.instances.push_back(instance(1, POSE_YAW, 4));
        f(w);
        return w;
    };
    // Most cases sit just past a limit. Names 0 and 1 exist, so index 2 is the first bad one;
    // sequence 1 starts at key 2 of three, so a count of 2 would need key 3. The object, byte and
    // key counts are set by hand and no longer agree with the data written behind them.
    struct Case {
        const char* label;
        World3DFile world;
    } cases[] = {
        {"version 13", edit([](World3DFile& w) { w.version = 13; })},
        {"version 10", edit([](World3DFile& w) { w.version = 10; })},
        {"a name index past the names", edit([](World3DFile& w) { w.instances[1].name = 2; })},
        {"257 names", edit([](World3DFile& w) { w.names.resize(257, "BOX.3D"); })},
        {"1001 instances", edit([](World3DFile& w) { w.object_count = 1001; })},
        {"a name without its end", edit([](World3DFile& w) { w.names[1] = "ABCDEFGH.3DXY"; })},
        {"pose kind 4", edit([](World3DFile& w) { w.instances[1].kind = 4; })},
        {"instructions past the end", edit([](World3DFile& w) { w.scripts[1].byte_count = 5000; })},
        {"a sequence past the stored keys", edit([](World3DFile& w) { w.sequences[1].key_count = 2; })},
        {"a sequence before the keys", edit([](World3DFile& w) { w.sequences[0].first_key = -1; })},
        {"more keys than stored", edit([](World3DFile& w) { w.key_count = 4; })},
    };
    const auto before = blocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("BAD.3DW", tools::build_world3d(c.world));
        const Outcome out = run([] { scn_load_world("BAD.3DW", 0); });
        EXPECT_EQ(out.code, -50);
        EXPECT_EQ(out.text, "BAD.3DW");
        // Some faults show only near the end of the file, when scripts and objects are already in
        // memory, and all of that must have been given back.
        EXPECT_EQ(blocks(), before);
        sys_fatal_nesting = 0;
    }
    // Cut anywhere: a section past the end.
    const Bytes whole = tools::build_world3d(full_world());
    // Every length from the empty file to one byte short is tried. The whole length is left out
    // because that file loads. A cut exactly between two sections must be refused too, since no
    // section may be missing.
    for (size_t n = 0; n < whole.size(); ++n) {
        put("CUT.3DW", tools::cut_short(whole, n));
        const Outcome out = run([] { scn_load_world("CUT.3DW", 0); });
        // Stops at the first length that is not refused and prints it, where an EXPECT would go on
        // through the remaining lengths.
        ASSERT_EQ(out.code, -50) << n;
        EXPECT_EQ(out.text, "CUT.3DW");
        EXPECT_EQ(blocks(), before) << n;
        sys_fatal_nesting = 0;
    }
}

}  // namespace
