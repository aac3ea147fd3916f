// Ground impact point: where a straight line from a moving
// position first meets the ground, for the cannon's aim and the ground
// ahead of the aircraft. Every area of the carriers' terrain shapes is a
// candidate plane; those facing the line and hit within the range are
// ordered by distance along it, and the first whose hit lies inside its
// area wins; failing that, the flat ground at z = 0 or the end of the range.
#pragma once
#include "v32sim/world/dobj.h"
#include "v32sim/world/fxmath.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t GND_HIT = 0x01;       // also: flat ground within range
inline constexpr uint8_t GND_NOTHING = 0x02;   // the flat-ground record: nothing within range
inline constexpr uint8_t GND_ON_PLANE = 0x40;  // the origin lies on the plane
inline constexpr uint8_t GND_REJECTED = 0x80;
inline constexpr int GND_CANDIDATES = 35;
inline constexpr int16_t GND_REJECTED_T = 32767;

#pragma pack(push, 1)
struct GroundCandidate {
    uint32_t area;     // far pointer to the area record; 0 in the flat-ground record
    uint16_t carrier;  // near pointer to the carrier
    Vec3 normal;
    LVec3 point;       // a point of the plane, world coordinates
    int32_t t;         // distance along the line; low word 32767 rejected
    LVec3 hit;
    uint8_t flags;
    uint8_t shift;     // the carrier shape's scale shift
};
#pragma pack(pop)
static_assert(sizeof(GroundCandidate) == 42);
static_assert(offsetof(GroundCandidate, normal) == 6 && offsetof(GroundCandidate, point) == 12 &&
              offsetof(GroundCandidate, t) == 24 && offsetof(GroundCandidate, hit) == 28 &&
              offsetof(GroundCandidate, flags) == 40 && offsetof(GroundCandidate, shift) == 41);

// The line, set by the caller before each search.
extern LVec3 gnd_origin;
extern Vec3 gnd_direction;  // unit vector, 16384 = 1.0
extern int16_t gnd_range;
extern GroundCandidate gnd_records[GND_CANDIDATES];
extern GroundCandidate* gnd_table[GND_CANDIDATES];
extern GroundCandidate gnd_flat;

void gnd_reset();
// Stops when capacity candidates are taken.
int16_t gnd_collect(DisplayObject* const* carriers, int16_t count, GroundCandidate* records, int16_t capacity);
// At most room candidates of the carrier from record on; how many were taken.
int16_t gnd_collect_shape(GroundCandidate* record, const DisplayObject* carrier, int16_t room);
int16_t gnd_visible(GroundCandidate* record);
GroundCandidate* gnd_attach(GroundCandidate* record);
GroundCandidate* gnd_sort_project(GroundCandidate** table, int16_t count);
