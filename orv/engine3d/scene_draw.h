// The introduction's scene renderer: the engine's drawers under the
// introduction's variant (near plane 5, failed projections left out,
// sprite models placed and handed to a blit hook, the part switch, the
// whole colour byte, the scaled back-face sum, a fatal error for an object
// without a model), with the names its program calls them by.
#pragma once
#include "orv/engine3d/draw.h"
#include "orv/engine3d/scene_world.h"

#include <cstdint>

// The introduction's engine: its variant, its scan converter as the edge
// builder, its sprite placement as the sprite hook. Chosen at start,
// before anything is loaded or drawn.
void scn_choose_engine();

// 1 when the depth is 0 or a coordinate saturates (32767 or -32768), else
// 0; the output is complete only on 0.
int16_t scn_project(const int16_t* v, int16_t d, int16_t* out);
// The point in the pose's frame, projected: false when the projection
// fails, else whether its depth is above 0. Not clamped.
bool scn_project_point(const int16_t* point, const Pose3D* pose, int16_t d, int16_t* out);
void scn_draw_scene(int16_t count, Object3DSlot* objects, Pose3D* camera, GxSurface* target, int16_t d,
                    const int16_t* rect, int16_t b, uint8_t c);
// The view's width and height are the scene's (r3d_view).
uint8_t scn_draw_object(Model3D* model, Pose3D* view_pose, GxSurface* target, int16_t x0, int16_t y0, int16_t d,
                        int16_t b, uint8_t object_flags, uint8_t c);
void scn_emit_polygon(int16_t n, GxPoint* points, uint8_t colour, GxSurface* target, uint8_t object_flags,
                      uint8_t needs_clip);
void scn_init_pose(Pose3D* pose, uint8_t kind, int16_t x, int16_t y, int16_t z);
void scn_set_object_position(Object3D* object, int16_t x, int16_t y, int16_t z);
void scn_renormalise_pose(Pose3D* pose);

// A sprite object of a scene: placed on its point, its level chosen by
// depth, its frame's rectangle of the current sheet handed to the blit
// hook (the sprite hook scn_choose_engine plugs in).
void scn_place_sprite(GxSurface* target, int16_t entry, Object3D* object, int16_t cx, int16_t cy);
// The frame of the first level whose threshold is beyond the depth; -1
// when a level without a frame comes first, or none is.
int16_t scn_sprite_frame(const SpriteModel* sprite, int16_t depth);
// The blit: (sheet surface, target, x1, y1, x2, y2, left, top); the
// introduction's draws nothing.
extern void (*scn_sprite_blit_hook)(GxSurface* sheet, GxSurface* target, int16_t x1, int16_t y1, int16_t x2,
                                    int16_t y2, int16_t left, int16_t top);
