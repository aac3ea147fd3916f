/*
 * Draws the computer's item browser, the inventory and the status screen, and works out the
 * figures they show. The browser collects the wanted items' places from the hold or the cargo,
 * shows one at a time and turns clicks into paging, a film or a choice. Drawing is placed from
 * panel_x and panel_y, which are read from the scene when the browser opens and must be set before
 * the information panel is used. Save slots undo the drawing in layers: 8 holds what the whole
 * panel covers, 31 the information area and 17 a pressed button.
 */
#include "orv/play/computer.h"

#include "orv/play/orbit.h"
#include "orv/play/play.h"
#include "orv/station/calendar.h"
#include "orv/station/resources.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/line.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "pc/core/clock.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

int16_t panel_x = 0, panel_y = 0;
int32_t cpt_inventory_values[18] = {};
RxyRect* cpt_rects = nullptr;
GxSurface* cpt_sheet = nullptr;
RxyRect* cpt_station_rects = nullptr;
GxSurface* cpt_station_sheet = nullptr;
// Called when the browser opens and closes over the view, to unload and reload the view's panel;
// null when there is no panel to handle.
void (*cpt_view_panel_down_hook)() = nullptr;
void (*cpt_view_panel_up_hook)() = nullptr;

namespace {

PimState& S = pim_state;

// A station module's highlighted picture by entry number, and its place
// from the panel origin.
struct ModulePicture {
    int16_t sprite, x, y;
};
// Indexed by item entry, not by place. Each sprite is the plain drawing's at the same place plus
// 5: entry 0 is sprite 6 at (160, 19), over plain sprite 1.
constexpr ModulePicture kModulePictures[5] = {{6, 160, 19}, {8, 168, 61}, {7, 168, 93}, {9, 16, 67}, {5, 16, 19}};
// The plain station drawing.
constexpr ModulePicture kStationDrawing[5] = {{0, 16, 19}, {4, 16, 67}, {1, 160, 19}, {3, 168, 61}, {2, 168, 93}};

// Indexed by state. States 1 and 2 hold no words of their own, because the malfunction's text is
// appended straight after them.
constexpr const char* kStateTexts[4] = {"#CF#JOUT OF ORDER", "#C3", "#C2", "#C5#JOK"};
constexpr const char* kMalfunctionTexts[3] = {"#JMechanical Malfunction", "#JCommunication Malfunction",
                                              "#JComputer Malfunction"};
constexpr const char* kListStates[4] = {"Out Of Order", "Major BreakDown", "Minor BreakDown", "OK"};
constexpr uint8_t kListStateColours[4] = {15, 1, 3, 5};
// The value of a module item by entry number.
constexpr int32_t kModuleValues[5] = {1000, 600, 600, 4000, 2800};

// The range of the per-satellite tables, to be tested before a satellite number is used as an
// index.
bool known_sat(int16_t n) { return n >= 0 && n < 32; }

void beep(int16_t f) {
    if (beep_enabled) snd_beep(f);
}

// The pressed picture of a button, the beeps, and the picture put back.
void press(int16_t sprite, int16_t x, int16_t y) {
    ui_draw_sheet_sprite(sprite, cpt_sheet, cpt_rects, x, y, 1, gx_screen, 17);
    beep(1000);
    mou_wait_release();
    ui_restore_under(17);
    beep(100);
}

void draw_text(const char* text) {
    if (text && *text) txt_draw_formatted(text, 0);
}

void station_drawing() {
    for (const ModulePicture& p : kStationDrawing)
        ui_draw_sheet_sprite(p.sprite, cpt_station_sheet, cpt_station_rects, int16_t(panel_x + p.x),
                             int16_t(panel_y + p.y), 1, gx_screen, 0);
}

// Draws over the plain station, so that must be on the screen first. An entry outside the five
// modules draws nothing.
void module_picture(int16_t entry) {
    if (entry < 0 || entry > 4) return;
    const ModulePicture& p = kModulePictures[entry];
    ui_draw_sheet_sprite(p.sprite, cpt_station_sheet, cpt_station_rects, int16_t(panel_x + p.x),
                         int16_t(panel_y + p.y), 1, gx_screen, 0);
}

// The information area painted in a colour and saved again.
void repaint_area(uint8_t colour) {
    // The old save is dropped and the coloured area saved in its place; otherwise the next restore
    // of slot 31 would bring the old colour back.
    ui_drop_save_slot(31);
    gx_fill_rect(gx_screen, int16_t(panel_x + 9), int16_t(panel_y + 17), int16_t(panel_x + 191),
                 int16_t(panel_y + 111), colour);
    ui_save_under(31, int16_t(panel_x + 9), int16_t(panel_y + 17), int16_t(panel_x + 191), int16_t(panel_y + 111));
}

// The list ends at its first -1 or after 32 entries; a 0 inside it is passed over without ending
// the count.
int16_t modules_in_service() {
    int16_t n = 0;
    for (int i = 0; i < 32 && S.modules[i] != -1; ++i)
        if (S.modules[i] > 0) ++n;
    return n;
}

// Returns with the button still down, so the caller must wait for the release or the same press is
// seen again. Keys typed meanwhile are thrown away.
void wait_button() {
    for (;;) {
        kbd_flush();
        if (mou_cursor.sprite)
            mou_update_cursor();
        else
            mou_poll(nullptr, nullptr, nullptr);
        if (mou_buttons) return;
        pc::idle();
    }
}

// The pointer's tip relative to the panel origin inside a rectangle.
bool tip_in(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int16_t x = int16_t(mou_x + 4 - panel_x), y = int16_t(mou_y + 1 - panel_y);
    return ui_point_in_rect(x, y, x1, y1, x2, y2) != 0;
}

// Places the panel where the scene's first part lies, saves what it will cover and draws it. The
// result is always 0; the origin comes back in panel_x and panel_y, which are 0 when the scene is
// missing or empty.
int16_t first_part_origin(const char* scene_name) {
    DecScene* scene = dec_load(scene_name);
    panel_x = panel_y = 0;
    if (scene && scene->count > 0) {
        const uint8_t* head = scene->objects[0];
        uint16_t parts = 0;
        // Copied byte by byte because the scene is raw file data, where a 16-bit number need not
        // be aligned.
        memcpy(&parts, head + offsetof(DecObject, parts), 2);
        // The first part must lie wholly inside the loaded data before its position is read.
        if (parts > 0 && head + DEC_OBJECT + DEC_PART <= scene->data + scene->size) {
            memcpy(&panel_x, head + DEC_OBJECT + offsetof(DecPart, x), 2);
            memcpy(&panel_y, head + DEC_OBJECT + offsetof(DecPart, y), 2);
        }
    }
    // Done even without a scene, so that closing the screen has a slot 8 to restore.
    ui_save_under(8, panel_x, panel_y, int16_t(panel_x + 200), int16_t(panel_y + 183));
    if (scene) {
        dec_draw(0, scene, gx_screen);
        dec_free(scene);
    }
    return 0;
}

}  // namespace

