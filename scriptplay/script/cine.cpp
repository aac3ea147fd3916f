/*
 * Loads cutscene descriptions into slots and plays them frame by frame. cine_load builds a
 * Sequence from a resource and from data following in the script; its lists of backgrounds,
 * animations, palettes, stops and sounds carry frame numbers that playing compares with the
 * current frame. cine_play runs the whole screen in a loop until a stop, the end or Escape, while
 * cine_track_step advances one track by one frame per call, for use beside a running scene. Both
 * work on cine_current, which callers set first, and report progress through script variables.
 * Palette cycling redirects the current palette to a private copy, which must be undone before
 * that copy is freed.
 */
#include "scriptplay/script/cine.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/machine.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/frame.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/imd_script.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/objects.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/tot.h"

#include "pc/core/bus.h"
#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

// A slot owns its sequence, and null means empty. cine_free does not touch this array, so whoever
// calls it for a slot has to clear the entry.
Sequence* cine_slots[CINE_SLOTS];
Sequence* cine_current = nullptr;
int16_t cine_frame = 0;
uint8_t cine_cycling = 0;
// Index into the current sequence's cycles list, used only while cine_cycling is set.
int16_t cine_cycle_entry = -1;
// One flag per colour channel with a fade under way; palette_steps advances these and clears them
// when done.
uint8_t cine_fading[3];
// Set while obj_table is the one player_setup made, so that private_table_free leaves a table made
// by the scene alone.
uint8_t cine_private_table = 0;

namespace {

// VAR_TRACK is the first of four neighbours, one per track: 18 to 21. get_var and put_var turn a
// number into a byte offset, so 57 is at 228.
inline constexpr uint32_t VAR_TRACK = 18, VAR_STEPPED = 22, VAR_FRAME = 57, VAR_AMBIENT = 58;
inline constexpr int16_t AREA_W = 320, AREA_H = 200;

int16_t cycle_pos[4];
// While cycling is on, pal_current->rgb points here and cycle_saved holds the pointer it had
// before. The block may only be freed after that pointer is back.
uint8_t* cycle_palette = nullptr;  // the private 768 bytes
pc::FarPtr cycle_saved;
// The private table's x, y and state buffers.
uint8_t* private_buffers[3];

int32_t get_var(uint32_t n) { return int32_t(expr_var_get(4 * n, 4)); }
void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }
int16_t s16_at(const uint8_t* p) { return int16_t(scr_peek_u16(p)); }
pc::FarPtr far(const void* p) { return p ? pc::far_of(p) : pc::FarPtr{}; }

// The step is limited to what is left of the script, so the position neither passes script_end nor
// moves backwards.
void skip_script(int32_t n) {
    const int32_t left = std::max<int32_t>(int32_t(script_end - script_pos), 0);
    script_pos += std::clamp<int32_t>(n, 0, left);
}

// The description, read in order; a read past its end is fatal.
struct Reader {
    const uint8_t* p;
    int32_t left;
    const uint8_t* take(int32_t n) {
        // A negative size is fatal too; cine_load uses take(-1) to end on a negative count.
        if (n < 0 || n > left) System_Err(CINE_ERROR_CODE, "Description de s\x82quence trop courte");
        const uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }
    uint16_t u16() { return scr_peek_u16(take(2)); }
    // Fatal unless n more bytes are there.
    void need(int32_t n) const {
        if (n < 0 || n > left) System_Err(CINE_ERROR_CODE, "Description de s\x82quence trop courte");
    }
};

// A list of n entries copied from the description.
pc::FarPtr copy_list(Reader& r, int32_t n, int32_t size) {
    // A negative count becomes a negative size and is fatal here. A count of 0 gives a null
    // pointer without allocating.
    const uint8_t* src = r.take(n * size);
    if (n <= 0) return {};
    auto* dst = static_cast<uint8_t*>(lay_alloc(n * size));
    memcpy(dst, src, size_t(n * size));
    return far(dst);
}

void free_list(pc::FarPtr& p) {
    // The pointer is cleared afterwards, so freeing the same list twice does no harm.
    if (uint8_t* m = cine_list(p)) ram_free(m);
    p = {};
}

// The size of the ".EXT" item as the index gives it (the unpacked one of
// a packed item is the block's).
int32_t item_size(int16_t id, const uint8_t* data) {
    const int32_t i = int32_t(id) - 30000;
    if (!tot_ext_index || i < 0 || i >= scr_peek_u16(tot_ext_index)) return 0;
    // The index has a 3-byte head and 10-byte entries, and item ids start at 30000: id 30002 is
    // found at 3 + 20 = 23. An id outside the index gives size 0, which makes the first read
    // fatal.
    const uint8_t* e = tot_ext_index + 3 + 10 * i;
    const uint16_t w = scr_peek_u16(e + 6), h = scr_peek_u16(e + 8);
    if (w & 0x8000) return std::max(ram_bytes_after(data), int32_t(0));
    int32_t size = scr_peek_u16(e + 4);
    // With a height of 0 the low 15 bits of the width field extend the size: 2000h with a width
    // field of 1 gives 12000h, or 73,728 bytes.
    if (h == 0) size |= int32_t(w & 0x7FFF) << 16;
    return size;
}

void private_table_free() {
    if (!cine_private_table) return;
    // The table goes before the buffers, because its objects point into them.
    xop_obj_table_free();
    for (uint8_t*& b : private_buffers) {
        if (b) ram_free(b);
        b = nullptr;
    }
    cine_private_table = 0;
}

