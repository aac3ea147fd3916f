// The ground table on any "GID:" payload: the input is the payload, put in
// a terrain table file beside the test terrain's shapes. A payload the
// check refuses is what ter_load stops on; one it takes is loaded and
// queried: the ground under a grid of points, lines of sight, a vehicle
// on the slopes and the impact search, carriers standing on every shape.
// Freeing the table gives back what it took.
#include "tools/v32sim/terrain_writer.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/impact.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/world.h"
#include "machine_harness.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string folder;
tools::Bytes shapes_block;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    vol_bind_services();
    ts_init(1, 1);
    std::vector<tools::ShapeDesc> s;
    for (const tools::TerrainShape& t : tools::test_terrain()) s.push_back(t.shape);
    s[1].scale_shift = 2;
    shapes_block = tools::shape_set_block(s);
    if (!tools::write_file(folder + "/SHAPES.DAT", tools::build_chunk_file({tools::chunk_leaf("DAT:", shapes_block)})))
        __builtin_trap();
    ts_load_set(0, "shapes.dat");
    if (ts_sets[0].count != 4) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    if (len > 65535) return 0;
    int16_t count = 0;
    if (ter_check(data, uint32_t(len), &count) != 0) return 0;
    const tools::Bytes payload(data, data + len);
    if (!tools::write_file(folder + "/TER.DAT", tools::build_chunk_file({tools::chunk_leaf("DAT:", shapes_block),
                                                                          tools::chunk_leaf("GID:", payload)})))
        __builtin_trap();
    const uint16_t largest = pc::dos::largest_block();
    ter_load("ter.dat");
    if (ter_count != count) __builtin_trap();
    // Carriers on the first shapes, one past the table.
    std::vector<DisplayObject*> carriers;
    for (int16_t s = 0; s <= count && s < 6; ++s) {
        auto* o = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
        if (!o) __builtin_trap();
        o->draw_flags = DOBJ_WORLD_SHAPE;
        o->shape = uint16_t(s);
        o->position = LVec3{int32_t(s) * 3000 - 6000, int32_t(s & 1) * 2000, 0};
        carriers.push_back(o);
        world_solid_list[s] = o;
    }
    world_solid_count = int16_t(carriers.size());
    static DisplayObject75 v;
    std::memset(&v, 0, sizeof v);
    for (int32_t x = -9000; x <= 9000; x += 1500)
        for (int32_t y = -3000; y <= 3000; y += 1500) {
            v.obj.position = LVec3{x, y, 50};
            v.obj.attitude = Angles{int16_t(x), int16_t(y), int16_t(x * 7)};
            ground_height_at(&v, 700);
            is_on_ground(&v, 0);
            dobj_ground_tilt(&v, 10, 300);
            ter_ground_kind(&v.ground_contact);
        }
    const LVec3 ends[][2] = {{{-20000, 0, 100}, {20000, 0, 100}},
                             {{-9000, -9000, 3000}, {9000, 9000, -300}},
                             {{0, -40000, 50}, {0, 40000, 50}}};
    for (const auto& e : ends) line_of_sight(&e[0], &e[1], nullptr);
    const Vec3 dirs[] = {{0, 0, -16384}, {0, 14189, -8192}, {11585, 0, -11585}, {0, 16384, 0}};
    for (const Vec3& d : dirs) {
        gnd_origin = LVec3{-3000, 500, 1200};
        gnd_direction = d;
        gnd_range = 16000;
        gnd_reset();
        const int16_t n = gnd_collect(carriers.data(), int16_t(carriers.size()), gnd_records, GND_CANDIDATES);
        if (n > GND_CANDIDATES) __builtin_trap();
        gnd_sort_project(gnd_table, n);
    }
    world_solid_count = 0;
    for (DisplayObject* o : carriers) mem_cfree(o);
    ter_free();
    if (pc::dos::largest_block() != largest) __builtin_trap();
    return 0;
}
