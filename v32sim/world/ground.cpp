/*
 * Answers which ground area lies under a point, how high it is and whether ground hides one point
 * from another, using a table that ter_load checks whole and then relocates in place. The queries
 * meet in ter_ground_contact, which tries the area cached in a GroundContact, then searches the
 * candidates through ter_find_area. That function works in shape units through the global
 * ter_shift, which must be set for the carrier beforehand. A contact's height is a world z over an
 * area but a remaining distance elsewhere, and that distance lets later queries skip the search.
 */
#include "v32sim/world/ground.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/world.h"
#include "pc/core/memory.h"

#include <cstring>

uint8_t* ter_table;
int16_t ter_count;
int16_t ter_shift;
GroundContact ter_sight_contact;

namespace {

uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32_at(const uint8_t* p) { return uint32_t(u16_at(p)) | (uint32_t(u16_at(p + 2)) << 16); }

// Offsets count from the payload start, so a table must be loaded. Nothing is checked here:
// check_table has already proved that the records lie inside.
template <class T>
const T* at(uint16_t offset) {
    return reinterpret_cast<const T*>(ter_table + offset);
}

const GroundDescriptor* descriptor_of(uint32_t far) {
    return far ? reinterpret_cast<const GroundDescriptor*>(pc::mem_at(pc::FarPtr::from_dword(far))) : nullptr;
}

uint32_t far_of(const GroundDescriptor* d) { return pc::far_of(d).dword(); }

const GroundArea* area_of(const GroundDescriptor* d, uint8_t index) {
    return at<GroundArea>(uint16_t(d->areas + index * sizeof(GroundArea)));
}

// Meaningful only while the contact's descriptor is non-zero; the callers test that first.
DisplayObject* carrier_of(const GroundContact* c) {
    return reinterpret_cast<DisplayObject*>(r3_near(c->carrier));
}

uint8_t flat_layer_of(const DisplayObject* o) {
    const ShapeHeader* h = ts_shape(o->shape);
    return h ? h->flat_layer : 0;
}

uint8_t kind_of(const DisplayObject* o) {
    const ShapeHeader* h = ts_shape(o->shape);
    return h ? h->kind : 0;
}

// Negating as unsigned avoids signed overflow; the most negative value comes back unchanged.
int32_t abs32(int32_t v) { return v < 0 ? int32_t(0u - uint32_t(v)) : v; }

// The whole table checked: the entries, then every record an entry leads
// to inside the payload and past the entry list, which loading rewrites
// as far pointers. 0 good, 1 bad, 2 an area of too many edges.
int16_t check_table(const uint8_t* b, uint32_t n, int32_t* count) {
    uint32_t entries = 0;
    // The list ends at a zero entry. The length is tested before each read, and the cap of 0x7FFF
    // entries keeps the count within int16_t.
    for (;; ++entries) {
        if (entries >= 0x7FFF || 4 * entries + 4 > n) return 1;
        if (u32_at(b + 4 * entries) == 0) break;
    }
    const uint32_t records = 4 * entries + 4;
    auto inside = [n, records](uint32_t offset, uint32_t bytes) {
        // The order matters: offset <= n must hold before n - offset is formed, or the unsigned
        // subtraction would wrap and accept a bad record.
        return offset >= records && offset <= n && bytes <= n - offset;
    };
    for (uint32_t e = 0; e < entries; ++e) {
        const uint32_t d = u32_at(b + 4 * e);
        if (!inside(d, sizeof(GroundDescriptor))) return 1;
        GroundDescriptor g;
        std::memcpy(&g, b + d, sizeof g);
        // A single-area box reads its area 0 whatever the count says.
        const uint32_t areas = g.single_area && g.area_count == 0 ? 1 : g.area_count;
        if (!inside(g.areas, areas * uint32_t(sizeof(GroundArea)))) return 1;
        for (uint32_t k = 0; k < areas; ++k) {
            GroundArea a;
            std::memcpy(&a, b + g.areas + k * sizeof(GroundArea), sizeof a);
            if (!inside(a.edges, uint32_t(a.edge_count) * sizeof(GroundEdge))) return 1;
            if (!inside(a.plane, sizeof(GroundPlane))) return 1;
            if (a.edge_count > GROUND_EDGES_MAX) return 2;
        }
    }
    *count = int32_t(entries);
    return 0;
}

}  // namespace

int16_t ter_check(const uint8_t* payload, uint32_t length, int16_t* count) {
    int32_t n = 0;
    const int16_t fault = check_table(payload, length, &n);
    if (!fault && count) *count = int16_t(n);
    return fault;
}

