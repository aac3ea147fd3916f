// The flight simulator's draw order: objsort_by_distance of 200 objects
// (the keys, the bucket sort and its stable bubble passes) beside
// std::stable_sort of the same objects by their keys; it should stay
// within 2 x of it.
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int N = 200;
DisplayObject objects[N];
std::vector<DisplayObject*> start;
Viewport view{};

void setup() {
    if (!start.empty()) return;
    // The camera as a near record: the sort reads the eye through it.
    constexpr uint16_t at = 0x400;
    CameraPose camera{};
    camera.position = LVec3{1000, -2000, 300};
    std::memcpy(&sys_data_segment[at], &camera, sizeof camera);
    view.camera = at;
    uint32_t seed = 12345;
    for (DisplayObject& o : objects) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t(seed >> 8) % 60000 - 30000;
        seed = seed * 1103515245u + 12345u;
        const int32_t y = int32_t(seed >> 8) % 60000 - 30000;
        o.position = LVec3{x, y, 0};
        start.push_back(&o);
    }
}

void BM_objsort_by_distance(benchmark::State& state) {
    setup();
    std::vector<DisplayObject*> list;
    int32_t keys[N];
    for (auto _ : state) {
        list = start;
        objsort_by_distance(&view, list.data(), N, keys);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_objsort_by_distance);

void BM_stable_sort_of_keys(benchmark::State& state) {
    setup();
    std::vector<std::pair<int32_t, DisplayObject*>> entries(N);
    const CameraPose* camera = reinterpret_cast<const CameraPose*>(r3_near(view.camera));
    const LVec3 eye = camera->position;
    for (auto _ : state) {
        for (int i = 0; i < N; ++i) {
            const LVec3 p = start[size_t(i)]->position;
            entries[size_t(i)] = {fx_dist2d(&eye, &p), start[size_t(i)]};
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_stable_sort_of_keys);

}  // namespace

BENCHMARK_MAIN();
