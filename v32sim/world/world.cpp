/*
 * Turns world files into display objects, picks the ones worth drawing, orders them and draws
 * them. world_load creates its records through world_add_object and counts them in
 * world_static_count, by which world_visible_list tells the scenery it culls from the objects it
 * lists untested. world_init_detail_ranges must run before world_set_detail, and both before
 * culling, since world_in_range reads the ranges they produce. A rebuild also stores the eye and
 * zoom that the range tests use. The sorts share one static scratch area, so they cannot be nested
 * or run from two threads.
 */
#include "v32sim/world/world.h"

#include "v32sim/engine/fatal.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/shapes.h"

#include <cstdio>
#include <cstring>

int16_t world_static_count;
int16_t world_detail;
WorldRange world_ranges[WORLD_KINDS];
WorldRangeMaps world_range_maps[WORLD_KINDS];
int16_t world_countdown;
LVec3 world_eye;
int16_t world_zoom;
DisplayObject* world_solid_list[WORLD_SPLIT_MAX];
int16_t world_solid_count;
int16_t world_terrain_count;
void (*render_before_hook)(DisplayObject** list, int16_t count) = nullptr;
void (*render_after_hook)(DisplayObject** list, int16_t count) = nullptr;
void (*r3_draw_callback_hook)(uint32_t callback, DisplayObject* obj, int16_t index) = nullptr;
int16_t (*unit_find_linked_hook)(uint16_t shape, const LVec3* position) = nullptr;
void (*unit_link_object_hook)(DisplayObject* obj) = nullptr;
int32_t (*ac_altitude_hook)() = nullptr;

namespace {

// (near, far, threshold) at the highest level, then at the lowest.
struct DetailRow {
    int16_t high[3], low[3];
};
// Near and far are in steps of 1024 world units. Only far differs between the two levels, so
// detail moves the far limit from 10,240 to 46,080 while near and threshold hold still.
constexpr DetailRow DETAIL_KIND_0{{1, 45, -5}, {1, 10, -5}};
constexpr DetailRow DETAIL_OTHER{{1, 45, 1}, {1, 10, 1}};

// Negates in unsigned arithmetic, so the most negative value causes no signed overflow; it comes
// back unchanged and still negative.
int32_t abs32(int32_t v) { return v < 0 ? int32_t(0u - uint32_t(v)) : v; }

const ShapeHeader* shape_of(const DisplayObject* o) { return ts_shape(o->shape); }

// Too large to rebuild on the stack for each sort. objsort_by_distance also borrows the objects
// array while it splits its list.
struct SortScratch {
    int32_t keys[SORT_MAX];
    DisplayObject* objects[SORT_MAX];
    int16_t ends[SORT_BUCKETS];
};
SortScratch scratch;

// Starts from 0, so an empty list or one with only negative keys gives 0, which sort_choose_shift
// turns into a shift of 0.
int32_t largest_of(const int32_t* keys, int16_t count) {
    int32_t m = 0;
    for (int16_t i = 0; i < count; ++i)
        if (keys[i] > m) m = keys[i];
    return m;
}

}  // namespace

// Fits one line per limit through the low and high detail levels. Kind 0 has its own row, whose
// lower threshold lets it stay visible at a smaller apparent size than the other kinds.
void world_init_detail_ranges() {
    for (int k = 0; k < WORLD_KINDS; ++k) {
        const DetailRow& r = k == 0 ? DETAIL_KIND_0 : DETAIL_OTHER;
        WorldRangeMaps& m = world_range_maps[k];
        lerp_setup(&m.near_map, WORLD_DETAIL_LOW, r.low[0], WORLD_DETAIL_HIGH, r.high[0]);
        lerp_setup(&m.far_map, WORLD_DETAIL_LOW, r.low[1], WORLD_DETAIL_HIGH, r.high[1]);
        lerp_setup(&m.threshold_map, WORLD_DETAIL_LOW, r.low[2], WORLD_DETAIL_HIGH, r.high[2]);
    }
}

// Evaluates the fitted lines for the clamped level. The visible list shows the change at its next
// rebuild, up to 15 calls later unless that is forced.
void world_set_detail(int16_t level) {
    world_detail = clamp_range(level, 0, 255);
    for (int k = 0; k < WORLD_KINDS; ++k) {
        WorldRangeMaps& m = world_range_maps[k];
        world_ranges[k].near_range = int32_t(lerp_eval(&m.near_map, world_detail)) << 10;
        world_ranges[k].far_range = int32_t(lerp_eval(&m.far_map, world_detail)) << 10;
        world_ranges[k].threshold = int8_t(lerp_eval(&m.threshold_map, world_detail));
    }
}

