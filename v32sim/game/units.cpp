/*
 * Tells what shape a mission's unit has and where it is, and carries out its destruction. A fixed
 * unit is tied to a world object by a near pointer, any other to a slot of the display object
 * pool, so position and destruction first ask which of the two there is. Either lookup can answer
 * null: the position then comes from the unit's own record, and destruction only sets the flag.
 * Type bytes are looked up in a constant table whose extra last row catches numbers beyond it.
 */
#include "v32sim/game/units.h"

#include "v32sim/game/pyro.h"
#include "v32sim/world/camera.h"

MissionObject* mission_objects;
int16_t mission_object_count;
uint16_t unit_shape_base;
HulkTable* unit_hulks;

// A unit's type byte is the row number, and the shape number is computed from it too, so rows
// cannot be moved or inserted without changing what existing records mean. The kind column
// includes the side: 0x15 is UNIT_ENEMY with kind 5. The closing row has an empty name, not a null
// one, so a name can be read from any row.
const ObjectType object_types[OBJECT_TYPE_ROWS + 1] = {
    {"T-72", 0x10, 0, 1, 0},  // 0
    {"T-80", 0x10, 0, 1, 0},  // 1
    {"BMP-2", 0x12, 1, 2, 1},  // 2
    {"ACRV-2", 0x18, 1, 0, 1},  // 3
    {"Zil-157", 0x18, 1, 0, 2},  // 4
    {"BRDM-3", 0x13, 1, 3, 1},  // 5
    {"SA-6 Gainful", 0x16, 1, 4, 4},  // 6
    {"SA-11 Gadfly", 0x16, 1, 5, 4},  // 7
    {"SA-9 Gaskin", 0x15, 1, 6, 4},  // 8
    {"SA-13 Gopher", 0x15, 1, 7, 4},  // 9
    {"Mi-24 Hind", 0x11, 2, 8, 5},  // 10
    {"Scud Launcher", 0x1A, 1, 0, 2},  // 11
    {"T-55", 0x10, 0, 1, 0},  // 12
    {"T-62", 0x10, 0, 1, 0},  // 13
    {"G-5 Howitzer", 0x10, 0, 1, 1},  // 14
    {"ZSU-23", 0x19, 1, 4, 4},  // 15
    {"Supply Truck", 0x18, 1, 0, 2},  // 16
    {"Dug-In Tank", 0x10, 0, 1, 0},  // 17
    {"EA_H", 0x18, 1, 0, 2},  // 18
    {"EA_I", 0x18, 1, 0, 2},  // 19
    {"EA_J", 0x18, 1, 0, 2},  // 20
    {"EA_K", 0x18, 1, 0, 2},  // 21
    {"EA_L", 0x18, 1, 0, 2},  // 22
    {"EA_M", 0x18, 1, 0, 2},  // 23
    {"EA_N", 0x18, 1, 0, 2},  // 24
    {"EA_O", 0x18, 1, 0, 2},  // 25
    {"MiG-27", 0x14, 2, 8, 5},  // 26
    {"M1 Abrams", 0x00, 0, 1, 0},  // 27
    {"Truck", 0x08, 1, 0, 0},  // 28
    {"M2 Bradley", 0x03, 1, 3, 0},  // 29
    {"M48 Chaparral", 0x02, 1, 5, 0},  // 30
    {"V32", 0x04, 2, 11, 0},  // 31
    {"M60", 0x00, 0, 1, 0},  // 32
    {"A-6", 0x04, 2, 11, 0},  // 33
    {"A-6 Wreck", 0x0C, 2, 0, 0},  // 34
    {"FA_D", 0x08, 1, 0, 0},  // 35
    {"FA_E", 0x08, 1, 0, 0},  // 36
    {"FA_F", 0x08, 1, 0, 0},  // 37
    {"FA_G", 0x08, 1, 0, 0},  // 38
    {"FA_H", 0x08, 1, 0, 0},  // 39
    {"FA_I", 0x08, 1, 0, 0},  // 40
    {"FA_J", 0x08, 1, 0, 0},  // 41
    {"FA_K", 0x08, 1, 0, 0},  // 42
    {"FA_L", 0x08, 1, 0, 0},  // 43
    {"FA_M", 0x08, 1, 0, 0},  // 44
    {"FA_N", 0x08, 1, 0, 0},  // 45
    {"FA_O", 0x08, 1, 0, 0},  // 46
    {"UH-60 Blackhawk", 0x01, 2, 0, 0},  // 47
    {"Supply Dump", 0x17, 5, 0, 7},  // 48
    {"Building", 0x17, 5, 0, 7},  // 49
    {"Hangar", 0x17, 5, 0, 7},  // 50
    {"Enemy Base", 0x17, 5, 0, 7},  // 51
    {"Heliport", 0x17, 5, 0, 6},  // 52
    {"Fuel Depot", 0x17, 5, 0, 7},  // 53
    {"Atrium Building", 0x17, 5, 0, 7},  // 54
    {"Command Post", 0x17, 5, 0, 7},  // 55
    {"Radar Base", 0x17, 5, 0, 7},  // 56
    {"Bridge", 0x17, 4, 0, 3},  // 57
    {"Airstrip", 0x17, 3, 0, 6},  // 58
    {"Control Tower", 0x17, 5, 0, 7},  // 59
    {"Bunker", 0x17, 5, 0, 7},  // 60
    {"Comm Tower", 0x17, 5, 0, 7},  // 61
    {"Kuwait Towers", 0x07, 5, 0, 7},  // 62
    {"Oil Drum", 0x07, 5, 0, 7},  // 63
    {"ET_E", 0x17, 5, 0, 7},  // 64
    {"ET_F", 0x17, 5, 0, 7},  // 65
    {"ET_G", 0x17, 5, 0, 7},  // 66
    {"ET_H", 0x17, 5, 0, 7},  // 67
    {"ET_I", 0x17, 5, 0, 7},  // 68
    {"ET_J", 0x17, 5, 0, 7},  // 69
    {"ET_K", 0x17, 5, 0, 7},  // 70
    {"ET_L", 0x17, 5, 0, 7},  // 71
    {"ET_M", 0x17, 5, 0, 7},  // 72
    {"ET_N", 0x17, 5, 0, 7},  // 73
    {"ET_O", 0x17, 5, 0, 7},  // 74
    {"Water Tower", 0x17, 5, 0, 7},  // 75
    {"US Base", 0x07, 5, 0, 0},  // 76
    {"Building", 0x07, 5, 0, 0},  // 77
    {"Runway", 0x07, 3, 0, 0},  // 78
    {"Control Tower", 0x07, 5, 0, 0},  // 79
    {"Hangar", 0x07, 5, 0, 0},  // 80
    {"Fuel Tank", 0x07, 5, 0, 0},  // 81
    {"Farm", 0x07, 5, 0, 0},  // 82
    {"US Supply Base", 0x07, 5, 0, 0},  // 83
    {"Water Tower", 0x07, 5, 0, 0},  // 84
    {"Hospital", 0x07, 5, 0, 0},  // 85
    {"FT_B", 0x07, 5, 0, 0},  // 86
    {"FT_C", 0x07, 5, 0, 0},  // 87
    {"FT_D", 0x07, 5, 0, 0},  // 88
    {"FT_E", 0x07, 5, 0, 0},  // 89
    {"FT_F", 0x07, 5, 0, 0},  // 90
    {"FT_G", 0x07, 5, 0, 0},  // 91
    {"FT_H", 0x07, 5, 0, 0},  // 92
    {"FT_I", 0x07, 5, 0, 0},  // 93
    {"FT_J", 0x07, 5, 0, 0},  // 94
    {"FT_K", 0x07, 5, 0, 0},  // 95
    {"FT_L", 0x07, 5, 0, 0},  // 96
    {"FT_M", 0x07, 5, 0, 0},  // 97
    {"FT_N", 0x07, 5, 0, 0},  // 98
    {"FT_O", 0x07, 5, 0, 0},  // 99
    {"US Bridge", 0x07, 5, 0, 0},  // 100
    {"", 0, 0, 0, 0},
};

