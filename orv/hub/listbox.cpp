/*
 * Runs a scrolling list of names above an editable name field and returns the index of the
 * highlighted row. list_choose draws the box, registers the mouse zones and hands control to
 * edit_field; clicks and keys arrive through the zone routines and list_key_filter. Lines, arrows
 * and movement keys all go through step_to, which clamps the row, copies its name into the field
 * and redraws. They share list_state, so only one list can run at a time, and list_font,
 * list_sprites and list_sheet must be set beforehand.
 */
#include "orv/hub/listbox.h"

#include "orv/station/ui.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"

#include <cstring>

ListState list_state;
int16_t list_text_colour = 0;
int16_t list_back_colour = 15;
RxyRect* list_sprites = nullptr;
GxSurface* list_sheet = nullptr;
const Font* list_font = nullptr;

namespace {

ListState& L = list_state;

constexpr int16_t kPage = 10;
constexpr int16_t kFieldRoom = 13;  // the name field's characters

struct ZoneRect {
    int16_t x1, y1, x2, y2;
};
// The box's parts, from its origin.
constexpr ZoneRect kUpArrow{117, 2, 127, 12}, kDownArrow{117, 81, 127, 91}, kField{6, 97, 123, 109};
constexpr int16_t kLowerPartY = 59, kFieldTextX = 9, kFieldTextY = 98;
constexpr int16_t kUpArrowSprite = 3, kDownArrowSprite = 2;

// Hides the pointer around a drawing confined to one rectangle; a pointer that is already hidden
// stays so.
template <class Fn>
void pointer_hidden(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Fn fn) {
    if (mou_cursor.sprite && mou_cursor.visible) {
        mou_hide_in_rect(x1, y1, x2, y2);
        fn();
        mou_show_cursor();
        return;
    }
    fn();
}

template <class Fn>
void pointer_off(Fn fn) {
    // Noted before the hide, so that a pointer the caller had hidden is not shown afterwards.
    const bool shown = mou_cursor.sprite && mou_cursor.visible;
    mou_hide_cursor();
    fn();
    if (shown) mou_show_cursor();
}

int16_t clamp_selection(int32_t n) {
    // The upper bound is tested first: an empty list gives -1 here, which the next test turns into
    // 0.
    if (n > int32_t(L.count) - 1) n = int32_t(L.count) - 1;
    if (n < 0) n = 0;
    return int16_t(n);
}

// scroll's loop ends on mou_buttons, so the mouse has to be read even when no pointer is set.
void poll_pointer() {
    if (mou_cursor.sprite)
        mou_update_cursor();
    else
        mou_poll(nullptr, nullptr, nullptr);
}

void step_to(int32_t n) {
    list_select(clamp_selection(n));
    list_draw();
}

// While an arrow is held: its pressed picture, a step a refresh.
uint8_t scroll(int16_t sprite, const ZoneRect& at, int16_t delta, bool wait_release) {
    ui_draw_sheet_sprite(sprite, list_sheet, list_sprites, int16_t(L.bx + at.x1), int16_t(L.by + at.y1), 0,
                         gx_screen, LIST_SLOT_ARROW);
    // The step comes before the test, so even a short click moves one row. At either end the clamp
    // holds the row still.
    do {
        step_to(int32_t(L.selection) + delta);
        poll_pointer();
    } while (mou_buttons != 0);
    if (wait_release) mou_wait_release();
    pointer_off([] { ui_restore_under(LIST_SLOT_ARROW); });
    return 0;
}

// Zone routines take no arguments, so the row number is built into each instance. With 11 rows
// visible and first at 15, a click on row 3 selects 18, and the list then recentres with first at
// 13.
template <int K>
uint8_t line_zone() {
    step_to(int32_t(L.first) + K);
    mou_wait_release();
    return 0;
}

// A name of the table, at most the row it sits in.
void name_at(int16_t i, char* out, size_t room) {
    const char* p = L.names + int32_t(i) * L.stride;
    // A name may fill its whole row without a NUL, so the search for its end stops at the stride.
    size_t n = strnlen(p, size_t(L.stride > 0 ? L.stride : 0));
    if (n > room - 1) n = room - 1;
    memcpy(out, p, n);
    out[n] = 0;
}

}  // namespace