// Slot 22 as the sequence background and a private table of 4 hidden
// objects, when no object table has made slot 22.
void player_setup(Sequence& s) {
    for (uint8_t& f : cine_fading) f = 0;
    cine_cycling = 0;
    // A cycle left on by a play that stopped gives the palette back first.
    if (pal_current && cycle_palette && pal_current->rgb == far(cycle_palette)) pal_current->rgb = cycle_saved;
    if (cycle_palette) ram_free(cycle_palette);
    cycle_palette = nullptr;
    // Read only after the old pointer has been put back above; otherwise this would remember the
    // private block that was just freed.
    if (pal_current) cycle_saved = pal_current->rgb;
    // The scene already has its own objects, so the sequence moves those and needs no private
    // table.
    if (pic_slots[PIC_OBJECTS]) {
        cine_private_table = 0;
        return;
    }
    scr_frame_rate(s.rate);
    private_table_free();
    if (obj_table) xop_obj_table_free();
    obj_count = CINE_TRACKS;
    obj_table = static_cast<AnimObject*>(lay_alloc(int32_t(sizeof(AnimObject)) * CINE_TRACKS));
    obj_work_boxes = static_cast<uint8_t*>(lay_alloc(4 * CINE_TRACKS));
    obj_work_order = static_cast<uint8_t*>(lay_alloc(CINE_TRACKS));
    private_buffers[0] = static_cast<uint8_t*>(lay_alloc(4 * CINE_TRACKS));
    private_buffers[1] = static_cast<uint8_t*>(lay_alloc(4 * CINE_TRACKS));
    private_buffers[2] = static_cast<uint8_t*>(lay_alloc(28 * CINE_TRACKS));
    memset(private_buffers[0], 0, 4 * CINE_TRACKS);
    memset(private_buffers[1], 0, 4 * CINE_TRACKS);
    memset(private_buffers[2], 0, 28 * CINE_TRACKS);
    // Every object gets its own 4 bytes of x, 4 of y and 28 of state inside the shared buffers. It
    // starts hidden, with VISIBILITY 1, until start_animation writes 0.
    for (int j = 0; j < CINE_TRACKS; ++j) {
        AnimObject& o = obj_table[j];
        o = AnimObject{};
        o.x = far(private_buffers[0] + 4 * j);
        o.y = far(private_buffers[1] + 4 * j);
        uint8_t* st = private_buffers[2] + 28 * j;
        o.state = far(st);
        st[anim::VISIBILITY] = 1;
        st[anim::QUEUED] = 255;
        o.old_left = o.old_right = o.old_top = o.old_bottom = -1;
    }
    cine_private_table = 1;
    obj_area_x = obj_area_y = 0;
    obj_area_width = AREA_W;
    obj_area_height = AREA_H;
    lay_objects_slot(0, 0, AREA_W, AREA_H);
    // Animation list l moves object l of the private table.
    for (int l = 0; l < CINE_TRACKS; ++l) s.tracks[0].objects[l] = int16_t(l);
}

// Null for a number outside the table, so callers can pass -1 or another number that names no
// object and test the result.
uint8_t* state_of(int16_t n) {
    return obj_table && n >= 0 && n < obj_count ? pc::mem_at(obj_table[n].state) : nullptr;
}

// Stores each coordinate as 32 bits, sign-extended and low byte first: -2 becomes FE FF FF FF. n
// is not checked here; start_animation does so beforehand through state_of.
void put_pos(int16_t n, int16_t x, int16_t y) {
    for (int k = 0; k < 2; ++k) {
        uint8_t* m = pc::mem_at(k ? obj_table[n].y : obj_table[n].x);
        const uint32_t v = uint32_t(int32_t(k ? y : x));
        for (int i = 0; i < 4; ++i) m[i] = uint8_t(v >> (8 * i));
    }
}

// An animation-list entry started on object n; false when it does not
// resolve to an animation of the sequence's layers.
bool start_animation(Sequence& s, int16_t n, const uint8_t* e, bool keep_depth) {
    uint8_t* st = state_of(n);
    if (!st) return false;
    // The number counts on through the sequence's layers in order. With layers of 5 and 8
    // animations, number 7 is 7 - 5 = 2 in the second layer. An unused layer counts as empty.
    int32_t a = s16_at(e + 2);
    for (int16_t k = 0; k < s.anim_count; ++k) {
        const Layer& l = lay_anim[s.anim_layers[k]];
        const int32_t count = l.used ? l.count : 0;
        if (a < count) {
            put_pos(n, s16_at(e + 4), s16_at(e + 6));
            // Tracks keep the depth the object already has, while cine_play takes it from the
            // entry.
            if (!keep_depth) st[anim::DEPTH] = e[8];
            st[anim::FRAME] = 0;
            st[anim::MODE] = 1;
            st[anim::PAUSED] = 0;
            st[anim::VISIBILITY] = 0;
            st[anim::DELAY] = 0;
            obj_table[n].delay_counter = 0;
            st[anim::LAYER] = s.anim_layers[k];
            st[anim::ANIMATION] = uint8_t(a);
            return true;
        }
        a -= count;
    }
    return false;
}

void hide(int16_t n) {
    if (uint8_t* st = state_of(n)) st[anim::VISIBILITY] = 1;
}

