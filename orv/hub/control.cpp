#include "orv/hub/hub.h"
#include "orv/station/calendar.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/anim.h"
#include "orvlib/system.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

PimState& S = pim_state;

constexpr int16_t kStationRows = 50;

int16_t words_value(const char* text) { return int16_t(util_atol(text)); }

}  // namespace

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

void hub_new_game() {
    S.hold_count = S.crew_count = S.frame_countdown = 0;
    S.time_speed = -10;
    S.life_support = S.orbit_energy = S.approach_energy = 50;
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
    S.orbit_objects[1].kind = -2;
    S.orbit_objects[24].kind = -2;
    S.orbit_objects[24].sat = 0;
    S.orbit_of[24] = 4;
    S.orbit_step[24] = 1;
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
        S.modules[parts] = 0;
        S.modules[parts + 1] = -1;
    }
    txt_load_str_file("3D_POS");
    static uint16_t rows[4][kStationRows];
    memset(rows, 0, sizeof rows);
    txt_parse_numbers(txt_find_section(2, "STATION", -1), rows[0], rows[1], rows[2], rows[3], nullptr, nullptr,
                      kStationRows);
    if (S.level >= 0 && S.level < kStationRows && parts > 0) {
        const int16_t first = int16_t(rows[3][S.level]);
        if (first >= 0 && first < int16_t(parts)) S.modules[first] = 1;
    }
    txt_free_str_file();
    if (scene) dec_free(scene);
}

void hub_load_prices() {
    txt_load_str_file("DATA");
    auto u = [](int16_t* a) { return reinterpret_cast<uint16_t*>(a); };
    txt_parse_numbers(txt_find_section(2, "SATEL", -1), u(S.sat_price), u(S.sat_income), u(S.sat_divisor),
                      u(S.sat_film), nullptr, nullptr, 32);
    txt_parse_numbers(txt_find_section(2, "EXPER", -1), u(S.exp_price), u(S.exp_row2), nullptr, nullptr, nullptr,
                      nullptr, 6);
    txt_parse_numbers(txt_find_section(2, "REPAR", -1), u(S.rep_price), u(S.rep_cost), nullptr, nullptr, nullptr,
                      nullptr, 3);
    txt_free_str_file();
}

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

void hub_return_from_mission() {
    S.capital += 100 * (int32_t(S.life_support) + S.orbit_energy + S.approach_energy);
    const int16_t months = hub_return_months(S.level);
    if (months) orb_advance_calendar(0, 0, 0, 0, months, 0, 0);
}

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
    if (out[0] == '-') out[0] = '/';
    ui_pad_left(out, ':', 7);
}

void hub_station_text(char out[32]) {
    snprintf(out, 32, "%d", int(hub_station_figure()));
    ui_pad_left(out, ':', 3);
}
