/*
 * Loads a .SEQ film with its scenes and animations and plays it frame by frame, full screen or in
 * a window, on one shared state, seq_player. seq_load_file checks the file and fills the tables.
 * seq_run copies the events out, makes the surfaces if there are none, then for each frame takes
 * the due events, has draw_frame compose and show the picture, and waits for the timer. The order
 * is load, one or more runs, free: tables and surfaces outlive a run and stay until the assets are
 * freed.
 */
#include "orv/present/seq.h"

#include "orvlib/fatal.h"
#include "orvlib/keyboard.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <cstring>

// Object starts at 0, not -1, so draw_frame goes by depths even before the first scene event;
// current_scene gives null as long as no scenes are loaded.
SeqPlayer seq_player = [] {
    SeqPlayer p{};
    p.scene = 0;
    p.object = 0;
    return p;
}();
void (*seq_frame_hook)(int16_t frame) = nullptr;

namespace {

SeqPlayer& P = seq_player;

bool soft() { return (lib_config.lib_flags & LIB_RETURN_FAILURES) != 0; }
uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t get_i16(const uint8_t* p) { return int16_t(get_u16(p)); }

// S and A: the count bytes plus 1, taken as signed bytes.
int16_t names_of(uint8_t last) { return int8_t(uint8_t(last + 1)); }

const uint8_t* bytes(const SeqFile* s) { return reinterpret_cast<const uint8_t*>(s); }

// The animation's own position (its origin), at an odd place as often as not.
void move_origin(AniFile* a, int16_t i, int16_t dx, int16_t dy) {
    // The origin is changed in the loaded file itself, so a shift lasts until it is undone:
    // draw_track has to move it back after drawing.
    uint8_t* h = a->animations[i];
    int16_t x, y;
    memcpy(&x, h + 28, 2);
    memcpy(&y, h + 30, 2);
    x = int16_t(x + dx);
    y = int16_t(y + dy);
    memcpy(h + 28, &x, 2);
    memcpy(h + 30, &y, 2);
}
// The per-cycle step of an animation: the two words after its origin.
void step_of(AniFile* a, int16_t i, int16_t* dx, int16_t* dy) {
    const uint8_t* h = a->animations[i];
    *dx = get_i16(h + 32);
    *dy = get_i16(h + 34);
}
uint16_t frames_of(AniFile* a, int16_t i) { return get_u16(a->animations[i].ptr + 37); }

// The flat number v among the files' counts: the file and the index inside
// it; a number past the last file is the sequence's fatal error.
template <class T>
bool locate(int16_t v, MemPtr<T>* table, uint16_t n, int16_t* file, int16_t* index) {
    // A null table, as when the scenes were not loaded, fails here like a negative number.
    if (v < 0 || !table) return false;
    // Takes the files' counts off v until it falls inside one. With counts 3 and 5, number 4
    // passes file 0 (4 - 3 = 1) and gives file 1, index 1. An empty slot counts as 0, so the
    // numbers behind it move up to the next file.
    for (uint16_t f = 0; f < n; ++f) {
        const T* e = table[f];
        const uint16_t c = e ? e->count : 0;
        if (uint16_t(v) < c) {
            *file = int16_t(f);
            *index = v;
            return true;
        }
        v = int16_t(v - c);
    }
    return false;
}

void locate_animation(int16_t v, int16_t* file, int16_t* index) {
    if (!locate(v, P.animations, P.animation_count, file, index)) {
        // Should System_Err come back, the file -1 set below makes seq_run pass over the event.
        System_Err(SEQ_BAD_INDEX, "%s", P.name);
        *file = -1;
    }
}
bool locate_object(int16_t v, int16_t* scene, int16_t* object) {
    if (locate(v, P.scenes, P.scene_count, scene, object)) return true;
    System_Err(SEQ_BAD_INDEX, "%s", P.name);
    return false;
}

// The whole-file loader's error for a damaged sequence.
SeqFile* damaged(uint8_t* data, const char* path) {
    // The data is freed before the error is raised, so the caller gets null and has nothing to
    // release.
    mem_free(data);
    if (!soft()) System_Err(-1, "%s", path);
    return nullptr;
}

// Every count, event list and name slot within the file's size, each slot
// with its NUL.
bool well_formed(const uint8_t* d, uint32_t size) {
    // Walks the file as seq_run will, with p as the offset reached, and checks that a count lies
    // inside the file before reading it. seq_run and slot do no bounds checks of their own and
    // rely on this.
    if (size < 2) return false;
    const int16_t s = names_of(d[0]), a = names_of(d[1]);
    if (s < 1 || a < 1) return false;
    uint32_t p = 2;
    for (int16_t i = 0; i < s + a; ++i, p += SEQ_NAME)
        if (p + SEQ_NAME > size || !memchr(d + p, 0, SEQ_NAME)) return false;
    if (p + 4 > size) return false;
    const uint32_t k = get_u16(d + p + 2);
    p += 4 + k * SEQ_SCENE_EVENT;
    for (int t = 0; t < SEQ_TRACKS; ++t) {
        if (p + 2 > size) return false;
        p += 2 + uint32_t(get_u16(d + p)) * SEQ_TRACK_EVENT;
    }
    // The last track's events have no following read to catch an overrun, so the end is tested
    // here. Bytes left over after them are accepted.
    return p <= size;
}

// Slot i of the file, cut at its first '.'.
char* slot(SeqFile* s, int16_t i) {
    // The cut is written into the loaded file. The search stays inside the slot because
    // well_formed found a NUL there.
    char* n = reinterpret_cast<char*>(s) + 2 + SEQ_NAME * uint32_t(i);
    if (char* dot = strchr(n, '.')) *dot = 0;
    return n;
}

void fill_box(GxSurface* s, int16_t x2, int16_t y2) { gx_fill_rect(s, 0, 0, x2, y2, 0); }

// The rectangle of a part's sprite in its set, or null.
const RxyRect* part_rect(const DecScene* scene, uint8_t set, uint8_t r) {
    // Set numbers in a part start at 1, so set 1 uses entry 0 of lists and sheets; 0 is no set.
    if (set < 1 || set >= scene->sets || !scene->lists || !scene->lists[set - 1] || !scene->sheets[set - 1])
        return nullptr;
    // The list carries no count, only an end mark, so it is walked from the start to make sure
    // that entry r comes before the mark.
    const RxyRect* list = scene->lists[set - 1];
    for (uint16_t i = 0; i <= r; ++i)
        if (list[i].x1 == RXY_END) return nullptr;
    return list[r].x1 == RXY_EMPTY ? nullptr : &list[r];
}

// The scene that holds the current object, or null if the numbers do not fit the loaded tables.
// draw_frame then draws the tracks without any parts.
const DecScene* current_scene() {
    if (P.object < 0 || !P.scenes || P.scene < 0 || uint16_t(P.scene) >= P.scene_count) return nullptr;
    const DecScene* s = P.scenes[P.scene];
    if (!s || uint16_t(P.object) >= s->count) return nullptr;
    return s;
}

// The parts of the current object at depth L that overlap the box (given
// in the work surface's coordinates), copied again clipped to it.
void redraw_parts(const DecScene* scene, int8_t depth, int16_t bx1, int16_t by1, int16_t bx2, int16_t by2) {
    const uint8_t* head = scene->objects[P.object];
    DecObject o;
    // The object and part records are copied out with memcpy, which needs no alignment of the
    // file's bytes.
    memcpy(&o, head, sizeof o);
    for (uint16_t i = 0; i < o.parts; ++i) {
        DecPart part;
        memcpy(&part, head + DEC_OBJECT + DEC_PART * i, sizeof part);
        if (part.depth != depth) continue;
        const RxyRect* r = part_rect(scene, part.set, part.rect);
        if (!r) continue;
        int16_t x1 = part.x, y1 = part.y;
        int16_t x2 = int16_t(part.x + r->x2 - r->x1), y2 = int16_t(part.y + r->y2 - r->y1);
        // Both boxes include their last pixel, so parts that share just an edge column or row with
        // the box still count as overlapping.
        if (x2 < bx1 || x1 > bx2 || y2 < by1 || y1 > by2) continue;
        const int16_t cx1 = x1 > bx1 ? x1 : bx1, cy1 = y1 > by1 ? y1 : by1;
        const int16_t cx2 = x2 < bx2 ? x2 : bx2, cy2 = y2 < by2 ? y2 : by2;
        // The source corner moves by as much as the clip cut off. A part at x 100 whose sprite
        // starts at 20, clipped to a box from 110, is read from 20 + (110 - 100) = 30.
        const int16_t sx = int16_t(r->x1 + (cx1 - x1)), sy = int16_t(r->y1 + (cy1 - y1));
        gx_blit(scene->sheets[part.set - 1], P.work, sx, sy, int16_t(sx + cx2 - cx1), int16_t(sy + cy2 - cy1), cx1,
                cy1, part.mode);
    }
}

AniFile* ani_of(const SeqTrackState& t) { return P.animations[t.file]; }

// A track's frame into the work surface, at the window's place; its box,
// in screen coordinates, becomes the previous box.
void draw_track(SeqTrackState& t, const SeqWindowRun* w) {
    AniFile* a = ani_of(t);
    const int16_t dx = w ? w->x : 0, dy = w ? w->y : 0;
    // The window's work surface starts at 0,0, while the origins are screen positions. For a
    // window at x 40, an animation at 100 is drawn at 60, and the box is moved back by 40 below.
    if (w) move_origin(a, t.animation, int16_t(-dx), int16_t(-dy));
    ani_draw_frame(t.animation, t.tick, P.work, a);
    if (w) move_origin(a, t.animation, dx, dy);
    t.x1 = int16_t(ani_box.left + dx);
    t.x2 = int16_t(ani_box.right + dx);
    t.y1 = int16_t(ani_box.top + dy);
    t.y2 = int16_t(ani_box.bottom + dy);
}

void show_work(const SeqWindowRun* w) {
    if (w)
        gx_blit(P.work, gx_screen, 0, 0, w->w, w->h, w->x, w->y, 0);
    else
        gx_blit(P.work, gx_screen, 0, 0, 319, 199, 0, 0, 0);
}

void draw_frame(const SeqWindowRun* w) {
    int16_t ux1[SEQ_TRACKS], ux2[SEQ_TRACKS], uy1[SEQ_TRACKS], uy2[SEQ_TRACKS];
    for (int i = 0; i < SEQ_TRACKS; ++i) {
        SeqTrackState& t = P.tracks[i];
        if (!t.active) continue;
        // Gives the box of the frame about to be drawn in ani_box, still in screen coordinates,
        // without drawing it.
        ani_frame_box(t.animation, t.tick, ani_of(t));
        // With no previous box, or after a new backdrop, there is nothing old to erase, so the old
        // box is set to the new one.
        if (t.x1 == SEQ_NO_BOX || P.refresh) {
            t.x1 = ani_box.left;
            t.x2 = ani_box.right;
            t.y1 = ani_box.top;
            t.y2 = ani_box.bottom;
        }
        // The union of old and new box covers both the place the sprite leaves and the one it
        // enters. An old box from 10 to 30 and a new one from 14 to 34 give 10 to 34.
        ux1[i] = ani_box.left < t.x1 ? ani_box.left : t.x1;
        uy1[i] = ani_box.top < t.y1 ? ani_box.top : t.y1;
        ux2[i] = ani_box.right > t.x2 ? ani_box.right : t.x2;
        uy2[i] = ani_box.bottom > t.y2 ? ani_box.bottom : t.y2;
    }
    if (w) {
        gx_blit(P.background, P.work, 0, 0, w->w, w->h, 0, 0, 0);
    } else {
        // Restores just the union boxes; the rest of the work surface still holds the last frame.
        // All boxes are restored before any sprite is drawn, or one track's restore would wipe out
        // another's sprite.
        for (int i = 0; i < SEQ_TRACKS; ++i)
            if (P.tracks[i].active)
                gx_blit(P.background, P.work, ux1[i], uy1[i], ux2[i], uy2[i], ux1[i], uy1[i], 0);
    }
    if (P.object >= 0) {
        // The parts are tested against the union boxes in the work
        // surface's coordinates.
        const DecScene* scene = (!w || w->scenes_loaded) ? current_scene() : nullptr;
        const int16_t dx = w ? w->x : 0, dy = w ? w->y : 0;
        // Goes from depth 0 up to 9, so higher depths end on top. At one depth the parts come
        // after the track's sprite and cover it. While an object is selected, a track with a depth
        // outside 0 to 9 is not drawn.
        for (int8_t depth = 0; depth <= 9; ++depth)
            for (int i = 0; i < SEQ_TRACKS; ++i) {
                SeqTrackState& t = P.tracks[i];
                if (!t.active) continue;
                // A track ending in this frame is skipped, but its box was restored and the parts
                // over it are still redrawn, which removes the sprite from the picture.
                if (t.depth == depth && !t.ended) draw_track(t, w);
                if (scene)
                    redraw_parts(scene, depth, int16_t(ux1[i] - dx), int16_t(uy1[i] - dy), int16_t(ux2[i] - dx),
                                 int16_t(uy2[i] - dy));
            }
    } else {
        for (SeqTrackState& t : P.tracks)
            if (t.active) draw_track(t, w);
    }
    // The animations step after drawing and not on a refresh, so a frame that brings a new
    // backdrop does not use up a tick.
    if (!P.refresh) {
        for (SeqTrackState& t : P.tracks) {
            if (!t.active) continue;
            AniFile* a = ani_of(t);
            // With 8 frames the tick runs from 0 to 7. The next increment starts a new cycle and
            // moves the origin by the step, so a walking figure goes on from where its last cycle
            // ended. The previous box still covers the old place.
            if (++t.tick >= int16_t(frames_of(a, t.animation))) {
                t.tick = 0;
                int16_t sx, sy;
                step_of(a, t.animation, &sx, &sy);
                move_origin(a, t.animation, sx, sy);
            }
        }
        show_work(w);
    } else if (P.first_refresh) {
        // The frame is copied to the screen between the two fades, so the run's palette is faded
        // in with the new picture already there.
        if (P.flags & SEQ_FADE_IN) {
            gx_fade_to(nullptr, 0, 0);
            show_work(w);
            gx_fade_to(P.palette, 0, 0);
        } else if (P.flags & SEQ_SHOW_PICTURE) {
            gx_show_picture(P.work, 0, nullptr);
        } else if (w) {
            show_work(w);
        }
    } else if (P.flags & SEQ_SHOW_PICTURE) {
        gx_show_picture(P.work, 0, nullptr);
    } else {
        show_work(w);
    }
    if (P.refresh) P.first_refresh = 0;
    // Ended tracks are dropped after the drawing, since they had to stay active for their last box
    // to be restored.
    for (SeqTrackState& t : P.tracks)
        if (t.ended) {
            t.active = 0;
            t.ended = 0;
        }
}

// Copies one field out of n packed events: p points at the field in the first event and stride is
// the event's size. The result belongs to the caller and goes back through free_words, which also
// takes the null of an empty list.
int16_t* copy_words(const uint8_t* p, uint16_t n, uint32_t stride) {
    if (!n) return nullptr;
    int16_t* a = static_cast<int16_t*>(mem_alloc(int32_t(n) * 2));
    for (uint16_t i = 0; i < n; ++i) a[i] = get_i16(p + stride * i);
    return a;
}
void free_words(int16_t*& a) {
    if (a) mem_free(a);
    a = nullptr;
}

GxSurface* new_cleared(int16_t w, int16_t h) {
    GxSurface* s = gx_create_surface(int16_t(lib_config.display_type), w, h, 0);
    if (s) gx_clear(s);
    return s;
}

// A scene event that selects an object.
void select_object(int16_t v, const SeqWindowRun* w) {
    // Without scenes in the window the event changes nothing: the fixed backdrop and the current
    // object stay.
    if (w && !w->scenes_loaded) return;
    int16_t scene, object;
    if (!locate_object(v, &scene, &object)) return;
    DecScene* s = P.scenes[scene];
    if (w) {
        if (s->background)
            gx_unpack_picture(s->background, s->background_size, 320, 200, 0, 0, 0, P.background);
        else
            gx_clear(P.background);
        dec_draw(object, s, P.work);
    } else {
        // In full screen the backdrop is unpacked at frame 0 alone. Objects selected later are
        // drawn over that same backdrop.
        if (P.frame == 0) {
            if (s->background)
                gx_unpack_picture(s->background, s->background_size, 320, 200, 0, 0, 0, P.background);
            else
                gx_clear(P.background);
        }
        gx_blit(P.background, P.work, 0, 0, 319, 199, 0, 0, 0);
        // The backdrop is already in the work surface, so the scene's own picture is hidden from
        // dec_draw for this call. The pointer has to be put back, as a later run reads it again at
        // its frame 0.
        uint8_t* withheld = s->background;
        s->background = nullptr;
        dec_draw(object, s, P.work);
        s->background = withheld;
    }
    P.scene = scene;
    P.object = object;
    // Tells draw_frame that the whole picture is new: it resets the old boxes, holds the ticks and
    // shows the frame by the run's flags.
    P.refresh = 1;
}

// True when the last event taken on each of the four tracks was an end. A track that has taken no
// event yet, or has none, makes it false.
bool all_tracks_ended() {
    if (P.tracks[0].next == 0) return false;
    for (const SeqTrackState& t : P.tracks)
        if (t.next == 0 || t.animations[t.next - 1] != -1) return false;
    return true;
}

}  // namespace