void draw_background(Sequence& s, int16_t picture) {
    if (picture == -1) return;
    if (picture <= -2) {
        // Values from -2 down select from the sequence's picture list: -2 is entry 0, -5 is entry
        // 3. Numbers from 0 up count through the static layers the way start_animation counts
        // animations.
        const int32_t k = -int32_t(picture) - 2;
        if (k >= s.picture_count) return;
        draw_rec.source_x = s16_at(pc::mem_at(s.pictures) + 2 * k);
        draw_rec.dest = PIC_BACK;
        draw_rec.blit_mode = 0;
        draw_rec.dest_x = draw_rec.dest_y = 0;
        draw_op(DRAW_PICTURE);
    } else {
        int32_t p = picture;
        for (int16_t k = 0; k < s.static_count; ++k) {
            const Layer& l = lay_static[s.static_layers[k]];
            const int32_t count = l.used ? l.count : 0;
            if (p < count) {
                lay_static_draw(s.static_layers[k], int16_t(p));
                break;
            }
            p -= count;
        }
    }
    // The objects' surface receives a copy of the new background, so that the objects are next
    // drawn over it and not over the old one.
    if (pic_slots[PIC_OBJECTS]) {
        draw_rec.source = PIC_BACK;
        draw_rec.dest = PIC_OBJECTS;
        draw_rec.source_x = draw_rec.source_y = 0;
        draw_rec.width = AREA_W;
        draw_rec.height = AREA_H;
        draw_rec.dest_x = draw_rec.dest_y = 0;
        draw_rec.blit_mode = 0;
        draw_op(DRAW_BLIT);
    }
}

void rotate_ranges(const uint8_t* entry, int16_t f) {
    if (!cycle_palette) return;
    for (int r = 0; r < 4; ++r) {
        // An entry holds four periods from byte 4 on and, from byte 16, rows of four bytes in
        // which column r belongs to range r. A period of 3 turns its range on frames 0, 3, 6 and
        // so on; 0 leaves it still.
        const uint16_t period = scr_peek_u16(entry + 4 + 2 * r);
        if (period == 0 || f % period != 0) continue;
        // Positions 0 to 15 of the range, each a colour + 1; 0 ends it.
        int n = 0;
        uint8_t colours[16];
        while (n < 16 && entry[16 + 4 * n + r] != 0) {
            colours[n] = uint8_t(entry[16 + 4 * n + r] - 1);
            ++n;
        }
        if (n < 2) continue;
        uint8_t first[3];
        memcpy(first, cycle_palette + 3 * colours[0], 3);
        // Every colour takes the value of the next one and the last takes the saved first: A, B, C
        // becomes B, C, A.
        for (int k = 0; k + 1 < n; ++k) memcpy(cycle_palette + 3 * colours[k], cycle_palette + 3 * colours[k + 1], 3);
        memcpy(cycle_palette + 3 * colours[n - 1], first, 3);
    }
    if (colour_count == 256) {
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c) dac_shadow[c][i] = cycle_palette[3 * i + c];
        // Straight to the DAC, all 16 in the blank after the retrace (the
        // palette's own upload would time itself on them the first time).
        hw_wait_retrace(display_mode);
        pc::outb(0x3C8, 0);
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c) pc::outb(0x3C9, dac_shadow[c][i]);
    } else if (pal_current) {
        vid_set_palette(pal_current);
    }
}

void cycling_off() {
    cine_cycling = 0;
    if (pal_current && cycle_palette) {
        // The old colours are attached and shown before the private block is freed, so the palette
        // never points at released memory.
        pal_current->rgb = cycle_saved;
        vid_set_palette(pal_current);
    }
    if (cycle_palette) ram_free(cycle_palette);
    cycle_palette = nullptr;
}

void cycling_on(int16_t entry) {
    cine_cycling = 1;
    cine_cycle_entry = entry;
    for (int16_t& p : cycle_pos) p = 0;
    if (!pal_current) return;
    if (!cycle_palette) cycle_palette = static_cast<uint8_t*>(lay_alloc(PAL_RGB_BYTES));
    // Copied only when the private block is not yet in use. Changing from one cycle entry to
    // another thus goes on from the colours as already rotated, and cycle_saved stays the
    // original.
    if (pal_current->rgb != far(cycle_palette)) {
        memcpy(cycle_palette, pc::mem_at(pal_current->rgb), PAL_RGB_BYTES);
        pal_current->rgb = far(cycle_palette);
    }
}

