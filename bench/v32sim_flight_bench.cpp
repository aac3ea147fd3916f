// The flight model's frame (two steps at the nominal scale, through the
// damage stage with a damaged wing) on our MODEL.DAT, in a turn with the
// stick moving: once a frame, against 1 % of a 17 ms frame (170 us).
#include "tools/v32sim/model_writer.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/flight.h"
#include "v32sim/world/time.h"

#include <benchmark/benchmark.h>

namespace {

struct Aircraft {
    AircraftParams params{};
    DisplayObject object{};
    Matrix matrix{};
    FlightState state{};

    Aircraft() {
        const tools::ModelValues m = tools::our_model();
        params = m.params;
        flight_gravity = m.gravity;
        flight_distance_scale = m.distance_scale;
        object.position = LVec3{0, 0, 3000};
        object.attitude = Angles{0x200, 0x1800, 0};
        flight_init(&state, &object, &params, &matrix, 256);
        time_reset();
        time_set_scale(256);
    }
    // Back in the air when the aircraft came down.
    void keep_flying() {
        if (object.position.z < 1000 || object.position.z > 20000) {
            object.position.z = 3000;
            object.attitude = Angles{0x200, 0x1800, object.attitude.heading};
            flight_init(&state, &object, &params, &matrix, 256);
        }
    }
};

void BM_flight_frame(benchmark::State& st) {
    Aircraft a;
    int16_t t = 0;
    for (auto _ : st) {
        const ControlInput c{int16_t((t & 63) - 32), int16_t(((t >> 2) & 127) - 20), 0, 220};
        flight_frame(&a.state, &c);
        benchmark::DoNotOptimize(a.object.position);
        ++t;
        a.keep_flying();
    }
}
BENCHMARK(BM_flight_frame);

void BM_dmg_degrade_and_fly(benchmark::State& st) {
    Aircraft a;
    dmg_reset();
    dmg_percent[DMG_RIGHT_WING] = 40;
    dmg_percent[DMG_LEFT_TAIL] = 20;
    int16_t t = 0;
    for (auto _ : st) {
        ControlInput c{int16_t((t & 63) - 32), int16_t(((t >> 2) & 127) - 20), 1, 220};
        benchmark::DoNotOptimize(dmg_degrade_and_fly(&a.state, &c));
        ++t;
        a.keep_flying();
    }
    dmg_reset();
}
BENCHMARK(BM_dmg_degrade_and_fly);

}  // namespace

BENCHMARK_MAIN();
