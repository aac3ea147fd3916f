/*
 * Edits one line of text in the caller's buffer, directly on the screen. edit_field fills the
 * module-wide edit_state, saves the background and loops: it shows the cursor, polls mouse and
 * keyboard while blinking, hides the cursor and lets act change the text. The text is composed off
 * screen and copied in one blit. The cursor keeps a copy of the cell it covers, so it has to be
 * hidden before the text under it is redrawn, or the old cell would come back later.
 */
#include "orv/hub/edit.h"

#include "orvlib/gx/palette.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"

#include <cstring>

EditField edit_state;
EditZone edit_zones[EDIT_ZONES];

namespace {

EditField& F = edit_state;

// The high byte is the scan code and the low byte the character: Enter is 1C and 0D. Home and the
// arrows have a zero low byte.
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08, kDel = 0x5300, kHome = 0x4700,
                   kEnd = 0x4F00, kLeft = 0x4B00, kRight = 0x4D00, kInsert = 0x5200;
// Counted in polls, not in time, so the blink rate follows the speed of the input loop.
constexpr int16_t kBlinkPolls = 1000, kBlinkPollsMouse = 400;
constexpr uint8_t kKeyboardDevice = 0;  // lib_config.input_device of KEY

int16_t length() { return int16_t(strlen(F.buffer)); }
int16_t field_width() { return int16_t(int32_t(F.max_length) * F.w); }

// fn with the pointer off the rectangle, and back as it was.
template <class Fn>
void pointer_hidden(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Fn fn) {
    // With no visible pointer there is nothing to hide, and showing it afterwards would make a
    // hidden one appear.
    if (mou_cursor.sprite && mou_cursor.visible) {
        mou_hide_in_rect(x1, y1, x2, y2);
        fn();
        mou_show_cursor();
        return;
    }
    fn();
}

// Nulls the caller's pointer, so cleanup may pass a surface that was not made or is already freed.
void free_surface(GxSurface*& s) {
    if (s) gx_free_surface(s);
    s = nullptr;
}

// A key filter or zone routine may have shortened the buffer; an index past the end would give the
// memmove calls a wrong length.
void clamp_cursor() {
    const int16_t n = length();
    if (F.cursor_index > n) F.cursor_index = n;
    if (F.cursor_index < 0) F.cursor_index = 0;
}

// Draws in the normal colours, which also removes the swapped colours of a selection.
void redraw() { edit_draw_text(F.colour, F.second_colour); }

void end_selection() { F.selected = 0; }

void empty_text() {
    F.buffer[0] = 0;
    F.cursor_index = 0;
}

// A full field refuses inserted characters, but overwriting inside the text still works there
// because the length stays the same.
void type_char(char ch) {
    const int16_t n = length();
    if (F.insert_mode) {
        if (n >= F.max_length) return;
        // The extra byte carries the terminator: with AC, the cursor at 1 and B typed, two bytes
        // move right and ABC results.
        memmove(F.buffer + F.cursor_index + 1, F.buffer + F.cursor_index, size_t(n - F.cursor_index) + 1);
        F.buffer[F.cursor_index++] = ch;
    } else if (F.cursor_index < n) {
        F.buffer[F.cursor_index++] = ch;
    } else {
        if (n >= F.max_length) return;
        F.buffer[n] = ch;
        F.buffer[n + 1] = 0;
        F.cursor_index = int16_t(n + 1);
    }
    redraw();
}

// One key acted on; true when it ends the input.
bool act(uint16_t key) {
    const bool sel = F.selected;
    switch (key) {
    case 0: return false;
    case kEnter: return true;
    // Esc empties the text but the input goes on.
    case kEsc:
        empty_text();
        end_selection();
        redraw();
        return false;
    case kBackspace:
        if (sel) {
            empty_text();
            end_selection();
        } else if (F.cursor_index == 0) {
            snd_beep(EDIT_BEEP_HZ);
            return false;
        } else {
            // With ABC and the cursor at 2, C and the terminator move left, leaving AC and cursor
            // 1.
            memmove(F.buffer + F.cursor_index - 1, F.buffer + F.cursor_index, size_t(length() - F.cursor_index) + 1);
            --F.cursor_index;
        }
        redraw();
        return false;
    case kDel:
        // The selection stays.
        if (F.cursor_index >= length()) {
            snd_beep(EDIT_BEEP_HZ);
            return false;
        }
        // No extra byte here: the source starts one past the cursor, so the count already takes in
        // the terminator.
        memmove(F.buffer + F.cursor_index, F.buffer + F.cursor_index + 1, size_t(length() - F.cursor_index));
        redraw();
        return false;
    case kHome:
    case kLeft:
        // With a selection, Left acts like Home and Right like End: the text stays and the cursor
        // goes to that side of it.
        if (sel) {
            end_selection();
            redraw();
            F.cursor_index = 0;
        } else if (key == kHome) {
            F.cursor_index = 0;
        } else if (F.cursor_index > 0) {
            --F.cursor_index;
        }
        return false;
    case kEnd:
    case kRight:
        if (sel) {
            end_selection();
            redraw();
            F.cursor_index = length();
        } else if (key == kEnd) {
            F.cursor_index = length();
        } else if (F.cursor_index < length()) {
            ++F.cursor_index;
        }
        return false;
    case kInsert: F.insert_mode = F.insert_mode ? 0 : 1; return false;
    default: break;
    }
    // Keys not handled above replace a selection: A typed over a selected ZOZORA leaves just A.
    if (sel) {
        empty_text();
        end_selection();
        redraw();
    }
    const uint8_t ch = uint8_t(key & 0xFF);
    if (ch >= 32) type_char(char(ch));
    return false;
}

// The mouse of one poll: the input's result, or 0x7FFF while it goes on.
constexpr int16_t kGoOn = 0x7FFF;
// kGoOn lies outside the zone numbers 0..15 and the negative end codes, so edit_field can tell
// them apart. Zones are tried in rising order, and after a routine that returns 0 the search goes
// on.
int16_t poll_mouse() {
    if (mou_cursor.sprite)
        mou_update_cursor();
    else
        mou_poll(nullptr, nullptr, nullptr);
    if (mou_buttons == 0) return kGoOn;
    // A click must not also type the key the keyboard device made of it.
    if (lib_config.input_device == kKeyboardDevice) kbd_flush();
    if (F.flags & EDIT_CLICK_ENDS) return EDIT_ENTER;
    for (int16_t z = 0; z < EDIT_ZONES; ++z) {
        const EditZone& e = edit_zones[z];
        if (e.x1 == -1 || !mou_in_rect(e.x1, e.y1, e.x2, e.y2)) continue;
        if (!e.routine) return z;
        if (e.routine()) {
            redraw();
            clamp_cursor();
            return z;
        }
        // The routine may have changed the buffer, so the text is drawn again, with the cursor off
        // meanwhile.
        edit_cursor_hide();
        redraw();
        edit_cursor_show();
        clamp_cursor();
    }
    return kGoOn;
}

// Hides the cursor when the count reaches one period and shows it at two, 1000 and 2000 without
// the mouse. During a selection the count stands still, so the cursor stays on.
void blink() {
    if (F.blink_counter == F.blink_period) {
        gx_wait_retrace(lib_config.display_type);
        edit_cursor_hide();
    }
    if (F.blink_counter == 2 * F.blink_period) {
        gx_wait_retrace(lib_config.display_type);
        edit_cursor_show();
        F.blink_counter = 0;
    }
    if (!F.selected) ++F.blink_counter;
}

}  // namespace

