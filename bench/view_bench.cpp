// One frame of the 3D station view on a booted machine: the tools, the
// motion, the proximity tests, the spin, the instruments, the radar, the
// gauges and the 3D view with its stars, for a scene of the station (five
// modules in one model) and ten satellites ahead of the shuttle, on the
// fast path (everything drawn every frame). The "virtual_ms" counter is
// what the frame costs the program on the default machine, and
// "of_period" that against the view's frame period of 83 ms (1000 / 12),
// which it must stay well below.
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/objects.h"
#include "orv/play/view.h"
#include "orv/station/resources.h"
#include "orvlib/gx/surface.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/bios/vga_bios.h"
#include "pc/core/clock.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "tools/orv/model3d_builder.h"

#include "bench/memory_scene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

// The program hook the library calls; nothing here reaches it.
int module_entry(int, char**) { return 0; }

namespace {

tools::Model3DFile boxes(int n, int16_t half, int16_t step) {
    tools::Model3DFile f;
    for (int i = 0; i < n; ++i)
        tools::add_box(f, {int16_t((i - n / 2) * step), 0, 0}, {half, int16_t(half * 3 / 4), int16_t(half * 3 / 4)},
                       int8_t(2 + 2 * i));
    f.radius = int16_t(n * step / 2 + 2 * half);
    f.collision_size = half;
    return f;
}

constexpr int kSatellites = 10;

struct ViewScene {
    MemoryModel station{boxes(5, 120, 260)};
    MemoryModel satellite{boxes(3, 40, 90)};
    MemoryModel tool{boxes(1, 10, 0)};
    Object3D objects[kSatellites + 1 + 4];
    Pose3D poses[kSatellites + 1 + 4 + 1];
    MemorySurface view{320, 92}, radar{58, 44}, radar_bg{58, 44};
    ViewScene() {
        StationView& sv = station_view;
        sv = StationView{};
        sv.object_count = kSatellites + 1;
        sv.space_count = sv.object_count;
        for (int i = 0; i < sv.object_count + 4; ++i) {
            int16_t x = 0, y = 0, z = 0;
            MemoryModel* m = &tool;
            if (i == 0) {
                m = &station;
                z = 4000;
            } else if (i <= kSatellites) {
                m = &satellite;
                x = int16_t(-1200 + 260 * i);
                y = int16_t(i % 2 ? -300 : 250);
                z = int16_t(1500 + 450 * i);
                sv.object_spin[i] = 3;
            }
            r3d_init_pose(&poses[i], POSE_FULL, x, y, z);
            const bool active = i <= kSatellites;
            objects[i] = Object3D{&m->m, &poses[i], uint16_t(active ? OBJ3D_ACTIVE : 0), {0, 0}};
            sv.objects[i] = &objects[i];
            sv.object_source[i] = int16_t(i);
        }
        r3d_init_pose(&poses[kSatellites + 5], POSE_FULL, 0, 0, 0);
        sv.astronaut_pose = &poses[kSatellites + 5];
        sv.in_shuttle = 1;
        sv.target = 3;
        sv.view_distance = 207;
        sv.radar_scale = 1000;
        sv.readout_target = 1;
        sv.approach_reserve = 20000;
        sv.life_reserve = 20000;
        // Turning and flying: the stars and every object move each frame.
        sv.shuttle_rate[STA_YAW] = 2;
        sv.shuttle_rate[STA_ROLL] = 2;
        sv.shuttle_thrust[STA_FORWARD] = 1;
        sta_scatter_stars();
        view_surface = &view.s;
        radar_work = &radar.s;
        radar_background = &radar_bg.s;
        sta_radar_reset();
    }
};

void BM_ViewFrameStationAndTenObjects(benchmark::State& state) {
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    pc::video_set_mode(0x13);
    lib_config.clip_enabled = 1;
    lib_config.display_type = 19;
    lib_config.cpu_class = 3;
    lib_config.sound_flags = 0;
    fast_cpu = 1;
    GxSurface screen{320, 200, 1, 19, pc::mem_at(0xA0000), 0};
    gx_screen = &screen;
    static ViewScene scene;
    // No frame wait: the frame's work alone is measured.
    lib_config.rtc_clock_on = 0;
    lib_config.loops_per_ms = 0;
    const uint64_t t0 = pc::now_ps();
    for (auto _ : state) {
        sta_update_tools();
        sta_update_motion();
        sta_update_proximity();
        sta_update_rotations();
        sta_draw_instruments(0);
        sta_draw_radar();
        sta_draw_counters(0);
        sta_draw_view();
        // The shuttle back where it started, so that every frame sees the
        // same scene.
        for (int32_t& p : station_view.shuttle_pos) p = 0;
        for (int32_t& v : station_view.shuttle_vel) v = 0;
        r3d_init_pose(sta_shuttle_pose(), POSE_FULL, 0, 0, 0);
        benchmark::ClobberMemory();
    }
    const double virtual_ms = double(pc::now_ps() - t0) / 1e9 / double(state.iterations());
    state.counters["virtual_ms"] = virtual_ms;
    state.counters["of_period"] = virtual_ms / (1000.0 / 12);
    // The view's pixels the scene and the stars covered, for the record.
    size_t drawn = 0;
    for (uint8_t v : scene.view.bytes) drawn += v != 0;
    state.counters["pixels"] = double(drawn);
    gx_screen = nullptr;
    pc::shutdown();
}
BENCHMARK(BM_ViewFrameStationAndTenObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