// One frame's steps from the cycling on; false when nothing more waits.
bool palette_steps(Sequence& s, int16_t f) {
    bool more = false;
    const uint8_t* cycles = cine_list(s.cycles);
    for (int16_t k = 0; k < s.cycle_count; ++k) {
        const uint8_t* e = cycles + CINE_CYCLE * k;
        if (scr_peek_u16(e) != uint16_t(f)) continue;
        more = true;
        if (s16_at(e + 2) == -1)
            cycling_off();
        else
            cycling_on(k);
    }
    // Coming after the switches, a cycle turned on in this frame already rotates in it if the
    // period fits. A running cycle does not set more, so it does not keep the sequence playing by
    // itself.
    if (cine_cycling && cine_cycle_entry >= 0 && cine_cycle_entry < s.cycle_count)
        rotate_ranges(cycles + CINE_CYCLE * cine_cycle_entry, f);
    const uint8_t* loads = cine_list(s.pal_loads);
    const uint8_t* bank = cine_list(s.bank);
    for (int16_t k = 0; k < s.pal_load_count; ++k) {
        const uint8_t* e = loads + CINE_PAL_LOAD * k;
        if (scr_peek_u16(e) != uint16_t(f)) continue;
        more = true;
        const uint16_t number = scr_peek_u16(e + 4);
        if (!bank || number >= 5 || !pal_current) continue;
        // The bank holds 16-colour palettes of 48 bytes, so number 2 starts at byte 96. The
        // colours go wherever rgb points, which during cycling is the private copy.
        memcpy(pc::mem_at(pal_current->rgb), bank + 48 * number, 48);
        const int16_t step = s16_at(e + 2);
        if (e[6] & 1) {
            dac_fade_to(pal_current, step, 1);
            // Bit 0 asks for a fade channel by channel, and bits 1 to 3 choose the channels: 0Bh
            // starts the first and the third.
            for (int c = 0; c < 3; ++c)
                if (e[6] & (2 << c)) cine_fading[c] = 1;
        } else if (step != 0) {
            dac_fade_to(pal_current, step, 0);
        } else {
            vid_set_palette(pal_current);
        }
    }
    // Each pending channel moves one step per frame, and more stays true meanwhile, so cine_play
    // cannot end in the middle of a fade.
    for (int c = 0; c < 3; ++c)
        if (cine_fading[c]) {
            more = true;
            if (dac_fade_step(int16_t(c + 1))) cine_fading[c] = 0;
        }
    return more;
}

// Returns the track's objects to the animation mode that xop_cine_control stored when the track
// started.
void track_modes_back(Sequence& s, int16_t track) {
    for (int16_t o : s.tracks[track].objects)
        if (o != -1 && o != CINE_NO_OBJECT)
            if (uint8_t* st = state_of(o)) st[anim::MODE] = st[anim::TRACK_MODE];
}

}  // namespace

// An empty list gives null. The loops over lists then have a count of 0 and do not read through
// it.
uint8_t* cine_list(pc::FarPtr p) { return p.linear() ? pc::mem_at(p) : nullptr; }

