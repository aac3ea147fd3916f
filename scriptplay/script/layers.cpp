/*
 * Loads scene layers from the script stream, draws static ones into the back buffer, and keeps the
 * object table with the background slot 22. A load reads its parameters at script_pos, finds the
 * description, then gives each picture a slot counted in lay_share and a rectangle table, which
 * comes through lay_cache when it is loaded from outside. Freeing walks the same counts down, so a
 * slot or table goes only with its last user. Drawing follows entries and rectangles by offset,
 * each checked against the bytes known to be readable, and hands its work to draw_op through the
 * global draw_rec.
 */
#include "scriptplay/script/layers.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/objects.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"

#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

Layer lay_static[LAY_LAYERS];
Layer lay_anim[LAY_LAYERS];
LayShare lay_share[LAY_SHARED_SLOTS];
LayCacheEntry lay_cache[LAY_CACHE];
int16_t lay_search[2] = {-1, -1};

// Null means no table has been made; xop_obj_table_init tests this pointer, not obj_count, because
// a table of 0 objects is allowed.
AnimObject* obj_table = nullptr;
int16_t obj_count = 0;
// Four bytes an object here and one an object in obj_work_order, allocated and released together
// with obj_table.
uint8_t* obj_work_boxes = nullptr;
uint8_t* obj_work_order = nullptr;
// The area as the script gave it, before any scaling; the size also tells whether slot 22 can be
// kept at the next init.
int16_t obj_area_x = 0, obj_area_y = 0, obj_area_width = 0, obj_area_height = 0;

