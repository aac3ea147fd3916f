/*
 * Loads sets of shapes and bitmaps into slots and draws an object by walking the parts of its
 * shape. Shape numbers run on through the occupied slots in order, so loading or freeing a set can
 * renumber the shapes of later slots. A block is checked whole when it is loaded, and the drawing
 * code here then follows its offsets without repeating those tests. r3_draw_object leaves the set,
 * scale, mode and level of detail in shared globals, and r3_draw_parts recurses from there down to
 * polygons, dots and sprites. ts_init must come first, as it allocates both slot tables.
 */
#include "v32sim/world/shapes.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/world/polygons.h"
#include "pc/core/memory.h"

#include <cstdlib>
#include <cstring>
#include <vector>

ShapeSet* ts_sets;
int16_t ts_set_slots;
BitmapSetSlot* ts_bitmap_sets;
int16_t ts_bitmap_slots;

// Without the first or the third hook anim_advance leaves the gear shape's counters alone; without
// the second the gear counts as not down.
int16_t* (*sim_gear_word_hook)() = nullptr;
int16_t (*sim_gear_down_hook)() = nullptr;
uint8_t* (*ac_anim_counters_hook)() = nullptr;

void (*r3_draw_bitmap_hook)(const BitmapRecord* bitmap, int16_t x, int16_t y, int16_t flags, int16_t scale) =
    bm_draw_scaled;
void (*r3_fill_circle_hook)(int16_t radius, int16_t x, int16_t y) = gr_fill_circle;

// r3_draw_object sets this before it calls r3_lod_scale, which reads the set's size factor and
// limit through it; r3_draw_sprite uses it again to find the bitmaps.
int16_t r3_obj_set;
int16_t r3_obj_size;
int16_t r3_obj_lod;

namespace {

// Read byte by byte, low byte first, so a value may lie at an odd offset and the host's byte order
// does not matter.
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32_at(const uint8_t* p) { return uint32_t(u16_at(p)) | (uint32_t(u16_at(p + 2)) << 16); }

const uint8_t* block_of(const ShapeSet& s) {
    return s.block ? pc::mem_at(pc::FarPtr::from_dword(s.block)) : nullptr;
}

// The shape and the slot of its set, or null.
const ShapeHeader* find_shape(uint16_t index, int16_t* slot) {
    // The index drops by the count of each occupied slot it passes: with 10 and 5 shapes in the
    // first two, index 12 becomes entry 2 of the second.
    uint32_t i = index;
    for (int16_t k = 0; k < ts_set_slots; ++k) {
        const ShapeSet& s = ts_sets[k];
        if (!s.block || s.count == 0) continue;
        if (i < s.count) {
            if (slot) *slot = k;
            // ts_load_set has turned the table's offsets into far pointers, so the entry is not
            // added to the block's start.
            const uint32_t far = u32_at(block_of(s) + 4 * i);
            return reinterpret_cast<const ShapeHeader*>(pc::mem_at(pc::FarPtr::from_dword(far)));
        }
        i -= s.count;
    }
    return nullptr;
}

// The whole-block check: every offset and count inside the block, vertex
// indices below their table's count, a level of detail in every shape and
// child lists neither looping nor nested deeper than TS_PART_DEPTH. Parts,
// primitives and polygons shared by several owners are checked once.
class BlockCheck {
public:
    // The tables have one entry for each byte of the block and are indexed by a record's offset,
    // which is how a record reached from several owners is recognised. In part_, 0 is not seen, 1
    // being checked, 2 good and 3 refused.
    BlockCheck(const uint8_t* b, uint32_t n) : b_(b), n_(n), part_(n, 0), height_(n, 0), prim_(n, 0), poly_(n, 0) {}

    // The block opens with a table of 32-bit offsets ended by a zero. Returns the number of
    // shapes, which may be 0, or -1 when anything is bad.
    int32_t shapes() {
        int32_t count = 0;
        for (uint32_t at = 0;; at += 4, ++count) {
            if (!inside(at, 4)) return -1;
            const uint32_t offset = u32_at(b_ + at);
            if (offset == 0) return count;
            if (!inside(offset, sizeof(ShapeHeader)) || !shape(offset)) return -1;
        }
    }

private:
    // Compared by subtraction because a sum could wrap: offset 4 with 0xFFFFFFFE bytes would add
    // up to 2 and seem to fit.
    bool inside(uint32_t offset, uint32_t bytes) const { return offset <= n_ && bytes <= n_ - offset; }

