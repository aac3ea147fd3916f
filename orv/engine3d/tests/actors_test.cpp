// The scripted actors over scene worlds of our builder: who gets an
// actor, what each opcode does frame by frame (waits, loops, restarts,
// morphs, frame animations, zones, links), the keyframe motions, the
// distance cut, and what freeing gives back. Processor class 0.
#include "orv/engine3d/tests/scene_fixture.h"

#include <cstring>
#include <vector>

namespace {

using enginetest::model_of;
using enginetest::Outcome;
using enginetest::SceneTest;
using tools::World3DFile;
using tools::World3DScriptRecord;

using Script = std::vector<World3DScriptRecord>;

// Each test writes a world file, loads it through build, steps the actors frame by frame and reads
// poses or vertices back. A null world tells TearDown that nothing is left to free, so a test that
// frees its world must null it or build again.
class ActorsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        tools::Model3DFile box = model_of({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
        box.radius = 10;
        put("BOX.3D", tools::build_model3d(box));
        put("A.3D", tools::build_model3d(model_of({{0, 0, 0}, {0, 100, 0}, {50, 50, 50}})));
        put("B.3D", tools::build_model3d(model_of({{320, 0, 0}, {0, 300, 0}, {50, 50, 50}})));
        tools::SpriteModelFile tree;
        tree.radius = 10;
        tree.frames[0] = 0;
        tree.thresholds[0] = 30000;
        put("TREE.3D", tools::build_sprite_model(tree));
        r3d_init_pose(&camera, POSE_FULL, 0, 0, 0);
    }
    void TearDown() override {
        if (world) {
            // Freeing the actors writes their start poses back into the world's objects, so it has
            // to come before the world goes.
            scn_actors_free();
            scn_free_world(world);
        }
        SceneTest::TearDown();
    }
    // A world of the instances given (their own copies of their models),
    // the scripts, a depth bias far enough for every actor.
    void build(World3DFile f) {
        // Only a zero is replaced, so a test can set a bias of its own, such as 1000, before
        // calling build.
        if (f.view_words[0] == 0) f.view_words[0] = 30000;
        put("S.3DW", tools::build_world3d(f));
        world = scn_load_world("S.3DW", 0);
        ASSERT_NE(world, nullptr);
        scn_actors_init(world, &camera);
    }
    // The short form for one script. Key 1 gives it to the instances of class 1, so morph sources
    // and other partners belong in other classes. With no instances given, one box of class 1 is
    // used.
    void build(const Script& script, std::vector<tools::World3DInstance> instances = {}) {
        World3DFile f = scene_world({"BOX.3D", "A.3D", "B.3D", "TREE.3D"});
        if (instances.empty()) instances = {instance(0, POSE_FULL, 1)};
        for (auto& in : instances) in.flags = 1;
        f.instances = instances;
        tools::World3DScriptBlock b;
        b.key = 1;
        b.records = script;
        f.scripts = {b};
        build(f);
    }
    Pose3D* pose(int i) { return world->objects[i]->pose; }
    int32_t at(int i, int axis) {
        int32_t v[3];
        r3d_get_pose_position(pose(i), &v[0], &v[1], &v[2]);
        return v[axis];
    }
    // One coordinate of an instance after each of n frames.
    std::vector<int32_t> trace(int n, int i, int axis) {
        std::vector<int32_t> v;
        for (int k = 0; k < n; ++k) {
            scn_actors_step(false);
            v.push_back(at(i, axis));
        }
        return v;
    }

    using Matrix3 = std::array<int16_t, 9>;
    Matrix3 matrix(int i) {
        Matrix3 m;
        memcpy(m.data(), pose(i)->matrix, sizeof m);
        return m;
    }
    // The first vertex's x of an instance's model.
    int16_t vertex_x(int i) { return world->objects[i]->model->vertices[0]; }

    SceneWorld* world = nullptr;
    Pose3D camera{};
};

// Positions, velocities and angles go in a, b and c for x, y and z; counts, labels and blend
// positions go in d.
World3DScriptRecord op(uint8_t code, int32_t a = 0, int32_t b = 0, int32_t c = 0, int16_t d = 0) {
    return {code, a, b, c, d};
}

// A script's key is matched against an instance's class and, negated, against its number. Key 0 is
// its own negation, so it reaches instance 0 by number, although that has class 5, and instance 1
// by class.
TEST_F(ActorsTest, AScriptBelongsToItsClassAndToItsNegatedInstance) {
    World3DFile f = scene_world({"BOX.3D"});
    f.instances = {instance(0, POSE_FULL, 5), instance(0, POSE_FULL, 0), instance(0, POSE_FULL, 7)};
    tools::World3DScriptBlock zero, minus_two;
    zero.key = 0;  // instance 0 by its number, instance 1 by its class
    zero.records = {op(255)};
    minus_two.key = uint16_t(-2);
    minus_two.records = {op(255), op(255)};
    f.scripts = {zero, minus_two};
    build(f);
    ASSERT_EQ(scn_actors.actor_count, 3);
    EXPECT_EQ(+scn_actors.actors[0].instance, 0);
    EXPECT_EQ(+scn_actors.actors[1].instance, 1);
    EXPECT_EQ(+scn_actors.actors[2].instance, 2);
    EXPECT_EQ(+scn_actors.actors[2].script_count, 2);
    EXPECT_EQ(+scn_actors.actors[0].link, -1);
    EXPECT_EQ(+scn_actors.actors[0].object, world->objects[0]);
}

// The lists show timing as well as movement. A 4 takes d + 1 frames: with 3 it holds x at 1
// through frames 3 to 6. The loop of 19 and 20 runs its body twice, and the 20 costs a frame
// between the rounds. After a jump the label costs no frame of its own, so 10 appears in the frame
// after the 7. A 255 and running off the end each cost one frame before the script starts again.
TEST_F(ActorsTest, WaitsLoopsAndRestartsFrameByFrame) {
    const World3DScriptRecord step = op(3, 1);
    struct Case {
        const char* label;
        Script script;
        int frames;
        std::vector<int32_t> x;
    } cases[] = {
        {"4 with 0 and 3", {op(4, 0, 0, 0, 0), step, op(4, 0, 0, 0, 3), step, op(9)}, 8, {0, 1, 1, 1, 1, 1, 2, 2}},
        {"19/20 with 2", {op(19, 0, 0, 0, 2), step, op(20), op(9)}, 7, {0, 1, 1, 2, 2, 2, 2}},
        {"255 restarts", {step, op(255)}, 5, {1, 1, 2, 2, 3}},
        {"the end acts as 255", {step}, 5, {1, 1, 2, 2, 3}},
        {"a jump to a label", {op(7, 0, 0, 0, 4), step, op(8, 0, 0, 0, 4), op(3, 10), op(9)}, 4, {0, 10, 10, 10}},
        {"a stopped actor stays", {op(1, 5), op(17, 0, 3), op(9), op(1, 9)}, 6, {5, 10, 10, 10, 10, 10}},
        {"oscillation negates the velocity", {op(16, 5, 0, 0, 2), op(4, 0, 0, 0, 100)}, 5, {5, 0, -5, 0, 5}},
        {"acceleration", {op(2, 1), op(4, 0, 0, 0, 100)}, 4, {1, 3, 6, 10}},
        {"position set", {op(12, 70, 1, 2), op(3, -5), op(9)}, 3, {70, 65, 65}},
    };
    // Within a frame the velocity changes first and is then added to the position. An acceleration
    // of 1 so gives speeds 1, 2, 3, 4 and positions 1, 3, 6, 10. The oscillation with 2 runs at
    // +5, -5, -5, +5, +5: the first turn comes after one frame, the next after two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        build(c.script);
        const Matrix3 before = matrix(0);
        EXPECT_EQ(trace(c.frames, 0, 0), c.x);
        // The 17 in this row turns the actor before the 9 stops it; three more frames must leave
        // the matrix alone, so the stop covers turning too.
        if (std::string(c.label) == "a stopped actor stays") {
            const Matrix3 turned = matrix(0);
            EXPECT_NE(turned, before);
            trace(3, 0, 0);
            EXPECT_EQ(matrix(0), turned);
        }
        scn_actors_free();
        scn_free_world(world);
        // Nulled so that TearDown doesn't free the last row's world a second time.
        world = nullptr;
    }
}

