/*
 * Builds objects by copying or joining others, removes the duplicates that joining creates, and
 * finds what a moving object has run into. Joining starts from a copy of the first model with room
 * for the second, whose indices are shifted before the result is welded. Welding treats vertices,
 * face indices, faces and parts in that order, since later stages use the numbering left by
 * earlier ones. Copying and joining only read their sources, but r3d_merge_object frees the object
 * it replaces.
 */
#include "orv/engine3d/merge.h"

#include "orvlib/fatal.h"
#include "orvlib/gx/line.h"
#include "orvlib/memory.h"

#include <cstring>

// The extra counts only enlarge the arrays; the stored counts stay those of the source until the
// caller fills the room and raises them. The pose is a new POSE_FULL with identity orientation, so
// a turn of the source is not carried over.
Object3D* r3d_copy_object(const Object3D* object, int32_t x, int32_t y, int32_t z, int16_t extra_vertices,
                          int16_t extra_faces, int16_t extra_parts) {
    const Model3D* src = object->model;
    Object3D* o = static_cast<Object3D*>(mem_alloc(sizeof(Object3D)));
    Model3D* m = static_cast<Model3D*>(mem_alloc(sizeof(Model3D)));
    Pose3D* pose = r3d_new_pose(POSE_FULL, r3d_low16(x), r3d_low16(y), r3d_low16(z));
    int16_t* vertices = static_cast<int16_t*>(mem_alloc(6 * (int32_t(src->vertex_count) + extra_vertices)));
    Face3D* faces = static_cast<Face3D*>(mem_alloc(int32_t(sizeof(Face3D)) * (int32_t(src->face_count) + extra_faces)));
    Part3D* parts = static_cast<Part3D*>(mem_alloc(int32_t(sizeof(Part3D)) * (int32_t(src->part_count) + extra_parts)));
    // Only under LIB_RETURN_FAILURES does an allocation come back empty:
    // then nothing is kept.
    if (!o || !m || !pose || !vertices || !faces || !parts) {
        void* taken[] = {o, m, pose, vertices, faces, parts};
        for (void* p : taken) mem_free(p);
        return nullptr;
    }
    o->model = m;
    o->pose = pose;
    m->file_block = nullptr;
    m->vertices = vertices;
    memcpy(m->vertices, src->vertices, 6 * size_t(src->vertex_count));
    m->vertex_count = src->vertex_count;
    m->faces = faces;
    for (int16_t i = 0; i < src->face_count; ++i) {
        const Face3D& f = src->faces[i];
        Face3D& g = m->faces[i];
        g.vertex_count = f.vertex_count;
        // Only indices in use are copied, and no more than the array holds, though vertex_count
        // itself is taken over unchanged.
        for (int16_t k = 0; k < f.vertex_count && k < R3D_MAX_FACE_VERTICES; ++k) g.vertex[k] = f.vertex[k];
        g.face_type = f.face_type;
        g.colour = f.colour;
    }
    m->face_count = src->face_count;
    m->parts = parts;
    memcpy(m->parts, src->parts, sizeof(Part3D) * size_t(src->part_count));
    m->part_count = src->part_count;
    m->radius = src->radius;
    m->far_limit = src->far_limit;
    m->collision_size = src->collision_size;
    o->flags = object->flags;
    return o;
}

Object3D* r3d_clone_object(const Object3D* object, int16_t x, int16_t y, int16_t z) {
    return r3d_copy_object(object, x, y, z, 0, 0, 0);
}

