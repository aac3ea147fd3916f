// The units of a mission: every tank, site, aircraft and building that can
// move, fight or be destroyed, as the mission file holds them (52-byte
// records changed in place during the flight), the constant table of unit
// types their type byte names, and the routines that give a unit its
// shape, its position and its end.
#pragma once
#include "v32sim/world/dobj.h"
#include "v32sim/world/fxmath.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MissionObject {
    uint8_t kind;            // UNIT_ENEMY set: the enemy side; the rest the kind code
    uint8_t type;            // row of object_types
    uint16_t route_plan;
    uint8_t status;          // UNIT_DESTROYED ...
    uint8_t display_object;  // slot of dobj_projectiles, UNIT_NO_OBJECT none; kind 7: 1 while shown
    uint8_t movement;
    uint8_t route;
    uint8_t mission_flags;   // UNIT_HOLD, UNIT_NOT_TARGET, site type in bits 2-3
    uint8_t aa_hits;
    int16_t cruise_speed;
    int16_t speed;
    int16_t target_list_pos; // -1 none
    uint16_t target;         // near pointer: a MissionObject, for kind 7 the linked world object; 0 none
    int16_t waypoint;        // -1 none
    int16_t offset_point;    // -1 none
    int16_t shots;
    int16_t timer;
    uint8_t leg_speed;       // while attacking: the attack phase
    uint8_t attack_sub_phase;
    LVec3 position;
    Angles attitude;
    Vec3 velocity;
};
#pragma pack(pop)
// One row of the unit types (a constant table, never read from a file).
struct ObjectType {
    const char* name;        // shown by the target display and the map
    uint8_t kind;            // the kind byte units of this type carry
    uint8_t category;        // 0 tank, 1 vehicle, 2 aircraft, 3 runway, 4 bridge, 5 building
    uint8_t weapon_class;    // 0 none, 1..11
    uint8_t target_class;    // 0..7, the score's tally class
};
static_assert(sizeof(MissionObject) == 52);
static_assert(offsetof(MissionObject, status) == 4 && offsetof(MissionObject, display_object) == 5 &&
              offsetof(MissionObject, movement) == 6 && offsetof(MissionObject, route) == 7 &&
              offsetof(MissionObject, mission_flags) == 8 && offsetof(MissionObject, aa_hits) == 9 &&
              offsetof(MissionObject, cruise_speed) == 10 && offsetof(MissionObject, speed) == 12 &&
              offsetof(MissionObject, target_list_pos) == 14 && offsetof(MissionObject, target) == 16 &&
              offsetof(MissionObject, waypoint) == 18 && offsetof(MissionObject, offset_point) == 20 &&
              offsetof(MissionObject, shots) == 22 && offsetof(MissionObject, timer) == 24 &&
              offsetof(MissionObject, leg_speed) == 26 && offsetof(MissionObject, attack_sub_phase) == 27 &&
              offsetof(MissionObject, position) == 28 && offsetof(MissionObject, attitude) == 40 &&
              offsetof(MissionObject, velocity) == 46);

// The kind byte.
inline constexpr uint8_t UNIT_ENEMY = 0x10;
inline constexpr uint8_t UNIT_TANK = 0, UNIT_HELICOPTER = 1, UNIT_AIR_DEFENCE = 2, UNIT_MISSILE_VEHICLE = 3,
                         UNIT_AIRCRAFT = 4, UNIT_MOBILE_SAM = 5, UNIT_SAM_SITE = 6, UNIT_FIXED = 7,
                         UNIT_SOFT = 8, UNIT_AA_GUN = 9, UNIT_SCUD = 10, UNIT_WRECK = 12;
inline uint8_t unit_kind(const MissionObject* u) { return uint8_t(u->kind & ~UNIT_ENEMY); }
inline bool unit_is_enemy(const MissionObject* u) { return (u->kind & UNIT_ENEMY) != 0; }
// Status flags.
inline constexpr uint8_t UNIT_DESTROYED = 0x01, UNIT_MISSILE_UNIT = 0x02, UNIT_DOOMED = 0x04,
                         UNIT_WEAPONS_FREE = 0x08, UNIT_BACKWARDS = 0x10, UNIT_PASSIVE = 0x20,
                         UNIT_ACTIVE = 0x40;
// Mission flags.
inline constexpr uint8_t UNIT_HOLD = 0x01, UNIT_NOT_TARGET = 0x02, UNIT_SITE_MISSILE = 0x04,
                         UNIT_SITE_GUN = 0x08;
inline constexpr uint8_t UNIT_NO_OBJECT = 255;

