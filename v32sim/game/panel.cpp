/*
 * Runs panels made of a list of rectangular regions: it turns the pointer and button into event
 * bits for each region, calls the region handlers and shows the result with a drawn cursor.
 * panel_set_regions comes first; then, for each frame, panel_update lets the handlers draw on the
 * front page and panel_draw copies what changed to the screen. Handlers take no arguments: they
 * read panel_region, panel_rect and panel_events, set just before the call, and report a choice in
 * panel_result. The options and end panels are two such lists, with handlers built on the shared
 * drawing routines at the end.
 */
#include "v32sim/game/panel.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/joystick.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/mouse.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/util.h"
#include "chunk/farmem.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

PanelRegion* panel_regions = nullptr;
int16_t panel_region_count = 0;
// Kept from one update to the next: it tells a new press from a held button, and a click from a
// mere release.
uint8_t panel_pressed[PANEL_MAX_REGIONS];
// Set when the region's handler ran in the latest panel_update; panel_draw copies these regions.
uint8_t panel_redrawn[PANEL_MAX_REGIONS];
// Region numbers, while panel_selected is an index into this array and not a region number; -1
// means none yet.
int16_t panel_selectable[PANEL_MAX_REGIONS];
int16_t panel_selectable_count = 0;
int16_t panel_selected = -1;
int16_t panel_current = 0;
PanelRegion* panel_region = nullptr;
Rect panel_rect;
uint8_t panel_events = 0;
int16_t panel_pointer_x = 0, panel_pointer_y = 0, panel_button = 0;
int16_t panel_redraw_all = 0;
// Set to 0 at the start of each panel_update; the last handler to write it decides the answer.
int16_t panel_result = 0;
int16_t panel_hover = -1;

const BitmapRecord* panel_cursor = nullptr;
void* panel_cursor_save = nullptr;
int16_t panel_cursor_centred = 0;
int16_t panel_cursor_flags = 0;
// The part of the screen the cursor covered at the last panel_draw, already cut to the edges;
// width 0 means there is nothing to wipe.
Rect panel_cursor_last;

BitmapSet panel_bitmaps = nullptr;
uint8_t panel_palette[PANEL_PALETTE_BYTES];
uint8_t panel_palette_kept = 0;

namespace {

constexpr int16_t kScreenW = 320, kScreenH = 200;
constexpr int16_t kKnobW = 8, kKnobH = 10;
constexpr int16_t kSoundClick = 9;

uint8_t colour(int16_t n) { return panel_colour(n); }

void front_pages() { draw_state.second_page = draw_state.drawing_page = draw_state.front_page; }

void whole_screen_clip() {
    draw_state.clip_x_min = 0, draw_state.clip_x_max = kScreenW - 1;
    draw_state.clip_y_min = 0, draw_state.clip_y_max = kScreenH - 1;
}

// Leaves fill_enable off, so code that fills afterwards must switch it on again, as filled does.
void outline(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t c) {
    draw_state.fill_enable = 0;
    draw_state.line_colour = c;
    gr_fill_rect(x, y, w, h);
}

void filled(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t c) {
    draw_state.fill_enable = 1;
    draw_state.fill_colour = draw_state.line_colour = draw_state.fill_colour2 = c;
    gr_fill_rect(x, y, w, h);
}

void hline(int16_t x0, int16_t x1, int16_t y, uint8_t c) {
    draw_state.line_colour = c;
    gr_line(x0, y, x1, y);
}

void vline(int16_t x, int16_t y0, int16_t y1, uint8_t c) {
    draw_state.line_colour = c;
    gr_line(x, y0, x, y1);
}

// The rectangle's outline in c, its bottom line in b.
void outline_bottom(const Rect& r, uint8_t c, uint8_t b) {
    outline(r.x, r.y, r.width, r.height, c);
    // Drawn after the outline, because it overwrites the outline's own bottom row.
    hline(r.x, int16_t(r.x + r.width - 1), int16_t(r.y + r.height - 1), b);
}

// Null when no set is loaded or n is out of range; the callers then leave the picture out.
const BitmapRecord* bitmap(int16_t n) {
    if (!panel_bitmaps || n < 0 || n >= int16_t(bm_set_count(panel_bitmaps))) return nullptr;
    return panel_bitmaps[n];
}

void text_in(const char* text, int16_t font, uint8_t c, int16_t y) {
    // The font must be selected before the text is centred, since the width is measured in the
    // selected font.
    gr_select_font(font);
    draw_state.text_colour = c;
    draw_state.text_style = GR_TEXT_TRANSPARENT;
    gr_draw_text(text, panel_center_x(text, panel_rect.x, panel_rect.width, 0), y);
}

void click() { sfx_play(kSoundClick, nullptr); }

// The absolute rectangle of region n, from the most recent absolute
// region before it.
Rect region_rect(int16_t n) {
    // The first region counts as absolute whatever its flags. A relative region at (13, 22) after
    // a first region at (54, 45) lands at (67, 67).
    int16_t ox = 0, oy = 0;
    for (int16_t i = 0; i <= n; ++i) {
        const PanelRegion& r = panel_regions[i];
        if (i == 0 || (r.flags & PANEL_ABSOLUTE)) ox = r.x, oy = r.y;
    }
    const PanelRegion& r = panel_regions[n];
    if (n == 0 || (r.flags & PANEL_ABSOLUTE)) return Rect{r.x, r.y, r.width, r.height};
    return Rect{int16_t(ox + r.x), int16_t(oy + r.y), r.width, r.height};
}

int16_t centre_x(const Rect& r) { return int16_t(r.x + r.width / 2); }
int16_t centre_y(const Rect& r) { return int16_t(r.y + r.height / 2); }

}  // namespace

