/*
 * Runs the orbit screen and the station status screen, with the sheets and the inventory panel
 * opened from them. The orbit screen keeps a clean map in orb_background and a working copy of its
 * upper part in orb_work; each click is latched, then picks an object or presses a button, and the
 * selected object decides what the computer button opens. The status screen draws the level's
 * station from a scene file and reads and switches S.modules, which the inventory figures and the
 * orbit screen's storage station also depend on. Sheets save what they cover in one slot, so only
 * one can be up at a time.
 */
#include "orv/hub/orbit.h"

#include "orv/hub/hub.h"
#include "orv/play/computer.h"
#include "orv/play/orbit.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/core/clock.h"

#include <cstddef>
#include <cstring>

int32_t hub_inventory_values[HUB_INVENTORY_VALUES] = {};
SpriteSet hub_sheet_frames{};

namespace {

PimState& S = pim_state;

constexpr uint8_t kScanEsc = 0x01, kScanCtrl = 0x1D, kScanT = 0x14, kScanR = 0x13, kScanLeftShift = 0x2A;
// The working surface covers rows 0 to 169 only; the background keeps all 200.
constexpr int16_t kWorkHeight = 170;
constexpr int16_t kSlotFrame = 8;

void beep(int16_t f) {
    if (beep_enabled) snd_beep(f);
}

// Every tenth point of each orbit on the screen.
void orbit_dots() {
    // Without loaded tables the map is drawn with no orbits.
    if (!orb_ell_x) return;
    for (int16_t k = 0; k < ORB_ORBITS; ++k)
        for (int16_t p = 0; p < ORB_POINTS; p = int16_t(p + 10)) {
            // The tables are flat, orbit after orbit: point 30 of orbit 2 is entry 2 * ORB_POINTS
            // + 30, and its 16-bit value starts at twice that many bytes. The 32-bit index keeps
            // the product from overflowing.
            const uint32_t i = uint32_t(k) * ORB_POINTS + uint32_t(p);
            int16_t x, y;
            memcpy(&x, reinterpret_cast<const uint8_t*>(orb_ell_x) + 2 * i, 2);
            memcpy(&y, reinterpret_cast<const uint8_t*>(orb_ell_y) + 2 * i, 2);
            // Orbit points may lie outside the 320x200 screen and are skipped there. The home
            // orbit has a colour of its own.
            if (x >= 0 && y >= 0 && x < 320 && y < 200) gx_put_pixel(x, y, k == ORB_HOME_ORBIT ? 9 : 4, gx_screen);
        }
}

// SAT1.DEC's picture and the orbits on the screen, then the map's two
// surfaces made of it.
void build_map() {
    // A scene that fails to load still leaves a usable map, the orbits on an empty screen. Both
    // surfaces stay allocated for the caller.
    gx_clear(gx_screen);
    DecScene* scene = dec_load("SAT1.DEC");
    if (scene) {
        dec_draw(0, scene, gx_screen);
        dec_free(scene);
    }
    orbit_dots();
    orb_background = gx_create_surface(lib_config.display_type, 320, 200, 0);
    gx_clear(orb_background);
    gx_blit(gx_screen, orb_background, 0, 0, 319, 199, 0, 0, 0);
    orb_work = gx_create_surface(lib_config.display_type, 320, kWorkHeight, 0);
    gx_blit(gx_screen, orb_work, 0, 0, 319, kWorkHeight - 1, 0, 0, 0);
}

// Rectangle n of a list, or null past its end or for an empty place.
const RxyRect* list_rect(const RxyRect* list, int16_t n) {
    // Each place up to and including n is tested for the end mark before list[n] is used. With the
    // mark at place 3 and n = 5, the loop returns null at 3 and reads nothing beyond it.
    if (!list || n < 0) return nullptr;
    for (int16_t i = 0; i <= n; ++i)
        if (list[i].x1 == RXY_END) return nullptr;
    return list[n].x1 == RXY_EMPTY ? nullptr : &list[n];
}

// The module list ends at -1 or after 32 places; only positive entries count as in service.
bool modules_in_service() {
    for (int i = 0; i < 32 && S.modules[i] != -1; ++i)
        if (S.modules[i] > 0) return true;
    return false;
}

void computer_button() {
    const int16_t sel = orb_selected;
    // No selection, or one outside the used objects, gives kind -1 and so falls through to the
    // status sheet, as does a storage station hidden with kind -2.
    const int16_t kind = sel >= 0 && sel < PIM_ORBIT_USED ? S.orbit_objects[sel].kind : int16_t(-1);
    if (kind >= 0 && kind <= 3) {
        beep(1000);
        // The work surface is given up while the sheet is open and made again afterwards. The
        // status sheet does this for itself, so its branch has no such pair.
        orb_free_work();
        hub_satellite_sheet(sel);
        orb_make_work();
    } else if (kind == 4) {
        orb_free_work();
        cpt_inventory_screen();
        orb_make_work();
    } else {
        hub_status_sheet();
    }
}

}  // namespace