void edit_zones_clear() {
    for (EditZone& z : edit_zones) z = {-1, 0, 0, 0, nullptr};
}

void edit_zone_set(int16_t n, int16_t x1, int16_t y1, int16_t x2, int16_t y2, EditZoneRoutine routine) {
    if (n < 0 || n >= EDIT_ZONES) return;
    edit_zones[n] = {x1, y1, x2, y2, routine};
}

void edit_zone_clear(int16_t n) {
    if (n < 0 || n >= EDIT_ZONES) return;
    edit_zones[n].x1 = -1;
}

// F.w and F.h must be set before. cursor_back needs no clearing, since edit_cursor_show fills it
// before it is read.
bool edit_alloc_buffers() {
    const int16_t type = lib_config.display_type;
    F.insert_image = gx_create_surface(type, F.w, F.h, 0);
    F.overwrite_image = gx_create_surface(type, F.w, F.h, 0);
    F.cursor_back = gx_create_surface(type, F.w, F.h, 0);
    F.cursor_visible = 0;
    if (!F.insert_image || !F.overwrite_image || !F.cursor_back) {
        edit_free_buffers();
        return false;
    }
    gx_clear(F.insert_image);
    gx_clear(F.overwrite_image);
    return true;
}

// The cursor comes off the screen while its saved cell still exists.
void edit_free_buffers() {
    if (F.cursor_back) edit_cursor_hide();
    free_surface(F.insert_image);
    free_surface(F.overwrite_image);
    free_surface(F.cursor_back);
}

