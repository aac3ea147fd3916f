/*
 * Runs the storage screen, where items move between the shuttle's hold and the station's cargo
 * slots, and returns 1 if a module was built on leaving. A click on an item opens the computer
 * screen, whose answer, not the click, names the item that store or take then moves. Both work
 * directly on pim_state and redraw from it. The cockpit panel is torn down on entry and rebuilt on
 * exit, and the computer's sprite sets are swapped for the screen's own in between, so the steps
 * at both ends must stay paired.
 */
#include "orv/play/storage.h"

#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"

#include <cstring>

// Top left corners of 16 by 16 pictures, indexed like hold_items.
const StoragePlace hold_places[8] = {{34, 80}, {34, 97}, {34, 114}, {34, 131},
                                     {54, 80}, {54, 97}, {54, 114}, {54, 131}};
// Indexed like cargo. The places lie within x 179 to 287 and y 67 to 116, the area copied to
// cargo_background; one outside it would get a wrong background when it blinks.
const StoragePlace cargo_places[16] = {{179, 76},  {179, 93},  {199, 67},  {199, 84}, {199, 101}, {217, 67},
                                       {217, 84},  {217, 101}, {235, 67},  {235, 84}, {235, 101}, {253, 67},
                                       {253, 84},  {253, 101}, {272, 76},  {272, 93}};
// Turns a module item's entry, 0 to 4, into the module type to look for in the station's plan.
const int16_t storage_module_type[5] = {1, 3, 2, 4, 0};

int16_t slot_blink_phase = 0;
GxSurface* cargo_background = nullptr;
GxSurface* slot_scratch = nullptr;