void cine_load(uint16_t item) {
    int16_t slot = 0;
    // Bit 15 of item says that a slot byte follows in the script; the low 15 bits are the resource
    // id. F535h is id 30005 with a slot byte, 7535h the same id for slot 0.
    if (item & 0x8000) slot = scr_read_u8();
    const int16_t id = int16_t(item & 0x7FFF);
    if (slot < CINE_SLOTS && cine_slots[slot]) {
        // A slot loaded again gives its sequence back first.
        cine_current = cine_slots[slot];
        cine_free();
        cine_slots[slot] = nullptr;
    }
    auto* s = static_cast<Sequence*>(lay_alloc(int32_t(sizeof(Sequence))));
    *s = Sequence{};
    cine_current = s;
    if (slot < CINE_SLOTS) cine_slots[slot] = s;
    for (int l = 0; l < CINE_TRACKS; ++l) s->tracks[0].objects[l] = int16_t(l);
    const uint8_t high = ram_high;
    ram_high = 1;
    uint8_t* data = tot_res_load_ext(id, nullptr, nullptr);
    ram_high = high;
    if (!data) System_Err(CINE_ERROR_CODE, "Description de s\x82quence %d absente", int(id));
    Reader r{data, item_size(id, data)};
    s->static_byte = r.take(1)[0];
    s->anim_byte = r.take(1)[0];
    // The byte holds the number of layers minus one, and after adding 1 bit 7 marks the new
    // format: 02h is 3 layers in the old format, 82h 3 in the new, FFh none in the old. For the
    // animation layers FFh likewise means none.
    s->static_count = int16_t((s->static_byte + 1) & 0x7F);
    s->new_format = ((s->static_byte + 1) & 0x80) != 0;
    s->anim_count = int16_t((s->anim_byte + 1) & 0xFF);
    for (int16_t k = 0; k < s->static_count; ++k) {
        const int16_t l = xop_static_layer_load(1);
        // A result of 100 or more marks a layer that this sequence has to free: 103 is layer 3,
        // owned. cine_free leaves the others loaded.
        s->static_owned[k] = l >= 100;
        s->static_layers[k] = uint8_t(l >= 100 ? l - 100 : l);
        r.take(14);
    }
    for (int16_t k = 0; k < s->anim_count; ++k) {
        const int16_t l = xop_anim_layer_load(1);
        s->anim_owned[k] = l >= 100;
        s->anim_layers[k] = uint8_t(l >= 100 ? l - 100 : l);
        r.take(14);
    }
    s->rate = int16_t(r.u16());
    s->bg_count = int16_t(r.u16());
    s->bg = copy_list(r, s->bg_count, CINE_BG);
    for (int t = 0; t < CINE_TRACKS; ++t) {
        s->imd_in_use[t] = -1;
        // -1 is an idle track. Tracks 1 to 3 have no objects either until xop_cine_control assigns
        // some.
        s->tracks[t].current = -1;
        for (int l = 0; l < CINE_TRACKS; ++l) s->tracks[t].anim_pos[l] = s->tracks[t].imd_pos[l] = 0;
        if (t > 0)
            for (int16_t& o : s->tracks[t].objects) o = -1;
    }
    for (int t = 0; t < CINE_TRACKS; ++t) {
        s->anim_counts[t] = int16_t(r.u16());
        s->anims[t] = copy_list(r, s->anim_counts[t], CINE_ANIM);
    }
    // The bank is read even when no palette load uses it, because the fields behind it depend on
    // the position; a copy is kept only if needed.
    const uint8_t* bank = r.take(CINE_BANK);
    s->pal_load_count = int16_t(r.u16());
    if (s->pal_load_count != 0) {
        auto* b = static_cast<uint8_t*>(lay_alloc(CINE_BANK));
        memcpy(b, bank, CINE_BANK);
        s->bank = far(b);
    }
    s->pal_loads = copy_list(r, s->pal_load_count, CINE_PAL_LOAD);
    s->cycle_count = int16_t(r.u16());
    s->cycles = copy_list(r, s->cycle_count, CINE_CYCLE);
    // Old-format records are longer. Only their leading bytes are kept, but the full length must
    // be taken to reach the next record.
    const int32_t stop_record = s->new_format ? 4 : 28, sound_record = s->new_format ? 12 : 36;
    s->stop_count = int16_t(r.u16());
    // Checked before the allocation, so that a count larger than the description ends here and not
    // after reserving memory for it.
    r.need(s->stop_count * stop_record);
    if (s->stop_count > 0) {
        auto* stops = static_cast<uint8_t*>(lay_alloc(CINE_STOP * s->stop_count));
        for (int16_t k = 0; k < s->stop_count; ++k) memcpy(stops + CINE_STOP * k, r.take(stop_record), CINE_STOP);
        s->stops = far(stops);
    } else if (s->stop_count < 0) {
        r.take(-1);
    }
    s->sound_count = int16_t(r.u16());
    r.need(s->sound_count * sound_record);
    if (s->sound_count > 0) {
        auto* sounds = static_cast<uint8_t*>(lay_alloc(CINE_SOUND * s->sound_count));
        auto* loaded = static_cast<uint8_t*>(lay_alloc(2 * s->sound_count));
        s->sounds = far(sounds);
        s->loaded = far(loaded);
        for (int16_t k = 0; k < s->sound_count; ++k) {
            uint8_t* e = sounds + CINE_SOUND * k;
            // The first 12 bytes come from the description; bytes 10 to 13 are then set to the
            // sound's id and slot, which cine_frame_sounds relies on.
            memcpy(e, r.take(sound_record), 12);
            int16_t sound_id = -1, sound_slot = -1;
            const int16_t kind = s16_at(e + 2);
            if (kind == 1 || kind == 4) {
                // The id is only looked at, without moving on, because op_sound_load reads it from
                // the script itself. When an earlier entry has the same id, its slot is shared and
                // the two bytes are skipped here.
                sound_id = int16_t(scr_peek_u16(script_pos));
                bool shared = false;
                for (int16_t j = 0; j < k && !shared; ++j)
                    if (sound_id != -1 && s16_at(sounds + CINE_SOUND * j + 10) == sound_id) {
                        sound_slot = s16_at(sounds + CINE_SOUND * j + 12);
                        shared = true;
                    }
                if (shared) {
                    skip_script(2);
                } else if (sound_id == -1) {
                    // A named sound cannot be told from another by its id:
                    // its name is read and it plays nothing.
                    skip_script(2 + 9);
                } else {
                    const int16_t got = op_sound_load(1);
                    // The result is kept unchanged because its sign matters to cine_free, which
                    // releases only values from 0 up. The slot for playing is the low 15 bits, or
                    // -1 when nothing was loaded.
                    loaded[2 * s->loaded_count] = uint8_t(got);
                    loaded[2 * s->loaded_count + 1] = uint8_t(uint16_t(got) >> 8);
                    ++s->loaded_count;
                    sound_slot = got == -1 ? int16_t(-1) : int16_t(got & 0x7FFF);
                }
            } else if (kind == 3) {
                skip_script(4);
            }
            e[10] = uint8_t(sound_id), e[11] = uint8_t(uint16_t(sound_id) >> 8);
            e[12] = uint8_t(sound_slot), e[13] = uint8_t(uint16_t(sound_slot) >> 8);
        }
    }
    if (s->new_format) {
        s->picture_count = int16_t(scr_read_u16());
        // Points into the script and is not a copy, so cine_free does not release it, and it is
        // good only as long as the script stays in place.
        s->pictures = far(script_pos);
        if (s->picture_count < 0 || 2 * int32_t(s->picture_count) > script_end - script_pos)
            s->picture_count = int16_t(std::max<int32_t>(int32_t(script_end - script_pos), 0) / 2);
        skip_script(2 * int32_t(s->picture_count));
        if (script_base && script_base[TOT_VERSION] >= '3') {
            // Names past the script's end are not there.
            const int16_t names = int16_t(std::min<int32_t>(
                int16_t(scr_read_u16()), std::max<int32_t>(int32_t(script_end - script_pos), 0) / CINE_IMD_NAME));
            if (names > 0) {
                const int32_t bytes = std::min<int32_t>(CINE_IMD_NAME * names, int32_t(script_end - script_pos));
                auto* n = static_cast<uint8_t*>(lay_alloc(CINE_IMD_NAME * names));
                memset(n, 0, size_t(CINE_IMD_NAME * names));
                memcpy(n, script_pos, size_t(std::max(bytes, int32_t(0))));
                // The last byte of every name is forced to 0, so that it can be used as a C
                // string.
                for (int16_t k = 0; k < names; ++k) n[CINE_IMD_NAME * k + CINE_IMD_NAME - 1] = 0;
                s->imd_names = far(n);
                s->imd_name_count = names;
                skip_script(CINE_IMD_NAME * names);
                r.take(4);
                for (int t = 0; t < CINE_TRACKS; ++t) {
                    s->imd_counts[t] = int16_t(r.u16());
                    if (s->imd_counts[t] < 0) r.take(-1);
                    s->imds[t] = copy_list(r, s->imd_counts[t], CINE_IMD);
                }
            }
        }
    }
    // Whatever the sequence needs from the description has been copied by now.
    ram_free(data);
    if (slot >= CINE_SLOTS) cine_free();  // out of the slots: read, and dropped
}

