/*
 * Loads animation and scene files whole, checks their records against the file size, and draws
 * them with gx_blit from the sprite sets they name. The loaders build tables of pointers into the
 * file data rather than copies, so the data block has to live as long as the AniFile or DecScene.
 * Drawing goes from a part through rect_of to a rectangle and its sheet, and a part whose set is
 * not loaded is skipped. Drawing or measuring a frame leaves its bounds in the shared ani_box,
 * which the next such call overwrites.
 */
#include "orvlib/gx/anim.h"

#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"

#include <cstring>

AniBox ani_box = {0, 0, 0, 0};

namespace {

// Under this flag the loaders here answer a damaged file with null instead of calling System_Err.
bool soft() { return (lib_config.lib_flags & LIB_RETURN_FAILURES) != 0; }

// Low byte first: 34h 12h gives 1234h.
uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A record read from the file data, wherever it lies.
template <class T>
T record(const uint8_t* p) {
    // Records follow one another without regard to alignment, so they are copied out and not read
    // through a cast pointer.
    T t;
    memcpy(&t, p, sizeof t);
    return t;
}

// The name up to its first '.', then the extension, in upper case.
void file_name(const char* name, const char* ext, char* out, uint32_t room) {
    // The eight bytes held back from stk_upper leave room for strcat to add the extension.
    char base[128];
    stk_upper(name, base, sizeof base - 8);
    if (char* dot = strchr(base, '.')) *dot = 0;
    strcat(base, ext);
    stk_upper(base, out, room);
}

// Name field k of the head without its last four characters (the
// extension); empty when nothing remains. A field is read within its 13
// bytes whether or not it ends there.
void set_name(const uint8_t* data, uint16_t k, char* out) {
    const char* field = reinterpret_cast<const char*>(data + ANI_HEAD + ANI_NAME * k);
    size_t n = strnlen(field, ANI_NAME);
    // "HERO.SPR" has 8 characters and leaves "HERO". A full field of 13 leaves 9, so out needs 10
    // bytes at most.
    n = n > 4 ? n - 4 : 0;
    memcpy(out, field, n);
    out[n] = 0;
}

// The file whole, or null (the file layer has failed already, or the
// file is too short for its head: fatal -1, none under the flag).
uint8_t* load_file(const char* path, uint32_t* size, uint16_t* count, uint16_t* sets) {
    uint8_t* data = file_load(path);
    // Taken at once, because the later loads of sets and background change file_loaded_size.
    if (!data) return nullptr;
    *size = file_loaded_size > 0 ? uint32_t(file_loaded_size) : 0;
    if (*size >= ANI_HEAD) {
        *count = get_u16(data + 2);
        *sets = get_u16(data + 4);
        // Callers rely on this test: with the head and all name fields inside the file, their
        // first size - pos cannot wrap below zero.
        if (ANI_HEAD + ANI_NAME * uint32_t(*sets) <= *size) return data;
    }
    mem_free(data);
    if (!soft()) System_Err(-1, "%s", path);
    return nullptr;
}

// Called after the data is freed, since with the flag set it simply returns and the loader then
// gives back null.
void damaged(const char* path) {
    if (!soft()) System_Err(-1, "%s", path);
}

template <class T>
T* alloc_table(uint32_t n) {
    // Null for an empty table is no failure, which is why the loaders test the count beside the
    // pointer.
    if (n == 0) return nullptr;
    return static_cast<T*>(mem_alloc(int32_t(n * sizeof(T))));
}

// Name field k fills place k - 1, field 0 not being a sprite set: with sets at 3, fields 1 and 2
// fill places 0 and 1. All places are nulled first, so a set without a name reads as not loaded in
// rect_of and release_sets.
void load_sets(const uint8_t* data, uint16_t sets, MemPtr<RxyRect>* lists, MemPtr<GxSurface>* sheets) {
    for (uint16_t k = 1; k < sets; ++k) {
        lists[k - 1] = nullptr;
        sheets[k - 1] = nullptr;
    }
    for (uint16_t k = 1; k < sets; ++k) {
        char name[ANI_NAME + 1];
        set_name(data, k, name);
        if (!name[0]) continue;
        RxyRect* list = nullptr;
        GxSurface* sheet = nullptr;
        spr_load_set(name, &list, &sheet);
        lists[k - 1] = list;
        sheets[k - 1] = sheet;
    }
}

void release_sets(uint16_t sets, MemPtr<RxyRect>* lists, MemPtr<GxSurface>* sheets) {
    // A set with only its list or only its sheet is released too; null tables, from a file without
    // sets or a failed allocation, are passed over.
    for (uint16_t k = 1; k < sets; ++k)
        if (lists && sheets && (lists[k - 1] || sheets[k - 1])) spr_release_set(lists[k - 1], sheets[k - 1]);
}

// Rectangle r of a set's list, or null when the set is not loaded or its
// list ends (or has an empty place) there.
const RxyRect* rect_of(const MemPtr<RxyRect>* lists, const MemPtr<GxSurface>* sheets, uint16_t sets, uint16_t set,
                       uint8_t r) {
    if (!lists || !sheets || set < 1 || set >= sets || !lists[set - 1] || !sheets[set - 1]) return nullptr;
    const RxyRect* list = lists[set - 1];
    // A list carries no length, so each place up to r is tested for the end mark before r is used.
    // The index is 16 bits wide because an 8-bit one could never exceed r = 255.
    for (uint16_t i = 0; i <= r; ++i)
        if (list[i].x1 == RXY_END) return nullptr;
    return list[r].x1 == RXY_EMPTY ? nullptr : &list[r];
}

void widen(int16_t x, int16_t y) {
    // Four separate tests, without else: the box starts inside out, and its first point must set
    // both left and right, top and bottom.
    if (x < ani_box.left) ani_box.left = x;
    if (y < ani_box.top) ani_box.top = y;
    if (x > ani_box.right) ani_box.right = x;
    if (y > ani_box.bottom) ani_box.bottom = y;
}

// Steps 1 to 4 of a frame: the blits when target is given.
void frame(int16_t animation, int16_t frame_number, GxSurface* target, AniFile* ani, int16_t code) {
    char text[8];
    // System_Err can return when an error is already being handled, hence the return after it. A
    // refused number leaves ani_box as it was.
    if (animation < 0 || uint16_t(animation) >= ani->count) {
        System_Err(code, "%s", util_itoa(animation, text));
        return;
    }
    const uint8_t* head = ani->animations[animation];
    const uint8_t* end = ani->data + ani->size;
    const AniHeader h = record<AniHeader>(head);
    if (frame_number < 0 || uint16_t(frame_number) >= h.frames) {
        System_Err(code, "%s", util_itoa(animation, text));
        return;
    }
    const uint16_t mode = h.transparent ? 3 : 0;
    const uint8_t* p = head + ANI_HEADER;
    // The load saw the animation's last part within the data; a frame
    // number its parts do not reach has no parts.
    for (int16_t f = 0; f < frame_number; ++f) {
        while (record<AniPart>(p).next == ANI_MORE) p += ANI_PART;
        // A frame is a run of parts joined by ANI_MORE; another value closes it, and ANI_LAST
        // closes the whole animation. With next values MORE, a closing one, MORE, LAST, frame 1
        // starts at the third part. Setting p to end makes the drawing loop run zero times.
        if (record<AniPart>(p).next == ANI_LAST)
            p = end;
        else
            p += ANI_PART;
        if (p + ANI_PART > end) break;
    }
    // Inside out, so that the first point replaces all four edges. A frame with no drawable part
    // leaves these values, left greater than right, for the caller to see.
    ani_box = {32767, 32767, -32768, -32768};
    for (; p + ANI_PART <= end; p += ANI_PART) {
        const AniPart part = record<AniPart>(p);
        // The set byte is packed: bits 0 to 3 the set, 4 and 5 the high bits of y, 6 and 7 those
        // of x. 92h means set 2, y bits 1, x bits 2; with x_low 10 the offset is 266 before the
        // origin is added.
        const uint16_t set = part.set & 0x0F;
        if (const RxyRect* r = rect_of(ani->lists, ani->sheets, ani->sets, set, part.rect)) {
            const int16_t x = int16_t(ani_part_offset(uint8_t(part.x_low), uint8_t(part.set >> 6)) + h.x_origin);
            const int16_t y = int16_t(ani_part_offset(uint8_t(part.y_low), uint8_t((part.set >> 4) & 3)) + h.y_origin);
            if (target) gx_blit(ani->sheets[set - 1], target, r->x1, r->y1, r->x2, r->y2, x, y, mode);
            widen(x, y);
            // The corner where x2, y2 lands: x = 100 with x1 = 10 and x2 = 25 gives 115.
            widen(int16_t(x + r->x2 - r->x1), int16_t(y + r->y2 - r->y1));
        }
        if (part.next != ANI_MORE) break;
    }
}

}  // namespace