// Kinds from 1 up to CPT_CARGO mean the browser was opened over the view. A negative kind lists
// the same hold items without touching the view's panel.
bool cpt_from_view(int16_t kind) { return kind > 0 && kind < CPT_CARGO && kind != CPT_EVERY_KIND; }

// Collects the places, not the codes, of the items of a kind. CPT_CARGO or more selects the cargo,
// a negative kind the hold by its absolute value. A hold of satellite, part, satellite gives 0 and
// 2 for satellites and returns 2. indexes needs room for 16, the most the cargo can give.
int16_t cpt_entries(int16_t kind, const int16_t** list, int16_t* indexes) {
    const bool cargo = kind >= CPT_CARGO && kind != CPT_EVERY_KIND;
    int16_t wanted = kind;
    if (cargo) wanted = int16_t(kind - CPT_CARGO);
    if (kind < 0) wanted = int16_t(-kind);
    const int16_t* items = cargo ? S.cargo : S.hold_items;
    int16_t count = cargo ? S.cargo_slots : S.hold_count;
    const int16_t room = cargo ? 16 : 8;
    // The stored count is held to the array's size, so a bad value cannot lead past its end.
    if (count < 0) count = 0;
    if (count > room) count = room;
    *list = items;
    int16_t n = 0;
    for (int16_t i = 0; i < count; ++i) {
        const int16_t code = items[i];
        // An empty place is 0 in the cargo but -1 in the hold.
        if (code == (cargo ? 0 : -1)) continue;
        if (kind == CPT_EVERY_KIND || item_kind(code) == wanted) indexes[n++] = i;
    }
    return n;
}