void cine_free() {
    // Works on cine_current and does nothing when it is null, which lets cine_free_all pass over
    // empty slots.
    Sequence* s = cine_current;
    if (!s) return;
    for (int16_t k = 0; k < s->static_count; ++k)
        if (s->static_owned[k]) xop_static_layer_free(s->static_layers[k]);
    for (int16_t k = 0; k < s->anim_count; ++k)
        if (s->anim_owned[k]) xop_anim_layer_free(s->anim_layers[k]);
    free_list(s->bg);
    for (int t = 0; t < CINE_TRACKS; ++t) {
        free_list(s->anims[t]);
        free_list(s->imds[t]);
    }
    free_list(s->pal_loads);
    free_list(s->cycles);
    free_list(s->stops);
    if (const uint8_t* loaded = cine_list(s->loaded))
        for (int16_t k = 0; k < s->loaded_count; ++k) {
            const int16_t got = s16_at(loaded + 2 * k);
            if (got >= 0) op_sound_free(got);
        }
    free_list(s->loaded);
    free_list(s->sounds);
    free_list(s->bank);
    free_list(s->imd_names);
    private_table_free();
    ram_free(s);
    cine_current = nullptr;
}

// Only forgets the pointers; unlike cine_free_all it releases nothing.
void cine_slots_clear() {
    for (Sequence*& s : cine_slots) s = nullptr;
    cine_current = nullptr;
}

void cine_free_all() {
    for (Sequence*& s : cine_slots) {
        cine_current = s;
        cine_free();
        s = nullptr;
    }
    // A cycle left on goes with the scene: the palette record outlives it.
    if (pal_current && cycle_palette && pal_current->rgb == far(cycle_palette)) pal_current->rgb = cycle_saved;
    if (cycle_palette) ram_free(cycle_palette);
    cycle_palette = nullptr;
    cine_cycling = 0;
}

void xop_cine_load() { cine_load(scr_read_u16()); }

void xop_cine_play() {
    const uint16_t p = scr_read_u16();
    if (p / 2 >= CINE_SLOTS) return;
    // Bit 0 of the parameter allows Escape and the rest is the slot: 5 means slot 2 with Escape.
    // VAR_FRAME decides between a new start, at -1, and going on from a frame. An empty slot makes
    // cine_play return at once.
    cine_current = cine_slots[p / 2];
    cine_play(int16_t(get_var(VAR_FRAME)), -1, uint8_t(p & 1), 0);
}

void xop_cine_free() {
    uint16_t n = scr_read_u16();
    if (n >= CINE_SLOTS) return;
    // The number of an empty slot stands for slot 0.
    if (!cine_slots[n]) n = 0;
    cine_current = cine_slots[n];
    cine_free();
    cine_slots[n] = nullptr;
}

void cine_play(int16_t first, int16_t last, uint8_t escape, uint8_t cursor) {
    if (!cine_current) return;
    Sequence& s = *cine_current;
    // -1 prepares palette and objects and starts at frame 0. Another value continues with whatever
    // an earlier call left set up. A last of -1 sets no limit.
    if (first == -1) {
        player_setup(s);
        cine_frame = 0;
    } else {
        cine_frame = first;
    }
    for (;;) {
        const int16_t f = cine_frame;
        // The sequence counts as finished unless something below still waits: a later list entry,
        // a palette step or a playing sound.
        bool finished = true, stop = false;
        // In ambient mode backgrounds, animation starts and stops are passed over; object updates,
        // palette steps and sounds go on.
        const bool ambient = get_var(VAR_AMBIENT) != 0;
        if (!ambient) {
            const uint8_t* bg = cine_list(s.bg);
            // Looking at the last entry alone is enough only because the lists are in frame order.
            if (s.bg_count > 0 && s16_at(bg + CINE_BG * (s.bg_count - 1)) > f) finished = false;
            for (int16_t k = 0; k < s.bg_count; ++k)
                if (s16_at(bg + CINE_BG * k) == f) draw_background(s, s16_at(bg + CINE_BG * k + 2));
            for (int l = 0; l < CINE_TRACKS; ++l) {
                const uint8_t* list = cine_list(s.anims[l]);
                const int16_t n = s.anim_counts[l];
                if (n > 0 && s16_at(list + CINE_ANIM * (n - 1)) > f) finished = false;
                const int16_t o = s.tracks[0].objects[l];
                for (int16_t k = 0; k < n; ++k) {
                    const uint8_t* e = list + CINE_ANIM * k;
                    if (s16_at(e) != f) continue;
                    if (s16_at(e + 2) == -1)
                        hide(o);
                    else
                        start_animation(s, o, e, false);
                }
            }
        }
        obj_update_all();
        if (cursor) {
            hot_check(-1);
        } else {
            hw_wait_retrace(display_mode);
            scr_screen_update();
        }
        if (!ambient) {
            const uint8_t* stops = cine_list(s.stops);
            for (int16_t k = 0; k < s.stop_count; ++k)
                if (s16_at(stops + CINE_STOP * k) == f) {
                    // Cleared so that the frame number stored below is the stop's own.
                    s.ambient = 0;
                    stop = true;
                }
        }
        if (palette_steps(s, f)) finished = false;
        cine_frame_sounds(f);
        if (last != -1 && f >= last) stop = true;
        if (pcm_state != 0) finished = false;
        // 011Bh is the Escape key, scan code 01h with ASCII 1Bh. The test comes after the others
        // so that it overrides anything still waiting.
        if (escape && key_poll() == 0x011B) finished = true;
        ++cine_frame;
        scr_frame_wait();
        if (scr_step_limit != 0 && ++scr_steps >= scr_step_limit) leave_flag = 2;
        // A stop is tested before the end, so the objects and any sound stay and the play can be
        // resumed.
        if (stop) {
            // cine_frame has already moved on by one, hence the -1. Ambient steps are taken off as
            // well: with base frame 40 and step 2, frame 42 is shown and 40 is stored.
            put_var(VAR_FRAME, cine_frame - 1 - s.ambient);
            return;
        }
        if (finished || leave_flag == 2) {
            private_table_free();
            pcm_stop(10);
            put_var(VAR_FRAME, -1);
            return;
        }
    }
}

