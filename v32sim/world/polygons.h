// The polygon pipeline: the polygon lists of shapes, each polygon tested
// for facing, coloured with flat shading against a fixed light, its
// corners transformed once a part into camera space in the object's
// precision mode, clipped against the near plane and, for objects that
// cross the window's edges, against the clip window, then handed to
// gr_fill_polygon. Nothing sorts by depth: objects and parts come in order.
#pragma once
#include "v32sim/world/camera.h"

#include <cstdint>

inline constexpr int R3_CACHE = 255;        // vertices a vertex table holds at most
inline constexpr int R3_POLY_POINTS = 20;   // a polygon after clipping, at most

// Shade offsets by the number of levels (row 0: 1 level) and light index.
extern const int8_t r3_shade_offsets[8][32];

// The vertex cache of the part being drawn: 0 not transformed, 1
// transformed, 2 projected too, 3 behind the near plane.
struct R3Vertex {
    uint8_t state;
    LVec3 camera;
    int32_t px, pz;
};
extern R3Vertex r3_vertex_cache[R3_CACHE];
// Empties the cache (at every object, and for another vertex table).
void r3_cache_clear();

// What the shape renderer gives the pipeline: the shape-set block the
// offsets are in, the part's vertex table and count, and whether the
// object reaches past the window's edges.
extern const uint8_t* r3_block;
extern const uint8_t* r3_part_vertices;
extern uint8_t r3_part_vertex_count;
extern uint8_t r3_window_clipping;
// The light index of the last shaded polygon (0..31).
extern int16_t r3_shade_index;

// Where the filled points go: gr_fill_polygon, unless a test listens.
extern void (*r3_fill_polygon_hook)(int16_t n, const int16_t* xs, const int16_t* ys);

// Computes the light direction L (at ts_init).
void r3_set_light();
// Polygon-list primitive data (u16 count, u16 offset of the records):
// mode 0, modes 1 and 2, mode 3.
void r3_polygon_a(const uint8_t* data);
void r3_polygon_b(const uint8_t* data);
void r3_polygon_c(const uint8_t* data);

// The steps.
struct R3Corner {
    uint8_t behind;
    int32_t x, y, z;    // camera space
    int32_t px, pz;     // projected offsets, when in front
};
struct R3Point {
    int32_t x, y;
};
// n . q of the polygon record: it faces away when this is 0 or more.
int32_t r3_face_test(const uint8_t* polygon);
// Sets the drawing state's fill enable and colours for the polygon, its
// back side shaded with the reversed normal.
void r3_poly_colours(const uint8_t* polygon, bool back);
// The corners of a polygon with some behind the near plane as projected
// points, crossings at depth n; -1 when they would pass 20 points.
int16_t r3_near_clip(const R3Corner* corners, int16_t count, R3Point* out);
int16_t r3_near_clip32(const R3Corner* corners, int16_t count, R3Point* out);
R3Point r3_near_point(const R3Corner* behind, const R3Corner* front);
R3Point r3_near_point32(const R3Corner* behind, const R3Corner* front);
void r3_poly_to_screen(R3Point* points, int16_t count);
// Cut to the drawing state's clip window, sides first; the new count, -1
// when it would pass 20 points.
int16_t r3_window_clip(R3Point* points, int16_t count);
int16_t r3_window_clip32(R3Point* points, int16_t count);
void r3_poly_fill(const R3Point* points, int16_t count);