// ---- Region list and input ----

int16_t panel_set_regions(PanelRegion* list, int16_t count) {
    // The pressed, redrawn and selectable arrays have PANEL_MAX_REGIONS entries, so a longer list
    // is cut here.
    if (count > PANEL_MAX_REGIONS) count = PANEL_MAX_REGIONS;
    panel_regions = list;
    panel_region_count = count;
    panel_selectable_count = 0;
    for (int16_t i = 0; i < count; ++i) {
        panel_pressed[i] = 0;
        panel_redrawn[i] = 0;
        if (list[i].flags & PANEL_SELECTABLE) panel_selectable[panel_selectable_count++] = i;
    }
    // With -1 panel_find_selection answers 1 without testing the pointer, and the step from -1 to
    // 0 puts the pointer on the first selectable region.
    panel_selected = -1;
    return panel_select_next();
}

// Sets the three variables that handlers and panel_point_in_region rely on; n must be a valid
// region number, as it is not checked.
void panel_walk_to(int16_t n) {
    panel_current = n;
    panel_region = &panel_regions[n];
    panel_rect = region_rect(n);
}

void panel_region_rect() { panel_rect = region_rect(panel_current); }

int16_t panel_point_in_region(int16_t x, int16_t y) {
    // Both edges belong to the region: x 10 and width 5 accept 10 to 14.
    return x >= panel_rect.x && x <= panel_rect.x + panel_rect.width - 1 && y >= panel_rect.y &&
                   y <= panel_rect.y + panel_rect.height - 1
               ? 1
               : 0;
}

int16_t panel_update(int16_t x, int16_t y, int16_t button, int16_t redraw_all) {
    front_pages();
    panel_pointer_x = x, panel_pointer_y = y, panel_button = button;
    panel_redraw_all = redraw_all;
    panel_result = 0;
    panel_hover = -1;
    for (int16_t i = 0; i < panel_region_count; ++i) {
        panel_walk_to(i);
        uint8_t ev = redraw_all ? PANEL_REDRAW : 0;
        if (panel_point_in_region(x, y)) {
            // Regions may overlap, and the last one in the list that holds the pointer wins; the
            // frame, being first, yields to the regions on it.
            panel_hover = i;
            ev |= PANEL_INSIDE;
            // The button down gives PRESS on the first update and HELD on later ones; letting go
            // inside gives CLICK. Sliding in with the button already down also counts as a press.
            if (button) ev |= panel_pressed[i] ? PANEL_HELD : PANEL_PRESS;
            else if (panel_pressed[i]) ev |= PANEL_CLICK;
            panel_pressed[i] = button ? 1 : 0;
        } else {
            ev |= PANEL_OUTSIDE;
            if (panel_pressed[i]) {
                // Leaving the region with the button down drops the press, so a later release
                // outside is no click.
                ev |= PANEL_CANCEL;
                panel_pressed[i] = 0;
            }
        }
        panel_events = ev;
        // The mask only decides whether the handler runs; the pressed state above is kept up to
        // date even for regions that ignore the event.
        if ((ev & panel_region->mask) && panel_region->handler) {
            panel_redrawn[i] = 1;
            panel_region->handler();
        } else {
            panel_redrawn[i] = 0;
        }
    }
    sim_view_sound();
    return panel_result;
}