namespace {

PimState& S = pim_state;

// The cargo area's corner on the screen.
constexpr int16_t kCargoX = 179, kCargoY = 67;
// A poll pass of the loop (the keyboard emptied, the mouse read, the
// pointer updated) takes about 3,000 instructions: the blink every 802nd
// pass comes about every 0.4 s on the usual processor.
constexpr uint64_t kPollPassLoops = 1500;

void beep(int16_t f) {
    if (beep_enabled) snd_beep(f);
}

// The count comes from the state, so it is held to 0..16 before it indexes the cargo and place
// tables; hold_used does the same with 8.
int16_t usable_slots() {
    const int16_t n = S.cargo_slots;
    return n < 0 ? 0 : n > 16 ? 16 : n;
}

int16_t hold_used() {
    const int16_t n = S.hold_count;
    return n < 0 ? 0 : n > 8 ? 8 : n;
}

bool in_place(StoragePlace p) { return ui_point_in_rect(mou_x, mou_y, p.x, p.y, int16_t(p.x + 15), int16_t(p.y + 15)); }

void sprite(int16_t n, int16_t x, int16_t y, int16_t mode, GxSurface* dst) {
    ui_draw_sheet_sprite(n, cpt_sheet, cpt_rects, x, y, mode, dst, 0);
}

void redraw() {
    cpt_draw_hold();
    cpt_draw_cargo_slots(1);
}

bool is_experiment(int16_t code) { return item_kind(code) == ITEM_EXPERIMENT; }

// Experiments 2 and 5 go into the cargo only alone, the others never
// beside them.
bool refused(int16_t entry) {
    for (int16_t s = 0; s < usable_slots(); ++s) {
        if (!is_experiment(S.cargo[s])) continue;
        const int16_t e = item_entry(S.cargo[s]);
        if (entry == 2 || entry == 5 || e == 2 || e == 5) return true;
    }
    return false;
}

// Hold place i into the last empty usable slot; true when the computer
// opened.
bool store(int16_t i) {
    // The clicked item only decides which kind the computer opens with; what is stored is the item
    // chosen there.
    const int16_t k = item_kind(S.hold_items[i]);
    int16_t slot = -1;
    // There is no break, so a later empty slot replaces an earlier one. With none empty, the
    // function returns before the computer opens.
    for (int16_t s = 0; s < usable_slots(); ++s)
        if (S.cargo[s] == 0) slot = s;
    if (slot < 0) return false;
    S.cargo_months[slot] = -1;
    beep(2000);
    mou_wait_release();
    beep(4000);
    int16_t m = cpt_computer_screen(int16_t(-k), 0, 1, 1, 1, 1);
    if (m >= hold_used()) m = -1;
    if (m >= 0 && is_experiment(S.hold_items[m]) && refused(item_entry(S.hold_items[m]))) {
        m = -1;
        beep(4000);
    }
    // Giving up in the computer still counts as opened, so the caller tests no further places for
    // this click.
    if (m < 0) return true;
    // Time passes only for an item that is really stored, and before the stamp below is read from
    // the clock.
    orb_advance_calendar(0, 30, 0, 0, 0, 0, 6);
    beep(7000);
    const int16_t code = S.hold_items[m];
    // The last item fills the gap, so the order changes: taking place 1 of five moves item 4 there
    // and leaves four.
    S.hold_items[m] = S.hold_items[hold_used() - 1];
    S.hold_count = int16_t(hold_used() - 1);
    S.cargo[slot] = code;
    const int16_t kind = item_kind(code);
    if (kind == ITEM_SPARE_PART || kind == ITEM_EXPERIMENT) {
        S.cargo_stamp[slot] = orb_elapsed_seconds();
        S.cargo_months[slot] = int16_t(6 + sys_random(6));
        // A crew place the state does not hold is not given back.
        if (S.crew_count > 0) {
            // Places are freed from the end: a count of 2 becomes 1 and place 1 is marked empty
            // with -1.
            if (S.crew_count > 2) S.crew_count = 2;
            S.crew_count = int16_t(S.crew_count - 1);
            S.crew_items[S.crew_count] = -1;
        }
    } else {
        S.cargo_months[slot] = -1;
    }
    redraw();
    return true;
}

// Cargo slot s into the hold; true when the computer opened.
bool take(int16_t s) {
    if (S.hold_count >= 8) return false;
    const int16_t k = item_kind(S.cargo[s]);
    beep(2000);
    mou_wait_release();
    beep(4000);
    // Adding CPT_CARGO asks for the cargo side, where store passes a negative kind for the hold.
    // The answer is a slot number and may differ from s.
    int16_t m = cpt_computer_screen(int16_t(k + CPT_CARGO), 0, 1, 0, 1, 1);
    if (m >= usable_slots()) m = -1;
    if (m >= 0) {
        const int16_t kind = item_kind(S.cargo[m]);
        // Spare parts and experiments also take one of the two crew places, so they stay in the
        // cargo when both are in use.
        if ((kind == ITEM_SPARE_PART || kind == ITEM_EXPERIMENT) && S.crew_count >= 2) m = -1;
    }
    if (m < 0) return true;
    beep(7000);
    const int16_t code = S.cargo[m];
    S.cargo[m] = 0;
    const int16_t kind = item_kind(code), n = item_entry(code);
    if (kind == ITEM_SATELLITE && n < PIM_ORBIT_USED) {
        S.orbit_objects[n].state = 3;
        S.orbit_objects[n].launch_time = orb_elapsed_seconds();
    }
    const int16_t h = S.hold_count < 0 ? 0 : S.hold_count;
    S.hold_items[h] = code;
    S.hold_count = int16_t(h + 1);
    if (kind == ITEM_SPARE_PART || kind == ITEM_EXPERIMENT) {
        const int16_t c = S.crew_count < 0 ? 0 : S.crew_count;
        S.crew_items[c] = code;
        S.crew_count = int16_t(c + 1);
    }
    // An experiment pays only when its months stand at 0. Clearing the reward makes it pay once: a
    // reward of 250 adds 2500 to the capital, and a second removal adds nothing.
    if (kind == ITEM_EXPERIMENT && n <= 5 && S.cargo_months[m] == 0 && S.exp_reward[n] != 0) {
        S.capital = int32_t(uint32_t(S.capital) + 10u * uint16_t(S.exp_reward[n]));
        S.exp_reward[n] = 0;
    }
    // Must follow the reward test, which still needs the slot's old month count.
    S.cargo_months[m] = -1;
    redraw();
    return true;
}

// Each module item of the cargo becomes the first unbuilt module of its
// type; 1 when one was built.
uint8_t build_modules() {
    // Runs when the screen is left, not when a module is stored, so until then the module can be
    // taken back into the hold. One with no unbuilt match stays in the cargo.
    uint8_t built = 0;
    for (int16_t s = 0; s < usable_slots(); ++s) {
        if (item_kind(S.cargo[s]) != ITEM_MODULE) continue;
        const int16_t e = item_entry(S.cargo[s]);
        // The type table has five entries, so a higher one cannot be looked up.
        if (e > 4) continue;
        // The list ends at -1 or after 32 modules. A module just built is no longer 0, so a second
        // item of the same type goes on to the next one.
        for (int j = 0; j < 32 && S.modules[j] != -1; ++j) {
            if (S.modules[j] != 0 || S.module_type[j] != storage_module_type[e]) continue;
            S.modules[j] = 1;
            beep(7000);
            S.cargo[s] = 0;
            S.cargo_months[s] = -1;
            built = 1;
            break;
        }
    }
    return built;
}

// The view's cockpit panel as its set-up makes it.
void panel_up() {
    const int16_t type = lib_config.display_type;
    view_surface = gx_create_surface(type, 320, 92, 0);
    radar_background = gx_create_surface(type, 58, 44, GX_WITH_MASK);
    gx_clear(radar_background);
    radar_work = gx_create_surface(type, 58, 44, 0);
    panel_scene = dec_load("TAB2.DEC");
    spr_load_set("TAB2", &panel_rects, &panel_sheet);
    gx_clear(gx_screen);
    dec_draw(0, panel_scene, gx_screen);
    // The panel's picture lies at row 145 of the screen.
    gx_blit(gx_screen, radar_background, 225, 154, 278, 197, 0, 0, 0);
    // The radar and slider backgrounds are copied before the zoom mark and instruments are drawn,
    // or those would become part of them.
    gx_blit(gx_screen, zoom_slider, 281, 165, 288, 187, 0, 0, 0);
    sta_draw_zoom_mark();
    sta_draw_instruments(1);
}

// The pointers are set to null so that none is left to freed memory before panel_up makes new
// ones.
void panel_down() {
    dec_free(panel_scene);
    panel_scene = nullptr;
    spr_release_set(panel_rects, panel_sheet);
    panel_rects = nullptr;
    panel_sheet = nullptr;
    for (GxSurface** s : {&view_surface, &radar_background, &radar_work}) {
        gx_free_surface(*s);
        *s = nullptr;
    }
}

}  // namespace