// The larger of the two horizontal offsets from the eye of the last rebuild, with height ignored:
// offsets of 3,000 and 5,000 give 5,000. This is cheaper than a true distance and can be shorter
// than it. The subtraction is unsigned so that it wraps instead of overflowing.
int32_t world_distance(const LVec3* position) {
    const LVec3 p = *position;
    const int32_t dx = abs32(int32_t(uint32_t(p.x) - uint32_t(world_eye.x)));
    const int32_t dy = abs32(int32_t(uint32_t(p.y) - uint32_t(world_eye.y)));
    return dx > dy ? dx : dy;
}

// Tests the near limit first, then the far limit, and between them compares apparent size. Both
// limits apply to the object's edge, not its centre: with a near range of 1,024, a radius of 2,000
// at distance 2,900 leaves 900 and is in range.
int16_t world_in_range(const DisplayObject* obj, int16_t kind, int32_t distance) {
    const WorldRange& r = world_ranges[kind < 0 ? 0 : kind >= WORLD_KINDS ? WORLD_KINDS - 1 : kind];
    const int32_t radius = obj->radius;
    const int32_t d = distance - radius;
    if (r.near_range > d) return 1;
    if (d > r.far_range) return 0;
    // The difference of bit lengths stands in for the ratio of radius to distance without a
    // division. The zoom adds to it, so a higher zoom keeps smaller or more distant objects.
    return fx_bit_length(uint32_t(radius)) + world_zoom - fx_bit_length(uint32_t(distance)) >= r.threshold ? 1 : 0;
}

// Between rebuilds it returns the caller's count and leaves out untouched, so the caller must pass
// the same array and its last count each time. A nonzero force rebuilds at once and restarts the
// countdown.
int16_t world_visible_list(const Viewport* viewport, DisplayObject** out, int16_t count, int16_t force) {
    if (!force && world_countdown != 0) {
        --world_countdown;
        return count;
    }
    world_countdown = WORLD_REBUILD_FRAMES;
    world_zoom = viewport->zoom;
    const auto* camera = reinterpret_cast<const CameraPose*>(r3_near(viewport->camera));
    world_eye = camera->position;
    int16_t n = 0;
    for (int16_t i = 0; i < dobj_active_count && n < DOBJ_DRAW_MAX; ++i) {
        DisplayObject* o = dobj_active_list[i];
        // Relies on the scenery being the first world_static_count entries of the active list; an
        // object registered among them would be culled as scenery.
        if (i < world_static_count) {
            const ShapeHeader* h = shape_of(o);
            const LVec3 p = o->position;
            if (world_in_range(o, h ? h->kind : 0, world_distance(&p))) out[n++] = o;
            else o->draw_flags = uint8_t(o->draw_flags & ~DOBJ_ON_SCREEN);
        } else {
            out[n++] = o;
        }
    }
    return n;
}

// Works from the current draw list, so it has to run again whenever that list changes. An object
// of flat layer 0 and kind 8 or 1 goes into both lists and takes two places.
void world_split_flat() {
    world_solid_count = world_terrain_count = 0;
    for (int16_t i = 0; i < dobj_draw_count; ++i) {
        DisplayObject* o = dobj_draw_list[i];
        if (!(o->draw_flags & DOBJ_WORLD_SHAPE)) continue;
        const ShapeHeader* h = shape_of(o);
        if (!h) continue;
        if (h->flat_layer == 0 && world_solid_count + world_terrain_count < WORLD_SPLIT_MAX)
            world_solid_list[world_solid_count++] = o;
        // The terrain-kind list grows down from the top of the area.
        if ((h->kind == 8 || h->kind == 1) && world_solid_count + world_terrain_count < WORLD_SPLIT_MAX)
            world_solid_list[WORLD_SPLIT_MAX - 1 - world_terrain_count++] = o;
    }
    // Closes the gap between the two lists. Copying upwards is right even when the ranges overlap,
    // because the target never lies above the source. The lowest slot holds the terrain object
    // found last, hence the reverse order.
    for (int16_t k = 0; k < world_terrain_count; ++k)
        world_solid_list[world_solid_count + k] = world_solid_list[WORLD_SPLIT_MAX - world_terrain_count + k];
}

// Halves the largest key until it fits buckets 0 to 198: 1,000 becomes 500, 250, then 125, giving
// a shift of 3. It stops at 9, where keys from 101,888 up share the last bucket.
int16_t sort_choose_shift(int32_t largest) {
    int16_t s = 0;
    while (largest > SORT_BUCKETS - 2 && s < 9) {
        largest >>= 1;
        ++s;
    }
    return s;
}

// The bucket never falls as the key rises, clamped ends included. sort_by_key depends on this,
// since it orders keys only within a bucket.
int16_t sort_bucket_of(int32_t key, int16_t shift) {
    if (key >= SORT_LAST_BUCKET_KEY) return SORT_BUCKETS - 1;
    const int32_t b = key >> shift;
    // Keys above the largest given, or below 0, still land in a bucket.
    return int16_t(b < 0 ? 0 : b > SORT_BUCKETS - 1 ? SORT_BUCKETS - 1 : b);
}