// The actor (instance 0, the box) morphs between instance 1 (class 10,
// model A: first x 0) and instance 2 (class 11, model B: first x 320):
// its first x is 10 t after a blend at t.
std::vector<tools::World3DInstance> morph_scene() {
    return {SceneTest::instance(0, POSE_FULL, 1), SceneTest::instance(1, POSE_FULL, 10),
            SceneTest::instance(2, POSE_FULL, 11)};
}

// The 27 blends at t and then adds its 4, so t runs 0, 4, 8 up to 28. The next, 32, is cut to 31,
// where model B is copied whole, giving 320 and not 310. The step then turns to -4, so the
// following blend is at 27.
TEST_F(ActorsTest, AnAutomaticMorphRunsToItsEndsAndTurns) {
    build({op(28, 10, 11), op(27, 0, 0, 0, 4), op(4, 0, 0, 0, 1000)}, morph_scene());
    std::vector<int16_t> blended;
    scn_actors_step(false);  // the sources: no blend yet
    EXPECT_EQ(vertex_x(0), 0);
    for (int k = 0; k < 10; ++k) {
        scn_actors_step(false);
        blended.push_back(vertex_x(0));
    }
    EXPECT_EQ(blended, (std::vector<int16_t>{0, 40, 80, 120, 160, 200, 240, 280, 320, 270}));
    // The sources keep their vertices.
    EXPECT_EQ(vertex_x(1), 0);
    EXPECT_EQ(vertex_x(2), 320);
}