// Copies the satellite's text up to its closing bracket and, given a condition, adds its state and
// malfunction. An unknown number or a room under 8 gives an empty string; otherwise the result
// ends in a line end and a bracket.
void cpt_satellite_text(int16_t n, const OrbitObject* condition, char* out, uint32_t room) {
    out[0] = 0;
    if (!known_sat(n) || room < 8) return;
    const char* text = orb_satellite_text(n);
    size_t len = 0;
    while (text[len] && text[len] != ']') ++len;
    // The text's last two commands are dropped.
    size_t cut = len, hashes = 0;
    // Searches backwards for the second '#' from the end and cuts there; a text with fewer than
    // two keeps its full length.
    for (size_t i = len; i-- > 0;)
        if (text[i] == '#' && ++hashes == 2) {
            cut = i;
            break;
        }
    std::string s(text, cut);
    if (condition) {
        const int16_t st = condition->state;
        if (st >= 0 && st <= 3) s += kStateTexts[st];
        if ((st == 1 || st == 2) && condition->malfunction >= 0 && condition->malfunction <= 2)
            s += kMalfunctionTexts[condition->malfunction];
    }
    s += "\r\n]";
    // Cut to room - 4 characters, then three for the ending and one for the zero: with room 8,
    // four characters of text are left.
    if (s.size() + 1 > room) s.resize(room - 4), s += "\r\n]";
    memcpy(out, s.c_str(), s.size() + 1);
}

// Expects the information area saved in slot 31 and the panel origin set. The area is put back
// first, so the last item's picture does not show through. An index outside its kind's range
// leaves the area blank.
void cpt_info_panel(int16_t index, int16_t kind) {
    ui_restore_under(-31);
    const int16_t x0 = panel_x, y0 = panel_y;
    switch (kind) {
    case ITEM_ENERGIES: {
        const uint8_t line = uint8_t(txt_window.colour_map[1]);
        gx_draw_line(gx_screen, int16_t(x0 + 30), int16_t(y0 + 44), int16_t(x0 + 170), int16_t(y0 + 44), line);
        gx_draw_line(gx_screen, int16_t(x0 + 30), int16_t(y0 + 44), int16_t(x0 + 30), int16_t(y0 + 76), line);
        for (int16_t y : {54, 64, 74})
            gx_draw_line(gx_screen, int16_t(x0 + 30), int16_t(y0 + y), int16_t(x0 + 38), int16_t(y0 + y), line);
        gx_draw_text("INVENTORY", int16_t(x0 + 64), int16_t(y0 + 34), uint8_t(txt_window.colour_map[3]), 0,
                     GX_TEXT_TRANSPARENT, gx_screen, panel_font);
        const uint8_t label = uint8_t(txt_window.colour_map[2]);
        gx_draw_text("ORBIT ENERGY", int16_t(x0 + 52), int16_t(y0 + 50), label, 0, GX_TEXT_TRANSPARENT, gx_screen,
                     panel_font);
        gx_draw_text("APPROACH ENERGY", int16_t(x0 + 40), int16_t(y0 + 60), label, 0, GX_TEXT_TRANSPARENT, gx_screen,
                     panel_font);
        gx_draw_text("LIFE SUPPORT", int16_t(x0 + 52), int16_t(y0 + 70), label, 0, GX_TEXT_TRANSPARENT, gx_screen,
                     panel_font);
        break;
    }
    case ITEM_SATELLITE:
        if (known_sat(index)) draw_text(orb_satellite_text(index));
        break;
    case ITEM_SPARE_PART:
        if (index < 0 || index > 2) break;
        ui_draw_sheet_sprite(index == 0 ? 9 : index == 1 ? 8 : 7, cpt_sheet, cpt_rects, int16_t(x0 + 146),
                             int16_t(y0 + 23), 1, gx_screen, 0);
        draw_text(txt_find_section(0, "REP_", index));
        break;
    case ITEM_EXPERIMENT: {
        if (index < 0 || index > 5) break;
        constexpr int16_t kSprites[6] = {4, 10, 5, 11, 6, 5};
        ui_draw_sheet_sprite(kSprites[index], cpt_sheet, cpt_rects, int16_t(x0 + 15), int16_t(y0 + 61), 1, gx_screen,
                             0);
        draw_text(txt_find_section(0, "EXP_", index));
        break;
    }
    case ITEM_MODULE:
        if (index < 0 || index > 4) break;
        module_picture(index);
        draw_text(txt_find_section(0, "STAT_", index));
        break;
    default: break;
    }
}