void cine_frame_sounds(int16_t frame) {
    if (!cine_current) return;
    const Sequence& s = *cine_current;
    const uint8_t* sounds = cine_list(s.sounds);
    for (int16_t k = 0; k < s.sound_count; ++k) {
        const uint8_t* e = sounds + CINE_SOUND * k;
        if (s16_at(e) != frame) continue;
        const int16_t kind = s16_at(e + 2), slot = s16_at(e + 12);
        if (kind == 1 || kind == 4) {
            // A sound entry silences the previous sample even when its own slot turns out to be
            // empty or to hold music.
            pcm_stop(0);
            if (slot >= 0 && slot < SND_SLOTS && snd_slots[slot].pointer && !(snd_slots[slot].kind & SND_MUSIC))
                cine_sample_play(snd_slots[slot].pointer, s16_at(e + 8), s16_at(e + 4), s16_at(e + 6));
        } else if (kind == -1) {
            if (pcm_state != 0) pcm_stop(s16_at(e + 6));
        }
    }
}

void cine_sample_play(void* sample, int16_t count, int16_t rate, int16_t value) {
    auto* rec = static_cast<SampleRecord*>(sample);
    const int32_t own = rec->rate < 0 ? -int32_t(rec->rate) : rec->rate;
    // If the entry asks for the sample's own rate, the negated value is passed in place of the
    // rate: 8000 for an 8000 sample with value 5 passes -5. Otherwise the rate is passed and value
    // is not used.
    pcm_play(rec, uint16_t(count), rate == own ? int16_t(-value) : rate);
}

void xop_cine_control() {
    // All five expressions are evaluated before anything is tested, so the script position is
    // right even when the slot is empty.
    const int16_t flags = expr_eval();
    int16_t objects[3];
    for (int16_t& o : objects) o = expr_eval();
    const int16_t start = expr_eval();
    const int slot = uint16_t(flags) >> 12;
    if (slot >= CINE_SLOTS || !cine_slots[slot]) {
        if (slot < CINE_SLOTS) cine_current = nullptr;
        return;
    }
    cine_current = cine_slots[slot];
    Sequence& s = *cine_current;
    // The highest of bits 9, 8 and 7 gives the track: 2185h is slot 2, track 2 and object 5.
    const int16_t track = (flags & 0x200) ? 3 : (flags & 0x100) ? 2 : int16_t((flags >> 7) & 1);
    CineTrack& t = s.tracks[track];
    if (flags & 0x400) {
        // The direction is held by the sequence, so its tracks share it. Backwards, the first list
        // has no object, but its IMD entries still run, since only -1 switches those off.
        s.direction = 255;
        t.objects[0] = CINE_NO_OBJECT;
    } else {
        s.direction = 1;
        t.objects[0] = int16_t(flags & 0x7F);
    }
    for (int k = 0; k < 3; ++k) t.objects[k + 1] = objects[k];
    t.current = t.start = start;
    if (start == -1) {
        track_modes_back(s, track);
        put_var(VAR_TRACK + uint32_t(track), -1);
        return;
    }
    put_var(VAR_TRACK + uint32_t(track), start);
    const uint8_t* stops = cine_list(s.stops);
    const bool forwards = s.direction == 1;
    // The track ends at the nearest stop in its direction. With stops at 10, 25 and 40 and a start
    // at 12, that is 25 forwards and 10 backwards; without one it is 32000 or 0.
    t.end = forwards ? 32000 : 0;
    for (int16_t k = 0; k < s.stop_count; ++k) {
        const int16_t m = s16_at(stops + CINE_STOP * k);
        if (forwards && m > start && m < t.end) t.end = m;
        if (!forwards && m < start && m > t.end) t.end = m;
    }
    // track_modes_back restores this copy when the track ends.
    for (int16_t o : t.objects)
        if (o != -1 && o != CINE_NO_OBJECT)
            if (uint8_t* st = state_of(o)) st[anim::TRACK_MODE] = st[anim::MODE];
    for (int l = 0; l < CINE_TRACKS; ++l) {
        auto first_at = [&](const uint8_t* list, int16_t n, int size) {
            // The first entry at or after the start frame, or 0 when there is none.
            for (int16_t k = 0; k < n; ++k)
                if (s16_at(list + size * k) >= start) return k;
            return int16_t(0);
        };
        t.anim_pos[l] = first_at(cine_list(s.anims[l]), s.anim_counts[l], CINE_ANIM);
        t.imd_pos[l] = first_at(cine_list(s.imds[l]), s.imd_counts[l], CINE_IMD);
    }
    if (!forwards) {
        // The IMD list of the track's own number gets the last entry at or
        // below the start frame; the other lists keep theirs.
        const uint8_t* list = cine_list(s.imds[track]);
        int16_t k = 0;
        while (k < s.imd_counts[track] && s16_at(list + CINE_IMD * k) <= start) ++k;
        s.imd_in_use[track] = int16_t(k - 1);
    }
}

