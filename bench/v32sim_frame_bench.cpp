// The flight simulator's flight frame in video code 8: one pass of the
// flight state (the step with its modules, the view sound, the whole frame
// drawn and shown) over the scene's terrain, objects and cockpit, seen
// from the cockpit above the runway; against the 25 ms a frame may take.
// The timer is not installed, so the pass does not wait for its 6 ticks.
#include "tools/chunk/chunk_builder.h"
#include "tools/v32sim/mission_builder.h"
#include "tools/v32sim/v32_scene.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/main.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/snario.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/world.h"
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string folder;
struct RemoveFolder {
    ~RemoveFolder() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
} remove_folder;

DisplayObject aircraft{};

bool write(const std::string& name, const tools::Bytes& b) { return tools::write_file(folder + "/" + name, b); }

// A machine with the video set up, the scene as campaign 1's terrain 3
// and a mission of the player's aircraft, flown to the first frame.
bool setup() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) return false;
    char tmpl[] = "/tmp/v32_frame_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    folder = tmpl;
    std::filesystem::create_directories(folder + "/CMP1");
    const std::vector<tools::SceneFile> scene = tools::v32_scene(&error);
    if (scene.empty()) return false;
    for (const tools::SceneFile& f : scene) {
        const std::string name = f.name == "t3.dat"        ? "CMP1/trr3V32.TBL"
                                 : f.name == "objects.dat" ? "eshape.tbl"
                                 : f.name == "w3.wld"      ? "CMP1/w3.wld"
                                 : f.name == "cockpit.scr" ? "cp256.scr"
                                                           : f.name;
        if (!write(name, f.bytes)) return false;
    }
    tools::MissionDesc m;
    m.units.push_back({0x07, 76, 0, 0, 1});
    m.units.push_back({0x04, 31, 0, 0x40, 1});
    m.points.push_back({});
    // An open goal: the mission does not end while the frames run.
    m.goals = {{m.trigger("destroyed 0"), m.trigger("destroyed 0"), m.message("WON"), m.message("LOST"), 100}};
    if (!write("CMP1/s0.sss", tools::mission_file(tools::mission_stream(m)))) return false;
    if (!write("VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) return false;
    pc::dos::DriveConfig c;
    c.folder = folder;
    if (!pc::dos::mount('C', c, &error)) return false;
    pc::dos::select_drive(2);
    pc::dos::begin_program("V32SIM", {"V32SIM"});
    main_bind_services();
    sim_bind_hooks();
    if (gr_video_init(8, 0, "vmcode.ovl") != 8) return false;
    draw_state.drawing_page = draw_state.front_page;
    draw_state.work_page = draw_state.back_page;
    control_prefs = ControlPrefs{1, 8, 0, 0, 1, 0, 0};
    sim_in.mission = 0;
    sim_in.skip_briefing = 1;
    campaign_info = CampaignInfo{};
    campaign_info.terrain[0] = 3;
    campaign_info.sky_colour[0] = 63;
    campaign_info.ground_colour[0] = 3;
    // The start-up's tables.
    ts_init(5, 5);
    view_init_window_ramps();
    sim_detail_scale_init();
    world_init_detail_ranges();
    sim_setup();
    // Above the runway's south end, looking north.
    aircraft.position = LVec3{0, -3000, 400};
    aircraft.attitude = Angles{-0x0100, 0, 0};
    flight_state.object = &aircraft;
    ok = sim_continue == 1;
    return ok;
}

void BM_FlightFrame(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no flight");
    for (auto _ : state) {
        sim_dispatch(0, 0, 0, 0);
        benchmark::DoNotOptimize(sim_frame_ticks);
    }
    if (sim_current_state != sim_flight_frame) state.SkipWithError("the flight ended");
    state.counters["budget_ms"] = 25;
    state.counters["drawn"] = dobj_draw_count;
}
BENCHMARK(BM_FlightFrame)->Unit(benchmark::kMillisecond);

// Every frame drawn whole, as the first frames after a state change.
void BM_FlightFrameRedrawn(benchmark::State& state) {
    if (!setup()) return state.SkipWithError("no flight");
    for (auto _ : state) {
        sim_redraw_request = 1;
        sim_dispatch(0, 0, 0, 0);
        benchmark::DoNotOptimize(sim_frame_ticks);
    }
    if (sim_current_state != sim_flight_frame) state.SkipWithError("the flight ended");
    state.counters["budget_ms"] = 25;
}
BENCHMARK(BM_FlightFrameRedrawn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