    bool shape(uint32_t at) {
        ShapeHeader h;
        // Records are copied out before use, since nothing in the check requires their offsets to
        // be aligned.
        std::memcpy(&h, b_ + at, sizeof h);
        if (!inside(h.limits, h.channels)) return false;
        if (h.lod_count < 1 || !inside(h.lods, uint32_t(h.lod_count) * sizeof(LodEntry))) return false;
        for (uint32_t k = 0; k < h.lod_count; ++k) {
            LodEntry e;
            std::memcpy(&e, b_ + h.lods + k * sizeof(LodEntry), sizeof e);
            int height = list(e.parts, e.part_count);
            if (height < 0 || height > TS_PART_DEPTH) return false;
        }
        return true;
    }

    // The depth of child lists below the list, -1 when it is bad.
    int list(uint32_t at, int32_t count) {
        // The limit on count matches the arrays in r3_draw_object and r3_draw_parts, which have
        // room for TS_LIST_PARTS parts and one parent.
        if (count < 0 || count > TS_LIST_PARTS || !inside(at, uint32_t(count) * sizeof(PartRecord))) return -1;
        int height = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int h = part(at + uint32_t(i) * sizeof(PartRecord));
            if (h < 0) return -1;
            if (h > height) height = h;
        }
        return height;
    }

    // Checks a part and, through list, everything below it. The caller has already made sure that
    // the record lies inside the block, so at is a valid index into the tables.
    int part(uint32_t at) {
        if (part_[at] == 2) return height_[at];
        if (part_[at] == 1 || part_[at] == 3) return -1;  // a loop, or already refused
        // Marked before going down, so that a child list leading back here finds the 1 and is
        // refused instead of recursing for ever.
        part_[at] = 1;
        PartRecord p;
        std::memcpy(&p, b_ + at, sizeof p);
        int result = -1;
        const uint16_t v = p.vertex_count;
        // A vertex takes 6 bytes and a primitive 8, one primitive for each frame. The two sort
        // indices may be 0xFF for none.
        if (inside(p.vertices, uint32_t(v) * 6) && index_ok(p.sort_normal, v) && index_ok(p.sort_point, v) &&
            p.frames >= 1 && inside(p.primitives, uint32_t(p.frames) * 8)) {
            bool ok = true;
            for (int32_t f = 0; ok && f < p.frames; ++f) ok = primitive(p.primitives + uint32_t(f) * 8, v);
            if (ok) {
                if (p.child_count == 0) {
                    result = 0;
                } else {
                    const int h = list(p.children, p.child_count);
                    // A part without children has height 0, and one with children stands one above
                    // the highest of them. Refusing h at TS_PART_DEPTH keeps the result within the
                    // depth that r3_draw_parts descends.
                    if (h >= 0 && h < TS_PART_DEPTH) result = h + 1;
                }
            }
        }
        part_[at] = result < 0 ? 3 : 2;
        height_[at] = uint8_t(result < 0 ? 0 : result);
        return result;
    }

    static bool index_ok(uint8_t index, uint16_t count) { return index == 0xFF || index < count; }

    // A record checked against a vertex count holds for any larger one:
    // the smallest count that passed is kept (0 unchecked).
    bool primitive(uint32_t at, uint16_t v) {
        // The count is stored plus one so that 0 can mean unchecked: a pass with 10 vertices
        // stores 11, which answers for 10 or more, while a part with 9 is checked afresh.
        if (prim_[at] && prim_[at] <= v + 1) return true;
        const uint8_t* e = b_ + at;
        bool ok;
        // The kinds are split as in r3_draw_parts: 0 is a polygon list, 1 a dot and any other
        // value a sprite. Drawing passes the data from byte 2 on, so bytes 4 and 7 here are
        // data[2] of a dot and data[5] of a sprite.
        if (e[0] == 0) {
            const uint32_t count = u16_at(e + 2), records = u16_at(e + 4);
            ok = inside(records, count * 8);
            for (uint32_t k = 0; ok && k < count; ++k) ok = polygon(records + k * 8, v);
        } else if (e[0] == 1) {
            ok = index_ok(e[4], v);
        } else {
            ok = index_ok(e[7], v);
        }
        if (ok) prim_[at] = uint16_t(v + 1);
        return ok;
    }