void cine_track_step(int16_t track) {
    if (!cine_current) return;
    Sequence& s = *cine_current;
    CineTrack& t = s.tracks[track];
    const int16_t c = t.current;
    if (c == -1) return;
    const bool forwards = s.direction != 255;
    for (int l = 0; l < CINE_TRACKS; ++l) {
        const int16_t o = t.objects[l];
        if (o != -1 && o != CINE_NO_OBJECT) {
            const uint8_t* list = cine_list(s.anims[l]);
            for (int16_t k = std::max<int16_t>(t.anim_pos[l], 0); k < s.anim_counts[l]; ++k) {
                const uint8_t* e = list + CINE_ANIM * k;
                // The list is in frame order, so the search can end at the first later entry.
                if (s16_at(e) > c) break;
                if (s16_at(e) != c) continue;
                if (s16_at(e + 2) == -1) {
                    hide(o);
                } else {
                    start_animation(s, o, e, true);
                    t.anim_pos[l] = k;
                    break;
                }
            }
        }
        if (o != -1) {
            const uint8_t* list = cine_list(s.imds[l]);
            for (int16_t k = std::max<int16_t>(t.imd_pos[l], 0); k < s.imd_counts[l]; ++k) {
                const uint8_t* e = list + CINE_IMD * k;
                if (s16_at(e) > c) break;
                if (s16_at(e) != c) continue;
                if (s16_at(e + 2) == -1) {
                    s.imd_in_use[l] = -1;
                    continue;
                }
                // Only one IMD runs at a time in a sequence, so a new entry clears the other
                // lists' choice too.
                for (int16_t& u : s.imd_in_use) u = -1;
                if (forwards)
                    s.imd_in_use[l] = k;
                else if (k == 0 || s16_at(list + CINE_IMD * (k - 1) + 2) == -1)
                    s.imd_in_use[l] = k;  // the first of its list counts as one after a stop
                else if (c == t.end)
                    s.imd_in_use[l] = -1;
                else
                    s.imd_in_use[l] = int16_t(k - 1);
            }
        }
        const int16_t u = s.imd_in_use[l];
        if (u >= 0 && u < s.imd_counts[l]) {
            const uint8_t* e = cine_list(s.imds[l]) + CINE_IMD * u;
            // Names are numbered downwards from -2: -2 is name 0, -4 is name 2. Other values give
            // an index outside the list and show nothing.
            const int16_t i = int16_t(-2 - s16_at(e + 2));
            if (i >= 0 && i < s.imd_name_count) {
                const char* name = reinterpret_cast<const char*>(cine_list(s.imd_names) + CINE_IMD_NAME * i);
                // The last argument is the frame within the IMD. For an entry starting at 20,
                // frame 30 gives 10 forwards and 9 backwards.
                scr_imd_object_frame(name, e, s.direction, int16_t(c - s16_at(e) - (forwards ? 0 : 1)));
            }
        }
    }
    cine_frame_sounds(c);
    put_var(VAR_STEPPED, c);
    int16_t next = int16_t(c + (forwards ? 1 : -1));
    // Tested after the frame's work, so the end frame itself is still carried out. The -1 in the
    // track's variable then tells the script that the track is over.
    if (c == t.end) {
        for (int16_t& u : s.imd_in_use) u = -1;
        track_modes_back(s, track);
        next = -1;
    }
    t.current = next;
    put_var(VAR_TRACK + uint32_t(track), next);
}

void cine_tracks_step() {
    Sequence* const kept = cine_current;
    for (Sequence* s : cine_slots) {
        if (!s) continue;
        // cine_track_step works on cine_current, so each sequence takes its turn there, and the
        // caller's choice is put back at the end.
        cine_current = s;
        for (int16_t t = 0; t < CINE_TRACKS; ++t) cine_track_step(t);
    }
    cine_current = kept;
}

void hot_ambient_step(uint8_t cursor) {
    const int32_t steps = get_var(VAR_AMBIENT);
    if (steps == 0 || !cine_current) return;
    Sequence& s = *cine_current;
    // Counts round from 0 to steps - 1: with 3 steps the offsets run 1, 2, 0, 1. cine_play takes
    // the offset off again, so the base frame in VAR_FRAME does not drift.
    s.ambient = int16_t(s.ambient + 1 >= steps ? 0 : s.ambient + 1);
    const int16_t f = int16_t(get_var(VAR_FRAME) + s.ambient);
    // Exactly one frame: -1 (set up) shows frame 0.
    cine_play(f, std::max<int16_t>(f, 0), 0, cursor);
}
