/*
 * Draws 3D objects as filled polygons, farthest first, so that nearer ones paint over them. The
 * world entry points pick the objects in range of the camera and hand that list to the scene
 * drawer, which sorts it, culls by bounding radius and passes the survivors to the object drawer;
 * that one transforms vertices, sorts parts and emits the faces. The stages share static tables
 * and the globals for the view and the visible list, so one scene must finish before another
 * starts. After the drawing the range controller may change the depth bias, which requests a
 * rebuild at the next world draw.
 */
#include "orv/engine3d/draw.h"

#include "orv/engine3d/polyfill.h"
#include "orv/engine3d/variant.h"
#include "orvlib/fatal.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <cstring>
#include <utility>

// Starts as an empty rectangle: with no width or height, the inclusive right and bottom edges come
// out as -1.
R3dView r3d_view = {0, 0, 0, 0, -1, -1};
int16_t r3d_far_threshold = R3D_FAR_THRESHOLD_START;
uint8_t r3d_far_flag = 0;

int32_t r3d_depth_bias = 1000;
R3dVisibleEntry r3d_visible[R3D_VISIBLE_MAX];
int16_t r3d_visible_count = 0;
// The rebuild flag below starts set, so the first world draw builds its list whatever position
// stands here.
int32_t r3d_world_camera[3] = {123456, 0, 0};
uint8_t r3d_world_rebuild = 1;
R3dRangeController r3d_range = {};

namespace {

void no_sprite(GxSurface*, int16_t, Object3D*, int16_t, int16_t) {}
uint8_t no_stop(const int16_t*, int16_t, int16_t, int16_t) { return 0; }

}  // namespace

void (*r3d_sprite_object_hook)(GxSurface*, int16_t, Object3D*, int16_t, int16_t) = no_sprite;
uint8_t (*r3d_vertex_hook)(const int16_t*, int16_t, int16_t, int16_t) = no_stop;
Pose3D* r3d_scene_camera = nullptr;
int16_t r3d_scene_focal = 0;

