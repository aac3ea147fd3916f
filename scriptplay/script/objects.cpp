/*
 * Plays, draws and compares the script's animated objects. An update pass measures where an object
 * stands, restores the background over what changed, paints by depth into the back picture, then
 * advances the animations and notes which objects overlap. Drawing and measuring share one routine
 * that walks the pieces of a frame and passes its result through the obj_box globals, so a caller
 * has to take the box before the next frame is drawn or measured. The old box of an object is what
 * it occupies in the back picture, and a left of -1 means it is not there. The script operations
 * at the end read their operands in a fixed order and work on the same table.
 */
#include "scriptplay/script/objects.h"

#include "scriptplay/base/files.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/script/cine.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tilemap.h"
#include "scriptplay/script/walk.h"
#include "scriptplay/script/tot.h"

#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

// The box starts out empty, so a reader that comes before the first draw finds OBJ_EMPTY instead
// of a rectangle.
int16_t obj_box_left = OBJ_EMPTY, obj_box_top = 0, obj_box_right = 0, obj_box_bottom = 0;
int16_t obj_first_left = 0, obj_first_top = 0, obj_first_right = 0, obj_first_bottom = 0;

namespace {

// Header layout as read here: default x and y at bytes 2 and 4, the end-of-cycle shift at 6 and 8,
// a blit mode flag at 10 and the frame count at 11. Frame pieces follow directly.
inline constexpr int ANIM_HEADER = 13;
// Keyboard scan code of the right shift key, used as an index into key_state.
inline constexpr uint8_t RIGHT_SHIFT = 0x36;

int16_t s16_at(const uint8_t* p) { return int16_t(scr_peek_u16(p)); }
uint8_t* state_of(const AnimObject& o) { return pc::mem_at(o.state); }
int32_t get32(pc::FarPtr p) { return int32_t(scr_peek_u32(pc::mem_at(p))); }
// Stores low byte first, one byte at a time, so the target needs no alignment and the host's byte
// order does not matter.
void put32(pc::FarPtr p, int32_t v) {
    uint8_t* m = pc::mem_at(p);
    for (int i = 0; i < 4; ++i) m[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// The bytes of an animation from its header on.
int32_t animation_room(int16_t layer, const uint8_t* a) {
    // The pointer must lie inside the description block of that same layer; the result is what
    // remains from there to the end of the block.
    const Layer& l = lay_anim[layer];
    return l.desc_room - int32_t(a - l.desc);
}

// The first piece of a frame, or null when the frame does not exist or
// its pieces run past the animation.
const uint8_t* frame_pieces(const uint8_t* a, int32_t room, int16_t frame) {
    // Frames lie back to back without an index, so the earlier ones are walked piece by piece. A
    // piece takes 5 bytes, and a last byte of 1 means another follows in the same frame. With
    // three pieces in frame 0 and one in frame 1, frame 2 starts at 13 + 15 + 5 = 33.
    if (frame < 0 || frame >= scr_peek_u16(a + 11)) return nullptr;
    int32_t at = ANIM_HEADER;
    for (int16_t f = 0; f < frame; ++f) {
        while (at + 5 <= room && a[at + 4] == 1) at += 5;
        at += 5;
    }
    return at + 5 <= room ? a + at : nullptr;
}

// The high bits push the signed low byte further from zero in steps of 128: low 5 with high 1
// gives 133, low -5 with high 1 gives -133. The range is -512 to 511.
int16_t piece_offset(uint8_t low, int high) {
    const int8_t v = int8_t(low);
    return int16_t(v >= 0 ? v + high * 128 : v - high * 128);
}

struct Box {
    int16_t left, top, right, bottom;
};
// Edges are inclusive, so boxes that share a single row or column of pixels count as overlapping.
bool overlaps(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
Box old_box(const AnimObject& o) { return {o.old_left, o.old_top, o.old_right, o.old_bottom}; }
Box new_box(const AnimObject& o) { return {o.new_left, o.new_top, o.new_right, o.new_bottom}; }

// The bounding box of an object's current frame at its position.
Box frame_box(const AnimObject& o) {
    const uint8_t* st = state_of(o);
    // A missing animation or frame makes obj_draw_frame return without touching the box. Emptying
    // it first keeps a stale rectangle from passing as the result.
    obj_box_left = OBJ_EMPTY;
    obj_draw_frame(st[anim::ANIMATION], st[anim::FRAME], st[anim::LAYER], 0, int16_t(get32(o.x)), int16_t(get32(o.y)),
                   0);
    return {obj_box_left, obj_box_top, obj_box_right, obj_box_bottom};
}

void outline(const AnimObject& o) {
    // The outline goes straight to the screen picture and appears just while break_flag is set and
    // the key's state byte reads 0xFF.
    if (!break_flag || key_state[RIGHT_SHIFT] != 0xFF) return;
    draw_rec.dest = PIC_SCREEN;
    draw_rec.dest_x = o.new_left;
    draw_rec.dest_y = o.new_top;
    draw_rec.width = o.new_right;
    draw_rec.height = o.new_bottom;
    draw_rec.colour = 15;
    draw_op(DRAW_FRAME);
}

// Advances one object by one pass: a queued animation first, then pause, delay and the rules of
// its play mode.
void step(AnimObject& o, int16_t n) {
    uint8_t* st = state_of(o);
    // This comes before the pause test because mode 7 pauses itself on its last frame; a queued
    // animation is what wakes it again.
    if (st[anim::MODE] == 7 && st[anim::QUEUED] != 255) {
        st[anim::ANIMATION] = st[anim::QUEUED];
        st[anim::FRAME] = 0;
        st[anim::QUEUED] = 255;
        st[anim::PAUSED] = 0;
    }
    if (st[anim::PAUSED]) return;
    // A frame lasts DELAY + 1 passes: with a delay of 2, two calls merely count and the third
    // moves on.
    if (o.delay_counter < st[anim::DELAY]) {
        ++o.delay_counter;
        return;
    }
    o.delay_counter = 0;
    const uint8_t mode = st[anim::MODE];
    // On a tile map, modes 100 and 101 are moved by the tile code, and higher modes leave the
    // frame as it is.
    if (tile_map_loaded() && mode >= 100) {
        if (mode <= 101) tile_object_step(n);
        return;
    }
    // Mode 4 is the resting state on frame 0. Mode 3 turns into it after playing through once.
    if (mode == 4) {
        st[anim::FRAME] = 0;
        st[anim::PAUSED] = 1;
        return;
    }
    const uint8_t* a = obj_animation(st[anim::LAYER], st[anim::ANIMATION]);
    if (!a) return;
    const uint16_t count = scr_peek_u16(a + 11);
    // Mode 8 holds whatever frame was set, so the end handling below is reached just when that
    // frame lies past the count.
    if (mode != 8) st[anim::FRAME] = uint8_t(st[anim::FRAME] + 1);
    if (st[anim::FRAME] < count) {
        st[anim::ENDED] = 0;
        return;
    }
    // ENDED stays set until a later step lands on a frame inside the count, which gives the script
    // time to see it.
    st[anim::ENDED] = 1;
    switch (mode) {
    case 0: st[anim::FRAME] = 0; break;
    case 1:
        st[anim::FRAME] = 0;
        // The shift from the header moves the object as the cycle restarts, so a repeated walk
        // carries on from where the last cycle stopped.
        put32(o.x, get32(o.x) + s16_at(a + 6));
        put32(o.y, get32(o.y) + s16_at(a + 8));
        break;
    case 2:
        st[anim::FRAME] = 0;
        // The mode stays 2 and the NEXT bytes are kept, so the follow-up animation repeats itself
        // unless the script changes them.
        st[anim::ANIMATION] = st[anim::NEXT_ANIMATION];
        st[anim::LAYER] = st[anim::NEXT_LAYER];
        break;
    case 3:
        st[anim::FRAME] = 0;
        st[anim::MODE] = 4;
        break;
    case 5:
        st[anim::FRAME] = 0;
        // Hiding is enough here: the old box is still set, so the next pass takes the object once
        // more and erases it.
        st[anim::VISIBILITY] = 1;
        break;
    case 6:
    case 7:
        // Steps back onto the last frame, for example 4 of a count of 5, and freezes there.
        st[anim::FRAME] = uint8_t(count - 1);
        st[anim::PAUSED] = 1;
        break;
    default: break;
    }
}

// Operand n of operations 23 to 25: an object of the table, else null.
AnimObject* object(int16_t n) { return obj_table && n >= 0 && n < obj_count ? &obj_table[n] : nullptr; }

void put_ref(uint16_t ref, int32_t v) { expr_var_put(ref, 4, uint32_t(v)); }

}  // namespace

// An entry too close to the end of the layer's data to hold a full header also gives null, so
// callers may read the header bytes unchecked.
uint8_t* obj_animation(int16_t layer, int16_t animation) {
    if (layer < 0 || layer >= LAY_LAYERS || !lay_anim[layer].used) return nullptr;
    uint8_t* a = lay_entry(lay_anim[layer], animation);
    return a && animation_room(layer, a) >= ANIM_HEADER ? a : nullptr;
}

// Walks the pieces of a frame, clips them as the flags ask, blits them when draw is set and
// gathers their bounding box. With draw 0 it just measures. A missing animation or frame returns
// early and leaves the shared box as it was.
void obj_draw_frame(int16_t animation, int16_t frame, int16_t layer, uint16_t flags, int16_t x, int16_t y,
                    uint8_t draw) {
    const uint8_t* a = obj_animation(layer, animation);
    if (!a) return;
    const int32_t room = animation_room(layer, a);
    const uint8_t* p = frame_pieces(a, room, frame);
    if (!p) return;
    if (flags & OBJ_SAVE) {
        // The area to save must be known before anything is painted, so the frame is first
        // measured by a call with no flags, which also ends the recursion. The count rises just
        // when the push succeeded.
        obj_draw_frame(animation, frame, layer, 0, x, y, 0);
        if (obj_box_left != OBJ_EMPTY &&
            scr_rect_push(obj_box_left, obj_box_top, int16_t(obj_box_right - obj_box_left + 1),
                          int16_t(obj_box_bottom - obj_box_top + 1)))
            ++*scr_rect_count;
    }
    if (x == OBJ_DEFAULT) x = s16_at(a + 2);
    if (y == OBJ_DEFAULT) y = s16_at(a + 4);
    // Right and bottom edges are inclusive: an area at 0 with width 320 ends at 319.
    const int16_t area_r = int16_t(obj_area_x + obj_area_width - 1), area_b = int16_t(obj_area_y + obj_area_height - 1);
    // With OBJ_CLIP_BOX the box is input, cut down in place to the object area, so a caller must
    // set it again before each such call. Otherwise it is output and starts empty.
    if (flags & OBJ_CLIP_BOX) {
        obj_box_left = std::max(obj_box_left, obj_area_x);
        obj_box_top = std::max(obj_box_top, obj_area_y);
        obj_box_right = std::min(obj_box_right, area_r);
        obj_box_bottom = std::min(obj_box_bottom, area_b);
    } else {
        obj_box_left = OBJ_EMPTY;
    }
    const Layer& lay = lay_anim[layer];
    const uint8_t* end = a + room;
    for (; p + 5 <= end; p += 5) {
        // Byte 0 packs three values: the picture number from 1 in the low four bits, then two high
        // bits of the y offset and two of the x offset. 0x52 means picture index 1 with both high
        // parts 1. An unknown picture skips its piece, not the rest of the frame.
        const int pic = (p[0] & 15) - 1;
        const uint8_t* r = pic >= 0 && pic < lay.pictures ? lay_rects(lay, pic) : nullptr;
        // Rectangles take 8 bytes, so number 3 needs 32 bytes of room. Their words come as left,
        // right, top, bottom.
        if (r && 8 * (p[1] + 1) <= lay.rect_room[pic]) {
            r += 8 * p[1];
            int32_t x1 = s16_at(r), x2 = s16_at(r + 2), y1 = s16_at(r + 4), y2 = s16_at(r + 6);
            int32_t px = x + piece_offset(p[2], p[0] >> 6), py = y + piece_offset(p[3], (p[0] >> 4) & 3);
            bool clip = flags & (OBJ_CLIP_AREA | OBJ_CLIP_BOX);
            const bool box = flags & OBJ_CLIP_BOX;
            const int32_t cl = box ? obj_box_left : obj_area_x, ct = box ? obj_box_top : obj_area_y;
            const int32_t cr = box ? obj_box_right : area_r, cb = box ? obj_box_bottom : area_b;
            // Cutting the left or top moves the source start together with the destination, so the
            // remaining pixels keep their place. The right and bottom tests rely on those adjusted
            // values: px 300, x1 0, x2 39 and a limit of 319 leave x2 at 19.
            if (clip) {
                if (px < cl) x1 += cl - px, px = cl;
                if (py < ct) y1 += ct - py, py = ct;
                if (px + (x2 - x1) > cr) x2 = x1 + cr - px;
                if (py + (y2 - y1) > cb) y2 = y1 + cb - py;
            }
            // A piece clipped away entirely ends up with crossed edges and must neither be drawn
            // nor widen the box.
            if (x1 <= x2 && y1 <= y2) {
                if (draw) {
                    draw_rec.source = int16_t(lay.slots[pic]);
                    draw_rec.dest = PIC_BACK;
                    draw_rec.source_x = int16_t(x1);
                    draw_rec.source_y = int16_t(y1);
                    draw_rec.width = int16_t(x2 - x1 + 1);
                    draw_rec.height = int16_t(y2 - y1 + 1);
                    draw_rec.dest_x = int16_t(px);
                    draw_rec.dest_y = int16_t(py);
                    draw_rec.blit_mode = int16_t(a[10] ? 3 : 0);
                    draw_op((flags & OBJ_BLIT_TOO) ? DRAW_BLIT_TOO : DRAW_BLIT);
                }
                // In clip box mode the box has to stay fixed, since the following pieces are
                // clipped against it too.
                if (!box) {
                    const int16_t l = int16_t(px), t = int16_t(py), rr = int16_t(px + x2 - x1),
                                  b = int16_t(py + y2 - y1);
                    if (obj_box_left == OBJ_EMPTY) {
                        obj_box_left = obj_first_left = l;
                        obj_box_top = obj_first_top = t;
                        obj_box_right = obj_first_right = rr;
                        obj_box_bottom = obj_first_bottom = b;
                    } else {
                        obj_box_left = std::min(obj_box_left, l);
                        obj_box_top = std::min(obj_box_top, t);
                        obj_box_right = std::max(obj_box_right, rr);
                        obj_box_bottom = std::max(obj_box_bottom, b);
                    }
                }
            }
        }
        if (p[4] != 1) break;
    }
}

// Runs one pass in a fixed order: choose the objects, measure them, restore backgrounds, sort,
// paint, step, find overlaps. The cine tracks advance even when there is no object table.
void obj_update_all() {
    cine_tracks_step();
    if (!obj_table) return;
    const int16_t n = obj_count;
    uint8_t* active = obj_work_order;
    // An entry takes two bytes and an object enters at most once, so the list fits in the array's
    // four bytes per object.
    auto* order = reinterpret_cast<uint8_t*>(obj_work_boxes);  // u16 object numbers
    const bool skip_same = script_base && script_base[TOT_VERSION] >= '3';
    for (int16_t j = 0; j < n; ++j) {
        AnimObject& o = obj_table[j];
        uint8_t* st = state_of(o);
        st[anim::OVERLAP] = OBJ_NO_OVERLAP;
        // A hidden object stays in the pass while it still has an old box, which lets it be erased
        // once. Visibility 2 leaves it out altogether.
        active[j] = st[anim::VISIBILITY] != 2 && (st[anim::VISIBILITY] == 0 || o.old_left != -1);
    }
    int min_depth = 256, max_depth = -1;
    for (int16_t j = 0; j < n; ++j) {
        if (!active[j]) continue;
        AnimObject& o = obj_table[j];
        uint8_t* st = state_of(o);
        // This inverted box has a negative size, so an object without visible pieces restores
        // nothing.
        o.new_left = o.new_top = 1000;
        o.new_right = o.new_bottom = 0;
        o.redraw = 0;
        const bool shown = st[anim::VISIBILITY] == 0;
        const bool has_old = o.old_left != -1;
        // An object is due in the same pass in which step() will move it on, so its current frame
        // is painted before it is left.
        if (shown && !st[anim::PAUSED] && o.delay_counter >= st[anim::DELAY]) {
            o.redraw = 1;
            const Box b = frame_box(o);
            if (!has_old) {
                if (b.left != OBJ_EMPTY) o.new_left = b.left, o.new_top = b.top, o.new_right = b.right, o.new_bottom = b.bottom;
            } else {
                // The new box covers both the old and the new place, so one background copy erases
                // the old image and clears the ground for the next.
                o.new_left = o.old_left, o.new_top = o.old_top, o.new_right = o.old_right, o.new_bottom = o.old_bottom;
                if (b.left != OBJ_EMPTY) {
                    o.new_left = std::min(o.new_left, b.left);
                    o.new_top = std::min(o.new_top, b.top);
                    o.new_right = std::max(o.new_right, b.right);
                    o.new_bottom = std::max(o.new_bottom, b.bottom);
                }
                // Same frame and no growth beyond the old box means nothing to repaint, and the
                // object is handled as a still one below.
                if (skip_same && o.new_left == o.old_left && o.new_top == o.old_top && o.new_right == o.old_right &&
                    o.new_bottom == o.old_bottom && st[anim::LAYER] == st[anim::LAST_LAYER] &&
                    st[anim::ANIMATION] == st[anim::LAST_ANIMATION] && st[anim::FRAME] == st[anim::LAST_FRAME])
                    o.redraw = 0;
            }
        } else if (shown) {
            // A paused or waiting object is painted just when it is not in the back picture yet;
            // otherwise it keeps its old box.
            if (!has_old) {
                o.redraw = 1;
                const Box b = frame_box(o);
                if (b.left != OBJ_EMPTY) o.new_left = b.left, o.new_top = b.top, o.new_right = b.right, o.new_bottom = b.bottom;
            } else {
                o.new_left = o.old_left, o.new_top = o.old_top, o.new_right = o.old_right, o.new_bottom = o.old_bottom;
            }
        } else {
            // Now hidden but still in the picture: marking it for redraw erases its old place, and
            // the paint loop draws nothing for it.
            o.redraw = 1;
            o.new_left = o.old_left, o.new_top = o.old_top, o.new_right = o.old_right, o.new_bottom = o.old_bottom;
        }
        st[anim::LAST_LAYER] = st[anim::LAYER];
        st[anim::LAST_ANIMATION] = st[anim::ANIMATION];
        st[anim::LAST_FRAME] = st[anim::FRAME];
        if (o.redraw || shown) {
            min_depth = std::min<int>(min_depth, st[anim::DEPTH]);
            max_depth = std::max<int>(max_depth, st[anim::DEPTH]);
        }
    }
    // The backgrounds behind what changes.
    for (int16_t j = 0; j < n; ++j) {
        AnimObject& o = obj_table[j];
        if (!active[j] || !o.redraw || o.old_left == -1) continue;
        const int16_t l = std::max(o.new_left, obj_area_x), t = std::max(o.new_top, obj_area_y);
        const int16_t w = int16_t(o.new_right - l + 1), h = int16_t(o.new_bottom - t + 1);
        if (w > 0 && h > 0) {
            draw_rec.source = PIC_OBJECTS;
            draw_rec.dest = PIC_BACK;
            // PIC_OBJECTS holds the object area from its own corner, so the area origin is taken
            // off the source: x 40 in an area starting at 32 reads column 8.
            draw_rec.source_x = int16_t(l - obj_area_x);
            draw_rec.source_y = int16_t(t - obj_area_y);
            draw_rec.width = w;
            draw_rec.height = h;
            draw_rec.dest_x = l;
            draw_rec.dest_y = t;
            draw_rec.blit_mode = 0;
            draw_op(DRAW_BLIT_TOO);
        }
        // The image is gone from the back picture now. A shown object gets a fresh box when
        // painted; a hidden one keeps -1 and drops out of the next pass.
        o.old_left = o.old_right = o.old_top = o.old_bottom = -1;
    }
    // The draw order: by depth, then table order; on a tile map the lower
    // bottom last among equal depths.
    int16_t m = 0;
    for (int d = min_depth; d <= max_depth; ++d)
        for (int16_t j = 0; j < n; ++j) {
            if (!active[j]) continue;
            const uint8_t* st = state_of(obj_table[j]);
            if (st[anim::DEPTH] == d && (obj_table[j].redraw || st[anim::VISIBILITY] == 0)) {
                order[2 * m] = uint8_t(j);
                order[2 * m + 1] = uint8_t(j >> 8);
                ++m;
            }
        }
    auto at = [&](int16_t i) { return int16_t(order[2 * i] | order[2 * i + 1] << 8); };
    if (tile_map_loaded())
        for (int16_t i = 0; i < m; ++i)
            for (int16_t k = int16_t(i + 1); k < m; ++k) {
                const AnimObject &a = obj_table[at(i)], &b = obj_table[at(k)];
                if (state_of(a)[anim::DEPTH] != state_of(b)[anim::DEPTH]) continue;
                // On equal bottoms, an object with RAISE 1 moves behind the other in the list and
                // so is painted over it.
                if (a.new_bottom > b.new_bottom || (a.new_bottom == b.new_bottom && state_of(a)[anim::RAISE] == 1)) {
                    std::swap(order[2 * i], order[2 * k]);
                    std::swap(order[2 * i + 1], order[2 * k + 1]);
                }
            }
    for (int16_t i = 0; i < m; ++i) {
        const int16_t j = at(i);
        AnimObject& o = obj_table[j];
        const uint8_t* st = state_of(o);
        const bool shown = st[anim::VISIBILITY] == 0;
        if (o.redraw) {
            if (!shown) {
                // Nothing is painted for a hidden object, so the shared box is set by hand to the
                // erased rectangle before the tile layers are drawn.
                obj_box_left = o.new_left, obj_box_top = o.new_top, obj_box_right = o.new_right,
                obj_box_bottom = o.new_bottom;
            } else {
                obj_draw_frame(st[anim::ANIMATION], st[anim::FRAME], st[anim::LAYER], OBJ_CLIP_AREA | OBJ_BLIT_TOO,
                               int16_t(get32(o.x)), int16_t(get32(o.y)), 1);
                if (obj_box_left != OBJ_EMPTY) {
                    // Recorded after clipping to the object area, so the old box holds what really
                    // went into the back picture.
                    o.old_left = obj_box_left, o.old_top = obj_box_top, o.old_right = obj_box_right,
                    o.old_bottom = obj_box_bottom;
                } else {
                    o.old_left = o.old_right = o.old_top = o.old_bottom = -1;
                }
            }
            tile_draw_layers(int16_t(st[anim::DEPTH] + 1));
            outline(o);
            continue;
        }
        // Still: redrawn into what the changes around it uncovered.
        for (int16_t k = 0; k < n; ++k) {
            const AnimObject& r = obj_table[k];
            if (!active[k] || !r.redraw || !overlaps(new_box(r), old_box(o))) continue;
            // Set again for each changed neighbour, because obj_draw_frame trims the clip box in
            // place. Painting at this object's turn in the order keeps nearer objects on top.
            obj_box_left = r.new_left, obj_box_top = r.new_top, obj_box_right = r.new_right,
            obj_box_bottom = r.new_bottom;
            obj_draw_frame(st[anim::ANIMATION], st[anim::FRAME], st[anim::LAYER], OBJ_CLIP_BOX | OBJ_BLIT_TOO,
                           int16_t(get32(o.x)), int16_t(get32(o.y)), 1);
            tile_draw_layers(int16_t(st[anim::DEPTH] + 1));
        }
    }
    // Stepping waits until painting is over, so frames and visibility do not change halfway
    // through a pass.
    for (int16_t j = 0; j < n; ++j)
        if (active[j] && state_of(obj_table[j])[anim::VISIBILITY] == 0) step(obj_table[j], j);
    for (int16_t i = 0; i < n; ++i) {
        const AnimObject& a = obj_table[i];
        if (!active[i] || state_of(a)[anim::VISIBILITY] != 0 || a.old_left == -1) continue;
        for (int16_t j = 0; j < n; ++j) {
            const AnimObject& b = obj_table[j];
            if (j == i || !active[j] || state_of(b)[anim::VISIBILITY] != 0 || b.old_left == -1) continue;
            // A later i overwrites an earlier one: if objects 0 and 2 both touch object 5, its
            // OVERLAP ends up as 2. The boxes compared are those just painted, not positions after
            // the step.
            if (overlaps(old_box(a), old_box(b))) state_of(b)[anim::OVERLAP] = uint8_t(i);
        }
    }
}

void xop_obj_draw_frame() {
    // Operands come as x, y, layer, animation, frame and then a plain word of flags. This order is
    // the script format and must not change.
    const int16_t x = expr_eval(), y = expr_eval();
    const int16_t layer = expr_eval(), animation = expr_eval(), frame = expr_eval();
    const uint16_t flags = scr_read_u16();
    obj_draw_frame(animation, frame, layer, flags, x, y, 1);
}

// Places an object and sets its first 11 state bytes, LAYER to NEXT_LAYER. A 'c' in the script
// instead of an expression keeps that byte. Operands are read in full before the object number is
// checked, so a bad number still leaves the script at the next operation.
void xop_obj_set_coords() {
    const int16_t n = expr_eval();
    const int16_t x = expr_eval(), y = expr_eval();
    uint8_t bytes[11];
    bool keep[11];
    for (int i = 0; i < 11; ++i) {
        keep[i] = script_pos < script_end && *script_pos == 'c';
        if (keep[i])
            ++script_pos;
        else
            bytes[i] = uint8_t(expr_eval());
    }
    AnimObject* o = object(n);
    if (!o) return;
    put32(o->x, x);
    put32(o->y, y);
    uint8_t* st = state_of(*o);
    for (int i = 0; i < 11; ++i)
        if (!keep[i]) st[i] = bytes[i];
    // Comes last, when the position and state bytes are already in place.
    if (st[anim::MODE] == 100 || st[anim::MODE] == 101) tile_object_prepare(n);
}

void xop_anim_frame_info() {
    const int16_t layer = expr_eval(), animation = expr_eval();
    uint16_t refs[4];
    for (uint16_t& r : refs) r = expr_var_index();
    const uint8_t* a = obj_animation(layer, animation);
    // With no such animation the four variables keep their values.
    if (!a) return;
    put_ref(refs[0], scr_peek_u16(a + 6));
    put_ref(refs[1], scr_peek_u16(a + 8));
    put_ref(refs[2], scr_peek_u16(a));
    put_ref(refs[3], scr_peek_u16(a + 11));
}

// Measures the current frame at the current position, without clipping and without painting. Left
// and top are raised to 0, right and bottom go out unchanged. A hidden, missing or empty object
// leaves the variables alone.
void xop_obj_bounds() {
    const int16_t n = expr_eval();
    uint16_t refs[4];
    for (uint16_t& r : refs) r = expr_var_index();
    const AnimObject* o = object(n);
    if (!o || state_of(*o)[anim::VISIBILITY] != 0) return;
    const Box b = frame_box(*o);
    if (b.left == OBJ_EMPTY) return;
    put_ref(refs[0], std::max<int16_t>(b.left, 0));
    put_ref(refs[1], std::max<int16_t>(b.top, 0));
    put_ref(refs[2], b.right);
    put_ref(refs[3], b.bottom);
}
