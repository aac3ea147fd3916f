// The introduction's scene engine as a program: INTRO.3DW from its drive
// (two instances sharing a model, one moved and turned by its script, one
// carried along a two-key motion, one morphing between two hidden
// models, a sprite) with its actors, drawn each frame over the horizon
// into a 320 x 146 view shown at row 27: 40 frames, 10 a second. It then
// waits for a key, gives everything back and ends with 0 through gxclose.
#include "orv/engine3d/actors.h"
#include "orv/engine3d/horizon.h"
#include "orv/engine3d/scene_draw.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/surface.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/dos/dos_process.h"

void mus_error_hook(int16_t, const char*) {}

int module_entry(int, char**) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    gx_set_mode(lib_config.display_type);
    // The introduction's engine, on the library's processor class.
    scn_choose_engine();
    r3d_set_cpu_class(lib_config.cpu_class);
    GxSurface* screen = gx_screen;
    gx_fill_rect(screen, 0, 0, 319, 199, 0);

    SceneWorld* world = scn_load_world("INTRO.3DW", 0);
    Pose3D* camera = r3d_new_pose(POSE_FULL, 0, 0, 0);
    r3d_set_pose_position(camera, 0, -300, -900);
    r3d_rotate_pose(0, -6, camera);
    scn_actors_init(world, camera);
    GxSurface* view = gx_create_surface(19, 320, 146, 0);

    tmr_set_fps(10);
    for (int frame = 0; frame < 40; ++frame) {
        scn_actors_step(false);
        scn_draw_horizon(camera, view, 120, uint8_t(world->view_words[8]), uint8_t(world->view_words[7]),
                         world->view_words[9]);
        r3d_draw_world(int16_t(world->object_count), world->objects, camera, view, 120, nullptr,
                       world->view_words[9], 0);
        gx_blit(view, screen, 0, 0, 319, 145, 0, 27, 0);
        tmr_wait_frame();
    }

    sys_wait_key();
    gx_free_surface(view);
    scn_actors_free();
    mem_free(camera);
    scn_free_world(world);
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "R3DINTRO", lib_main); }