// Runs until an item is picked or the screen is left. Returns the item's place in the hold or
// cargo, or -1 when there was nothing to show or nothing was picked. film, pick and leave switch
// those buttons on, middle just draws its button; without pick or leave the loop has no exit of
// its own.
int16_t cpt_computer_screen(int16_t kind, uint8_t film, uint8_t pick, uint8_t middle, uint8_t leave, uint8_t direct) {
    (void)direct;
    const bool every = kind == CPT_EVERY_KIND;
    if (every) {
        txt_set_colour_map(1, 9);
        txt_set_colour_map(2, 3);
        txt_set_colour_map(3, 1);
    } else {
        txt_set_colour_map(1, 1);
        txt_set_colour_map(2, 2);
        txt_set_colour_map(3, 3);
    }
    mou_hide_cursor();
    const int16_t* list = nullptr;
    int16_t entries[16];
    const int16_t count = cpt_entries(kind, &list, entries);
    // Leaves before anything is loaded, saved or hidden for good, so there is nothing to undo but
    // the cursor. The caller cannot tell this from a screen left without a choice.
    if (count == 0) {
        mou_show_cursor();
        return -1;
    }
    const bool cargo = kind >= CPT_CARGO && !every;
    const bool from_view = cpt_from_view(kind);
    // The sets loaded below go into the same globals, so the old pointers are kept here and put
    // back at the end.
    RxyRect* saved_rects = cpt_rects;
    GxSurface* saved_sheet = cpt_sheet;
    if (from_view) {
        // The cockpit confines the pointer to a strip of the screen; the browser needs all of it.
        mou_set_window(0, 0, 319, 199);
        mou_set_pos(160, 100);
        // The view's panel is unloaded before the browser's set is loaded, and at the end the
        // order is reversed, so the two sets are not in memory together.
        if (cpt_view_panel_down_hook) cpt_view_panel_down_hook();
        spr_load_set("CPTCHX", &cpt_rects, &cpt_sheet);
    }
    if (every) spr_load_set("CPTCHX2", &cpt_rects, &cpt_sheet);
    first_part_origin(every ? "CPTCHX3.DEC" : "CPTCHX2.DEC");
    const int16_t x0 = panel_x, y0 = panel_y;
    {
        RxyRect* ac_rects = nullptr;
        GxSurface* ac_sheet = nullptr;
        spr_load_set("CPTCHXAC", &ac_rects, &ac_sheet);
        if (film) ui_draw_sheet_sprite(0, ac_sheet, ac_rects, int16_t(x0 + 6), int16_t(y0 + 114), 0, gx_screen, 0);
        // Picture 4 fills the place of a button that is switched off. This set holds the idle
        // buttons and can go at once; the pressed pictures come from cpt_sheet.
        ui_draw_sheet_sprite(pick ? 1 : 4, ac_sheet, ac_rects, int16_t(x0 + 8), int16_t(y0 + 136), 0, gx_screen, 0);
        ui_draw_sheet_sprite(middle ? 2 : 4, ac_sheet, ac_rects, int16_t(x0 + 8), int16_t(y0 + 148), 0, gx_screen, 0);
        ui_draw_sheet_sprite(leave ? 3 : 4, ac_sheet, ac_rects, int16_t(x0 + 8), int16_t(y0 + 160), 0, gx_screen, 0);
        spr_release_set(ac_rects, ac_sheet);
    }
    const int16_t wanted = cargo ? int16_t(kind - CPT_CARGO) : kind < 0 ? int16_t(-kind) : kind;
    if (wanted == ITEM_MODULE) station_drawing();
    // Saved after the station drawing, so that for modules the restored area already shows the
    // plain station.
    ui_save_under(31, int16_t(x0 + 9), int16_t(y0 + 17), int16_t(x0 + 191), int16_t(y0 + 111));
    txt_set_window(gx_screen, panel_font, small_font, int16_t(x0 + 13), int16_t(y0 + 21), int16_t(x0 + 187),
                   int16_t(y0 + 107));

    int16_t current = 0, chosen = -1;
    static char text[2048];
    for (;;) {
        mou_hide_cursor();
        const int16_t index = entries[current];
        const int16_t code = list[index];
        const int16_t k = item_kind(code), entry = item_entry(code);
        // Done again for each item, because the colour depends on it: 4 when its cargo_months
        // entry is not 0, otherwise 14.
        if (cargo && (k == ITEM_SPARE_PART || k == ITEM_EXPERIMENT) && index < 16)
            repaint_area(S.cargo_months[index] != 0 ? 4 : 14);
        txt_set_window(gx_screen, panel_font, small_font, int16_t(x0 + 13), int16_t(y0 + 21), int16_t(x0 + 187),
                       int16_t(y0 + 107));
        if (k == ITEM_MODULE) {
            ui_restore_under(-31);
            station_drawing();
            module_picture(entry);
            if (entry >= 0 && entry <= 4) draw_text(txt_find_section(0, "STAT_", entry));
        } else if (k == ITEM_SATELLITE) {
            ui_restore_under(-31);
            // A satellite in the cargo passes null, so no state follows its text.
            cpt_satellite_text(entry, cargo || entry >= 64 ? nullptr : &S.orbit_objects[entry], text, sizeof text);
            draw_text(text);
        } else {
            cpt_info_panel(entry, k);
        }
        mou_show_cursor();
        // The button is down from here on. Each branch that stays in the loop waits for the
        // release, so one click does one thing.
        wait_button();
        if (pick && ui_point_in_rect(mou_x, mou_y, int16_t(x0 + 9), int16_t(y0 + 137), int16_t(x0 + 57),
                                     int16_t(y0 + 147))) {
            press(1, int16_t(x0 + 7), int16_t(y0 + 136));
            chosen = index;
            break;
        }
        if (film && (k == 1 || k == 2 || k == 5) &&
            ui_point_in_rect(mou_x, mou_y, int16_t(x0 + 9), int16_t(y0 + 117), int16_t(x0 + 57), int16_t(y0 + 127))) {
            press(25, int16_t(x0 + 7), int16_t(y0 + 116));
            // The film starts only if the largest free block is enough for it and the entry lies
            // in the film table. Otherwise, or if the call returns, the same item is shown again.
            if (cpt_film_room(mem_largest_free_main()) && entry >= 0 && entry < 32)
                play_leave_for_play2(k, S.sat_film[entry], 0);
            continue;
        }
        if (tip_in(82, 135, 108, 148)) {
            beep(1000);
            mou_wait_release();
            beep(100);
            // Wraps round: with three items, the one after number 2 is number 0.
            current = int16_t((current + 1) % count);
            continue;
        }
        if (tip_in(58, 135, 81, 148)) {
            beep(1000);
            mou_wait_release();
            beep(100);
            // count is added first so the remainder cannot be negative: from 0 of three items, 2 %
            // 3 gives the last.
            current = int16_t((current + count - 1) % count);
            continue;
        }
        if (leave &&
            ui_point_in_rect(mou_x, mou_y, int16_t(x0 + 10), int16_t(y0 + 161), int16_t(x0 + 58), int16_t(y0 + 171))) {
            press(3, int16_t(x0 + 8), int16_t(y0 + 160));
            break;
        }
        mou_wait_release();
    }
    mou_hide_cursor();
    // Undone in the reverse order of saving. Slot 8 covers the information area too, so it must
    // come last to bring back what was under the panel.
    ui_restore_under(31);
    ui_restore_under(8);
    if (from_view) {
        // The upper strip of the cockpit, the same window it sets itself; row 10 lies inside it.
        mou_set_window(0, 0, 319, 52);
        mou_set_pos(160, 10);
        spr_release_set(cpt_rects, cpt_sheet);
        if (cpt_view_panel_up_hook) cpt_view_panel_up_hook();
    }
    if (every) spr_release_set(cpt_rects, cpt_sheet);
    cpt_rects = saved_rects;
    cpt_sheet = saved_sheet;
    return chosen;
}