namespace {

// Null becomes 0:0, which lay_entry and lay_rects turn back into null.
pc::FarPtr far(const uint8_t* p) { return p ? pc::far_of(p) : pc::FarPtr{}; }

void skip(int32_t n) {
    // The step is held between 0 and the bytes left, so a wrong count in the script moves
    // script_pos neither backwards nor past script_end.
    const int32_t left = int32_t(script_end - script_pos);
    script_pos += std::clamp(n, int32_t(0), std::max(left, int32_t(0)));
}

void forget(Layer& l, bool is_static) {
    // Only clears the record: whatever its pointers own must have been released before.
    l = {};
    l.pictures = int16_t(is_static ? -1 : 0);
    l.res_id = -1;
}

// A slot that holds picture id for the layers, else the highest empty one
// from 19 down; -1 when there is none.
int16_t slot_for(int16_t id, bool* found) {
    for (int16_t s = 0; s < LAY_SHARED_SLOTS; ++s)
        if (lay_share[s].uses > 0 && lay_share[s].id == id) {
            *found = true;
            return s;
        }
    *found = false;
    // A slot with no layer uses may still hold a picture put there by other code, hence the test
    // of pic_slots as well.
    for (int16_t s = LAY_SHARED_SLOTS - 1; s >= 0; --s)
        if (lay_share[s].uses == 0 && !pic_slots[s]) return s;
    return -1;
}

int16_t layer_load(Layer* layers, bool is_static, uint8_t shared) {
    // Read even for a shared load, which then ignores the number: the expression has to be
    // consumed to reach the parameters behind it.
    int16_t l = expr_eval();
    uint16_t words = 0;
    uint8_t* words_at = nullptr;
    if (is_static) {
        words = scr_read_u16();
        words_at = script_pos;
        skip(2 * int32_t(words));
    }
    const int16_t pictures = int16_t(scr_read_u16());
    const int16_t id = int16_t(scr_read_u16());
    if (pictures < 0 || pictures > LAY_PICTURES)
        System_Err(LAY_ERROR_CODE, "Trop d'images dans une couche (%d)", int(pictures));
    // A shared load looks for a layer with the same description first. The layer itself has no use
    // count, so a single free releases it for everyone who was given its number.
    if (shared) {
        for (int16_t k = 0; k < LAY_LAYERS; ++k)
            if (layers[k].used && layers[k].res_id == id) {
                // Each picture takes four words, 8 bytes; they are passed over so that the script
                // goes on behind the command.
                skip(8 * int32_t(pictures));
                return k;
            }
        l = -1;
        for (int16_t k = 0; k < LAY_LAYERS && l < 0; ++k)
            if (!layers[k].used) l = k;
        if (l < 0) System_Err(LAY_ERROR_CODE, "Plus de couche libre");
    } else if (l < 0 || l >= LAY_LAYERS) {
        // The code below indexes layers[l] without another check and relies on System_Err not
        // returning.
        System_Err(LAY_ERROR_CODE, "Couche %d invalide", int(l));
    } else if (layers[l].used) {
        // A layer loaded over is given back first: nothing of it leaks.
        if (is_static)
            xop_static_layer_free(l);
        else
            xop_anim_layer_free(l);
    }
    // The 100 tells the caller of a shared load that the layer is new: layer 3 gives 103 when just
    // loaded, but 3 when it was found above.
    const int16_t result = int16_t(shared ? l + 100 : l);
    Layer& lay = layers[l];
    forget(lay, is_static);
    uint8_t owner = 0;
    uint8_t* desc = nullptr;
    // From 30000 on the description is a block of its own that layer_free must release; a lower id
    // points into data already loaded, which the layer does not own.
    if (id >= 30000) {
        desc = tot_res_load_ext(id, nullptr, nullptr);
        owner = 1;
    } else {
        desc = tot_res_find(id);
    }
    // Fewer than 2 bytes cannot even hold the count word read below.
    const int32_t room = lay_room(desc);
    if (!desc || room < 2) {
        // Nothing to describe the layer: its pictures are passed over and
        // it stays free.
        if (desc && owner) ram_free(desc);
        skip(8 * int32_t(pictures));
        return result;
    }
    lay.used = 1;
    lay.pictures = pictures;
    lay.res_id = id;
    lay.owner = owner;
    lay.desc = desc;
    lay.desc_room = room;
    // Only the offsets inside the description count.
    const int32_t count = std::min<int32_t>(scr_peek_u16(desc), (room - 2) / 2);
    lay.count = uint16_t(count);
    // At least one element, so that a description with no entries still gets a real block for
    // layer_free to release.
    lay.entries = static_cast<pc::FarPtr*>(lay_alloc(int32_t(sizeof(pc::FarPtr)) * std::max(count, int32_t(1))));
    lay.rects = static_cast<pc::FarPtr*>(lay_alloc(int32_t(sizeof(pc::FarPtr)) * LAY_PICTURES));
    for (int32_t k = 0; k < count; ++k) {
        const uint16_t o = scr_peek_u16(desc + 2 + 2 * k);
        // A static piece needs 4 bytes for its background and element count, an animation at least
        // 1; an entry that fails this stays 0:0 and is treated as absent.
        lay.entries[k] = o + (is_static ? 4 : 1) <= room ? far(desc + o) : pc::FarPtr{};
    }
    for (int p = 0; p < LAY_PICTURES; ++p) lay.rects[p] = pc::FarPtr{};
    if (is_static) {
        // The script's words replace the first word of each piece, the background picture that
        // lay_static_draw reads. They are written into the description itself, and words beyond
        // its count are ignored.
        const int32_t n = std::min<int32_t>(words, count);
        for (int32_t k = 0; k < n; ++k)
            if (uint8_t* e = lay_entry(lay, k)) memcpy(e, words_at + 2 * k, 2);
    }
    for (int p = 0; p < pictures; ++p) {
        const int16_t rect_id = int16_t(scr_read_u16());
        int16_t w = int16_t(scr_read_u16()), h = int16_t(scr_read_u16());
        const int16_t picture = int16_t(scr_read_u16());
        uint8_t* rects = nullptr;
        if (rect_id >= 30000) {
            rects = lay_res_acquire(rect_id);
            // Bit 0 belongs to the description, so pictures 0 to 6 take bits 1 to 7 and fill the
            // byte; a larger LAY_PICTURES would need a wider owner.
            lay.owner = uint8_t(lay.owner | 1 << (p + 1));
        } else {
            rects = tot_res_find(rect_id);
        }
        lay.rects[p] = far(rects);
        // Also 0 when the table is missing, which makes the size test in lay_static_draw fail.
        lay.rect_room[p] = lay_room(rects);
        bool found = false;
        const int16_t s = slot_for(picture, &found);
        if (s < 0) System_Err(LAY_ERROR_CODE, "Plus d'emplacement d'image libre");
        lay.slots[p] = uint8_t(s);
        // The picture is already in its slot and only gains a use. A layer naming the same picture
        // twice counts two uses, and layer_free takes both back.
        if (found) {
            ++lay_share[s].uses;
            continue;
        }
        lay_share[s] = {picture, 1};
        // The script gives the size in its own units; the slot is created at the scaled size
        // before DRAW_PICTURE fills it.
        scr_scale_coords(0, &w, &h);
        pic_slot_new(s, display_mode, w, h, 1);
        draw_rec.source_x = picture;
        draw_rec.dest = s;
        draw_rec.blit_mode = 0;
        draw_rec.dest_x = draw_rec.dest_y = 0;
        draw_op(DRAW_PICTURE);
    }
    return result;
}

void layer_free(Layer* layers, bool is_static, int16_t l) {
    // With -1 the number is read from the script. Callers inside the program pass the number
    // itself, as layer_load must: it is in the middle of its own parameters and script_pos may not
    // move.
    if (l == -1) l = expr_eval();
    if (l < 0 || l >= LAY_LAYERS) System_Err(LAY_ERROR_CODE, "Couche %d invalide", int(l));
    Layer& lay = layers[l];
    // Freeing an empty layer does nothing, which lets lay_free_all run over all the numbers.
    if (!lay.used) return;
    if (lay.owner & 1) ram_free(lay.desc);
    for (int p = 0; p < lay.pictures; ++p) {
        if (lay.owner & 1 << (p + 1)) lay_res_release(lay_rects(lay, p));
        LayShare& sh = lay_share[lay.slots[p]];
        // The test for uses above 0 keeps the unsigned count from wrapping to 255.
        if (sh.uses > 0 && --sh.uses == 0) {
            pic_slot_free(lay.slots[p]);
            sh.id = -1;
        }
    }
    // These tables go after the loop, since lay_rects still reads rects in it.
    ram_free(lay.entries);
    ram_free(lay.rects);
    forget(lay, is_static);
}

// Slot 22 in mode 20, when it fits beside the back buffer: a record of
// the screen's kind whose pixels lie in the video memory behind it.
bool off_screen(int16_t w, int16_t h) {
    if (display_mode != 20 || !demo_back_buffer) return false;
    const int32_t bw = demo_back_buffer->width, bh = demo_back_buffer->height;
    // Counts the back buffer's size twice and the area once, at a quarter byte a pixel, against
    // 64K. With a 320 by 200 buffer and an area as large, 32000 + 16000 = 48000 fits.
    return bw * bh / 2 + int32_t(w) * h / 4 < 65536;
}

void slot22_free() {
    Surface* s = pic_slots[PIC_OBJECTS];
    if (!s) return;
    // The record built by lay_objects_slot in the off-screen case owns no pixels, as they lie in
    // video memory behind the back buffer; only the record is freed, and the band height set by
    // hand is cleared by hand.
    if (s->mode & VID_MEMORY) {
        pic_slot_free(PIC_OBJECTS);
    } else {
        ram_free(s);
        pic_slots[PIC_OBJECTS] = nullptr;
        pic_band_height[PIC_OBJECTS] = 0;
    }
}

}  // namespace

