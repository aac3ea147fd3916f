// The 3D test program: a scene drawn into the screen surface from the
// files on its drive (STATION.3DW with its models, SHIP.3D): the world
// through the world drawer (its visible list, the far rows of the objects
// beyond the threshold), then the ship through the scene drawer, both in
// a view rectangle inside a frame. It waits for a key, gives everything
// back and ends with 0 through gxclose.
#include "orv/engine3d/draw.h"
#include "orv/engine3d/objects.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/surface.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

void mus_error_hook(int16_t, const char*) {}

int module_entry(int, char**) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    gx_set_mode(lib_config.display_type);
    GxSurface* s = gx_screen;
    // A frame, the sky and the ground of the view.
    gx_fill_rect(s, 0, 0, 319, 199, 8);
    gx_fill_rect(s, 8, 8, 311, 99, 1);
    gx_fill_rect(s, 8, 100, 311, 191, 2);
    const int16_t view[4] = {8, 8, 311, 191};

    World3D* world = r3d_load_world("STATION.3DW", 0);
    Object3D* ship = r3d_load_object("SHIP.3D", POSE_FULL, 0, 0, 0);
    Pose3D* camera = r3d_new_pose(POSE_FULL, 0, 0, 0);
    r3d_set_pose_position(camera, 0, -500, -600);
    r3d_rotate_pose(0, -6, camera);
    r3d_rotate_pose(1, 4, camera);

    r3d_set_depth_bias(6000);
    r3d_draw_world(int16_t(world->object_count), world->objects, camera, s, 240, view, 0, 0);
    // The ship just ahead of the camera, turned towards the station.
    r3d_set_object_position16(ship, 60, 90, 420);
    r3d_rotate_pose(1, 35, ship->pose);
    r3d_rotate_pose(2, -10, ship->pose);
    Object3D* near[1] = {ship};
    r3d_draw_scene(1, near, camera, s, 240, view, 0, 0);

    sys_wait_key();
    mem_free(camera);
    r3d_free_object(ship);
    r3d_free_world(world);
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "R3DSCENE", lib_main); }