// Fills the 18 figures from the cargo, empty places left out. Those not assigned here stay 0. The
// cargo count is held to 0..16 before it is used.
void cpt_inventory_figures(int32_t* v) {
    for (int i = 0; i < 18; ++i) v[i] = 0;
    int16_t slots = S.cargo_slots;
    if (slots < 0) slots = 0;
    if (slots > 16) slots = 16;
    int32_t row2_sum = 0;
    int32_t spare = 0;
    for (int16_t i = 0; i < slots; ++i) {
        const int16_t code = S.cargo[i];
        if (code == 0) continue;
        const int16_t k = item_kind(code), e = item_entry(code);
        switch (k) {
        case ITEM_SATELLITE:
            v[0] += 1;
            if (known_sat(e)) v[2] += S.sat_price[e];
            break;
        case ITEM_EXPERIMENT:
            v[3] += 1;
            if (e >= 0 && e < 6) {
                row2_sum += S.exp_row2[e];
                v[5] += S.exp_price[e];
            }
            break;
        case ITEM_MODULE:
            v[7] += 1;
            if (e >= 0 && e < 5) v[8] += kModuleValues[e];
            break;
        case ITEM_SPARE_PART: spare += 1; break;
        default: break;
        }
    }
    // Divided once at the end so that remainders add up: two experiments of 150 give 3, where
    // dividing each would give 2.
    v[4] = row2_sum / 100;
    // Modules already in service and those still in the cargo together.
    v[6] = modules_in_service() + v[7];
    v[9] = spare + v[3];
    v[12] = spare;
}