    bool polygon(uint32_t at, uint16_t v) {
        if (poly_[at] && poly_[at] <= v + 1) return true;
        const uint8_t* r = b_ + at;
        // This index gets no exception for 0xFF, unlike those that go through index_ok.
        if (r[5] >= v) return false;
        // Bytes 6 and 7 hold the offset of the corner list, one vertex index a byte, ended by
        // 0xFF.
        uint32_t c = u16_at(r + 6);
        // A corner list ends within 255 corners.
        for (uint32_t k = 0;; ++k, ++c) {
            if (c >= n_ || k > 255) return false;
            if (b_[c] == 0xFF) break;
            if (b_[c] >= v) return false;
        }
        poly_[at] = uint16_t(v + 1);
        return true;
    }

    const uint8_t* b_;
    uint32_t n_;
    std::vector<uint8_t> part_, height_;
    std::vector<uint16_t> prim_, poly_;
};

// The object being drawn.
const ShapeHeader* shape_now;
// When this is null, the object's parts show frame 0 and none is hidden.
const uint8_t* counters_now;
uint16_t channels_now;
int16_t depth_now;

// A negative s shifts right and rounds down: -5 by -1 gives -3. Shifting left as unsigned drops
// the high bits without signed overflow, and right shifts of 31 or more are answered directly with
// the sign.
int32_t shift_left(int32_t v, int16_t s) {
    if (s >= 0) return int32_t(uint32_t(v) << (s & 31));
    return -s >= 31 ? (v < 0 ? -1 : 0) : v >> -s;
}

uint8_t counter_of(const PartRecord* p) {
    if (!counters_now || p->channel == 0xFF || p->channel >= channels_now) return 0;
    return counters_now[p->channel];
}

// A counter of 0xFF hides the part. r3_sort_parts drops it before any descent, so its children
// vanish with it.
bool hidden(const PartRecord* p) {
    return counters_now && p->channel != 0xFF && p->channel < channels_now && counters_now[p->channel] == 0xFF;
}

// The index must be a real one; callers deal with 0xFF before they come here.
Vec3 vertex_of(const PartRecord* p, uint8_t index) {
    const uint8_t* v = r3_block + p->vertices + index * 6;
    return Vec3{int16_t(u16_at(v)), int16_t(u16_at(v + 2)), int16_t(u16_at(v + 4))};
}

// Set for each primitive by r3_draw_parts, so that r3_part_point knows whose vertices an index
// refers to.
const PartRecord* part_now;

// The screen point of p (camera space, working units, in front), held
// far outside the screen rather than wrapping.
int32_t held(int64_t v) { return int32_t(v > (1 << 24) ? (1 << 24) : v < -(1 << 24) ? -(1 << 24) : v); }
// The depth p.y is the divisor, and both callers first drop points nearer than r3_near_dist.
// Camera z grows upward but screen y downward, hence the subtraction.
void screen_point(const LVec3& p, int32_t* x, int32_t* y) {
    *x = r3_centre_x + held((int64_t(p.x) << r3_zoom) / p.y);
    *y = r3_centre_y - held((int64_t(p.z) << r3_zoom) / p.y);
}

}  // namespace

void ts_init(int16_t set_slots, int16_t bitmap_slots) {
    if (set_slots < 1) set_slots = 1;
    if (bitmap_slots < 1) bitmap_slots = 1;
    ts_sets = static_cast<ShapeSet*>(sys_malloc(uint16_t(set_slots * sizeof(ShapeSet))));
    ts_bitmap_sets = static_cast<BitmapSetSlot*>(sys_malloc(uint16_t(bitmap_slots * sizeof(BitmapSetSlot))));
    if (!ts_sets || !ts_bitmap_sets) fatal_error("ts_init");
    ts_set_slots = set_slots;
    ts_bitmap_slots = bitmap_slots;
    for (int16_t k = 0; k < set_slots; ++k) ts_sets[k] = ShapeSet{0, 0, 256, 256, -1};
    for (int16_t k = 0; k < bitmap_slots; ++k) ts_bitmap_sets[k] = BitmapSetSlot{0, 0};
    r3_set_light();
    anim_alloc_hook = anim_alloc;
    anim_release_hook = anim_release;
    ts_radius_hook = ts_radius;
}