void* lay_alloc(int32_t size) {
    // The allocator can come back with null in its quiet mode; the error here lets callers use the
    // result unchecked.
    void* p = ram_alloc_or_die(size);
    if (!p) System_Err(-6, "Ram toute pleine");
    return p;
}

uint8_t* lay_entry(const Layer& layer, int32_t k) {
    if (!layer.entries || k < 0 || k >= layer.count || layer.entries[k].linear() == 0) return nullptr;
    return pc::mem_at(layer.entries[k]);
}

uint8_t* lay_rects(const Layer& layer, int p) {
    if (!layer.rects || p < 0 || p >= LAY_PICTURES || layer.rects[p].linear() == 0) return nullptr;
    return pc::mem_at(layer.rects[p]);
}

int32_t lay_room(const uint8_t* p) {
    if (!p) return 0;
    // The script and tot_ima are tried first, so that the room ends where their data ends: 10
    // bytes before the script's end gives 10. Other pointers are measured by the memory manager.
    if (script_base && p >= script_base && p < script_base + tot_script_size)
        return int32_t(script_base + tot_script_size - p);
    if (tot_ima && p >= tot_ima && p < tot_ima + tot_ima_size) return int32_t(tot_ima + tot_ima_size - p);
    return pc::in_image(p) ? std::max(ram_bytes_after(p), int32_t(0)) : 0;
}