const ObjectType* unit_type_row(uint8_t type) {
    return &object_types[type < OBJECT_TYPE_ROWS ? type : OBJECT_TYPE_ROWS];
}

uint8_t type_threat_class(const MissionObject* unit) { return unit_type_row(unit->type)->weapon_class; }
uint8_t type_category(const MissionObject* unit) { return unit_type_row(unit->type)->category; }

// The destroyed test comes first, since a wreck has the same shape whatever its type or side.
// Friendly types count from 27, so type 31 gives the base + 4, and enemy type 2 gives the base +
// 27.
uint16_t unit_shape_number(const MissionObject* unit) {
    if (unit->status & UNIT_DESTROYED) return uint16_t(unit_shape_base + 55);
    if (unit_is_enemy(unit)) return uint16_t(unit_shape_base + unit->type + 25);
    return uint16_t(unit_shape_base + unit->type - 27);
}

DisplayObject* unit_linked_object(const MissionObject* unit) {
    // The target field holds a mission object for the other kinds, so the kind must be tested
    // before the cast.
    if (unit_kind(unit) != UNIT_FIXED) return nullptr;
    return reinterpret_cast<DisplayObject*>(r3_near(unit->target));
}

DisplayObject75* unit_display_object(const MissionObject* unit) {
    // A fixed unit uses this byte as a shown flag, and its 1 would otherwise be taken for slot 1.
    // The bound also turns away UNIT_NO_OBJECT as long as the pool has no more than 255 slots.
    if (unit_kind(unit) == UNIT_FIXED || unit->display_object >= DOBJ_PROJECTILES) return nullptr;
    return &dobj_projectiles[unit->display_object];
}