// Leaves the pointer hidden; the screen's loop shows it again. Save slot 16 must already hold the
// bare hold area, and it is used again at each redraw.
void cpt_draw_hold() {
    mou_hide_cursor();
    ui_restore_under(-16);
    for (int16_t i = 0; i < hold_used(); ++i)
        sprite(int16_t(10 + item_kind(S.hold_items[i])), hold_places[i].x, hold_places[i].y, 0, gx_screen);
    if (S.crew_items[0] != -1) sprite(16, 32, 56, 0, gx_screen);
    if (S.crew_items[1] != -1) sprite(17, 56, 56, 0, gx_screen);
}

// With full at 0 only the empty slots are redrawn, for the blink. Otherwise the filled and
// unusable slots are drawn too, and the pointer is left hidden.
void cpt_draw_cargo_slots(uint8_t full) {
    slot_blink_phase = int16_t(slot_blink_phase + 1 > 3 ? 0 : slot_blink_phase + 1);
    if (full) mou_hide_cursor();
    for (int16_t s = 0; s < usable_slots(); ++s) {
        const StoragePlace p = cargo_places[s];
        if (S.cargo[s] == 0) {
            // The background copy starts at the cargo area's corner: the slot at 217, 101 is read
            // from 38, 34. The picture is put together in slot_scratch and reaches the screen in
            // one copy, without flicker.
            const int16_t bx = int16_t(p.x - kCargoX), by = int16_t(p.y - kCargoY);
            gx_blit(cargo_background, slot_scratch, bx, by, int16_t(bx + 15), int16_t(by + 15), 0, 0, 0);
            sprite(int16_t(18 + slot_blink_phase), 0, 0, 1, slot_scratch);
            if (!full) mou_hide_in_rect(p.x, p.y, int16_t(p.x + 15), int16_t(p.y + 15));
            gx_blit(slot_scratch, gx_screen, 0, 0, 15, 15, p.x, p.y, 0);
        } else if (full) {
            const int16_t kind = item_kind(S.cargo[s]);
            // A month count of 0 picks the second set of pictures, ten further on in the sheet.
            sprite(int16_t((S.cargo_months[s] == 0 ? 20 : 10) + kind), p.x, p.y, 0, gx_screen);
        }
    }
    if (full)
        for (int16_t s = usable_slots(); s < 16; ++s) sprite(22, cargo_places[s].x, cargo_places[s].y, 1, gx_screen);
}

