/*
 * Finds where a line from gnd_origin along gnd_direction first meets terrain or flat ground. The
 * caller sets the line and range, gathers candidate planes with gnd_collect, and passes a table of
 * pointers to them to gnd_sort_project, which works out hit points from the nearest on and stops
 * at the first one inside its area. Planes are judged by distance alone while collecting; whether
 * the hit lies within the area is tested only after sorting.
 */
#include "v32sim/world/impact.h"

#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/shapes.h"
#include "pc/core/memory.h"

#include <cstring>

LVec3 gnd_origin;
Vec3 gnd_direction;
int16_t gnd_range;
GroundCandidate gnd_records[GND_CANDIDATES];
GroundCandidate* gnd_table[GND_CANDIDATES];
GroundCandidate gnd_flat;

namespace {

void reject(GroundCandidate* r) {
    r->flags = GND_REJECTED;
    r->t = int32_t((uint32_t(r->t) & 0xFFFF0000u) | uint32_t(GND_REJECTED_T));
}

// Distances are compared by their signed low word, the part that reject() sets to 32767.
int16_t t16(const GroundCandidate* r) { return int16_t(uint16_t(uint32_t(r->t))); }

int32_t abs32(int32_t v) { return v < 0 ? int32_t(0u - uint32_t(v)) : v; }

}  // namespace

// Sorting permutes the table, so this must run again before a new search refills gnd_records from
// the start; otherwise the first entries may point at records left from the last one.
void gnd_reset() {
    for (int i = 0; i < GND_CANDIDATES; ++i) gnd_table[i] = &gnd_records[i];
}

int16_t gnd_collect(DisplayObject* const* carriers, int16_t count, GroundCandidate* records, int16_t capacity) {
    int16_t n = 0;
    for (int16_t i = 0; i < count && n < capacity; ++i)
        n = int16_t(n + gnd_collect_shape(records + n, carriers[i], int16_t(capacity - n)));
    return n;
}

int16_t gnd_collect_shape(GroundCandidate* record, const DisplayObject* carrier, int16_t room) {
    const ShapeHeader* h = ts_shape(carrier->shape);
    if (!h || h->flat_layer) return 0;
    const GroundDescriptor* d = ter_descriptor(carrier->shape);
    if (!d) return 0;
    const int16_t sh = ts_scale_shift(carrier->shape);
    const LVec3 at = carrier->position;
    int16_t n = 0;
    for (int k = 0; k < d->area_count && n < room; ++k) {
        const auto* area = reinterpret_cast<const GroundArea*>(ter_table + d->areas + k * sizeof(GroundArea));
        GroundPlane pl;
        std::memcpy(&pl, ter_table + area->plane, sizeof pl);
        // A candidate that fails leaves n as it is, so the next area overwrites its record.
        GroundCandidate* r = record + n;
        r->flags = 0;
        r->normal = area->normal;
        // Shape units are scaled up to world units. Only x and y take the carrier's position; the
        // height is the area's own.
        r->point = LVec3{int32_t(uint32_t(int32_t(pl.x0)) << sh) + at.x, int32_t(uint32_t(int32_t(pl.y0)) << sh) + at.y,
                         int32_t(uint32_t(int32_t(area->base_height)) << sh)};
        if (gnd_visible(r) && t16(r) <= gnd_range) {
            r->carrier = sys_near_offset(carrier);
            r->shift = uint8_t(sh);
            r->area = pc::far_of(area).dword();
            ++n;
        }
    }
    return n;
}

