// The introduction's scene engine under pcrun: INTRO.3DW and its models
// come from our builder (a hull shared by two instances, one moved and
// turned by its script; a crate carried along a two-key motion; a blob
// morphing between two hidden models; a tree sprite, placed and not
// drawn), the program runs 40 frames at 10 a second over the horizon on
// the machine's processor (class 3: the 32-bit projection and back-face
// sum), the script takes a screenshot after them and presses Esc. The PNG
// is the expected picture, the frame log is the same on two runs and its
// last frame is the expected one.
#include "orv/engine3d/tests/program_fixture.h"
#include "tools/orv/model3d_builder.h"
#include "tools/orv/orv_formats.h"

#include <gtest/gtest.h>

#include <string>

// The expected pictures. They change when the scene, the drawing or the
// frame hash changes: run this test, look at the new screenshot (the
// folder is kept when ORV_KEEP_SCENE is set) and copy the values the
// failure prints.
constexpr const char* kIntroPngHash = "f00ff32b50a3eef4";
constexpr const char* kIntroFrameHash = "248f6fc09cc81fec";

namespace {

using tools::Model3DFile;
using tools::World3DFile;
using tools::World3DInstance;
using tools::World3DScriptRecord;

Model3DFile box(std::array<int16_t, 3> half, int8_t colour, int16_t radius) {
    Model3DFile m;
    m.radius = radius;
    tools::add_box(m, {0, int16_t(-half[1]), 0}, half, colour);
    return m;
}

World3DScriptRecord op(uint8_t code, int32_t a = 0, int32_t b = 0, int32_t c = 0, int16_t d = 0) {
    return {code, a, b, c, d};
}

World3DFile world() {
    World3DFile w;
    w.version = 14;
    w.view_words[0] = 8000;  // the depth bias
    w.view_words[7] = 9;     // sky
    w.view_words[8] = 6;     // ground
    w.names = {"HULL.3D", "CRATE.3D", "BLOB.3D", "BLOBA.3D", "BLOBB.3D", "TREE.3D"};
    auto add = [&](uint16_t name, uint8_t flags, uint8_t kind, int16_t class_id, int32_t x, int32_t z) {
        World3DInstance in;
        in.name = name;
        in.flags = flags;
        in.kind = kind;
        in.class_id = class_id;
        in.x = x;
        in.z = z;
        w.instances.push_back(in);
    };
    add(0, 0, 0, 1, -400, 900);    // 0: the hull, still
    add(0, 0, 0, 2, 300, 700);     // 1: the same model, moved and turned
    add(1, 0, 0, 3, 0, 500);       // 2: the crate on its motion
    add(2, 1, 0, 4, -150, 400);    // 3: the blob, its own copy of its model
    add(3, 1, 0, 7, 0, 5000);      // 4, 5: the morph's sources, hidden
    add(4, 1, 0, 8, 0, 5000);
    add(5, 0, 1, 9, 200, 1200);    // 6: a tree
    tools::World3DScriptBlock mover, carried, morph, hidden;
    mover.key = 2;
    mover.records = {op(1, -6, 0, 4), op(17, 0, 4, 0), op(4, 0, 0, 0, 15), op(17, 2, 0, 0), op(4, 0, 0, 0, 1000)};
    carried.key = 3;
    carried.records = {op(4, 0, 0, 0, 5), op(40, 5, 0, 0, 1), op(4, 0, 0, 0, 1000)};
    morph.key = 4;
    morph.records = {op(28, 7, 8), op(27, 0, 0, 0, 3), op(4, 0, 0, 0, 1000)};
    hidden.key = 7;
    hidden.records = {op(31, 0, 0, 0, 7), op(31, 0, 0, 0, 8), op(9)};
    w.scripts = {mover, carried, morph, hidden};
    w.sequences = {{5, 0, 2}};
    w.keyframes.resize(2);
    w.keyframes[0].x = 0;
    w.keyframes[0].z = 500;
    w.keyframes[1].x = 250;
    w.keyframes[1].y = -150;
    w.keyframes[1].z = 650;
    w.keyframes[1].matrix = {0, 0, 0x4000, 0, 0x4000, 0, -0x4000, 0, 0};
    w.keyframes[1].frames = 20;
    return w;
}

class IntroProgram : public ProgramDisc {
protected:
    void SetUp() override {
        make_disc("R3DINTRO.EXE", "r3dtest_intro");
        put("HULL.3D", tools::build_model3d(box({120, 60, 200}, 40, 260)));
        put("CRATE.3D", tools::build_model3d(box({40, 40, 40}, int8_t(200), 80)));
        put("BLOB.3D", tools::build_model3d(box({60, 30, 60}, 76, 120)));
        put("BLOBA.3D", tools::build_model3d(box({60, 30, 60}, 76, 120)));
        put("BLOBB.3D", tools::build_model3d(box({20, 90, 20}, 76, 120)));
        tools::SpriteModelFile tree;
        tree.thresholds = {2000, 0, 0, 0, 0, 0, 0, 0};
        tree.frames = {0, -1, -1, -1, -1, -1, -1, -1};
        tree.radius = 50;
        tree.sheet = "TREES";
        put("TREE.3D", tools::build_sprite_model(tree));
        put("TREES.RXY", tools::build_rxy({{0, 19, 0, 39}}, 0x0102));
        put("TREES.CMP", tools::encode_cmp(tools::Bytes(size_t(320) * 40, 2)));
        put("INTRO.3DW", tools::build_world3d(world()));
    }
};

TEST_F(IntroProgram, TheScenesFramesAreTheSameOnEveryRun) {
    expect_same_on_two_runs("5000ms", "intro", "10000", kIntroPngHash, kIntroFrameHash);
}

}  // namespace