void hub_inventory_figures(int32_t values[HUB_INVENTORY_VALUES]) {
    // Clearing first keeps repeated calls from adding up, and leaves at 0 the places that nothing
    // below fills.
    for (int16_t i = 0; i < HUB_INVENTORY_VALUES; ++i) values[i] = 0;
    const PimState& s = pim_state;
    // A saved game is outside input: its count reads no further than the array.
    int16_t n = s.cargo_slots;
    if (n < 0) n = 0;
    if (n > 16) n = 16;
    for (int16_t i = 0; i < n; ++i) {
        const int16_t code = s.cargo[i];
        if (code == 0) continue;
        // The high byte is the kind and the low byte the item: 0x203 is kind 2, item 3, which adds
        // 1 to the satellite count and sat_price[3] to their price. Item numbers beyond the limits
        // below are passed over.
        const int16_t kind = int16_t(code >> 8), e = int16_t(code & 0xFF);
        if (kind == 2 && e < 32) {
            values[0] += 1;
            values[2] += s.sat_price[e];
        } else if (kind == 3) {
            values[9] += 1;
            values[12] += 1;
        } else if (kind == 4 && e < 6) {
            values[3] += 1;
            // The division is made for each item before adding, so the remainders are lost one by
            // one: 250 and 170 give 2 + 1 = 3, not 4.
            values[4] += s.exp_row2[e] / 100;
            values[5] += s.exp_price[e];
            // Kinds 3 and 4 both add to this place, so it equals values[3] + values[12].
            values[9] += 1;
        }
    }
    for (int16_t i = 0; i < 32 && s.modules[i] != -1; ++i)
        if (s.modules[i] > 0) values[6] += 1;
}

void hub_satellite_text(int16_t n, char out[HUB_SHEET_ROOM]) {
    // The text is made empty before the range test, so an object out of range leaves a valid empty
    // string, which hub_satellite_sheet takes as nothing to draw.
    out[0] = 0;
    if (n < 0 || n >= PIM_ORBIT_USED) return;
    const OrbitObject& o = S.orbit_objects[n];
    cpt_satellite_text(o.sat, &o, out, HUB_SHEET_ROOM);
}

void hub_satellite_sheet(int16_t n) {
    ui_draw_sheet_sprite(0, hub_sheet_frames.sheet, hub_sheet_frames.list, 64, 4, 1, gx_screen, kSlotFrame);
    txt_set_window(gx_screen, panel_font, small_font, 77, 25, 251, 111);
    static char text[HUB_SHEET_ROOM];
    hub_satellite_text(n, text);
    if (text[0]) txt_draw_formatted(text, 0);
    mou_wait_press();
    // The sheet stays until the button is up again, so that the click closing it is not latched by
    // the orbit loop as a new one.
    mou_wait_release();
    ui_restore_under(kSlotFrame);
}

void hub_status_sheet() {
    ui_draw_sheet_sprite(0, hub_sheet_frames.sheet, hub_sheet_frames.list, 64, 4, 1, gx_screen, kSlotFrame);
    if (hub_quit_button) gx_blit(hub_quit_button, gx_screen, 0, 0, 50, 10, 72, 164, 0);
    cpt_status_screen(0);
    orb_free_work();
    // Without a background the map is built from its scene, which makes both surfaces; otherwise
    // the work surface just freed is made again. This is why the orbit screen sets orb_background
    // to null when it leaves.
    if (!orb_background)
        build_map();
    else
        orb_make_work();
}

