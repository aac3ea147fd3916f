/*
 * Loads pictures onto surfaces and keeps sprite sets, each a rectangle list and a sheet picture,
 * in two caches with reference counts. spr_load_set loads the rectangles first, because their
 * lowest edge gives the height of the sheet to create. A repeated load returns the same pointer
 * and adds a reference. Release finds the entry by that pointer and frees it with the last
 * reference, so each load needs one release.
 */
#include "orvlib/gx/sprite.h"

#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"

#include <cstring>

// An empty name marks a free slot in both caches.
SprListEntry spr_list_cache[SPR_CACHE_SIZE];
SprSheetEntry spr_sheet_cache[SPR_CACHE_SIZE];

namespace {

// Names are cut to 15 characters the same way when stored and compared,
// so a longer one still finds its own entry.
bool same_name(const char* stored, const char* name) {
    for (int i = 0; i < SPR_NAME_ROOM - 1; ++i) {
        char a = stored[i], b = name[i];
        if (a >= 'a' && a <= 'z') a = char(a - 32);
        if (b >= 'a' && b <= 'z') b = char(b - 32);
        if (a != b) return false;
        if (!a) return true;
    }
    return true;
}

void store_name(char* out, const char* name) {
    size_t n = strnlen(name, SPR_NAME_ROOM - 1);
    memcpy(out, name, n);
    out[n] = 0;
}

// The name up to its first '.', then the extension, in upper case.
void file_name(const char* name, const char* ext, char* out, uint32_t room) {
    char base[128];
    // Four bytes are held back for the extension added below. "ball.cmp" with ".RXY" becomes
    // "BALL.RXY".
    stk_upper(name, base, sizeof base - 4);
    if (char* dot = strchr(base, '.')) *dot = 0;
    strcat(base, ext);
    stk_upper(base, out, room);
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

void gx_load_picture(const char* name, GxSurface* surface) {
    // A hook that returns true has dealt with the picture, and no file is read.
    if (gx_load_hook && gx_load_hook(name, surface)) return;
    uint8_t* data = file_load(name);
    if (!data) return;
    gx_unpack_picture(data, uint32_t(file_loaded_size), 320, surface->height, 0, 0, 0, surface);
    mem_free(data);
}

void spr_load_rects(const char* name, RxyRect** list, int16_t* height) {
    *list = nullptr;
    *height = 0;
    for (auto& e : spr_list_cache) {
        if (e.name[0] && same_name(e.name, name)) {
            ++e.refs;
            *list = e.list;
            *height = e.height;
            return;
        }
    }
    char path[132];
    file_name(name, ".RXY", path, sizeof path);
    SprListEntry* slot = nullptr;
    // The slot is found before any loading, so a full cache costs nothing. It is filled in only at
    // the end, so a failure on the way leaves it free.
    for (auto& e : spr_list_cache)
        if (!e.name[0]) {
            slot = &e;
            break;
        }
    if (!slot) {
        System_Err(SPR_CACHE_FULL, SPR_CACHE_FULL_TEXT);
        return;
    }
    const bool soft = lib_config.lib_flags & LIB_RETURN_FAILURES;
    int32_t size = file_size(path);
    if (size < 0) return;
    if (size < 2) {
        if (!soft) System_Err(-1, "%s", path);
        return;
    }
    // A two-byte head, then 8 bytes a rectangle, plus one entry for the end mark: 42 bytes give 5
    // + 1 = 6.
    const int32_t count = (size - 2) / 8 + 1;
    RxyRect* rects = static_cast<RxyRect*>(mem_alloc(count * 8));
    if (!rects) return;
    uint8_t* data = file_load(path);
    if (!data) {
        mem_free(rects);
        return;
    }
    // Only the rectangles the loaded data holds, whatever the size said.
    int32_t loaded = file_loaded_size >= 2 ? (file_loaded_size - 2) / 8 : 0;
    // Keeps the end mark inside the block, which was sized from the earlier file_size.
    if (loaded > count - 1) loaded = count - 1;
    int16_t max_y2 = 0;
    for (int32_t i = 0; i < loaded; ++i) {
        const uint8_t* p = data + 2 + 8 * i;
        rects[i] = {int16_t(get_u16(p)), int16_t(get_u16(p + 2)), int16_t(get_u16(p + 4)), int16_t(get_u16(p + 6))};
        // Empty rectangles do not count towards the height.
        if (rects[i].x1 != RXY_EMPTY && rects[i].y2 > max_y2) max_y2 = rects[i].y2;
    }
    rects[loaded] = {RXY_END, 0, 0, 0};
    mem_free(data);
    store_name(slot->name, name);
    slot->refs = 1;
    slot->list = rects;
    // y2 is the last row used, so a largest y2 of 99 means a height of 100.
    slot->height = int16_t(max_y2 + 1);
    *list = rects;
    *height = slot->height;
}

void spr_load_sheet(const char* name, GxSurface** sheet, int16_t height) {
    *sheet = nullptr;
    for (auto& e : spr_sheet_cache) {
        // The height is part of the key: the same picture asked for at another height gets its own
        // surface.
        if (e.name[0] && e.height == height && same_name(e.name, name)) {
            ++e.refs;
            *sheet = e.surface;
            return;
        }
    }
    SprSheetEntry* slot = nullptr;
    for (auto& e : spr_sheet_cache)
        if (!e.name[0]) {
            slot = &e;
            break;
        }
    if (!slot) {
        System_Err(SPR_CACHE_FULL, SPR_CACHE_FULL_TEXT);
        return;
    }
    GxSurface* s = gx_create_surface(lib_config.display_type, 320, height, GX_WITH_MASK);
    if (!s) return;
    char path[132];
    file_name(name, ".CMP", path, sizeof path);
    // gx_load_picture returns without drawing when the file gives no data; the sheet is then
    // blank, and stays cached.
    gx_clear(s);
    slot->height = height;
    store_name(slot->name, name);
    slot->refs = 1;
    slot->surface = s;
    gx_load_picture(path, s);
    *sheet = s;
}

void spr_load_set(const char* name, RxyRect** list, GxSurface** sheet) {
    int16_t height = 0;
    spr_load_rects(name, list, &height);
    // No list (a failure returned under LIB_RETURN_FAILURES): no sheet.
    if (!*list) {
        *sheet = nullptr;
        return;
    }
    spr_load_sheet(name, sheet, height);
}

void spr_release_set(RxyRect* list, GxSurface* sheet) {
    // spr_load_set gives no sheet without a list, so there is nothing to release here.
    if (!list) return;
    for (auto& e : spr_list_cache) {
        if (!e.name[0] || e.list != list) continue;
        if (--e.refs == 0) {
            mem_free(e.list);
            // Clearing the entry empties its name, which makes the slot free again.
            e = SprListEntry{};
        }
        break;
    }
    spr_release_sheet(sheet);
}

void spr_release_sheet(GxSurface* sheet) {
    if (!sheet) return;
    for (auto& e : spr_sheet_cache) {
        // A surface that is not in the cache is left alone.
        if (!e.name[0] || e.surface != sheet) continue;
        if (--e.refs == 0) {
            e.height = 0;
            gx_free_surface(e.surface);
            e = SprSheetEntry{};
        }
        return;
    }
}
