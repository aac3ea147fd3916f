// The shape-set loader on any "DAT:" block: the input is the block, put in
// a chunk file and loaded under the 256-colour driver; a block that is
// taken has each of its shapes drawn from near, far, inside and across the
// window's edges, turned and animated, then the set is freed. A refused
// block must keep no DOS block; a freed set gives back what it took.
#include "chunk/chunk.h"
#include "tools/chunk/chunk_builder.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/shapes.h"
#include "machine_harness.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string folder;
CameraPose* camera;
Viewport* view;
uint8_t* counters;
uint8_t* shades;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) __builtin_trap();
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") != 8) __builtin_trap();
    ts_init(2, 1);
    camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    view = ts_new_viewport(camera);
    counters = static_cast<uint8_t*>(sys_calloc(256, 1));
    shades = static_cast<uint8_t*>(sys_calloc(256, 1));
    for (int i = 0; i < 256; ++i) shades[i] = uint8_t(i % 10);
    if (!camera || !view || !counters || !shades) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    if (len > 65600) return 0;
    const tools::Bytes block(data, data + len);
    if (!tools::write_file(folder + "/SHAPES.DAT", tools::build_chunk_file({tools::chunk_leaf("DAT:", block)})))
        __builtin_trap();
    const uint16_t largest = pc::dos::largest_block();
    ts_load_set(1, "shapes.dat");
    const uint16_t count = ts_sets[1].count;
    if (!ts_sets[1].block) {
        if (pc::dos::largest_block() != largest) __builtin_trap();
        return 0;
    }
    struct View {
        int16_t x, y, w, h;
        LVec3 at;
        Angles turn;
    } views[] = {
        {0, 0, 320, 200, {0, 2000, 0}, {0, 0, 0}},
        {40, 20, 200, 120, {300, 150, -40}, {0x1000, 0x2000, 0x3000}},
        {88, 15, 145, 90, {-900, 600, 200}, {-0x2000, 0, 0x7000}},
        {0, 0, 320, 200, {100000, 2000000, -50000}, {0x0100, -0x4000, 0}},
        {0, 0, 320, 200, {0, 60, 0}, {0, 0, 0x4000}},
    };
    for (int16_t set : {-1, 0}) {
        ts_sets[1].sprite_set = set;
        ts_sets[1].size_factor = set ? 256 : -1;
        for (const View& v : views) {
            view->window_x = v.x, view->window_y = v.y, view->window_width = v.w, view->window_height = v.h;
            view->shade_table = set ? 0 : sys_near_offset(shades);
            r3_set_view(view);
            for (uint16_t s = 0; s < count && s < 64; ++s) {
                std::memset(counters, s & 1 ? 0xFF : uint8_t(s), 256);
                ObjectDrawRecord o{};
                o.shape = s;
                o.position = v.at;
                o.angles = v.turn;
                o.anim_counters = sys_near_offset(counters);
                r3_draw_object(&o);
                DisplayObject d{};
                d.shape = s;
                d.anim_counters = o.anim_counters;
                anim_advance(&d, 0);
            }
        }
    }
    ts_free_set(1);
    if (pc::dos::largest_block() != largest) __builtin_trap();
    return 0;
}
