/*
 * Builds one 3D object out of the station's separate modules. The offsets come from a text table
 * chosen by level; the first usable module becomes the base and the others are merged into it. The
 * position and radius are set last, once the whole mesh is there. The loaded text file is shared
 * state: it is swapped for STATION and then replaced by ZEDODERI, so text pointers obtained before
 * the call should not be kept across it.
 */
#include "orv/play/view_station.h"

#include "orv/engine3d/math3d.h"
#include "orv/engine3d/merge.h"
#include "orv/station/state.h"
#include "orv/station/text.h"

namespace {

constexpr const char* kModuleModels[5] = {"STORMOD.3D", "SAS1A.3D", "SAS2A.3D", "SAS3A.3D", "HABIMOD.3D"};
constexpr int16_t kRows = 32;

int16_t abs16(int16_t v) { return v < 0 ? int16_t(-v) : v; }

}  // namespace

Object3D* sta_build_station_model(int32_t x, int32_t y, int32_t z) {
    // The placement table lives in its own text file; the view's messages
    // come back right after.
    uint16_t first[kRows] = {}, second[kRows] = {}, third[kRows] = {};
    txt_free_str_file();
    txt_load_str_file("STATION");
    const char* rows = txt_find_section(2, "STRUCT_", pim_state.level);
    // The rows are turned into numbers before the file they came from is freed. Rows the table
    // does not supply stay 0 from the initialisation.
    txt_parse_numbers(rows, first, second, third, nullptr, nullptr, nullptr, kRows);
    txt_free_str_file();
    txt_load_str_file("ZEDODERI");

    Object3D* templates[5];
    for (int16_t t = 0; t < 5; ++t) templates[t] = r3d_load_object(kModuleModels[t], POSE_FULL, 0, 0, 0);
    Object3D* station = nullptr;
    // -1 ends the list, while 0 and other negative values only skip a module. The index still
    // advances, so module i keeps row i of the table.
    for (int16_t i = 0; i < kRows && pim_state.modules[i] != -1; ++i) {
        if (pim_state.modules[i] <= 0) continue;
        const int16_t type = pim_state.module_type[i];
        if (type < 0 || type > 4 || !templates[type]) continue;
        // The table's first column is the y offset, the second the x.
        const int16_t ox = r3d_sub16(int16_t(second[i]), 1000);
        // The x and y columns are stored with 1000 added so that they can be unsigned: 1200 means
        // 200 and 850 means -150. The z column carries no such bias.
        const int16_t oy = r3d_sub16(int16_t(first[i]), 1000);
        const int16_t oz = int16_t(third[i]);
        if (!station) {
            station = r3d_copy_object(templates[type], 0, 0, 0, 0, 0, 0);
            if (!station) continue;
            // The offset goes into the vertices and not into the pose, which leaves the pose free
            // for the place of the whole station.
            Model3D* m = station->model;
            for (int16_t v = 0; v < m->vertex_count; ++v) {
                int16_t* p = m->vertices + 3 * v;
                p[0] = r3d_add16(p[0], ox);
                p[1] = r3d_add16(p[1], oy);
                p[2] = r3d_add16(p[2], oz);
            }
        } else {
            // The address of station is passed, so the pointer may change; pose and model are
            // fetched afresh after the loop.
            r3d_merge_object(&station, templates[type], ox, oy, oz);
        }
    }
    if (!station) station = r3d_load_object("FREE.3D", POSE_FULL, 0, 0, 0);
    for (Object3D* t : templates)
        if (t) r3d_free_object(t);
    if (!station) return nullptr;
    Pose3D* pose = station->pose;
    r3d_set_object_position16(station, r3d_add16(pose->x, r3d_low16(x)), r3d_add16(pose->y, r3d_low16(y)),
                              r3d_add16(pose->z, r3d_low16(z)));
    Model3D* m = station->model;
    int16_t radius = 0;
    // The largest single coordinate counts, not the distance from the centre: a vertex (300, -400,
    // 0) gives 400, not 500. It is taken after merging so that it covers every module.
    for (int32_t k = 0; k < 3 * int32_t(m->vertex_count); ++k)
        if (abs16(m->vertices[k]) > radius) radius = abs16(m->vertices[k]);
    m->radius = radius;
    return station;
}