const EditZoneRoutine list_line_zone[LIST_LINES] = {
    line_zone<0>, line_zone<1>, line_zone<2>, line_zone<3>, line_zone<4>, line_zone<5>,
    line_zone<6>, line_zone<7>, line_zone<8>, line_zone<9>, line_zone<10>,
};

void list_setup(char* names, int16_t stride, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t count,
                int16_t selection) {
    L.names = names;
    L.stride = stride;
    L.x1 = x1;
    L.y1 = y1;
    L.x2 = x2;
    L.y2 = y2;
    L.count = count;
    L.selection = selection;
    const int16_t h = list_font ? list_font->glyph_height : 0;
    L.visible = h ? int16_t((int32_t(y2) - y1 + 1) / h) : 0;
    // Keeps the selection near the middle. With 11 rows and 50 names, selection 20 gives first 15,
    // and selection 48 gives 39 so that the last page is full. A list shorter than the box gets a
    // negative first: 5 names give -6 and fill the bottom rows.
    int32_t first = int32_t(selection) - L.visible / 2;
    if (first < 0) first = 0;
    if (first + L.visible >= count) first = int32_t(count) - L.visible;
    L.first = int16_t(first);
}

void list_select(int16_t n) {
    L.selection = n;
    int32_t first = int32_t(n) - L.visible / 2;
    if (first < 0) first = 0;
    if (first + L.visible >= L.count) first = int32_t(L.count) - L.visible;
    L.first = int16_t(first);
    // A list without names has none to copy.
    if (n < 0 || n >= L.count || !L.field) return;
    // The field must have room for 14 bytes, the NUL included.
    name_at(n, L.field, kFieldRoom + 1);
}

void list_draw() {
    const int16_t w = int16_t(int32_t(L.x2) - L.x1 + 1), h = int16_t(int32_t(L.y2) - L.y1 + 1);
    if (w <= 0 || h <= 0 || !list_font) return;
    // The lines are composed off screen and copied in one go after the retrace, so the cleared
    // background is not seen between steps.
    GxSurface* work = gx_create_surface(lib_config.display_type, w, h, 0);
    // Without room for the composition the lines go straight to the screen.
    GxSurface* target = work ? work : gx_screen;
    // The same drawing code serves both targets: the origin is 0,0 on the work surface and the
    // list's corner on the screen.
    const int16_t ox = work ? 0 : L.x1, oy = work ? 0 : L.y1;
    auto draw = [&] {
        gx_fill_rect(target, ox, oy, int16_t(ox + w - 1), int16_t(oy + h - 1), uint8_t(list_back_colour));
        const int16_t lh = list_font->glyph_height;
        for (int16_t r = 0; r < L.visible; ++r) {
            const int32_t i = int32_t(L.first) + r;
            // Rows before the first name or after the last one keep the plain background.
            if (i < 0 || i >= L.count) continue;
            char name[64];
            name_at(int16_t(i), name, sizeof name);
            const int16_t ly = int16_t(oy + r * lh);
            if (i == L.selection) {
                gx_fill_rect(target, ox, ly, int16_t(ox + w - 1), int16_t(ly + lh - 1), uint8_t(list_text_colour));
                gx_draw_text(name, ox, ly, uint8_t(list_back_colour), uint8_t(list_text_colour), 0, target, list_font);
            } else {
                gx_draw_text(name, ox, ly, uint8_t(list_text_colour), uint8_t(list_back_colour), 0, target, list_font);
            }
        }
    };
    if (!work) {
        pointer_hidden(L.x1, L.y1, L.x2, L.y2, draw);
        return;
    }
    draw();
    gx_wait_retrace(lib_config.display_type);
    pointer_hidden(L.x1, L.y1, L.x2, L.y2,
                   [&] { gx_blit(work, gx_screen, 0, 0, int16_t(w - 1), int16_t(h - 1), L.x1, L.y1, 0); });
    gx_free_surface(work);
}