uint8_t cpt_storage_screen() {
    orb_message_box(-1, 4);
    panel_down();
    mou_set_window(0, 0, 319, 199);
    mou_set_pos(160, 100);
    mou_hide_cursor();
    gx_fade_to(nullptr, 0, 0);
    gx_clear(gx_screen);
    memcpy(play_palette->rgb, pack_load_palette("NAVMOD.PAL"), 768);
    {
        DecScene* scene = dec_load("STOCMOD.DEC");
        dec_draw(0, scene, gx_screen);
        dec_free(scene);
    }
    // The computer draws through these globals, so the caller's sets are put aside here and given
    // back at the end.
    RxyRect* saved_station_rects = cpt_station_rects;
    GxSurface* saved_station_sheet = cpt_station_sheet;
    RxyRect* saved_rects = cpt_rects;
    GxSurface* saved_sheet = cpt_sheet;
    spr_load_set("STAT1", &cpt_station_rects, &cpt_station_sheet);
    spr_load_set("CPTCHX", &cpt_rects, &cpt_sheet);
    const int16_t type = lib_config.display_type;
    cargo_background = gx_create_surface(type, 109, 50, 0);
    slot_scratch = gx_create_surface(type, 16, 16, 0);
    // Both this copy and save slot 16 must be taken before redraw puts items on the picture.
    gx_blit(gx_screen, cargo_background, kCargoX, kCargoY, 287, 116, 0, 0, 0);
    ui_save_under(16, 31, 53, 74, 148);
    redraw();
    gx_fade_to(play_palette, 0, 0);
    mus_play("REMPLI");
    int32_t t0 = tmr_now_ms();
    int16_t passes = 0;
    for (;;) {
        mou_show_cursor();
        for (;;) {
            if (passes > 800) {
                passes = 0;
                cpt_draw_cargo_slots(0);
            } else {
                ++passes;
            }
            kbd_flush();
            mou_update_cursor();
            // The 3000 ms run from the last start of the music or the last click, not from the
            // moment it ended.
            if (!mus_is_playing() && tmr_now_ms() - t0 >= 3000) {
                mus_play("REMPLI");
                t0 = tmr_now_ms();
            }
            if (mou_buttons) break;
            pc::spend(kPollPassLoops);
        }
        if (ui_point_in_rect(mou_x, mou_y, 282, 187, 319, 199)) {
            beep(2000);
            mou_wait_release();
            beep(4000);
            break;
        }
        bool opened = false;
        // Once a computer screen has opened, neither loop goes on, so one click moves at most one
        // item.
        for (int16_t i = 0; i < hold_used() && !opened; ++i)
            if (in_place(hold_places[i])) opened = store(i);
        for (int16_t s = 0; s < usable_slots() && !opened; ++s)
            if (S.cargo[s] != 0 && in_place(cargo_places[s])) opened = take(s);
        t0 = tmr_now_ms();
    }
    mou_hide_cursor();
    const uint8_t built = build_modules();
    mus_stop();
    gx_free_surface(slot_scratch);
    gx_free_surface(cargo_background);
    slot_scratch = cargo_background = nullptr;
    ui_drop_save_slot(16);
    // The screen's own sets are released while the globals still point to them; restoring first
    // would free the caller's.
    spr_release_set(cpt_station_rects, cpt_station_sheet);
    spr_release_set(cpt_rects, cpt_sheet);
    cpt_station_rects = saved_station_rects;
    cpt_station_sheet = saved_station_sheet;
    cpt_rects = saved_rects;
    cpt_sheet = saved_sheet;
    gx_fade_to(nullptr, 0, 0);
    panel_up();
    // The pointer is confined to the panel again, which begins at row 145.
    mou_set_window(0, 145, 319, 199);
    mou_set_pos(160, 150);
    mou_show_cursor();
    memcpy(play_palette->rgb, pack_load_palette("TAB2.PAL"), 768);
    gx_fade_to(play_palette, 0, 0);
    return built;
}