int16_t gnd_visible(GroundCandidate* r) {
    const Vec3 normal = r->normal, direction = gnd_direction;
    int32_t a = r3_dot3(&normal, &direction);
    // A positive product means the line runs away from the plane's front; a positive b below means
    // the origin is already behind it. What remains gives a distance that is not negative.
    if (a > 0) {
        reject(r);
        return 0;
    }
    a >>= 14;
    const LVec3 p = r->point, o = gnd_origin;
    const int32_t d[3] = {int32_t(uint32_t(p.x) - uint32_t(o.x)), int32_t(uint32_t(p.y) - uint32_t(o.y)),
                          int32_t(uint32_t(p.z) - uint32_t(o.z))};
    // The offset must fit the 16-bit vector that r3_dot3 takes, so farther planes are rejected
    // instead of wrapping round.
    for (int32_t c : d)
        if (c < -32768 || c > 32767) {
            reject(r);
            return 0;
        }
    const Vec3 d16{int16_t(d[0]), int16_t(d[1]), int16_t(d[2])};
    const int32_t b = r3_dot3(&normal, &d16);
    if (b > 0) {
        reject(r);
        return 0;
    }
    // This comes before the parallel test, so a line that runs within the plane still counts as a
    // hit at distance 0.
    if (b == 0) {
        r->flags = GND_ON_PLANE;
        r->hit = gnd_origin;
        r->t = 0;
        return 1;
    }
    if (a == 0) {
        reject(r);
        return 0;
    }
    // For a level plane 500 below the origin and a line straight down, b is -500 * 16384 and a is
    // -16384, so t is 500.
    r->t = fx_div32_sat(b, int16_t(a));
    return 1;
}

GroundCandidate* gnd_attach(GroundCandidate* r) {
    if (r->flags & GND_ON_PLANE) return r;
    Vec3 v = gnd_direction;
    vec3_scale(&v, t16(r));
    LVec3 hit = gnd_origin;
    lvec3_add_vec3(&hit, &v);
    r->hit = hit;
    return r;
}

GroundCandidate* gnd_sort_project(GroundCandidate** table, int16_t count) {
    const LVec3 o = gnd_origin;
    int32_t t0 = gnd_range;
    uint8_t flat = GND_NOTHING;
    if (o.z > 0 && o.z < 32768 && gnd_direction.z < 0) {
        // Shifting the height by 16 and the quotient back by 2 leaves the factor 16384 of the unit
        // vector. Height 1000 and direction z -8192 give 65536000 / 8192 = 8000, then 2000.
        // Heights from 32768 up would overflow the shift.
        t0 = int32_t(fx_div32_sat(int32_t(uint32_t(o.z) << 16), int16_t(-gnd_direction.z))) >> 2;
        if (t0 > gnd_range) t0 = gnd_range;
        else flat = GND_HIT;
    }
    gnd_flat.t = t0;
    gnd_flat.flags = flat;
    if (count > 1) {
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int16_t i = 0; i + 1 < count; ++i)
                if (t16(table[i]) > t16(table[i + 1])) {
                    GroundCandidate* c = table[i];
                    table[i] = table[i + 1];
                    table[i + 1] = c;
                    swapped = true;
                }
        }
    }
    for (int16_t i = 0; i < count; ++i) {
        GroundCandidate* c = gnd_attach(table[i]);
        const auto* carrier = reinterpret_cast<const DisplayObject*>(r3_near(c->carrier));
        const GroundDescriptor* d = ter_descriptor(carrier->shape);
        if (!d) continue;
        const LVec3 hit = c->hit, at = carrier->position;
        // Back to the shape's own units, undoing the shift made in gnd_collect_shape.
        const int32_t lx = fx_shr32(int32_t(uint32_t(hit.x) - uint32_t(at.x)), c->shift);
        const int32_t ly = fx_shr32(int32_t(uint32_t(hit.y) - uint32_t(at.y)), c->shift);
        const auto* area = reinterpret_cast<const GroundArea*>(pc::mem_at(pc::FarPtr::from_dword(c->area)));
        if (abs32(lx) < d->half_x && abs32(ly) < d->half_y && ter_point_in_area(area, int16_t(lx), int16_t(ly))) {
            const Vec3 n = c->normal;
            // A hit below z = 0 on a plane facing down ends the search: farther candidates are not
            // tried and the flat-ground record answers.
            if (hit.z < 0 && n.z < 0) break;
            c->flags = GND_HIT;
            return c;
        }
    }
    // The answer is never null, but this record is shared and the next search overwrites it.
    return gnd_attach(&gnd_flat);
}