void ter_load(const char* file) {
    FileHandle h = chunk_open(file);
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (h) {
        if (chunk_find(h, "GID:", 1) != CHUNK_FAIL) {
            length = chunk_length(h);
            // At least 4 bytes are needed for the closing zero entry, and 65535 is the reach of
            // the 16-bit offsets inside the records.
            if (length >= 4 && length <= 65535) block = static_cast<uint8_t*>(hmalloc(h, "GID:"));
        }
        chunk_close(h);
    }
    if (!block) fatal_error(file);
    int32_t count = 0;
    const int16_t fault = check_table(block, length, &count);
    if (fault) {
        fm_free(block);
        fatal_error(fault == 2 ? "too many edges" : file);
    }
    // Runs once, after the check, because check_table reads these entries as offsets. Only the
    // entry list becomes far pointers; the offsets inside the records stay relative to the
    // payload.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t far = pc::far_of(block + u32_at(block + 4 * i)).dword();
        std::memcpy(block + 4 * i, &far, 4);
    }
    // The old table goes only after the new one has passed. Contacts filled from the old table
    // still hold pointers into it, so zero them before the next query.
    ter_free();
    ter_table = block;
    ter_count = int16_t(count);
}

void ter_free() {
    if (ter_table) fm_free(ter_table);
    ter_table = nullptr;
    ter_count = 0;
}

const GroundDescriptor* ter_descriptor(uint16_t shape) {
    if (!ter_table || shape >= uint16_t(ter_count)) return nullptr;
    return descriptor_of(u32_at(ter_table + 4 * shape));
}

// The area is convex with outward normals, so one edge with the point on its outer side settles
// the answer. A point exactly on an edge is inside: with nx 1, ny 0 and px 100, x = 100 gives 0
// and passes, while x = 101 gives 1 and fails. An area without edges contains nothing.
int16_t ter_point_in_area(const GroundArea* area, int16_t x, int16_t y) {
    if (!ter_table || area->edge_count == 0) return 0;
    if (area->edge_count > GROUND_EDGES_MAX) fatal_error("too many edges");
    const GroundEdge* edge = at<GroundEdge>(area->edges);
    for (int i = 0; i < area->edge_count; ++i) {
        GroundEdge e;
        std::memcpy(&e, edge + i, sizeof e);
        const int32_t p = int32_t(e.nx) * int16_t(x - e.px);
        const int32_t q = int32_t(e.ny) * int16_t(y - e.py);
        // Products of one sign decide alone; a sum is needed only when
        // they differ, and then it cannot overflow.
        int32_t s;
        if (p > 0 && q > 0) s = 1;
        else if (p < 0 && q < 0) s = -1;
        else s = p + q;
        if (s > 0) return 0;
    }
    return 1;
}

// The slope sum times k is a 16.16 value whose high word is added to base_height. With a = 256, b
// = 0, x0 - x = 100 and k = 128, the sum is 25600 and the product 3276800, which adds 50. Unsigned
// wrapping keeps negative sums right: x0 - x = -100 adds -50.
int16_t ter_plane_height(const GroundArea* area, int16_t x, int16_t y) {
    GroundPlane pl;
    std::memcpy(&pl, at<GroundPlane>(area->plane), sizeof pl);
    uint32_t s = 0;
    if (pl.a) s += uint32_t(int32_t(pl.a) * int16_t(pl.x0 - x));
    if (pl.b) s += uint32_t(int32_t(pl.b) * int16_t(pl.y0 - y));
    if (s == 0) return area->base_height;
    const uint32_t product = s * uint32_t(area->k);
    return int16_t(area->base_height + int16_t(uint16_t(product >> 16)));
}

// Takes x and y relative to the carrier, unrotated, and writes the contact only on success, so a
// miss leaves the caller's record as it was.
int16_t ter_find_area(GroundContact* contact, const LVec3* position, const GroundDescriptor* descriptor,
                      const DisplayObject* carrier, int16_t try_cached) {
    const LVec3 p = *position, o = carrier->position;
    const int32_t lx = int32_t(uint32_t(p.x) - uint32_t(o.x)) >> ter_shift;
    const int32_t ly = int32_t(uint32_t(p.y) - uint32_t(o.y)) >> ter_shift;
    // Tested on the 32-bit offsets before narrowing; otherwise an offset of 65546 would wrap to 10
    // and seem to lie inside the box.
    if (abs32(lx) > descriptor->half_x || abs32(ly) > descriptor->half_y) return 0;
    const int16_t x = int16_t(lx), y = int16_t(ly);
    int16_t found = -1;
    if (descriptor->single_area) {
        found = 0;
    } else {
        // The cached index may belong to another descriptor, hence the range test. If it misses,
        // the scan starts again at area 0 and the first area containing the point wins.
        if (try_cached && contact->area < descriptor->area_count &&
            ter_point_in_area(area_of(descriptor, contact->area), x, y))
            found = contact->area;
        for (int16_t i = 0; found < 0 && i < descriptor->area_count; ++i)
            if (ter_point_in_area(area_of(descriptor, uint8_t(i)), x, y)) found = i;
        if (found < 0) return 0;
    }
    contact->descriptor = far_of(descriptor);
    contact->carrier = sys_near_offset(carrier);
    contact->area = uint8_t(found);
    if (flat_layer_of(carrier)) {
        contact->height = 0;
    } else {
        const int32_t h = ter_plane_height(area_of(descriptor, uint8_t(found)), x, y);
        // Shape units back to world units: a plane height of 50 with shift 3 on a carrier at z 100
        // gives 500.
        contact->height = int32_t(uint32_t(h) << ter_shift) + o.z;
    }
    return 1;
}