// Needs the state left by panel_update. The cursor is on the front page only while the copies are
// made and is taken off again at the end, so handlers find a clean page at the next update.
void panel_draw(int16_t) {
    whole_screen_clip();
    front_pages();
    Rect r{0, 0, 0, 0};
    int16_t bx = panel_pointer_x, by = panel_pointer_y;
    if (panel_cursor) {
        if (panel_cursor_centred) {
            bx = int16_t(bx - panel_cursor->width / 2);
            by = int16_t(by - panel_cursor->height / 2);
        }
        // The saved and copied rectangle is cut to the screen, while the bitmap is drawn at its
        // uncut position. A centred cursor 16 wide with the pointer at x 2 starts at -6, and the
        // rectangle becomes x 0, width 10.
        r = Rect{bx, by, int16_t(panel_cursor->width), int16_t(panel_cursor->height)};
        if (r.x < 0) r.width = int16_t(r.width + r.x), r.x = 0;
        if (r.y < 0) r.height = int16_t(r.height + r.y), r.y = 0;
        if (r.x + r.width > kScreenW) r.width = int16_t(kScreenW - r.x);
        if (r.y + r.height > kScreenH) r.height = int16_t(kScreenH - r.y);
        // The background has to be saved before the cursor is drawn over it.
        gr_save_rect(panel_cursor_save, r.x, r.y, r.width, r.height);
        gr_draw_bitmap(panel_cursor, bx, by, panel_cursor_flags);
    }
    draw_state.second_page = draw_state.front_page;
    draw_state.drawing_page = draw_state.back_page;
    // Region 0 lies behind the others, so when it was redrawn the whole screen is copied and not
    // single rectangles.
    if (panel_redraw_all || (panel_region_count > 0 && panel_redrawn[0])) {
        gr_copy_to_screen(0, 0, kScreenW, kScreenH);
    } else {
        for (int16_t i = 0; i < panel_region_count; ++i) {
            if (!panel_redrawn[i]) continue;
            const Rect a = region_rect(i);
            gr_copy_to_screen(a.x, a.y, a.width, a.height);
        }
    }
    // The front page no longer holds the old cursor, so copying its old place wipes it from the
    // screen; the new cursor is copied after this.
    if (panel_cursor_last.width)
        gr_copy_to_screen(panel_cursor_last.x, panel_cursor_last.y, panel_cursor_last.width,
                          panel_cursor_last.height);
    if (panel_cursor) {
        panel_cursor_last = r;
        gr_copy_to_screen(r.x, r.y, r.width, r.height);
        draw_state.drawing_page = draw_state.front_page;
        gr_restore_rect(panel_cursor_save, r.x, r.y, r.width, r.height);
    } else {
        panel_cursor_last.width = 0;
    }
}

// Answers 0 only when no save buffer could be had; a null bitmap removes the cursor and answers 1.
// The bitmap is kept by pointer and must stay valid while it is the cursor.
int16_t panel_set_cursor(const BitmapRecord* bitmap, int16_t flags) {
    if (panel_cursor_save) fm_free(panel_cursor_save);
    panel_cursor_save = nullptr;
    panel_cursor = nullptr;
    panel_cursor_last.width = 0;
    if (!bitmap) return 1;
    // The buffer is sized for the whole bitmap, which also covers any rectangle cut at a screen
    // edge.
    const uint32_t bytes = gr_rect_size(int16_t(bitmap->width), int16_t(bitmap->height));
    panel_cursor_save = bytes ? fm_alloc(bytes, 0, 0) : nullptr;
    if (!panel_cursor_save) return 0;
    panel_cursor = bitmap;
    panel_cursor_flags = flags;
    return 1;
}

void panel_pointer_to_region() {
    const Rect& r = panel_rect;
    int16_t tx = centre_x(r);
    const int16_t ty = centre_y(r);
    if (panel_region->flags & PANEL_SLIDER) {
        // A knob of 0 means the slider has not been drawn yet, so its place is worked out from the
        // value as panel_slider does: value 62 in a region at x 70 gives 136.
        const int16_t knob = panel_region->knob ? panel_region->knob : int16_t(panel_region->value + r.x + 4);
        tx = int16_t(knob + 3);
    }
    inp_mouse_move_to(tx, ty);
}

// Answers 1 when the caller should step on, and 0 when there is nothing to select or the pointer
// was outside all selectable regions and has just been moved to the nearest. It changes
// panel_current, panel_region and panel_rect, so a handler that calls it loses its own region.
int16_t panel_find_selection() {
    if (panel_selectable_count == 0) return 0;
    if (panel_selected < 0) return 1;
    int16_t best = -1;
    int32_t best_distance = 0;
    for (int16_t k = 0; k < panel_selectable_count; ++k) {
        panel_walk_to(panel_selectable[k]);
        if (panel_point_in_region(inp_pointer_x, inp_pointer_y)) {
            // The pointer overrules the remembered selection: stepping continues from the region
            // it is in.
            panel_selected = k;
            panel_pointer_to_region();
            return 1;
        }
        int32_t dx = centre_x(panel_rect) - inp_pointer_x, dy = centre_y(panel_rect) - inp_pointer_y;
        // Distance is the sum of both axes, so 30 across and 10 down make 40; on a tie the earlier
        // region stays.
        const int32_t d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (best < 0 || d < best_distance) best = k, best_distance = d;
    }
    panel_selected = best;
    panel_walk_to(panel_selectable[best]);
    panel_pointer_to_region();
    return 0;
}

int16_t panel_select_next() {
    if (!panel_find_selection()) return 0;
    // Wraps round: with five selectable regions, index 4 is followed by 0.
    panel_selected = int16_t(panel_selected + 1 >= panel_selectable_count ? 0 : panel_selected + 1);
    panel_walk_to(panel_selectable[panel_selected]);
    panel_pointer_to_region();
    return 1;
}

