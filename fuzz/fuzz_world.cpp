// The world file on any bytes: loaded beside the test terrain, then a
// frame from two eyes: the visible list, the split lists, the draw order
// and the render pass. Every object is then removed and its record given
// back, which must leave the near heap as it was.
#include "tools/v32sim/terrain_writer.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/world.h"
#include "machine_harness.h"

#include <string>

namespace {

std::string folder;
CameraPose* camera;
Viewport* view;
int32_t keys[DOBJ_DRAW_MAX];

// Runs once per process. The driver and terrain files must be on drive C: before the video set-up
// and the terrain loads that read them by name.
void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) __builtin_trap();
    if (!tools::write_file(folder + "/TER.DAT", tools::terrain_table_file(tools::test_terrain()))) __builtin_trap();
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") != 8) __builtin_trap();
    ts_init(1, 1);
    ts_load_set(0, "ter.dat");
    ter_load("ter.dat");
    ts_radius_hook = ts_radius;
    world_init_detail_ranges();
    world_set_detail(255);
    camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    view = ts_new_viewport(camera);
    if (!camera || !view) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    if (len > 8000) return 0;
    if (!tools::write_file(folder + "/W3.WLD", tools::Bytes(data, data + len))) __builtin_trap();
    // Counted after setup, so the camera and viewport, which live on between inputs, are part of
    // the baseline.
    const int blocks = sys_heap_blocks();
    world_static_count = 0;
    world_load("w", 3);
    // A record takes 20 bytes and a partial one at the end is not counted: 59 bytes give 2
    // objects. The cap is applied before the narrowing to 16 bits.
    const int16_t expected = int16_t(len / 20 < size_t(DOBJ_ACTIVE_MAX) ? len / 20 : DOBJ_ACTIVE_MAX);
    if (world_static_count != expected || dobj_active_count != expected) __builtin_trap();
    const LVec3 eyes[] = {{0, -5000, 800}, {100000, 2000000, -50000}};
    for (const LVec3& eye : eyes) {
        camera->position = eye;
        camera->angles = Angles{-0x0800, 0, 0x1000};
        // The count goes in as well as out and is not reset between eyes, so the second eye starts
        // from the list the first one left.
        dobj_draw_count = world_visible_list(view, dobj_draw_list, dobj_draw_count, 1);
        world_split_flat();
        // Both split lists together share the one bound.
        if (world_solid_count + world_terrain_count > WORLD_SPLIT_MAX) __builtin_trap();
        objsort_by_distance(view, dobj_draw_list, dobj_draw_count, keys);
        r3_set_view(view);
        r3_render_list(view, dobj_draw_list, dobj_draw_count);
    }
    // Each removal must shorten the active list, or this loop would not end. The record is
    // unlinked before it is freed, so no list is left pointing at freed memory.
    while (dobj_active_count > 0) {
        DisplayObject* o = dobj_active_list[0];
        dobj_remove(o);
        mem_cfree(o);
    }
    world_static_count = 0;
    // Nothing here clears the draw count: the removals must have emptied the draw list too.
    if (sys_heap_blocks() != blocks || dobj_draw_count != 0) __builtin_trap();
    return 0;
}