void cpt_inventory_screen() {
    RxyRect* rects = nullptr;
    GxSurface* sheet = nullptr;
    spr_load_set("CPTCHX2", &rects, &sheet);
    ui_draw_sheet_sprite(0, sheet, rects, 64, 4, 1, gx_screen, 8);
    txt_set_window(gx_screen, panel_font, small_font, 77, 25, 251, 111);
    cpt_inventory_figures(cpt_inventory_values);
    // The INVENTORY text reads its figures through entries 65 to 82, so they must be set before it
    // is drawn.
    for (int16_t i = 0; i < 18; ++i) txt_set_entry(int16_t(65 + i), &cpt_inventory_values[i]);
    draw_text(txt_find_section(0, "INVENTORY", -1));
    // Waits for a whole click, so that the release does not reach the screen underneath.
    mou_wait_press();
    mou_wait_release();
    ui_restore_under(8);
    spr_release_set(rects, sheet);
}

// Sums over the orbit positions holding a satellite of kind 0 to 3. One in state 3 brings ten
// times its sat_income, one in state 1 costs as much, and states 0 and 2 count nothing: an income
// of 50 gives +500 or -500. The total can be negative.
int32_t cpt_monthly_income() {
    int32_t sum = 0;
    for (int i = 0; i < PIM_ORBIT_USED; ++i) {
        const OrbitObject& o = S.orbit_objects[i];
        if (o.kind < 0 || o.kind > 3 || !known_sat(o.sat)) continue;
        // Read as unsigned, so values above 32767 stay positive; ten times the largest still fits
        // in 32 bits.
        const int32_t amount = 10 * int32_t(uint16_t(S.sat_income[o.sat]));
        if (o.state == 3) sum += amount;
        if (o.state == 1) sum -= amount;
    }
    return sum;
}

