/*
 * Runs the control screen between missions: it sets up a new game, works out the figures shown and
 * turns clicks into other screens, saved games or a launch. hub_loop is the centre: it draws,
 * waits for a mouse button while animating, then acts on the button table and repaints what a
 * called screen covered. The game lives in the shared pim_state, which a launch writes out before
 * hub_loop returns 1. The text routines work on one loaded file at a time, so the order of loading
 * and freeing matters.
 */
#include "orv/hub/hub.h"

#include "orv/hub/bay.h"
#include "orv/hub/file_dialog.h"
#include "orv/hub/info.h"
#include "orv/hub/orbit.h"
#include "orv/hub/vfx.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

PimState& S = pim_state;

constexpr int16_t kStationRows = 50;

int16_t words_value(const char* text) { return int16_t(util_atol(text)); }

}  // namespace

// Later words override earlier ones, so HISTO SYNTH ends in mode 2. For N=12 the text after the
// sign is converted, giving hub_synth_kind 12.
void hub_parse_words(int argc, char** argv) {
    hub_start_mode = 0;
    hub_synth_kind = 0;
    hub_synth_item = 0;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (!w) continue;
        if (strcmp(w, "HISTO") == 0) hub_start_mode = 1;
        if (strcmp(w, "SYNTH") == 0) hub_start_mode = 2;
        if (strncmp(w, "N=", 2) == 0) hub_synth_kind = words_value(w + 2);
        if (strncmp(w, "M=", 2) == 0) hub_synth_item = words_value(w + 2);
    }
}

// S.level must be chosen beforehand, since it selects the station's modules. The function loads
// and frees a text file of its own, so a caller that needs its text has to load it again
// afterwards.
void hub_new_game() {
    S.hold_count = S.crew_count = S.frame_countdown = 0;
    S.time_speed = -10;
    S.life_support = S.orbit_energy = S.approach_energy = 50;
    // With 50 in each, load_total is 450 + 750 + 250 = 1450 and launch_cost is -10 * 150 = -1500,
    // a negative number that hub_launch adds to the capital ten times over.
    S.load_total = 9 * S.life_support + 15 * S.orbit_energy + 5 * S.approach_energy;
    S.launch_cost = -10 * (S.life_support + S.orbit_energy + S.approach_energy);
    S.capital = 200000;
    S.best_rank = 0;
    for (int16_t i = 0; i < 24; ++i) {
        // Left to right: 0, 66, 133, 200, 266, 333, odd orbits a half step on.
        S.orbit_pos[i] = int16_t((i % 6) * 400 / 6 + ((i / 6) % 2 ? 33 : 0));
        S.orbit_of[i] = int16_t(i / 6);
        S.orbit_step[i] = 1;
        S.orbit_objects[i].kind = -1;
    }
    for (int16_t i = 0; i < 32; ++i) S.orbit_objects[i].malfunction = 0;
    for (int16_t& c : S.cargo) c = 0;
    for (int16_t i = 0; i < 6; ++i) S.hold_items[i] = -1;
    S.crew_items[0] = S.crew_items[1] = -1;
    // Set after the loop, which would put -1 back into entry 1. Both values are negative, so
    // hub_income_figure passes over these entries.
    S.orbit_objects[1].kind = -2;
    S.orbit_objects[24].kind = -2;
    S.orbit_objects[24].sat = 0;
    S.orbit_of[24] = 4;
    S.orbit_step[24] = 1;
    // Hour, minute, second, day, month and year run together as 12000001012010; the fields below
    // hold the same moment as numbers.
    snprintf(S.date_text, sizeof S.date_text, "%02d%02d%02d%02d%02d%04d", 12, 0, 0, 1, 1, 2010);
    S.hour = 12;
    S.minute = S.second = 0;
    S.day = S.month = 1;
    S.year = 2010;
    S.cargo_slots = 4;
    S.used_count = 0;

    // The level's station: a module a part of its object, none in service
    // but the one the STATION table names.
    S.modules[0] = -1;
    DecScene* scene = dec_load("STAT1.DEC");
    uint16_t parts = 0;
    const uint8_t* head = nullptr;
    if (scene && S.level >= 0 && uint16_t(S.level) < scene->count) {
        head = scene->objects[S.level];
        // Copied bytewise because the record need not be aligned for a 16-bit read. The count is
        // then limited to the part records that fit in the file data.
        memcpy(&parts, head + offsetof(DecObject, parts), 2);
        const uint32_t room = uint32_t(scene->data + scene->size - head - DEC_OBJECT) / DEC_PART;
        if (parts > room) parts = uint16_t(room);
        // Room for the unwritten entry and the end mark.
        if (parts > 30) parts = 30;
    }
    for (uint16_t i = 0; i < parts; ++i) {
        S.modules[i] = 0;
        S.module_type[i] = head[DEC_OBJECT + DEC_PART * i + offsetof(DecPart, rect)];
    }
    if (parts > 0) {
        // Four parts give 0 0 0 0 0 -1: four modules, an extra zero and the end mark.
        // hub_station_figure counts on that extra entry. With 30 parts the end mark lands at index
        // 31, the last that function reads.
        S.modules[parts] = 0;
        S.modules[parts + 1] = -1;
    }
    txt_load_str_file("3D_POS");
    static uint16_t rows[4][kStationRows];
    memset(rows, 0, sizeof rows);
    txt_parse_numbers(txt_find_section(2, "STATION", -1), rows[0], rows[1], rows[2], rows[3], nullptr, nullptr,
                      kStationRows);
    if (S.level >= 0 && S.level < kStationRows && parts > 0) {
        // The fourth STATION column holds the index of the module that starts in service. A stored
        // 65535 becomes -1 here and is refused, as is an index past the parts.
        const int16_t first = int16_t(rows[3][S.level]);
        if (first >= 0 && first < int16_t(parts)) S.modules[first] = 1;
    }
    txt_free_str_file();
    if (scene) dec_free(scene);
}

