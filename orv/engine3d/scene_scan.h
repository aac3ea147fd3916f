// The scan converter of the introduction's scenes: a polygon's two vertex
// chains, from its top point to its bottom point and back, written edge
// by edge into the engine's two edge tables (one x a row and chain, no
// empty rows), then filled by the engine's span fillers, which under the
// introduction's variant put each row's pair in order. It plugs in as
// r3d_edge_builder. Also the vertex blend of the actors' morphs.
#pragma once
#include "orv/engine3d/objects.h"
#include "orvlib/gx/line.h"

#include <cstdint>

void scn_scan_polygon(int16_t n, GxPoint* points);
// table: 0 the left edge table, 1 the right one.
void scn_rasterise_edge(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t table);
void scn_fill_spans(uint8_t colour);
void scn_fill_spans_interlaced(uint8_t colour);
void scn_set_scan_bounds(int16_t top, int16_t bottom);
// D's model = A's vertices at t = 0, B's at 31, between them in 32nds.
void scn_blend_vertices(Object3D* dst, const Object3D* a, const Object3D* b, int16_t t);
