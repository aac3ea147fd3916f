// One frame of the landing's drawing on its 320 x 200 work surface: the
// sky and ground with the grid of dots (146 rows), then the world of the
// sample disc (the runway, its hangars and markers) through the world
// drawer (147 rows), as the frame loop draws them. Seen from the start of
// the approach and from over the runway, against the 33 ms frame period
// of the landing's 30 frames a second on the emulated machine, which the
// host's drawing must leave nearly all of to the machine.
#include "orv/engine3d/draw.h"
#include "orv/engine3d/math3d.h"
#include "orv/play/landing.h"
#include "orvlib/gx/surface.h"
#include "orvlib/system.h"
#include "tools/orv/landing_files.h"

#include "bench/memory_scene.h"

#include <benchmark/benchmark.h>

#include <vector>

// The program hooks the library calls; nothing here reaches them.
int module_entry(int, char**) { return 0; }
void mus_error_hook(int16_t, const char*) {}

namespace {

// The sample disc's landing world in memory.
struct World {
    std::vector<MemoryModel> models;
    std::vector<Pose3D> poses;
    std::vector<Object3D> objects;
    Object3DSlot list[16];
    int16_t count = 0;
    World() {
        for (const auto& [name, model] : tools::landing_models()) models.emplace_back(model);
        const tools::World3DFile w = tools::landing_world();
        poses.resize(w.instances.size());  // at most 16
        objects.resize(w.instances.size());
        for (size_t i = 0; i < w.instances.size(); ++i) {
            const tools::World3DInstance& in = w.instances[i];
            r3d_init_pose(&poses[i], POSE_YAW, int16_t(in.x), int16_t(in.y), int16_t(in.z));
            poses[i].yaw = in.angle;
            objects[i] = Object3D{&models[in.name].m, &poses[i], OBJ3D_ACTIVE, {0, 0}};
            list[count++] = &objects[i];
        }
    }
};

void frame(benchmark::State& state, int32_t x, int32_t y, int32_t z, int16_t heading) {
    lib_config.clip_enabled = 1;
    lib_config.display_type = 19;
    lib_config.cpu_class = 3;
    const tools::LandingStart start;
    lnd_set_ground_style(30000, 12, int16_t(start.blend_colour_base + 1), 8, 1, 5, 5);
    r3d_set_depth_bias(30000);
    static World world;
    MemorySurface work;
    Pose3D camera;
    r3d_init_pose(&camera, POSE_FULL, 0, 0, 0);
    r3d_set_pose_position(&camera, x, y, z);
    r3d_set_pose_angle(1, heading, &camera);
    const int16_t d = start.projection_distance;
    for (auto _ : state) {
        work.s.height = 146;
        lnd_draw_horizon(&camera, &work.s, d, start.ground_colour, start.sky_colour, 0);
        lnd_draw_ground_dots(&work.s, &camera, d, 0);
        work.s.height = 147;
        r3d_draw_world(world.count, world.list, &camera, &work.s, d, nullptr, 0, 0);
        work.s.height = 200;
        benchmark::DoNotOptimize(work.bytes.data());
        benchmark::ClobberMemory();
    }
    // The world's and the dots' pixels over sky and ground, for the record.
    size_t drawn = 0;
    for (int i = 0; i < 320 * 147; ++i) drawn += work.bytes[size_t(i)] != start.sky_colour && work.bytes[size_t(i)] != start.ground_colour;
    state.counters["pixels"] = double(drawn);
    // How many such frames the host draws in one 33 ms frame period.
    state.counters["frames_per_period"] = benchmark::Counter(1.0 / 30, benchmark::Counter::kIsIterationInvariantRate);
}

// Where the flight starts (the default start, 750 along x for the random
// part), facing the start heading: the whole world small ahead.
void BM_LandingFrameApproach(benchmark::State& state) {
    const tools::LandingStart start;
    frame(state, start.offset[0] + 750, start.offset[1], start.offset[2], 315);
}
BENCHMARK(BM_LandingFrameApproach)->Unit(benchmark::kMicrosecond);

// 40 units over the runway's near end, facing along it: the runway large.
void BM_LandingFrameOverTheRunway(benchmark::State& state) {
    frame(state, 0, -40, -140, 0);
}
BENCHMARK(BM_LandingFrameOverTheRunway)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