void hub_load_prices() {
    txt_load_str_file("DATA");
    // The parser fills unsigned words, so the signed arrays are viewed as unsigned;
    // hub_income_figure casts sat_income the same way when it reads it.
    auto u = [](int16_t* a) { return reinterpret_cast<uint16_t*>(a); };
    txt_parse_numbers(txt_find_section(2, "SATEL", -1), u(S.sat_price), u(S.sat_income), u(S.sat_divisor),
                      u(S.sat_film), nullptr, nullptr, 32);
    txt_parse_numbers(txt_find_section(2, "EXPER", -1), u(S.exp_price), u(S.exp_row2), nullptr, nullptr, nullptr,
                      nullptr, 6);
    txt_parse_numbers(txt_find_section(2, "REPAR", -1), u(S.rep_price), u(S.rep_cost), nullptr, nullptr, nullptr,
                      nullptr, 3);
    txt_free_str_file();
}

// Draws a launch deadline for 32 satellites and writes it into the loaded text in place, so the
// file with the SAT_ section has to be loaded first.
void hub_schedule_satellites() {
    char* p = txt_find_section(0, "SAT_", -1);
    for (int16_t n = 0; n < 32; ++n) {
        S.launch_month[n] = int16_t(sys_random(12) + 1);
        S.launch_year[n] = int16_t(sys_random(4) + 2010);
        S.launch_open[n] = 1;
        // The date goes over the next placeholder; past the text's end
        // the deadline stays in the state only.
        while (p && *p && *p != '|') ++p;
        if (!p || !*p) {
            p = nullptr;
            continue;
        }
        char digits[8];
        // Month 4 and year 2011 turn "||/||||" into "04/2011": two digits, one character stepped
        // over, four digits. The tests on *q stop at the terminator, so a short text is not
        // overrun.
        snprintf(digits, sizeof digits, "%02d", int(S.launch_month[n] % 100));
        char* q = p;
        for (int i = 0; i < 2 && *q; ++i) *q++ = digits[i];
        if (*q) ++q;
        snprintf(digits, sizeof digits, "%04d", int(S.launch_year[n] % 10000));
        for (int i = 0; i < 4 && *q; ++i) *q++ = digits[i];
        p = q;
    }
}

int16_t hub_return_months(int16_t level) {
    switch (level) {
    case 0:
    case 1:
        return 3;
    case 2:
    case 4:
        return 2;
    case 6:
    case 7:
        return 1;
    default:
        return 0;
    }
}

// Pays 100 for each unit in the three stores: 50 in each gives 15000, the same sum hub_launch
// charges at a new game's launch_cost.
void hub_return_from_mission() {
    S.capital += 100 * (int32_t(S.life_support) + S.orbit_energy + S.approach_energy);
    const int16_t months = hub_return_months(S.level);
    if (months) orb_advance_calendar(0, 0, 0, 0, months, 0, 0);
}

// State 3 earns ten times the table's income and state 1 costs as much, so a table value of 25
// counts as 250 or -250. Entries whose sat would index past the 32 rows are skipped.
int32_t hub_income_figure() {
    int32_t income = 0;
    for (int16_t i = 0; i < PIM_ORBIT_USED; ++i) {
        const OrbitObject& o = S.orbit_objects[i];
        if (o.kind < 0 || o.kind > 3 || o.sat < 0 || o.sat > 31) continue;
        const int32_t share = 10 * int32_t(uint16_t(S.sat_income[o.sat]));
        if (o.state == 3) income += share;
        if (o.state == 1) income -= share;
    }
    return income;
}

