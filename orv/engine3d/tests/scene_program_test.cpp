// The 3D test program under pcrun: STATION.3DW (a station of three parts
// with a detail part that its lod limit drops far away, crates near and
// far, two-sided panels with a line and a point face, one crate of the
// 24-bit kind) and SHIP.3D come from our builder; the program draws them
// into the screen surface, the script takes a screenshot and presses Esc.
// The PNG is the expected picture, the frame log is the same on two runs
// and its last frame is the expected one.
#include "orv/engine3d/tests/program_fixture.h"
#include "tools/orv/model3d_builder.h"

#include <gtest/gtest.h>

#include <string>

// The expected pictures. They change when the scene, the drawing or the
// frame hash changes: run this test, look at the new screenshot (the
// folder is kept when ORV_KEEP_SCENE is set) and copy the values the
// failure prints.
constexpr const char* kScenePngHash = "d57a10ec29fd1d02";
constexpr const char* kSceneFrameHash = "08528c3e86e962af";

namespace {

using tools::Model3DFace;
using tools::Model3DFile;
using tools::World3DFile;
using tools::World3DInstance;

// The station: a hull, two arms (parts of their own, sorted far to near),
// an antenna box that only draws within 16 x 150 of depth.
Model3DFile station() {
    Model3DFile m;
    m.radius = 420;
    tools::add_box(m, {0, -60, 0}, {90, 60, 160}, 40);
    tools::add_box(m, {-250, -50, 0}, {160, 20, 30}, 52);
    tools::add_box(m, {250, -50, 0}, {160, 20, 30}, 52);
    tools::add_box(m, {0, -150, 60}, {10, 30, 10}, 12, 0, 150);
    return m;
}

Model3DFile crate(int8_t colour) {
    Model3DFile m;
    m.radius = 90;
    tools::add_box(m, {0, -50, 0}, {50, 50, 50}, colour);
    return m;
}

// A two-sided panel on a mast: the mast a line, its tip a point.
Model3DFile panel() {
    Model3DFile m;
    m.radius = 160;
    m.vertices = {{-120, -160, 0}, {120, -160, 0}, {120, -80, 0}, {-120, -80, 0}, {0, -80, 0}, {0, 0, 0},
                  {0, -200, 0}};
    m.faces = {{{0, 1, 2, 3}, 2, 14}, {{4, 5}, 0, 15}, {{6}, 0, 15}};
    m.parts = {{0, 2, 5, -1}};
    return m;
}

// A wedge.
Model3DFile ship() {
    Model3DFile m;
    m.radius = 70;
    m.vertices = {{0, 0, 70}, {-45, 8, -40}, {45, 8, -40}, {0, -18, -40}, {0, 8, -40}};
    const std::array<int16_t, 3> inside{0, -2, -10};
    std::vector<Model3DFace> faces = {{{0, 1, 3}, 0, 96}, {{0, 3, 2}, 0, 97}, {{0, 2, 1}, 0, 98}, {{1, 2, 3}, 0, 99}};
    for (Model3DFace& f : faces) {
        tools::wind_outward(m, f, inside);
        m.faces.push_back(f);
    }
    m.parts = {{0, 3, 4, -1}};
    return m;
}

World3DFile world() {
    World3DFile w;
    w.names = {"HULL.3D", "CRATE.3D", "PANEL.3D", "CRATE2.3D"};
    auto add = [&](uint16_t name, uint8_t kind, int32_t x, int32_t z, int16_t angle) {
        World3DInstance in;
        in.name = name;
        in.kind = kind;
        in.x = x;
        in.z = z;
        in.angle = angle;
        w.instances.push_back(in);
    };
    add(0, 2, 150, 1300, 25);     // the station
    add(0, 2, -2600, 5600, 300);  // another, past the far threshold and the lod limit
    for (int i = 0; i < 6; ++i) add(uint16_t(1 + (i & 1) * 2), 2, -900 + 360 * i, 900 + 260 * (i % 3), int16_t(i * 23));
    add(1, 3, 700, 4900, 40);     // far: every second row
    add(3, 2, 9000, 1000, 0);     // out of range: not in the visible list
    add(2, 0, -700, 1600, 0);
    add(2, 2, 900, 1900, 70);
    return w;
}

class SceneProgram : public ProgramDisc {
protected:
    void SetUp() override {
        make_disc("R3DSCENE.EXE", "r3dtest_scene");
        put("HULL.3D", tools::build_model3d(station()));
        put("CRATE.3D", tools::build_model3d(crate(64)));
        put("CRATE2.3D", tools::build_model3d(crate(76)));
        put("PANEL.3D", tools::build_model3d(panel()));
        put("SHIP.3D", tools::build_model3d(ship()));
        put("STATION.3DW", tools::build_world3d(world()));
    }
};

TEST_F(SceneProgram, TheSceneIsDrawnTheSameOnEveryRun) {
    const std::string last = expect_same_on_two_runs("500ms", "scene", "5000", kScenePngHash, kSceneFrameHash);
    EXPECT_NE(last.find(" 320x200 "), std::string::npos) << last;
}

}  // namespace