int16_t cpt_station_percentage() { return play_station_percentage(); }

// Builds the list as text lines without drawing it: a total, then for each of four orbits a
// heading, its satellites or an OK, and a blank line. Returns the lines written, at most room;
// what does not fit is left out.
int16_t cpt_status_list(CptListLine* lines, int16_t room) {
    int16_t n = 0, satellites = 0;
    // Gives the new line for further filling, or null when the list is full, so a caller that uses
    // the result must test it.
    auto add = [&](int16_t x, uint8_t colour, const char* text) -> CptListLine* {
        if (n >= room) return nullptr;
        CptListLine& l = lines[n++];
        l = {x, colour, {}, 88, 0, nullptr};
        snprintf(l.text, sizeof l.text, "%s", text);
        return &l;
    };
    for (int i = 0; i < PIM_ORBIT_USED; ++i)
        if (S.orbit_objects[i].kind >= 0 && S.orbit_objects[i].kind <= 3) ++satellites;
    char head[40];
    snprintf(head, sizeof head, "SATELLITES IN ORBIT :%2d", int(satellites));
    add(1, 14, head);
    for (int16_t k = 0; k < 4; ++k) {
        char heading[] = "ORBIT 0";
        // Orbit index 0 is shown as ORBIT 4 and index 3 as ORBIT 1.
        heading[6] = char('0' + (4 - k));
        add(60, 15, heading);
        int16_t on_orbit = 0;
        for (int i = 0; i < PIM_ORBIT_USED; ++i) {
            const OrbitObject& o = S.orbit_objects[i];
            if (o.kind < 0 || o.kind > 3 || S.orbit_of[i] != k) continue;
            ++on_orbit;
            CptListLine* l = add(1, 14, "");
            if (!l) break;
            if (known_sat(o.sat)) {
                const char* t = txt_find_section(0, "SAT_", o.sat);
                const char* j = strstr(t, "#J");
                const char* close = strchr(t, ']');
                // The name is what follows the first #J, provided it comes before the section's
                // closing bracket; otherwise it was found in a later section and the line stays
                // without a name. At most 15 characters are taken, up to the line end.
                if (j && (!close || j < close)) {
                    j += 2;
                    int c = 0;
                    while (c < 15 && j[c] && j[c] != 13 && j[c] != 10 && j[c] != ']') {
                        l->text[c] = j[c];
                        ++c;
                    }
                    l->text[c] = 0;
                }
            }
            if (o.state >= 0 && o.state <= 3) {
                l->state = kListStates[o.state];
                l->state_colour = kListStateColours[o.state];
            }
        }
        if (on_orbit == 0) add(0, 14, "OK");
        add(0, 0, "");
    }
    return n;
}

