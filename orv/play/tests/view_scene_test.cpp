// The station view's scene from the orbit table and the hold: model files
// of one triangle each whose first vertex names them, so that which model
// stands where shows in the scene.
#include "orv/play/tests/play_fixture.h"
#include "orv/play/view.h"
#include "tools/orv/model3d_builder.h"
#include "tools/orv/str_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace playtest {
namespace {

// The mark becomes the x of vertex 0, which Scene::mark reads back from the loaded model: with
// marked(101) under SAT01.3D, mark(i) is 101 wherever that file was used. Marks must therefore
// differ between files.
tools::Bytes marked(int16_t mark) {
    tools::Model3DFile m;
    m.vertices = {{mark, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    m.faces = {{{0, 1, 2}, 2, 5}};
    m.parts = {{0, 0, 0, -1}};
    m.radius = 100;
    return tools::build_model3d(m);
}

// The fixture supplies the model files, the placement table and the orbit table; a test changes
// the few entries it is about and calls sta_load_shuttle_objects. A scene has to be freed with
// sta_free_objects before the next load.
class Scene : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        const std::pair<const char*, int16_t> files[] = {
            {"FREE.3D", 77},     {"SAT01.3D", 101},   {"SAT02.3D", 102},  {"SAT03.3D", 103},
            {"EXPLO02.3D", 202}, {"EXPLO03.3D", 203}, {"EXPLO04.3D", 204}, {"EXPLO05.3D", 205},
            {"BOLT.3D", 301},    {"VCR.3D", 302},     {"NAVET.3D", 303},  {"HARPON.3D", 304},
            {"STORMOD.3D", 400}, {"SAS1A.3D", 401},   {"SAS2A.3D", 402},  {"SAS3A.3D", 403},
            {"HABIMOD.3D", 404}};
        for (const auto& [name, mark] : files) disk->put(name, marked(mark));
        // The first two values of a row carry a bias of 1000, so this row puts its module at the
        // origin and vertex 0 keeps the mark 400. The second row only closes the table.
        disk->put("STATION.STR", tools::str_file({tools::str_section(2, "STRUCT_", 0, "1000,1000,0\n1000,1000,0\n")}));
        pim_state.level = 0;
        for (int i = 0; i < 64; ++i) pim_state.orbit_objects[i] = OrbitObject{-2, int16_t(i), 3, 0, 1};
        // These entries share orbit 1 and position 300 with entry 24, from which distances are
        // measured. A position of 305 is thus 5 points ahead, and at 1,000 a point the object gets
        // z 5000.
        for (int i = 0; i < 25; ++i) {
            pim_state.orbit_of[i] = 1;
            pim_state.orbit_pos[i] = 300;
        }
        pim_state.orbit_objects[24].kind = 5;
        pim_state.hold_count = 0;
        pim_state.modules[0] = 1;
        pim_state.modules[1] = -1;
        pim_state.module_type[0] = 0;
        for (int16_t& f : orbit_debris_flag) f = 0;
        station_view = StationView{};
    }
    void TearDown() override {
        // The pose is set while a scene is loaded, so a scene left by a failed ASSERT or by a test
        // without a last free is released before the base fixture goes down.
        if (station_view.astronaut_pose) sta_free_objects();
        PlayFixture::TearDown();
    }
    static int16_t mark(int16_t i) { return station_view.objects[i]->model->vertices[0]; }
    static bool active(int16_t i) { return station_view.objects[i]->flags & OBJ3D_ACTIVE; }
};

TEST_F(Scene, OrbitObjectsNearTheShuttleByKind) {
    struct Case {
        const char* name;
        int16_t kind, state, malfunction;
        int16_t model, spin;
        bool active;
    } cases[] = {
        {"a free position", -1, 3, 1, 77, 1, false},
        {"SAT01 working", 1, 3, 0, 101, 3, true},
        {"SAT01 mechanical breakdown: no spin", 1, 2, 0, 101, 0, true},
        {"SAT01 computer breakdown spins", 1, 1, 2, 101, 3, true},
        {"kind 2: SAT03", 2, 3, 1, 103, 0, true},
        {"kind 3: SAT02", 3, 3, 1, 102, 0, true},
        {"kind 4: the station", 4, 3, 1, 400, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is written anew for each case because freeing the scene changes the table: an
        // object left inactive turns its entry's kind to -1, and the next case must not start from
        // that.
        pim_state.orbit_objects[7] = OrbitObject{c.kind, 7, c.state, 0, c.malfunction};
        pim_state.orbit_pos[7] = 305;  // 5,000 ahead
        sta_load_shuttle_objects();
        StationView& sv = station_view;
        ASSERT_EQ(sv.object_count, 1);
        EXPECT_EQ(mark(0), c.model);
        EXPECT_EQ(sv.object_spin[0], c.spin);
        EXPECT_EQ(sv.object_source[0], 7);
        EXPECT_EQ(active(0), c.active);
        EXPECT_EQ(sv.objects[0]->pose->z, 5000);
        EXPECT_GE(sv.objects[0]->pose->x, -500);
        EXPECT_LT(sv.objects[0]->pose->x, 500);
        EXPECT_EQ(sv.target, 0);
        EXPECT_EQ(sv.station_index, c.kind == 4 ? 0 : -1);
        // The tools behind, inactive; the recorder camera 2,000 ahead.
        for (int16_t k = 0; k < 4; ++k) {
            // The tools take the indices right after the scene objects: with object_count 1 they
            // are 1 to 4, in the order BOLT, VCR, NAVET, HARPON. The recorder camera is therefore
            // index 2 and the shuttle index 3.
            EXPECT_EQ(mark(int16_t(1 + k)), 301 + k);
            EXPECT_FALSE(active(int16_t(1 + k)));
        }
        EXPECT_EQ(sv.objects[2]->pose->z, 2000);
        EXPECT_EQ(sv.view_distance, 207);
        EXPECT_NE(sv.astronaut_pose, nullptr);
        sta_free_objects();
        // Only an inactive space object leaves a free position.
        EXPECT_EQ(pim_state.orbit_objects[7].kind, c.active ? c.kind : -1);
    }
}

// An orbit has 400 points and distance is counted forward around it: from 399 to 10 is 11 points,
// z 11000, while from 300 to 95 is 195. At 1,000 a point, 32 points give 32000, which fits
// int16_t, but 33 give 33000, past 32767.
TEST_F(Scene, OnlyObjectsOfTheOrbitWithinSixteenBitsAreBuilt) {
    struct Case {
        const char* name;
        int16_t pos24, pos, orbit;
        bool built;
        int16_t z;
    } cases[] = {
        {"205 points behind is 195,000 ahead", 300, 95, 1, false, 0},
        {"32 points ahead", 300, 332, 1, true, 32000},
        {"33 points ahead is past 16 bits", 300, 333, 1, false, 0},
        {"across the orbit's end", 399, 10, 1, true, 11000},
        {"another orbit", 300, 301, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pim_state.orbit_pos[24] = c.pos24;
        pim_state.orbit_objects[3] = OrbitObject{2, 3, 3, 0, 1};
        pim_state.orbit_pos[3] = c.pos;
        pim_state.orbit_of[3] = c.orbit;
        sta_load_shuttle_objects();
        EXPECT_EQ(station_view.object_count, c.built ? 1 : 0);
        if (c.built) {
            EXPECT_EQ(station_view.objects[0]->pose->z, c.z);
        }
        // Object 24 (kind 5) is never built; with nothing near the target
        // is the shuttle.
        if (!c.built) {
            EXPECT_EQ(station_view.target, 2);
        }
        sta_free_objects();
    }
}

// Object 20 is loaded twice from the same seed, the second time with object 2 before it in the
// table, which moves it from index 0 to 1. Its x stays the same only if a skipped entry uses up as
// many random numbers as a built one.
TEST_F(Scene, TheRandomSequenceDoesNotDependOnWhatIsBuilt) {
    pim_state.orbit_objects[20] = OrbitObject{2, 20, 3, 0, 1};
    sys_random_seed(99);
    sta_load_shuttle_objects();
    const int16_t x = station_view.objects[0]->pose->x;
    sta_free_objects();
    pim_state.orbit_objects[20] = OrbitObject{2, 20, 3, 0, 1};
    pim_state.orbit_objects[2] = OrbitObject{3, 2, 3, 0, 1};
    sys_random_seed(99);
    sta_load_shuttle_objects();
    EXPECT_EQ(station_view.objects[1]->pose->x, x);
}

TEST_F(Scene, DebrisNearAFreePartWhenTheOrbitsFlagIsSet) {
    orbit_debris_flag[1] = 1;
    pim_state.orbit_objects[4].kind = -1;
    pim_state.orbit_pos[4] = 302;
    sta_load_shuttle_objects();
    StationView& sv = station_view;
    ASSERT_EQ(sv.object_count, 2);
    EXPECT_EQ(sv.debris_count, 1);
    EXPECT_EQ(sv.object_source[1], STA_DEBRIS_SOURCE);
    EXPECT_GE(mark(1), 202);
    EXPECT_LE(mark(1), 205);
    EXPECT_EQ(sv.target, 1);
    EXPECT_EQ(sv.space_count, 2);
    const Pose3D* f = sv.objects[0]->pose;
    const Pose3D* d = sv.objects[1]->pose;
    for (int32_t off : {int32_t(d->x) - f->x, int32_t(d->y) - f->y, int32_t(d->z) - f->z}) {
        EXPECT_GE(off, 100);
        EXPECT_LT(off, 400);
    }
    // Debris leaves nothing on the orbit; the free part stays free.
    sta_free_objects();
    EXPECT_EQ(pim_state.orbit_objects[4].kind, -1);
    // Without a free part, no debris.
    pim_state.orbit_objects[4].kind = 2;
    // The flag of orbit 1 is still set, so it is the lack of a free part alone that keeps debris
    // away.
    sta_load_shuttle_objects();
    EXPECT_EQ(station_view.debris_count, 0);
    EXPECT_EQ(station_view.object_count, 1);
}

TEST_F(Scene, HoldSatellitesAndModulesFollowTheSpaceObjects) {
    pim_state.orbit_objects[9] = OrbitObject{1, 9, 3, 0, 1};
    pim_state.orbit_pos[9] = 301;
    // A hold item is 512 plus a satellite number or 1280 plus a module number. Satellites 33, 2
    // and 5 lie in slots 1 to 3, between the modules in slots 0 and 4.
    pim_state.hold_count = 5;
    // Module 7 first: the space object built before it must stay active.
    const int16_t items[] = {1280 + 7, 512 + 33, 512 + 2, 512 + 5, 1280 + 1};
    for (int s = 0; s < 5; ++s) pim_state.hold_items[s] = items[s];
    pim_state.orbit_objects[1] = OrbitObject{0, 1, 2, 0, 0};  // slot 1's rule: no spin
    sta_load_shuttle_objects();
    StationView& sv = station_view;
    EXPECT_EQ(sv.space_count, 1);
    ASSERT_EQ(sv.object_count, 5);  // module 7 loads nothing
    EXPECT_EQ(sv.hold_sat_count, 3);
    const int16_t models[] = {101, 103, 102};
    const int16_t kinds[] = {1, 2, 3};
    for (int16_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(sv.hold_sat_slot[c], c + 1);
        EXPECT_EQ(sv.hold_sat_model[c], kinds[c]);
        EXPECT_EQ(sv.hold_sat_object[c], 1 + c);
        EXPECT_EQ(mark(int16_t(1 + c)), models[c]);
        EXPECT_FALSE(active(int16_t(1 + c)));
        EXPECT_EQ(sv.object_source[1 + c], c + 1);
    }
    // The spin follows the orbit entry that has the slot's number: entry 1, with state 2 and
    // malfunction 0, gives none, and entry 2, still with the fixture's state 3 and malfunction 1,
    // gives 3.
    EXPECT_EQ(sv.object_spin[1], 0);
    EXPECT_EQ(sv.object_spin[2], 3);
    // Module 1 in slot 4 is the station's index; module 7 is counted.
    EXPECT_EQ(mark(4), 401);
    EXPECT_FALSE(active(4));
    EXPECT_EQ(sv.object_source[4], 4);
    EXPECT_EQ(sv.station_index, 4);
    EXPECT_EQ(sv.hold_module_count, 2);
    EXPECT_TRUE(active(0));
    EXPECT_EQ(sv.target, 0);
    sta_free_objects();
    EXPECT_EQ(pim_state.orbit_objects[9].kind, 1);  // still in space
    // Object 1 is inactive and its source is 1, a hold slot. Were that taken for an orbit index,
    // freeing would write -1 over entry 1, which is why the entry was given kind 0.
    EXPECT_EQ(pim_state.orbit_objects[1].kind, 0);  // hold objects leave nothing
}

// The shuttle is the third tool, at object_count + 2, so with no space object the target is 2, 3
// or 4 for zero, one or two satellites in the hold. With three, index 2 is itself a scene object
// and the target stays there.
TEST_F(Scene, TheTargetIsCorrectedPastTheSceneObjects) {
    struct Case {
        int16_t hold;
        int16_t target;
    } cases[] = {{0, 2}, {1, 3}, {2, 4}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        pim_state.hold_count = c.hold;
        for (int s = 0; s < 3; ++s) pim_state.hold_items[s] = 512 + 5;
        sta_load_shuttle_objects();
        EXPECT_EQ(station_view.object_count, c.hold);
        EXPECT_EQ(station_view.target, c.target);
        sta_free_objects();
    }
}

}  // namespace
}  // namespace playtest