uint8_t list_scroll_up() { return scroll(kUpArrowSprite, kUpArrow, -1, false); }
uint8_t list_scroll_down() { return scroll(kDownArrowSprite, kDownArrow, 1, true); }

// Answers 1, where the line and arrow zones answer 0.
uint8_t list_field_zone() {
    mou_wait_release();
    return 1;
}

uint16_t list_key_filter(char*, uint16_t key) {
    // These are the BIOS codes of up, down, page up and page down. Each is used up here and 0 is
    // passed on in its place.
    switch (key) {
    case 0x4800: step_to(int32_t(L.selection) - 1); return 0;
    case 0x5000: step_to(int32_t(L.selection) + 1); return 0;
    case 0x4900: step_to(int32_t(L.selection) - kPage); return 0;
    case 0x5100: step_to(int32_t(L.selection) + kPage); return 0;
    default: break;
    }
    const uint8_t ch = uint8_t(key & 0xFF);
    // Only the low byte changes and the scan code above it stays: 0x1E61 becomes 0x1E41.
    if (ch >= 'a' && ch <= 'z') return uint16_t(key - 32);
    return key;
}

void list_hook() {}

int16_t list_choose(char* field, int16_t bx, int16_t by, char* names, int16_t stride, int16_t count) {
    L.bx = bx;
    L.by = by;
    L.field = field;
    L.selection = 0;
    L.count = count;
    // The setup does not copy a name, so the field keeps the caller's text until the selection
    // first moves.
    list_setup(names, stride, int16_t(bx + 4), int16_t(by + 4), int16_t(bx + 115), int16_t(by + 91), count, 0);
    pointer_off([&] {
        ui_draw_sheet_sprite(0, list_sheet, list_sprites, bx, by, 0, gx_screen, LIST_SLOT_UPPER);
        ui_draw_sheet_sprite(1, list_sheet, list_sprites, bx, int16_t(by + kLowerPartY), 0, gx_screen, LIST_SLOT_LOWER);
    });
    list_draw();
    edit_zones_clear();
    // The zones are 8 pixels high from the list's top edge, so they match the drawn rows only with
    // a font 8 pixels high; the list's 88 pixels then hold 11 rows.
    for (int16_t k = 0; k < LIST_LINES; ++k)
        edit_zone_set(k, int16_t(bx + 4), int16_t(by + 4 + 8 * k), int16_t(bx + 115), int16_t(by + 11 + 8 * k),
                      list_line_zone[k]);
    edit_zone_set(LIST_ZONE_UP, int16_t(bx + kUpArrow.x1), int16_t(by + kUpArrow.y1), int16_t(bx + kUpArrow.x2),
                  int16_t(by + kUpArrow.y2), list_scroll_up);
    edit_zone_set(LIST_ZONE_DOWN, int16_t(bx + kDownArrow.x1), int16_t(by + kDownArrow.y1),
                  int16_t(bx + kDownArrow.x2), int16_t(by + kDownArrow.y2), list_scroll_down);
    edit_zone_set(LIST_ZONE_FIELD, int16_t(bx + kField.x1), int16_t(by + kField.y1), int16_t(bx + kField.x2),
                  int16_t(by + kField.y2), list_field_zone);
    edit_field(field, LIST_FIELD_FLAGS, int16_t(bx + kFieldTextX), int16_t(by + kFieldTextY), list_text_colour,
               list_back_colour, list_font, list_key_filter, nullptr);
    pointer_off([] {
        ui_restore_under(LIST_SLOT_UPPER);
        ui_restore_under(LIST_SLOT_LOWER);
    });
    list_hook();
    // Typing in the field does not move the selection, so the text in field and this index may
    // name different entries.
    return L.selection;
}