int16_t xop_static_layer_load(uint8_t shared) { return layer_load(lay_static, true, shared); }
int16_t xop_anim_layer_load(uint8_t shared) { return layer_load(lay_anim, false, shared); }
void xop_static_layer_free(int16_t layer) { layer_free(lay_static, true, layer); }
void xop_anim_layer_free(int16_t layer) { layer_free(lay_anim, false, layer); }

void xop_static_layer_draw() {
    // Both expressions are evaluated before any check, in script order, so that a bad layer number
    // still leaves script_pos behind the command.
    const int16_t layer = expr_eval();
    const int16_t piece = expr_eval();
    lay_static_draw(layer, piece);
}

void lay_static_draw(int16_t layer, int16_t piece) {
    if (layer < 0 || layer >= LAY_LAYERS) return;
    const Layer& lay = lay_static[layer];
    const uint8_t* e = lay.used && piece >= 0 ? lay_entry(lay, piece) : nullptr;
    if (!e) return;
    // Counted from the piece to the description's end; layer_load accepted the entry only with 4
    // bytes or more, so the two words below can be read.
    const int32_t room = lay.desc_room - int32_t(e - lay.desc);
    const uint16_t background = scr_peek_u16(e);
    // The background goes in first, under the elements. With FFFFh none is drawn and the elements
    // land on what the back buffer already holds.
    if (background != 0xFFFF) {
        draw_rec.source_x = int16_t(background);
        draw_rec.dest = PIC_BACK;
        draw_rec.blit_mode = 0;
        draw_rec.dest_x = draw_rec.dest_y = 0;
        draw_op(DRAW_PICTURE);
    }
    // Elements are 8 bytes behind a 4-byte header: 20 bytes of room allow at most 2.
    const int32_t n = std::min<int32_t>(scr_peek_u16(e + 2), (room - 4) / 8);
    // One pass a depth paints from 0 up to 39, so higher depths cover lower ones and equal depths
    // keep the description's order. An element of depth 40 or more is not drawn.
    for (int16_t d = 0; d < LAY_DEPTHS; ++d)
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* el = e + 4 + 8 * k;
            if (el[2] != d) continue;
            // The picture number is stored from 1; a 0 becomes -1 and the element is skipped.
            const int p = el[0] - 1;
            const uint8_t* r = p >= 0 && p < lay.pictures ? lay_rects(lay, p) : nullptr;
            // A rectangle is four words, so index 2 needs 24 bytes in the table.
            if (!r || 8 * (el[1] + 1) > lay.rect_room[p]) continue;
            r += 8 * el[1];
            const int16_t x1 = int16_t(scr_peek_u16(r)), x2 = int16_t(scr_peek_u16(r + 2));
            const int16_t y1 = int16_t(scr_peek_u16(r + 4)), y2 = int16_t(scr_peek_u16(r + 6));
            draw_rec.source = int16_t(lay.slots[p]);
            draw_rec.dest = PIC_BACK;
            draw_rec.source_x = x1;
            draw_rec.source_y = y1;
            // Both edges belong to the rectangle: x from 10 to 19 is 10 wide.
            draw_rec.width = int16_t(x2 - x1 + 1);
            draw_rec.height = int16_t(y2 - y1 + 1);
            draw_rec.dest_x = int16_t(scr_peek_u16(el + 3));
            draw_rec.dest_y = int16_t(scr_peek_u16(el + 5));
            draw_rec.blit_mode = int16_t(el[7] ? 3 : 0);
            draw_op(DRAW_BLIT);
        }
}

