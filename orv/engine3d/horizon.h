// The background of the introduction's landing scene: sky above and
// ground below the horizon line the camera sees (the world's y axis
// points down; the ground is y = 0), or one colour when the camera looks
// steeply up or down. The line comes from two ground points ahead of the
// camera; the two halves are clipped by a clipper made for these
// four-point polygons and filled by the engine's polygon fill.
#pragma once
#include "orv/engine3d/math3d.h"
#include "orvlib/gx/line.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// The points a clipped half can have.
inline constexpr int16_t SCN_HORIZON_MAX_POINTS = 32;
// Beyond this forward-axis y the camera looks so far down (or up) that
// the whole view is ground (or sky).
inline constexpr int16_t SCN_HORIZON_STEEP = 15000;

void scn_draw_horizon(const Pose3D* camera, GxSurface* target, int16_t d, uint8_t ground, uint8_t sky,
                      int16_t shift);
// Clips the polygon in place to (left, top)-(right, bottom), limits
// included; the points need room for SCN_HORIZON_MAX_POINTS.
int16_t scn_clip_horizon(int16_t count, GxPoint* points, int16_t left, int16_t top, int16_t right, int16_t bottom);
