/*
 * Fills the parallel arrays of station_view in a fixed order: what lies near orbit entry 24, the
 * debris around a free part, the cargo of the hold, then four tools just past object_count.
 * sta_load_shuttle_objects runs sta_build_scene_objects first and appends the tools to its result.
 * sta_free_objects undoes both and writes losses back into the orbit table, so it relies on the
 * same layout and on space_count, which parts orbit objects from cargo.
 */
#include "orv/engine3d/math3d.h"
#include "orv/play/play.h"
#include "orv/play/view.h"
#include "orv/play/view_station.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"

namespace {

StationView& sv = station_view;
PimState& S = pim_state;

// A mechanical malfunction stops a SAT01's spin unless it works.
int16_t sat01_spin(const OrbitObject& o) { return o.malfunction == 0 && o.state != 3 ? 0 : 3; }

// The object, its source and its spin share one index. Callers keep the returned index where they
// must find the object again, as for station_index and hold_sat_object.
int16_t add(Object3D* o, int16_t source, int16_t spin) {
    const int16_t i = sv.object_count;
    sv.objects[i] = o;
    sv.object_source[i] = source;
    sv.object_spin[i] = spin;
    sv.object_count = int16_t(i + 1);
    return i;
}

Object3D* load(const char* name, int32_t x, int32_t y, int32_t z) {
    return r3d_load_object(name, POSE_FULL, r3d_low16(x), r3d_low16(y), r3d_low16(z));
}

// The kind written here pairs with the model as the orbit kinds do below: 1 with SAT01, 2 with
// SAT03, 3 with SAT02. Numbers in neither group fall through to SAT02, so 24 gives SAT02 and 33
// gives SAT01.
const char* hold_sat_model(int16_t n, int16_t* kind) {
    switch (n) {
    case 2: case 4: case 7: case 10: case 18: case 19: case 23: case 32: *kind = 2; return "SAT03.3D";
    default: break;
    }
    if (n == 20 || (n >= 27 && n <= 31) || n > 32) {
        *kind = 1;
        return "SAT01.3D";
    }
    *kind = 3;
    return "SAT02.3D";
}

constexpr const char* kModuleModels[5] = {"STORMOD.3D", "SAS1A.3D", "SAS2A.3D", "SAS3A.3D", "HABIMOD.3D"};

}  // namespace