int16_t panel_select_prev() {
    if (!panel_find_selection()) return 0;
    // Both -1 (nothing selected) and 0 lead to the last selectable region.
    panel_selected = int16_t(panel_selected <= 0 ? panel_selectable_count - 1 : panel_selected - 1);
    panel_walk_to(panel_selectable[panel_selected]);
    panel_pointer_to_region();
    return 1;
}

// ---- The options and end panels ----

namespace {

struct IconTexts {
    const char* off;
    const char* on;
};
// In the order of the label regions from PANEL_SOUND_LABEL to PANEL_VIEW_LABEL, since the region
// number less PANEL_SOUND_LABEL is the index.
constexpr IconTexts kIconTexts[4] = {
    {"SOUNDS OFF", "SOUNDS ON"}, {"JOYSTICK OFF", "JOYSTICK ON"}, {"MOUSE OFF", "MOUSE ON"}, {"VIEW OFF", "VIEW ON"}};

// Room for the knob's background in any driver's layout (ours: a 4-byte
// head and a byte a pixel).
constexpr uint32_t kKnobSave = 4 + 2 * kKnobW * kKnobH;
// Each slider needs its own buffer, because the background under its knob stays saved from one
// update to the next.
uint8_t world_detail_save[kKnobSave];
uint8_t window_detail_save[kKnobSave];
uint8_t message_wait_save[kKnobSave];

}  // namespace

// The order matters: the first region is the origin of the others, and panel_option_button expects
// each button's label four places after it, as 5 and 9.
PanelRegion panel_options[PANEL_OPTIONS_REGIONS] = {
    {54, 45, 218, 143, panel_draw_frame, 0x40, 0, "CONTROL", 0, 8},
    {13, 22, 83, 82, panel_value_box, 0x40, 0, nullptr, 0, 0},
    {16, 27, 78, 18, panel_world_detail_slider, 0x7C, 6, nullptr, 0, 62},
    {16, 54, 78, 18, panel_window_detail_slider, 0x7C, 6, nullptr, 0, 62},
    {16, 81, 78, 18, panel_message_wait_slider, 0x7C, 6, nullptr, 0, 31},
    {108, 20, 18, 18, panel_option_button, 0x74, 2, nullptr, 0, 6},
    {108, 42, 18, 18, panel_option_button, 0x74, 2, nullptr, 0, 6},
    {108, 65, 18, 18, panel_option_button, 0x74, 2, nullptr, 0, 6},
    {108, 88, 18, 18, panel_option_button, 0x74, 2, nullptr, 0, 6},
    {134, 26, 71, 7, panel_option_label, 0x74, 0, "SOUNDS OFF", 0, 0},
    {134, 48, 71, 7, panel_option_label, 0x74, 0, "JOYSTICK OFF", 0, 0},
    {134, 71, 71, 7, panel_option_label, 0x74, 0, "MOUSE OFF", 0, 0},
    {134, 94, 71, 7, panel_option_label, 0x74, 0, "VIEW OFF", 0, 0},
    {99, 112, 24, 26, panel_exit_icon, 0x74, 2, nullptr, 0, 0},
};

// Region 1 takes the caption, and panel_end_button tells its two buttons apart by their numbers,
// so the order must stay.
PanelRegion panel_end[PANEL_END_REGIONS] = {
    {40, 40, 240, 72, panel_draw_frame, 0x40, 0, nullptr, 0, 0},
    {15, 9, 210, 14, panel_message_box, 0x40, 0, nullptr, 0, 0},
    {40, 51, 160, 13, panel_end_button, 0x74, 2, "CONTINUE FLYING", 0, 4},
    {40, 30, 160, 13, panel_end_button, 0x74, 2, "RETURN TO BASE", 0, 4},
};

namespace {
// Kept by pointer, so the text must outlive the panel; null means no second line.
const char* end_message = nullptr;
}

void panel_icons_init() {
    for (int k = 0; k < 4; ++k) panel_options[PANEL_SOUND_LABEL + k].text = kIconTexts[k].off;
}

// Switches the label and answers 1 for on; 0 means off, or a region that is not an icon label.
int16_t panel_toggle_icon(int16_t region) {
    if (region < PANEL_SOUND_LABEL || region > PANEL_VIEW_LABEL) return 0;
    PanelRegion& r = panel_options[region];
    const IconTexts& t = kIconTexts[region - PANEL_SOUND_LABEL];
    // The label's text pointer is itself the state: addresses are compared, not characters, so a
    // copy of the ON text would count as off.
    const int16_t on = r.text == t.on ? 0 : 1;
    r.text = on ? t.on : t.off;
    r.mask = 0x03;
    return on;
}

void panel_sound_icon() {
    if (panel_toggle_icon(PANEL_SOUND_LABEL)) sfx_enable();
    else sfx_disable();
}

