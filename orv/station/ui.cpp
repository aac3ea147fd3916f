#include "orv/station/ui.h"

#include "orvlib/fatal.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"

#include <cstring>

SaveUnderSlot ui_save_slots[UI_SAVE_SLOTS] = {};

namespace {

// A number outside 0..31 names no slot: the same programming error as a
// slot in the wrong state, so it takes the same fatal road instead of
// reaching past the table. Null when the fatal error returned (one was
// already being handled): the caller then does nothing.
SaveUnderSlot* filled_slot(int32_t n) {
    if (n < 0 || n >= UI_SAVE_SLOTS || !ui_save_slots[n].picture) {
        System_Err(UI_SLOT_EMPTY, "%d", int(n));
        return nullptr;
    }
    return &ui_save_slots[n];
}

void free_picture(SaveUnderSlot& s) {
    gx_free_surface(s.picture);
    s.picture = nullptr;
}

}  // namespace

void ui_clear_save_slots() {
    for (SaveUnderSlot& s : ui_save_slots) s.picture = nullptr;
}

void ui_release_save_slots() {
    // The freed slots are marked empty too: a screen that saves again after
    // a release without a clear would otherwise meet a stale picture.
    for (SaveUnderSlot& s : ui_save_slots)
        if (s.picture) free_picture(s);
}

void ui_save_under(int16_t n, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    if (n < 0 || n >= UI_SAVE_SLOTS || ui_save_slots[n].picture) {
        System_Err(UI_SLOT_FILLED, "%d", int(n));
        return;
    }
    SaveUnderSlot& s = ui_save_slots[n];
    const int16_t w = int16_t(int32_t(x1) - x0 + 1), h = int16_t(int32_t(y1) - y0 + 1);
    s.picture = gx_create_surface(lib_config.display_type, w, h, 0);
    s.x0 = x0;
    s.x1 = x1;
    s.y0 = y0;
    s.y1 = y1;
    if (s.picture) gx_blit(gx_screen, s.picture, x0, y0, x1, y1, 0, 0, 0);
}

void ui_restore_under(int16_t n) {
    SaveUnderSlot* s = filled_slot(n < 0 ? -int32_t(n) : int32_t(n));
    if (!s) return;
    gx_blit(s->picture, gx_screen, 0, 0, int16_t(int32_t(s->x1) - s->x0), int16_t(int32_t(s->y1) - s->y0), s->x0,
            s->y0, 0);
    if (n >= 0) free_picture(*s);
}

void ui_drop_save_slot(int16_t n) {
    if (SaveUnderSlot* s = filled_slot(n)) free_picture(*s);
}

void ui_draw_sheet_sprite(int16_t n, GxSurface* sheet, RxyRect* rects, int16_t x, int16_t y, int16_t mode,
                          GxSurface* dst, int16_t slot) {
    // A number past the list's end mark names no sprite, and an empty
    // place is never drawn: nothing is read beyond the list.
    if (n < 0) return;
    for (int16_t i = 0; i <= n; ++i)
        if (rects[i].x1 == RXY_END) return;
    const RxyRect r = rects[n];
    if (r.x1 == RXY_EMPTY) return;
    const int16_t cx2 = int16_t(int32_t(x) + r.x2 - r.x1), cy2 = int16_t(int32_t(y) + r.y2 - r.y1);
    if (dst == gx_screen && mou_cursor.sprite && mou_cursor.visible) {
        mou_hide_in_rect(x, y, cx2, cy2);
        if (slot != 0) ui_save_under(slot, x, y, cx2, cy2);
        gx_blit(sheet, dst, r.x1, r.y1, r.x2, r.y2, x, y, uint16_t(mode));
        mou_show_cursor();
        return;
    }
    if (slot != 0) ui_save_under(slot, x, y, cx2, cy2);
    gx_blit(sheet, dst, r.x1, r.y1, r.x2, r.y2, x, y, uint16_t(mode));
}

void ui_pad_left(char* text, char fill, uint16_t width) {
    // The work buffer holds 31 characters: a wider request is cut to it
    // rather than written past it.
    char buffer[32];
    if (width > 31) width = 31;
    const size_t len = strlen(text);
    if (len == width) return;
    if (len > width) {
        memcpy(buffer, text + (len - width), width);
    } else {
        const size_t pad = width - len;
        memset(buffer, fill, pad);
        memcpy(buffer + pad, text, len);
    }
    buffer[width] = 0;
    memcpy(text, buffer, size_t(width) + 1);
}

uint8_t ui_point_in_rect(int16_t px, int16_t py, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return (x1 <= px && px <= x2 && y1 <= py && py <= y2) ? 1 : 0;
}