// Returns 1 with a ground height in the contact, or 0 with a distance there. The caller passes the
// distance moved since the last query as step; too small a step would keep the search asleep over
// ground.
int16_t ter_ground_contact(GroundContact* contact, const LVec3* position, int32_t step,
                           DisplayObject* const* candidates, int16_t count) {
    if (!ter_table) return 0;
    const GroundDescriptor* named = descriptor_of(contact->descriptor);
    if (named) {
        const DisplayObject* c = carrier_of(contact);
        if (flat_layer_of(c) == 0) {
            ter_shift = ts_scale_shift(c->shape);
            if (ter_find_area(contact, position, named, c, 1)) return 1;
        }
    } else {
        // No area was known, so the stored distance shrinks by the movement. From 5000 with steps
        // of 2048 it leaves 2952, then 904, and the third query searches. A stored -1 searches
        // every time.
        contact->height -= abs32(step);
        if (contact->height > 0) return 0;
    }
    // Cleared before the search, so that if nothing is found the record reads as a distance and
    // not as an area.
    contact->descriptor = 0;
    contact->carrier = 0;
    contact->area = 0;
    int32_t best = GROUND_FAR;
    for (int16_t i = 0; i < count; ++i) {
        const DisplayObject* o = candidates[i];
        if (!(o->draw_flags & DOBJ_WORLD_SHAPE)) continue;
        const GroundDescriptor* d = ter_descriptor(o->shape);
        if (!d) continue;
        // Kind 8 is tested whatever its flat layer or area count. Other shapes need areas, no flat
        // layer, and a descriptor other than the one the contact arrived with.
        const bool tested = (d->area_count && flat_layer_of(o) == 0 && d != named) || kind_of(o) == 8;
        if (!tested) continue;
        ter_shift = ts_scale_shift(o->shape);
        if (ter_find_area(contact, position, d, o, 0)) return 1;
        const LVec3 p = *position, q = o->position;
        // Distance outside the box along each axis, in world units; within the box's extent on an
        // axis it counts as 0.
        int32_t ex = abs32(int32_t(uint32_t(p.x) - uint32_t(q.x))) - (int32_t(d->half_x) << ter_shift);
        int32_t ey = abs32(int32_t(uint32_t(p.y) - uint32_t(q.y))) - (int32_t(d->half_y) << ter_shift);
        if (ex < 0) ex = 0;
        if (ey < 0) ey = 0;
        const int32_t mx = ex > ey ? ex : ey, mn = ex > ey ? ey : ex;
        // Approximate length without a root: 1000 and 600 give 1150, 1000 and 400 give 1000.
        const int32_t dist = mx + (mn > (mx >> 1) ? mn >> 2 : 0);
        if (dist < best) best = dist;
    }
    contact->height = best == GROUND_FAR ? -1 : best;
    return 0;
}

int16_t ter_ground_kind(const GroundContact* contact) {
    if (!contact->descriptor) return 0;
    return kind_of(carrier_of(contact));
}

int32_t ground_height_at(DisplayObject75* obj, int32_t step) {
    // The updated copy must be stored back, since it carries the remaining distance. Off any area
    // c.height is that distance and not a height, so the flat ground's 0 is returned instead.
    GroundContact c = obj->ground_contact;
    const LVec3 p = obj->obj.position;
    const int16_t over = ter_ground_contact(&c, &p, step, world_solid_list, world_solid_count);
    obj->ground_contact = c;
    return over ? c.height : 0;
}

// An object below the surface also counts as on it. Each call uses up step from the cached
// distance.
int16_t is_on_ground(DisplayObject75* obj, int32_t step) {
    return ground_height_at(obj, step) >= obj->obj.position.z ? 1 : 0;
}