void panel_joystick_icon() {
    if (!stick_present[0] && !stick_present[1]) return;
    const int16_t on = panel_toggle_icon(PANEL_JOYSTICK_LABEL);
    // No toggle when the label has just gone to ON and the joystick is already in use; the label
    // then merely catches up with the real state.
    if (!(inp_joystick_enabled() && on)) inp_joystick_toggle();
}

void panel_mouse_icon() {
    // Without a driver neither the label nor the mouse-use flag changes.
    if (!ms_installed) return;
    const int16_t on = panel_toggle_icon(PANEL_MOUSE_LABEL);
    // At start the flag is 1 and the label reads OFF: with the mouse usable, the first click shows
    // ON and leaves the flag, the second shows OFF and clears it.
    if (!(mou_active() && on)) mou_toggle();
}

void panel_button_mode_icon() { sim_button_mode(panel_toggle_icon(PANEL_VIEW_LABEL)); }

void panel_set_caption(const char* caption, const char* message) {
    panel_end[1].text = caption;
    end_message = message;
}

// Draws the current region as a slider and moves its knob. The value changes only on CLICK; during
// a press just the knob follows the pointer, and if the press is cancelled the next drawing puts
// it back at the value.
void panel_slider(void* save, const char* caption) {
    PanelRegion& g = *panel_region;
    const Rect r = panel_rect;
    // A video driver may need more bytes than the buffer holds; the background is then neither
    // saved nor restored, which avoids writing past its end.
    const bool knob_fits = gr_rect_size(kKnobW, kKnobH) <= kKnobSave;
    // The knob runs from x + 4 to x + 66, so values taken from it lie in 0 to 62.
    const int16_t knob_y = int16_t(r.y + 8), lo = int16_t(r.x + 4), hi = int16_t(r.x + 66);
    // A redraw paints the whole track, so the old background is of no use; otherwise it must go
    // back before the new knob's background is saved.
    if (panel_events & PANEL_REDRAW) {
        static const char kLeft[2] = {2, 0}, kRight[2] = {1, 0};
        panel_draw_text(kLeft, r.x, int16_t(r.y + 11), font_symbol);
        panel_draw_text(kRight, int16_t(r.x + r.width - 3), int16_t(r.y + 11), font_symbol);
        gr_select_font(font_6x6);
        panel_draw_text_shadow(caption, panel_center_x(caption, r.x, r.width, 0), r.y, font_6x6);
        outline(int16_t(r.x + 5), int16_t(r.y + 11), int16_t(r.width - 10), 4, colour(20));
        const int16_t x0 = int16_t(r.x + 6), x1 = int16_t(r.x + r.width - 7);
        hline(x0, x1, int16_t(r.y + 12), colour(19));
        hline(x0, x1, int16_t(r.y + 13), colour(20));
        hline(x0, x1, int16_t(r.y + 14), colour(22));
    } else if (knob_fits) {
        gr_restore_rect(save, g.knob, knob_y, kKnobW, kKnobH);
    }
    int16_t knob;
    // Puts the knob around the pointer. With the region at x 70 and the pointer at 100, the knob
    // is at 96, the lower limit 74, and a click gives value 22.
    if (panel_events & (PANEL_PRESS | PANEL_HELD | PANEL_CLICK)) knob = int16_t(panel_pointer_x - 4);
    else knob = int16_t(g.value + r.x + 4);
    if (knob < lo) knob = lo;
    if (knob > hi) knob = hi;
    if (panel_events & PANEL_CLICK) {
        const int16_t v = int16_t(knob - lo);
        // A click that leaves the value as it was reports nothing.
        if (v != g.value) {
            g.value = v;
            panel_result = -1;  // the slider's handler names it
        }
    }
    if (knob_fits) gr_save_rect(save, knob, knob_y, kKnobW, kKnobH);
    if (const BitmapRecord* b = bitmap(9)) gr_draw_bitmap(b, knob, knob_y, 0);
    // Remembered for the next restore and for panel_pointer_to_region.
    g.knob = knob;
}

namespace {
void slider_with(void* save, const char* caption, int16_t result) {
    // The result is cleared so that a change made by this slider can be seen, then an earlier
    // region's result is put back if there was none.
    const int16_t before = panel_result;
    panel_result = 0;
    panel_slider(save, caption);
    panel_result = panel_result ? result : before;
}
}  // namespace

void panel_world_detail_slider() { slider_with(world_detail_save, "WORLD DETAIL", 1); }
void panel_window_detail_slider() { slider_with(window_detail_save, "WINDOW DETAIL", 2); }
void panel_message_wait_slider() { slider_with(message_wait_save, "MESSAGE WAIT", 3); }