// Places b in a's model axes, moved by x, y, z. Neither pose is applied, so turns of a or b do not
// show in the result, which stands at the origin.
Object3D* r3d_append_model(const Object3D* a, const Object3D* b, int16_t x, int16_t y, int16_t z) {
    const Model3D* ma = a->model;
    const Model3D* mb = b->model;
    // The weld's tables and the one-byte vertex indices hold 256: a bigger
    // model would wrap its indices and overrun the tables.
    if (int32_t(ma->vertex_count) + mb->vertex_count > R3D_WELD_LIMIT ||
        int32_t(ma->face_count) + mb->face_count > R3D_WELD_LIMIT) {
        System_Err(R3D_MERGE_TOO_LARGE, nullptr);
        return nullptr;
    }
    Object3D* n = r3d_copy_object(a, 0, 0, 0, mb->vertex_count, mb->face_count, mb->part_count);
    if (!n) return nullptr;
    Model3D* m = n->model;
    const int16_t d[3] = {x, y, z};
    for (int32_t i = 0; i < 3 * int32_t(mb->vertex_count); ++i)
        m->vertices[3 * ma->vertex_count + i] = r3d_add16(mb->vertices[i], d[i % 3]);
    for (int16_t i = 0; i < mb->face_count; ++i) {
        const Face3D& f = mb->faces[i];
        Face3D& g = m->faces[ma->face_count + i];
        g.vertex_count = f.vertex_count;
        // b's vertices now follow a's: with 8 vertices in a, index 3 of b becomes 11. The limit
        // checked above keeps the sum within a byte.
        for (int16_t k = 0; k < f.vertex_count && k < R3D_MAX_FACE_VERTICES; ++k)
            g.vertex[k] = uint8_t(f.vertex[k] + uint8_t(ma->vertex_count));
        g.face_type = f.face_type;
        g.colour = f.colour;
    }
    for (int16_t i = 0; i < mb->part_count; ++i) {
        const Part3D& p = mb->parts[i];
        Part3D& q = m->parts[ma->part_count + i];
        // After 6 faces of a, a part of b over faces 0 to 5 covers 6 to 11.
        q.first_face = r3d_add16(p.first_face, ma->face_count);
        q.last_face = r3d_add16(p.last_face, ma->face_count);
        q.ref_vertex = r3d_add16(p.ref_vertex, ma->vertex_count);
        q.lod_limit = p.lod_limit;
    }
    // The counts must be final before r3d_weld_model, which takes its loops from them.
    m->vertex_count = int16_t(ma->vertex_count + mb->vertex_count);
    m->face_count = int16_t(ma->face_count + mb->face_count);
    m->part_count = r3d_add16(ma->part_count, mb->part_count);
    m->radius = r3d_add16(ma->radius, mb->radius);
    // The far limit and the flags of b replace those copied from a, while collision_size stays
    // a's.
    m->far_limit = mb->far_limit;
    n->flags = b->flags;
    r3d_weld_model(n);
    return n;
}

// On failure *object stays as it was. On success the old object is freed, so other pointers to it
// go stale, and its position and turn are gone: the new one starts at the origin.
void r3d_merge_object(Object3D** object, const Object3D* other, int16_t x, int16_t y, int16_t z) {
    Object3D* n = r3d_append_model(*object, other, x, y, z);
    if (!n) return;
    r3d_free_object(*object);
    *object = n;
}

// Faces match when they use the same vertices in whatever order, so opposite windings such as (0,
// 1, 2) and (2, 1, 0) are equal. Colour is not compared.
bool r3d_same_face(const Face3D* f1, const Face3D* f2) {
    if (f1->vertex_count != f2->vertex_count || f1->face_type != f2->face_type) return false;
    const int16_t n = f1->vertex_count < R3D_MAX_FACE_VERTICES ? f1->vertex_count : R3D_MAX_FACE_VERTICES;
    for (int16_t i = 0; i < n; ++i) {
        bool found = false;
        for (int16_t k = 0; k < n && !found; ++k) found = f2->vertex[k] == f1->vertex[i];
        if (!found) return false;
    }
    return true;
}