// With x = 190, a cell 6 wide and index 3, the cell starts at column 208. That column is stored
// because the index may have moved by the time the cursor is hidden.
void edit_cursor_show() {
    if (F.cursor_visible || !F.cursor_back) return;
    F.cursor_column = int16_t(F.x + int32_t(F.cursor_index) * F.w);
    const int16_t x1 = F.cursor_column, y1 = F.y, x2 = int16_t(x1 + F.w - 1), y2 = int16_t(y1 + F.h - 1);
    pointer_hidden(x1, y1, x2, y2, [&] {
        gx_blit(gx_screen, F.cursor_back, x1, y1, x2, y2, 0, 0, 0);
        if (F.cursor_painter) {
            gx_blit(F.insert_mode ? F.insert_image : F.overwrite_image, gx_screen, 0, 0, int16_t(F.w - 1),
                    int16_t(F.h - 1), x1, y1, GX_TRANSPARENT);
        } else {
            // Insert mode gets a bar one pixel wide, overwrite mode the full cell.
            gx_fill_rect(gx_screen, x1, y1, F.insert_mode ? x1 : x2, y2, uint8_t(F.colour));
        }
    });
    F.cursor_visible = 1;
}

void edit_cursor_hide() {
    if (!F.cursor_visible) return;
    const int16_t x1 = F.cursor_column, y1 = F.y, x2 = int16_t(x1 + F.w - 1), y2 = int16_t(y1 + F.h - 1);
    pointer_hidden(x1, y1, x2, y2,
                   [&] { gx_blit(F.cursor_back, gx_screen, 0, 0, int16_t(F.w - 1), int16_t(F.h - 1), x1, y1, 0); });
    F.cursor_visible = 0;
}

void edit_draw_text(int16_t colour, int16_t second_colour) {
    if (!F.work || !F.background || field_width() == 0) return;
    const int16_t wide = field_width();
    gx_blit(F.background, F.work, 0, 0, int16_t(wide - 1), int16_t(F.h - 1), 0, 0, 0);
    // At most max_length characters are shown; the last glyph's last
    // column falls past the surface and is cut there.
    for (int16_t i = 0; i < F.max_length && F.buffer[i]; ++i) {
        // Glyphs start one pixel into their cell, which leaves the first column to the insert bar.
        const int16_t gx = int16_t(1 + int32_t(i) * F.w);
        if (second_colour == EDIT_TRANSPARENT)
            gx_draw_glyph(uint8_t(F.buffer[i]), gx, 0, F.font, 1, uint8_t(colour), 0, F.work);
        else
            gx_draw_glyph(uint8_t(F.buffer[i]), gx, 0, F.font, 0, uint8_t(colour), uint8_t(second_colour), F.work);
    }
    const int16_t x2 = int16_t(F.x + wide - 1), y2 = int16_t(F.y + F.h - 1);
    pointer_hidden(F.x, F.y, x2, y2,
                   [&] { gx_blit(F.work, gx_screen, 0, 0, int16_t(wide - 1), int16_t(F.h - 1), F.x, F.y, 0); });
}