void hub_inventory_panel() {
    RxyRect* rects = nullptr;
    GxSurface* sheet = nullptr;
    spr_load_set("CPTCHX", &rects, &sheet);
    ui_draw_sheet_sprite(0, sheet, rects, 64, 4, 1, gx_screen, kSlotFrame);
    txt_set_window(gx_screen, panel_font, small_font, 77, 25, 251, 111);
    hub_inventory_figures(hub_inventory_values);
    // The text engine is given addresses, not numbers, so the figures must live in the global
    // array. They take entries 65 to 82 and are in place before the text that shows them is drawn.
    for (int16_t i = 0; i < HUB_INVENTORY_VALUES; ++i)
        txt_set_entry(int16_t(HUB_INVENTORY_FIRST + i), &hub_inventory_values[i]);
    const char* text = txt_find_section(0, "INVENTORY", -1);
    if (text && *text) txt_draw_formatted(text, 0);
    for (;;) {
        // Keys are thrown away while the panel is up; only a mouse button closes it.
        kbd_flush();
        mou_poll(nullptr, nullptr, nullptr);
        if (mou_buttons) break;
        pc::idle();
    }
    mou_wait_release();
    ui_restore_under(kSlotFrame);
    spr_release_set(rects, sheet);
}

void hub_orbit_screen() {
    bool leave = false;
    orb_station_kind_kept = 1;
    // Kind 4 is what makes computer_button open the inventory, so the storage station offers it
    // only while a module is in service. The test is made on entry, after any switching on the
    // status screen.
    S.orbit_objects[ORB_STORAGE].kind = modules_in_service() ? 4 : -2;
    orb_selected = -1;
    txt_set_colour_map(1, 9);
    txt_set_colour_map(2, 3);
    txt_set_colour_map(3, 1);
    // Tables left from before are read again, shifted once.
    orb_free_tables();
    orb_load_tables();
    S.orbit_objects[ORB_STATION].kind = -2;
    {
        // The block keeps room below the set, where the button then goes.
        void* room = mem_alloc(10000);
        RxyRect* rects = nullptr;
        GxSurface* sheet = nullptr;
        spr_load_set("CPTCHXAC", &rects, &sheet);
        mem_free(room);
        const RxyRect* r = list_rect(rects, 3);
        // The rectangle's edges are inclusive, hence the + 1. If the set has no such rectangle, a
        // blank 1x1 surface stands in, so the later drawing and freeing still have a surface to
        // work on.
        const int16_t w = r ? int16_t(r->x2 - r->x1 + 1) : 1, h = r ? int16_t(r->y2 - r->y1 + 1) : 1;
        hub_quit_button = gx_create_surface(lib_config.display_type, w, h, 0);
        gx_clear(hub_quit_button);
        if (r) gx_blit(sheet, hub_quit_button, r->x1, r->y1, r->x2, r->y2, 0, 0, 0);
        spr_release_set(rects, sheet);
    }
    spr_load_set("CPTCHX2", &hub_sheet_frames.list, &hub_sheet_frames.sheet);
    DecScene* scene = dec_load("SAT1.DEC");
    // The picture, orbits and objects are drawn between this fade and the one to play_palette
    // below, so the player does not see the screen being built.
    gx_fade_to(nullptr, 0, 0);
    gx_clear(gx_screen);
    if (scene) {
        dec_draw(0, scene, gx_screen);
        dec_free(scene);
    }
    spr_load_set("SAT1", &orb_sat_rects, &orb_sat_sheet);
    orbit_dots();
    orb_work = gx_create_surface(lib_config.display_type, 320, kWorkHeight, 0);
    orb_background = gx_create_surface(lib_config.display_type, 320, 200, 0);
    gx_clear(orb_background);
    // Copied before the objects are drawn, so the background holds the map and orbits without
    // satellites.
    gx_blit(gx_screen, orb_background, 0, 0, 319, 199, 0, 0, 0);
    gx_blit(gx_screen, orb_work, 0, 0, 319, kWorkHeight - 1, 0, 0, 0);
    memcpy(play_palette->rgb, pack_load_palette("SAT1.PAL"), 768);
    mou_set_cursor(pointer_sprite, 4, 1);
    orb_draw_objects();
    orb_clock_tick();
    mou_free_cursor();
    gx_fade_to(play_palette, 0, 0);

    // One pass handles one click: the inner loop keeps the clock, objects, music and keys going
    // until a press is latched, and the rest acts on it.
    while (!leave) {
        mou_hide_cursor();
        mou_set_cursor(pointer_sprite, 4, 1);
        orb_click = {};
        while (!orb_click.latched) {
            if (!mus_is_playing()) {
                // Only 0 and 1 start a tune. Any other draw leaves it silent until the next pass
                // draws again, so the pauses between tunes vary.
                const int16_t r = sys_random(10);
                if (r == 0) mus_play("ORV3_1");
                if (r == 1) mus_play("ORV3_2");
            }
            kbd_flush();
            // Held, a day a pass.
            if (kbd_keys[kScanCtrl] && kbd_keys[kScanT] && kbd_keys[kScanR]) orb_advance_calendar(0, 0, 0, 1, 0, 0, 1);
            mou_update_cursor();
            if (mou_buttons && !orb_click.latched) {
                beep(3000);
                // Buttons and position are kept as they were at the press, because the rest of the
                // pass goes on running and the mouse may move or be released meanwhile.
                orb_click = {1, mou_buttons, mou_x, mou_y};
            }
            orb_draw_objects();
            mou_show_cursor();
            if (kbd_keys[kScanEsc]) {
                // With Esc down the work surface is given up during the key routine and made again
                // before the objects are drawn; other keys leave it alone.
                orb_free_work();
                orb_poll_pause_keys(1);
                orb_make_work();
            } else {
                orb_poll_pause_keys(1);
            }
            orb_draw_objects();
            orb_clock_tick();
            orb_pick_object(1);
        }
        mou_free_cursor();
        // The latched press is put back so that the rectangle tests below see where the click
        // happened, not where the mouse is now.
        mou_buttons = orb_click.buttons;
        mou_x = orb_click.x;
        mou_y = orb_click.y;
        orb_click = {};
        // A picked object takes precedence over the buttons. The selection then survives presses
        // of the speed and computer buttons, and a click that hits nothing clears it.
        if (orb_clicked >= 0) {
            beep(2000);
            orb_selected = orb_clicked;
            continue;
        }
        if (mou_in_rect(300, 177, 318, 183)) {
            beep(1000);
            mou_wait_release();
            orb_speed_step(0);
        } else if (mou_in_rect(300, 166, 318, 173)) {
            beep(1000);
            mou_wait_release();
            orb_speed_step(1);
        } else if (mou_in_rect(44, 174, 66, 187)) {
            beep(1000);
            mou_wait_release();
            leave = true;
        } else if (mou_in_rect(94, 167, 111, 180)) {
            computer_button();
        } else {
            orb_selected = -1;
        }
    }
    orb_free_work();
    if (orb_background) gx_free_surface(orb_background);
    orb_background = nullptr;
    spr_release_set(orb_sat_rects, orb_sat_sheet);
    orb_sat_rects = nullptr;
    orb_sat_sheet = nullptr;
    spr_release_set(hub_sheet_frames.list, hub_sheet_frames.sheet);
    hub_sheet_frames = {};
    orb_free_tables();
    gx_free_surface(hub_quit_button);
    hub_quit_button = nullptr;
    orb_station_kind_kept = 0;
    gx_fade_to(nullptr, 0, 0);
}

