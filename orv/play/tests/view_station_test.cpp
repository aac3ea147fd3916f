// The station's model from its modules in service and the level's
// placement table: models of one triangle each, told apart by their
// vertices, so that what was built, and where, shows in the vertex list.
#include "orv/play/tests/play_fixture.h"
#include "orv/play/view_station.h"
#include "tools/orv/model3d_builder.h"
#include "tools/orv/str_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace playtest {
namespace {

using V = std::array<int16_t, 3>;

tools::Bytes triangle(V a, V b, V c) {
    tools::Model3DFile m;
    m.vertices = {a, b, c};
    m.faces = {{{0, 1, 2}, 2, 5}};
    m.parts = {{0, 0, 0, -1}};
    m.radius = 100;
    return tools::build_model3d(m);
}

class StationModel : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        disk->put("STORMOD.3D", triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0}));
        disk->put("SAS1A.3D", triangle({0, 0, 0}, {0, 0, 20}, {5, 5, 5}));
        disk->put("SAS2A.3D", triangle({1, 2, 3}, {4, 5, 6}, {7, 8, 9}));
        disk->put("SAS3A.3D", triangle({3, 0, 0}, {0, 3, 0}, {0, 0, 3}));
        disk->put("HABIMOD.3D", triangle({-1, 0, 0}, {0, -1, 0}, {0, 0, -1}));
        disk->put("FREE.3D", triangle({77, 77, 77}, {-7, 0, 0}, {0, 0, 7}));
        // Level 2's rows, and another level's that must not be taken. The
        // parser stops at a section's last line before storing it, so a
        // spare row closes the table.
        disk->put("STATION.STR", tools::str_file({
                                     tools::str_section(2, "STRUCT_", 1, "9000,9000,9000\n"),
                                     tools::str_section(2, "STRUCT_", 2,
                                                        "1000,1000,0\n1500,1000,0\n1000,1300,40\n1000,1000,-30\n1000,1000,0\n"),
                                 }));
        pim_state.level = 2;
    }
    // Filling modules with -1 first closes the list, so a short list does not see entries of the
    // case before. The types are not cleared, so a case has to give one for each of its modules.
    // Both lists must fit their arrays.
    void set_modules(std::vector<int16_t> modules, std::vector<int16_t> types) {
        std::fill(std::begin(pim_state.modules), std::end(pim_state.modules), int16_t(-1));
        for (size_t i = 0; i < modules.size(); ++i) pim_state.modules[i] = modules[i];
        for (size_t i = 0; i < types.size(); ++i) pim_state.module_type[i] = types[i];
    }
    // A set makes the comparison independent of the order in which modules are merged; vertices at
    // the same place count once.
    static std::set<V> vertices(const Object3D* o) {
        std::set<V> out;
        for (int16_t v = 0; v < o->model->vertex_count; ++v)
            out.insert({o->model->vertices[3 * v], o->model->vertices[3 * v + 1], o->model->vertices[3 * v + 2]});
        return out;
    }
};

// A row is y, x, z, with 1000 taken off the first two: row 2, 1000,1300,40, moves its module by x
// 300, y 0, z 40. The row comes from the module's index in the list and the file from its type, so
// {0, 0, 1} with type 0 is STORMOD.3D at row 2. State 1 is in service, 0 and -2 are passed over,
// and -1 ends the list.
TEST_F(StationModel, ModulesInServiceAtTheirRowsOffsets) {
    struct Case {
        const char* name;
        std::vector<int16_t> modules, types;
        std::set<V> geometry;
        int16_t radius;
    } cases[] = {
        {"the first entry -1: a free part", {}, {}, {{77, 77, 77}, {-7, 0, 0}, {0, 0, 7}}, 77},
        {"no module in service: a free part", {0, -2}, {0, 1}, {{77, 77, 77}, {-7, 0, 0}, {0, 0, 7}}, 77},
        {"1000, 1000, 0: at the origin; a module not built leaves nothing", {1, 0}, {0, 1},
         {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 10},
        {"1500, 1000, 0: 500 along y", {1, 1}, {0, 1},
         {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 500, 0}, {0, 500, 20}, {5, 505, 5}}, 505},
        {"the first in service moves by its own row", {0, 0, 1}, {0, 0, 0},
         {{300, 0, 40}, {310, 0, 40}, {300, 10, 40}}, 310},
        {"the type picks the model; z without the bias", {0, 0, 0, 1}, {0, 0, 0, 4},
         {{-1, 0, -30}, {0, -1, -30}, {0, 0, -31}}, 31},
        {"entries after the end mark are not modules", {1, -1, 1}, {0, 0, 4}, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_modules(c.modules, c.types);
        Object3D* o = sta_build_station_model(0, 0, 0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(vertices(o), c.geometry);
        // The radius is worked out from the merged vertices and not taken from the files' 100. It
        // is the largest coordinate without its sign: 77 for the free part, although its corner is
        // some 133 from the origin, and 31 for a z of -31.
        EXPECT_EQ(o->model->radius, c.radius);
        // The view's messages are loaded again.
        ASSERT_NE(txt_file.text, nullptr);
        EXPECT_NE(txt_find_section(0, "MSG_", 29), nullptr);
        // The object belongs to the test, which frees it before the next case builds another.
        r3d_free_object(o);
    }
}

TEST_F(StationModel, ThePoseTakesTheLow16BitsOfThePlace) {
    set_modules({1}, {0});
    Object3D* o = sta_build_station_model(70000, -5, 3);
    ASSERT_NE(o, nullptr);
    // 70000 does not fit the pose's 16 bits and wraps to 4464; -5 and 3 fit and stay as they are.
    EXPECT_EQ(o->pose->x, int16_t(70000 - 65536));
    EXPECT_EQ(o->pose->y, -5);
    EXPECT_EQ(o->pose->z, 3);
    r3d_free_object(o);
}

}  // namespace
}  // namespace playtest
