// Shape sets and the shape renderer. A shape is a level-of-detail list of
// parts, each part a small vertex table with one primitive a frame (a
// polygon list, a dot or a scaled sprite); shapes come in sets loaded from
// "DAT:" chunks and are named everywhere by one global index running
// through the sets in slot order. Here are the tables of sets and sprite
// bitmap sets, the objects' animation counters and the drawing of an
// object: culling and size, the level of detail, the order of the parts
// and the dispatch of each part's primitive.
#pragma once
#include "v32sim/engine/bitmap.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ShapeSet {
    uint32_t block;        // far pointer to the loaded "DAT:" payload, 0 empty
    uint16_t count;
    int16_t size_factor;   // in 1/256; -1 the fixed size below
    int16_t size_limit;
    int16_t sprite_set;    // bitmap-set slot of its sprites, -1 global
};
struct BitmapSetSlot {
    uint16_t set;          // near pointer to the loaded set, 0 empty
    uint16_t count;
};
// Inside a block.
struct ShapeHeader {
    uint8_t flags;         // bit 5: the radius for the near test; bit 6: parts sorted
    uint8_t kind;
    uint8_t flat_layer;
    uint8_t scale_shift;
    uint16_t channels;
    uint16_t limits;       // offset: one byte a channel, its frame count
    uint16_t lod_count;
    uint16_t lods;         // offset of the level-of-detail entries
    int16_t radius;
    int16_t box[6];        // minimum x, y, z, maximum x, y, z
};
struct LodEntry {
    int16_t threshold;
    uint16_t parts;
    int16_t part_count;
};
struct PartRecord {
    uint8_t channel;       // 0xFF not animated
    uint8_t sort_normal;   // 0xFF key 0
    uint8_t sort_point;    // 0xFF the origin
    uint8_t vertex_count;
    uint16_t vertices;     // 6 bytes a vertex
    int16_t frames;
    uint16_t primitives;   // 8 bytes a frame
    int16_t child_count;
    uint16_t children;
};
#pragma pack(pop)
static_assert(sizeof(ShapeSet) == 12 && sizeof(BitmapSetSlot) == 4 && sizeof(ShapeHeader) == 26 &&
              sizeof(LodEntry) == 6 && sizeof(PartRecord) == 14);
static_assert(offsetof(ShapeSet, count) == 4 && offsetof(ShapeSet, size_factor) == 6 &&
              offsetof(ShapeSet, size_limit) == 8 && offsetof(ShapeSet, sprite_set) == 10);
static_assert(offsetof(ShapeHeader, channels) == 4 && offsetof(ShapeHeader, lods) == 10 &&
              offsetof(ShapeHeader, radius) == 12 && offsetof(ShapeHeader, box) == 14);
static_assert(offsetof(PartRecord, vertices) == 4 && offsetof(PartRecord, frames) == 6 &&
              offsetof(PartRecord, child_count) == 10 && offsetof(PartRecord, children) == 12);

inline constexpr int16_t TS_PART_DEPTH = 16;    // child lists nested at most this deep
inline constexpr int16_t TS_LIST_PARTS = 255;   // parts of one list at most
inline constexpr uint32_t TS_BLOCK_MAX = 65535;

extern ShapeSet* ts_sets;
extern int16_t ts_set_slots;
extern BitmapSetSlot* ts_bitmap_sets;
extern int16_t ts_bitmap_slots;

// What the game answers for the player's landing gear: the gear word (-1
// no movement pending), whether the gear goes down, and the aircraft's
// animation counters. Unset, no gear moves.
extern int16_t* (*sim_gear_word_hook)();
extern int16_t (*sim_gear_down_hook)();
extern uint8_t* (*ac_anim_counters_hook)();

// The drawing outlets of sprites and dots: the engine's, unless a test
// listens.
extern void (*r3_draw_bitmap_hook)(const BitmapRecord* bitmap, int16_t x, int16_t y, int16_t flags, int16_t scale);
extern void (*r3_fill_circle_hook)(int16_t radius, int16_t x, int16_t y);

void ts_init(int16_t set_slots, int16_t bitmap_slots);
// A whole "DAT:" block checked and loaded into the slot (the old one
// freed); a missing or bad block leaves the slot as it was. Answers 0.
int16_t ts_load_set(int16_t slot, const void* file);
void ts_free_set(int16_t slot);
const ShapeHeader* ts_shape(uint16_t index);
uint16_t ts_anim_channels(uint16_t shape);
uint8_t ts_anim_limit(uint16_t shape, uint16_t channel);
int32_t ts_radius(uint16_t shape);
int16_t ts_scale_shift(uint16_t shape);
BitmapSet ts_load_bitmap_set(int16_t slot, const void* file);
void ts_free_bitmap_set(int16_t slot);
const BitmapRecord* ts_bitmap(int16_t index);

void anim_alloc(DisplayObject* obj);
void anim_clear(DisplayObject* obj);
// The counters given back (the display objects' release).
void anim_release(DisplayObject* obj);
void anim_advance(DisplayObject* obj, int16_t list_index);

// The object drawn last: its set, the projected size, the level of detail.
extern int16_t r3_obj_set;
extern int16_t r3_obj_size;
extern int16_t r3_obj_lod;

void r3_draw_object(const ObjectDrawRecord* object);
// 0 when culled; else 1 with r3_obj_size and the window-clipping flag set.
int16_t r3_lod_scale();
int16_t r3_child_list(const PartRecord* parent, int16_t count, const PartRecord* first, const PartRecord** list);
int16_t r3_sort_parts(const PartRecord* parent, int16_t count, const PartRecord** list);
void r3_draw_parts(const PartRecord* parent, int16_t count, const PartRecord** list);
LVec3 r3_part_point(uint8_t vertex);
void r3_draw_sprite(const uint8_t* data);
void r3_draw_dot(const uint8_t* data);