uint8_t* lay_res_acquire(int16_t id) {
    for (LayCacheEntry& c : lay_cache)
        if (c.uses > 0 && c.id == id) {
            ++c.uses;
            return c.data;
        }
    uint8_t* data = tot_res_load_ext(id, nullptr, nullptr);
    if (!data) return nullptr;
    // When all the cache entries are in use the data is returned uncached; the caller then has a
    // copy of its own, and lay_res_release frees it directly.
    for (LayCacheEntry& c : lay_cache)
        if (c.uses == 0) {
            c = {id, 1, data};
            break;
        }
    return data;
}

void lay_res_release(uint8_t* p) {
    if (!p) return;
    for (LayCacheEntry& c : lay_cache)
        if (c.uses > 0 && c.data == p) {
            if (--c.uses == 0) {
                ram_free(p);
                c = {-1, 0, nullptr};
            }
            return;
        }
    // Not found in the cache, so this block was loaded while the cache was full and has a single
    // user.
    ram_free(p);
}

void xop_obj_table_init() {
    int16_t x = int16_t(scr_read_u16()), y = int16_t(scr_read_u16());
    int16_t w = int16_t(scr_read_u16()), h = int16_t(scr_read_u16());
    const int16_t count = int16_t(scr_read_u16());
    const uint16_t vx = expr_var_index(), vy = expr_var_index(), vs = expr_var_index();
    const int16_t old_w = obj_area_width, old_h = obj_area_height;
    obj_area_x = x, obj_area_y = y, obj_area_width = w, obj_area_height = h;
    // An existing table is kept as it is: a second call changes only the area and slot 22, and its
    // count and variables are read but not used.
    if (!obj_table) {
        const uint32_t step = 4 * uint32_t(tot_string_element);
        // The index of the last object, taken as 0 for an empty table so that the subtraction
        // cannot wrap.
        const uint32_t last = std::max<int32_t>(count, 1) - 1;
        // The last object must still lie inside the variables. With 3 objects and vx 42, the x
        // values start at 40 (rounded down to a multiple of 4) and end at 40 + 8 + 4 = 52, which
        // may not exceed script_vars_size.
        if (count < 0 || !script_vars || (uint32_t(vx & ~3) + 4 * last + 4 > script_vars_size) ||
            (uint32_t(vy & ~3) + 4 * last + 4 > script_vars_size) ||
            uint32_t(vs) + step * last + ANIM_STATE_BYTES > script_vars_size)
            System_Err(LAY_ERROR_CODE, "Table d'objets hors des variables");
        obj_count = count;
        const int32_t n = std::max<int32_t>(count, 1);
        obj_work_boxes = static_cast<uint8_t*>(lay_alloc(4 * n));
        obj_work_order = static_cast<uint8_t*>(lay_alloc(n));
        obj_table = static_cast<AnimObject*>(lay_alloc(int32_t(sizeof(AnimObject)) * n));
        for (int16_t j = 0; j < count; ++j) {
            AnimObject& o = obj_table[j];
            o = AnimObject{};
            // Position and state stay in the script's variables and the object only points at
            // them, so the script and the table work on the same values and freeing the table
            // leaves them alone.
            o.x = pc::far_of(script_vars + (vx & ~3) + 4 * j);
            o.y = pc::far_of(script_vars + (vy & ~3) + 4 * j);
            uint8_t* st = script_vars + vs + step * uint32_t(j);
            o.state = pc::far_of(st);
            st[anim::VISIBILITY] = 1;
            o.old_left = o.old_right = o.old_top = o.old_bottom = -1;
        }
    }
    // A slot of the same size stays; only the area is copied again.
    if (pic_slots[PIC_OBJECTS] && (w != old_w || h != old_h)) slot22_free();
    lay_objects_slot(x, y, w, h);
}