// The script loops on label 1, and y goes up by 1 whenever the 26 lets the 3 after it run. The
// test counts the turns itself from morph_step and compares, so it needs no exact frame for a
// pass.
TEST_F(ActorsTest, Opcode26LetsItsNextThroughOncePerDirectionChange) {
    // Each pass through the loop adds 1 to y when 26 lets it through.
    build({op(28, 10, 11), op(27, 0, 0, 0, 8), op(8, 0, 0, 0, 1), op(26), op(3, 0, 1), op(7, 0, 0, 0, 1)},
          morph_scene());
    trace(2, 0, 0);  // 28 and 27: the step is 8 from here on
    int changes = 0;
    int16_t last_step = 8;
    for (int k = 0; k < 80; ++k) {
        scn_actors_step(false);
        const int16_t step = scn_actors.actors[0].morph_step;
        if (step != last_step) ++changes;
        last_step = step;
    }
    // Makes sure the morph really turned; with no turns at all the two bounds below would hold for
    // a y of 0.
    EXPECT_GE(changes, 4);
    // Each change lets one increment through; the last one may still be on its way.
    EXPECT_GE(at(0, 1), changes - 1);
    EXPECT_LE(at(0, 1), changes);
}

// A 25 blends at the t it finds and only then adds d. The first 25 of a row so blends at 0, and
// the second, with d 0, shows the sum: 20 gives 200, while 40 is cut to 31 and gives model B's
// 320. A 29 blends at its own d at once. Without both sources the box keeps its first x, 0.
TEST_F(ActorsTest, MorphsByHandBlendOnlyWithBothSources) {
    struct Case {
        const char* label;
        Script script;
        int16_t x;
    } cases[] = {
        {"29 at 16", {op(28, 10, 11), op(29, 0, 0, 0, 16), op(9)}, 160},
        {"29 at 31 copies B", {op(28, 10, 11), op(29, 0, 0, 0, 31), op(9)}, 320},
        {"25 blends at t, then steps", {op(28, 10, 11), op(25, 0, 0, 0, 20), op(25, 0, 0, 0, 0), op(9)}, 200},
        {"25 past 31 clamps", {op(28, 10, 11), op(25, 0, 0, 0, 40), op(25, 0, 0, 0, 0), op(9)}, 320},
        {"29 without sources", {op(29, 0, 0, 0, 16), op(9)}, 0},
        {"25 without sources", {op(25, 0, 0, 0, 16), op(25, 0, 0, 0, 16), op(9)}, 0},
        {"sources of no class leave none", {op(28, 90, 91), op(29, 0, 0, 0, 16), op(9)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        build(c.script, morph_scene());
        trace(4, 0, 0);
        EXPECT_EQ(vertex_x(0), c.x);
        scn_actors_free();
        scn_free_world(world);
        world = nullptr;
    }
}

// The first step already moves on from a, so both rows start at 4 although a is 3. With d 1 the
// number goes on to 7, one past b, and stays; with d 2 it turns at 6 and again at 3.
TEST_F(ActorsTest, AFrameAnimationRunsOnceOrBackAndForth) {
    struct Case {
        int16_t d;
        std::vector<int16_t> frames;
    } cases[] = {
        {1, {4, 5, 6, 7, 7, 7, 7}},
        {2, {4, 5, 6, 5, 4, 3, 4, 5, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        build({op(43, 3, 6, 0, c.d), op(4, 0, 0, 0, 1000)}, {instance(3, POSE_FIXED, 1)});
        SpriteModel* s = scn_sprite_model(world->objects[0]->model);
        ASSERT_NE(s, nullptr);
        std::vector<int16_t> seen;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            scn_actors_step(false);
            seen.push_back(s->near_frames[0]);
        }
        EXPECT_EQ(seen, c.frames);
        scn_actors_free();
        scn_free_world(world);
        world = nullptr;
    }
    // On a polygon model it writes nothing: the vertex count stays.
    build({op(43, 3, 6, 0, 1), op(27, 0, 0, 0, 1), op(4, 0, 0, 0, 1000)});
    trace(5, 0, 0);
    EXPECT_EQ(world->objects[0]->model->vertex_count, 3);
}

// The last word of the zone, 7, is the number that 32 and 33 ask for. The actor spends z 100 to
// 300 inside, about ten frames at 20 a frame, while the loop keeps asking; y ending at 1 shows
// that staying inside doesn't pass again.
TEST_F(ActorsTest, ZoneEdgeTestsPassOnEnteringOnly) {
    World3DFile f = scene_world({"BOX.3D"});
    f.view_words[0] = 30000;
    auto in = instance(0, POSE_FULL, 1);
    f.instances = {in};
    tools::World3DZone z;
    z.v = {-10, 0, 100, 10, 0, 300};
    z.w = {-1, -1, -1, 7};
    f.zones = {z};
    tools::World3DScriptBlock b;
    b.key = 1;
    // Moves +z 20 a frame; y counts the passes of 32.
    b.records = {op(1, 0, 0, 20), op(8, 0, 0, 0, 1), op(32, 0, 0, 0, 7), op(3, 0, 1), op(7, 0, 0, 0, 1)};
    f.scripts = {b};
    build(f);
    trace(40, 0, 2);
    EXPECT_GT(at(0, 2), 300);
    EXPECT_EQ(at(0, 1), 1);
    scn_actors_free();
    scn_free_world(world);
    // Starting inside, standing still: the first run counts as entering.
    f.scripts[0].records[0] = op(12, 0, 0, 200);
    build(f);
    trace(20, 0, 2);
    EXPECT_EQ(at(0, 1), 1);
    scn_actors_free();
    scn_free_world(world);
    // 33 passes on leaving.
    f.scripts[0].records[0] = op(1, 0, 0, 20);
    f.scripts[0].records[2] = op(33, 0, 0, 0, 7);
    build(f);
    trace(40, 0, 2);
    EXPECT_EQ(at(0, 1), 1);
}

// The zone's first two words name the class enabled when the camera enters, 3, and when it leaves,
// 4. Both actors are disabled by hand while the camera is outside, so any movement after that
// comes from the zone.
TEST_F(ActorsTest, AZoneTheCameraEntersEnablesItsClass) {
    World3DFile f = scene_world({"BOX.3D"});
    f.view_words[0] = 30000;
    f.instances = {instance(0, POSE_FULL, 3), instance(0, POSE_FULL, 4)};
    for (auto& i : f.instances) i.flags = 1;
    tools::World3DZone z;
    z.v = {100, 0, 100, 200, 0, 200};
    z.w = {3, 4, -1, 1};
    f.zones = {z};
    tools::World3DScriptBlock b3, b4;
    b3.key = 3;
    b3.records = {op(3, 1), op(255)};
    b4.key = 4;
    b4.records = {op(3, 1), op(255)};
    f.scripts = {b3, b4};
    build(f);
    static std::vector<std::pair<int16_t, int16_t>> events;
    events.clear();
    scn_actor_event_hook = [](int16_t e, int16_t, Actor* a) {
        events.push_back({e, a ? a->instance : int16_t(-1)});
        return true;
    };
    scn_actor_disable(0);
    scn_actor_disable(1);
    trace(2, 0, 0);
    EXPECT_EQ(at(0, 0), 0);  // disabled: skipped
    events.clear();
    r3d_set_pose_position(&camera, 150, 0, 150);
    // The 255 takes a frame after each move, so two frames hold one move.
    trace(2, 0, 0);
    EXPECT_EQ(at(0, 0), 1);  // the enter class runs again
    EXPECT_EQ(at(1, 0), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(int16_t(SCN_EVENT_STARTED), int16_t(0)));
    EXPECT_EQ(world->zones[0].inside, 1);
    // Leaving enables the leave class.
    r3d_set_pose_position(&camera, 0, 0, 0);
    trace(2, 1, 0);
    EXPECT_EQ(at(1, 0), 1);
    EXPECT_EQ(world->zones[0].inside, 0);
}

// The reach is the bias plus the model's radius, 1000 + 10, and exactly 1010 still counts as
// inside. The rows pair 1010 with 1011 on x and on z to fix that edge.
TEST_F(ActorsTest, AnActorBeyondItsRadiusAndTheDepthBiasSkipsTheFrame) {
    struct Case {
        int32_t x, z;
        bool runs;
    } cases[] = {{1010, 0, true}, {1011, 0, false}, {0, -1010, true}, {0, -1011, false}, {-1011, 1011, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        World3DFile f = scene_world({"BOX.3D"});
        f.view_words[0] = 1000;  // the box's radius is 10
        f.instances = {instance(0, POSE_FULL, 1, c.x, 0, c.z)};
        tools::World3DScriptBlock b;
        b.key = 1;
        b.records = {op(3, 0, 1), op(255)};
        f.scripts = {b};
        build(f);
        trace(3, 0, 1);
        // Three frames run move, restart, move, so an actor in reach gets to 2.
        EXPECT_EQ(at(0, 1), c.runs ? 2 : 0);
        scn_actors_free();
        scn_free_world(world);
        world = nullptr;
    }
}

// Two scripts that should turn alike are run one after the other and compared by matrix and stored
// angle: 450 - 360 = 90, -30 + 360 = 330, 725 - 720 = 5. The last row fixes the order of the
// reductions: 65626 is cut to 16 bits first, giving 90, whereas modulo 360 directly would give
// 106.
TEST_F(ActorsTest, TurnsTakeTheirAnglesModulo360) {
    struct Case {
        const char* label;
        Script a, b;
    } cases[] = {
        {"6 at 450 and at 90", {op(6, 0, 450, 0), op(9)}, {op(6, 0, 90, 0), op(9)}},
        {"6 at -30 and at 330", {op(6, 20, -30, 5), op(9)}, {op(6, 20, 330, 5), op(9)}},
        {"5 by 725 and by 5", {op(5, 725, 0, 0), op(9)}, {op(5, 5, 0, 0), op(9)}},
        {"17 at 363 and at 3", {op(17, 0, 363, 0), op(4, 0, 0, 0, 9)}, {op(17, 0, 3, 0), op(4, 0, 0, 0, 9)}},
        {"6 at 65626 (low 16 bits 90) and at 90", {op(6, 0, 65626, 0), op(9)}, {op(6, 0, 90, 0), op(9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        build(c.a);
        trace(3, 0, 0);
        const Matrix3 first = matrix(0);
        const int16_t angle = pose(0)->angle[1];
        scn_actors_free();
        scn_free_world(world);
        build(c.b);
        trace(3, 0, 0);
        EXPECT_EQ(matrix(0), first);
        EXPECT_EQ(pose(0)->angle[1], angle);
        scn_actors_free();
        scn_free_world(world);
        world = nullptr;
    }
    // A right angle is exact.
    build({op(6, 0, 450, 0), op(9)});
    trace(1, 0, 0);
    EXPECT_EQ(matrix(0), (Matrix3{0, 0, 0x4000, 0, 0x4000, 0, -0x4000, 0, 0}));
    EXPECT_EQ(pose(0)->angle[1], 90);
}

// The first step shows key 0 again, and the next four cover the way to key 1 in equal parts: 400 /
// 4 = 100 on z, -40 / 4 = -10 on x and -0x4000 / 4 = -4096 in the matrix. The sixth call answers
// false and the pose stays on key 1.
TEST_F(ActorsTest, ATwoKeyMotionTakesKeyOneInFourSteps) {
    World3DFile f = scene_world({"BOX.3D"});
    f.sequences = {{5, 0, 2}};
    f.keyframes.resize(2);
    f.keyframes[0].z = 100;
    f.keyframes[1].z = 500;
    f.keyframes[1].x = -40;
    f.keyframes[1].matrix[0] = 0;
    f.keyframes[1].frames = 4;
    build(f);
    Pose3D p{};
    r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
    scn_motion_start(5, 0, &p, 0);
    ASSERT_EQ(scn_actors.motion_count, 1);
    EXPECT_EQ(p.world_z, 100);  // key 0 at once
    std::vector<int32_t> z, x;
    std::vector<int16_t> m0;
    bool going = true;
    for (int k = 0; k < 6 && going; ++k) {
        going = scn_motion_step(0, false);
        z.push_back(p.world_z);
        x.push_back(p.world_x);
        m0.push_back(p.matrix[0]);
    }
    EXPECT_FALSE(going);
    EXPECT_EQ(z, (std::vector<int32_t>{100, 200, 300, 400, 500, 500}));
    EXPECT_EQ(x, (std::vector<int32_t>{0, -10, -20, -30, -40, -40}));
    EXPECT_EQ(m0, (std::vector<int16_t>{0x4000, 12288, 8192, 4096, 0, 0}));
    // Relative: the keys move by the pose's offset from key 0; the frame
    // step frees a finished motion.
    p.world_z = 1000;
    // The offset is 1000 - 100 = 900, so the end is 500 + 900 = 1400.
    scn_motion_start(5, 0, &p, 1);
    EXPECT_EQ(p.world_z, 1000);
    for (int k = 0; k < 8; ++k) scn_actors_step(false);
    EXPECT_EQ(p.world_z, 1400);
    EXPECT_EQ(scn_actors.motion_count, 0);
}

// Fills the table to its limit of eight and asks for one more, which takes the fatal road with
// code 1. An unknown id is no error: it starts nothing and leaves blocks() as it was.
TEST_F(ActorsTest, MotionsAreEightAtMostAndAnUnknownIdIsDropped) {
    World3DFile f = scene_world({"BOX.3D"});
    f.sequences = {{5, 0, 1}};
    f.keyframes.resize(1);
    build(f);
    Pose3D p{};
    r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
    const auto before = blocks();
    scn_motion_start(6, 0, &p, 0);
    EXPECT_EQ(scn_actors.motion_count, 0);
    EXPECT_EQ(blocks(), before);
    for (int k = 0; k < 8; ++k) scn_motion_start(5, 0, &p, 0);
    EXPECT_EQ(scn_actors.motion_count, 8);
    const Outcome out = run([&] { scn_motion_start(5, 0, &p, 0); });
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.text, "Trop de s\x82quences");
    sys_fatal_nesting = 0;
    // Going from 8 to 7 shows that the refused ninth left no entry behind, and that -1 stops one
    // motion and not all.
    scn_motion_stop(-1);
    EXPECT_EQ(scn_actors.motion_count, 7);
}

// A jump to a missing label is fatal, with the label number as the text, while a bad instance
// number in a link or a motion is passed over and the script goes on.
TEST_F(ActorsTest, ScriptFaultsStopOrAreIgnored) {
    // A jump to a label the script lacks: -85 with the label, whether 255
    // or the end comes first.
    for (const Script& s : {Script{op(7, 0, 0, 0, 12), op(8, 0, 0, 0, 11)}, Script{op(7, 0, 0, 0, 12), op(255)}}) {
        build(s);
        const Outcome out = run([&] { scn_actors_step(false); });
        EXPECT_EQ(out.code, -85);
        EXPECT_EQ(out.text, "12");
        sys_fatal_nesting = 0;
        scn_actors_free();
        scn_free_world(world);
        world = nullptr;
    }
    // Links and motions to instances outside the world are ignored.
    World3DFile f = scene_world({"BOX.3D"});
    f.sequences = {{5, 0, 1}};
    f.keyframes.resize(1);
    f.keyframes[0].x = 77;
    f.instances = {instance(0, POSE_FULL, 1)};
    tools::World3DScriptBlock b;
    b.key = 1;
    // The world has one instance, so 1 is the first number past the end. A motion that took hold
    // of the actor would show, because key 0 has x 77.
    b.records = {op(37, 0, 0, 0, 1), op(37, 0, 0, 0, -5), op(40, 5, 1, 0, 0), op(40, 5, 9, 0, 0), op(1, 3), op(9)};
    f.scripts = {b};
    build(f);
    trace(6, 0, 0);
    EXPECT_EQ(+scn_actors.actors[0].link, -1);
    EXPECT_EQ(scn_actors.motion_count, 0);
    EXPECT_EQ(at(0, 0), 3);  // the velocity of the fifth instruction, for one frame
}

// Both actors start within 1010 of the camera and move 60 in z a frame, so actor 1 crosses the
// limit while actor 0, ending at 920, does not.
TEST_F(ActorsTest, WithRefreshAMovedActorIsPutBackIntoTheVisibleList) {
    World3DFile f = scene_world({"BOX.3D"});
    f.view_words[0] = 1000;  // the range: 1000 + the box's radius 10
    f.instances = {instance(0, POSE_FULL, 1, 0, 0, 800), instance(0, POSE_FULL, 2, 0, 0, 950)};
    tools::World3DScriptBlock b;
    b.key = 1;
    b.records = {op(1, 0, 0, 60), op(4, 0, 0, 0, 1000)};
    f.scripts = {b, b};
    f.scripts[1].key = 2;
    build(f);
    GxSurface* s = surface(19, 64, 64);
    r3d_draw_world(2, world->objects, &camera, s, 64, nullptr, 0, 0);
    EXPECT_TRUE(r3d_world_is_visible(0));
    EXPECT_TRUE(r3d_world_is_visible(1));
    // Without refresh the list stays as the last rebuild left it: 1010 away.
    scn_actors_step(false);
    EXPECT_EQ(at(1, 2), 1010);
    EXPECT_TRUE(r3d_world_is_visible(1));
    // With it, each actor that moved is tested again: 1070 is out of range, 920 in.
    scn_actors_step(true);
    EXPECT_EQ(at(1, 2), 1070);
    EXPECT_TRUE(r3d_world_is_visible(0));
    EXPECT_FALSE(r3d_world_is_visible(1));
    gx_free_surface(s);
}

// The hook answers false to the query alone, and that makes the 24 skip the record after it: x
// goes 5 + 10 = 15 and never gets the 1000. Instance 1 has no script, but the 37 links it, so it
// takes the same move and turn.
TEST_F(ActorsTest, EventsLinksAndFreeingRestoresThePoses) {
    World3DFile f = scene_world({"BOX.3D"});
    f.instances = {instance(0, POSE_FULL, 1, 5, 6, 7), instance(0, POSE_FULL, 2, 100, 0, 0)};
    tools::World3DScriptBlock b;
    b.key = 1;
    b.records = {op(37, 0, 0, 0, 1), op(3, 10), op(24, 0, 0, 0, 9), op(3, 1000), op(23, 0, 0, 0, 4),
                 op(6, 0, 30, 0), op(13), op(31, 0, 0, 0, 2), op(9)};
    f.scripts = {b};
    build(f);
    static std::vector<std::pair<int16_t, int16_t>> events;
    events.clear();
    scn_actor_event_hook = [](int16_t e, int16_t v, Actor*) {
        events.push_back({e, v});
        return e != SCN_EVENT_QUERY;
    };
    const Matrix3 start = matrix(0);
    trace(10, 0, 0);
    EXPECT_EQ(at(0, 0), 15);  // 24's false answer skipped the 1000
    EXPECT_EQ(at(1, 0), 110);  // the linked instance moved too
    EXPECT_NE(matrix(0), start);
    EXPECT_EQ(matrix(1), matrix(0));
    EXPECT_FALSE(world->objects[0]->flags & OBJ3D_ACTIVE);
    EXPECT_FALSE(world->objects[1]->flags & OBJ3D_ACTIVE);
    EXPECT_EQ(events, (std::vector<std::pair<int16_t, int16_t>>{{1, 9}, {0, 4}, {2, 0}}));
    // world stays set after this, so TearDown calls scn_actors_free again, this time with no actor
    // table.
    scn_actors_free();
    EXPECT_EQ(events.back().first, SCN_EVENT_FREEING);
    EXPECT_EQ(at(0, 0), 5);
    EXPECT_EQ(at(0, 2), 7);
    EXPECT_EQ(matrix(0), start);
    EXPECT_EQ(at(1, 0), 110);  // not an actor: not restored
    EXPECT_TRUE(world->objects[0]->flags & OBJ3D_ACTIVE);
    EXPECT_TRUE(world->objects[1]->flags & OBJ3D_ACTIVE);
    EXPECT_EQ(scn_actors.actors, nullptr);
}

}  // namespace