// Takes either an open chunk handle or a file name. The slot is touched only after the new block
// has passed the check, so a failed load leaves the old set in place.
int16_t ts_load_set(int16_t slot, const void* file) {
    if (slot < 0 || slot >= ts_set_slots) return 0;
    const bool given = chunk_is_open(file);
    FileHandle h = given ? const_cast<void*>(file) : chunk_open(static_cast<const char*>(file));
    if (!h) return 0;
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (chunk_find(h, "DAT:", 1) != CHUNK_FAIL) {
        // Four bytes are the least that can hold the zero ending the shape table.
        length = chunk_length(h);
        if (length >= 4 && length <= TS_BLOCK_MAX) block = static_cast<uint8_t*>(hmalloc(h, "DAT:"));
    }
    // Only a file opened here is closed here; a handle passed in stays open for its owner.
    if (!given) chunk_close(h);
    if (!block) return 0;
    const int32_t count = BlockCheck(block, length).shapes();
    if (count < 0) {
        fm_free(block);
        return 0;
    }
    // Each table entry changes in place from an offset to a far pointer of the same 4 bytes. This
    // has to follow the check, which reads the entries as offsets. The offsets inside the shapes
    // stay relative to the block.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t far = pc::far_of(block + u32_at(block + 4 * i)).dword();
        std::memcpy(block + 4 * i, &far, 4);
    }
    if (ts_sets[slot].block) fm_free(const_cast<uint8_t*>(block_of(ts_sets[slot])));
    ts_sets[slot] = ShapeSet{pc::far_of(block).dword(), uint16_t(count), 256, 256, -1};
    return 0;
}

void ts_free_set(int16_t slot) {
    if (slot < 0 || slot >= ts_set_slots) return;
    if (ts_sets[slot].block) fm_free(const_cast<uint8_t*>(block_of(ts_sets[slot])));
    ts_sets[slot] = ShapeSet{0, 0, 256, 256, -1};
}

const ShapeHeader* ts_shape(uint16_t index) { return find_shape(index, nullptr); }

uint16_t ts_anim_channels(uint16_t shape) {
    const ShapeHeader* h = ts_shape(shape);
    return h ? h->channels : 0;
}

// The limits are found by an offset into the set's block, so the slot is needed as well as the
// shape. An unknown shape or channel gives 0, which stops the counting in anim_advance.
uint8_t ts_anim_limit(uint16_t shape, uint16_t channel) {
    int16_t slot = 0;
    const ShapeHeader* h = find_shape(shape, &slot);
    if (!h || channel >= h->channels) return 0;
    return block_of(ts_sets[slot])[h->limits + channel];
}

// The stored radius is in the shape's reduced units: 100 with a scale shift of 2 gives 400.
int32_t ts_radius(uint16_t shape) {
    const ShapeHeader* h = ts_shape(shape);
    return h ? shift_left(h->radius, int16_t(h->scale_shift & 31)) : 0;
}

int16_t ts_scale_shift(uint16_t shape) {
    const ShapeHeader* h = ts_shape(shape);
    return h ? h->scale_shift : 0;
}

BitmapSet ts_load_bitmap_set(int16_t slot, const void* file) {
    if (slot < 0 || slot >= ts_bitmap_slots) return nullptr;
    BitmapSet set = bm_load_set(file);
    if (!set) return nullptr;
    // The slot keeps the set as a near offset, which r3_near turns back into a pointer wherever it
    // is used; 0 marks an empty slot.
    ts_bitmap_sets[slot] = BitmapSetSlot{sys_near_offset(set), bm_set_count(set)};
    return set;
}

void ts_free_bitmap_set(int16_t slot) {
    if (slot < 0 || slot >= ts_bitmap_slots) return;
    if (ts_bitmap_sets[slot].set) bm_free_set(reinterpret_cast<BitmapSet>(r3_near(ts_bitmap_sets[slot].set)));
    ts_bitmap_sets[slot] = BitmapSetSlot{0, 0};
}