// Percentage of modules in service. The extra zero makes n one more than the module count: four
// modules with one in service give n = 5, a = 1 and 100 / 4 = 25.
int16_t hub_station_figure() {
    int16_t n = 0, a = 0;
    while (n < 32 && S.modules[n] != -1) {
        if (S.modules[n] == 1) ++a;
        ++n;
    }
    // No station of two modules: nothing to divide by.
    if (n < 2) return 0;
    return int16_t(a * 100 / (n - 1));
}

void hub_capital_text(char out[32]) {
    snprintf(out, 32, "%ld", long(S.capital));
    ui_pad_left(out, ':', 7);
}

void hub_income_text(char out[32]) {
    snprintf(out, 32, "%ld", long(hub_month_income));
    // The sign is swapped before the padding, while it is still the first character: -250 becomes
    // /250.
    if (out[0] == '-') out[0] = '/';
    ui_pad_left(out, ':', 7);
}

void hub_station_text(char out[32]) {
    snprintf(out, 32, "%d", int(hub_station_figure()));
    ui_pad_left(out, ':', 3);
}

// Raised by hub_launch when the money does not suffice; hub_loop then blinks the capital and beeps
// until the next click.
uint8_t hub_capital_flash = 0;

namespace {

constexpr uint8_t kScanCtrl = 0x1D, kScanT = 0x14, kScanI = 0x17, kScanSpace = 0x39;

void beep(int16_t hz) {
    if (beep_enabled) snd_beep(hz);
}

void draw_capital(uint8_t colour) {
    char text[32];
    hub_capital_text(text);
    gx_draw_text(text, 43, 63, colour, 31, 0, gx_screen, bold_font);
}

void draw_figures() {
    char text[32];
    draw_capital(15);
    hub_income_text(text);
    gx_draw_text(text, 43, 33, 15, 31, 0, gx_screen, bold_font);
    hub_station_text(text);
    gx_draw_text(text, 49, 49, 15, 31, 0, gx_screen, bold_font);
}

void draw_screen() {
    gx_load_picture("SALCON2.CMP", gx_screen);
    orb_draw_clock(0);
    memcpy(play_palette->rgb, pack_load_palette("SALCON2.PAL"), 768);
    gx_fade_to(play_palette, 0, 0);
}

// Keeps the pointer in the bottom 40 rows. Screens opened from the strip widen the window, so this
// has to follow them.
void to_strip() {
    mou_set_window(0, 160, 319, 199);
    mou_set_pos(32, 180);
}

// Released as the driver says, the library's remembered buttons kept.
void wait_driver_release() {
    for (;;) {
        int16_t b = 0;
        mou_read(nullptr, nullptr, &b);
        if (!b) return;
        pc::idle();
    }
}

// Two neighbouring palette ranges, 64 to 70 and 71 to 79, each closed by the end mark.
void cycle_lists() {
    for (int16_t i = 0; i < 7; ++i) vfx_cycle_lists[0][i] = int16_t(64 + i);
    vfx_cycle_lists[0][7] = VFX_CYCLE_END;
    for (int16_t i = 0; i < 9; ++i) vfx_cycle_lists[1][i] = int16_t(71 + i);
    vfx_cycle_lists[1][9] = VFX_CYCLE_END;
}

}  // namespace

// Charges the launch, or refuses it with the capital put back. A new game's launch_cost of -1500
// takes 15000 from 200000 and leaves 185000; a balance of exactly 0 is accepted.
uint8_t hub_launch() {
    S.capital += 10 * S.launch_cost;
    if (S.capital < 0) {
        S.capital -= 10 * S.launch_cost;
        hub_capital_flash = 1;
        wait_driver_release();
        return 0;
    }
    // Space held: the window set again forgets the right button, so the
    // take-off films play.
    if (kbd_keys[kScanSpace])
        mou_set_window(0, 0, 319, 199);
    else
        kbd_flush();
    wait_driver_release();
    kbd_flush();
    pim_write_state();
    return 1;
}