void panel_option_button() {
    panel_draw_toggle();
    if (!(panel_events & PANEL_CLICK)) return;
    const int16_t label = int16_t(panel_current + 4);
    if (label >= panel_region_count) return;
    // The label comes later in the list, so the same panel_update still reaches it with this wider
    // mask; panel_option_label narrows it again after drawing.
    panel_regions[label].mask = 0x03;
    inp_mouse_move_to(panel_rect.x, panel_rect.y);
    switch (label) {
    case PANEL_SOUND_LABEL: panel_sound_icon(); break;
    case PANEL_JOYSTICK_LABEL: panel_joystick_icon(); break;
    case PANEL_MOUSE_LABEL: panel_mouse_icon(); break;
    case PANEL_VIEW_LABEL: panel_button_mode_icon(); break;
    default: break;
    }
}

void panel_option_label() {
    panel_draw_bevel();
    draw_state.fill_enable = 1;
    draw_state.fill_colour = draw_state.line_colour = draw_state.fill_colour2 = colour(15);
    panel_fill_region();
    text_in(panel_region->text, font_6x6, colour(17), int16_t(panel_rect.y + 1));
    panel_region->mask = PANEL_REDRAW;
}

void panel_value_box() { panel_draw_value_box(); }

void panel_exit_icon() {
    // Bitmap 6 is the icon at rest and 7 the pressed one; the result follows only on release
    // inside.
    panel_draw_icon(6);
    if (panel_events & PANEL_CLICK) panel_result = 4;
}

void panel_end_button() {
    panel_draw_toggle();
    // Region 2, CONTINUE FLYING, gives 4 and region 3, RETURN TO BASE, gives 5.
    if (panel_events & PANEL_CLICK) panel_result = panel_current == 2 ? 4 : 5;
}

void panel_message_box() {
    // Must come first: it fills the box and writes the caption at y + 1, and the message then goes
    // below it at y + 8.
    panel_draw_button();
    if (end_message) text_in(end_message, font_6x6, colour(1), int16_t(panel_rect.y + 8));
}

// ---- Graphics and drawing ----

namespace {

// Fills the caller's buffer, which must hold PANEL_PALETTE_BYTES, but answers the kept palette and
// not that buffer; null when nothing was copied.
uint8_t* copy_kept_palette(uint8_t* palette) {
    if (!draw_state.colour256 || !palette || !panel_palette_kept) return nullptr;
    std::memcpy(palette, panel_palette, PANEL_PALETTE_BYTES);
    return panel_palette;
}

int16_t colour_number(int16_t code) {
    switch (code) {
    case 1: case 4: return 4;
    case 5: case 8: return 256;
    default: return 16;
    }
}

}  // namespace

// Picks the files by video mode: in 256 colours the names start with d or e, as in dpart.pal,
// otherwise they carry the colour count, as in part16.pal. A missing palette or bitmap set ends in
// system_error_exit.
int16_t panel_load_graphics() {
    static char set_name[16], palette_name[16], bitmap_name[16];
    const bool vga = draw_state.colour256 != 0;
    int16_t palette_line, bitmap_line;
    if (vga) {
        const char c = panel_is_enhanced() ? 'd' : 'e';
        std::snprintf(set_name, sizeof set_name, "%csimovl.dat", c);
        std::snprintf(palette_name, sizeof palette_name, "%cpart.pal", c);
        std::snprintf(bitmap_name, sizeof bitmap_name, "%cpart.bmp", c);
        palette_line = 48, bitmap_line = 59;
    } else {
        const int16_t n = colour_number(draw_state.video_mode);
        std::snprintf(set_name, sizeof set_name, "simovl%d.dat", n);
        std::snprintf(palette_name, sizeof palette_name, "part%d.pal", n);
        // The 4-colour modes use the 16-colour bitmap file, while the palette and the colour set
        // have files of their own.
        std::snprintf(bitmap_name, sizeof bitmap_name, "part%d.bmp", n == 4 ? 16 : n);
        palette_line = 75, bitmap_line = 85;
    }
    util_load_file(panel_colour_set, PANEL_COLOUR_SET_BYTES, 1, set_name);
    uint8_t* palette = gr_load_palette(palette_name);
    if (!palette) system_error_exit("alertgfx", uint16_t(palette_line), palette_name);
    if (vga) {
        // The palette is copied here because the loaded one is freed below, while the hook can be
        // called later.
        std::memcpy(panel_palette, palette, PANEL_PALETTE_BYTES);
        panel_palette_kept = 1;
        panel_copy_palette_hook = copy_kept_palette;
    }
    gr_set_palette(palette);
    gr_free_palette(palette);
    panel_bitmaps = bm_load_set(bitmap_name);
    if (!panel_bitmaps) system_error_exit("alertgfx", uint16_t(bitmap_line), bitmap_name);
    return 1;
}

void panel_fill_region() { gr_fill_rect(panel_rect.x, panel_rect.y, panel_rect.width, panel_rect.height); }

// Changes the shared panel_rect, so every outset needs a matching inset. By 1, (67, 67) sized 83
// by 82 becomes (66, 66) sized 85 by 84.
void panel_outset(int16_t n) {
    panel_rect.x = int16_t(panel_rect.x - n), panel_rect.y = int16_t(panel_rect.y - n);
    panel_rect.width = int16_t(panel_rect.width + 2 * n), panel_rect.height = int16_t(panel_rect.height + 2 * n);
}

