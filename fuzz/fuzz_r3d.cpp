// The 3D engine's loaders on any bytes, one target each (FUZZ_LOADER):
// 0 a model file, loaded with every pose kind, measured, turned, cloned and
// merged with itself, then freed: a model whose flags preset neither the
// shared-model nor the world-block bit gives every block back; 1 a world: the input's first two
// bytes are the length of the model file M.3D that follows them, the rest
// is the world, loaded with spare slots, its objects and sections walked,
// then freed. A fatal error (a damaged file's -50, a merge past the weld's
// tables, a missing model's -1) returns to the target through the fatal
// hook.
#include "orvlib_harness.h"

#include "orv/engine3d/merge.h"
#include "orv/engine3d/objects.h"

namespace {

volatile int32_t sink;

[[maybe_unused]] void model() {
    for (uint8_t kind = POSE_FULL; kind <= POSE_NONE; ++kind) {
        const int16_t main_blocks = mem_heaps[0].count;
        Object3D* o = r3d_load_object("FUZZ.3D", kind, 1, -2, 3);
        if (!o) continue;
        const bool frees_all = !(o->flags & (OBJ3D_SHARED_MODEL | OBJ3D_IN_WORLD_BLOCK));
        sink = r3d_object_radius(o);
        if (kind == POSE_FULL || kind == POSE_YAW || kind == POSE_COMPACT) r3d_rotate_pose(1, int16_t(sink), o->pose);
        if (kind == POSE_FULL) {
            Object3D* c = r3d_clone_object(o, 5, 6, 7);
            r3d_merge_object(&c, o, 3, -4, 5);
            r3d_weld_model(c);
            Object3D* list[] = {o, c};
            sink = r3d_find_collision(c, list, 2, 1, 2, 3);
            c->flags &= uint16_t(~(OBJ3D_SHARED_MODEL | OBJ3D_IN_WORLD_BLOCK));
            r3d_free_object(c);
        }
        r3d_free_object(o);
        if (frees_all && mem_heaps[0].count != main_blocks) abort();
    }
}

[[maybe_unused]] void world() {
    World3D* w = r3d_load_world("FUZZ.3DW", 2);
    if (!w) return;
    uint32_t sum = 0;
    for (uint16_t i = 0; i < w->object_count; ++i) {
        const Object3D* o = w->objects[i];
        int32_t x, y, z;
        r3d_get_pose_position(o->pose, &x, &y, &z);
        sum += uint32_t(x ^ y ^ z ^ o->model->vertex_count);
    }
    for (const ScriptBlock* b = w->scripts; b; b = b->next) sum += b->key;
    for (uint16_t i = 0; i < w->polygon_count; ++i)
        for (uint8_t k = 0; k < w->polygon_sizes[i]; ++k) sum += uint32_t(w->polygons[i][k].x);
    for (uint16_t i = 0; i < w->zone_count; ++i) sum += uint32_t(w->zones[i].w[3]);
    sum += w->table_b_count ? uint32_t(w->table_b[w->table_b_count - 1].w) : 0;
    sum += w->table_c_count ? uint32_t(w->table_c[w->table_c_count - 1].w) : 0;
    sink = int32_t(sum);
    r3d_free_world(w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_orv::boot_once();
#if FUZZ_LOADER == 0
    fuzz_orv::write_host("FUZZ.3D", data, len);
#else
    const size_t head = len < 2 ? len : 2;
    size_t n = len < 2 ? 0 : size_t(data[0] | data[1] << 8);
    if (n > len - head) n = len - head;
    fuzz_orv::write_host("M.3D", data + head, n);
    fuzz_orv::write_host("FUZZ.3DW", data + head + n, len - head - n);
#endif
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
#if FUZZ_LOADER == 0
        model();
#else
        world();
#endif
    }
    fuzz_orv::end_input();
    return 0;
}
