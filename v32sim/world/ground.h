// Ground areas, ground contact and line of sight. The terrain is flat
// ground at height 0 on which world objects carry terrain shapes; a shape
// may have a ground descriptor of convex areas, each with a sloped plane.
// This module loads those descriptors (the "GID:" chunk of the terrain
// table file), tells which area and what height lie under a point, with a
// small cache a moving object keeps, leans ground vehicles into the slope
// and marches a line between two points to tell whether the terrain hides
// one from the other.
#pragma once
#include "v32sim/world/fxmath.h"

#include <cstddef>
#include <cstdint>

struct DisplayObject;
struct DisplayObject75;

#pragma pack(push, 1)
// What a moving object knows of the ground under it. A zeroed record makes
// the next query search at once.
struct GroundContact {
    uint32_t descriptor;  // far pointer to the carrier shape's descriptor, 0 not over an area
    uint16_t carrier;     // near pointer to the display object carrying that shape
    uint8_t area;
    int32_t height;       // over an area: the ground's world z; else a lower bound of the
                          // distance to the nearest ground shape, -1 none known
};
// Inside the table; every offset from the start of the payload.
struct GroundDescriptor {
    int16_t half_x, half_y;  // shape units
    uint8_t single_area;     // non-zero: the whole box is area 0
    uint8_t area_count;
    uint16_t areas;          // 16 bytes each, back to back
};
struct GroundArea {
    Vec3 normal;
    uint8_t k;               // height scale
    uint8_t slope;           // tilt given to vehicles, 256 a turn
    uint8_t slope_direction; // 256 a turn, against a heading's high byte
    uint8_t edge_count;      // at most GROUND_EDGES_MAX
    uint16_t edges;
    int16_t base_height;
    uint16_t plane;
};
struct GroundEdge {
    int16_t nx, ny;  // outward normal
    int16_t px, py;  // a point of the edge
};
struct GroundPlane {
    int16_t a, b, x0, y0;
};
#pragma pack(pop)
static_assert(sizeof(GroundContact) == 11 && sizeof(GroundDescriptor) == 8 && sizeof(GroundArea) == 16 &&
              sizeof(GroundEdge) == 8 && sizeof(GroundPlane) == 8);
static_assert(offsetof(GroundContact, carrier) == 4 && offsetof(GroundContact, area) == 6 &&
              offsetof(GroundContact, height) == 7);
static_assert(offsetof(GroundArea, k) == 6 && offsetof(GroundArea, edge_count) == 9 &&
              offsetof(GroundArea, edges) == 10 && offsetof(GroundArea, base_height) == 12 &&
              offsetof(GroundArea, plane) == 14);

inline constexpr int GROUND_EDGES_MAX = 32;
inline constexpr int32_t GROUND_FAR = 0x7FFF0000;  // the search's "no ground shape yet"
inline constexpr int32_t GROUND_SIGHT_STEP = 2048;
inline constexpr int32_t GROUND_SIGHT_JUMP = 32000;
inline constexpr int32_t GROUND_SIGHT_STEPS_MAX = 2000;

// The loaded table (null none): one relocated far pointer a terrain shape,
// in shape index order, then 0; the count of those entries.
extern uint8_t* ter_table;
extern int16_t ter_count;
// The scale shift of the carrier being tested.
extern int16_t ter_shift;
// The record line_of_sight answers with.
extern GroundContact ter_sight_contact;

// The table checked whole and relocated (an old one freed). A missing
// chunk or a table with an offset or count outside it stops the program
// with the file name; an area of more than 32 edges with "too many edges".
void ter_load(const char* file);
// The check ter_load makes of a payload: 0 good (count set), 1 an offset
// or count outside it, 2 an area of too many edges.
int16_t ter_check(const uint8_t* payload, uint32_t length, int16_t* count);
void ter_free();
// The descriptor of a shape, null past the table or without one.
const GroundDescriptor* ter_descriptor(uint16_t shape);

// The ground's queries. Carriers are world objects: they live in the near
// heap, where a contact's near pointer can name them.
int16_t ter_point_in_area(const GroundArea* area, int16_t x, int16_t y);
int16_t ter_plane_height(const GroundArea* area, int16_t x, int16_t y);
int16_t ter_find_area(GroundContact* contact, const LVec3* position, const GroundDescriptor* descriptor,
                      const DisplayObject* carrier, int16_t try_cached);
int16_t ter_ground_contact(GroundContact* contact, const LVec3* position, int32_t step,
                           DisplayObject* const* candidates, int16_t count);
int16_t ter_ground_kind(const GroundContact* contact);
int32_t ground_height_at(DisplayObject75* obj, int32_t step);
int16_t is_on_ground(DisplayObject75* obj, int32_t step);
// Null when the line is clear; else ter_sight_contact, naming the blocking
// area. The march ends clear when a step would not move the point along
// its axis, and after GROUND_SIGHT_STEPS_MAX steps.
GroundContact* line_of_sight(const LVec3* from, const LVec3* to, const GroundContact* start);
int16_t dobj_ground_tilt(DisplayObject75* obj, int32_t height, int32_t step);