void panel_inset(int16_t n) { panel_outset(int16_t(-n)); }

void panel_draw_text(const char* text, int16_t x, int16_t y, int16_t font) {
    gr_select_font(font);
    draw_state.text_style = GR_TEXT_TRANSPARENT;
    draw_state.text_colour = colour(0);
    // The dark copy goes one pixel lower and first, so that the text proper covers it where they
    // overlap.
    gr_draw_text(text, x, int16_t(y + 1));
    draw_state.text_colour = colour(1);
    gr_draw_text(text, x, y);
}

void panel_draw_text_shadow(const char* text, int16_t x, int16_t y, int16_t font) {
    gr_select_font(font);
    // The box reaches one pixel beyond the text on each side and wipes what stood there, as the
    // text itself is drawn transparent.
    filled(int16_t(x - 1), int16_t(y - 1), int16_t(gr_text_width(text) + 2), int16_t(gr_font_height(0) + 2),
           panel_colour_set[0]);
    panel_draw_text(text, x, y, font);
}

// Measures in the font selected at the time. Text 90 wide in 160 from x 80 starts at 116; text
// wider than the space starts at x, and null counts as width 0.
int16_t panel_center_x(const char* text, int16_t x, int16_t width, int16_t) {
    const int16_t w = text ? gr_text_width(text) : 0;
    return w > width ? x : int16_t(x + (width - w) / 2 + 1);
}

// Two rings drawn outside the region, so neighbours need two free pixels; panel_rect is back to
// its old size on return, and the answer is the bevel's width.
int16_t panel_draw_bevel() {
    panel_outset(1);
    outline_bottom(panel_rect, colour(18), colour(19));
    panel_outset(1);
    outline_bottom(panel_rect, colour(20), colour(21));
    panel_inset(2);
    return 2;
}

void panel_draw_label(const char* text) {
    filled(panel_rect.x, panel_rect.y, panel_rect.width, panel_rect.height, colour(15));
    text_in(text, font_6x6, colour(16), int16_t(panel_rect.y + 1));
}

void panel_draw_button() {
    panel_draw_bevel();
    panel_draw_label(panel_region->text);
    // Nothing here depends on the pointer, so from now on the handler runs on redraws only.
    panel_region->mask = PANEL_REDRAW;
}

void panel_draw_value_box() {
    panel_draw_bevel();
    filled(panel_rect.x, panel_rect.y, panel_rect.width, panel_rect.height, colour(22));
    const char* t = panel_region->text;
    if (t) {
        gr_select_font(font_6x6);
        panel_draw_text_shadow(t, panel_center_x(t, panel_rect.x, panel_rect.width, 0),
                               int16_t(panel_rect.y + panel_region->value), font_6x6);
    }
    panel_region->mask = PANEL_REDRAW;
}

void panel_draw_frame() {
    const Rect r = panel_rect;
    if (draw_state.colour256) {
        // Tiles at the right and bottom edges reach past the frame and are cut by this window;
        // whole_screen_clip widens it again for the drawing that follows.
        draw_state.clip_enable = 1;
        draw_state.clip_x_min = r.x, draw_state.clip_x_max = int16_t(r.x + r.width - 1);
        draw_state.clip_y_min = r.y, draw_state.clip_y_max = int16_t(r.y + r.height - 1);
        if (const BitmapRecord* tile = bitmap(10)) {
            // A tile of height 0 would never advance the loop, so the step then falls back to the
            // frame's height.
            for (int16_t ty = r.y; ty < r.y + r.height; ty = int16_t(ty + (tile->height ? tile->height : r.height)))
                for (int16_t tx = r.x; tx < r.x + r.width; tx = int16_t(tx + 129))
                    bm_draw_scaled_clip(tile, tx, ty, 0, int16_t(tile->width), int16_t(tile->height));
        }
        whole_screen_clip();
    } else {
        filled(r.x, r.y, r.width, r.height, colour(22));
    }
    outline(r.x, r.y, r.width, r.height, colour(2));
    hline(r.x, int16_t(r.x + r.width - 1), r.y, colour(3));
    outline(int16_t(r.x + 1), int16_t(r.y + 1), int16_t(r.width - 2), int16_t(r.height - 2), colour(4));
    hline(int16_t(r.x + 1), int16_t(r.x + r.width - 2), int16_t(r.y + 1), colour(5));
    if (const BitmapRecord* corner = bitmap(8)) {
        // One bitmap serves all four corners; the last argument differs for each.
        gr_draw_bitmap(corner, int16_t(r.x - 1), int16_t(r.y + 2), 2);
        gr_draw_bitmap(corner, int16_t(r.x + r.width - 7), int16_t(r.y + 2), 0);
        gr_draw_bitmap(corner, int16_t(r.x - 1), int16_t(r.y + r.height - 7), 3);
        gr_draw_bitmap(corner, int16_t(r.x + r.width - 7), int16_t(r.y + r.height - 7), 1);
    }
    if (const char* t = panel_region->text) {
        gr_select_font(font_8x6);
        panel_draw_text_shadow(t, panel_center_x(t, r.x, r.width, 0), int16_t(r.y + panel_region->value), font_8x6);
    }
}