namespace {

inline int16_t abs16(int16_t v) { return v < 0 ? r3d_low16(-int32_t(v)) : v; }
// |z| + |x|, in 16 bits.
inline int16_t depth_key(const int16_t* v) { return r3d_add16(abs16(v[2]), abs16(v[0])); }
// Negates in unsigned arithmetic, so even the lowest 32-bit value gives its true magnitude,
// 2147483648, without signed overflow.
inline uint32_t abs32(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

// The centre of a view: b moves it down by b / 128 of half the height
// (the product kept in 16 bits, shifted with sign).
void centre_of(int16_t x0, int16_t y0, int16_t w, int16_t h, int16_t b, int16_t& cx, int16_t& cy) {
    const int16_t hw = int16_t(w >> 1), hh = int16_t(h >> 1);
    cx = r3d_add16(x0, hw);
    // With h = 200 and b = 64, hh is 100, the product 6400 and the shift 50, so the centre lies
    // 150 below y0. The product b * hh has to stay below 32768 to keep its sign.
    cy = r3d_add16(r3d_add16(y0, hh), int16_t(r3d_low16(int32_t(b) * hh) >> 7));
}

void identity(int16_t* m) {
    // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
    for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? R3D_ONE : 0;
}

// A pose's orientation: its matrix, none, or the turn about the vertical
// axis by its yaw (kind 3 in two-degree steps).
void orientation_of(const Pose3D* pose, int16_t* m) {
    if (!pose) return identity(m);
    switch (pose->kind) {
    case POSE_FULL: memcpy(m, pose->matrix, sizeof pose->matrix); return;
    case POSE_YAW: return r3d_axis_rotation(1, pose->yaw, m);
    case POSE_COMPACT: return r3d_axis_rotation(1, int16_t(pose->yaw_steps * 2), m);
    default: return identity(m);
    }
}

// Largest key first; i against every later j, swapped when smaller.
void exchange_sort(int16_t* order, const int16_t* keys, int n) {
    // Equal keys are not swapped with each other, yet the sort is not stable: keys 5, 5, 9 give
    // the order 2, 1, 0, where a stable sort gives 2, 0, 1. Another algorithm would therefore
    // change which of two equally distant things is painted on top.
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (keys[order[i]] < keys[order[j]]) std::swap(order[i], order[j]);
}

// One drawable object of the current scene. The view position is filled in a second step, once the
// camera's matrix is known.
struct SceneEntry {
    Object3D* object;
    Pose3D* pose;
    Model3D* model;
    int16_t view[3];
};
SceneEntry entries[R3D_DRAW_MAX_OBJECTS];
// The world drawer's visible list while it draws its scene: the slots the
// scene's objects have in the world.
const R3dVisibleEntry* scene_slots = nullptr;
// Keys are indexed by entry and never move; the sort rearranges the entry numbers in entry_order
// alone.
int16_t entry_keys[R3D_DRAW_MAX_OBJECTS];
int16_t entry_order[R3D_DRAW_MAX_OBJECTS];

inline void mark_drawn(Object3D* o) { o->flags = uint16_t((o->flags | OBJ3D_DRAWN) & ~R3D_DRAWN_CLEARS); }

// The object drawer's work tables: the transformed vertices, their
// projections (made once, when a drawn face first needs one), the parts'
// keys and order, which faces pass 1 drew.
struct ObjectWork {
    int16_t view[R3D_DRAW_MAX_VERTICES][3];
    int16_t screen[R3D_DRAW_MAX_VERTICES][2];
    bool projected[R3D_DRAW_MAX_VERTICES];
    int16_t part_keys[R3D_DRAW_MAX_PARTS];
    int16_t part_order[R3D_DRAW_MAX_PARTS];
    bool drawn_first[R3D_DRAW_MAX_FACES];
};
// One table set serves all objects: r3d_draw_object refills it on entry, so nothing in it outlasts
// the next object.
ObjectWork work;

// What stays the same for all faces of one object. The right and bottom edges are inclusive.
struct FaceContext {
    GxSurface* target;
    int16_t d, cx, cy, near_plane;
    int16_t x0, y0, right, bottom;
    uint8_t flags;
};

// A vertex projected and offset by the centre: false when the variant
// honours projection failures and this one failed (it is tried again by
// the next face that uses it).
bool screen_of(int16_t v, const FaceContext& f, GxPoint& out) {
    if (!work.projected[v]) {
        // Cleared first, so that when the variant ignores failures a projection that wrote nothing
        // yields the view's centre instead of the previous object's point.
        work.screen[v][0] = work.screen[v][1] = 0;
        const int16_t status = r3d_project(work.view[v], f.d, work.screen[v]);
        if (status && r3d_variant.projection_failures) return false;
        work.projected[v] = true;
    }
    // The cache holds the point before the centre is added; the centre goes in at each use.
    out = {r3d_add16(work.screen[v][0], f.cx), r3d_add16(work.screen[v][1], f.cy)};
    return true;
}

// Clips the face against the near plane while walking its edges, from the previous vertex to the
// current one. An edge that crosses the plane adds the crossing, then a current vertex in front
// adds itself, which keeps the outline in order. A triangle with one vertex behind the plane thus
// becomes four points.
void emit_face(const Face3D& face, const FaceContext& f) {
    const int16_t n = face.vertex_count < R3D_MAX_FACE_VERTICES ? face.vertex_count : R3D_MAX_FACE_VERTICES;
    GxPoint points[GX_POLY_MAX_OUT];
    int16_t count = 0;
    bool clip = false;
    auto append = [&](GxPoint p) {
        // One point outside is enough to send the polygon through the clipper; the rest skip that
        // cost. The test uses the rectangle given to r3d_draw_object while the clipper uses
        // r3d_view, so the two must agree, as they do when the scene drawer calls.
        if (p.x < f.x0 || p.y < f.y0 || p.x > f.right || p.y > f.bottom) clip = true;
        points[count++] = p;
    };
    for (int16_t k = 0; k < n; ++k) {
        const int16_t ci = face.vertex[k], pi = face.vertex[k == 0 ? n - 1 : k - 1];
        const int16_t* cur = work.view[ci];
        const int16_t* prev = work.view[pi];
        const bool cur_front = cur[2] >= f.near_plane, prev_front = prev[2] >= f.near_plane;
        GxPoint own{};
        // A vertex whose projection fails takes its whole edge with it, including a crossing of
        // the near plane.
        if (cur_front && !screen_of(ci, f, own)) continue;
        if (cur_front != prev_front) {
            // The edge meets the plane: the point there, from the previous
            // vertex's side (32-bit products, quotients toward zero).
            const int32_t t = r3d_sub16(f.near_plane, prev[2]);
            // Never zero, since the two depths lie on different sides of the plane. With the plane
            // at 10, previous z 4 and x 0, current z 16 and x 24: t = 6, den = -12, and x = 0 + 6
            // * -24 / -12 = 12, halfway.
            const int32_t den = r3d_sub16(prev[2], cur[2]);
            const int16_t at[3] = {r3d_add16(prev[0], r3d_low16(t * r3d_sub16(prev[0], cur[0]) / den)),
                                   r3d_add16(prev[1], r3d_low16(t * r3d_sub16(prev[1], cur[1]) / den)),
                                   f.near_plane};
            int16_t s[2] = {0, 0};
            if (r3d_project(at, f.d, s) && r3d_variant.projection_failures) continue;
            append({r3d_add16(s[0], f.cx), r3d_add16(s[1], f.cy)});
        }
        if (cur_front) append(own);
    }
    // The face lies wholly behind the near plane, or all its projections failed.
    if (count == 0) return;
    r3d_emit_polygon(count, points, uint8_t(face.colour), f.target, f.flags, clip);
}

}  // namespace

void r3d_emit_polygon(int16_t n, GxPoint* points, uint8_t colour, GxSurface* target, uint8_t, uint8_t needs_clip) {
    // Clipping may leave no points, which the next test turns into no drawing.
    if (needs_clip) n = gx_clip_polygon(n, points, r3d_view.x0, r3d_view.y0, r3d_view.right, r3d_view.bottom);
    if (n >= 1) r3d_fill_polygon(n, points, uint8_t(colour & r3d_variant.colour_mask), target);
}

uint8_t r3d_draw_object(Model3D* model, Pose3D* view_pose, GxSurface* target, int16_t x0, int16_t y0, int16_t w,
                        int16_t h, int16_t d, int16_t b, uint8_t object_flags, uint8_t c) {
    FaceContext f{target, d, 0, 0, r3d_variant.near_plane, x0, y0,
                  r3d_low16(int32_t(x0) + w - 1), r3d_low16(int32_t(y0) + h - 1), object_flags};
    centre_of(x0, y0, w, h, b, f.cx, f.cy);
    const int16_t* m = view_pose->matrix;
    // The pose already maps model space to view space: the vertices are turned by its matrix, then
    // moved by this position.
    const int16_t pos[3] = {view_pose->x, view_pose->y, view_pose->z};

    // A model built in memory may pass the tables: only what they hold is
    // drawn, and faces that name a vertex past it are left out.
    const int16_t nv = model->vertex_count < 0 ? int16_t(0)
                       : model->vertex_count > R3D_DRAW_MAX_VERTICES ? R3D_DRAW_MAX_VERTICES
                                                                      : model->vertex_count;
    // Decided once per object, since the matrix is the same for all its vertices.
    const bool fast = r3d_is_yaw_only(m);
    for (int16_t v = 0; v < nv; ++v) {
        int16_t* t = work.view[v];
        if (fast)
            r3d_transform_vertex_fast(m, model->vertices + 3 * v, t);
        else
            r3d_transform_vertex(m, model->vertices + 3 * v, t);
        for (int i = 0; i < 3; ++i) t[i] = r3d_add16(t[i], pos[i]);
        // Without this a face would pick up the screen point that the previous object left under
        // the same vertex number.
        work.projected[v] = false;
    }
    // The hook sees the complete set of vertices before a face is drawn, so an object that stops
    // the scene leaves no pixels itself.
    if (c && r3d_vertex_hook(&work.view[0][0], pos[0], pos[1], pos[2])) return 1;

    const int16_t np = model->part_count < 0 ? int16_t(0)
                       : model->part_count > R3D_DRAW_MAX_PARTS ? R3D_DRAW_MAX_PARTS
                                                                 : model->part_count;
    const int16_t nf = model->face_count < 0 ? int16_t(0)
                       : model->face_count > R3D_DRAW_MAX_FACES ? R3D_DRAW_MAX_FACES
                                                                 : model->face_count;
    // A part without a valid reference vertex counts as lying at the camera: its key is 0, so it
    // sorts behind all parts with larger keys and is painted late.
    static const int16_t kOrigin[3] = {0, 0, 0};
    auto ref_of = [&](const Part3D& p) {
        return p.ref_vertex >= 0 && p.ref_vertex < nv ? work.view[p.ref_vertex] : kOrigin;
    };
    for (int16_t p = 0; p < np; ++p) {
        work.part_keys[p] = depth_key(ref_of(model->parts[p]));
        work.part_order[p] = p;
    }
    exchange_sort(work.part_order, work.part_keys, np);

    // The introduction's part switch: beyond the switch depth only the
    // switch part, nearer every other one.
    const bool switching = r3d_variant.part_switch && model->collision_size != 0;
    // Here collision_size acts as the switch depth and spare as the number of the switch part.
    // With a depth of 500, an object at z = 600 shows the spare part alone, and one at z = 500
    // shows the others. A depth of 0 turns switching off.
    const bool far = switching && model->collision_size < view_pose->z;

    // Must pass before facing() is asked, which reads the first three vertices without a check of
    // its own.
    auto usable = [&](const Face3D& face) {
        if (face.vertex_count <= 0) return false;
        const int16_t n = face.vertex_count < R3D_MAX_FACE_VERTICES ? face.vertex_count : R3D_MAX_FACE_VERTICES;
        for (int16_t k = 0; k < n; ++k)
            if (face.vertex[k] >= nv) return false;
        return true;
    };
    // A negative sign is what the passes below treat as facing the camera.
    auto facing = [&](const Face3D& face) {
        return r3d_triple_product_sign(work.view[face.vertex[2]], work.view[face.vertex[1]],
                                       work.view[face.vertex[0]]);
    };
    for (int16_t i = 0; i < np; ++i) {
        const int16_t pn = work.part_order[i];
        const Part3D& part = model->parts[pn];
        if (switching && far != (pn == model->spare)) continue;
        // The limit is in units of 16 depth steps, and -1 means none. With a limit of 100, a
        // reference depth of 1615 is still drawn (1615 >> 4 = 100) and 1616 is not.
        if (part.lod_limit != -1 && int16_t(ref_of(part)[2] >> 4) > part.lod_limit) continue;
        const int16_t first = part.first_face < 0 ? int16_t(0) : part.first_face;
        // Clamped to the faces held in the tables; a part whose range ends before it starts draws
        // nothing.
        const int16_t last = part.last_face >= nf ? int16_t(nf - 1) : part.last_face;
        for (int16_t fi = first; fi <= last; ++fi) {
            const Face3D& face = model->faces[fi];
            bool drawn = false;
            if (usable(face)) {
                // Points and lines have no side to cull, so they are drawn in both passes.
                if (face.vertex_count <= 2) {
                    drawn = true;
                } else if (face.face_type == 0 || face.face_type == 2) {
                    drawn = facing(face) < 0;
                } else if (face.face_type != 1 && face.face_type != 3) {
                    drawn = true;
                }
                if (drawn) emit_face(face, f);
            }
            // Recorded for skipped faces too, so the table holds no answer from an earlier object.
            work.drawn_first[fi] = drawn;
        }
        // The second pass paints over the first. Type 0 appears in the first pass when facing,
        // type 1 here when turned away, type 2 once in one pass or the other, type 3 in neither,
        // and other types in both.
        for (int16_t fi = first; fi <= last; ++fi) {
            const Face3D& face = model->faces[fi];
            if (!usable(face)) continue;
            bool draw = false;
            if (face.vertex_count <= 2)
                draw = true;
            else if (face.face_type == 1)
                draw = facing(face) >= 0;
            else if (face.face_type == 2)
                draw = !work.drawn_first[fi];
            else if (face.face_type != 0 && face.face_type != 3)
                draw = true;
            if (draw) emit_face(face, f);
        }
    }
    return 0;
}

void r3d_draw_scene(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                    const int16_t* rect, int16_t b, uint8_t c) {
    int16_t n = 0;
    for (int16_t i = 0; i < count && n < R3D_DRAW_MAX_OBJECTS; ++i) {
        Object3D* o = objects[i];
        if (!o || !(o->flags & OBJ3D_ACTIVE)) continue;
        // Cleared before any culling, so after the scene the flag tells whether this scene marked
        // the object.
        o->flags = uint16_t(o->flags & ~OBJ3D_DRAWN);
        // An object without a model or a pose has nothing to place: it is
        // passed over rather than read through a null pointer, or under the
        // introduction's variant a missing model is fatal.
        if (!o->model && r3d_variant.missing_model_fatal) {
            // Under the world drawer i counts within the visible list, so it is translated to the
            // object's slot in the caller's array.
            System_Err(2, "Obj Error %d", scene_slots ? scene_slots[i].slot : i);
            continue;
        }
        if (!o->model || !o->pose) continue;
        entries[n++] = {o, o->pose, o->model, {0, 0, 0}};
    }

    // Set before the first object, because the hooks may read them during the drawing.
    r3d_scene_camera = camera;
    r3d_scene_focal = d;
    R3dView& v = r3d_view;
    if (!rect) {
        v.x0 = v.y0 = 0;
        v.w = int16_t(target->width);
        v.h = int16_t(target->height);
    } else {
        v.x0 = rect[0];
        v.y0 = rect[1];
        // The corners are inclusive: 10 to 109 gives a width of 100, and the right edge works out
        // at 109 again.
        v.w = r3d_low16(int32_t(rect[2]) - rect[0] + 1);
        v.h = r3d_low16(int32_t(rect[3]) - rect[1] + 1);
    }
    v.right = r3d_low16(int32_t(v.x0) + v.w - 1);
    v.bottom = r3d_low16(int32_t(v.y0) + v.h - 1);
    int16_t cx, cy;
    centre_of(v.x0, v.y0, v.w, v.h, b, cx, cy);

    int16_t cm[9];
    orientation_of(camera, cm);
    int32_t cam[3];
    r3d_get_pose_position(camera, &cam[0], &cam[1], &cam[2]);
    for (int16_t i = 0; i < n; ++i) {
        SceneEntry& e = entries[i];
        int16_t rel[3];
        // A compact pose goes through its 32-bit position. The other kinds subtract their 16-bit
        // fields directly, which also suits the world drawer: it leaves offsets from the camera in
        // those fields and zeroes the camera's own.
        if (e.pose->kind == POSE_COMPACT) {
            int32_t p[3];
            r3d_get_pose_position(e.pose, &p[0], &p[1], &p[2]);
            for (int k = 0; k < 3; ++k) rel[k] = r3d_low16(r3d_sub32(p[k], cam[k]));
        } else {
            rel[0] = r3d_sub16(e.pose->x, camera->x);
            rel[1] = r3d_sub16(e.pose->y, camera->y);
            rel[2] = r3d_sub16(e.pose->z, camera->z);
        }
        r3d_matrix_vector(cm, rel, e.view);
        // Sorting uses depth plus sideways distance in view space; height plays no part.
        entry_keys[i] = depth_key(e.view);
        entry_order[i] = i;
    }
    exchange_sort(entry_order, entry_keys, n);

    for (int16_t i = 0; i < n; ++i) {
        const int16_t en = entry_order[i];
        SceneEntry& e = entries[en];
        const int16_t radius = e.model->radius;
        const int16_t z = e.view[2];
        // The whole bounding sphere is behind the camera: z = -50 with radius 50 is skipped, with
        // radius 51 it goes on.
        if (int32_t(z) + radius <= 0) continue;
        if (e.model->far_limit != -1 && z > e.model->far_limit) continue;
        if (r3d_view_test(radius, e.view, d, v.w, v.h) < 0) continue;
        // The nearest point of the sphere decides. With a threshold of 25000 and z = 26000, a
        // radius of 900 sets the flag and a radius of 1000 does not.
        r3d_far_flag = int32_t(z) - radius > r3d_far_threshold;
        const bool sprite = r3d_variant.sprite_models ? e.model->vertex_count == -1 : (e.object->flags & OBJ3D_SPRITE);
        if (sprite) {
            // Sprites leave the loop before mark_drawn, so their drawn flag stays clear unless the
            // hook sets it.
            r3d_sprite_object_hook(target, en, e.object, cx, cy);
            continue;
        }
        int16_t om[9];
        orientation_of(e.pose, om);
        Pose3D view_pose{};
        view_pose.kind = POSE_FULL;
        view_pose.x = e.view[0];
        view_pose.y = e.view[1];
        view_pose.z = e.view[2];
        // Camera and object turns are combined once, so each vertex needs a single matrix.
        r3d_matrix_multiply(cm, om, view_pose.matrix);
        const uint8_t stop = r3d_draw_object(e.model, &view_pose, target, v.x0, v.y0, v.w, v.h, d, b,
                                             uint8_t(e.object->flags & 0xFF), c);
        mark_drawn(e.object);
        if (stop) {
            // The objects not drawn count as drawn all the same.
            for (int16_t j = int16_t(i + 1); j < n; ++j) mark_drawn(entries[entry_order[j]].object);
            break;
        }
    }
    // Otherwise fills made after the scene would inherit the last object's setting.
    r3d_far_flag = 0;
}

bool r3d_world_consider_object(Object3D* object, int16_t slot, const Pose3D* camera) {
    if (r3d_visible_count >= R3D_VISIBLE_MAX) return false;
    if (!object->model && r3d_variant.missing_model_fatal) {
        // Kept, for the scene drawer to report.
        r3d_visible[r3d_visible_count++] = {slot, object};
        return true;
    }
    if (!object->pose || !object->model) return false;
    const uint16_t range = uint16_t(r3d_add16(object->model->radius, r3d_low16(r3d_depth_bias)));
    // Read as unsigned, a far limit of -1 becomes 65535 and so hardly restricts anything.
    const uint16_t limit = uint16_t(object->model->far_limit);
    int32_t p[3], cam[3];
    r3d_get_pose_position(object->pose, &p[0], &p[1], &p[2]);
    r3d_get_pose_position(camera, &cam[0], &cam[1], &cam[2]);
    // Steps over index 1: the range is a square in x and z, and height is ignored. With radius 200
    // and bias 1000, a distance of 1199 passes and 1200 does not.
    for (int k = 0; k < 3; k += 2) {
        const uint32_t a = abs32(r3d_sub32(p[k], cam[k]));
        if (!(a < 65536u && a < range && a < limit)) return false;
    }
    // The offset from the camera replaces the pose's 16-bit coordinates, which is what the scene
    // drawer subtracts from. A rejected object keeps its old values.
    if (object->pose->kind <= POSE_YAW) {
        object->pose->x = r3d_low16(r3d_sub32(p[0], cam[0]));
        object->pose->y = r3d_low16(r3d_sub32(p[1], cam[1]));
        object->pose->z = r3d_low16(r3d_sub32(p[2], cam[2]));
    }
    r3d_visible[r3d_visible_count++] = {slot, object};
    return true;
}

// Brings one object up to date between rebuilds, after it moved or changed state: it is taken out
// of the list first and returns if it still qualifies. An inactive or incomplete object therefore
// ends up removed.
void r3d_world_refresh_object(Object3DSlot* objects, Pose3D* camera, int16_t slot) {
    Object3D* o = objects[slot];
    for (int16_t i = 0; i < r3d_visible_count; ++i)
        if (r3d_visible[i].object == o) {
            // The last entry fills the gap, so removal changes the list's order; the scene drawer
            // sorts anyway.
            r3d_visible[i] = r3d_visible[--r3d_visible_count];
            break;
        }
    if (r3d_visible_count >= R3D_VISIBLE_MAX || !o || !(o->flags & OBJ3D_ACTIVE) || !o->pose || !o->model) return;
    // In full 32 bits, and the far limit itself still in range.
    const int64_t range = int64_t(o->model->radius) + r3d_depth_bias;
    const int16_t limit = o->model->far_limit;
    int32_t p[3], cam[3];
    r3d_get_pose_position(o->pose, &p[0], &p[1], &p[2]);
    r3d_get_pose_position(camera, &cam[0], &cam[1], &cam[2]);
    for (int k = 0; k < 3; k += 2) {
        const int64_t a = abs32(r3d_sub32(p[k], cam[k]));
        // The limit is signed here, so -1 needs its own test.
        if (!(a < 65536 && a < range && (limit == -1 || a <= limit))) return;
    }
    if (o->pose->kind <= POSE_YAW) {
        o->pose->x = r3d_low16(r3d_sub32(p[0], cam[0]));
        o->pose->y = r3d_low16(r3d_sub32(p[1], cam[1]));
        o->pose->z = r3d_low16(r3d_sub32(p[2], cam[2]));
    }
    r3d_visible[r3d_visible_count++] = {slot, o};
}

// Answers from the list, so true means in range at the last rebuild or refresh, not that pixels
// were drawn.
bool r3d_world_is_visible(int16_t slot) {
    for (int16_t i = 0; i < r3d_visible_count; ++i)
        if (r3d_visible[i].slot == slot) return true;
    return false;
}

void r3d_world_force_rebuild() { r3d_world_rebuild = 1; }

// Requests no rebuild: the existing list stands until the camera moves or a rebuild is asked for.
void r3d_set_depth_bias(int16_t bias) { r3d_depth_bias = bias; }

void r3d_set_frame_rate(int16_t fps, int16_t lower_moving, int16_t lower_still, int16_t upper) {
    R3dRangeController& c = r3d_range;
    // The time a measured run of frames should take: at 20 frames a second, 200 ms with the
    // real-time clock and 250 ms without. A rate of 0 turns the controller off.
    c.target_ms = fps == 0 ? int16_t(0) : int16_t((lib_config.rtc_allowed == 1 ? 4000 : 5000) / fps);
    c.lower_moving = lower_moving;
    c.lower_still = lower_still;
    c.upper = upper;
    // The controller measures from here on.
    c.counter = 0;
    c.last_ms = tmr_now_ms();
    for (int32_t& t : c.ring_ms) t = c.last_ms;
}

void r3d_adapt_range(bool moved) {
    R3dRangeController& c = r3d_range;
    if (c.target_ms == 0) return;
    const int32_t now = tmr_now_ms();
    int32_t step = 0;
    if (lib_config.rtc_allowed != 1) {
        // Every sixth call: the counter is found at 5 on it and starts again.
        if (c.counter != 5) {
            ++c.counter;
            return;
        }
        c.counter = 0;
        const int32_t elapsed = r3d_sub32(now, c.last_ms);
        const uint32_t dev = abs32(r3d_sub32(elapsed, c.target_ms));
        // Too slow shrinks the range, too fast widens it, in small steps near the target and large
        // ones far from it. With a target of 250, an elapsed time of 300 gives -2 and 600 gives
        // -50; 270 changes nothing.
        if (dev > 25) step = (dev > 250 ? 50 : 2) * (elapsed > c.target_ms ? -1 : 1);
        c.last_ms = now;
    } else {
        // The oldest entry was stored four calls ago, so this spans four frames and can be
        // measured at each call, unlike the other method.
        const int16_t elapsed = r3d_low16(r3d_sub32(now, c.ring_ms[0]));
        const uint32_t dev = abs32(int32_t(elapsed) - c.target_ms);
        if (dev > 50) step = (dev > 100 ? 50 : 2) * (elapsed > c.target_ms ? -1 : 1);
        for (int i = 0; i < 3; ++i) c.ring_ms[i] = c.ring_ms[i + 1];
        c.ring_ms[3] = now;
    }
    if (step == 0) return;
    r3d_depth_bias = r3d_add32(r3d_depth_bias, step);
    // The list was made with the old bias, so the next world draw has to remake it even if the
    // camera stands still.
    r3d_world_rebuild = 1;
    // The bounds are applied after a step alone; while the timing is on target a bias outside them
    // is left as it is.
    const int16_t lower = moved ? c.lower_moving : c.lower_still;
    if (r3d_depth_bias > c.upper)
        r3d_depth_bias = c.upper;
    else if (r3d_depth_bias < lower)
        r3d_depth_bias = lower;
}

void r3d_draw_world_scene(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                          const int16_t* rect, int16_t b, uint8_t c) {
    int32_t cam[3];
    r3d_get_pose_position(camera, &cam[0], &cam[1], &cam[2]);
    const bool moved = cam[0] != r3d_world_camera[0] || cam[1] != r3d_world_camera[1] || cam[2] != r3d_world_camera[2];
    // Between rebuilds the list and the stored offsets are reused, so an object that moves on its
    // own needs r3d_world_refresh_object or a forced rebuild.
    if (moved || r3d_world_rebuild) {
        // Cleared before the drawing, because the controller at the end may set it again for the
        // next frame.
        r3d_world_rebuild = 0;
        for (int k = 0; k < 3; ++k) r3d_world_camera[k] = cam[k];
        r3d_visible_count = 0;
        // The objects' coordinates become offsets from the camera below, so the camera itself must
        // stand at the origin for the scene drawer's subtraction.
        if (camera->kind <= POSE_YAW) camera->x = camera->y = camera->z = 0;
        // Three quarters of the bias: 1000 gives 750.
        r3d_far_threshold = r3d_low16(int32_t(uint32_t(r3d_depth_bias) * 12u) >> 4);
        for (int16_t i = 0; i < count && r3d_visible_count < R3D_VISIBLE_MAX; ++i) {
            Object3D* o = objects[i];
            if (o && (o->flags & OBJ3D_ACTIVE)) r3d_world_consider_object(o, i, camera);
        }
    }
    if (r3d_visible_count > 0) {
        static Object3DSlot list[R3D_VISIBLE_MAX];
        for (int16_t i = 0; i < r3d_visible_count; ++i) list[i] = r3d_visible[i].object;
        // Cleared however the drawing ends.
        struct Slots {
            Slots() { scene_slots = r3d_visible; }
            ~Slots() { scene_slots = nullptr; }
        } slots;
        r3d_draw_scene(r3d_visible_count, list, camera, target, d, rect, b, c);
    }
    // Runs even when nothing was visible, so the controller's timing goes on and an empty range
    // can grow again.
    r3d_adapt_range(moved);
}

void r3d_draw_world(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                    const int16_t* rect, int16_t b, uint8_t c) {
    // Re-tests all active objects at each call, so objects that moved need no refresh.
    r3d_world_force_rebuild();
    r3d_draw_world_scene(count, objects, camera, target, d, rect, b, c);
}
