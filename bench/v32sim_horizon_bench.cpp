// The flight simulator's horizon: hz_draw of a rolled and pitched horizon
// (the line, its clipping, the rectangles above and below and the two
// polygons of the band) over the whole window, beside one gr_fill_rect of
// that window; it should stay within 2 x of the fill.
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/horizon.h"
#include "v32sim/world/shapes.h"
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) return false;
    char tmpl[] = "/tmp/v32_horizon_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    const std::string folder = tmpl;
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) return false;
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) return false;
    pc::dos::select_drive(2);
    pc::dos::begin_program("V32SIM", {"V32SIM"});
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") != 8) return false;
    std::filesystem::remove_all(folder);
    ts_init(1, 1);
    auto* camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    Viewport* view = ts_new_viewport(camera);
    view->window_x = 0, view->window_y = 0, view->window_width = 320, view->window_height = 200;
    r3_set_view(view);
    draw_state.drawing_page = draw_state.front_page;
    ok = true;
    return ok;
}

void BM_RolledHorizon(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("setup");
        return;
    }
    for (auto _ : state) hz_draw(1, 2, 0x0400, 0x0C00);
}
BENCHMARK(BM_RolledHorizon);

void BM_WindowFill(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("setup");
        return;
    }
    for (auto _ : state) {
        draw_state.clip_enable = 0;
        draw_state.fill_enable = 1;
        draw_state.fill_colour = draw_state.line_colour = 1;
        gr_fill_rect(0, 0, 320, 200);
    }
}
BENCHMARK(BM_WindowFill);

}  // namespace

BENCHMARK_MAIN();