// The low byte is signed and the high bits push it away from zero in steps of 128: 10 with bits 2
// gives 266, -10 with bits 1 gives -138. The range is -512 to 511.
int16_t ani_part_offset(uint8_t low, uint8_t high_bits) {
    const int16_t v = int8_t(low);
    const int16_t h = int16_t((high_bits & 3) * 128);
    return int16_t(v >= 0 ? v + h : v - h);
}

AniFile* ani_load(const char* name) {
    char path[136];
    file_name(name, ".ANI", path, sizeof path);
    uint32_t size = 0;
    uint16_t count = 0, sets = 0;
    uint8_t* data = load_file(path, &size, &count, &sets);
    if (!data) return nullptr;
    // Each animation holds its header and at least one part.
    uint32_t pos = ANI_HEAD + ANI_NAME * uint32_t(sets);
    // Refuses an impossible count before any table is allocated for it.
    if (uint64_t(count) * (ANI_HEADER + ANI_PART) > size - pos) {
        mem_free(data);
        damaged(path);
        return nullptr;
    }
    auto* ani = static_cast<AniFile*>(mem_alloc(int32_t(sizeof(AniFile))));
    MemPtr<uint8_t>* animations = alloc_table<MemPtr<uint8_t>>(count);
    bool ok = ani && (animations || !count);
    for (uint16_t i = 0; ok && i < count; ++i) {
        animations[i] = data + pos;
        // Tested again for each animation, since earlier ones with more than one part use up room
        // the first check had counted for later ones.
        if (size - pos < ANI_HEADER) {
            ok = false;
            break;
        }
        pos += ANI_HEADER;
        for (;;) {
            if (size - pos < ANI_PART) {
                ok = false;
                break;
            }
            const uint8_t next = record<AniPart>(data + pos).next;
            pos += ANI_PART;
            // Only ANI_LAST ends the walk; the ends of single frames are passed over. The walk
            // guarantees that frame finds the last part inside the data.
            if (next == ANI_LAST) break;
        }
    }
    // Reached by a failed allocation as well as by a damaged file. The fields of ani are not
    // filled yet, so the blocks are freed one by one and not through ani_free.
    if (!ok) {
        if (animations) mem_free(animations);
        if (ani) mem_free(ani);
        mem_free(data);
        damaged(path);
        return nullptr;
    }
    ani->count = count;
    ani->sets = sets;
    ani->animations = animations;
    ani->data = data;
    ani->size = size;
    // With one name field or none the tables stay null. A failed allocation here does not fail the
    // load: the file comes back and its parts are skipped when drawn.
    ani->lists = alloc_table<MemPtr<RxyRect>>(sets > 1 ? sets - 1u : 0u);
    ani->sheets = alloc_table<MemPtr<GxSurface>>(sets > 1 ? sets - 1u : 0u);
    if (sets > 1 && ani->lists && ani->sheets) load_sets(data, sets, ani->lists, ani->sheets);
    return ani;
}