void r3d_weld_model(Object3D* object) {
    Model3D* m = object->model;
    if (m->vertex_count > R3D_WELD_LIMIT || m->face_count > R3D_WELD_LIMIT) {
        System_Err(R3D_MERGE_TOO_LARGE, nullptr);
        return;
    }
    const int16_t v0 = m->vertex_count;
    // The loop below moves vertices between slots, so these original coordinates are the only link
    // from an old index to its new one.
    int32_t start[R3D_WELD_LIMIT][3];
    uint8_t map[R3D_WELD_LIMIT];
    for (int i = 0; i < R3D_WELD_LIMIT; ++i) map[i] = uint8_t(i);
    for (int16_t i = 0; i < v0; ++i) {
        for (int k = 0; k < 3; ++k) start[i][k] = m->vertices[3 * i + k];
    }
    int16_t* v = m->vertices;
    auto same = [](const int16_t* p, const int16_t* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; };
    int16_t n = v0;
    for (int16_t i = 0; i < n; ++i)
        for (int16_t j = int16_t(i + 1); j < n; ++j)
            if (same(v + 3 * j, v + 3 * i)) {
                // The last vertex moves into slot j, which goes on with the
                // next slot: the one moved in is not compared with i.
                memcpy(v + 3 * j, v + 3 * (n - 1), 6);
                --n;
            }
    m->vertex_count = n;
    // Slots can still hold equal coordinates; the last one wins, for all their old indices alike.
    // With A, A, B, A the slots end as A, A, B and the map as 1, 1, 2, 1.
    for (int16_t s = 0; s < n; ++s)
        for (int16_t o = 0; o < v0; ++o)
            if (start[o][0] == v[3 * s] && start[o][1] == v[3 * s + 1] && start[o][2] == v[3 * s + 2])
                map[o] = uint8_t(s);
    const int16_t nf = m->face_count;
    // Faces take the new numbers before they are compared, or two faces over welded vertices would
    // not look equal.
    for (int16_t f = 0; f < nf; ++f)
        for (int16_t k = 0; k < m->faces[f].vertex_count && k < R3D_MAX_FACE_VERTICES; ++k)
            m->faces[f].vertex[k] = map[m->faces[f].vertex[k]];
    bool kept[R3D_WELD_LIMIT];
    for (int16_t f = 0; f < nf; ++f) kept[f] = true;
    // Of equal faces the first stays, with its colour, so in a joined model a's face wins over
    // b's.
    for (int16_t f = 0; f < nf; ++f)
        for (int16_t g = int16_t(f + 1); g < nf; ++g)
            if (r3d_same_face(&m->faces[f], &m->faces[g])) kept[g] = false;
    // The kept faces move to the front in order. Each goes to a slot at or
    // before its own, so the array is compacted in place (the same faces
    // as copying them back from a clone, without one to allocate).
    int16_t count = 0;
    for (int16_t f = 0; f < nf; ++f)
        if (kept[f]) m->faces[count++] = m->faces[f];
    m->face_count = count;
    // last_face is inclusive: with 12 faces cut to 10, 11 becomes 9. ref_vertex still holds an old
    // number, so it is checked against v0 and not n.
    for (int16_t p = 0; p < m->part_count; ++p) {
        Part3D& part = m->parts[p];
        while (part.last_face >= count) part.last_face = int16_t(part.last_face - 1);
        if (part.ref_vertex >= 0 && part.ref_vertex < v0) part.ref_vertex = map[part.ref_vertex];
    }
}

bool r3d_segment_meets_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t ax, int16_t ay, int16_t bx,
                            int16_t by) {
    // The segment is clipped as a polygon of two points, and points left over mean that it meets
    // the rectangle.
    GxPoint pts[10] = {{ax, ay}, {bx, by}};
    return gx_clip_polygon(2, pts, x1, y1, x2, y2) > 0;
}

// Expects moving to be at its new place already, with dx, dy, dz the step just made. Poses are
// read through x, y, z, which POSE_COMPACT lacks. The first hit in array order is returned, not
// the nearest. An active entry for moving itself would be tested against its own box.
int16_t r3d_find_collision(const Object3D* moving, const Object3DSlot* objects, int16_t count, int16_t dx,
                           int16_t dy, int16_t dz) {
    // An object without a pose has no place: it is never hit, and as the
    // moving one it hits nothing.
    const Pose3D* pp = moving->pose;
    if (!pp) return -1;
    const int16_t s = moving->model->collision_size;
    const int16_t px = pp->x, py = pp->y, pz = pp->z;
    const int16_t ox = r3d_sub16(px, dx), oy = r3d_sub16(py, dy), oz = r3d_sub16(pz, dz);
    for (int16_t i = 0; i < count; ++i) {
        const Object3D* o = objects[i];
        // An empty slot holds nothing to run into.
        if (!o || !(o->flags & OBJ3D_ACTIVE) || !o->pose) continue;
        // Growing the box by the mover's size lets the mover count as a point: sizes 10 and 20
        // around x = 100 give 70 to 130.
        const int16_t r = r3d_add16(s, o->model->collision_size);
        const Pose3D* q = o->pose;
        const int16_t lx = r3d_sub16(q->x, r), hx = r3d_add16(q->x, r);
        const int16_t ly = r3d_sub16(q->y, r), hy = r3d_add16(q->y, r);
        const int16_t lz = r3d_sub16(q->z, r), hz = r3d_add16(q->z, r);
        // Testing the path and not just its end catches a step that jumps over the box, such as
        // from 60 to 140. The two views are tested separately, so their hits may lie at different
        // points of the path.
        if (r3d_segment_meets_rect(lx, ly, hx, hy, ox, oy, px, py) &&
            r3d_segment_meets_rect(lx, lz, hx, hz, ox, oz, px, pz))
            return i;
    }
    return -1;
}