GroundContact* line_of_sight(const LVec3* from, const LVec3* to, const GroundContact* start) {
    Angles angles{0, 0, 0};
    if (angles_between(&angles, to, from) < GROUND_SIGHT_STEP) return nullptr;
    Vec3 dir;
    vec3_from_angles(&dir, &angles);
    // Unit vectors have 16384 as 1.0, so a shift by 3 gives a step of 2048, equal to
    // GROUND_SIGHT_STEP.
    const LVec3 unit{dir.x >> 3, dir.y >> 3, dir.z >> 3};
    if (start) ter_sight_contact = *start;
    else std::memset(&ter_sight_contact, 0, sizeof ter_sight_contact);
    const LVec3 f = *from, t = *to;
    // Progress is measured on the longer horizontal axis, where the point moves most per step;
    // sign makes passing the target positive in either direction.
    const bool along_y = abs32(t.y - f.y) > abs32(t.x - f.x);
    const int32_t target = along_y ? t.y : t.x;
    const int32_t sign = (along_y ? t.y - f.y : t.x - f.x) < 0 ? -1 : 1;
    LVec3 point = f;
    LVec3 step = unit;
    int32_t length = GROUND_SIGHT_STEP;
    for (int32_t n = 0; n < GROUND_SIGHT_STEPS_MAX; ++n) {
        const int32_t before = along_y ? point.y : point.x;
        lvec3_add(&point, &step);
        const int32_t now = along_y ? point.y : point.x;
        if (now == before) return nullptr;
        if (int64_t(now - target) * sign > 0) return nullptr;
        // length must be that of the step just taken, as the contact's distance is reduced by it;
        // the next length is chosen only afterwards.
        if (ter_ground_contact(&ter_sight_contact, &point, length, world_solid_list, world_solid_count)) {
            length = GROUND_SIGHT_STEP;
            step = unit;
            if (ter_sight_contact.height > point.z) return &ter_sight_contact;
        } else if (ter_sight_contact.height < GROUND_SIGHT_STEP) {
            length = GROUND_SIGHT_STEP;
            step = unit;
        } else {
            // Open ground is jumped over. At distance 50000 the march jumps 32000, the next query
            // leaves 18000 without searching, and the following jump of 18000 brings it to 0,
            // which forces a search.
            length = ter_sight_contact.height < GROUND_SIGHT_JUMP ? ter_sight_contact.height : GROUND_SIGHT_JUMP;
            step = LVec3{int32_t(int64_t(dir.x) * length >> 14), int32_t(int64_t(dir.y) * length >> 14),
                         int32_t(int64_t(dir.z) * length >> 14)};
        }
    }
    return nullptr;
}

namespace {

// The turn from b to a folded into 0..128.
int16_t fold(uint8_t a, uint8_t b) {
    // The byte wraps, so the shorter way round is found: 10 against 250 gives 16, and 200 against
    // 0 gives 56.
    const uint8_t d = uint8_t(a - b);
    return d >= 128 ? int16_t(256 - d) : int16_t(d);
}

// The signed byte difference turns the shorter way, at most 4 units, then moves to the high byte
// of an angle. Tilt 10 from 250 differs by 16, is limited to 4 and gives 1024.
int16_t rate(int16_t tilt, uint8_t current) {
    int16_t d = int8_t(uint8_t(tilt - current));
    if (d < -4) d = -4;
    if (d > 4) d = 4;
    return int16_t(d * 256);
}

}  // namespace

// height is the clearance above the ground. Without a sloped contact both tilts stay 0, so the
// rates turn the object back to level.
int16_t dobj_ground_tilt(DisplayObject75* obj, int32_t height, int32_t step) {
    const Angles att = obj->obj.attitude;
    const uint8_t pitch = uint8_t(uint16_t(att.pitch) >> 8), roll = uint8_t(uint16_t(att.roll) >> 8),
                  heading = uint8_t(uint16_t(att.heading) >> 8);
    obj->obj.position.z = height;
    int16_t pitch_tilt = 0, roll_tilt = 0;
    GroundContact c = obj->ground_contact;
    const LVec3 p = obj->obj.position;
    if (ter_ground_contact(&c, &p, step, world_solid_list, world_solid_count) && flat_layer_of(carrier_of(&c)) == 0) {
        const GroundArea* a = area_of(descriptor_of(c.descriptor), c.area);
        pitch_tilt = int16_t((a->slope * (64 - fold(a->slope_direction, heading))) >> 6);
        roll_tilt = int16_t((a->slope * (64 - fold(a->slope_direction, uint8_t(heading + 64)))) >> 6);
        obj->obj.position.z = height + c.height;
    }
    obj->ground_contact = c;
    Angles rates = obj->attitude_rates;
    rates.pitch = rate(pitch_tilt, pitch);
    rates.roll = rate(roll_tilt, roll);
    obj->attitude_rates = rates;
    return ter_ground_kind(&obj->ground_contact);
}
