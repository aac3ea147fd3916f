// The introduction's scene engine on any bytes: the input's first two
// bytes are the length of the model file M.3D that follows them, the rest
// is a scene world (version 14), loaded under the introduction's engine,
// its actors built and stepped 50 frames (their motions with them), the
// world drawn once over the horizon into a 320 x 146 view, then the
// actors and the world freed. A fatal error (a damaged file's -50, a
// missing label's -85, a ninth motion, a missing model) returns to the
// target through the fatal hook.
#include "orvlib_harness.h"

#include "orv/engine3d/actors.h"
#include "orv/engine3d/horizon.h"
#include "orv/engine3d/scene_draw.h"

namespace {

void scene() {
    SceneWorld* w = scn_load_world("FUZZ.3DW", 2);
    if (!w) return;
    Pose3D camera{};
    r3d_init_pose(&camera, POSE_FULL, 0, 0, 0);
    camera.world_y = -500;
    scn_actors_init(w, &camera);
    for (int frame = 0; frame < 50; ++frame) scn_actors_step(false);
    if (GxSurface* view = gx_create_surface(19, 320, 146, 0)) {
        scn_draw_horizon(&camera, view, 120, uint8_t(w->view_words[8]), uint8_t(w->view_words[7]), w->view_words[9]);
        r3d_draw_world(int16_t(w->object_count), w->objects, &camera, view, 120, nullptr, w->view_words[9], 0);
        gx_free_surface(view);
    }
    scn_actors_free();
    scn_free_world(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_orv::boot_once();
    const size_t head = len < 2 ? len : 2;
    size_t n = len < 2 ? 0 : size_t(data[0] | data[1] << 8);
    if (n > len - head) n = len - head;
    fuzz_orv::write_host("M.3D", data + head, n);
    fuzz_orv::write_host("FUZZ.3DW", data + head + n, len - head - n);
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
        scn_choose_engine();
        scn_actors = SceneActors{};
        scn_current_sheet = nullptr;
        r3d_set_cpu_class(3);
        scene();
    }
    fuzz_orv::end_input();
    return 0;
}