// Counts the keys per bucket, turns the counts into end positions, places the entries, orders each
// bucket and writes the result back in reverse. Keys and objects move together. A poor value for
// largest costs time through crowded buckets but does not spoil the order.
void sort_by_key(DisplayObject** list, int16_t count, int32_t* keys, int32_t largest) {
    const int16_t n = count > SORT_MAX ? int16_t(SORT_MAX) : count;
    if (n < 2) return;
    const int16_t s = sort_choose_shift(largest);
    for (int16_t& e : scratch.ends) e = 0;
    for (int16_t i = 0; i < n; ++i) ++scratch.ends[sort_bucket_of(keys[i], s)];
    for (int b = 1; b < SORT_BUCKETS; ++b) scratch.ends[b] = int16_t(scratch.ends[b] + scratch.ends[b - 1]);
    for (int16_t i = 0; i < n; ++i) {
        // Filling from the end reverses equal keys. Keys 5, 9, 5 for A, B, C are placed as C, A,
        // B, and the reversed copy at the end gives B, A, C, with A before C again.
        const int16_t at = --scratch.ends[sort_bucket_of(keys[i], s)];
        scratch.keys[at] = keys[i];
        scratch.objects[at] = list[i];
    }
    // Each bucket's entries now start at its end mark, in reverse input
    // order; a bubble sort that swaps only strictly greater keys keeps them so.
    for (int b = 0; b < SORT_BUCKETS; ++b) {
        const int16_t first = scratch.ends[b];
        const int16_t last = b + 1 < SORT_BUCKETS ? scratch.ends[b + 1] : n;
        for (bool swapped = true; swapped && last - first >= 2;) {
            swapped = false;
            for (int16_t j = first; j + 1 < last; ++j) {
                if (scratch.keys[j] > scratch.keys[j + 1]) {
                    const int32_t k = scratch.keys[j];
                    scratch.keys[j] = scratch.keys[j + 1];
                    scratch.keys[j + 1] = k;
                    DisplayObject* o = scratch.objects[j];
                    scratch.objects[j] = scratch.objects[j + 1];
                    scratch.objects[j + 1] = o;
                    swapped = true;
                }
            }
        }
    }
    for (int16_t i = 0; i < n; ++i) {
        keys[i] = scratch.keys[n - 1 - i];
        list[i] = scratch.objects[n - 1 - i];
    }
}

// Sorts the flat objects and the rest separately, because their keys are layer numbers and
// distances and cannot be compared. Flat objects come out by decreasing layer, equal layers in
// reverse list order. The keys array needs room for count entries and its old contents are
// overwritten.
void objsort_by_distance(const Viewport* viewport, DisplayObject** list, int16_t count, int32_t* keys) {
    int16_t flat = 0;
    if (count >= 2) {
        // The flat objects to the front in the order found, last to first;
        // the others after them in their order.
        DisplayObject** others = scratch.objects;
        int16_t rest = 0;
        const int16_t n = count > SORT_MAX ? int16_t(SORT_MAX) : count;
        DisplayObject* flats[SORT_MAX];
        int32_t layers[SORT_MAX];
        for (int16_t i = int16_t(n - 1); i >= 0; --i) {
            DisplayObject* o = list[i];
            // A shape number beyond the loaded shapes is not looked up; such an object counts as
            // not flat and is sorted by distance.
            const ShapeHeader* h = o->shape < uint16_t(ter_count) ? shape_of(o) : nullptr;
            if (h && h->flat_layer) {
                layers[flat] = h->flat_layer;
                flats[flat++] = o;
            }
        }
        for (int16_t i = 0; i < n; ++i) {
            DisplayObject* o = list[i];
            const ShapeHeader* h = o->shape < uint16_t(ter_count) ? shape_of(o) : nullptr;
            if (!(h && h->flat_layer)) others[rest++] = o;
        }
        for (int16_t i = 0; i < flat; ++i) {
            list[i] = flats[i];
            keys[i] = layers[i];
        }
        // The others must be back in the list before sort_by_key runs, since it overwrites the
        // scratch array they are held in.
        for (int16_t i = 0; i < rest; ++i) list[flat + i] = others[i];
        sort_by_key(list, flat, keys, largest_of(keys, flat));
    }
    const auto* camera = reinterpret_cast<const CameraPose*>(r3_near(viewport->camera));
    // Uses the camera's present position, not world_eye, which can be several frames old.
    const LVec3 eye = camera->position;
    const int16_t rest = int16_t(count - flat);
    for (int16_t i = 0; i < rest; ++i) {
        const LVec3 p = list[flat + i]->position;
        keys[flat + i] = fx_dist2d(&eye, &p);
    }
    sort_by_key(list + flat, rest, keys + flat, largest_of(keys + flat, rest));
}

