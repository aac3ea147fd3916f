// The flight simulator's shape renderer: the shaded cube drawn by
// r3_draw_object (culling, matrices, the vertex cache, facing, shading,
// projection) beside gr_fill_polygon of the same faces' points alone; the
// renderer should stay within 2 x of the fills it hands over.
#include "tools/v32sim/shape_set_writer.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/polygons.h"
#include "v32sim/world/shapes.h"
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One polygon as the renderer handed it over: its own copy of the points, with the two colours set
// at that moment, enough to draw it again without the renderer.
struct Face {
    std::vector<int16_t> x, y;
    uint8_t fill, line;
};
// Filled once by the hook in setup() and only read afterwards; BM_CubeFacesAlone replays it.
std::vector<Face> faces;
ObjectDrawRecord cube{};

// Builds the scene once and remembers the outcome: after a failure, later calls return false
// without trying again, and both benchmarks report an error.
bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) return false;
    char tmpl[] = "/tmp/v32_shapes_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    const std::string folder = tmpl;
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) return false;
    if (!tools::write_file(folder + "/CUBE.DAT", tools::shape_set_file({tools::shape_cube(100, 32)}))) return false;
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) return false;
    pc::dos::select_drive(2);
    pc::dos::begin_program("V32SIM", {"V32SIM"});
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") != 8) return false;
    ts_init(1, 1);
    ts_load_set(0, "cube.dat");
    // The driver and the shape set have both been loaded from the folder by now, so it can go.
    std::filesystem::remove_all(folder);
    if (ts_sets[0].count != 1) return false;
    auto* camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    Viewport* view = ts_new_viewport(camera);
    auto* shades = static_cast<uint8_t*>(sys_calloc(256, 1));
    // The table starts zeroed and only entry 32 is set, the same number that shape_cube was given
    // above.
    shades[32] = 8;
    view->shade_table = sys_near_offset(shades);
    // The camera stands 600 units from the cube along y and 250 above it, so it is tilted to look
    // down.
    camera->position = {0, -300, 250};
    camera->angles = {-0x0800, 0, 0};
    r3_set_view(view);
    // A cube filling a good part of the screen, turned to show three faces.
    cube.position = {0, 300, 0};
    cube.angles = {0x0900, 0x0400, 0x1800};
    // For a single draw the hook records the polygons instead of filling them. The points are
    // copied, as the pointers belong to the caller, and the colours are taken from draw_state,
    // where the renderer leaves them for the fill.
    r3_fill_polygon_hook = [](int16_t n, const int16_t* xs, const int16_t* ys) {
        faces.push_back(Face{std::vector<int16_t>(xs, xs + n), std::vector<int16_t>(ys, ys + n),
                             draw_state.fill_colour, draw_state.line_colour});
    };
    r3_draw_object(&cube);
    // The real fill must be back before any timing. Otherwise BM_DrawCube would draw nothing and
    // add to the list on each pass.
    r3_fill_polygon_hook = gr_fill_polygon;
    // An empty list means the cube was culled or showed no face, which would leave nothing to
    // compare.
    ok = !faces.empty();
    return ok;
}

void BM_DrawCube(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("setup");
        return;
    }
    for (auto _ : state) r3_draw_object(&cube);
    // Shows how many fills one draw hands over, the same number that BM_CubeFacesAlone makes per
    // pass.
    state.counters["faces"] = double(faces.size());
}
BENCHMARK(BM_DrawCube);

void BM_CubeFacesAlone(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("setup");
        return;
    }
    for (auto _ : state)
        for (const Face& f : faces) {
            // The drawing state is set for each face inside the timed loop, because the colours
            // can differ from face to face; its cost counts towards the fills.
            draw_state.clip_enable = 0;
            draw_state.fill_enable = 1;
            draw_state.fill_colour = f.fill;
            draw_state.line_colour = f.line;
            gr_fill_polygon(int16_t(f.x.size()), f.x.data(), f.y.data());
        }
}
BENCHMARK(BM_CubeFacesAlone);

}  // namespace

BENCHMARK_MAIN();