// Bitmap n is the icon at rest and n + 1 the pressed one. The region's value shifts the picture up
// and left, so it may be larger than the area that takes clicks.
int16_t panel_draw_icon(int16_t n) {
    const bool pressed = (panel_events & (PANEL_PRESS | PANEL_HELD)) != 0;
    if (const BitmapRecord* b = bitmap(int16_t(pressed ? n + 1 : n)))
        gr_draw_bitmap(b, int16_t(panel_rect.x - panel_region->value), int16_t(panel_rect.y - panel_region->value), 0);
    if (pressed) click();
    return pressed ? 1 : 0;
}

// Draws by the events and answers 1 while pressed; it keeps no state, so on the CLICK update the
// button is already drawn raised.
int16_t panel_draw_toggle() {
    if (panel_events & (PANEL_PRESS | PANEL_HELD)) {
        click();
        panel_look_pressed();
        return 1;
    }
    panel_look_raised();
    return 0;
}

void panel_look_outline() {
    draw_state.clip_enable = 0;
    const Rect r = panel_rect;
    const int16_t x1 = int16_t(r.x + r.width - 1), y1 = int16_t(r.y + r.height - 1);
    if (draw_state.colour256) {
        hline(r.x, x1, r.y, colour(7));
        hline(r.x, x1, y1, colour(8));
        vline(r.x, r.y, y1, colour(9));
        vline(x1, r.y, y1, colour(9));
        outline_bottom(Rect{int16_t(r.x + 1), int16_t(r.y + 1), int16_t(r.width - 2), int16_t(r.height - 2)},
                       colour(10), colour(11));
    } else {
        // Two rings with a gap of one pixel: at the edge and two pixels in. The fills of the
        // pressed and raised looks therefore start at 3.
        for (int16_t in : {int16_t(0), int16_t(2)}) {
            const int16_t a = int16_t(r.x + in), b = int16_t(x1 - in), t = int16_t(r.y + in), u = int16_t(y1 - in);
            hline(a, b, t, colour(7));
            hline(a, b, u, colour(8));
            vline(a, t, u, colour(10));
            vline(b, t, u, colour(10));
        }
    }
}

void panel_look_pressed() {
    panel_look_outline();
    const Rect r = panel_rect;
    if (draw_state.colour256) {
        const Rect i{int16_t(r.x + 2), int16_t(r.y + 2), int16_t(r.width - 4), int16_t(r.height - 4)};
        filled(i.x, i.y, i.width, i.height, colour(12));
        hline(i.x, int16_t(i.x + i.width - 1), i.y, colour(13));
        hline(i.x, int16_t(i.x + i.width - 1), int16_t(i.y + i.height - 1), colour(7));
        vline(i.x, i.y, int16_t(i.y + i.height - 1), colour(9));
        vline(int16_t(i.x + i.width - 1), i.y, int16_t(i.y + i.height - 1), colour(9));
    } else {
        filled(int16_t(r.x + 3), int16_t(r.y + 3), int16_t(r.width - 6), int16_t(r.height - 6), colour(11));
    }
    // The caption sinks by one pixel with the button; panel_rect is shared and is put back right
    // after.
    panel_rect.y = int16_t(panel_rect.y + 1);
    panel_look_caption(colour(9));
    panel_rect.y = int16_t(panel_rect.y - 1);
}

void panel_look_raised() {
    panel_look_outline();
    const Rect r = panel_rect;
    if (draw_state.colour256) {
        const Rect i{int16_t(r.x + 2), int16_t(r.y + 2), int16_t(r.width - 4), int16_t(r.height - 4)};
        // The fill comes before the inner outline, which would otherwise be painted over.
        filled(i.x, i.y, i.width, i.height, colour(8));
        outline_bottom(i, colour(9), colour(12));
    } else {
        filled(int16_t(r.x + 3), int16_t(r.y + 3), int16_t(r.width - 6), int16_t(r.height - 6), colour(12));
    }
    panel_look_caption(colour(14));
}

// The region's value has two uses: with a text it is the distance from the top, without one it is
// the margin of a filled square. A button of 18 by 18 with value 6 gets a 6 by 6 square in the
// middle, in colour 6 whatever c is.
void panel_look_caption(uint8_t c) {
    if (const char* t = panel_region->text) {
        text_in(t, font_6x6, c, int16_t(panel_rect.y + panel_region->value));
        return;
    }
    const int16_t v = panel_region->value;
    filled(int16_t(panel_rect.x + v), int16_t(panel_rect.y + v), int16_t(panel_rect.width - 2 * v),
           int16_t(panel_rect.height - 2 * v), colour(6));
}
