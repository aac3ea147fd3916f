/*
 * Runs the weapon loading screen and keeps the aircraft's stores. Each of nine stations holds a
 * code, an index into wload_codes, or a negative number when empty; wload_total turns the codes
 * into counts by kind and a weight. On the screen, wload_open loads the pictures, wload_frame runs
 * once a BIOS tick until it answers 0, and wload_close frees them. The region handlers change the
 * codes and set wload_redraw, which makes wload_frame draw the stores again. In flight the counts
 * are drawn down on their own, so from then on they may differ from what the codes say.
 */
#include "v32sim/game/wloade.h"

#include "chunk/farmem.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/util.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/time.h"

#include "pc/core/clock.h"
#include "pc/core/memory.h"

#include <cstring>

// The position of an entry is its code, used by the presets, by the bits of wload_class_accepts
// and as the picture number, so reordering the table breaks all three. Codes 3 and 8 share the
// name ROCKEYES but carry three and two. CLEAR must stay last, since codes from it up are treated
// as no store.
const WloadCode wload_codes[WLOAD_CODES] = {
    {"MAVERICKS", 3, WLOAD_MAVERICK, 3, 1},  {"MAVERICK", 1, WLOAD_MAVERICK, 1, 0},
    {"LGB", 1, WLOAD_LGB, 1, 1},             {"ROCKEYES", 3, WLOAD_ROCKEYE, 3, 1},
    {"DURANDAL", 1, WLOAD_DURANDAL, 1, 0},   {"ECM POD", 1, WLOAD_ECM_POD, 1, 0},
    {"SIDEWINDER", 2, WLOAD_SIDEWINDER, 2, 0}, {"ROCKEYE", -1, WLOAD_ROCKEYE, 1, 0},
    {"ROCKEYES", 2, WLOAD_ROCKEYE, 2, 1},    {"CLEAR", 0, -1, 0, 0},
};
// Pounds for one item of each kind, indexed by kind and not by code. The last two kinds weigh
// nothing.
const int16_t wload_unit_weight[WLOAD_KINDS] = {464, 1970, 476, 595, 650, 580, 2, 0, 0};
// Reads the same from both ends, so a mirrored store that fits station n also fits its partner, 8
// - n.
const uint8_t wload_station_class[WLOAD_STATIONS] = {0, 1, 2, 3, 4, 3, 2, 1, 0};
// Bit n set means the class takes code n. Class 0 has bits 5 and 6, so stations 0 and 8 take the
// ECM pod or the Sidewinders. No class has bit 9, CLEAR, which wload_place therefore handles
// separately.
const uint16_t wload_class_accepts[5] = {
    1u << 5 | 1u << 6,
    1u << 4 | 1u << 7,
    1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 7 | 1u << 8,
    1u << 1 | 1u << 2 | 1u << 4 | 1u << 7 | 1u << 8,
    1u << 2 | 1u << 3 | 1u << 4 | 1u << 7,
};
// The first x beyond each station: x 30 is still station 0, and x 31 is station 1. The values must
// rise, as wload_station_at takes the first one greater than x.
const int16_t wload_station_bounds[WLOAD_STATIONS] = {31, 61, 108, 142, 193, 238, 268, 298, 320};
// One code for each station. The first row puts Sidewinders at station 0, a Durandal at 1 and 7,
// three Mavericks at 2 and 6, an LGB at 3 and 5, three Rockeyes at 4 and the ECM pod at 8.
const int16_t wload_presets[WLOAD_PRESETS][WLOAD_STATIONS] = {
    {6, 4, 0, 2, 3, 2, 0, 4, 5},
    {6, 7, 0, 2, 3, 2, 0, 7, 5},
    {6, 7, 0, 8, 3, 8, 0, 7, 5},
    {6, 4, 0, 2, 2, 2, 0, 4, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
};

int16_t wload_station_code[WLOAD_STATIONS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
int16_t wload_station_stores[WLOAD_STATIONS];
// Indexed by kind. The loading screen rebuilds these from the station codes, while
// wload_take_store and wload_drop_unfit lower them directly.
int16_t wload_counts[WLOAD_KINDS];
uint16_t wload_total_weight = 0;
int16_t wload_choice = 0;
int16_t wload_mission_preset = 0;
uint8_t wload_leave = 0, wload_first_frame = 0;

namespace {

// The range test lets callers pass an empty station's negative code.
bool mirrored(int16_t code) { return code >= 0 && code < WLOAD_CODES && wload_codes[code].mirrored; }

void recount() { wload_total_weight = wload_total(wload_counts); }

void drop_hook() { wload_drop_unfit(); }

// The mission's loop hands over the poll's stick values and flag byte;
// the screen works with the panel pointer and its two buttons. One frame
// a BIOS tick.
int16_t frame_hook(int16_t, int16_t, int16_t, int16_t key) {
    // The BIOS tick count changes about 18.2 times a second. Waiting for it to change holds the
    // screen to that rate however fast the machine runs.
    const uint32_t tick = pc::peekd(pc::bda(0x6C));
    while (pc::peekd(pc::bda(0x6C)) == tick) pc::idle();
    // The two buttons become bits 0 and 1, so both down gives 3.
    return wload_frame(inp_pointer_x, inp_pointer_y, int16_t((inp_pointer_b1 ? 1 : 0) | (inp_pointer_b2 ? 2 : 0)), key);
}

}  // namespace

// An x left of the screen gives station 0, and one at 320 or beyond gives the last station.
int16_t wload_station_at(int16_t x) {
    for (int16_t n = 0; n < WLOAD_STATIONS; ++n)
        if (wload_station_bounds[n] > x) return n;
    return WLOAD_STATIONS - 1;
}

int16_t wload_accepts(int16_t station, int16_t code) {
    if (station < 0 || station >= WLOAD_STATIONS || code < 0 || code >= WLOAD_CODES) return 0;
    return (wload_class_accepts[wload_station_class[station]] >> code) & 1 ? 1 : 0;
}

int16_t wload_ecm_elsewhere(int16_t station) {
    // The station itself is skipped, so putting the pod where it already hangs is allowed.
    for (int16_t n = 0; n < WLOAD_STATIONS; ++n)
        if (n != station && wload_station_code[n] == WLOAD_ECM_CODE) return 1;
    return 0;
}

// Answers 1 when the station was set or cleared and 0 when the choice was refused, in which case
// nothing has changed.
int16_t wload_place(int16_t n) {
    if (n < 0 || n >= WLOAD_STATIONS) return 0;
    const int16_t c = wload_choice;
    if (c == WLOAD_CLEAR) {
        wload_clear_station(n);
        return 1;
    }
    if (!wload_accepts(n, c) || (c == WLOAD_ECM_CODE && wload_ecm_elsewhere(n))) return 0;
    // The old code must be looked at before it is overwritten. If either the old or the new store
    // is mirrored, both sides get the new one: a single MAVERICK put over an LGB at station 3 also
    // replaces the LGB at 5. Station 4 is its own partner.
    if (mirrored(c) || mirrored(wload_station_code[n])) wload_station_code[8 - n] = c;
    wload_station_code[n] = c;
    recount();
    return 1;
}

void wload_clear_station(int16_t n) {
    if (n < 0 || n >= WLOAD_STATIONS) return;
    // Tested before this station is emptied, since its code tells whether the partner has to go
    // too.
    if (mirrored(wload_station_code[n])) wload_station_code[8 - n] = WLOAD_EMPTY;
    wload_station_code[n] = WLOAD_EMPTY;
    recount();
}

void wload_preset(int16_t n) {
    // Any number outside the table selects the last row.
    if (n < 0 || n >= WLOAD_PRESETS) n = WLOAD_PRESETS - 1;
    for (int16_t s = 0; s < WLOAD_STATIONS; ++s) wload_station_code[s] = wload_presets[n][s];
    recount();
}

// Rebuilds the caller's counts from nothing and refreshes wload_station_stores on the way. Passing
// wload_counts in flight would bring back stores already used.
uint16_t wload_total(int16_t* counts) {
    for (int16_t k = 0; k < WLOAD_KINDS; ++k) counts[k] = 0;
    for (int16_t s = 0; s < WLOAD_STATIONS; ++s) {
        const int16_t code = wload_station_code[s];
        if (code < 0 || code >= WLOAD_CLEAR) {
            wload_station_stores[s] = 0;
            continue;
        }
        const WloadCode& w = wload_codes[code];
        if (w.stores >= 0) wload_station_stores[s] = w.stores;
        // Several stations may add to one kind. The first preset comes to six Mavericks, two LGBs,
        // three Rockeyes, two Durandals, two Sidewinders and one ECM pod.
        counts[w.kind] = int16_t(counts[w.kind] + w.added);
    }
    // One ECM pod for the aircraft.
    if (counts[WLOAD_ECM_POD] > 1) counts[WLOAD_ECM_POD] = 1;
    // Gun rounds, chaff and flares hang on no station, so they are filled in after the loop and
    // before the weighing.
    counts[WLOAD_GUN] = WLOAD_FIXED_ROUNDS;
    counts[WLOAD_CHAFF] = WLOAD_FIXED_CHAFF;
    counts[WLOAD_FLARE] = WLOAD_FIXED_FLARES;
    return wload_weight(counts);
}

// Weighs the counts as given without looking at the stations. The sum is kept in 16 bits and wraps
// at 65,536.
uint16_t wload_weight(const int16_t* counts) {
    uint16_t w = 0;
    for (int16_t k = 0; k < WLOAD_KINDS; ++k) w = uint16_t(w + counts[k] * wload_unit_weight[k]);
    return w;
}

// Answers the count before the taking, so 0 means there was nothing left. With unlimited stores it
// answers 1 and leaves the counts alone.
int16_t wload_take_store(int16_t kind) {
    if (sim_in.unlimited_stores) return 1;
    if (kind < 0 || kind >= WLOAD_KINDS) return 0;
    const int16_t before = wload_counts[kind];
    const int16_t take = kind == WLOAD_GUN ? time_scale_dither(WLOAD_GUN_BURST) : 1;
    // The last burst may be short: with 3 rounds left and 5 to take, the answer is 3 and the count
    // stops at 0.
    wload_counts[kind] = int16_t(before > take ? before - take : 0);
    return before;
}

void wload_drop_unfit() {
    int16_t station = -1;
    // From 33 to 65 the outer station goes, below 33 the inner one: dmg_percent[1] at 50 picks
    // station 0, at 20 station 1. One call empties one station, and the test of dmg_percent[0]
    // below overrides this one.
    if (dmg_percent[1] < 66) station = dmg_percent[1] < 33 ? 1 : 0;
    if (dmg_percent[0] < 66) station = dmg_percent[0] < 33 ? 7 : 8;
    if (station < 0) return;
    const int16_t code = wload_station_code[station];
    if (code >= 0 && code < WLOAD_CLEAR) {
        const WloadCode& w = wload_codes[code];
        int16_t& c = wload_counts[w.kind];
        // Some of the station's stores may already have been used, so the count stops at 0 instead
        // of going negative.
        c = int16_t(c > w.added ? c - w.added : 0);
    }
    wload_station_code[station] = WLOAD_EMPTY;
    wload_station_stores[station] = 0;
    // Weighed from the counts because wload_total would count the stations afresh and undo what
    // was used in flight.
    wload_total_weight = wload_weight(wload_counts);
}

void wload_fill_stocks() {
    for (int16_t& c : wload_counts) c = WLOAD_UNLIMITED_STOCK;
}

void wload_bind_hooks() {
    wload_fill_stocks_hook = wload_fill_stocks;
    wload_preset_hook = wload_preset;
    wload_drop_unfit_hook = drop_hook;
    wload_open_hook = wload_open;
    wload_frame_hook = frame_hook;
    wload_close_hook = wload_close;
}

// ---- The screen ----

BitmapSet wload_stores_set = nullptr, wload_pointer_set = nullptr;
// The code whose picture the pointer shows, -1 for the normal one. wload_frame compares against it
// so that the cursor is set only on a change.
int16_t wload_pointer = -1;
uint8_t wload_redraw = 0;

namespace {

constexpr const char* kModule = "wloade.c";
constexpr int16_t kKeyBackspace = 0x0E;
// These are positions in wload_regions and must follow its order. Entry 8 is the box behind the
// counts, and entries 9 to 16 are the counts themselves.
constexpr int16_t kPrevious = 1, kNext = 2, kChoice = 3, kPreset = 4, kClearAll = 5, kDone = 6, kWeight = 7,
                  kFirstCount = 9;
constexpr int16_t kResultDone = 4;
// Runs in step with kCountNames and the eight count regions: the first four fill the left column,
// the others the right.
constexpr int16_t kCountKinds[8] = {WLOAD_MAVERICK,   WLOAD_LGB,     WLOAD_ROCKEYE, WLOAD_DURANDAL,
                                    WLOAD_SIDEWINDER, WLOAD_ECM_POD, WLOAD_CHAFF,   WLOAD_FLARE};
constexpr const char* kCountNames[8] = {"MAVERICK", "LGB", "ROCKEYE", "DURANDAL", "SIDEWINDER", "ECM POD", "CHAFF",
                                        "FLARE"};
char pointer_name[16], stores_name[16];
// Far memory taken by wload_open and given back by wload_close. While it is null the band is
// neither saved nor restored.
void* band_save = nullptr;

uint8_t colour(int16_t n) { return panel_colour(n); }

// Null for a missing set or a number outside it, which centred takes as nothing to draw.
const BitmapRecord* picture(BitmapSet set, int16_t n) {
    if (!set || n < 0 || n >= int16_t(bm_set_count(set))) return nullptr;
    return set[n];
}

void centred(const BitmapRecord* b, int16_t x, int16_t y, int16_t flags) {
    if (b) gr_draw_bitmap(b, int16_t(x - b->width / 2), int16_t(y - b->height / 2), flags);
}

// The middle between the station's two bounds: station 1 gives (31 + 61) / 2 = 46.
int16_t station_centre(int16_t n) {
    const int16_t left = n == 0 ? 0 : wload_station_bounds[n - 1];
    return int16_t((left + wload_station_bounds[n]) / 2);
}

void text(const char* t, int16_t x, int16_t y, uint8_t c) {
    draw_state.text_colour = c;
    draw_state.text_style = uint8_t(draw_state.text_style | GR_TEXT_TRANSPARENT);
    gr_draw_text(t, x, y);
}

void fill(const Rect& r, uint8_t c) {
    draw_state.fill_enable = 1;
    draw_state.fill_colour = draw_state.fill_colour2 = draw_state.line_colour = c;
    gr_fill_rect(r.x, r.y, r.width, r.height);
}

// The region's absolute rectangle (its origin is the screen's).
Rect region(int16_t n) {
    const PanelRegion& r = wload_regions[n];
    return Rect{r.x, r.y, r.width, r.height};
}

void draw_choice() {
    const Rect r = region(kChoice);
    fill(r, colour(22));
    gr_select_font(font_6x6);
    const char* name = wload_codes[wload_choice].name;
    text(name, int16_t(r.x + (r.width - gr_text_width(name)) / 2), int16_t(r.y + 2), colour(17));
    // CLEAR has no store to show, so its name stands alone. Otherwise the picture is centred at
    // (160, 36).
    if (wload_choice != WLOAD_CLEAR)
        centred(picture(wload_stores_set, wload_choice), int16_t(r.x + r.width / 2), int16_t(r.y + 22), 0);
}

void draw_count(int16_t k) {
    const Rect r = region(int16_t(kFirstCount + k));
    fill(r, colour(22));
    gr_select_font(font_4x6);
    const int16_t kind = kCountKinds[k];
    const int16_t n = wload_counts[kind];
    char line[32];
    int p = 0;
    // Stopping at 8 characters bounds the line: with a space, the ten letters of SIDEWINDER, an S
    // and the end mark it needs at most 21 of the 32 bytes.
    for (const char* d = util_itoa_pad(n, -1, ' '); *d && p < 8; ++d) line[p++] = *d;
    line[p++] = ' ';
    for (const char* c = kCountNames[k]; *c; ++c) line[p++] = *c;
    // Gives "0 LGBS", "1 LGB" and "2 LGBS". CHAFF takes no plural.
    if (n != 1 && kind != WLOAD_CHAFF) line[p++] = 'S';
    line[p] = 0;
    text(line, r.x, r.y, colour(17));
}

void draw_weight() {
    const Rect r = region(kWeight);
    // The bevel takes no arguments, so its rectangle is handed over in panel_rect first.
    panel_rect = r;
    panel_draw_bevel();
    fill(r, colour(22));
    gr_select_font(font_6x6);
    const char* w = util_ltoa_pad(int32_t(wload_total_weight), -1, ' ');
    // Starting 11 pixels further left makes room for " LBS", so that number and unit together sit
    // near the middle.
    const int16_t x = int16_t(r.x + r.width / 2 - gr_text_width(w) / 2 - 11);
    text(w, x, int16_t(r.y + 1), colour(17));
    text(" LBS", int16_t(x + gr_text_width(w)), int16_t(r.y + 1), colour(17));
}

// The line argument goes into the system error when the cursor cannot be set, telling the opening
// of the screen apart from a later frame.
void set_pointer(int16_t code, uint16_t line) {
    const BitmapRecord* b =
        picture(wload_pointer_set, code < 0 ? WLOAD_POINTER_NORMAL : int16_t(WLOAD_POINTER_FIRST + code));
    if (!panel_set_cursor(b, 0)) system_error_exit(kModule, line, nullptr);
    wload_pointer = code;
}

void aircraft_region() {
    const int16_t n = wload_station_at(panel_pointer_x);
    if (!(panel_events & PANEL_PRESS) || panel_pointer_y < WLOAD_PLACE_Y0 || panel_pointer_y > WLOAD_PLACE_Y1) return;
    // The second button picks up what hangs at the station as the current choice, CLEAR if it is
    // empty. Any other press tries to place the choice.
    if (panel_button & 2) {
        const int16_t code = wload_station_code[n];
        wload_choice = code < 0 ? WLOAD_CLEAR : code;
        wload_redraw = 1;
    } else if (wload_place(n)) {
        if (wload_choice != WLOAD_CLEAR) sfx_play(WLOAD_PLACE_EFFECT, nullptr);
        wload_redraw = 1;
    }
}

void button() {
    panel_draw_toggle();
    panel_draw_label(panel_region->text);
    if (!(panel_events & PANEL_CLICK)) return;
    switch (panel_current) {
    case kPrevious: wload_next_choice(-1); break;
    case kNext: wload_next_choice(1); break;
    case kPreset: wload_preset(wload_mission_preset); wload_redraw = 1; break;
    case kClearAll:
        // Emptied directly, then counted once, where wload_clear_station would recount for each
        // station.
        for (int16_t& c : wload_station_code) c = WLOAD_EMPTY;
        wload_total_weight = wload_total(wload_counts);
        wload_redraw = 1;
        break;
    // wload_frame leaves when panel_update answers this value.
    case kDone: panel_result = kResultDone; break;
    default: break;
    }
}

void label() { panel_draw_label(panel_region->text); }
void choice_region() { draw_choice(); }
void weight_region() { draw_weight(); }
void counts_region() { panel_draw_value_box(); }
void count_region() { draw_count(int16_t(panel_current - kFirstCount)); }

}  // namespace

// Every region is placed on the screen itself.
PanelRegion wload_regions[WLOAD_REGIONS] = {
    {0, WLOAD_PLACE_Y0, 320, WLOAD_PLACE_Y1 - WLOAD_PLACE_Y0 + 1, aircraft_region, 0x04, PANEL_ABSOLUTE, nullptr, 0, 0},
    {86, 22, 20, 13, button, 0x74, PANEL_ABSOLUTE | PANEL_SELECTABLE, "<", 0, 4},
    {214, 22, 20, 13, button, 0x74, PANEL_ABSOLUTE | PANEL_SELECTABLE, ">", 0, 4},
    {112, 14, 96, 38, choice_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {222, 146, 90, 13, button, 0x74, PANEL_ABSOLUTE | PANEL_SELECTABLE, "PRESET", 0, 4},
    {222, 163, 90, 13, button, 0x74, PANEL_ABSOLUTE | PANEL_SELECTABLE, "CLEAR ALL", 0, 4},
    {222, 180, 90, 13, button, 0x74, PANEL_ABSOLUTE | PANEL_SELECTABLE, "DONE", 0, 4},
    {222, 129, 90, 10, weight_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {10, 129, 196, 48, counts_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {14, 134, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {14, 144, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {14, 154, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {14, 164, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {110, 134, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {110, 144, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {110, 154, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {110, 164, 90, 6, count_region, 0x40, PANEL_ABSOLUTE, nullptr, 0, 0},
    {100, 3, 120, 8, label, 0x40, PANEL_ABSOLUTE, "WEAPON LOADING", 0, 0},
    {10, 184, 196, 8, label, 0x40, PANEL_ABSOLUTE, "ENTER PICKS, BACKSPACE CLEARS", 0, 0},
};

void wload_open(int16_t preset) {
    // Just remembered for the PRESET button. The stations keep the load they had.
    wload_mission_preset = preset;
    util_show_picture(util_picture_ewld, 4);
    // Copying one byte less than the array leaves its last byte 0, so the name always ends.
    std::strncpy(stores_name, main_mode_file_name("wload", "BMP"), sizeof stores_name - 1);
    wload_stores_set = bm_load_set(stores_name);
    if (!wload_stores_set) system_error_exit(kModule, WLOAD_NO_STORES, stores_name);
    std::strncpy(pointer_name, main_mode_file_name(panel_is_enhanced() ? "dwld" : "ewld", "BMP"),
                 sizeof pointer_name - 1);
    wload_pointer_set = bm_load_set(pointer_name);
    if (!wload_pointer_set) system_error_exit(kModule, WLOAD_NO_POINTERS, pointer_name);
    panel_set_regions(wload_regions, WLOAD_REGIONS);
    set_pointer(-1, WLOAD_NO_POINTER);
    wload_choice = 0;
    // A step of 0 keeps the choice but recounts the stores and weight for the first drawing.
    wload_next_choice(0);
    if (inp_panel_mode_hook) inp_panel_mode_hook();
    // The band under the stations, as the picture has it, to wipe them with.
    page_src_front();
    if (!band_save) {
        // Must come after the picture is shown and before any store is drawn, or the saved band
        // would contain stores and could not wipe them.
        const uint32_t bytes = gr_rect_size(320, WLOAD_BAND_ROWS);
        band_save = bytes ? fm_alloc(bytes, 0, 0) : nullptr;
    }
    if (band_save) gr_save_rect(band_save, 0, WLOAD_BAND_Y, 320, WLOAD_BAND_ROWS);
    wload_leave = 0;
    wload_first_frame = 1;
    wload_redraw = 0;
}

void wload_next_choice(int16_t step) {
    // Adding twice the number of codes keeps the sum positive before the remainder: stepping back
    // from 0 gives 19 % 10 = 9, CLEAR, and stepping on from 9 gives 0.
    wload_choice = int16_t((wload_choice + step + 2 * WLOAD_CODES) % WLOAD_CODES);
    wload_total_weight = wload_total(wload_counts);
    wload_redraw = 1;
}

void wload_draw() {
    page_src_front();
    page_dst_front();
    // Putting back the clean band wipes the old stores, so emptied stations need no drawing of
    // their own.
    if (band_save) gr_restore_rect(band_save, 0, WLOAD_BAND_Y, 320, WLOAD_BAND_ROWS);
    // Each side is drawn from the outside in, with the centre station after the left side.
    static constexpr int16_t order[WLOAD_STATIONS] = {0, 1, 2, 3, 4, 8, 7, 6, 5};
    for (int16_t n : order) {
        const int16_t code = wload_station_code[n];
        if (code < 0 || code >= WLOAD_CLEAR) continue;
        // Stations 3 to 5 use a second run of pictures, offset by a fixed number from the code.
        const int16_t index = int16_t(code + (n >= 3 && n <= 5 ? WLOAD_CENTRE_PICTURES : 0));
        centred(picture(wload_stores_set, index), station_centre(n), WLOAD_STATION_Y, n >= 5 ? 2 : 0);
    }
    // Drawn after the stores so that the aircraft covers them where they overlap.
    if (const BitmapRecord* a = picture(wload_stores_set, WLOAD_AIRCRAFT_PICTURE))
        gr_draw_bitmap(a, WLOAD_AIRCRAFT_X, WLOAD_AIRCRAFT_Y, 0);
    draw_choice();
    for (int16_t k = 0; k < 8; ++k) draw_count(k);
    draw_weight();
    wload_redraw = 0;
}

// Answers 1 to go on and 0 to leave. The first call draws the whole screen and ignores its key.
int16_t wload_frame(int16_t x, int16_t y, int16_t buttons, int16_t key) {
    if (wload_first_frame) {
        panel_update(x, y, buttons, 1);
        panel_draw(0);
        wload_draw();
        wload_first_frame = 0;
        return 1;
    }
    const int16_t n = wload_station_at(x);
    const int16_t c = wload_choice;
    int16_t shape = -1;
    // The pointer takes the store's shape where wload_place would accept it, using the same two
    // tests, so the player sees a refusal before pressing.
    if (y >= WLOAD_SHAPE_Y0 && y <= WLOAD_SHAPE_Y1 && c != WLOAD_CLEAR && wload_accepts(n, c) &&
        !(c == WLOAD_ECM_CODE && wload_ecm_elsewhere(n)))
        shape = c;
    if (shape != wload_pointer) set_pointer(shape, WLOAD_FRAME_POINTER);
    // Enter picks up a store in the upper part of the screen alone. Backspace goes by x and clears
    // the station at any height.
    if (y <= WLOAD_PICK_Y1 && key == INP_KEY_ENTER) {
        wload_choice = wload_station_code[n] < 0 ? WLOAD_CLEAR : wload_station_code[n];
        wload_redraw = 1;
    } else if (key == kKeyBackspace) {
        wload_clear_station(n);
        wload_redraw = 1;
    }
    if (key == INP_KEY_TAB) panel_select_next();
    if (key == INP_KEY_SHIFT_TAB) panel_select_prev();
    const int16_t result = panel_update(x, y, buttons, 0);
    if (wload_redraw) wload_draw();
    panel_draw(0);
    // Esc leaves just as DONE does and undoes nothing. The flag stays set until wload_open clears
    // it, so later calls keep answering 0.
    if (key == INP_KEY_ESC || result == kResultDone) wload_leave = 1;
    return wload_leave ? 0 : 1;
}

void wload_close() {
    if (wload_stores_set) bm_free_set(wload_stores_set);
    if (wload_pointer_set) bm_free_set(wload_pointer_set);
    // Clearing the pointers, here and for the band below, lets a second call pass without freeing
    // anything twice.
    wload_stores_set = wload_pointer_set = nullptr;
    panel_set_cursor(nullptr, 0);
    wload_pointer = -1;
    if (band_save) fm_free(band_save);
    band_save = nullptr;
}