void sta_build_scene_objects() {
    sv.object_count = 0;
    sv.target = 2;
    // -1 means no station yet; the hold loop tests it to decide whether a module from the cargo
    // may take the index.
    sv.station_index = -1;
    sv.debris_count = 0;
    sv.hold_sat_count = 0;
    sv.hold_module_count = 0;
    bool free_part = false;
    int32_t free_pos[3] = {};
    for (int16_t i = 0; i <= 24; ++i) {
        // The distance along the orbit from entry 24, at 1000 per position. The orbit closes after
        // 400 positions, so the two lines below take the shorter way round: positions 399 and 1
        // give 398000, which becomes -2000.
        int32_t d = int32_t(uint32_t(int32_t(S.orbit_pos[i]) - S.orbit_pos[24]) * 1000u);
        if (d > 200000) d -= 400000;
        if (d < -200000) d += 400000;
        // Drawn for every object, so that the sequence is the same whatever
        // is built.
        const int32_t x = sys_random(1000) - 500;
        const int32_t y = sys_random(1000) - 500;
        // load keeps only the low 16 bits of a coordinate, so anything farther would wrap round
        // and appear nearby. 32 positions away (32000) is kept, 33 (33000) is not.
        if (S.orbit_of[i] != S.orbit_of[24] || d < -32768 || d > 32767) continue;
        const OrbitObject& o = S.orbit_objects[i];
        switch (o.kind) {
        case -1: {
            if (beep_enabled) snd_beep(5000);
            sv.target = sv.object_count;
            Object3D* f = load("FREE.3D", x, y, d);
            // Being inactive, the free part is marked -1 again by sta_free_objects and so stays on
            // the orbit. The part met last gives the debris its centre.
            f->flags &= uint16_t(~OBJ3D_ACTIVE);
            add(f, i, 1);
            free_part = true;
            free_pos[0] = x;
            free_pos[1] = y;
            free_pos[2] = d;
            break;
        }
        case 1: sv.target = sv.object_count; add(load("SAT01.3D", x, y, d), i, sat01_spin(o)); break;
        case 2: sv.target = sv.object_count; add(load("SAT03.3D", x, y, d), i, 0); break;
        case 3: sv.target = sv.object_count; add(load("SAT02.3D", x, y, d), i, 0); break;
        case 4: {
            sv.target = sv.object_count;
            Object3D* st = sta_build_station_model(x, y, d);
            // An inactive station would have its orbit entry turned into a free position by
            // sta_free_objects.
            st->flags |= OBJ3D_ACTIVE;
            sv.station_index = add(st, i, 0);
            break;
        }
        default: break;
        }
    }
    char name[] = "EXPLO00.3D";
    // Replaces the second digit, so a draw of 1 gives EXPLO03.3D. The number is drawn even without
    // a free part, and one model serves for all pieces.
    name[6] = char('2' + sys_random(4));
    if (free_part) {
        // Orbits outside 0 to 5 have no entry in orbit_debris_flag and get no debris.
        const int16_t pieces = S.orbit_of[24] >= 0 && S.orbit_of[24] < 6 ? orbit_debris_flag[S.orbit_of[24]] : 0;
        for (int16_t k = 0; k < pieces; ++k) {
            // Three separate statements fix the order of the draws; as arguments of one call their
            // order would be unspecified.
            const int32_t dz = sys_random(300) + 100;
            const int32_t dy = sys_random(300) + 100;
            const int32_t dx = sys_random(300) + 100;
            sv.target = sv.object_count;
            add(load(name, free_pos[0] + dx, free_pos[1] + dy, free_pos[2] + dz), STA_DEBRIS_SOURCE, 0);
            ++sv.debris_count;
        }
    }
    // Entries below this index are in space, those added later are cargo. sta_free_objects writes
    // back only the former, since the source of a cargo entry is a hold slot and not an orbit
    // index.
    sv.space_count = sv.object_count;
    for (int16_t s = 0; s < S.hold_count && s < 8; ++s) {
        const int16_t item = S.hold_items[s];
        // The high byte is the kind and the low byte the number: 0x0502 is kind 5, number 2, and
        // loads SAS2A.3D.
        const int16_t kind = int16_t(item >> 8), n = int16_t(item & 0xFF);
        if (kind == 2 && sv.hold_sat_count < 8) {
            int16_t model = 0;
            const char* file = hold_sat_model(n, &model);
            Object3D* o = load(file, 0, 0, 0);
            o->flags &= uint16_t(~OBJ3D_ACTIVE);
            const int16_t c = sv.hold_sat_count++;
            sv.hold_sat_slot[c] = s;
            sv.hold_sat_model[c] = model;
            sv.hold_sat_object[c] = add(o, s, sat01_spin(S.orbit_objects[s]));
        } else if (kind == 5) {
            ++sv.hold_module_count;
            // A module entry past the five types loads nothing and leaves
            // the objects built before it alone.
            if (n > 4) continue;
            const int16_t at = add(load(kModuleModels[n], 0, 0, 0), s, 0);
            // With no station on the orbit, the first module loaded from the hold takes its index.
            if (sv.station_index == -1) sv.station_index = at;
            sv.objects[at]->flags &= uint16_t(~OBJ3D_ACTIVE);
        }
    }
    const int16_t n = sv.object_count;
    // Slots n to n + 3 are filled with tools by sta_load_shuttle_objects. A target that names no
    // scene object is moved to n + 2, NAVET.3D: the starting value 2 becomes 3 with one object and
    // 4 with two, but stays 2 with three or more.
    if (sv.target == n) sv.target = int16_t(n + 2);
    if (sv.target > n + 2) sv.target = 0;
    if (sv.target == n + 1) sv.target = int16_t(n + 2);
    for (int a = 0; a < 3; ++a) {
        sv.shuttle_rate[a] = sv.astronaut_rate[a] = 0;
        sv.shuttle_thrust[a] = sv.astronaut_thrust[a] = 0;
    }
}

// The tools go into slots n to n + 3 while object_count stays n, so loops over the scene pass them
// by. The order of the names is the index that the tool code uses.
void sta_load_shuttle_objects() {
    sta_build_scene_objects();
    const int16_t n = sv.object_count;
    const char* tools[4] = {"BOLT.3D", "VCR.3D", "NAVET.3D", "HARPON.3D"};
    for (int16_t k = 0; k < 4; ++k) {
        Object3D* o = k == 1 ? load(tools[k], sv.shuttle_pos[0], sv.shuttle_pos[1], r3d_add32(sv.shuttle_pos[2], 2000))
                             : load(tools[k], 0, 0, 0);
        o->flags &= uint16_t(~OBJ3D_ACTIVE);
        sv.objects[n + k] = o;
    }
    sv.astronaut_pose = r3d_new_pose(POSE_FULL, 0, 0, 0);
    sv.view_distance = 207;
    // Read only after the loop, because VCR.3D was placed 2000 beyond the previous shuttle_pos.
    const Pose3D* p = sv.objects[n + 2]->pose;
    sv.shuttle_pos[0] = p->x;
    sv.shuttle_pos[1] = p->y;
    sv.shuttle_pos[2] = p->z;
}

// Needs object_count and space_count as the build left them, since the tools and the orbit objects
// are found through them.
void sta_free_objects() {
    mem_free(sv.astronaut_pose);
    sv.astronaut_pose = nullptr;
    const int16_t n = sv.object_count;
    for (int16_t k = 0; k < 4; ++k) {
        r3d_free_object(sv.objects[n + k]);
        sv.objects[n + k] = nullptr;
    }
    // What left space (destroyed, captured, collected) leaves a free
    // position on the orbit.
    for (int16_t i = 0; i < sv.space_count; ++i)
        if (!(sv.objects[i]->flags & OBJ3D_ACTIVE) && sv.object_source[i] >= 0)
            S.orbit_objects[sv.object_source[i]].kind = -1;
    // The objects go last, as the loop above still reads their flags.
    for (int16_t i = 0; i < n; ++i) {
        r3d_free_object(sv.objects[i]);
        sv.objects[i] = nullptr;
    }
}
