/*
 * Builds one sprite sheet from two files of the same base name and draws numbered rectangles of
 * it. Loading reads the .RXY records first, because their lowest used row decides the height of
 * the surface that the .CMP picture then goes into. The sheet owns that surface and the loaded
 * record block until it is freed, and drawing only reads them.
 */
#include "orv/engine3d/sheet.h"

#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"

#include <cstdint>
#include <cstring>

namespace {

// The name up to its first '.', then the extension.
void file_name(const char* name, const char* ext, char* out, uint32_t room) {
    char base[128];
    // Keeps five bytes back for the four-character extension and its terminator.
    stk_upper(name, base, sizeof base - 5);
    if (char* dot = strchr(base, '.')) *dot = 0;
    strcat(base, ext);
    stk_upper(base, out, room);
}

}  // namespace

SpriteSheet* spr_sheet_load(const char* name) {
    SpriteSheet* sheet = static_cast<SpriteSheet*>(mem_alloc(int32_t(sizeof(SpriteSheet))));
    if (!sheet) return nullptr;
    char path[136];
    file_name(name, ".RXY", path, sizeof path);
    const int32_t size = file_size(path);
    uint8_t* data = file_load(path);
    if (!data) {
        mem_free(sheet);
        return nullptr;
    }
    // A file shorter than its header has no records; and only the records
    // the loaded block holds count, whatever the size said.
    int32_t count = size >= 2 ? (size - 2) / 8 : 0;
    const int32_t loaded = file_loaded_size >= 2 ? (file_loaded_size - 2) / 8 : 0;
    if (count > loaded) count = loaded;
    if (count > INT16_MAX) count = INT16_MAX;
    sheet->rects = reinterpret_cast<RxyRect*>(data + 2);
    sheet->count = int16_t(count);
    // Starting at 0 gives a sheet with no used record one row; y2 is inclusive, so a lowest y2 of
    // 49 gives 50 rows.
    int16_t lowest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const RxyRect& r = sheet->rects[i];
        if (r.x1 != RXY_EMPTY && r.y2 > lowest) lowest = r.y2;
    }
    sheet->surface = gx_create_surface(lib_config.display_type, 320, int16_t(lowest + 1), GX_WITH_MASK);
    if (!sheet->surface) {
        mem_free(data);
        mem_free(sheet);
        return nullptr;
    }
    gx_clear(sheet->surface);
    file_name(name, ".CMP", path, sizeof path);
    gx_load_picture(path, sheet->surface);
    return sheet;
}

void spr_sheet_free(SpriteSheet* sheet) {
    if (!sheet) return;
    gx_free_surface(sheet->surface);
    // rects points 2 bytes into the loaded block, so the step back gives mem_free the address
    // file_load returned.
    mem_free(reinterpret_cast<uint8_t*>(sheet->rects) - 2);
    mem_free(sheet);
}

void spr_sheet_draw(int16_t n, const SpriteSheet* sheet, int16_t x, int16_t y, uint16_t mode, GxSurface* dst) {
    if (!sheet || n < 0 || n >= sheet->count) return;
    const RxyRect& r = sheet->rects[n];
    if (r.x1 == RXY_EMPTY) return;
    gx_blit(sheet->surface, dst, r.x1, r.y1, r.x2, r.y2, x, y, mode);
}
