// World objects, culling and draw order: the static scenery's
// detail ranges by WORLD DETAIL, the visible list rebuilt every 16th
// frame, the solid and terrain-kind lists split off the draw list for the
// ground queries, and the drawing order: flat ground layers first, then
// everything else far to near, by a 200-bucket distribution sort.
#pragma once
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/lerp.h"

#include <cstdint>

inline constexpr int WORLD_KINDS = 11;       // shape kinds 0 to 10; higher kinds use kind 10's row
inline constexpr int16_t WORLD_DETAIL_LOW = 10;
inline constexpr int16_t WORLD_DETAIL_HIGH = 245;
inline constexpr int16_t WORLD_REBUILD_FRAMES = 15;  // frames between rebuilds of the visible list
inline constexpr int WORLD_SPLIT_MAX = 200;
inline constexpr int SORT_MAX = 200;
inline constexpr int SORT_BUCKETS = 200;
inline constexpr int32_t SORT_LAST_BUCKET_KEY = 101888;  // 199 x 512

struct WorldRange {
    int32_t near_range, far_range;  // world units
    int8_t threshold;
};
struct WorldRangeMaps {
    LerpStepper near_map, far_map, threshold_map;
};

// The static world objects: the first entries of the active list.
extern int16_t world_static_count;
extern int16_t world_detail;
extern WorldRange world_ranges[WORLD_KINDS];
extern WorldRangeMaps world_range_maps[WORLD_KINDS];
// The culling state: frames to the next rebuild; the eye and the zoom
// shift as the last rebuild found them.
extern int16_t world_countdown;
extern LVec3 world_eye;
extern int16_t world_zoom;

// One 200-entry area: the solid list (world shapes of flat layer 0), then
// the terrain-kind list (kinds 8 and 1, in reverse draw order) after its
// entries. Both stop filling when the area is full.
extern DisplayObject* world_solid_list[WORLD_SPLIT_MAX];
extern int16_t world_solid_count;
extern int16_t world_terrain_count;

// The render hooks, called with the list and its count before and after
// the pass (null none).
extern void (*render_before_hook)(DisplayObject** list, int16_t count);
extern void (*render_after_hook)(DisplayObject** list, int16_t count);
// An object's draw callback after its drawing: the game turns the field
// into its routine. Unset, none is called.
extern void (*r3_draw_callback_hook)(uint32_t callback, DisplayObject* obj, int16_t index);
// What the units and the flight model answer: whether a unit stands on a
// world shape at a position (remembering it), the link of the world
// object to that unit, the own aircraft's altitude. Unset, no unit stands
// on a world shape and the altitude is above WORLD_BOX_ALTITUDE.
extern int16_t (*unit_find_linked_hook)(uint16_t shape, const LVec3* position);
extern void (*unit_link_object_hook)(DisplayObject* obj);
extern int32_t (*ac_altitude_hook)();
inline constexpr int32_t WORLD_BOX_ALTITUDE = 450;  // at or below it no object is on screen
inline constexpr uint16_t WORLD_RECORD_BYTES = 20;

// The world file base + n + ".wld", one object a record, until a record
// cannot be read whole or its object cannot be had (the objects read
// stay). A file that does not open stops the program with its name.
void world_load(const char* base, int16_t number);
// A zeroed near record of 50 bytes when a unit stands on the shape there,
// else of 32, registered; null when it cannot be had.
DisplayObject* world_add_object(uint16_t shape, const LVec3* position);
void world_init_detail_ranges();
void world_set_detail(int16_t level);
int32_t world_distance(const LVec3* position);
int16_t world_in_range(const DisplayObject* obj, int16_t kind, int32_t distance);
int16_t world_visible_list(const Viewport* viewport, DisplayObject** out, int16_t count, int16_t force);
void world_split_flat();
void objsort_by_distance(const Viewport* viewport, DisplayObject** list, int16_t count, int32_t* keys);
// Decreasing key order, equal keys in input order; at most SORT_MAX
// entries are ordered, the others stay after them as they were.
void sort_by_key(DisplayObject** list, int16_t count, int32_t* keys, int32_t largest);
int16_t sort_choose_shift(int32_t largest);
int16_t sort_bucket_of(int32_t key, int16_t shift);
// The view must be set up already; the viewport is not used.
void r3_render_list(const Viewport* viewport, DisplayObject** list, int16_t count);
void r3_screen_box(DisplayObject50* obj);
