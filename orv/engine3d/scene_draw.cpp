/*
 * Most functions here pass straight to the engine's r3d_ drawers; the work done on the spot is the
 * guarded projection and the placing of sprites. scn_choose_engine has to run before any drawing,
 * since it selects the variant and plugs scn_scan_polygon and scn_place_sprite into the engine's
 * hooks, through which the drawers come back to the introduction's code. A sprite then goes from
 * its position to view space, to a projected point, to a frame picked by depth, and ends at
 * scn_sprite_blit_hook. Camera, focal length and sheet are read from globals, not passed in.
 */
#include "orv/engine3d/scene_draw.h"

#include "orv/engine3d/polyfill.h"
#include "orv/engine3d/scene_scan.h"
#include "orv/engine3d/variant.h"

namespace {

// Fills the hook from the start, so scn_place_sprite can call it without a null test; a
// replacement must not be null either.
void no_blit(GxSurface*, GxSurface*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {}

bool saturated(int16_t c) { return c == 32767 || c == -32768; }

// The point in the pose's frame, then projected.
int16_t view_and_project(const int16_t* point, const Pose3D* pose, int16_t d, int16_t* view, int16_t* out) {
    // The offset is taken before the rotation, because the matrix turns about the pose's own
    // position.
    const int16_t rel[3] = {r3d_sub16(point[0], pose->x), r3d_sub16(point[1], pose->y), r3d_sub16(point[2], pose->z)};
    r3d_matrix_vector(pose->matrix, rel, view);
    return scn_project(view, d, out);
}

}  // namespace

void (*scn_sprite_blit_hook)(GxSurface*, GxSurface*, int16_t, int16_t, int16_t, int16_t, int16_t,
                             int16_t) = no_blit;

void scn_choose_engine() {
    r3d_choose_variant(R3D_INTRO_VARIANT);
    r3d_edge_builder = scn_scan_polygon;
    r3d_sprite_object_hook = scn_place_sprite;
}

int16_t scn_project(const int16_t* v, int16_t d, int16_t* out) {
    if (r3d_cpu_class != 3) return r3d_project(v, d, out);
    // The 32-bit method writes neither coordinate that saturates.
    int16_t s[2] = {out[0], out[1]};
    // The result lands in a scratch pair first, so a saturated coordinate leaves the caller's old
    // value standing: out {7, 9} with a result of {32767, 40} becomes {7, 40}.
    const int16_t status = r3d_project(v, d, s);
    // At depth 0 the scratch pair is dropped and out stays as it was.
    if (v[2] == 0) return status;
    for (int i = 0; i < 2; ++i)
        if (!saturated(s[i])) out[i] = s[i];
    return status;
}

bool scn_project_point(const int16_t* point, const Pose3D* pose, int16_t d, int16_t* out) {
    int16_t view[3];
    // A false result does not mean out is untouched: a point behind the camera may be projected
    // before its depth is tested.
    if (view_and_project(point, pose, d, view, out)) return false;
    return view[2] > 0;
}

void scn_draw_scene(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                    const int16_t* rect, int16_t b, uint8_t c) {
    r3d_draw_scene(count, objects, camera, target, d, rect, b, c);
}

uint8_t scn_draw_object(Model3D* model, Pose3D* view_pose, GxSurface* target, int16_t x0, int16_t y0, int16_t d,
                        int16_t b, uint8_t object_flags, uint8_t c) {
    return r3d_draw_object(model, view_pose, target, x0, y0, r3d_view.w, r3d_view.h, d, b, object_flags, c);
}

void scn_emit_polygon(int16_t n, GxPoint* points, uint8_t colour, GxSurface* target, uint8_t object_flags,
                      uint8_t needs_clip) {
    r3d_emit_polygon(n, points, colour, target, object_flags, needs_clip);
}

void scn_init_pose(Pose3D* pose, uint8_t kind, int16_t x, int16_t y, int16_t z) { r3d_init_pose(pose, kind, x, y, z); }
void scn_set_object_position(Object3D* object, int16_t x, int16_t y, int16_t z) {
    r3d_set_object_position16(object, x, y, z);
}
void scn_renormalise_pose(Pose3D* pose) { r3d_renormalise_pose(pose); }

int16_t scn_sprite_frame(const SpriteModel* s, int16_t depth) {
    for (int level = 0; level < 8; ++level) {
        const int16_t frame = level < 4 ? s->near_frames[level] : s->far_frames[level - 4];
        const int16_t threshold = level < 4 ? s->near_thresholds[level] : s->far_thresholds[level - 4];
        // A negative frame ends the list before its threshold is looked at, even if later levels
        // have frames.
        if (frame < 0) return -1;
        // Strictly beyond: with thresholds 100 and 200, depth 99 takes level 0 and depth 100 takes
        // level 1. The first match wins, so a threshold no larger than an earlier one is never
        // chosen.
        if (threshold > depth) return frame;
    }
    return -1;
}

void scn_place_sprite(GxSurface* target, int16_t, Object3D* object, int16_t cx, int16_t cy) {
    const SpriteModel* s = scn_sprite_model(object->model);
    const Pose3D* camera = r3d_scene_camera;
    if (!s || !object->pose || !camera) return;
    const int16_t point[3] = {object->pose->x, object->pose->y, object->pose->z};
    int16_t view[3], out[2] = {0, 0};
    if (view_and_project(point, camera, r3d_scene_focal, view, out) || view[2] <= 0) return;
    const int16_t x = r3d_add16(cx, out[0]), y = r3d_add16(cy, out[1]);
    const int16_t frame = scn_sprite_frame(s, view[2]);
    const SpriteSheet* sheet = scn_current_sheet;
    // The frame number comes from the model and the count from the sheet, two separate files, so
    // the index is checked here.
    if (frame < 0 || !sheet || frame >= sheet->count) return;
    const RxyRect r = sheet->rects[frame];
    // Both ends belong to the rectangle, hence the + 1: x1 = 10 and x2 = 19 give width 10, so x =
    // 100 puts left at 95.
    const int16_t left = r3d_sub16(x, int16_t((int32_t(r.x2) - r.x1 + 1) / 2));
    // The frame stands on its point: with y1 = 0, y2 = 20 and y = 100, top is 80 and the last row
    // falls on 100.
    const int16_t top = r3d_sub16(y, r3d_sub16(r.y2, r.y1));
    scn_sprite_blit_hook(sheet->surface, target, r.x1, r.y1, r.x2, r.y2, left, top);
}
