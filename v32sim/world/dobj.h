// Display objects: everything the 3D view shows, from a placed hangar to a
// cannon shell, is a record naming a shape with a world position and an
// attitude. The game modules own and move them; this module fixes the
// record, the two pools of short-lived objects (projectiles and the ring),
// and the two lists every live object is found through: the active list
// (all registered objects, the static world objects first) and the draw
// list (the candidates of the next frame, rebuilt by the culling).
#pragma once
#include "v32sim/world/fxmath.h"
#include "v32sim/world/ground.h"

#include <cstddef>
#include <cstdint>

// Draw flags (byte 0).
inline constexpr uint8_t DOBJ_HIDDEN = 0x80;       // not drawn unless DOBJ_WANTS_BOX too
inline constexpr uint8_t DOBJ_FROM_WORLD = 0x20;   // with DOBJ_WORLD_SHAPE: from the world file
inline constexpr uint8_t DOBJ_WORLD_SHAPE = 0x10;  // ground areas and the solid list see it
inline constexpr uint8_t DOBJ_WANTS_BOX = 0x08;    // screen box wanted (records of 50 bytes or more)
inline constexpr uint8_t DOBJ_ON_SCREEN = 0x04;
inline constexpr uint8_t DOBJ_NO_CALLBACK = 0x02;
// State flags (byte 1): bit 7 is ours, the others the owner's.
inline constexpr uint8_t DOBJ_IN_USE = 0x80;

#pragma pack(push, 1)
// The 32 bytes every display object starts with; the static world objects
// that no unit uses are only these.
struct DisplayObject {
    uint8_t draw_flags;
    uint8_t state_flags;
    uint16_t shape;          // global shape index
    int32_t radius;          // the shape's radius in world units
    LVec3 position;
    Angles attitude;
    uint32_t draw_callback;  // far pointer of the callback after drawing, 0 none
    uint16_t anim_counters;  // the shape's animation counters (near block), 0 none
};

// World objects that a unit uses: the screen box follows.
struct DisplayObject50 {
    DisplayObject obj;
    int16_t screen_x, screen_y;  // valid while DOBJ_ON_SCREEN
    uint8_t unused_36[2];
    LVec3 camera_position;       // x right, y depth, z up, at the last drawing
};

// Ring records: bytes 32 to 51 belong to the cannon.
struct DisplayObject52 {
    DisplayObject obj;
    uint8_t cannon[20];
};

// Projectiles (and the flare and chaff pools): every field.
struct DisplayObject75 {
    DisplayObject obj;
    int16_t screen_x, screen_y;
    uint8_t unused_36[2];
    LVec3 camera_position;
    Angles attitude_rates;  // added to the attitude by the owner each step
    Vec3 velocity;
    uint16_t age;
    GroundContact ground_contact;
};
#pragma pack(pop)

static_assert(sizeof(DisplayObject) == 32 && sizeof(DisplayObject50) == 50 && sizeof(DisplayObject52) == 52 &&
              sizeof(DisplayObject75) == 75);
static_assert(offsetof(DisplayObject, state_flags) == 1 && offsetof(DisplayObject, shape) == 2 &&
              offsetof(DisplayObject, radius) == 4 && offsetof(DisplayObject, position) == 8 &&
              offsetof(DisplayObject, attitude) == 20 && offsetof(DisplayObject, draw_callback) == 26 &&
              offsetof(DisplayObject, anim_counters) == 30);
static_assert(offsetof(DisplayObject50, screen_x) == 32 && offsetof(DisplayObject50, screen_y) == 34 &&
              offsetof(DisplayObject50, camera_position) == 38);
static_assert(offsetof(DisplayObject52, cannon) == 32);
static_assert(offsetof(DisplayObject75, screen_x) == 32 && offsetof(DisplayObject75, camera_position) == 38 &&
              offsetof(DisplayObject75, attitude_rates) == 50 && offsetof(DisplayObject75, velocity) == 56 &&
              offsetof(DisplayObject75, age) == 62 && offsetof(DisplayObject75, ground_contact) == 64);

// The pools. The ring cursor is the record handed out last (0 at first, so
// record 1 comes first).
inline constexpr int DOBJ_PROJECTILES = 50;
inline constexpr int DOBJ_RING_RECORDS = 64;
extern DisplayObject75 dobj_projectiles[DOBJ_PROJECTILES];
extern DisplayObject52 dobj_ring[DOBJ_RING_RECORDS];
extern int16_t dobj_ring_cursor;

// The lists.
inline constexpr int DOBJ_ACTIVE_MAX = 200;
inline constexpr int DOBJ_DRAW_MAX = 1024;
extern DisplayObject* dobj_active_list[DOBJ_ACTIVE_MAX];
extern int16_t dobj_active_count;
extern DisplayObject* dobj_draw_list[DOBJ_DRAW_MAX];
extern int16_t dobj_draw_count;

// What this module asks of the shape sets (the counters, cleared and given
// back, and a shape's radius), reached through hooks until they are built.
// Unset, an object gets no counters and radius 0.
extern void (*anim_alloc_hook)(DisplayObject* obj);
extern void (*anim_release_hook)(DisplayObject* obj);
extern int32_t (*ts_radius_hook)(uint16_t shape);

// Marks the object in use, gives it its counters and appends it to the
// draw list and the active list; answers it. With either list full the
// registration is refused: nothing changes and the answer is null.
DisplayObject* dobj_register(DisplayObject* obj);
// Unmarks the object and takes it out of both lists, each time moving the
// list's last entry into its slot; a registered object gives its counters
// back. An object in neither list is only unmarked.
void dobj_remove(DisplayObject* obj);
void dobj_set_shape(DisplayObject* obj, uint16_t shape);
// dobj_set_shape, the position when one is given, dobj_register.
DisplayObject* dobj_init(DisplayObject* obj, uint16_t shape, const LVec3* position);
// The first free projectile record, zeroed, set up with the shape and the
// position, screen box wanted; answers its index, or -1 (nothing changed)
// when all 50 are in use or the lists are full.
int16_t dobj_new_projectile(uint16_t shape, const LVec3* position);
// The next free ring record after the cursor (wrapping after 63), zeroed,
// made the cursor and registered; null when all 64 are in use or the lists
// are full. The caller sets the shape and position.
DisplayObject* dobj_new_ring_object();
// The first of count records of size bytes from start whose flag byte (at
// the offset flag0 has in record 0) has none of the mask bits, or null.
void* dobj_find_free(void* start, const uint8_t* flag0, uint16_t size, int16_t count, uint8_t mask);