void hub_station_status() {
    // Colours 1 to 3 map to themselves here, undoing the changed map that the orbit screen sets.
    txt_set_colour_map(1, 1);
    txt_set_colour_map(2, 2);
    txt_set_colour_map(3, 3);
    DecScene* scene = dec_load("STAT1.DEC");
    gx_fade_to(nullptr, 0, 0);
    gx_clear(gx_screen);
    const int16_t object = S.level;
    const uint8_t* head = nullptr;
    // Stays 0 when the scene is missing or the level has no object in it. Every loop over the
    // parts then runs zero times, so neither head nor scene is used while null.
    uint16_t parts = 0;
    if (scene) {
        dec_draw(object, scene, gx_screen);
        if (object >= 0 && uint16_t(object) < scene->count) {
            head = scene->objects[object];
            memcpy(&parts, head + offsetof(DecObject, parts), 2);
            // No part past the file, none past the module list.
            const uint32_t room = uint32_t(scene->data + scene->size - head - DEC_OBJECT) / DEC_PART;
            // A stated count of 40 with room for 20 becomes 20; with room for 50 it becomes 32,
            // the number of places read from S.modules.
            if (parts > room) parts = uint16_t(room);
            if (parts > 32) parts = 32;
        }
    }
    auto part = [&](uint16_t i) {
        DecPart p;
        // The part is copied out of the file's bytes, so its fields can be used whatever the
        // record's alignment.
        memcpy(&p, head + DEC_OBJECT + DEC_PART * i, sizeof p);
        return p;
    };
    // A part's sprite n of its set, or the in-service one five further on,
    // 6 pixels right.
    auto draw_part = [&](const DecPart& p, bool in_service) {
        // Sets are numbered from 1: with scene->sets = 3, sets 1 and 2 use lists[0] and lists[1],
        // and any other number draws nothing.
        if (p.set < 1 || p.set >= scene->sets) return;
        const RxyRect* list = scene->lists[p.set - 1];
        // A part with rectangle 2 at x = 40 is drawn in service with rectangle 7 at x = 46. A
        // rectangle missing from the set is skipped.
        const RxyRect* r = list_rect(list, int16_t(p.rect + (in_service ? 5 : 0)));
        if (!r) return;
        gx_blit(scene->sheets[p.set - 1], gx_screen, r->x1, r->y1, r->x2, r->y2, int16_t(p.x + (in_service ? 6 : 0)),
                p.y, p.mode);
    };
    for (uint16_t i = 0; i < parts; ++i)
        if (S.modules[i] > 0) draw_part(part(i), true);
    memcpy(play_palette->rgb, pack_load_palette("FDSTAT.PAL"), 768);
    gx_fade_to(play_palette, 0, 0);

    for (;;) {
        mou_set_cursor(pointer_sprite, 4, 1);
        for (;;) {
            mou_update_cursor();
            orb_poll_pause_keys(3);
            if (mou_buttons) break;
            pc::idle();
        }
        // The cursor is taken down before anything is drawn, and set again at the top of the next
        // pass.
        mou_free_cursor();
        // Ctrl and left Shift held during a click switch the module under the mouse: any nonzero
        // value becomes 0, and 0 becomes 1. The state itself is changed, so the inventory panel
        // counts the new value.
        if (kbd_keys[kScanCtrl] && kbd_keys[kScanLeftShift]) {
            for (uint16_t i = 0; i < parts; ++i) {
                const DecPart p = part(i);
                // The box is the 9x9 pixels from the part's own corner, without the 6-pixel shift
                // of the in-service sprite, so the same spot switches it both ways.
                if (!mou_in_rect(p.x, p.y, int16_t(p.x + 8), int16_t(p.y + 8))) continue;
                if (S.modules[i] != 0) {
                    S.modules[i] = 0;
                    draw_part(p, false);
                } else {
                    S.modules[i] = 1;
                    draw_part(p, true);
                }
            }
            // One switch a click, however long the button is held.
            mou_wait_release();
        }
        if (mou_in_rect(275, 185, 318, 197)) hub_inventory_panel();
        if (mou_in_rect(227, 185, 270, 197)) {
            beep(1000);
            mou_wait_release();
            break;
        }
    }
    gx_fade_to(nullptr, 0, 0);
    // Freed only here, because head and the sprite lists point into the scene for as long as
    // clicks can redraw parts.
    if (scene) dec_free(scene);
}
