// The 3D engine's drawing on a 320 x 200 memory surface: one frame of a
// scene of 300 polygons (50 boxes of our builder, turned each its own
// way, in front of a fixed camera), against 1 ms and aiming at 0.3; the
// scan conversion of a full-screen polygon beside a memset of the
// 64,000 bytes of a screen in the same run (within 3 x of it); the same
// scene through the world drawer with the play module's engine and with
// the introduction's (its variant, scan converter and sprite placement:
// within 1.5 x of the play module's); one landing frame of the sample
// disc's ATER.3DW (the horizon, then the world, with the introduction's
// engine) against one play-module world frame of the same four models (the
// view cleared, then the world): within 1.5 x of it.
#include "orv/engine3d/draw.h"
#include "orv/engine3d/horizon.h"
#include "orv/engine3d/polyfill.h"
#include "orv/engine3d/scene_draw.h"
#include "orv/engine3d/variant.h"
#include "orvlib/gx/surface.h"
#include "orvlib/system.h"
#include "tools/orv/intro_files.h"
#include "tools/orv/model3d_builder.h"

#include "bench/memory_scene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// The program hooks the library calls; nothing here reaches them.
int module_entry(int, char**) { return 0; }
void mus_error_hook(int16_t, const char*) {}

namespace {

struct Scene {
    static constexpr int kBoxes = 50;
    MemoryModel box{[] {
        tools::Model3DFile f;
        f.radius = 90;
        tools::add_box(f, {0, 0, 0}, {50, 50, 50}, 40);
        return f;
    }()};
    Pose3D poses[kBoxes];
    Object3D objects[kBoxes];
    Object3DSlot list[kBoxes];
    Pose3D camera;
    Scene() {
        for (int i = 0; i < kBoxes; ++i) {
            r3d_init_pose(&poses[i], POSE_YAW, int16_t(-900 + 180 * (i % 10)), int16_t(-200 + 100 * (i / 10)),
                          int16_t(700 + 90 * (i / 10)));
            poses[i].yaw = int16_t(i * 17 % 360);
            objects[i] = Object3D{&box.m, &poses[i], OBJ3D_ACTIVE, {0, 0}};
            list[i] = &objects[i];
        }
        r3d_init_pose(&camera, POSE_FULL, 0, 0, 0);
    }
};

void setup() {
    lib_config.clip_enabled = 1;
    lib_config.display_type = 19;
    lib_config.cpu_class = 3;
}

void BM_Memset64000(benchmark::State& state) {
    std::vector<uint8_t> a(64000);
    uint8_t c = 0;
    for (auto _ : state) {
        memset(a.data(), ++c, 64000);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Memset64000);

void BM_FillFullScreenPolygon(benchmark::State& state) {
    setup();
    MemorySurface dst;
    uint8_t c = 0;
    for (auto _ : state) {
        GxPoint p[5] = {{0, 0}, {319, 0}, {319, 199}, {0, 199}};
        r3d_fill_polygon(4, p, ++c, &dst.s);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_FillFullScreenPolygon);

void BM_SceneFrame300Polygons(benchmark::State& state) {
    setup();
    MemorySurface dst;
    static Scene scene;
    for (auto _ : state) {
        r3d_draw_scene(Scene::kBoxes, scene.list, &scene.camera, &dst.s, 160, nullptr, 0, 0);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    // The faces that reached the fill, for the record.
    size_t drawn = 0;
    for (uint8_t v : dst.bytes) drawn += v != 0;
    state.counters["pixels"] = double(drawn);
}
BENCHMARK(BM_SceneFrame300Polygons)->Unit(benchmark::kMicrosecond);

// One frame of the world drawer over the scene: the visible list rebuilt,
// then drawn.
void world_frame(benchmark::State& state) {
    setup();
    MemorySurface dst;
    static Scene scene;
    r3d_set_depth_bias(6000);
    for (auto _ : state) {
        r3d_draw_world(Scene::kBoxes, scene.list, &scene.camera, &dst.s, 160, nullptr, 0, 0);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    size_t drawn = 0;
    for (uint8_t v : dst.bytes) drawn += v != 0;
    state.counters["pixels"] = double(drawn);
}

void BM_WorldFramePlayEngine(benchmark::State& state) {
    static void (*const play_sprites)(GxSurface*, int16_t, Object3D*, int16_t, int16_t) = r3d_sprite_object_hook;
    r3d_choose_variant(R3D_PLAY_VARIANT);
    r3d_edge_builder = r3d_build_edges;
    r3d_sprite_object_hook = play_sprites;
    world_frame(state);
}
BENCHMARK(BM_WorldFramePlayEngine)->Unit(benchmark::kMicrosecond);

void BM_WorldFrameIntroEngine(benchmark::State& state) {
    scn_choose_engine();
    world_frame(state);
    r3d_choose_variant(R3D_PLAY_VARIANT);
    r3d_edge_builder = r3d_build_edges;
}
BENCHMARK(BM_WorldFrameIntroEngine)->Unit(benchmark::kMicrosecond);

// The landing of the sample disc: ATER.3DW's blocks where the world puts
// them, seen from the camera at the middle key of its motion, in the
// landing's 320 x 146 view.
struct Landing {
    tools::World3DFile world = tools::intro_landing_world();
    MemoryModel pad{tools::intro_pad_model()};
    static constexpr size_t kMax = 8;
    Pose3D poses[kMax];
    Object3D objects[kMax];
    Object3DSlot list[kMax];
    size_t n = world.instances.size() < kMax ? world.instances.size() : kMax;
    Pose3D camera;
    Landing() {
        for (size_t i = 0; i < n; ++i) {
            const tools::World3DInstance& in = world.instances[i];
            r3d_init_pose(&poses[i], in.kind, int16_t(in.x), int16_t(in.y), int16_t(in.z));
            objects[i] = Object3D{&pad.m, &poses[i], OBJ3D_ACTIVE, {0, 0}};
            list[i] = &objects[i];
        }
        const tools::World3DKeyframe& k = world.keyframes[1];
        r3d_init_pose(&camera, POSE_FULL, int16_t(k.x), int16_t(k.y), int16_t(k.z));
    }
    int16_t count() const { return int16_t(n); }
};

size_t drawn(const MemorySurface& s, uint8_t background) {
    size_t n = 0;
    for (uint8_t v : s.bytes) n += v != background;
    return n;
}

void BM_LandingFrameAter(benchmark::State& state) {
    setup();
    scn_choose_engine();
    MemorySurface view(320, 146);
    static Landing landing;
    const auto& w = landing.world.view_words;
    r3d_set_depth_bias(6000);
    for (auto _ : state) {
        scn_draw_horizon(&landing.camera, &view.s, 120, uint8_t(w[8]), uint8_t(w[7]), w[9]);
        r3d_draw_world(landing.count(), landing.list, &landing.camera, &view.s, 120, nullptr, w[9], 0);
        benchmark::DoNotOptimize(view.bytes.data());
        benchmark::ClobberMemory();
    }
    // The blocks' pixels: neither sky nor ground.
    size_t blocks = 0;
    for (uint8_t v : view.bytes) blocks += v != uint8_t(w[7]) && v != uint8_t(w[8]);
    state.counters["block_pixels"] = double(blocks);
    r3d_choose_variant(R3D_PLAY_VARIANT);
    r3d_edge_builder = r3d_build_edges;
}
BENCHMARK(BM_LandingFrameAter)->Unit(benchmark::kMicrosecond);

void BM_WorldFramePlayEngineFourModels(benchmark::State& state) {
    setup();
    r3d_choose_variant(R3D_PLAY_VARIANT);
    r3d_edge_builder = r3d_build_edges;
    MemorySurface view(320, 146);
    static Landing landing;
    r3d_set_depth_bias(6000);
    for (auto _ : state) {
        memset(view.bytes.data(), 0, view.bytes.size());
        r3d_draw_world(landing.count(), landing.list, &landing.camera, &view.s, 120, nullptr, 0, 0);
        benchmark::DoNotOptimize(view.bytes.data());
        benchmark::ClobberMemory();
    }
    state.counters["block_pixels"] = double(drawn(view, 0));
}
BENCHMARK(BM_WorldFramePlayEngineFourModels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