// Bitmaps are numbered through the occupied slots as shapes are; a negative index or one past the
// last set gives null.
const BitmapRecord* ts_bitmap(int16_t index) {
    if (index < 0) return nullptr;
    int32_t i = index;
    for (int16_t k = 0; k < ts_bitmap_slots; ++k) {
        const BitmapSetSlot& s = ts_bitmap_sets[k];
        if (!s.set || s.count == 0) continue;
        if (i < s.count) return reinterpret_cast<BitmapSet>(r3_near(s.set))[i];
        i -= s.count;
    }
    return nullptr;
}

// One zeroed byte a channel. A shape without channels leaves the object's field as it was.
void anim_alloc(DisplayObject* obj) {
    const uint16_t n = ts_anim_channels(obj->shape);
    if (n == 0) return;
    void* block = mem_calloc(n);
    obj->anim_counters = block ? sys_near_offset(block) : 0;
}

void anim_clear(DisplayObject* obj) {
    const uint16_t n = ts_anim_channels(obj->shape);
    if (n && obj->anim_counters) std::memset(r3_near(obj->anim_counters), 0, n);
}

void anim_release(DisplayObject* obj) {
    if (obj->anim_counters) mem_cfree(r3_near(obj->anim_counters));
}

void anim_advance(DisplayObject* obj, int16_t) {
    // The animated shapes are recognised by their place after the set in slot 0, so the size of
    // that set moves their numbers.
    const uint16_t first = ts_set_slots > 0 ? ts_sets[0].count : 0;
    const uint16_t shape = obj->shape;
    if (shape == uint16_t(first + 20) || shape == uint16_t(first + 35)) {
        uint8_t* c = r3_near(obj->anim_counters);
        if (!c) return;
        const uint16_t n = ts_anim_channels(shape);
        // The channels count like an odometer, each full one carrying into the next: with limits 3
        // and 4, counters 2, 1 become 0, 2. A limit of 0 ends the run.
        for (uint16_t k = 0; k < n; ++k) {
            const uint8_t limit = ts_anim_limit(shape, k);
            if (limit == 0) break;
            if (++c[k] < limit) break;
            c[k] = 0;
        }
    } else if (shape == uint16_t(first + 4)) {
        int16_t* word = sim_gear_word_hook ? sim_gear_word_hook() : nullptr;
        uint8_t* c = ac_anim_counters_hook ? ac_anim_counters_hook() : nullptr;
        // A word of -1 means that no movement is under way.
        if (!word || !c || *word == -1) return;
        const bool down = sim_gear_down_hook && sim_gear_down_hook() == 1;
        // Counter 7 goes one step a call, up when the gear hook returns 1 and otherwise down. On
        // reaching 1 or 5 it writes -1 to the word, and later calls stop at the test above until
        // the word changes.
        c[7] = uint8_t(down ? c[7] + 1 : c[7] - 1);
        if (c[7] == 1 || c[7] == 5) *word = -1;
    }
}

void r3_draw_object(const ObjectDrawRecord* object) {
    int16_t slot = 0;
    const ShapeHeader* h = find_shape(object->shape, &slot);
    if (!h) return;
    shape_now = h;
    // The slot, block, shift and radius are globals that the steps below read, so they must be in
    // place before r3_lod_scale runs.
    r3_obj_set = slot;
    r3_block = block_of(ts_sets[slot]);
    r3_shape_shift = int16_t(h->scale_shift & 31);
    r3_obj_radius = shift_left(h->radius, r3_shape_shift);
    counters_now = r3_near(object->anim_counters);
    channels_now = h->channels;
    r3_to_camera(object);
    if (!r3_lod_scale()) return;
    r3_object_setup();
    int16_t box[6];
    std::memcpy(box, h->box, sizeof box);
    r3_choose_mode(h->flags, box);
    const uint8_t* lods = r3_block + h->lods;
    // The first level whose threshold is at least the object's size wins, and the last one serves
    // anything larger. With thresholds 20, 60 and 200, size 45 takes level 1 and size 250 level 2.
    int16_t pick = int16_t(h->lod_count - 1);
    for (uint16_t k = 0; k < h->lod_count; ++k) {
        if (int16_t(u16_at(lods + k * 6)) >= r3_obj_size) {
            pick = int16_t(k);
            break;
        }
    }
    r3_obj_lod = pick;
    LodEntry e;
    std::memcpy(&e, lods + pick * 6, sizeof e);
    r3_cache_clear();
    const PartRecord* list[TS_LIST_PARTS + 1];
    // The top list has no parent, so r3_draw_parts may descend into any of its parts.
    const int16_t n = r3_child_list(nullptr, e.part_count, reinterpret_cast<const PartRecord*>(r3_block + e.parts), list);
    depth_now = 0;
    r3_draw_parts(nullptr, n, list);
}