// Clears the state first, surface pointers included, so a second field must not be opened while
// one is active. Flags of 0x208 mean at most 8 characters, with the mouse on.
int16_t edit_field(char* buffer, uint16_t flags, int16_t x, int16_t y, int16_t colour, int16_t second_colour,
                   const Font* font, EditKeyFilter key_filter, EditCursorPainter cursor_painter) {
    F = EditField{};
    F.insert_mode = 1;
    F.buffer = buffer;
    F.max_length = uint8_t(flags & EDIT_MAX_LENGTH);
    F.flags = flags;
    F.x = x;
    F.y = y;
    F.colour = colour;
    F.second_colour = second_colour;
    F.font = font;
    F.key_filter = key_filter;
    F.cursor_painter = cursor_painter;
    F.w = font->glyph_width;
    F.h = font->glyph_height;
    // The cursor images before the painter, which draws into them.
    if (!edit_alloc_buffers()) return EDIT_NO_SURFACES;
    F.cursor_index = 0;
    F.cursor_column = x;
    F.background = gx_create_surface(lib_config.display_type, field_width(), F.h, 0);
    F.work = gx_create_surface(lib_config.display_type, field_width(), F.h, 0);
    if (!F.background || !F.work) {
        free_surface(F.background);
        free_surface(F.work);
        edit_free_buffers();
        return EDIT_NO_SURFACES;
    }
    if (cursor_painter) {
        cursor_painter(F.overwrite_image, 0);
        cursor_painter(F.insert_image, 1);
    }
    // The field shows and keeps no more than it holds.
    if (length() > F.max_length) F.buffer[F.max_length] = 0;
    const int16_t x2 = int16_t(x + field_width() - 1), y2 = int16_t(y + F.h - 1);
    if (field_width() > 0)
        pointer_hidden(x, y, x2, y2, [&] { gx_blit(gx_screen, F.background, x, y, x2, y2, 0, 0, 0); });
    F.selected = 0;
    if (F.buffer[0]) {
        // Swapped colours mark the selection. With colour 94 and a transparent second colour, the
        // -1 is cut to 255 for the glyphs, drawn on a background of 94.
        edit_draw_text(second_colour, colour);
        F.selected = 1;
    }
    F.blink_period = (flags & EDIT_MOUSE) ? kBlinkPollsMouse : kBlinkPolls;
    F.blink_counter = 0;

    int16_t result = kGoOn;
    while (result == kGoOn) {
        edit_cursor_show();
        uint16_t key = 0;
        while (result == kGoOn) {
            if (flags & EDIT_MOUSE) result = poll_mouse();
            if (result != kGoOn) break;
            key = kbd_poll();
            blink();
            if (key) break;
        }
        if (result != kGoOn) break;
        edit_cursor_hide();
        // The filter gets the buffer itself and may change it, hence the redraw and the clamp.
        if (key_filter) {
            key = key_filter(F.buffer, key);
            redraw();
            clamp_cursor();
        }
        if (act(key)) result = EDIT_ENTER;
    }
    // Must come before the background: after a full text the cursor's cell lies right of the
    // field, where that restore does not reach.
    edit_free_buffers();
    if (flags & EDIT_RESTORE && field_width() > 0)
        pointer_hidden(x, y, x2, y2,
                       [&] { gx_blit(F.background, gx_screen, 0, 0, int16_t(field_width() - 1), int16_t(F.h - 1), x, y, 0); });
    free_surface(F.background);
    free_surface(F.work);
    return result;
}