void seq_get_origin(AniFile* a, int16_t i, int16_t* x, int16_t* y) {
    *x = *y = 0;
    if (!a || i < 0 || uint16_t(i) >= a->count) return;
    const uint8_t* h = a->animations[i];
    *x = get_i16(h + 28);
    *y = get_i16(h + 30);
}

void seq_set_origin(AniFile* a, int16_t i, int16_t x, int16_t y) {
    if (!a || i < 0 || uint16_t(i) >= a->count) return;
    uint8_t* h = a->animations[i];
    memcpy(h + 28, &x, 2);
    memcpy(h + 30, &y, 2);
}

SeqFile* seq_load_file(const char* name, int16_t load_animations, int16_t load_scenes) {
    char base[128];
    // The limit leaves room for the extension. The name may come with one of its own: "dec1.seq"
    // is cut to DEC1 and becomes DEC1.SEQ.
    stk_upper(name, base, sizeof base - 8);
    if (char* dot = strchr(base, '.')) *dot = 0;
    char path[136];
    strcpy(path, base);
    strcat(path, ".SEQ");
    uint8_t* data = file_load(path);
    if (!data) return nullptr;
    const uint32_t size = file_loaded_size > 0 ? uint32_t(file_loaded_size) : 0;
    if (!well_formed(data, size)) return damaged(data, path);
    SeqFile* seq = reinterpret_cast<SeqFile*>(data);
    P.size = size;
    const size_t n = strnlen(path, sizeof P.name - 1);
    memcpy(P.name, path, n);
    P.name[n] = 0;
    const int16_t s = names_of(seq->last_scene), a = names_of(seq->last_animation);
    if (load_animations) {
        // Scenes are loaded just along with animations; load_scenes alone does nothing.
        if (load_scenes) {
            P.scenes = static_cast<MemPtr<DecScene>*>(mem_alloc(int32_t(s) * int32_t(sizeof(MemPtr<DecScene>))));
            P.scene_count = uint16_t(s);
            // The table is cleared before the first load, so that it holds null and not stray
            // pointers for the entries not reached yet.
            for (int16_t i = 0; i < s; ++i) P.scenes[i] = nullptr;
            for (int16_t i = 0; i < s; ++i) P.scenes[i] = dec_load(slot(seq, i));
        }
        P.animations = static_cast<MemPtr<AniFile>*>(mem_alloc(int32_t(a) * int32_t(sizeof(MemPtr<AniFile>))));
        P.animation_count = uint16_t(a);
        for (int16_t i = 0; i < a; ++i) P.animations[i] = nullptr;
        // The animation names follow the scene names in the file, so animation i is slot s + i.
        for (int16_t i = 0; i < a; ++i) P.animations[i] = ani_load(slot(seq, int16_t(s + i)));
    }
    return seq;
}

