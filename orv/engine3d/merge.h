// Models built in memory: deep copies of an object at a new pose, the merge
// of one model into another with the weld of coincident vertices and
// duplicate faces (the station is assembled this way), and the swept-box
// collision test that finds what a moving object ran into.
#pragma once
#include "orv/engine3d/objects.h"

#include <cstdint>

// The weld's work tables hold this many vertices and faces, as one-byte
// vertex indices do.
inline constexpr int16_t R3D_WELD_LIMIT = 256;
// The fatal error of a merge or weld that would pass them.
inline constexpr int16_t R3D_MERGE_TOO_LARGE = -51;

Object3D* r3d_copy_object(const Object3D* object, int32_t x, int32_t y, int32_t z, int16_t extra_vertices,
                          int16_t extra_faces, int16_t extra_parts);
Object3D* r3d_clone_object(const Object3D* object, int16_t x, int16_t y, int16_t z);
void r3d_merge_object(Object3D** object, const Object3D* other, int16_t x, int16_t y, int16_t z);
Object3D* r3d_append_model(const Object3D* object, const Object3D* other, int16_t x, int16_t y, int16_t z);
void r3d_weld_model(Object3D* object);
bool r3d_same_face(const Face3D* f1, const Face3D* f2);
int16_t r3d_find_collision(const Object3D* moving, const Object3DSlot* objects, int16_t count, int16_t dx,
                           int16_t dy, int16_t dz);
bool r3d_segment_meets_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t ax, int16_t ay, int16_t bx,
                            int16_t by);