// The unit is looked up before the allocation because the answer decides the record's size. A
// record that dobj_init refuses is freed here, so the caller gets either a registered object or
// null.
DisplayObject* world_add_object(uint16_t shape, const LVec3* position) {
    const bool linked = unit_find_linked_hook && unit_find_linked_hook(shape, position);
    auto* obj = static_cast<DisplayObject*>(mem_calloc(linked ? sizeof(DisplayObject50) : sizeof(DisplayObject)));
    if (!obj) return nullptr;
    if (linked && unit_link_object_hook) unit_link_object_hook(obj);
    if (!dobj_init(obj, shape, position)) {
        mem_cfree(obj);
        return nullptr;
    }
    return obj;
}

void world_load(const char* base, int16_t number) {
    char name[80];
    std::snprintf(name, sizeof name, "%s%d.wld", base, int(number));
    FileHandle h = my_fopen(name, "rb");
    if (!h) fatal_error(name);
    uint8_t r[WORLD_RECORD_BYTES];
    while (vol_fread(r, 1, WORLD_RECORD_BYTES, h) == WORLD_RECORD_BYTES) {
        uint16_t shape;
        Angles attitude;
        LVec3 position;
        // The fields are copied bytewise at offsets 0, 2 and 8, as the buffer has no alignment
        // guarantee for wider types.
        std::memcpy(&shape, r, 2);
        std::memcpy(&attitude, r + 2, 6);
        std::memcpy(&position, r + 8, 12);
        DisplayObject* obj = world_add_object(shape, &position);
        if (!obj) break;
        obj->attitude = attitude;
        // Set after dobj_init and replaces whatever flags the object had. world_split_flat skips
        // objects without DOBJ_WORLD_SHAPE.
        obj->draw_flags = DOBJ_WORLD_SHAPE | DOBJ_FROM_WORLD;
        ++world_static_count;
    }
    vol_fclose(h);
}

// Draws strictly in list order, so the list must already be sorted for nearer objects to cover
// farther ones.
void r3_render_list(const Viewport*, DisplayObject** list, int16_t count) {
    if (render_before_hook) render_before_hook(list, count);
    for (int16_t i = 0; i < count; ++i) {
        DisplayObject* o = list[i];
        const uint8_t flags = o->draw_flags;
        // A hidden object that wants a box still goes through the whole step, because its screen
        // position has to be worked out.
        if ((flags & DOBJ_HIDDEN) && !(flags & DOBJ_WANTS_BOX)) continue;
        ObjectDrawRecord rec{};
        rec.shape = o->shape;
        rec.position = o->position;
        rec.angles = o->attitude;
        rec.anim_counters = o->anim_counters;
        anim_advance(o, i);
        r3_draw_object(&rec);
        // Must follow the object's own draw call, as it reads r3_obj_camera. The flag may be set
        // only on objects allocated as DisplayObject50, since the call writes fields beyond the
        // shorter record.
        if (flags & DOBJ_WANTS_BOX) r3_screen_box(reinterpret_cast<DisplayObject50*>(o));
        if (o->draw_callback && !(flags & DOBJ_NO_CALLBACK) && r3_draw_callback_hook)
            r3_draw_callback_hook(o->draw_callback, o, i);
    }
    if (render_after_hook) render_after_hook(list, count);
}

// Stores the object's camera position and, if its projected point lies within the clip rectangle,
// edges included, its screen position.
void r3_screen_box(DisplayObject50* obj) {
    obj->camera_position = r3_obj_camera;
    LVec3 p = r3_obj_camera;
    // Keeps the depth from reaching zero or below before the projection; the stored
    // camera_position keeps the true value.
    if (p.y < r3_near_dist) p.y = r3_near_dist;
    int32_t s[2];
    r3_project(&p, s);
    r3_to_screen(s);
    // Cleared first so that each early return leaves the object marked off screen. screen_x and
    // screen_y then keep older values and mean something only while the flag is set.
    obj->obj.draw_flags = uint8_t(obj->obj.draw_flags & ~DOBJ_ON_SCREEN);
    const int32_t altitude = ac_altitude_hook ? ac_altitude_hook() : WORLD_BOX_ALTITUDE + 1;
    if (altitude <= WORLD_BOX_ALTITUDE) return;
    if (s[0] < draw_state.clip_x_min || s[0] > draw_state.clip_x_max || s[1] < draw_state.clip_y_min ||
        s[1] > draw_state.clip_y_max)
        return;
    obj->obj.draw_flags = uint8_t(obj->obj.draw_flags | DOBJ_ON_SCREEN);
    obj->screen_x = int16_t(s[0]);
    obj->screen_y = int16_t(s[1]);
}