// Tests the object's bounding sphere against the view and derives its size on the screen. Returns
// 0 when there is nothing to draw; otherwise r3_window_clipping and r3_obj_size are set.
int16_t r3_lod_scale() {
    const LVec3 c = r3_obj_camera;
    // Widened to 64 bits because the sums of depth and radius could pass 32.
    const int64_t r = r3_obj_radius, y = c.y, n = r3_near_dist;
    if (y + r < n) return 0;
    // The sphere's nearest depth, held at the near plane when the sphere reaches through it.
    const int64_t near = y - r > n ? y - r : n;
    auto clamp32 = [](int64_t v) { return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    int32_t s = r3_project_depth(int32_t(r), clamp32(near));
    if (s > 256) s = 256;
    if (s <= 0) return 0;
    // With absolute values one test against the right edge and one against the top stand for both
    // sides. The sphere's inner edge is projected at its farthest depth, which puts it closest to
    // the centre, so an object is dropped only when even that lies outside.
    const int64_t ax = std::llabs(int64_t(c.x)), az = std::llabs(int64_t(c.z));
    const int32_t far_depth = clamp32(y + r);
    if (r3_centre_x + int64_t(r3_project_depth(clamp32(ax - r), far_depth)) > draw_state.clip_x_max) return 0;
    if (r3_centre_y - int64_t(r3_project_depth(clamp32(az - r), far_depth)) < draw_state.clip_y_min) return 0;
    // A sphere that reaches the near plane counts as crossing the window. Otherwise its outer edge
    // is projected at the nearest depth, where it lands farthest out.
    bool clip = y - r < n;
    if (!clip) {
        const int32_t d = clamp32(y - r);
        clip = r3_centre_x + int64_t(r3_project_depth(clamp32(ax + r), d)) > draw_state.clip_x_max ||
               r3_centre_y - int64_t(r3_project_depth(clamp32(az + r), d)) < draw_state.clip_y_min;
    }
    r3_window_clipping = clip ? 1 : 0;
    const ShapeSet& set = ts_sets[r3_obj_set];
    // A factor of -1 fixes the size at size_limit and 256 leaves it as computed. Others scale in
    // 256ths and are then capped: 128 turns 200 into 100, or into size_limit if that is lower.
    if (set.size_factor == -1) {
        s = set.size_limit;
    } else if (set.size_factor != 256) {
        s = (s * set.size_factor) >> 8;
        if (s > set.size_limit) s = set.size_limit;
        if (s < 0) s = 0;
    }
    r3_obj_size = int16_t(s);
    return 1;
}

int16_t r3_child_list(const PartRecord* parent, int16_t count, const PartRecord* first, const PartRecord** list) {
    int16_t n = 0;
    for (int16_t i = 0; i < count && i < TS_LIST_PARTS; ++i) list[n++] = first + i;
    // The parent comes last, so without sorting its own primitive is drawn over its children. The
    // array must have room for this extra entry.
    if (parent) list[n++] = parent;
    return n;
}

int16_t r3_sort_parts(const PartRecord* parent, int16_t count, const PartRecord** list) {
    int16_t n = 0;
    // Hidden parts are squeezed out in place; n cannot overtake i, so no unread entry is
    // overwritten.
    for (int16_t i = 0; i < count; ++i)
        if (!hidden(list[i])) list[n++] = list[i];
    // Only shapes with flag 0x40 are sorted; the others keep their stored order.
    if (!(shape_now->flags & 0x40) || n < 2) return n;
    int32_t keys[TS_LIST_PARTS + 1];
    const Vec3 e = r3_obj_eye;
    for (int16_t i = 0; i < n; ++i) {
        const PartRecord* p = list[i];
        keys[i] = 0;
        // The parent and parts without a normal keep key 0, the dividing line between the two
        // sides of a sorting plane.
        if (p == parent || p->sort_normal == 0xFF) continue;
        const Vec3 nv = vertex_of(p, p->sort_normal);
        const Vec3 sp = p->sort_point == 0xFF ? Vec3{0, 0, 0} : vertex_of(p, p->sort_point);
        const int32_t q[3] = {sp.x + e.x, sp.y + e.y, sp.z + e.z};
        // The key is the normal times the sum of the sort point and r3_obj_eye, and larger keys
        // are drawn first. Children with keys 5 and -3 thus go before and after the parent's 0.
        keys[i] = int32_t(int64_t(nv.x) * q[0] + int64_t(nv.y) * q[1] + int64_t(nv.z) * q[2]);
    }
    // Selection sort, decreasing; the first of equal keys stays first.
    for (int16_t i = 0; i + 1 < n; ++i) {
        int16_t best = i;
        for (int16_t j = int16_t(i + 1); j < n; ++j)
            if (keys[j] > keys[best]) best = j;
        if (best != i) {
            const int32_t k = keys[best];
            const PartRecord* p = list[best];
            // The entries between move up by one instead of being swapped, which keeps equal keys
            // in order: 1a, 1b, 3 becomes 3, 1a, 1b.
            for (int16_t j = best; j > i; --j) {
                keys[j] = keys[j - 1];
                list[j] = list[j - 1];
            }
            keys[i] = k;
            list[i] = p;
        }
    }
    return n;
}

void r3_draw_parts(const PartRecord* parent, int16_t count, const PartRecord** list) {
    count = r3_sort_parts(parent, count, list);
    for (int16_t i = 0; i < count; ++i) {
        const PartRecord* p = list[i];
        // A parent is also an entry in its own children's list. Without the first test it would
        // descend into itself again; with it, its own primitive is drawn at its sorted place.
        if (p != parent && p->child_count > 0) {
            if (depth_now >= TS_PART_DEPTH) continue;
            const PartRecord* children[TS_LIST_PARTS + 1];
            const int16_t n = r3_child_list(p, p->child_count,
                                            reinterpret_cast<const PartRecord*>(r3_block + p->children), children);
            ++depth_now;
            r3_draw_parts(p, n, children);
            --depth_now;
            continue;
        }
        const int16_t frames = p->frames > 0 ? p->frames : 1;
        // The counter wraps by the number of frames: 7 with 3 frames shows frame 1.
        const int16_t frame = int16_t(counter_of(p) % frames);
        const uint8_t* prim = r3_block + p->primitives + frame * 8;
        part_now = p;
        r3_part_vertices = r3_block + p->vertices;
        r3_part_vertex_count = p->vertex_count;
        if (prim[0] == 0) {
            // Polygons start with the fill routine's clipping off, as the pipeline cuts them to
            // the window itself. Dots and sprites turn it on for their own drawing.
            draw_state.clip_enable = 0;
            if (r3_mode == 0) {
                r3_polygon_a(prim + 2);
            } else if (r3_mode == 3) {
                r3_polygon_c(prim + 2);
            } else {
                r3_polygon_b(prim + 2);
            }
        } else if (prim[0] == 1) {
            r3_draw_dot(prim + 2);
        } else {
            r3_draw_sprite(prim + 2);
        }
    }
}

// Gives a vertex of the current part in camera space, or the object's origin for 0xFF.
LVec3 r3_part_point(uint8_t vertex) {
    const LVec3 o = r3_origin;
    if (vertex == 0xFF || !part_now) return o;
    const Vec3 v = vertex_of(part_now, vertex);
    const int32_t w[3] = {shift_left(v.x, r3_vertex_shift), shift_left(v.y, r3_vertex_shift),
                          shift_left(v.z, r3_vertex_shift)};
    int32_t r[3];
    for (int j = 0; j < 3; ++j) {
        int64_t sum = 0;
        // The vertex is a row vector, so the sum runs down the matrix's columns. Its entries have
        // 14 fraction bits, 16384 being one, and the shift comes after the sum so that the
        // fractions are not lost term by term.
        for (int i = 0; i < 3; ++i) sum += int64_t(w[i]) * r3_obj_matrix.m[i][j];
        r[j] = int32_t(sum >> 14);
    }
    return LVec3{int32_t(uint32_t(o.x) + uint32_t(r[0])), int32_t(uint32_t(o.y) + uint32_t(r[1])),
                 int32_t(uint32_t(o.z) + uint32_t(r[2]))};
}

void r3_draw_sprite(const uint8_t* data) {
    const int16_t index = int16_t(u16_at(data));
    const int16_t world_size = int16_t(u16_at(data + 2));
    const uint8_t nominal = data[4];
    const ShapeSet& set = ts_sets[r3_obj_set];
    const BitmapRecord* bitmap = nullptr;
    // With -1 the index runs through all bitmap slots; otherwise it counts inside the one slot
    // named by the set. If neither finds a bitmap, nothing is drawn.
    if (set.sprite_set == -1) {
        bitmap = ts_bitmap(index);
    } else if (set.sprite_set >= 0 && set.sprite_set < ts_bitmap_slots) {
        const BitmapSetSlot& s = ts_bitmap_sets[set.sprite_set];
        if (s.set && index >= 0 && index < s.count) bitmap = reinterpret_cast<BitmapSet>(r3_near(s.set))[index];
    }
    if (!bitmap) return;
    const LVec3 p = r3_part_point(data[5]);
    if (p.y < r3_near_dist) return;
    int64_t size = r3_obj_size;
    // A world size is projected at the sprite's own depth; 0 falls back on the size of the whole
    // object, which has the set's size factor in it.
    if (world_size != 0) size = (int64_t(shift_left(world_size, r3_vertex_shift)) << r3_zoom) / p.y;
    // A nonzero nominal width stands in for the bitmap's width when the scale is worked out.
    const int32_t width = nominal ? nominal : bitmap->width;
    const int32_t h = (width > bitmap->height ? width : int32_t(bitmap->height)) >> 1;
    if (size <= 0 || h == 0) return;
    // The scale is in 1024ths of the bitmap and size is a half extent: size 20 for a bitmap 80
    // wide and less high gives h = 40 and scale 512, half size. It is capped to fit the hook's
    // 16-bit argument.
    int64_t scale = (size << 10) / h;
    if (scale > INT16_MAX) scale = INT16_MAX;
    int32_t x, y;
    screen_point(p, &x, &y);
    const int32_t left = x - bitmap->width / 2, top = y - bitmap->height / 2;
    if (left > draw_state.clip_x_max || left + bitmap->width <= draw_state.clip_x_min ||
        top > draw_state.clip_y_max || top + bitmap->height <= draw_state.clip_y_min)
        return;
    draw_state.clip_enable = 1;
    if (r3_draw_bitmap_hook) r3_draw_bitmap_hook(bitmap, int16_t(x), int16_t(y), 0, int16_t(scale));
}

void r3_draw_dot(const uint8_t* data) {
    const int16_t radius_units = int16_t(u16_at(data));
    const LVec3 p = r3_part_point(data[2]);
    if (p.y < r3_near_dist) return;
    int32_t x, y;
    screen_point(p, &x, &y);
    int64_t radius = (int64_t(shift_left(radius_units, r3_vertex_shift)) << r3_zoom) / p.y;
    // Capped at 256 before the narrowing below, since a dot close to the eye can project to a very
    // large radius.
    if (radius > 256) radius = 256;
    if (radius <= 0) return;
    const int32_t rr = int32_t(radius);
    if (x > draw_state.clip_x_max || x + rr + rr / 4 <= draw_state.clip_x_min || y > draw_state.clip_y_max ||
        y + rr <= draw_state.clip_y_min)
        return;
    draw_state.clip_enable = 1;
    draw_state.fill_enable = 1;
    // The record holds one colour for 256-colour drawing and one for the other case; the colour
    // map, when there is one, is applied to whichever was chosen.
    uint8_t colour = draw_state.colour256 ? data[3] : data[4];
    if (const uint8_t* map = r3_near(r3_colour_map)) colour = map[colour];
    draw_state.fill_colour = colour;
    draw_state.line_colour = colour;
    if (r3_fill_circle_hook) r3_fill_circle_hook(int16_t(rr), int16_t(x), int16_t(y));
}