// The answer points into the live object or record, so it follows later changes and should not be
// kept across a unit_destroy, after which the position may come from elsewhere.
const LVec3* unit_position(const MissionObject* unit) {
    if (const DisplayObject* linked = unit_linked_object(unit)) return &linked->position;
    if (const DisplayObject75* o = unit_display_object(unit)) return &o->obj.position;
    return &unit->position;
}

// Returns a copy. With a count of 1, index 5 gives the origin, because there is no unit 1 to fall
// back on.
LVec3 unit_position_at(int16_t index) {
    if (index >= 0 && index < mission_object_count) return *unit_position(&mission_objects[index]);
    if (mission_object_count > 1) return *unit_position(&mission_objects[1]);
    return LVec3{};
}

namespace {

// The shape a destroyed world object takes: its hulk where the campaign
// lists one, else the next shape of its set.
uint16_t destroyed_world_shape(uint16_t shape) {
    // The first matching pair wins, and a shape that is in none of them falls through to the next
    // number, as it does without a table.
    if (unit_hulks)
        for (const auto& pair : unit_hulks->pairs)
            if (pair[0] == shape) return pair[1];
    return uint16_t(shape + 1);
}

}  // namespace

// The answer 0 stands both for a unit already destroyed and for an enemy, so it does not tell
// whether anything happened. A unit of the player's side answers 1 once while its flag stays set.
int16_t unit_destroy(MissionObject* unit) {
    if (unit->status & UNIT_DESTROYED) return 0;
    // Set before the shapes are chosen: unit_shape_number reads this flag below and would
    // otherwise give the intact shape.
    unit->status |= UNIT_DESTROYED;
    if (unit_kind(unit) == UNIT_FIXED) {
        if (DisplayObject* linked = unit_linked_object(unit)) {
            dobj_set_shape(linked, destroyed_world_shape(linked->shape));
            pyro_start(&linked->position, 0, 0);
        }
    } else if (DisplayObject75* o = unit_display_object(unit)) {
        // The explosion takes its place from the display object, so it is started before an air
        // unit's object is removed.
        pyro_start(&o->obj.position, 0, 0);
        const uint8_t kind = unit_kind(unit);
        if (kind == UNIT_HELICOPTER || kind == UNIT_AIRCRAFT) {
            dobj_remove(&o->obj);
            // Without this the unit would still name the slot it gave up, and its position would
            // be read from whatever is there next. Ground units keep their slot and show the wreck
            // in it.
            unit->display_object = UNIT_NO_OBJECT;
        } else {
            dobj_set_shape(&o->obj, unit_shape_number(unit));
        }
    }
    return unit_is_enemy(unit) ? 0 : 1;
}