void lay_objects_slot(int16_t x, int16_t y, int16_t w, int16_t h) {
    if (!pic_slots[PIC_OBJECTS]) {
        // Scaled copies serve only to size the slot; the blit at the end takes the unscaled area.
        int16_t sx = x, sy = y, sw = w, sh = h;
        scr_scale_coords(0, &sx, &sy);
        scr_scale_coords(0, &sw, &sh);
        if (off_screen(sw, sh)) {
            auto* s = static_cast<Surface*>(lay_alloc(int32_t(sizeof(Surface))));
            *s = vid_screen;
            // The width is widened to whole groups of 8 pixels: sx 10 and sw 20 span 10 to 29,
            // which becomes 8 to 31, a width of 24.
            s->width = uint16_t(((int32_t(sx) + sw - 1) | 7) - (sx & ~7) + 1);
            s->height = uint16_t(sh);
            // The pixels start right behind the back buffer, a quarter of its pixel count in
            // bytes: 16000 for 320 by 200. off_screen has checked that the area fits there.
            s->pixels = demo_back_buffer->pixels +
                        int32_t(uint32_t(demo_back_buffer->width) * demo_back_buffer->height / 4);
            pic_slots[PIC_OBJECTS] = s;
            pic_band_height[PIC_OBJECTS] = sh;
        } else {
            pic_slot_new(PIC_OBJECTS, display_mode, sw, sh, 0);
        }
    }
    // Done on every call, also when the slot was kept, so that slot 22 matches the back buffer's
    // present contents.
    draw_rec.source = PIC_BACK;
    draw_rec.dest = PIC_OBJECTS;
    draw_rec.source_x = x;
    draw_rec.source_y = y;
    draw_rec.width = w;
    draw_rec.height = h;
    draw_rec.dest_x = draw_rec.dest_y = 0;
    draw_rec.blit_mode = 0;
    draw_op(DRAW_BLIT);
}

void xop_obj_table_free() {
    // Does nothing when slot 22 is empty; with the pointers cleared below, a second call is
    // harmless.
    slot22_free();
    if (obj_table) ram_free(obj_table);
    if (obj_work_boxes) ram_free(obj_work_boxes);
    if (obj_work_order) ram_free(obj_work_order);
    obj_table = nullptr;
    obj_work_boxes = obj_work_order = nullptr;
    obj_count = 0;
}

void lay_reset() {
    // Pointers and counts are dropped here without releasing anything. Memory still held by layers
    // or objects would be lost, so use lay_free_all when it has to be given back.
    obj_table = nullptr;
    obj_work_boxes = obj_work_order = nullptr;
    obj_count = 0;
    pic_slots[PIC_OBJECTS] = nullptr;
    for (int k = 0; k < LAY_LAYERS; ++k) {
        forget(lay_static[k], true);
        forget(lay_anim[k], false);
    }
    for (LayShare& s : lay_share) s = {-1, 0};
    for (LayCacheEntry& c : lay_cache) c = {-1, 0, nullptr};
    lay_search[0] = lay_search[1] = -1;
}

void lay_free_all() {
    xop_obj_table_free();
    // The numbers are passed explicitly, never -1, so nothing is read from the script. Slots used
    // by both kinds of layer survive this loop and go with their last static user in the next.
    for (int16_t k = 0; k < LAY_LAYERS; ++k) xop_anim_layer_free(k);
    for (int16_t k = 0; k < LAY_LAYERS; ++k) xop_static_layer_free(k);
}