// Expects its panel on the screen already, with what lies under it saved in slot 8: this function
// does not save it, but restores it on leaving.
void cpt_status_screen(uint8_t quit_button) {
    beep(1000);
    // Frees the work surface before the list's is created. It stays null afterwards, so whoever
    // needs it must create it again.
    if (orb_work) gx_free_surface(orb_work);
    orb_work = nullptr;
    txt_set_window(gx_screen, panel_font, small_font, 77, 25, 251, 111);
    draw_text(txt_find_section(0, "STATUS", -1));

    char figure[32];
    snprintf(figure, sizeof figure, "%ld", long(cpt_monthly_income()));
    ui_pad_left(figure, ' ', 12);
    gx_draw_text(figure, 120, 27, 15, 0, GX_TEXT_TRANSPARENT, gx_screen, small_font);
    snprintf(figure, sizeof figure, "%d", int(cpt_station_percentage()));
    ui_pad_left(figure, ' ', 3);
    gx_draw_text(figure, 121, 103, 2, 0, GX_TEXT_TRANSPARENT, gx_screen, small_font);
    snprintf(figure, sizeof figure, "%d", int(S.life_support));
    ui_pad_left(figure, ' ', 3);
    gx_draw_text(figure, 225, 103, 15, 0, GX_TEXT_TRANSPARENT, gx_screen, small_font);

    static CptListLine lines[CPT_LIST_ROOM];
    const int16_t n = cpt_status_list(lines, CPT_LIST_ROOM);
    // The whole list is drawn once into a surface of 8 rows a line; scrolling then just copies
    // another part of it.
    const int16_t height = int16_t(n * 8);
    GxSurface* list = gx_create_surface(lib_config.display_type, 176, height, 0);
    gx_clear(list);
    for (int16_t i = 0; i < n; ++i) {
        const CptListLine& l = lines[i];
        if (l.text[0]) gx_draw_text(l.text, l.x, int16_t(i * 8), l.colour, 0, GX_TEXT_TRANSPARENT, list, small_font);
        if (l.state)
            gx_draw_text(l.state, l.state_x, int16_t(i * 8), l.state_colour, 0, GX_TEXT_TRANSPARENT, list, small_font);
    }
    // The furthest scroll position. The shortest full list has 13 lines, a total and three for
    // each orbit, so 104 rows and a last position of 40.
    const int16_t last = util_max(0, int16_t(height - 64));
    int16_t s = 0;
    auto show = [&] {
        // The bottom row is held inside the surface: at position 40 of 104 rows, 104 is cut to
        // 103.
        gx_blit(list, gx_screen, 0, s, 175, util_min(int16_t(s + 64), int16_t(height - 1)), 78, 36, 0);
    };
    show();

    RxyRect* ac_rects = nullptr;
    GxSurface* ac_sheet = nullptr;
    if (quit_button) spr_load_set("CPTCHXAC", &ac_rects, &ac_sheet);
    for (;;) {
        mou_set_cursor(pointer_sprite, 4, 1);
        for (;;) {
            mou_update_cursor();
            orb_poll_pause_keys(1);
            if (mou_buttons) break;
            pc::idle();
        }
        // The pointer is taken off before anything is drawn, so that list and buttons are not
        // copied over it; the top of the loop puts it back.
        mou_free_cursor();
        // Leaves the screen even when quit_button is 0; the flag decides only whether the pressed
        // picture is shown.
        if (mou_in_rect(74, 165, 122, 175)) {
            if (quit_button) ui_draw_sheet_sprite(3, ac_sheet, ac_rects, 72, 164, 1, gx_screen, 7);
            beep(1000);
            mou_wait_release();
            if (quit_button) ui_restore_under(7);
            beep(100);
            break;
        }
        // The direction is fixed when the button goes down. Scrolling goes on a row a pass until
        // the release, even if the pointer moves off the arrow.
        const bool down = mou_in_rect(146, 141, 158, 150) != 0, up = mou_in_rect(133, 141, 145, 150) != 0;
        while (mou_buttons && (down || up)) {
            if (down && s < last) ++s;
            if (up && s > 0) --s;
            show();
            if (fast_cpu)
                gx_wait_retrace(lib_config.display_type);
            else
                pc::idle();
            mou_poll(nullptr, nullptr, nullptr);
        }
        mou_wait_release();
    }
    if (quit_button) spr_release_set(ac_rects, ac_sheet);
    gx_free_surface(list);
    ui_restore_under(8);
}

// Always five characters, so out needs 6 bytes: -37 gives "-0037", 0 gives " 0000" and 6000 gives
// "+6000". Beyond 6000 either way the text is " OVER", without the sign.
void cpt_readout_text(int32_t value, char* out) {
    if (value > 6000 || value < -6000) {
        strcpy(out, " OVER");
        return;
    }
    const char sign = value > 0 ? '+' : value < 0 ? '-' : ' ';
    snprintf(out, 6, "%c%04ld", sign, long(value < 0 ? -value : value));
}