void ani_draw_frame(int16_t animation, int16_t frame_number, GxSurface* target, AniFile* ani) {
    frame(animation, frame_number, target, ani, ANI_BAD_FRAME);
}

void ani_frame_box(int16_t animation, int16_t frame_number, AniFile* ani) {
    // Without a target nothing is blitted; the result is ani_box alone.
    frame(animation, frame_number, nullptr, ani, ANI_BAD_FRAME_BOX);
}

void ani_free(AniFile* ani) {
    if (!ani) return;
    // The sets go first, while the tables holding their pointers still exist; ani itself goes last
    // because its fields are read until then.
    release_sets(ani->sets, ani->lists, ani->sheets);
    if (ani->lists) mem_free(ani->lists);
    if (ani->sheets) mem_free(ani->sheets);
    mem_free(ani->data);
    if (ani->animations) mem_free(ani->animations);
    mem_free(ani);
}

DecScene* dec_load(const char* name) {
    char path[136];
    file_name(name, ".DEC", path, sizeof path);
    uint32_t size = 0;
    uint16_t count = 0, sets = 0;
    uint8_t* data = load_file(path, &size, &count, &sets);
    if (!data) return nullptr;
    uint32_t pos = ANI_HEAD + ANI_NAME * uint32_t(sets);
    if (uint64_t(count) * DEC_OBJECT > size - pos) {
        mem_free(data);
        damaged(path);
        return nullptr;
    }
    auto* scene = static_cast<DecScene*>(mem_alloc(int32_t(sizeof(DecScene))));
    MemPtr<uint8_t>* objects = alloc_table<MemPtr<uint8_t>>(count);
    bool ok = scene && (objects || !count);
    for (uint16_t i = 0; ok && i < count; ++i) {
        if (size - pos < DEC_OBJECT) {
            ok = false;
            break;
        }
        objects[i] = data + pos;
        const uint32_t parts = record<DecObject>(data + pos).parts;
        pos += DEC_OBJECT;
        // An object's parts follow it directly, so their number decides where the next object
        // starts. Testing before pos moves keeps pos within size, and size - pos from wrapping.
        if (parts * DEC_PART > size - pos) {
            ok = false;
            break;
        }
        pos += parts * DEC_PART;
    }
    if (!ok) {
        if (objects) mem_free(objects);
        if (scene) mem_free(scene);
        mem_free(data);
        damaged(path);
        return nullptr;
    }
    scene->count = count;
    scene->sets = sets;
    scene->objects = objects;
    scene->data = data;
    scene->size = size;
    // Null first, because dec_draw and dec_free test it: a scene whose picture is not named or not
    // loaded is still returned.
    scene->background = nullptr;
    scene->background_size = 0;
    // Field 0 names the background, its extension replaced by ".CMP".
    if (sets >= 1) {
        const char* field = reinterpret_cast<const char*>(data + ANI_HEAD);
        size_t n = strnlen(field, ANI_NAME);
        if (n) {
            char picture[ANI_NAME + 8];
            // "ROOM.PCX" becomes "ROOM.CMP". At most 9 characters remain, which with the extension
            // and the zero byte take 14 of the 21 in picture.
            n = n > 4 ? n - 4 : 0;
            memcpy(picture, field, n);
            strcpy(picture + n, ".CMP");
            scene->background = file_load(picture);
            if (scene->background) scene->background_size = uint32_t(file_loaded_size > 0 ? file_loaded_size : 0);
        }
    }
    scene->lists = alloc_table<MemPtr<RxyRect>>(sets > 1 ? sets - 1u : 0u);
    scene->sheets = alloc_table<MemPtr<GxSurface>>(sets > 1 ? sets - 1u : 0u);
    if (sets > 1 && scene->lists && scene->sheets) load_sets(data, sets, scene->lists, scene->sheets);
    return scene;
}