// Returns 1 after a paid launch and 0 on quit. Each outer pass handles one click; a click that
// hits no button just starts another pass.
uint8_t hub_loop() {
    bool redraw = false;
    if (hub_start_mode == 1) {
        mou_set_window(0, 0, 319, 199);
        mou_set_pos(160, 100);
        bay_screen();
        mus_stop();
        to_strip();
        redraw = true;
    }
    for (;;) {
        if (redraw) {
            draw_screen();
            redraw = false;
        }
        hub_month_income = hub_income_figure();
        bool leave = false;
        uint8_t result = 0;
        draw_figures();
        cycle_lists();
        tmr_set_fps(10);
        mou_set_cursor(hub_pointer_sprite, 4, 1);
        orb_draw_clock(0);
        uint16_t frame = 0;
        uint8_t flash_on = 0;
        for (;;) {
            mou_update_cursor();
            if (mou_buttons) break;
            if (!mus_is_playing()) mus_play("CONTROL");
            tmr_wait_frame();
            if (hub_capital_flash) {
                flash_on ^= 1;
                draw_capital(flash_on ? 15 : 1);
                beep(flash_on ? 6000 : 8000);
            }
            if (++frame % 2 == 0) {
                vfx_cycle_palette(0);
                vfx_cycle_palette(1);
            }
            orb_poll_pause_keys(0);
            if (kbd_keys[kScanCtrl] && kbd_keys[kScanT] && kbd_keys[kScanI]) {
                orb_advance_calendar(0, 0, 0, 1, 0, 0, 0);
                orb_draw_clock(0);
            }
        }
        mou_free_cursor();
        // The flash may have stopped on colour 1, so the figure goes back to 15.
        if (hub_capital_flash) draw_capital(15);
        hub_capital_flash = 0;
        // A copy of the click, because the called screens move the pointer. Setting px to 0
        // afterwards keeps later buttons in the table from matching the same click, as long as
        // they start right of column 0.
        int16_t px = mou_x;
        const int16_t py = mou_y;
        for (int16_t b = 0; b < 6 && !leave; ++b) {
            const HubButton& k = hub_button_table[b];
            if (!(px >= k.x1 && px <= k.x2 && py >= k.y1 && py <= k.y2)) continue;
            beep(1000);
            ui_draw_sheet_sprite(k.sprite, hub_buttons.sheet, hub_buttons.list, k.sx, k.sy, 0, gx_screen,
                                 k.slot15 ? 15 : 0);
            tmr_delay(500);
            // Launch skips this wait because hub_launch does its own, after looking at the space
            // key.
            if (b != 5) mou_wait_release();
            beep(500);
            if (k.slot15) ui_restore_under(15);
            switch (b) {
            case 0:
            case 1:
            case 2:
                mou_set_window(0, 0, 319, 199);
                mou_set_pos(160, 100);
                if (b == 0) bay_screen();
                if (b == 1) hub_orbit_screen();
                if (b == 2) hub_station_status();
                if (b == 0) mus_stop();
                to_strip();
                redraw = true;
                px = 0;
                break;
            case 3:
                info_menu();
                mus_stop();
                mou_free_cursor();
                mou_set_window(0, 160, 319, 199);
                redraw = true;
                px = 0;
                break;
            case 4: {
                mou_set_window(0, 0, 319, 199);
                mou_set_pos(160, 110);
                const int16_t r = fdlg_run();
                if (r == FDLG_NEW) {
                    // hub_new_game replaces the loaded text file, so the screen's text is released
                    // first and loaded again before the satellite dates are written into it.
                    txt_free_str_file();
                    hub_new_game();
                    txt_load_str_file(text_file_name);
                    hub_schedule_satellites();
                    redraw = true;
                } else if (r == FDLG_LOAD) {
                    hub_load_game(fdlg_name);
                    redraw = true;
                } else if (r == FDLG_SAVE) {
                    hub_save_game(fdlg_name);
                } else if (r == FDLG_QUIT) {
                    leave = true;
                    result = 0;
                }
                to_strip();
                px = 0;
                break;
            }
            default:
                if (hub_launch()) {
                    leave = true;
                    result = 1;
                } else {
                    redraw = true;
                }
                break;
            }
        }
        if (leave) return result;
    }
}

void hub_countdown(int16_t) {
    SpriteSet digits{};
    spr_load_set("DIGIT", &digits.list, &digits.sheet);
    // Saves a tiny corner so that slot 4 holds something for the restore at the top of the first
    // pass, before a digit has been drawn.
    ui_save_under(4, 0, 0, 1, 1);
    tmr_set_fps(1);
    for (int16_t d = 5; d >= 0; --d) {
        tmr_wait_frame();
        ui_restore_under(4);
        ui_draw_sheet_sprite(d, digits.sheet, digits.list, 273, 8, 1, gx_screen, 4);
        beep(6000);
    }
    kbd_flush();
    tmr_delay(1000);
    beep(3000);
    gx_wait_retrace(lib_config.display_type);
    ui_restore_under(4);
    spr_release_set(digits.list, digits.sheet);
}