// 101 rows, then the zero row that every type above 100 reads.
inline constexpr int OBJECT_TYPE_ROWS = 101;
extern const ObjectType object_types[OBJECT_TYPE_ROWS + 1];
const ObjectType* unit_type_row(uint8_t type);
// The weapon class and the category of the unit's row.
uint8_t type_threat_class(const MissionObject* unit);
uint8_t type_category(const MissionObject* unit);

// The mission's units (near block, from the mission file); unit 1 is the
// player's aircraft.
extern MissionObject* mission_objects;
extern int16_t mission_object_count;
// The first global shape of the unit shape set.
extern uint16_t unit_shape_base;
// The wreck table of the campaign that has one: the terrain, then 15
// pairs (a world shape, the shape it turns into). Null: shape + 1.
#pragma pack(push, 1)
struct HulkTable {
    int16_t terrain;
    uint16_t pairs[15][2];
};
#pragma pack(pop)
static_assert(sizeof(HulkTable) == 62);
extern HulkTable* unit_hulks;

// Friendly S + type - 27, enemy S + type + 25, destroyed S + 55.
uint16_t unit_shape_number(const MissionObject* unit);
// The display object's position while it has one (kind 7: the linked
// world object's), else the unit's own.
const LVec3* unit_position(const MissionObject* unit);
// unit_position of the unit with that index, for the views' tracking
// camera; an index that names no unit gives the player's record (unit 1),
// or the origin before a mission is loaded.
LVec3 unit_position_at(int16_t index);
// 0 when already destroyed; else destroyed with its explosion and wreck,
// answering 1 for a unit of the player's side.
int16_t unit_destroy(MissionObject* unit);
// The linked world object of a kind-7 unit, or null.
DisplayObject* unit_linked_object(const MissionObject* unit);
// The display object of any other unit, or null.
DisplayObject75* unit_display_object(const MissionObject* unit);

// ---- The frame update ----

// The frame counter (advanced once a frame by the flight's frame): with a
// unit's place from the end it chooses which of the two checks runs.
extern uint16_t unit_frame_count;
// The unit being updated, for the route and attack routines.
extern MissionObject* unit_current;
// The pitch an air unit's display object is to take this frame (the attack
// runs set it; 0 for each unit).
extern int16_t unit_wanted_pitch;
// The lock countdown and the reload timer of each pool object (missile
// units and sites), 256 a frame.
extern int16_t unit_lock_countdown[DOBJ_PROJECTILES];
extern int16_t unit_reload_timer[DOBJ_PROJECTILES];
// The target display's draw callback given to every shown unit (0 until
// the target display binds it).
extern uint32_t unit_draw_callback;
// The incoming-missile bit of a display object's state flags.
inline constexpr uint8_t UNIT_MISSILE_INCOMING = 0x20;
// The internal error of an unknown movement state.
inline constexpr uint16_t ACTOR_BAD_STATE = 412;

// What later modules answer for the update, null until they land (a null
// hook does nothing, and a unit no shell or gun reaches survives): the
// delayed hits, the behaviours of missile units, missile sites, gun sites
// and the target choice, the attack runs, the cannon-shell test (1 when
// the unit was destroyed; low: the shells near the ground), the player
// weapon's blast of the last frame (1 when it destroyed the unit) and the
// radar warning symbols.
extern void (*npc_hits_advance_hook)();
extern void (*atk_missile_unit_hook)();
extern void (*atk_launch_missile_hook)();
extern void (*aa_gun_hook)();
extern int16_t (*atk_patrol_hook)(int16_t immediate);
extern void (*atk_fly_to_target_hook)();
extern void (*atk_fly_to_target_alt_hook)();
extern int16_t (*gun_shell_test_hook)(MissionObject* unit, int16_t low);
extern int16_t (*pw_blast_test_hook)(MissionObject* unit);
extern void (*rwr_symbol_hook)(int16_t type, const DisplayObject* obj);

// The visibility range of a unit's kind (horizontal, from the aircraft).
int32_t unit_visibility_range(const MissionObject* unit);
// The unit of a mission-file index, null when out of range.
MissionObject* unit_at(uint16_t index);
// The checks and the display-object update of the current unit.
void unit_visibility_check();
void unit_update_object();
// Once a frame: every unit from entry 2.
void unit_update_all();
// The world loader's questions: whether a world object of the shape at
// the position carries a fixed-target unit (remembered), and the link of
// the object then made to that unit.
int16_t unit_find_linked(uint16_t shape, const LVec3* position);
void unit_link_object(DisplayObject* obj);
// The hooks of the world and the mission bound to these routines.
void unit_bind_hooks();