// Can be called again without harm: the tables become null and the counts 0, and locate then finds
// nothing.
void seq_free_assets() {
    if (P.scenes) {
        for (uint16_t i = 0; i < P.scene_count; ++i)
            if (P.scenes[i]) dec_free(P.scenes[i]);
        mem_free(P.scenes);
    }
    if (P.animations) {
        for (uint16_t i = 0; i < P.animation_count; ++i)
            if (P.animations[i]) ani_free(P.animations[i]);
        mem_free(P.animations);
    }
    P.scenes = nullptr;
    P.animations = nullptr;
    P.scene_count = P.animation_count = 0;
}

SeqFile* seq_full_load(const char* name, int16_t load_assets) { return seq_load_file(name, load_assets, load_assets); }

int16_t seq_run(SeqFile* sequence, uint16_t flags, PaletteDesc* palette, const SeqWindowRun* w) {
    // Surfaces left from an earlier run are used again with their old size and contents. A run
    // with a larger window has to come after the assets were freed.
    if (!P.work) {
        if (w) {
            P.background = w->sheet ? w->sheet : new_cleared(w->w, w->h);
            P.work = new_cleared(w->w, w->h);
        } else {
            P.work = new_cleared(320, 200);
            P.background = new_cleared(320, 200);
        }
    }
    P.first_refresh = 1;
    P.flags = flags;
    P.palette = palette;

    const uint8_t* d = bytes(sequence);
    // With 1 scene and 2 animations the frame rate is at 2 + 13 * 3 = 41. Such odd offsets are why
    // the words are put together from bytes and the events copied into arrays.
    uint32_t p = 2 + SEQ_NAME * uint32_t(names_of(sequence->last_scene) + names_of(sequence->last_animation));
    const uint16_t rate = get_u16(d + p);
    P.event_count = get_u16(d + p + 2);
    p += 4;
    P.event_frames = copy_words(d + p, P.event_count, SEQ_SCENE_EVENT);
    P.event_objects = copy_words(d + p + 2, P.event_count, SEQ_SCENE_EVENT);
    p += SEQ_SCENE_EVENT * P.event_count;
    for (SeqTrackState& t : P.tracks) {
        t.count = get_u16(d + p);
        p += 2;
        t.frames = copy_words(d + p, t.count, SEQ_TRACK_EVENT);
        t.animations = copy_words(d + p + 2, t.count, SEQ_TRACK_EVENT);
        t.xs = copy_words(d + p + 4, t.count, SEQ_TRACK_EVENT);
        t.ys = copy_words(d + p + 6, t.count, SEQ_TRACK_EVENT);
        t.depths = copy_words(d + p + 8, t.count, SEQ_TRACK_EVENT);
        p += SEQ_TRACK_EVENT * t.count;
        t.active = t.ended = 0;
        t.next = 0;
        // With SEQ_KEEP_SCREEN the boxes of the run before stay, so a track's first sprite also
        // erases what that track left on the screen.
        if (!(flags & SEQ_KEEP_SCREEN)) t.x1 = SEQ_NO_BOX;
    }

    tmr_set_fps(int16_t(rate));
    P.frame = 0;
    P.next_event = 0;
    P.result = 0;
    bool done;
    do {
        // Starts as true and is cleared by whatever keeps the film going: a track event still to
        // come, a sprite just started or an object just selected. A track that has used up its
        // events no longer holds it open.
        done = true;
        P.refresh = 0;
        for (SeqTrackState& t : P.tracks) {
            if (t.next >= t.count) continue;
            // Events are taken on an exact match, one per track and frame, so the start frames of
            // a track have to rise strictly.
            if (t.frames[t.next] != P.frame) {
                done = false;
                continue;
            }
            const uint16_t e = t.next++;
            if (t.animations[e] == -1) {
                t.ended = 1;
                continue;
            }
            int16_t file, index;
            locate_animation(t.animations[e], &file, &index);
            if (file < 0) continue;
            t.file = file;
            t.animation = index;
            t.tick = 0;
            seq_set_origin(P.animations[file], index, t.xs[e], t.ys[e]);
            t.depth = t.depths[e];
            t.active = 1;
            done = false;
        }
        if (P.next_event < P.event_count && P.event_frames[P.next_event] == P.frame) {
            const int16_t v = P.event_objects[P.next_event++];
            // The first object is taken as already on the screen: it becomes current for redrawing
            // parts, but nothing is drawn and no refresh is set.
            if (P.frame == 0 && (flags & SEQ_KEEP_SCREEN)) {
                if (v == -1) {
                    P.object = -1;
                } else {
                    done = false;
                    int16_t scene, object;
                    if ((!w || w->scenes_loaded) && locate_object(v, &scene, &object)) {
                        P.scene = scene;
                        P.object = object;
                    }
                }
            } else if (v == -1) {
                // A blank event ends the film once all the tracks have ended; before that it
                // clears the picture and the film goes on.
                if (all_tracks_ended()) {
                    done = true;
                } else {
                    // The window's callers all use 128 x 80; the fill is clipped.
                    const int16_t x2 = w ? 127 : 319, y2 = w ? 79 : 199;
                    fill_box(P.work, x2, y2);
                    fill_box(P.background, x2, y2);
                    P.refresh = 1;
                    P.object = -1;
                }
            } else {
                done = false;
                select_object(v, w);
            }
        }
        // Comes after the events so that a key overrides whatever they set in done.
        if ((flags & SEQ_KEY_ABORT) && kbd_poll()) {
            done = true;
            P.result = SEQ_ABORTED;
        }
        // The frame that ends the film is not composed, so the last picture stays on the screen.
        if (!done) {
            draw_frame(w);
            if (seq_frame_hook) seq_frame_hook(P.frame);
        }
        ++P.frame;
        tmr_wait_frame();
        // The counter has just been raised, so frame 76 is the last one composed over the old
        // backdrop. If the backdrop is the window's sheet, the sheet itself is cleared.
        if (w && P.frame == 77) {
            tmr_set_fps(15);
            gx_clear(P.background);
        }
    } while (!done);

    // Leaves the bare backdrop on the screen, without sprites or object parts.
    if (flags & SEQ_BACKGROUND_AT_END) {
        if (w)
            gx_blit(P.background, gx_screen, 0, 0, int16_t(w->w - 1), int16_t(w->h - 1), w->x, w->y, 0);
        else
            gx_blit(P.background, gx_screen, 0, 0, 319, 199, 0, 0, 0);
    }
    // Keys pressed during the film, including the one that aborted it, are dropped here so that
    // they do not act on what follows.
    kbd_flush();
    free_words(P.event_frames);
    free_words(P.event_objects);
    for (SeqTrackState& t : P.tracks) {
        free_words(t.frames);
        free_words(t.animations);
        free_words(t.xs);
        free_words(t.ys);
        free_words(t.depths);
    }
    return P.result;
}

int16_t seq_full_run(SeqFile* sequence, uint16_t flags, PaletteDesc* palette) {
    return seq_run(sequence, flags, palette, nullptr);
}

void seq_full_draw_frame() { draw_frame(nullptr); }

void seq_draw_frame(const SeqWindowRun* window) { draw_frame(window); }

// With free_assets 0 just the file's bytes go; scenes, animations and both surfaces stay for a
// further run.
void seq_full_free(SeqFile* sequence, int16_t free_assets) {
    if (sequence) mem_free(sequence);
    if (!free_assets) return;
    seq_free_assets();
    if (P.work) gx_free_surface(P.work);
    if (P.background) gx_free_surface(P.background);
    P.work = P.background = nullptr;
}

int16_t seq_full_play(const char* name, uint16_t flags, PaletteDesc* palette) {
    SeqFile* seq = seq_full_load(name, 1);
    // A file that did not load returns 0, the same as a film played to its end.
    if (!seq) return 0;
    const int16_t r = seq_full_run(seq, flags, palette);
    seq_full_free(seq, 1);
    return r;
}