void dec_draw(int16_t object, DecScene* scene, GxSurface* target) {
    // The picture goes down before the parts, which would otherwise be covered. Without one the
    // target keeps what it held.
    if (scene->background)
        gx_unpack_picture(scene->background, scene->background_size, 320, 200, 0, 0, 0, target);
    // Callers pass numbers below the count; one beyond draws the
    // background alone rather than read past the table.
    if (object < 0 || uint16_t(object) >= scene->count) return;
    const uint8_t* head = scene->objects[object];
    const uint16_t parts = record<DecObject>(head).parts;
    // One pass for each depth, so 9 ends up on top, and equal depths keep file order: depths 5, 0,
    // 5 draw the second part, then the first, then the third. A depth outside 0 to 9 is not drawn.
    for (int8_t d = 0; d <= 9; ++d) {
        for (uint16_t i = 0; i < parts; ++i) {
            const DecPart p = record<DecPart>(head + DEC_OBJECT + DEC_PART * i);
            if (p.depth != d || p.set < 1) continue;
            const RxyRect* r = rect_of(scene->lists, scene->sheets, scene->sets, p.set, p.rect);
            if (!r) continue;
            gx_blit(scene->sheets[p.set - 1], target, r->x1, r->y1, r->x2, r->y2, p.x, p.y, p.mode);
        }
    }
}

void dec_free(DecScene* scene) {
    if (!scene) return;
    release_sets(scene->sets, scene->lists, scene->sheets);
    if (scene->lists) mem_free(scene->lists);
    if (scene->sheets) mem_free(scene->sheets);
    if (scene->objects) mem_free(scene->objects);
    // The background is a block of its own, unlike the objects, which point into data.
    if (scene->background) mem_free(scene->background);
    mem_free(scene->data);
    mem_free(scene);
}
